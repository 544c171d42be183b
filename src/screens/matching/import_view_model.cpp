/*
 * Reads the customers of each shop page by page into staged rows, commits them, matches them, and
 * supplies the client texts and store calls that the shared run model works with. For one shop,
 * control goes from readStore through requestCustomerPage and nextCustomerPageOrFinish to
 * matchClientStoreThenNext, and success and failure alike end in processStore with the next index.
 * The reader and the page counters are members reused from shop to shop, so shops must be read one
 * after the other. Discards, commits and matching run on the store's activity queue, while their
 * completions move the run on.
 */
#include "screens/matching/import_view_model.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "matching/client_matching.h"
#include "matching/correspondence_rows.h"
#include "platform/console.h"
#include "records/woo_customer.h"
#include "store/staged_customer_import.h"
#include "woocommerce/woocommerce_api.h"

#include <QTimer>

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

// ---------------------------------------------------------------------------
// The clients' description

LoadedCorrespondences<ClientCorrespondanceRow>
countAndLoadClientCorrespondances(DatabaseManager &store, const QList<WooStoreConfiguration> &stores, bool)
{
    // The unnamed last parameter is the SKU choice, which has no meaning for clients. Counts are
    // summed over several shops: 40 matched of 100 and 10 of 50 give 50 of 150. An empty list
    // takes the second branch and leaves both counts at 0.
    LoadedCorrespondences<ClientCorrespondanceRow> loaded;
    if (stores.size() == 1) {
        loaded.rows = fetchClientCorrespondanceRowsLogged(store, stores.first());
        loaded.matched = store.countClientMatches(stores.first());
        loaded.total = store.countClientsWoo(stores.first());
    } else {
        loaded.rows = fetchSortedClientCorrespondanceRowsLogged(store, stores);
        for (const WooStoreConfiguration &shop : stores) {
            loaded.matched += store.countClientMatches(shop);
            loaded.total += store.countClientsWoo(shop);
        }
    }
    return loaded;
}

void announceClientRows(const QList<ClientCorrespondanceRow> &rows)
{
    console::print(QStringLiteral("📊 Correspondances récupérées pour affichage : ") + QString::number(rows.size()));
    // At most five rows are printed: a load of 3 prints 3, an empty one only the count above. The
    // explicit type is needed because std::min wants both arguments alike, and the literal 5 is an
    // int.
    for (qsizetype i = 0; i < std::min<qsizetype>(5, rows.size()); ++i) {
        const ClientCorrespondanceRow &row = rows.at(i);
        console::print(QStringLiteral("🔹 ID Woo: ") + QString::number(row.wooID) + QStringLiteral(", Nom Woo: ")
                       + row.wooNom + QStringLiteral(", Email Woo: ") + row.wooEmail);
        console::print(QStringLiteral("🔹 ID Cogilog: ") + QString::number(row.cogilogID)
                       + QStringLiteral(", Nom Cogilog: ") + row.cogilogNom + QStringLiteral(", Email Cogilog: ")
                       + row.cogilogEmail);
    }
}

CorrespondenceKind<ClientCorrespondanceRow> makeClientKind()
{
    // Fields not set below keep their defaults: no store call before the Cogilog refresh, a run
    // step count of 0, and shops not shown one by one during a reset.
    CorrespondenceKind<ClientCorrespondanceRow> kind;
    kind.cardIcon = QStringLiteral("person.2.crop.square.stack.fill");
    kind.cardTitle = ImportViewModel::cardTitle;
    kind.cardHintOneStore = QStringLiteral("Cette boutique est utilisée pour le rapprochement clients standard.");
    kind.cardHintStores =
        QStringLiteral("Le bouton principal utilise cette boutique par défaut. Vous pouvez la modifier dans Réglages.");
    kind.hintAllStores = QStringLiteral("Le bouton « Toutes les boutiques » traite les boutiques configurées l'une "
                                        "après l'autre et génère un fichier global sûr.");
    kind.runActivity = QStringLiteral("Rapprochement clients");
    kind.resetActivity = QStringLiteral("Réinitialisation clients");
    kind.busyNote = QStringLiteral("ℹ️ Un rapprochement ou une réinitialisation est déjà en cours.");
    kind.runFirstStep = QStringLiteral("Actualisation des clients Cogilog...");
    kind.cogilogInterrupted = QStringLiteral("import interrompu");
    kind.cogilogNotRefreshed = QStringLiteral("Clients Cogilog non actualisés (");
    // The leading space matters, as this note is appended directly to the reason of the failure.
    kind.keptRowsNote = QStringLiteral(" Ses clients et correspondances déjà enregistrés sont conservés.");
    kind.resetFirstStep = QStringLiteral("Réinitialisation des rapprochements clients...");
    kind.fileInterrupted = QStringLiteral("écriture interrompue");
    kind.resetStore = [](DatabaseManager &store, const WooStoreConfiguration &shop) {
        store.deleteClientMatches(shop);
        store.deleteClientIgnores(shop);
    };
    kind.loadRows = countAndLoadClientCorrespondances;
    // Splits on the number of shops as countAndLoadClientCorrespondances does; a change to one
    // branch probably belongs in the other too.
    kind.fileRows = [](DatabaseManager &store, const QList<WooStoreConfiguration> &stores, bool) {
        return stores.size() == 1 ? fetchClientCorrespondanceRows(store, stores.first())
                                  : fetchSortedClientCorrespondanceRows(store, stores);
    };
    kind.writeFile = writeClientCorrespondanceFile;
    kind.setIgnored = [](DatabaseManager &store, bool ignored, const ClientCorrespondanceRow &row) {
        store.setClientMatchIgnored(ignored, row);
    };
    kind.resultMessage = ImportViewModel::clientMatchingResultMessage;
    kind.noExportableRowsMessage = [](const QList<ClientCorrespondanceRow> &rows) {
        return clientNoExportableRowsMessage(rows);
    };
    kind.announceRows = announceClientRows;
    return kind;
}

} // namespace

