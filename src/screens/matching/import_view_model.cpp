#include "screens/matching/import_view_model.h"

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "matching/client_matching.h"
#include "matching/correspondence_rows.h"
#include "matching/staged_customer_import.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "records/woo_customer.h"
#include "woocommerce/woocommerce_api.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

// ---------------------------------------------------------------------------
// Row texts

ClientRowStatus clientRowStatus(const ClientCorrespondanceRow &row)
{
    if (row.isIgnored)
        return ClientRowStatus::Ignored;
    if (row.sharedStoreNames.size() >= 2)
        return ClientRowStatus::Shared;
    if (row.currentCode == row.targetCode)
        return ClientRowStatus::AlreadyApplied;
    return ClientRowStatus::ToExport;
}

QString clientRowBadge(const ClientCorrespondanceRow &row)
{
    switch (clientRowStatus(row)) {
    case ClientRowStatus::Ignored:
        return QStringLiteral("Ignoré");
    case ClientRowStatus::Shared:
        return QStringLiteral("Client partagé");
    case ClientRowStatus::AlreadyApplied:
        return QStringLiteral("Déjà appliqué");
    case ClientRowStatus::ToExport:
        break;
    }
    return QStringLiteral("À exporter");
}

QString clientRowStatusLine(const ClientCorrespondanceRow &row)
{
    if (row.isIgnored)
        return QStringLiteral("Correspondance ignorée : elle sera exclue du fichier d'import et du mapping interne.");
    if (row.sharedStoreNames.size() >= 2)
        return QStringLiteral("Client partagé entre : ") + row.sharedStoreNames.join(QStringLiteral(", "));
    return QStringLiteral("Code cible : ") + row.targetCode;
}

bool clientRowStatusLineIsWarning(const ClientCorrespondanceRow &row)
{
    return row.isIgnored || row.sharedStoreNames.size() >= 2;
}

QString clientRowWooLine(const ClientCorrespondanceRow &row)
{
    return QStringLiteral("🛍️ WooCommerce: ") + row.wooNom + QStringLiteral(" (") + row.wooEmail
        + QLatin1Char(')');
}

QString clientRowCogilogLine(const ClientCorrespondanceRow &row)
{
    return QStringLiteral("🏢 Cogilog: ") + row.cogilogNom + QStringLiteral(" (") + row.cogilogEmail + QLatin1Char(')');
}

QString clientIgnoreButtonLabel(const ClientCorrespondanceRow &row)
{
    return row.isIgnored ? QStringLiteral("Réinclure") : QStringLiteral("Ne pas rapprocher");
}

void ClientCorrespondancesModel::setRows(const QList<ClientCorrespondanceRow> &rows, bool showStore,
                                         const QList<WooStoreConfiguration> &shops)
{
    beginResetModel();
    m_rows = rows;
    m_conflicts = conflictingTargets(correspondanceLines(rows));
    m_showStore = showStore;
    m_shops = shops;
    endResetModel();
}

int ClientCorrespondancesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ClientCorrespondancesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ClientCorrespondanceRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case WooLineRole:
        return clientRowWooLine(row);
    case StoreLineRole:
        return m_showStore ? QStringLiteral("Boutique : ") + row.storeName(m_shops) : QString();
    case CogilogLineRole:
        return clientRowCogilogLine(row);
    case StatusLineRole: {
        const QStringList others = otherTargetsOf(m_conflicts, correspondanceLines(QList{row}).first());
        return others.isEmpty() ? clientRowStatusLine(row)
                                : clientRowStatusLine(row) + QStringLiteral(" — ") + conflictingCodeNote(others);
    }
    case StatusWarningRole:
        return clientRowStatusLineIsWarning(row) || data(index, ConflictRole).toBool();
    case ConflictRole:
        return !otherTargetsOf(m_conflicts, correspondanceLines(QList{row}).first()).isEmpty();
    case BadgeRole:
        return clientRowBadge(row);
    case ButtonLabelRole:
        return clientIgnoreButtonLabel(row);
    case IgnoredRole:
        return row.isIgnored;
    case RowIDRole:
        return row.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> ClientCorrespondancesModel::roleNames() const
{
    return {{StoreLineRole, "storeLine"},
            {WooLineRole, "wooLine"},
            {CogilogLineRole, "cogilogLine"},
            {StatusLineRole, "statusLine"},
            {StatusWarningRole, "statusWarning"},
            {BadgeRole, "badge"},
            {ButtonLabelRole, "buttonLabel"},
            {IgnoredRole, "ignored"},
            {RowIDRole, "rowID"},
            {ConflictRole, "conflict"}};
}

