#include "screens/matching/import_view_produits_model.h"

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "matching/correspondence_rows.h"
#include "matching/product_matching.h"
#include "platform/console.h"
#include "store/staged_product_import.h"
#include "woocommerce/woocommerce_api.h"

namespace {

const QString resetMessage = QStringLiteral(
    "Cette opération supprime uniquement les rapprochements et les exclusions « Ne pas rapprocher » enregistrés "
    "dans la base SQLite locale de Tavelin. Les données WooCommerce et Cogilog ne sont pas modifiées.");

struct LoadedRows {
    QList<ProductCorrespondanceRow> rows;
    qint64 matched = 0;
    qint64 products = 0;
};

LoadedRows readRows(DatabaseManager &store, const QList<WooStoreConfiguration> &shops, bool useSKU)
{
    LoadedRows loaded;
    if (shops.size() == 1) {
        loaded.rows = fetchProductCorrespondanceRows(store, shops.first(), useSKU);
    } else {
        loaded.rows = fetchSortedProductCorrespondanceRows(store, shops, useSKU);
    }
    for (const WooStoreConfiguration &shop : shops) {
        loaded.matched += store.countProductMatches(shop);
        loaded.products += store.countProduitsWoo(shop);
    }
    return loaded;
}

} // namespace

struct ImportViewProduitsModel::RunState {
    QList<WooStoreConfiguration> stores;
};

ImportViewProduitsModel::ImportViewProduitsModel(Services &services, QObject *parent)
    : MatchingTabModel(services.store, parent)
    , m_services(services)
    , m_dialogs(services.dialogs, this)
    , m_store(services.store)
    , m_shopImport(defaultShopProductImport(services.shop))
    , m_cogilogRefresh(defaultCogilogRefresh(services.logger))
{
    connect(&m_store, &DatabaseManager::progressChanged, this, &ImportViewProduitsModel::progressChanged);
    connect(&m_store, &DatabaseManager::currentStepChanged, this, &ImportViewProduitsModel::progressChanged);
    connect(&m_store.activity(), &StoreActivity::busyChanged, this, &ImportViewProduitsModel::changed);
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &ImportViewProduitsModel::changed);
    connect(&m_services.settings, &AppSettings::selectedWooStoreIDChanged, this, &ImportViewProduitsModel::changed);
    connect(&m_file, &Run::runningChanged, this, &ImportViewProduitsModel::changed);
    // What the store work reports becomes the store's published progress;
    // the reset of each new step of the chain (0, no text) is not shown.
    connect(&m_work, &Run::progressChanged, this, [this] {
        if (m_work.isRunning())
            m_store.setProgress(m_work.progress());
    });
    connect(&m_work, &Run::stepChanged, this, [this] {
        if (m_work.isRunning() && !m_work.step().isEmpty())
            m_store.setCurrentStep(m_work.step());
    });
}

ImportViewProduitsModel::~ImportViewProduitsModel()
{
    // An abandoned read stops here; its staged rows are dropped by the next run.
    m_reader.reset();
}

// ---------------------------------------------------------------------------
// Shops and rules

std::optional<WooStoreConfiguration> ImportViewProduitsModel::defaultStore() const
{
    return m_services.settings.activeStore();
}

QList<WooStoreConfiguration> ImportViewProduitsModel::configuredStores() const
{
    return m_services.settings.configuredStores();
}

QList<WooStoreConfiguration> ImportViewProduitsModel::importViewProduitsStores() const
{
    if (!m_processedStores.isEmpty())
        return m_processedStores;
    if (const auto active = defaultStore())
        return {*active};
    return {};
}

DefaultStoreCardContent ImportViewProduitsModel::defaultStoreCard() const
{
    const int count = int(configuredStores().size());
    return defaultStoreCardContent(
        QStringLiteral("shippingbox.circle.fill"), QStringLiteral("Boutique par défaut pour le rapprochement produits"),
        defaultStore(), count,
        count < 2 ? QStringLiteral("Cette boutique est utilisée pour le rapprochement produits standard.")
                  : QStringLiteral("Le bouton principal agit sur cette boutique par défaut. Vous pouvez en changer "
                                   "dans Réglages."));
}