const CorrespondenceKind<ClientCorrespondanceRow> &clientCorrespondenceKind()
{
    // Built on the first call and kept until the program ends. The models hold references to this
    // description rather than copies, so it must outlive them all.
    static const CorrespondenceKind<ClientCorrespondanceRow> kind = makeClientKind();
    return kind;
}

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
    // The logger is captured by reference and used when the refresh runs, so it must outlive the
    // model and any refresh under way.
    return [&logger](DatabaseManager &store, const AppSettingsSnapshot &settings) {
        return store.importClientsCogilog(settings, logger);
    };
}

// ---------------------------------------------------------------------------

ImportViewModel::ImportViewModel(Services &services, QObject *parent)
    : ClientCorrespondenceRows(services, clientCorrespondenceKind(), defaultCogilogRefresh(services.logger), parent)
    , m_readerFactory(defaultShopCustomerReaderFactory())
{ }

ImportViewModel::~ImportViewModel()
{
    // An abandoned read stops here; the shop's stored rows stay as they were
    // and its staged rows are dropped by its next read.
    m_reader.reset();
}

// ---------------------------------------------------------------------------
// Texts

QString ImportViewModel::defaultStoreName() const
{
    const auto active = defaultStore();
    return active ? active->displayName() : QStringLiteral("Aucune boutique WooCommerce configurée");
}

QString ImportViewModel::defaultStoreHint() const
{
    // With no shop or a single one there is no default to choose between, so the text about
    // changing it in the settings appears only from two shops on.
    return configuredStores().size() >= 2 ? clientCorrespondenceKind().cardHintStores
                                          : clientCorrespondenceKind().cardHintOneStore;
}

QString ImportViewModel::headerText() const
{
    return QString::number(correspondances().size()) + QStringLiteral(" correspondance(s) détectée(s)");
}

QString ImportViewModel::sharedBadgeText() const
{
    // Counted afresh from the rows at each call; with no shared row the text is empty rather than
    // "0 partagé(s)".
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
    return correspondenceResultMessage(rows, matched, customers, QStringLiteral("client(s)"),
                                       QStringLiteral("clients"));
}

// ---------------------------------------------------------------------------
// Reading one shop

void ImportViewModel::readStore(int index)
{
    const WooStoreConfiguration shop = runStores().at(index);
    // The tasks sent to the store's queue capture this pointer and copies of the shop, never the
    // model itself, so they touch none of its members from there.
    DatabaseManager *store = &this->store();
    if (!shop.isComplete()) {
        // Nothing can be read: the shop keeps the customers and matches it had.
        recordIncompleteShop(shop);
        console::print(QStringLiteral("❌ Boutique incomplète, lecture des clients WooCommerce impossible : ")
                       + shop.displayName());
        // An incomplete shop does not end the run; the remaining shops still get their turn.
        processStore(index + 1);
        return;
    }
    // Rows a read abandoned earlier would otherwise join this one.
    step(0, QStringLiteral("Lecture des clients WooCommerce de ") + shop.displayName() + QStringLiteral("..."));
    // The task carries its own copy of the run's hold, which therefore lives at least as long as
    // the task. The first page is asked only in the completion, once the old staged rows have been
    // dealt with.
    m_work.start<void>([store, shop, hold = hold()](const RunContext &) { staged_customers::discard(*store, shop); },
                       [this, index, shop](const RunResult<void> &) {
                           // These must be reset before the first request: m_readDone is still
                           // true after a previous shop, and nextCustomerPageOrFinish would then
                           // ignore every page of this one.
                           m_page = 0;
                           m_requestedPage = 0;
                           m_totalPages = 0;
                           m_readDone = false;
                           // The reader is given the staging shop, not the real one, so the pages
                           // it writes stay apart from the stored customers until the commit.
                           m_reader =
                               m_readerFactory(staged_customers::stagingShop(shop), this->store(), services().shop);
                           // Only the first page is asked here, since its answer is what announces
                           // how many there are.
                           requestCustomerPage(index, 1);
                       },
                       this->store().activity().queue());
}