// ---------------------------------------------------------------------------
// The shop reader

namespace {

// The per-shop reader, writing the customers it reads into the given store.
class WooCustomerReader : public ShopCustomerReader {
public:
    WooCustomerReader(const WooStoreConfiguration &shop, DatabaseManager &store, ShopClient &client)
        : m_api(shop, store, client)
    { }
    void fetchPage(int page, std::function<void(const CustomerPageResult &)> completion) override
    {
        m_api.fetchCustomersAndOrdersPage(page, std::move(completion));
    }

private:
    WooCommerceAPI m_api;
};

struct LoadedRows {
    QList<ClientCorrespondanceRow> rows;
    qint64 matched = 0;
    qint64 customers = 0;
};

LoadedRows countAndLoadClientCorrespondances(DatabaseManager &store, const QList<WooStoreConfiguration> &stores)
{
    LoadedRows loaded;
    if (stores.size() == 1) {
        loaded.rows = fetchClientCorrespondanceRowsLogged(store, stores.first());
        loaded.matched = store.countClientMatches(stores.first());
        loaded.customers = store.countClientsWoo(stores.first());
    } else {
        loaded.rows = fetchSortedClientCorrespondanceRowsLogged(store, stores);
        for (const WooStoreConfiguration &shop : stores) {
            loaded.matched += store.countClientMatches(shop);
            loaded.customers += store.countClientsWoo(shop);
        }
    }
    return loaded;
}

const QString resetMessage = QStringLiteral(
    "Cette opération supprime uniquement les rapprochements et les exclusions « Ne pas rapprocher » enregistrés "
    "dans la base SQLite locale de Tavelin. Les données WooCommerce et Cogilog ne sont pas modifiées.");

} // namespace

ImportViewModel::ShopCustomerReaderFactory ImportViewModel::defaultShopCustomerReaderFactory()
{
    // The one place the client matching builds a shop reader.
    return [](const WooStoreConfiguration &shop, DatabaseManager &store,
              ShopClient &client) -> std::unique_ptr<ShopCustomerReader> {
        return std::make_unique<WooCustomerReader>(shop, store, client);
    };
}

ImportViewModel::CogilogRefresh ImportViewModel::defaultCogilogRefresh(FileLogger &logger)
{
    return [&logger](DatabaseManager &store, const AppSettingsSnapshot &settings) {
        return store.importClientsCogilog(settings, logger);
    };
}

// ---------------------------------------------------------------------------

ImportViewModel::ImportViewModel(Services &services, QObject *parent)
    : MatchingTabModel(services.store, parent)
    , m_services(services)
    , m_dialogs(services.dialogs, this)
    , m_store(services.store)
    , m_readerFactory(defaultShopCustomerReaderFactory())
    , m_cogilogRefresh(defaultCogilogRefresh(services.logger))
{
    connect(&m_store.activity(), &StoreActivity::busyChanged, this, &ImportViewModel::changed);
    connect(&m_store, &DatabaseManager::progressChanged, this, &ImportViewModel::progressChanged);
    connect(&m_store, &DatabaseManager::currentStepChanged, this, &ImportViewModel::progressChanged);
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &ImportViewModel::changed);
    connect(&m_services.settings, &AppSettings::selectedWooStoreIDChanged, this, &ImportViewModel::changed);
    connect(&m_file, &Run::runningChanged, this, &ImportViewModel::changed);
}

