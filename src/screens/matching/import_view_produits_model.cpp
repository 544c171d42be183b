/*
 * Takes a run of product matching through its shops one at a time. For a given index, readStore
 * clears the shop's staged rows, importStoreProducts starts the read into a staging shop, and
 * onStoreProductsImported either commits and matches what was read or discards it. These paths end
 * in processStore(index + 1), so one shop's failure does not stop the run. Jobs on the store go to
 * its activity queue and carry a hold on the store, while the model itself is touched in their
 * completions. The texts and store calls that the shared run model needs are gathered in one
 * CorrespondenceKind built here.
 */
#include "screens/matching/import_view_produits_model.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "matching/correspondence_rows.h"
#include "matching/product_matching.h"
#include "platform/console.h"
#include "store/staged_product_import.h"
#include "woocommerce/woocommerce_api.h"

// ---------------------------------------------------------------------------
// The products' description

namespace {

// The counts are added up shop by shop: 40 matches out of 50 products and 10 out of 30 give
// matched 50 and total 80. A shop listed twice would be counted twice.
LoadedCorrespondences<ProductCorrespondanceRow>
countAndLoadProductCorrespondances(DatabaseManager &store, const QList<WooStoreConfiguration> &shops, bool useSKU)
{
    LoadedCorrespondences<ProductCorrespondanceRow> loaded;
    // An empty list takes the sorted branch too, which keeps first() from being called on a list
    // without elements.
    loaded.rows = shops.size() == 1 ? fetchProductCorrespondanceRows(store, shops.first(), useSKU)
                                    : fetchSortedProductCorrespondanceRows(store, shops, useSKU);
    for (const WooStoreConfiguration &shop : shops) {
        loaded.matched += store.countProductMatches(shop);
        loaded.total += store.countProduitsWoo(shop);
    }
    return loaded;
}

// The lambdas capture nothing and receive the store as an argument, so a single kind can serve any
// model and any store.
CorrespondenceKind<ProductCorrespondanceRow> makeProductKind()
{
    CorrespondenceKind<ProductCorrespondanceRow> kind;
    kind.cardIcon = QStringLiteral("shippingbox.circle.fill");
    kind.cardTitle = QStringLiteral("Boutique par défaut pour le rapprochement produits");
    kind.cardHintOneStore = QStringLiteral("Cette boutique est utilisée pour le rapprochement produits standard.");
    kind.cardHintStores =
        QStringLiteral("Le bouton principal agit sur cette boutique par défaut. Vous pouvez en changer dans Réglages.");
    kind.hintAllStores = QStringLiteral("Le bouton « Toutes les boutiques » traite les boutiques configurées l'une "
                                        "après l'autre et exclut les produits partagés du fichier global.");
    kind.runActivity = QStringLiteral("Rapprochement produits");
    kind.resetActivity = QStringLiteral("Réinitialisation produits");
    kind.busyNote = QStringLiteral("⏳ Un rapprochement ou une réinitialisation est déjà en cours.");
    kind.runFirstStep = QStringLiteral("Préparation du traitement...");
    // onStoreProductsImported relies on the same number, in its 1.0 / 3.0 and in its fallback of
    // 3.0; change them together.
    kind.runTotalSteps = 3;
    kind.cogilogInterrupted = QStringLiteral("traitement interrompu");
    // The parenthesis stays open: the text appended after it has to close it.
    kind.cogilogNotRefreshed = QStringLiteral("Produits Cogilog non actualisés (");
    kind.keptRowsNote = QStringLiteral(" Ses produits et correspondances déjà enregistrés sont conservés.");
    kind.resetFirstStep = QStringLiteral("Réinitialisation des rapprochements produits...");
    kind.resetTotalSteps = 1.0;
    kind.showsResetShops = true;
    kind.fileInterrupted = QStringLiteral("traitement interrompu");
    kind.fileNotWrittenTail = QStringLiteral(". Aucun fichier n'a été créé ni remplacé.");
    kind.prepareRun = [](DatabaseManager &store, const RunContext &context) {
        context.report(0.1, QStringLiteral("Nettoyage des anciennes données..."));
        staged_products::discardAll(store);
    };
    // Matches and ignore marks go together, so an exclusion chosen by the user does not outlive
    // the matches it was set on.
    kind.resetStore = [](DatabaseManager &store, const WooStoreConfiguration &shop) {
        store.deleteProductMatches(shop);
        store.deleteProductIgnores(shop);
    };
    kind.loadRows = countAndLoadProductCorrespondances;
    // Same choice of fetch as countAndLoadProductCorrespondances. Keep the two in step, or the
    // file and the list on screen could differ in rows or order.
    kind.fileRows = [](DatabaseManager &store, const QList<WooStoreConfiguration> &shops, bool useSKU) {
        return shops.size() == 1 ? fetchProductCorrespondanceRows(store, shops.first(), useSKU)
                                 : fetchSortedProductCorrespondanceRows(store, shops, useSKU);
    };
    kind.writeFile = writeProductCorrespondanceFile;
    kind.setIgnored = [](DatabaseManager &store, bool ignored, const ProductCorrespondanceRow &row) {
        store.setProductMatchIgnored(ignored, row);
    };
    kind.resultMessage = productMatchingResultMessage;
    kind.noExportableRowsMessage = productNoExportableRowsMessage;
    return kind;
}

} // namespace