QString ImportViewProduitsModel::hintLine() const
{
    return showsAllStoresButton()
        ? QStringLiteral("Le bouton « Toutes les boutiques » traite les boutiques configurées l'une après l'autre et "
                         "exclut les produits partagés du fichier global.")
        : QStringLiteral("Le rapprochement agit sur la boutique par défaut affichée ci-dessus.");
}

bool ImportViewProduitsModel::showsAllStoresButton() const
{
    return configuredStores().size() >= 2;
}

bool ImportViewProduitsModel::storeBusy() const
{
    return m_store.activity().isBusy();
}

bool ImportViewProduitsModel::canRunDefaultStore() const
{
    return !m_isProcessing && !storeBusy() && defaultStore().has_value();
}

bool ImportViewProduitsModel::canRunAllStores() const
{
    return !m_isProcessing && !storeBusy() && showsAllStoresButton();
}

bool ImportViewProduitsModel::optionsMenuEnabled() const
{
    return canRunDefaultStore();
}

QList<ProductResetMenuItem> ImportViewProduitsModel::productResetMenuItems() const
{
    QList<ProductResetMenuItem> items;
    if (const auto active = defaultStore())
        items.append(
            {QStringLiteral("Réinitialiser SQLite pour ") + active->displayName() + QStringLiteral("…"), false});
    if (showsAllStoresButton())
        items.append({QStringLiteral("Réinitialiser SQLite pour toutes les boutiques…"), true});
    return items;
}

bool ImportViewProduitsModel::canGenerateFile() const
{
    return !m_isProcessing && !storeBusy() && !m_file.isRunning();
}

bool ImportViewProduitsModel::hasExportableRows() const
{
    const auto &rows = produitsRapproches();
    return std::any_of(rows.begin(), rows.end(), isExportableProductRow);
}

void ImportViewProduitsModel::setUtiliserSKU(bool value)
{
    if (m_utiliserSKU == value)
        return;
    m_utiliserSKU = value;
    emit changed();
    // The rows' target codes follow the choice.
    if (m_rapprochementEffectue)
        loadProductCorrespondances();
}

bool ImportViewProduitsModel::isIdle() const
{
    return !m_isProcessing && !m_work.isRunning() && !m_loads.isRunning() && !m_file.isRunning();
}

void ImportViewProduitsModel::resetScreenState()
{
    m_rapprochementEffectue = false;
    m_fichierGenere = false;
    m_rapprochementMessage.clear();
    m_utiliserSKU = false;
    m_processedStores.clear();
    m_resetAlertContext.reset();
    m_failures.clear();
    m_cogilogFailure.reset();
    m_rows.setRows({}, false, {});
    emit changed();
}

void ImportViewProduitsModel::setMessage(const QString &message)
{
    m_rapprochementMessage = message;
}

// ---------------------------------------------------------------------------
// Matching run

bool ImportViewProduitsModel::runProductMatchingDefaultStore()
{
    if (const auto active = defaultStore())
        return startProductMatching({*active});
    m_isProcessing = false;
    emit changed();
    return false;
}

bool ImportViewProduitsModel::runProductMatchingAllStores()
{
    const QList<WooStoreConfiguration> stores = configuredStores();
    if (!stores.isEmpty())
        return startProductMatching(stores);
    m_isProcessing = false;
    emit changed();
    return false;
}