ImportViewModel::~ImportViewModel()
{
    // An abandoned read stops here; the shop's stored rows stay as they were
    // and its staged rows are dropped by its next read.
    m_reader.reset();
}

bool ImportViewModel::isIdle() const
{
    return !m_isProcessing && !m_work.isRunning() && !m_loads.isRunning() && !m_file.isRunning();
}

void ImportViewModel::resetScreenState()
{
    m_rapprochementEffectue = false;
    m_fichierGenere = false;
    m_rapprochementMessage.clear();
    m_processedStores.clear();
    m_resetAlertContext.reset();
    m_failures.clear();
    m_cogilogFailure.reset();
    m_rows.setRows({}, false, {});
    emit changed();
}

// ---------------------------------------------------------------------------
// Shops and rules

std::optional<WooStoreConfiguration> ImportViewModel::defaultStore() const
{
    return m_services.settings.activeStore();
}

QList<WooStoreConfiguration> ImportViewModel::configuredStores() const
{
    return m_services.settings.configuredStores();
}

QList<WooStoreConfiguration> ImportViewModel::importViewStores() const
{
    if (!m_processedStores.isEmpty())
        return m_processedStores;
    if (const auto active = defaultStore())
        return {*active};
    return {};
}

QList<ClientCorrespondanceRow> ImportViewModel::importViewExportableRows() const
{
    QList<ClientCorrespondanceRow> out;
    for (const ClientCorrespondanceRow &row : correspondances())
        if (row.sharedStoreNames.size() < 2 && !row.isIgnored && row.currentCode != row.targetCode)
            out.append(row);
    return out;
}

QList<ClientCorrespondanceRow> ImportViewModel::importViewSharedRows() const
{
    QList<ClientCorrespondanceRow> out;
    for (const ClientCorrespondanceRow &row : correspondances())
        if (row.sharedStoreNames.size() >= 2)
            out.append(row);
    return out;
}

QList<ClientCorrespondanceRow> ImportViewModel::importViewIgnoredRows() const
{
    QList<ClientCorrespondanceRow> out;
    for (const ClientCorrespondanceRow &row : correspondances())
        if (row.isIgnored)
            out.append(row);
    return out;
}

QString ImportViewModel::defaultStoreName() const
{
    const auto active = defaultStore();
    return active ? active->displayName() : QStringLiteral("Aucune boutique WooCommerce configurée");
}

QString ImportViewModel::defaultStoreHint() const
{
    return configuredStores().size() >= 2
        ? QStringLiteral(
            "Le bouton principal utilise cette boutique par défaut. Vous pouvez la modifier dans Réglages.")
        : QStringLiteral("Cette boutique est utilisée pour le rapprochement clients standard.");
}

DefaultStoreCardContent ImportViewModel::defaultStoreCard() const
{
    return defaultStoreCardContent(QStringLiteral("person.2.crop.square.stack.fill"), cardTitle, defaultStore(),
                                   int(configuredStores().size()), defaultStoreHint());
}

QString ImportViewModel::hintLine() const
{
    return configuredStores().size() >= 2
        ? QStringLiteral("Le bouton « Toutes les boutiques » traite les boutiques configurées l'une après l'autre et "
                         "génère un fichier global sûr.")
        : QStringLiteral("Le rapprochement agit sur la boutique par défaut affichée ci-dessus.");
}

bool ImportViewModel::showsAllStoresButton() const
{
    return configuredStores().size() >= 2;
}

bool ImportViewModel::storeBusy() const
{
    return m_store.activity().isBusy();
}

bool ImportViewModel::canRunDefaultStore() const
{
    return !m_isProcessing && !storeBusy() && defaultStore().has_value();
}

bool ImportViewModel::canRunAllStores() const
{
    return !m_isProcessing && !storeBusy();
}

bool ImportViewModel::optionsMenuEnabled() const
{
    return !m_isProcessing && !storeBusy() && defaultStore().has_value();
}

