/*
 * Builds two widgets over models that hold Cogilog lists: a labelled combo box and a searchable
 * list of products. Each asks its model to load the first time it is shown, then redraws when the
 * model signals a change. The operator's choice goes the other way, from the combo or the list's
 * selection to the model. Updates made by the code itself must not count as choices, so the combo
 * listens to a signal that only the operator can cause and the list raises a flag while it
 * reselects.
 */
#include "screens/matching/default_pickers_view.h"

#include "widgets/shared_controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShowEvent>
#include <QVBoxLayout>

CogilogDefaultPickerView::CogilogDefaultPickerView(Services &services, CogilogDefaultPickerModel::Kind kind,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_model(services, kind)
    , m_combo(new ListeDeroulante(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Sélection"), this));
    // As wide as its longest entry up to the card's width; beyond, the
    // chosen entry ends in an ellipsis with its whole text in the tip.
    m_combo->setMinimumWidth(160);
    m_combo->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(m_combo, 1);
    layout->addStretch();
    connect(&m_model, &CogilogDefaultPickerModel::changed, this, &CogilogDefaultPickerView::refresh);
    // activated fires only when the operator picks an entry, not when refresh() sets the index, so
    // a redraw cannot come back to the model as a choice.
    connect(m_combo, &QComboBox::activated, this, [this](int index) { m_model.choisir(index); });
    refresh();
}

void CogilogDefaultPickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time its page returns; the flag keeps the load to the first
    // time.
    if (!m_loaded) {
        m_loaded = true;
        m_model.charger();
    }
}

void CogilogDefaultPickerView::refresh()
{
    // Refilling moves the current index several times; the blocker keeps those passing values from
    // listeners connected through comboBox().
    const QSignalBlocker blocker(m_combo);
    const auto entries = m_model.entries();
    if (m_combo->count() != entries.size()) {
        m_combo->clear();
        for (const auto &entry : entries)
            m_combo->addItem(entry.label, entry.id);
    }
    m_combo->setCurrentIndex(m_model.currentIndex());
}

// ---------------------------------------------------------------------------

VueChoixProduitsCogilog::VueChoixProduitsCogilog(Services &services, QWidget *parent)
    : QWidget(parent)
    , m_model(services)
    , m_search(new TextRecherche(this))
    , m_list(new QListView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 18, 8, 10);
    m_search->setFixedWidth(200);
    searchRow->addWidget(m_search);
    searchRow->addStretch();
    layout->addLayout(searchRow);
    m_list->setModel(&m_model);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTextElideMode(Qt::ElideRight);
    layout->addWidget(m_list, 1);
    // The Cogilog products the list could not offer, counted by reason.
    m_ignores = new QLabel(this);
    m_ignores->setWordWrap(true);
    m_ignores->setVisible(false);
    layout->addWidget(m_ignores);
    setMinimumHeight(260);

    connect(m_search, &TextRecherche::texteChercheChanged, this,
            [this](const QString &text) { m_model.setTextRecherche(text); });
    // The view and its selection model drop the selection when the model resets. They were
    // connected by setModel above and slots run in connection order, so reselect() comes after
    // them and its selection stays.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &VueChoixProduitsCogilog::reselect);
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        const QString ignores = m_model.viewModel().produitsIgnores();
        m_ignores->setText(typographie::francaise(ignores));
        m_ignores->setVisible(!ignores.isEmpty());
    });
    // setModel creates the selection model, so this connection has to follow it, and would have to
    // be made again if the list were given another model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_reselecting)
            return;
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        std::optional<qint64> id;
        if (!rows.isEmpty())
            id = rows.first().data(ChoixProduitsCogilogModel::IdRole).toLongLong();
        // Picking the product already held changes nothing. With 42 chosen, hidden by a search and
        // clicked again later, the model is not called and no signal goes out.
        if (id == m_selected)
            return;
        m_selected = id;
        m_model.choixProduitSelectionne(id);
        emit selectedProductIdChanged(id);
    });
}

void VueChoixProduitsCogilog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        m_model.charger();
    }
}

void VueChoixProduitsCogilog::reselect()
{
    // The selection follows the chosen id through searches.
    m_reselecting = true;
    m_list->clearSelection();
    if (m_selected) {
        const int row = m_model.rowOfId(*m_selected);
        // A chosen product that the search leaves out has no row: nothing is highlighted, but
        // m_selected keeps its id, so the highlight returns once the product is listed again.
        if (row >= 0)
            m_list->selectionModel()->select(m_model.index(row), QItemSelectionModel::ClearAndSelect);
    }
    m_reselecting = false;
}