// Built on the first call and kept until the program ends, so models can hold the reference. C++
// guarantees that a static local is initialised once, even with concurrent first calls.
const CorrespondenceKind<ProductCorrespondanceRow> &productCorrespondenceKind()
{
    static const CorrespondenceKind<ProductCorrespondanceRow> kind = makeProductKind();
    return kind;
}

// ---------------------------------------------------------------------------

ImportViewProduitsModel::ImportViewProduitsModel(Services &services, QObject *parent)
    : ProductCorrespondenceRows(services, productCorrespondenceKind(), defaultCogilogRefresh(services.logger), parent)
    , m_shopImport(defaultShopProductImport(services.shop))
{ }

// The completion given to the reader captures this, so the reader has to go before the model does.
ImportViewProduitsModel::~ImportViewProduitsModel()
{
    // An abandoned read stops here; its staged rows are dropped by the next run.
    m_reader.reset();
}

void ImportViewProduitsModel::setUtiliserSKU(bool value)
{
    // Stops here when the value is unchanged, which avoids a needless reload and a second round of
    // signals.
    if (m_utiliserSKU == value)
        return;
    m_utiliserSKU = value;
    // Sent even when no reload follows, because the check box and its explanation depend on the
    // option alone.
    emit changed();
    // The rows' target codes follow the choice.
    if (rapprochementEffectue())
        loadProductCorrespondances();
}

// Writes the field directly: setUtiliserSKU would emit changed and might reload the rows in the
// middle of the reset. The option is cleared first, so the base class already sees useSKU() as
// false.
void ImportViewProduitsModel::resetScreenState()
{
    m_utiliserSKU = false;
    ProductCorrespondenceRows::resetScreenState();
}

// ---------------------------------------------------------------------------
// Reading one shop

void ImportViewProduitsModel::readStore(int index)
{
    const WooStoreConfiguration shop = runStores().at(index);
    const QString name = shop.displayName();
    // The job captures this pointer and copies of the shop and its name, not the model, so it
    // reads no model state while it runs.
    DatabaseManager *store = &this->store();
    m_work.start<void>(
        [store, shop, name, hold = hold()](const RunContext &context) mutable {
            // Moving the hold into a local releases it when the job's body ends, not when the
            // closure happens to be destroyed. This move is why the lambda is mutable.
            const StoreActivity::Hold keep = std::move(hold);
            context.report(0.2,
                           QStringLiteral("Nettoyage des données WooCommerce pour ") + name + QStringLiteral("..."));
            staged_products::discard(*store, shop);
            context.report(0.3, QStringLiteral("Importation WooCommerce pour ") + name + QStringLiteral("..."));
        },
        [this, index](const RunResult<void> &) { importStoreProducts(index); }, this->store().activity().queue());
}

void ImportViewProduitsModel::importStoreProducts(int index)
{
    const WooStoreConfiguration shop = runStores().at(index);
    // An incomplete shop is recorded as a failure and skipped. With two shops, index 1 leads to
    // processStore(2), so processStore must accept an index just past the last shop.
    if (!shop.isComplete()) {
        recordIncompleteShop(shop);
        console::print(QStringLiteral("❌ Boutique incomplète, importation WooCommerce impossible : ")
                       + shop.displayName());
        processStore(index + 1);
        return;
    }
    console::print(QStringLiteral("📡 Début de l'importation WooCommerce..."));
    step(0, QStringLiteral("Importation des produits WooCommerce..."));
    // Reading under the staging shop leaves the shop's own rows alone until the commit. The
    // completion is expected after the factory has returned, since onStoreProductsImported takes
    // the reader from m_reader; a replacement factory must respect that.
    m_reader =
        m_shopImport(staged_products::stagingShop(shop), this->store(),
                     [this, index](const ProductImportResult &result) { onStoreProductsImported(index, result); });
    // While the shop is read, the bar follows its pages.
    if (auto *api = qobject_cast<WooCommerceAPI *>(m_reader.get()))
        connect(api, &WooCommerceAPI::progressChanged, this,
                [this, api] { this->publishedProgress().setProgress(api->progress()); });
}