QList<ClientResetMenuItem> ImportViewModel::clientResetMenuItems() const
{
    QList<ClientResetMenuItem> items;
    if (const auto active = defaultStore())
        items.append(
            {QStringLiteral("Réinitialiser SQLite pour ") + active->displayName() + QStringLiteral("…"), false});
    if (configuredStores().size() >= 2)
        items.append({QStringLiteral("Réinitialiser SQLite pour toutes les boutiques…"), true});
    return items;
}

QString ImportViewModel::headerText() const
{
    return QString::number(correspondances().size()) + QStringLiteral(" correspondance(s) détectée(s)");
}

QString ImportViewModel::sharedBadgeText() const
{
    const qsizetype shared = importViewSharedRows().size();
    return shared > 0 ? QString::number(shared) + QStringLiteral(" partagé(s)") : QString();
}

QString ImportViewModel::ignoredNote() const
{
    const qsizetype ignored = importViewIgnoredRows().size();
    return ignored > 0
        ? QString::number(ignored) + QStringLiteral(" correspondance(s) ignorée(s) seront exclues du fichier d'import.")
        : QString();
}

QString ImportViewModel::clientMatchingResultMessage(const QList<ClientCorrespondanceRow> &rows, qint64 matched,
                                                     qint64 customers)
{
    if (!rows.isEmpty()) {
        qsizetype shared = 0;
        qsizetype ignored = 0;
        for (const ClientCorrespondanceRow &row : rows) {
            if (row.sharedStoreNames.size() >= 2)
                ++shared;
            if (row.isIgnored)
                ++ignored;
        }
        QStringList parts;
        if (shared > 0)
            parts.append(QString::number(shared)
                         + QStringLiteral(" client(s) partagé(s) seront exclus du fichier de correspondance."));
        if (ignored > 0)
            parts.append(QString::number(ignored)
                         + QStringLiteral(
                             " client(s) marqués « Ne pas rapprocher » seront exclus du fichier de correspondance."));
        if (const QString conflicts = conflictingCodesMessage(conflictingCodes(correspondanceLines(rows)));
            !conflicts.isEmpty())
            parts.append(conflicts);
        return parts.join(QLatin1Char(' '));
    }
    if (matched >= customers)
        return matched <= 0
            ? QStringLiteral("Aucune correspondance trouvée")
            : QStringLiteral("Tous les clients rapprochés automatiquement sont déjà alignés dans Cogilog.");
    return QStringLiteral("Rapprochement partiel : ") + QString::number(matched)
        + QStringLiteral(" client(s) ont déjà un code aligné dans Cogilog, ") + QString::number(customers - matched)
        + QStringLiteral(" restent sans correspondance automatique.");
}

QString ImportViewModel::clientNoExportableRowsMessage() const
{
    const bool shared = !importViewSharedRows().isEmpty();
    const bool ignored = !importViewIgnoredRows().isEmpty();
    if (!shared && !ignored)
        return QStringLiteral("Tous les clients rapprochés automatiquement sont déjà alignés dans Cogilog.");
    QStringList parts;
    if (shared)
        parts.append(QStringLiteral("des clients partagés"));
    if (ignored)
        parts.append(QStringLiteral("des clients marqués « Ne pas rapprocher »"));
    return QStringLiteral("Aucune ligne exportable : ") + parts.join(QStringLiteral(" et "))
        + QStringLiteral(" sont exclus du fichier.");
}

