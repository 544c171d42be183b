#pragma once

// What the views of the two correspondence tabs share: their default-shop
// card, run buttons and options menu follow the rules of the one run model.

class CorrespondenceRunModel;
class QMenu;
class QWidget;
class RapprochementDefaultStoreCard;

// The reset items of the options menu, each asking for its reset.
void fillResetMenu(QMenu &menu, CorrespondenceRunModel &model);
// The default-shop card, and which of the run buttons and of the options
// menu are shown and enabled.
void bindRunControls(const CorrespondenceRunModel &model, RapprochementDefaultStoreCard &card, QWidget &runDefault,
                     QWidget &runAll, QWidget &options);