void ImportViewModel::requestCustomerPage(int index, int page)
{
    // Noted before the fetch, so that the count is already right if the completion runs inside the
    // call.
    m_requestedPage = page;
    m_reader->fetchPage(page,
                        [this, index](const CustomerPageResult &result) { nextCustomerPageOrFinish(index, result); });
}

// With m_pagesAhead at 3 and 10 pages announced, page 1 stored leads to requests for 2, 3 and 4;
// page 2 stored then adds only page 5. With 3 pages announced, the requests stop at 3.
void ImportViewModel::readCustomerPagesAhead(int index)
{
    // Within the announced pages, up to m_pagesAhead beyond the last one
    // stored; the reader stores them in page order.
    while (m_requestedPage < m_totalPages && m_requestedPage < m_page + m_pagesAhead)
        requestCustomerPage(index, m_requestedPage + 1);
}

// Takes the result of each requested page and either drops it, ends the shop with a failure, asks
// for more pages, or goes on to the matching. Only one of the two endings may happen for a shop,
// which m_readDone ensures.
void ImportViewModel::nextCustomerPageOrFinish(int index, const CustomerPageResult &result)
{
    if (m_readDone)
        return; // a page asked ahead, past the end of the read
    const WooStoreConfiguration shop = runStores().at(index);
    if (result.failed()) {
        // Pages asked ahead may still answer. Without this mark a second failure would be recorded
        // and processStore called twice for the same shop.
        m_readDone = true;
        console::print(QStringLiteral("❌ Lecture des clients de ") + shop.displayName()
                       + QStringLiteral(" interrompue : ") + result.reason);
        recordFailure(shop, result.reason);
        // The reader may still be inside its completion: it goes in a later turn.
        QTimer::singleShot(0, this, [this, index] {
            m_reader.reset();
            DatabaseManager *store = &this->store();
            const WooStoreConfiguration failed = runStores().at(index);
            // The reader is released before its staged rows are discarded, and the next shop
            // starts only when the discard has ended.
            m_work.start<void>(
                [store, failed, hold = hold()](const RunContext &) { staged_customers::discard(*store, failed); },
                [this, index](const RunResult<void> &) { processStore(index + 1); }, this->store().activity().queue());
        });
        return;
    }
    // Relies on pages arriving in order: this is both the last page stored and the base of the
    // read-ahead window.
    m_page = result.page;
    // The total is taken from the first page alone, so the progress keeps the same divisor
    // throughout the read.
    if (result.page == 1)
        m_totalPages = result.totalPages;
    // Page 3 of 4 shows 0.75. A page past the announced total is capped at 1.0, and a total of 0
    // leaves the progress as it was instead of dividing by it.
    if (m_totalPages > 0)
        this->publishedProgress().setProgress(std::min(1.0, double(m_page) / double(m_totalPages)));
    if (result.hasMorePages()) {
        // Inside the announced range several requests may be open. If page 4 of 4 still says there
        // is more, page 5 is asked alone; with no total announced, every page after the first is
        // asked that way.
        if (m_page < m_totalPages)
            readCustomerPagesAhead(index);
        else if (m_requestedPage == m_page)
            requestCustomerPage(index, m_page + 1); // past the announced pages: one after the other
        return;
    }
    // Set before the pause, so that a late answer to a page asked ahead cannot start the matching
    // a second time.
    m_readDone = true;
    // The delay also lets the reader's completion return before the reader is destroyed. With this
    // as context, the timer does nothing if the model is gone by then.
    QTimer::singleShot(pauseBeforeMatchingMs, this, [this, index] {
        m_reader.reset();
        matchClientStoreThenNext(index);
    });
}

void ImportViewModel::matchClientStoreThenNext(int index)
{
    const WooStoreConfiguration shop = runStores().at(index);
    DatabaseManager *store = &this->store();
    step(1.0, QStringLiteral("Rapprochement des clients pour ") + shop.displayName() + QStringLiteral("..."));
    // Commit and matching form one task, so the matching starts only after the shop's new
    // customers are in place. The returned text is empty on success and otherwise holds the error.
    m_work.start<QString>(
        [store, shop, hold = hold()](const RunContext &) -> QString {
            QString error;
            if (!staged_customers::commit(*store, shop, &error)) {
                // After a failed commit the staged rows are dropped and matchClients is not
                // reached.
                staged_customers::discard(*store, shop);
                return error;
            }
            matchClients(*store, shop);
            return QString();
        },
        [this, index, shop](const RunResult<QString> &result) {
            // Brings two sources of failure together: the text returned by the commit, or the
            // error of the task itself when it did not complete.
            const QString error = result.ok() ? *result.value : result.error.value_or(QString());
            if (!error.isEmpty())
                recordFailure(shop, QStringLiteral("enregistrement impossible (") + error + QStringLiteral(")."));
            // Reached after a failure too, so one shop that could not be saved does not hold back
            // the next.
            processStore(index + 1);
        },
        this->store().activity().queue());
}
