/*
 * Backs the matching panel with three models that keep the operator's choices in the shared
 * settings and hand Cogilog reads to runs. A load works from a settings snapshot, so it touches no
 * live settings, and its results are stored in the model before a signal announces them. The
 * settings hold the shipping product id, the category and the account: pickers and chooser write
 * there, and the settings' own change signals then bring the models and their views up to date.
 * Choices made in the pickers and the chooser are also saved, while text typed in the field stays
 * in memory.
 */
#include "screens/matching/vue_rapprochement_model.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "cogilog/connexion.h"
#include "cogilog/loaders.h"

#include <QRegularExpression>

// ---------------------------------------------------------------------------
// Panel

VueRapprochementModel::VueRapprochementModel(Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // Reacts to the setting itself, so typing in the field and picking in the chooser take the
    // same path. changed() goes out first: the view shows the new id at once, and the name follows
    // when the lookup ends.
    connect(&m_services.settings, &AppSettings::fraisPortChanged, this, [this] {
        emit changed();
        // The lookup follows the field only while the information page shows.
        if (m_selectedTab == InfosTab)
            chargerNomProduitFraisPort();
    });
    // Nothing about the shops is cached here: defaultStoreCard() recomputes its content on demand,
    // so relaying the signal is enough.
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &VueRapprochementModel::changed);
    connect(&m_services.settings, &AppSettings::selectedWooStoreIDChanged, this, &VueRapprochementModel::changed);
}

// The position in this list is the tab number, so the order must match the Tab enum and the view's
// page factories.
QList<VueRapprochementTab> VueRapprochementModel::tabs()
{
    return {{QStringLiteral("Infos"), QStringLiteral("info.bubble")},
            {QStringLiteral("Produits"), QString()},
            {QStringLiteral("Clients"), QString()}};
}

// Does not check the range, which the view does before calling. Choosing the information tab
// starts no lookup either; infosPageShown() does that once the page exists.
void VueRapprochementModel::setSelectedTab(int tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit changed();
}

DefaultStoreCardContent VueRapprochementModel::defaultStoreCard() const
{
    const int count = int(m_services.settings.configuredStores().size());
    return defaultStoreCardContent(
        QStringLiteral("link.circle.fill"), QStringLiteral("Boutique par défaut pour le panneau Rapprochement"),
        m_services.settings.activeStore(), count,
        count < 2 ? QStringLiteral("Cette boutique est utilisée pour les rapprochements et la facturation standard.")
                  : QStringLiteral("Cette boutique reste la référence pour les actions mono-boutique du panneau "
                                   "Rapprochement."));
}

QString VueRapprochementModel::fraisPort() const
{
    return m_services.settings.fraisPort();
}

void VueRapprochementModel::setFraisPort(const QString &text)
{
    // Emits nothing itself: changed() comes back through fraisPortChanged. Equal text is dropped,
    // so showing the setting again starts no new round.
    if (text != m_services.settings.fraisPort())
        m_services.settings.setFraisPort(text);
}

QString VueRapprochementModel::fraisPortNameText() const
{
    return hasFraisPortName() ? *m_selectedProductNom : QStringLiteral("Aucun produit Cogilog sélectionné");
}

bool VueRapprochementModel::hasFraisPortName() const
{
    // An empty name counts as none, because a failed lookup or an invalid id stores an empty
    // string, whereas the optional is unset only until a first lookup ends.
    return m_selectedProductNom && !m_selectedProductNom->isEmpty();
}

void VueRapprochementModel::infosPageShown()
{
    chargerNomProduitFraisPort();
}