void ImportViewProduitsModel::onStoreProductsImported(int index, const ProductImportResult &result)
{
    // The reader may still be running the code that called this completion, so it is deleted later
    // from the event loop. release() also empties m_reader for the next shop.
    if (QObject *reader = m_reader.release())
        reader->deleteLater();
    const WooStoreConfiguration shop = runStores().at(index);
    const QString name = shop.displayName();
    DatabaseManager *store = &this->store();
    if (!result.complete) {
        // The shop keeps the rows it had: only the staged ones go.
        recordFailure(shop, result.reason);
        console::print(QStringLiteral("❌ Importation WooCommerce incomplète pour ") + name + QStringLiteral(" : ")
                       + result.reason);
        step(1.0 / 3.0, QStringLiteral("❌ Importation WooCommerce incomplète pour ") + name + QStringLiteral("."));
        // The next shop waits for this job's completion, so the staged rows are dealt with before
        // another read starts.
        m_work.start<void>(
            [store, shop, hold = hold()](const RunContext &) mutable {
                const StoreActivity::Hold keep = std::move(hold);
                staged_products::discard(*store, shop);
            },
            [this, index](const RunResult<void> &) { processStore(index + 1); }, this->store().activity().queue());
        return;
    }
    console::print(QStringLiteral("✅ Importation WooCommerce terminée !"));
    // The fallback avoids a division by zero; with three steps the bar goes to about 0.33.
    const double total = this->publishedProgress().totalSteps() > 0 ? this->publishedProgress().totalSteps() : 3.0;
    step(1.0 / total, QStringLiteral("✅ Importation WooCommerce terminée."));
    m_work.start<QString>(
        [store, shop, name, hold = hold()](const RunContext &context) mutable {
            const StoreActivity::Hold keep = std::move(hold);
            QString error;
            // Matching runs after a successful commit, on the shop itself and no longer on its
            // staging twin. The job returns an empty string for success, so a failed commit has to
            // fill error in order to be recorded.
            if (!staged_products::commit(*store, shop, &error)) {
                staged_products::discard(*store, shop);
                return error;
            }
            context.report(0.8, QStringLiteral("Rapprochement des produits pour ") + name + QStringLiteral("..."));
            matchProducts(*store, shop, context);
            return QString();
        },
        [this, index, shop](const RunResult<QString> &outcome) {
            // Two kinds of failure meet here: the text returned by a job that ran to its end, and
            // the error of a job that did not. The value is read just when ok() holds.
            const QString error = outcome.ok() ? *outcome.value : outcome.error.value_or(QString());
            if (!error.isEmpty())
                recordFailure(shop,
                              QStringLiteral("les produits lus n'ont pas pu être enregistrés (") + error
                                  + QStringLiteral(")."));
            processStore(index + 1);
        },
        this->store().activity().queue());
}

// ---------------------------------------------------------------------------
// Seams

ImportViewProduitsModel::ShopProductImport ImportViewProduitsModel::defaultShopProductImport(ShopClient &client)
{
    // The one place the screens build a shop reader for the product import.
    return [&client](const WooStoreConfiguration &shop, DatabaseManager &store,
                     std::function<void(const ProductImportResult &)> completion) -> std::unique_ptr<QObject> {
        // The read starts before the reader is handed over. The closure keeps a reference to the
        // client, which must outlive the factory and its readers. Returning it as a QObject is
        // fine for deletion, as QObject's destructor is virtual.
        auto reader = std::make_unique<WooCommerceAPI>(shop, store, client);
        reader->importProductsWoo(std::move(completion));
        return reader;
    };
}

ImportViewProduitsModel::CogilogRefresh ImportViewProduitsModel::defaultCogilogRefresh(FileLogger &logger)
{
    // The logger is held by reference and must outlive the returned function.
    return [&logger](DatabaseManager &store, const AppSettingsSnapshot &settings) {
        return store.importProduitsCogilog(settings, logger);
    };
}