bool ImportViewProduitsModel::startProductMatching(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty()) {
        m_isProcessing = false;
        emit changed();
        return false;
    }
    if (m_isProcessing)
        return false;
    StoreActivity::Hold hold = m_store.activity().tryBegin(QStringLiteral("Rapprochement produits"));
    if (!hold) {
        console::print(QStringLiteral("⏳ Un rapprochement ou une réinitialisation est déjà en cours."));
        return false;
    }
    m_hold = hold;
    m_run = std::make_unique<RunState>(RunState{stores});
    m_failures.clear();
    m_cogilogFailure.reset();
    setProcessingStarted(stores);
    m_store.setTotalSteps(3);
    step(0, QStringLiteral("Préparation du traitement..."));

    DatabaseManager *store = &m_store;
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const CogilogRefresh refresh = m_cogilogRefresh;
    m_work.start<CogilogImportResult>(
        [store, settings, refresh, hold](const RunContext &context) mutable {
            const StoreActivity::Hold keep = std::move(hold);
            context.report(0.1, QStringLiteral("Nettoyage des anciennes données..."));
            staged_products::discardAll(*store);
            // The import replaces the copy only when it has read it whole.
            return refresh(*store, settings);
        },
        [this](const RunResult<CogilogImportResult> &result) {
            if (!result.ok())
                m_cogilogFailure = result.error.value_or(QStringLiteral("traitement interrompu"));
            else if (!result.value->succeeded)
                m_cogilogFailure = result.value->error;
            processProductStore(0);
        },
        m_store.activity().queue());
    return true;
}

void ImportViewProduitsModel::setProcessingStarted(const QList<WooStoreConfiguration> &stores)
{
    m_isProcessing = true;
    m_rapprochementEffectue = false;
    m_fichierGenere = false;
    m_rapprochementMessage.clear();
    m_rows.setRows({}, false, {});
    m_processedStores = stores;
    emit changed();
}

void ImportViewProduitsModel::processProductStore(int index)
{
    if (!m_run)
        return;
    if (index >= m_run->stores.size()) {
        finishProductStores();
        return;
    }
    const WooStoreConfiguration shop = m_run->stores.at(index);
    const QString name = shop.displayName();
    DatabaseManager *store = &m_store;
    m_work.start<void>(
        [store, shop, name, hold = m_hold](const RunContext &context) mutable {
            const StoreActivity::Hold keep = std::move(hold);
            context.report(0.2,
                           QStringLiteral("Nettoyage des données WooCommerce pour ") + name + QStringLiteral("..."));
            staged_products::discard(*store, shop);
            context.report(0.3, QStringLiteral("Importation WooCommerce pour ") + name + QStringLiteral("..."));
        },
        [this, index](const RunResult<void> &) { importStoreProducts(index); }, m_store.activity().queue());
}

void ImportViewProduitsModel::importStoreProducts(int index)
{
    const WooStoreConfiguration shop = m_run->stores.at(index);
    if (!shop.isComplete()) {
        m_failures.append({shop,
                           QStringLiteral("l'adresse, la clé ou le secret de la boutique manque dans les "
                                          "Réglages ; la boutique n'a pas été lue.")});
        console::print(QStringLiteral("❌ Boutique incomplète, importation WooCommerce impossible : ")
                       + shop.displayName());
        processProductStore(index + 1);
        return;
    }
    console::print(QStringLiteral("📡 Début de l'importation WooCommerce..."));
    step(0, QStringLiteral("Importation des produits WooCommerce..."));
    m_reader =
        m_shopImport(staged_products::stagingShop(shop), m_store,
                     [this, index](const ProductImportResult &result) { onStoreProductsImported(index, result); });
    // While the shop is read, the bar follows its pages.
    if (auto *api = qobject_cast<WooCommerceAPI *>(m_reader.get()))
        connect(api, &WooCommerceAPI::progressChanged, this, [this, api] { m_store.setProgress(api->progress()); });
}