std::optional<qint64> VueRapprochementModel::productIdFromText(const QString &text)
{
    // Eighteen digits always fit in a qint64, whose maximum has nineteen. "-5" gives -5 and "007"
    // gives 7, while "", "+12", "12 " and "12\n" give nothing; \z, unlike $, also refuses a final
    // line break.
    static const QRegularExpression whole(QStringLiteral("\\A-?[0-9]{1,18}\\z"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 id = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

void VueRapprochementModel::chargerNomProduitFraisPort()
{
    // The id and the settings are copied before the run starts; the logger is passed by address
    // and must outlive the run. Text that is no valid id still goes through a run, which returns
    // an empty name, so the previous product's name is cleared and nameLookedUp() is still
    // emitted.
    const std::optional<qint64> id = productIdFromText(m_services.settings.fraisPort());
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    FileLogger *logger = &m_services.logger;
    // A newer lookup supersedes an older one still waiting for Cogilog.
    m_lookup.start<QString>(
        [id, settings, logger](const RunContext &) {
            if (!id)
                return QString();
            return nomProduitCogilog(*id, settings, *logger);
        },
        [this](const RunResult<QString> &result) {
            // A failed run clears the name too, so the field never stands beside the name of
            // another product.
            m_selectedProductNom = result.ok() ? *result.value : QString();
            emit changed();
            emit nameLookedUp();
        });
}

void VueRapprochementModel::onSelectedProductIdChange(const std::optional<qint64> &id)
{
    m_selectedProductId = id;
    if (id)
        setFraisPort(QString::number(*id));
    // Needed even after setFraisPort(): an id already in the field changes no setting and so
    // triggers no lookup, and a null id leaves the field as it was. If the settings signal has
    // just started a lookup, this one supersedes it.
    chargerNomProduitFraisPort();
}

// ---------------------------------------------------------------------------
// Default pickers

CogilogDefaultPickerModel::CogilogDefaultPickerModel(Services &services, Kind kind, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_kind(kind)
{
    // Id 0 makes a stored 0 select this placeholder through currentIndex().
    m_entries.append({0,
                      kind == Kind::Categories ? QStringLiteral("Choisir une catégorie")
                                               : QStringLiteral("Choisir un compte comptable client par défaut")});
    AppSettings &settings = m_services.settings;
    if (kind == Kind::Categories)
        connect(&settings, &AppSettings::selectedCategorieIdChanged, this, &CogilogDefaultPickerModel::changed);
    else
        connect(&settings, &AppSettings::selectedCompteComptableChanged, this, &CogilogDefaultPickerModel::changed);
}

qint64 CogilogDefaultPickerModel::selectedId() const
{
    return m_kind == Kind::Categories ? m_services.settings.selectedCategorieId()
                                      : m_services.settings.selectedCompteComptable();
}

int CogilogDefaultPickerModel::currentIndex() const
{
    // Until the rows arrive, a stored id such as 12 matches nothing and gives -1; the changed()
    // that follows the load lets the view ask again.
    const qint64 id = selectedId();
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).id == id)
            return i;
    return -1;
}

void CogilogDefaultPickerModel::charger()
{
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const Kind kind = m_kind;
    FileLogger *logger = &m_services.logger;
    // The work uses only its captures and local lists, never the model; m_entries is touched in
    // the completion alone. Nothing clears m_entries, so each successful load adds its rows after
    // those already there.
    m_load.start<QList<Entry>>(
        [settings, kind, logger](const RunContext &) {
            QList<Entry> read;
            pg::Connection connection;
            // A failed connection ends in an empty list, not in a failed run: the placeholder
            // stays alone and loaded() is still emitted.
            try {
                connection = connecterCogilog(settings, *logger);
            } catch (const ConnexionError &) {
                return read; // the connection has logged its diagnosis
            }
            if (kind == Kind::Categories) {
                QList<CategorieClient> categories;
                // The loader takes over the connection and must have filled the local list by the
                // time it returns, since the loop reads it immediately.
                chargerCategoriesClients(std::move(connection), Binding<QList<CategorieClient>>(categories), *logger);
                for (const CategorieClient &c : categories)
                    read.append({c.id, c.nom});
            } else {
                QList<CompteComptable> comptes;
                chargerComptesComptables(std::move(connection), Binding<QList<CompteComptable>>(comptes), *logger);
                for (const CompteComptable &c : comptes)
                    read.append({c.id, c.compte});
            }
            return read;
        },
        [this](const RunResult<QList<Entry>> &result) {
            if (result.ok())
                m_entries.append(*result.value);
            emit changed();
            emit loaded();
        });
    // Sent right after the start so that a view can show isLoading() without waiting for the
    // completion.
    emit changed();
}

void CogilogDefaultPickerModel::choisir(int index)
{
    // Also absorbs the -1 a combo box reports when nothing is selected. Index 0 is valid and
    // stores id 0, which undoes an earlier choice.
    if (index < 0 || index >= m_entries.size())
        return;
    const qint64 id = m_entries.at(index).id;
    if (m_kind == Kind::Categories)
        m_services.settings.setSelectedCategorieId(id);
    else
        m_services.settings.setSelectedCompteComptable(id);
    // Must follow the setter, or the save would miss the new id.
    m_services.settings.saveToKeychain();
}

// ---------------------------------------------------------------------------
// Product chooser

ChoixProduitsCogilogModel::ChoixProduitsCogilogModel(Services &services, QObject *parent)
    : QAbstractListModel(parent)
    , m_services(services)
    , m_viewModel(new ModeleVueProduitsCogilog(services.settings, services.logger),
                  [](ModeleVueProduitsCogilog *m) { m->deleteLater(); })
{
    // New rows and new search text both end in refilter(). The deleter above uses deleteLater() so
    // that the view model is destroyed in its own thread, wherever the last shared reference is
    // dropped.
    connect(m_viewModel.get(), &ModeleVueProduitsCogilog::lesProduitsCogilogChanged, this,
            &ChoixProduitsCogilogModel::refilter);
    connect(m_viewModel.get(), &ModeleVueProduitsCogilog::textRechercheChanged, this,
            &ChoixProduitsCogilogModel::refilter);
    connect(&m_viewModel->run(), &Run::finished, this, &ChoixProduitsCogilogModel::loaded);
}

void ChoixProduitsCogilogModel::setTextRecherche(const QString &text)
{
    m_viewModel->setTextRecherche(text);
}

void ChoixProduitsCogilogModel::refilter()
{
    // The list must be replaced between these two calls. A reset makes views drop their selection
    // and indexes; rowOfId() finds a product's row again afterwards.
    beginResetModel();
    m_filtered = m_viewModel->produitsFiltres();
    endResetModel();
}

void ChoixProduitsCogilogModel::charger()
{
    // The view model reads on its own run and publishes its rows on the GUI
    // thread before that run ends.
    m_viewModel->chargerProduitsCogilog(ModeleVueProduitsCogilog::requeteChoixProduits, m_services.settings.snapshot());
}

void ChoixProduitsCogilogModel::choixProduitSelectionne(const std::optional<qint64> &id)
{
    if (id) {
        // Only the filtered rows are searched: a product hidden by the current search does not
        // replace fraisPort.
        for (const ProduitsChoixCogilog &entry : std::as_const(m_filtered)) {
            if (entry.id == *id) {
                m_services.settings.setFraisPort(QString::number(*id));
                break;
            }
        }
    }
    m_services.settings.saveToKeychain();
}

int ChoixProduitsCogilogModel::rowOfId(qint64 id) const
{
    for (int i = 0; i < m_filtered.size(); ++i)
        if (m_filtered.at(i).id == id)
            return i;
    return -1;
}

int ChoixProduitsCogilogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so Qt expects 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_filtered.size());
}

QVariant ChoixProduitsCogilogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_filtered.size())
        return {};
    const ProduitsChoixCogilog &entry = m_filtered.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.name;
    case IdRole:
        return entry.id;
    case CodeRole:
        return entry.code;
    default:
        return {};
    }
}
