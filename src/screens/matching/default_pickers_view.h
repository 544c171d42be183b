#pragma once

// The pickers of the information page: the Cogilog client category and
// accounting account of new clients, and the shipping-cost product chooser.
// Each loads its list when shown (through its model's run) and saves the
// settings when the operator chooses.

#include "screens/matching/vue_rapprochement_model.h"

#include <QWidget>

#include <optional>

struct Services;
class QComboBox;
class QLabel;
class QListView;
class TextRecherche;

// VueCategoriesClients and VueCCClients: a pop-up labelled "Sélection".
class CogilogDefaultPickerView : public QWidget {
    Q_OBJECT

public:
    CogilogDefaultPickerView(Services &services, CogilogDefaultPickerModel::Kind kind, QWidget *parent = nullptr);

    QComboBox *comboBox() const { return m_combo; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    CogilogDefaultPickerModel m_model;
    QComboBox *m_combo;
    bool m_loaded = false;
};

// VueChoixProduitsCogilog: the search field above the list of products.
class VueChoixProduitsCogilog : public QWidget {
    Q_OBJECT

public:
    explicit VueChoixProduitsCogilog(Services &services, QWidget *parent = nullptr);

    QListView *listView() const { return m_list; }
    // How many Cogilog products the list leaves out, and why (hidden when none).
    QLabel *ignoredLabel() const { return m_ignores; }
    std::optional<qint64> selectedProductId() const { return m_selected; }

signals:
    // The operator's selection changed (none when cleared).
    void selectedProductIdChanged(std::optional<qint64> id);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reselect();

    ChoixProduitsCogilogModel m_model;
    TextRecherche *m_search;
    QListView *m_list;
    QLabel *m_ignores;
    std::optional<qint64> m_selected;
    bool m_loaded = false;
    bool m_reselecting = false;
};