void ImportViewProduitsModel::onStoreProductsImported(int index, const ProductImportResult &result)
{
    if (QObject *reader = m_reader.release())
        reader->deleteLater();
    const WooStoreConfiguration shop = m_run->stores.at(index);
    const QString name = shop.displayName();
    DatabaseManager *store = &m_store;
    if (!result.complete) {
        // The shop keeps the rows it had: only the staged ones go.
        m_failures.append({shop, result.reason});
        console::print(QStringLiteral("❌ Importation WooCommerce incomplète pour ") + name + QStringLiteral(" : ")
                       + result.reason);
        step(1.0 / 3.0, QStringLiteral("❌ Importation WooCommerce incomplète pour ") + name + QStringLiteral("."));
        m_work.start<void>(
            [store, shop, hold = m_hold](const RunContext &) mutable {
                const StoreActivity::Hold keep = std::move(hold);
                staged_products::discard(*store, shop);
            },
            [this, index](const RunResult<void> &) { processProductStore(index + 1); }, m_store.activity().queue());
        return;
    }
    console::print(QStringLiteral("✅ Importation WooCommerce terminée !"));
    const double total = m_store.totalSteps() > 0 ? m_store.totalSteps() : 3.0;
    step(1.0 / total, QStringLiteral("✅ Importation WooCommerce terminée."));
    m_work.start<QString>(
        [store, shop, name, hold = m_hold](const RunContext &context) mutable {
            const StoreActivity::Hold keep = std::move(hold);
            QString error;
            if (!staged_products::commit(*store, shop, &error)) {
                staged_products::discard(*store, shop);
                return error;
            }
            context.report(0.8, QStringLiteral("Rapprochement des produits pour ") + name + QStringLiteral("..."));
            matchProducts(*store, shop, context);
            return QString();
        },
        [this, index, shop](const RunResult<QString> &outcome) {
            const QString error = outcome.ok() ? *outcome.value : outcome.error.value_or(QString());
            if (!error.isEmpty())
                m_failures.append({shop,
                                   QStringLiteral("les produits lus n'ont pas pu être enregistrés (") + error
                                       + QStringLiteral(").")});
            processProductStore(index + 1);
        },
        m_store.activity().queue());
}

void ImportViewProduitsModel::finishProductStores()
{
    const QList<WooStoreConfiguration> stores = m_run ? m_run->stores : QList<WooStoreConfiguration>();
    m_run.reset();
    m_isProcessing = false;
    m_rapprochementEffectue = true;
    step(1.0, QStringLiteral("✅ Rapprochement terminé !"));
    m_hold.reset();
    emit changed();
    emit runFinished();
    loadProductCorrespondances(stores);
}