QString ImportViewModel::runNotes() const
{
    QStringList notes;
    if (m_cogilogFailure)
        notes.append(QStringLiteral("Clients Cogilog non actualisés (") + *m_cogilogFailure
                     + QStringLiteral(") : la copie précédente a servi au rapprochement."));
    for (const ClientRunShopFailure &failure : m_failures)
        notes.append(QStringLiteral("Boutique ") + failure.store.displayName() + QStringLiteral(" non lue : ")
                     + failure.reason
                     + QStringLiteral(" Ses clients et correspondances déjà enregistrés sont conservés."));
    return notes.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------
// Run

bool ImportViewModel::runClientMatchingDefaultStore()
{
    const auto active = defaultStore();
    if (!active) {
        m_isProcessing = false;
        emit changed();
        return false;
    }
    return startClientMatching({*active});
}

bool ImportViewModel::runClientMatchingAllStores()
{
    const QList<WooStoreConfiguration> stores = configuredStores();
    if (stores.isEmpty()) {
        m_isProcessing = false;
        emit changed();
        return false;
    }
    return startClientMatching(stores);
}

bool ImportViewModel::startClientMatching(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty()) {
        m_isProcessing = false;
        emit changed();
        return false;
    }
    if (m_isProcessing)
        return false;
    StoreActivity::Hold hold = m_store.activity().tryBegin(QStringLiteral("Rapprochement clients"));
    if (!hold) {
        console::print(QStringLiteral("ℹ️ Un rapprochement ou une réinitialisation est déjà en cours."));
        return false;
    }
    m_hold = hold;
    setProcessingStarted(stores);
    m_runStores = stores;
    m_failures.clear();
    m_cogilogFailure.reset();
    step(0, QStringLiteral("Actualisation des clients Cogilog..."));

    DatabaseManager *store = &m_store;
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const CogilogRefresh refresh = m_cogilogRefresh;
    m_work.start<CogilogImportResult>(
        [store, settings, refresh, hold](const RunContext &) { return refresh(*store, settings); },
        [this](const RunResult<CogilogImportResult> &result) {
            if (!result.ok())
                m_cogilogFailure = result.error.value_or(QStringLiteral("import interrompu"));
            else if (!result.value->succeeded)
                m_cogilogFailure = result.value->error;
            processClientStore(0);
        },
        m_store.activity().queue());
    return true;
}

void ImportViewModel::setProcessingStarted(const QList<WooStoreConfiguration> &stores)
{
    m_isProcessing = true;
    m_rapprochementEffectue = false;
    m_fichierGenere = false;
    m_rapprochementMessage.clear();
    m_rows.setRows({}, stores.size() >= 2, m_services.settings.wooStores());
    m_processedStores = stores;
    emit changed();
}

void ImportViewModel::processClientStore(int index)
{
    if (index >= m_runStores.size()) {
        finishClientStores();
        return;
    }
    const WooStoreConfiguration shop = m_runStores.at(index);
    DatabaseManager *store = &m_store;
    if (!shop.isComplete()) {
        // Nothing can be read: the shop keeps the customers and matches it had.
        m_failures.append({shop,
                           QStringLiteral("l'adresse, la clé ou le secret de la boutique manque dans les "
                                          "Réglages ; la boutique n'a pas été lue.")});
        console::print(QStringLiteral("❌ Boutique incomplète, lecture des clients WooCommerce impossible : ")
                       + shop.displayName());
        processClientStore(index + 1);
        return;
    }
    // Rows a read abandoned earlier would otherwise join this one.
    step(0, QStringLiteral("Lecture des clients WooCommerce de ") + shop.displayName() + QStringLiteral("..."));
    m_work.start<void>([store, shop, hold = m_hold](const RunContext &) { staged_customers::discard(*store, shop); },
                       [this, index, shop](const RunResult<void> &) {
                           m_page = 0;
                           m_requestedPage = 0;
                           m_totalPages = 0;
                           m_readDone = false;
                           m_reader = m_readerFactory(staged_customers::stagingShop(shop), m_store, m_services.shop);
                           requestCustomerPage(index, 1);
                       },
                       m_store.activity().queue());
}

void ImportViewModel::requestCustomerPage(int index, int page)
{
    m_requestedPage = page;
    m_reader->fetchPage(page,
                        [this, index](const CustomerPageResult &result) { nextCustomerPageOrFinish(index, result); });
}

void ImportViewModel::readCustomerPagesAhead(int index)
{
    // Within the announced pages, up to m_pagesAhead beyond the last one
    // stored; the reader stores them in page order.
    while (m_requestedPage < m_totalPages && m_requestedPage < m_page + m_pagesAhead)
        requestCustomerPage(index, m_requestedPage + 1);
}

