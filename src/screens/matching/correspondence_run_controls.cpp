/*
 * Carries the run model's rules over to the widgets of a tab. bindRunControls copies the model's
 * current answers and connects nothing, so it has to be called again after each change, while
 * fillResetMenu rebuilds the menu and ties its actions to the model's reset requests.
 */
#include "screens/matching/correspondence_run_controls.h"

#include "screens/matching/correspondence_run_model.h"
#include "screens/matching/rapprochement_cards.h"

#include <QMenu>

void fillResetMenu(QMenu &menu, CorrespondenceRunModel &model)
{
    // Clearing deletes the actions the menu owns, and their connections with them, so refilling
    // adds no duplicates.
    menu.clear();
    for (const CorrespondenceResetMenuItem &item : model.resetMenuItems()) {
        QAction *action = menu.addAction(item.text);
        if (item.allStores)
            QObject::connect(action, &QAction::triggered, &model, &CorrespondenceRunModel::requestResetAllStores);
        else
            QObject::connect(action, &QAction::triggered, &model, &CorrespondenceRunModel::requestResetDefaultStore);
    }
}

void bindRunControls(const CorrespondenceRunModel &model, RapprochementDefaultStoreCard &card, QWidget &runDefault,
                     QWidget &runAll, QWidget &options)
{
    card.setContent(model.defaultStoreCard());
    runDefault.setEnabled(model.canRunDefaultStore());
    runAll.setVisible(model.showsAllStoresButton());
    runAll.setEnabled(model.canRunAllStores());
    options.setEnabled(model.optionsMenuEnabled());
}