QString ImportViewProduitsModel::runNotes() const
{
    QStringList notes;
    if (m_cogilogFailure)
        notes.append(QStringLiteral("Produits Cogilog non actualisés (") + *m_cogilogFailure
                     + QStringLiteral(") : la copie précédente a servi au rapprochement."));
    for (const ProductRunShopFailure &failure : m_failures)
        notes.append(QStringLiteral("Boutique ") + failure.store.displayName() + QStringLiteral(" non lue : ")
                     + failure.reason
                     + QStringLiteral(" Ses produits et correspondances déjà enregistrés sont conservés."));
    return notes.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------
// Rows

void ImportViewProduitsModel::loadProductCorrespondances(const std::optional<QList<WooStoreConfiguration>> &given)
{
    const QList<WooStoreConfiguration> stores = given ? *given : importViewProduitsStores();
    if (stores.isEmpty()) {
        m_rows.setRows({}, false, {});
        emit changed();
        emit rowsLoaded();
        return;
    }
    DatabaseManager *store = &m_store;
    const bool useSKU = m_utiliserSKU;
    m_loads.start<LoadedRows>(
        [store, stores, useSKU](const RunContext &) { return readRows(*store, stores, useSKU); },
        [this, stores](const RunResult<LoadedRows> &result) {
            const LoadedRows loaded = result.ok() ? *result.value : LoadedRows();
            m_rows.setRows(loaded.rows, importViewProduitsStores().size() >= 2, m_services.settings.wooStores());
            QStringList parts;
            if (const QString notes = runNotes(); !notes.isEmpty())
                parts.append(notes);
            if (const QString message = productMatchingResultMessage(loaded.rows, loaded.matched, loaded.products);
                !message.isEmpty())
                parts.append(message);
            setMessage(parts.join(QLatin1Char(' ')));
            emit changed();
            emit rowsLoaded();
        },
        m_store.activity().queue());
}

void ImportViewProduitsModel::toggleProductRowIgnored(int index)
{
    const auto &rows = produitsRapproches();
    if (index < 0 || index >= rows.size() || m_isProcessing)
        return;
    const ProductCorrespondanceRow row = rows.at(index);
    m_fichierGenere = false;
    emit changed();
    const QList<WooStoreConfiguration> stores = importViewProduitsStores();
    DatabaseManager *store = &m_store;
    // The exclusion is written before the reload reads, on the store's queue.
    m_work.start<void>([store, row](const RunContext &) { store->setProductMatchIgnored(!row.isIgnored, row); },
                       [this, stores](const RunResult<void> &) { loadProductCorrespondances(stores); },
                       m_store.activity().queue());
}

// ---------------------------------------------------------------------------
// File

void ImportViewProduitsModel::generateProductCorrespondanceFile(const QString &name)
{
    const QList<WooStoreConfiguration> stores = importViewProduitsStores();
    if (stores.isEmpty() || !canGenerateFile())
        return;
    DatabaseManager *store = &m_store;
    const bool useSKU = m_utiliserSKU;
    m_file.start<CorrespondanceFileResult>(
        [store, stores, useSKU, name](const RunContext &) {
            if (!store->isOpen()) {
                console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
                return CorrespondanceFileResult{};
            }
            // The rows are read again now, with the SKU choice of now.
            const QList<ProductCorrespondanceRow> rows = stores.size() == 1
                ? fetchProductCorrespondanceRows(*store, stores.first(), useSKU)
                : fetchSortedProductCorrespondanceRows(*store, stores, useSKU);
            return writeProductCorrespondanceFile(rows, name);
        },
        [this, name](const RunResult<CorrespondanceFileResult> &result) {
            CorrespondanceFileResult outcome;
            if (result.ok()) {
                outcome = *result.value;
            } else {
                outcome.status = CorrespondanceFileResult::Status::WriteFailed;
                outcome.error = result.error.value_or(QStringLiteral("traitement interrompu"));
            }
            applyProductFileResult(outcome, name);
        },
        m_store.activity().queue());
}

void ImportViewProduitsModel::applyProductFileResult(const CorrespondanceFileResult &result, const QString &name)
{
    if (result.status == CorrespondanceFileResult::Status::WriteFailed) {
        m_fichierGenere = false;
        const QString message = QStringLiteral("Le fichier ") + name + QStringLiteral(" n'a pas pu être écrit : ")
            + result.error + QStringLiteral(". Aucun fichier n'a été créé ni remplacé.");
        setMessage(message);
        emit changed();
        m_dialogs.alert(QStringLiteral("Fichier non écrit"), message, {}, DialogRequest::Kind::Critical);
    } else {
        m_fichierGenere = result.written() && result.lines > 0;
        if (!m_fichierGenere)
            setMessage(productNoExportableRowsMessage(produitsRapproches()));
        else if (!result.conflictingCodes.isEmpty())
            setMessage(fileWrittenWithConflictsMessage(result));
        emit changed();
    }
    emit fileFinished();
}

// ---------------------------------------------------------------------------
// Reset

void ImportViewProduitsModel::requestProductResetDefaultStore()
{
    if (const auto active = defaultStore())
        makeProductResetAlertContext({*active});
}

void ImportViewProduitsModel::requestProductResetAllStores()
{
    makeProductResetAlertContext(configuredStores());
}

void ImportViewProduitsModel::makeProductResetAlertContext(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty())
        return;
    ProductResetAlertContext context;
    context.id = QUuid::createUuid();
    if (stores.size() == 1) {
        const QString label = stores.first().displayName();
        context.title = QStringLiteral("Réinitialiser SQLite pour ") + label + QStringLiteral(" ?");
        context.confirmLabel = QStringLiteral("Réinitialiser ") + label;
    } else {
        context.title = QStringLiteral("Réinitialiser SQLite pour toutes les boutiques ?");
        context.confirmLabel = QStringLiteral("Réinitialiser toutes les boutiques");
    }
    context.message = resetMessage;
    context.stores = stores;
    m_resetAlertContext = context;
    emit changed();
    const QUuid id = context.id;
    QPointer<ImportViewProduitsModel> self(this);
    auto closeAlert = [self, id] {
        if (self && self->m_resetAlertContext && self->m_resetAlertContext->id == id) {
            self->m_resetAlertContext.reset();
            emit self->changed();
        }
    };
    m_dialogs.confirm(
        context.title, context.message, context.confirmLabel, QStringLiteral("Annuler"),
        [self, closeAlert, stores] {
            closeAlert();
            if (self)
                self->confirmProductReset(stores);
        },
        closeAlert, true);
}