void ImportViewModel::nextCustomerPageOrFinish(int index, const CustomerPageResult &result)
{
    if (m_readDone)
        return; // a page asked ahead, past the end of the read
    const WooStoreConfiguration shop = m_runStores.at(index);
    if (result.failed()) {
        m_readDone = true;
        console::print(QStringLiteral("❌ Lecture des clients de ") + shop.displayName()
                       + QStringLiteral(" interrompue : ") + result.reason);
        m_failures.append({shop, result.reason});
        // The reader may still be inside its completion: it goes in a later turn.
        QTimer::singleShot(0, this, [this, index] {
            m_reader.reset();
            DatabaseManager *store = &m_store;
            const WooStoreConfiguration failed = m_runStores.at(index);
            m_work.start<void>(
                [store, failed, hold = m_hold](const RunContext &) { staged_customers::discard(*store, failed); },
                [this, index](const RunResult<void> &) { processClientStore(index + 1); }, m_store.activity().queue());
        });
        return;
    }
    m_page = result.page;
    if (result.page == 1)
        m_totalPages = result.totalPages;
    if (m_totalPages > 0)
        m_store.setProgress(std::min(1.0, double(m_page) / double(m_totalPages)));
    if (result.hasMorePages()) {
        if (m_page < m_totalPages)
            readCustomerPagesAhead(index);
        else if (m_requestedPage == m_page)
            requestCustomerPage(index, m_page + 1); // past the announced pages: one after the other
        return;
    }
    m_readDone = true;
    QTimer::singleShot(pauseBeforeMatchingMs, this, [this, index] {
        m_reader.reset();
        matchClientStoreThenNext(index);
    });
}

void ImportViewModel::matchClientStoreThenNext(int index)
{
    const WooStoreConfiguration shop = m_runStores.at(index);
    DatabaseManager *store = &m_store;
    step(1.0, QStringLiteral("Rapprochement des clients pour ") + shop.displayName() + QStringLiteral("..."));
    m_work.start<QString>(
        [store, shop, hold = m_hold](const RunContext &) -> QString {
            QString error;
            if (!staged_customers::commit(*store, shop, &error)) {
                staged_customers::discard(*store, shop);
                return error;
            }
            matchClients(*store, shop);
            return QString();
        },
        [this, index, shop](const RunResult<QString> &result) {
            const QString error = result.ok() ? *result.value : result.error.value_or(QString());
            if (!error.isEmpty())
                m_failures.append({shop, QStringLiteral("enregistrement impossible (") + error + QStringLiteral(").")});
            processClientStore(index + 1);
        },
        m_store.activity().queue());
}

void ImportViewModel::finishClientStores()
{
    const QList<WooStoreConfiguration> stores = m_runStores;
    m_hold.reset();
    m_isProcessing = false;
    m_rapprochementEffectue = true;
    step(1.0, QStringLiteral("✅ Rapprochement terminé !"));
    emit changed();
    emit runFinished();
    loadClientCorrespondances(stores);
}

// ---------------------------------------------------------------------------
// Rows

void ImportViewModel::loadClientCorrespondances(const std::optional<QList<WooStoreConfiguration>> &given)
{
    const QList<WooStoreConfiguration> stores = given ? *given : importViewStores();
    if (stores.isEmpty()) {
        m_rows.setRows({}, false, {});
        emit changed();
        emit rowsLoaded();
        return;
    }
    DatabaseManager *store = &m_store;
    m_loads.start<LoadedRows>(
        [store, stores](const RunContext &) { return countAndLoadClientCorrespondances(*store, stores); },
        [this](const RunResult<LoadedRows> &result) {
            const LoadedRows loaded = result.ok() ? *result.value : LoadedRows{};
            applyClientCorrespondances(loaded.rows, loaded.matched, loaded.customers);
        },
        m_store.activity().queue());
}

