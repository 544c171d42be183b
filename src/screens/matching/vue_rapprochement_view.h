#pragma once

// The matching panel: its header card with the three tabs, and the content
// of the chosen tab, built afresh each time the tab is chosen.

#include "screens/matching/vue_rapprochement_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>

struct Services;
class ElidedLabel;
class ImportViewProduits;
class QButtonGroup;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class RapprochementDefaultStoreCard;
class VueChoixProduitsCogilog;

class VueRapprochement : public QWidget {
    Q_OBJECT

public:
    // Builds the content of one tab.
    using PageFactory = std::function<QWidget *(VueRapprochement &panel, Services &services)>;

    explicit VueRapprochement(Services &services, QWidget *parent = nullptr);

    VueRapprochementModel &model() { return m_model; }
    QToolButton *tabButton(int tab) const;
    // The content of the chosen tab.
    QWidget *currentPage() const { return m_page; }
    // The product tab's screen while it is chosen.
    ImportViewProduits *productsScreen() const;

    // The information page's parts while it is shown.
    ElidedLabel *fraisPortName() const;
    VueChoixProduitsCogilog *productChooser() const;
    RapprochementDefaultStoreCard *infosStoreCard() const;

    // The builders of the three tabs, in tab order.
    static QList<PageFactory> pageFactories();

private:
    void showTab(int tab);
    QWidget *buildInfosPage();
    void refreshInfos();

    Services &m_services;
    VueRapprochementModel m_model;
    QButtonGroup *m_tabs;
    QVBoxLayout *m_contentLayout;
    QPointer<QWidget> m_page;

    QPointer<QLineEdit> m_fraisPortField;
    QPointer<ElidedLabel> m_fraisPortName;
    QPointer<VueChoixProduitsCogilog> m_chooser;
    QPointer<RapprochementDefaultStoreCard> m_infosStoreCard;
};

// The main view's page of the matching panel: builds a new panel each time it
// is shown and drops it when it is hidden.
class RapprochementPage : public QWidget {
    Q_OBJECT

public:
    explicit RapprochementPage(Services &services, QWidget *parent = nullptr);
    VueRapprochement *panel() const { return m_panel; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Services &m_services;
    QPointer<VueRapprochement> m_panel;
};