bool ImportViewProduitsModel::confirmProductReset(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty() || m_isProcessing)
        return false;
    StoreActivity::Hold hold = m_store.activity().tryBegin(QStringLiteral("Réinitialisation produits"));
    if (!hold) {
        console::print(QStringLiteral("⏳ Un rapprochement ou une réinitialisation est déjà en cours."));
        return false;
    }
    m_hold = hold;
    m_failures.clear();
    m_cogilogFailure.reset();
    setProcessingStarted(stores);
    m_store.setTotalSteps(1.0);
    step(0, QStringLiteral("Réinitialisation des rapprochements produits..."));

    DatabaseManager *store = &m_store;
    m_work.start<void>(
        [store, stores, hold](const RunContext &context) mutable {
            const StoreActivity::Hold keep = std::move(hold);
            const qsizetype n = stores.size();
            for (qsizetype i = 0; i < n; ++i) {
                const WooStoreConfiguration &shop = stores.at(i);
                store->deleteProductMatches(shop);
                store->deleteProductIgnores(shop);
                context.report(double(i + 1) / double(n),
                               QStringLiteral("Réinitialisation SQLite pour ") + shop.displayName()
                                   + QStringLiteral("..."));
            }
        },
        [this, stores](const RunResult<void> &) {
            m_isProcessing = false;
            m_rapprochementEffectue = true;
            setMessage(stores.size() == 1
                           ? QStringLiteral("Réinitialisation SQLite terminée pour ") + stores.first().displayName()
                               + QStringLiteral(". Relancez un rapprochement automatique.")
                           : QStringLiteral("Réinitialisation SQLite terminée pour toutes les boutiques configurées. "
                                            "Relancez un rapprochement automatique."));
            m_rows.setRows({}, false, {});
            step(1.0, QStringLiteral("✅ Réinitialisation terminée !"));
            m_hold.reset();
            emit changed();
            emit resetFinished();
        },
        m_store.activity().queue());
    return true;
}

// ---------------------------------------------------------------------------
// Seams

ImportViewProduitsModel::ShopProductImport ImportViewProduitsModel::defaultShopProductImport(ShopClient &client)
{
    // The one place the screens build a shop reader for the product import.
    return [&client](const WooStoreConfiguration &shop, DatabaseManager &store,
                     std::function<void(const ProductImportResult &)> completion) -> std::unique_ptr<QObject> {
        auto reader = std::make_unique<WooCommerceAPI>(shop, store, client);
        reader->importProductsWoo(std::move(completion));
        return reader;
    };
}

ImportViewProduitsModel::CogilogRefresh ImportViewProduitsModel::defaultCogilogRefresh(FileLogger &logger)
{
    return [&logger](DatabaseManager &store, const AppSettingsSnapshot &settings) {
        return store.importProduitsCogilog(settings, logger);
    };
}