void ImportViewModel::applyClientCorrespondances(const QList<ClientCorrespondanceRow> &rows, qint64 matched,
                                                 qint64 customers)
{
    const QList<WooStoreConfiguration> targets = importViewStores();
    m_rows.setRows(rows, targets.size() >= 2, m_services.settings.wooStores());
    QStringList parts;
    if (const QString notes = runNotes(); !notes.isEmpty())
        parts.append(notes);
    if (const QString message = clientMatchingResultMessage(rows, matched, customers); !message.isEmpty())
        parts.append(message);
    m_rapprochementMessage = parts.join(QLatin1Char(' '));
    console::print(QStringLiteral("📊 Correspondances récupérées pour affichage : ") + QString::number(rows.size()));
    for (qsizetype i = 0; i < std::min<qsizetype>(5, rows.size()); ++i) {
        const ClientCorrespondanceRow &row = rows.at(i);
        console::print(QStringLiteral("🔹 ID Woo: ") + QString::number(row.wooID) + QStringLiteral(", Nom Woo: ")
                       + row.wooNom + QStringLiteral(", Email Woo: ") + row.wooEmail);
        console::print(QStringLiteral("🔹 ID Cogilog: ") + QString::number(row.cogilogID)
                       + QStringLiteral(", Nom Cogilog: ") + row.cogilogNom + QStringLiteral(", Email Cogilog: ")
                       + row.cogilogEmail);
    }
    emit changed();
    emit rowsLoaded();
}

void ImportViewModel::toggleClientRowIgnored(int index)
{
    if (index < 0 || index >= correspondances().size())
        return;
    const ClientCorrespondanceRow row = correspondances().at(index);
    m_fichierGenere = false;
    emit changed();
    DatabaseManager *store = &m_store;
    const QList<WooStoreConfiguration> stores = importViewStores();
    m_loads.start<LoadedRows>(
        [store, stores, row](const RunContext &) {
            store->setClientMatchIgnored(!row.isIgnored, row);
            return stores.isEmpty() ? LoadedRows{} : countAndLoadClientCorrespondances(*store, stores);
        },
        [this](const RunResult<LoadedRows> &result) {
            const LoadedRows loaded = result.ok() ? *result.value : LoadedRows{};
            applyClientCorrespondances(loaded.rows, loaded.matched, loaded.customers);
        },
        m_store.activity().queue());
}

// ---------------------------------------------------------------------------
// Reset

void ImportViewModel::requestClientResetDefaultStore()
{
    if (const auto active = defaultStore())
        makeClientResetAlertContext({*active});
}

void ImportViewModel::requestClientResetAllStores()
{
    makeClientResetAlertContext(configuredStores());
}

void ImportViewModel::makeClientResetAlertContext(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty())
        return;
    ClientResetAlertContext context;
    context.id = QUuid::createUuid();
    if (stores.size() == 1) {
        context.title =
            QStringLiteral("Réinitialiser SQLite pour ") + stores.first().displayName() + QStringLiteral(" ?");
        context.confirmLabel = QStringLiteral("Réinitialiser ") + stores.first().displayName();
    } else {
        context.title = QStringLiteral("Réinitialiser SQLite pour toutes les boutiques ?");
        context.confirmLabel = QStringLiteral("Réinitialiser toutes les boutiques");
    }
    context.message = resetMessage;
    context.stores = stores;
    m_resetAlertContext = context;
    emit changed();
    const QUuid id = context.id;
    m_dialogs.confirm(
        context.title, context.message, context.confirmLabel, QStringLiteral("Annuler"),
        [this, id] {
            if (!m_resetAlertContext || m_resetAlertContext->id != id)
                return;
            const QList<WooStoreConfiguration> chosen = m_resetAlertContext->stores;
            m_resetAlertContext.reset();
            emit changed();
            confirmClientReset(chosen);
        },
        [this, id] {
            if (m_resetAlertContext && m_resetAlertContext->id == id) {
                m_resetAlertContext.reset();
                emit changed();
            }
        },
        true);
}

