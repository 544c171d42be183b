#pragma once

// The matching panel and its information page: the chosen tab, the default
// shop, the shipping-cost product's name looked up in Cogilog, and the pickers
// of the Cogilog defaults (client category, accounting account, shipping-cost
// product). Every Cogilog read goes through a run: the window never waits.

#include "cogilog/produits_view_models.h"
#include "platform/run.h"
#include "records/cogilog_rows.h"
#include "screens/matching/rapprochement_cards_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct Services;

// One tab of the panel.
struct VueRapprochementTab {
    QString title;
    QString iconName; // empty: text only
};

class VueRapprochementModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY changed)

public:
    enum Tab { InfosTab = 0, ProduitsTab = 1, ClientsTab = 2 };

    explicit VueRapprochementModel(Services &services, QObject *parent = nullptr);

    static QList<VueRapprochementTab> tabs();

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);

    DefaultStoreCardContent defaultStoreCard() const;

    // The "ID produit" field: the settings' fraisPort, changed in memory only.
    QString fraisPort() const;
    void setFraisPort(const QString &text);

    std::optional<qint64> selectedProductId() const { return m_selectedProductId; }
    std::optional<QString> selectedProductCode() const { return m_selectedProductCode; }
    std::optional<QString> selectedProductNom() const { return m_selectedProductNom; }
    // The name shown beside the field, or "Aucun produit Cogilog sélectionné".
    QString fraisPortNameText() const;
    bool hasFraisPortName() const;
    bool isLookingUpName() const { return m_lookup.isRunning(); }

    // The information page has been shown: looks the name up.
    void infosPageShown();
    void chargerNomProduitFraisPort();
    // The chooser's selection changed.
    void onSelectedProductIdChange(const std::optional<qint64> &id);

    // The identifier as the lookup sends it: a whole number, else nothing.
    static std::optional<qint64> productIdFromText(const QString &text);

signals:
    void changed();
    void nameLookedUp();

private:
    Services &m_services;
    int m_selectedTab = InfosTab;
    std::optional<qint64> m_selectedProductId;
    std::optional<QString> m_selectedProductCode;
    std::optional<QString> m_selectedProductNom;
    Run m_lookup;
};

// The pop-up picker of one Cogilog default: the client category
// (selectedCategorieId) or the accounting account (selectedCompteComptable).
// It starts with its placeholder entry (id 0) and appends the Cogilog rows
// once read; a choice saves every setting.
class CogilogDefaultPickerModel : public QObject {
    Q_OBJECT

public:
    enum class Kind { Categories, Comptes };
    struct Entry {
        qint64 id = 0;
        QString label;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    CogilogDefaultPickerModel(Services &services, Kind kind, QObject *parent = nullptr);

    QList<Entry> entries() const { return m_entries; }
    qint64 selectedId() const;
    // The first entry with the setting's id, or -1.
    int currentIndex() const;
    bool isLoading() const { return m_load.isRunning(); }

    // Reads the Cogilog rows (a run) and appends them.
    void charger();
    // The operator chose an entry: the setting takes its id, and every
    // setting is saved.
    void choisir(int index);

signals:
    void changed();
    void loaded();

private:
    Services &m_services;
    Kind m_kind;
    QList<Entry> m_entries;
    Run m_load;
};

// The product chooser of the shipping-cost product: the searchable list of
// Cogilog products (model/view, one entry per filtered product).
class ChoixProduitsCogilogModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, CodeRole };

    explicit ChoixProduitsCogilogModel(Services &services, QObject *parent = nullptr);

    ModeleVueProduitsCogilog &viewModel() { return *m_viewModel; }
    void setTextRecherche(const QString &text);

    // Reads the products (a run); the list follows when they arrive.
    void charger();
    // The selection changed: a listed id becomes fraisPort; every setting is
    // saved in every case.
    void choixProduitSelectionne(const std::optional<qint64> &id);

    // The filtered row of an id, or -1.
    int rowOfId(qint64 id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    void loaded();

private:
    void refilter();

    Services &m_services;
    // Shared with a load still reading, which may outlive the chooser.
    std::shared_ptr<ModeleVueProduitsCogilog> m_viewModel;
    QList<ProduitsChoixCogilog> m_filtered;
};