bool ImportViewModel::confirmClientReset(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty() || m_isProcessing)
        return false;
    StoreActivity::Hold hold = m_store.activity().tryBegin(QStringLiteral("Réinitialisation clients"));
    if (!hold) {
        console::print(QStringLiteral("ℹ️ Un rapprochement ou une réinitialisation est déjà en cours."));
        return false;
    }
    m_hold = hold;
    m_isProcessing = true;
    m_fichierGenere = false;
    m_rapprochementEffectue = false;
    m_rapprochementMessage.clear();
    m_rows.setRows({}, false, {});
    m_processedStores = stores;
    m_failures.clear();
    m_cogilogFailure.reset();
    step(0, QStringLiteral("Réinitialisation des rapprochements clients..."));
    emit changed();
    DatabaseManager *store = &m_store;
    m_work.start<QString>(
        [store, stores, hold](const RunContext &) {
            for (const WooStoreConfiguration &shop : stores) {
                store->deleteClientMatches(shop);
                store->deleteClientIgnores(shop);
            }
            return stores.size() == 1
                ? QStringLiteral("Réinitialisation SQLite terminée pour ") + stores.first().displayName()
                    + QStringLiteral(". Relancez un rapprochement automatique.")
                : QStringLiteral("Réinitialisation SQLite terminée pour toutes les boutiques configurées. Relancez un "
                                 "rapprochement automatique.");
        },
        [this](const RunResult<QString> &result) {
            m_hold.reset();
            m_isProcessing = false;
            m_rapprochementEffectue = true;
            m_rapprochementMessage = result.value.value_or(result.error.value_or(QString()));
            m_rows.setRows({}, false, {});
            step(1.0, QStringLiteral("✅ Réinitialisation terminée !"));
            emit changed();
            emit resetFinished();
        },
        m_store.activity().queue());
    return true;
}

// ---------------------------------------------------------------------------
// File

void ImportViewModel::generateClientCorrespondanceFile(const QString &name)
{
    const QList<WooStoreConfiguration> stores = importViewStores();
    if (stores.isEmpty() || m_file.isRunning())
        return;
    DatabaseManager *store = &m_store;
    m_file.start<CorrespondanceFileResult>(
        [store, stores, name](const RunContext &) {
            if (!store->isOpen()) {
                store->reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
                return CorrespondanceFileResult{};
            }
            const QList<ClientCorrespondanceRow> rows = stores.size() == 1
                ? fetchClientCorrespondanceRows(*store, stores.first())
                : fetchSortedClientCorrespondanceRows(*store, stores);
            return writeClientCorrespondanceFile(rows, name);
        },
        [this](const RunResult<CorrespondanceFileResult> &result) {
            CorrespondanceFileResult outcome;
            if (result.ok()) {
                outcome = *result.value;
            } else {
                outcome.status = CorrespondanceFileResult::Status::WriteFailed;
                outcome.error = result.error.value_or(QStringLiteral("écriture interrompue"));
            }
            applyClientFileResult(outcome);
        },
        m_store.activity().queue());
    emit changed();
}

void ImportViewModel::applyClientFileResult(const CorrespondanceFileResult &result)
{
    const int lines = result.written() ? result.lines : 0;
    m_fichierGenere = lines > 0;
    if (lines > 0)
        m_lastFilePath = result.path;
    if (result.status == CorrespondanceFileResult::Status::WriteFailed) {
        const QString text =
            QStringLiteral("Le fichier ") + fileName + QStringLiteral(" n'a pas pu être écrit : ") + result.error;
        m_rapprochementMessage = text;
        m_dialogs.alert(QStringLiteral("Fichier non écrit"), text);
    } else if (lines == 0) {
        m_rapprochementMessage = clientNoExportableRowsMessage();
    } else if (!result.conflictingCodes.isEmpty()) {
        m_rapprochementMessage = fileWrittenWithConflictsMessage(result);
    }
    emit changed();
    emit fileFinished();
}

void ImportViewModel::ouvrirDossierDocuments()
{
    m_services.desktop.openDocumentsFolder();
}
