/*
 * Reads a shop's products, customers and orders over its REST API, page by page, and writes them
 * to the local store. Requests go through one queue, and answers come back to handlers on the
 * reader, which pass decoding and writing to pool jobs whose outcomes return to the reader. A
 * product import is one shared state with a count of pending work: whatever raises the count must
 * lower it exactly once through leave(), which ends the import at zero. Customer pages may be
 * fetched ahead but are merged and stored one at a time in page order. The destructor drops the
 * requests, then waits for running jobs, since these hold a plain pointer to the store.
 */
#include "woocommerce/woocommerce_api.h"

#include "woocommerce/page_follower.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "platform/console.h"
#include "platform/run.h"
#include "records/customer.h"
#include "records/guest_keys.h"
#include "records/order.h"
#include "records/product.h"
#include "records/text.h"
#include "records/woo_customer.h"
#include "store/database_manager.h"
#include "woocommerce/network_error.h"
#include "woocommerce/shop_api.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <tuple>

#include <condition_variable>
#include <mutex>

namespace {

// The "message" of an error object sent in place of the expected list.
QString payloadMessage(const QByteArray &body)
{
    // An empty string stands for "no message", whether the body is no error object, carries no
    // message or holds a blank one. The text comes from the shop, so its length is cut at 200
    // before it joins a reason.
    const auto payload = WooAPIErrorPayload::decode(body);
    if (!payload || !payload->message)
        return QString();
    return text::stringPrefix(text::trimmed(*payload->message), 200);
}

// Why an answer cannot be used, before its body is decoded; nothing when it
// can. The texts are the request path's own.
std::optional<QString> answerFailure(const WooAnswer &answer, bool needsBody)
{
    // The error comes before the body, since a refused answer may still carry one. Count requests
    // pass needsBody as false: their result is in a header, and an empty body is no failure for
    // them.
    if (answer.error)
        return answer.error->message();
    if (needsBody && answer.body.isEmpty())
        return ShopClient::decodingError(QStringLiteral("réponse vide")).message();
    return std::nullopt;
}

// Whether no answer arrived at all (as opposed to a refused or unreadable one).
bool lostOnTheWay(const WooAnswer &answer)
{
    // Time-outs, oversized and cancelled answers count as lost too: whatever is neither a refused
    // status nor a decoding failure lands here.
    return answer.error && answer.error->kind != ShopError::Kind::HttpStatus
        && answer.error->kind != ShopError::Kind::Decoding;
}

// A JSON array of records; fails as a whole at the first unreadable element.
// An error object in place of the list adds its message to the reason.
template <typename Record>
std::optional<QList<Record>> decodeList(const QByteArray &body, QString *error)
{
    // `error` must not be null: the shop's message is appended to it below. On success it is not
    // extended.
    auto records = json::decodeArrayBody<Record>(body, &Record::fromJson, error);
    if (!records) {
        const QString message = payloadMessage(body);
        if (!message.isEmpty())
            *error += QStringLiteral(" : ") + message;
    }
    return records;
}

// What a job's write did: the rows it wrote, or the pages whose rows it
// could not write.
struct WriteOutcome {
    // Rows written by this call, which may include rows that earlier pages left in HeldRows. It
    // stays 0 while a page's rows are just held.
    qsizetype stored = 0;
    QStringList unwrittenPages;
};

// What a product page's job hands back to the reader. When `decoded` is false, `error` holds the
// reason and the rest is empty. Variable products travel back because their variation requests are
// sent by the reader, not by the job.
struct ProductPageOutcome {
    bool decoded = false;
    QString error;
    WriteOutcome write;
    QList<ProduitsWoo> variableProducts;
};

// Same contract as ProductPageOutcome, without products to follow up: a variation page leads to no
// further request.
struct VariationPageOutcome {
    bool decoded = false;
    QString error;
    WriteOutcome write;
};

// Result of storing one customers-and-orders page. Unless `ok` is set, `reason` says why and the
// reader leaves its account ids and page followers as they were.
struct CustomerPageOutcome {
    bool ok = false;
    QString reason;
    qsizetype saved = 0;
    QSet<qint64> accountIds;
    // The ids of the two lists as the shop sent them.
    QList<qint64> customerIds;
    // Kept apart from the saved customers because the lists are filtered and merged before saving,
    // while the page followers compare what the shop really sent.
    QList<qint64> orderIds;
};

// Spaces alone count as blank, which matters for names typed as a single space.
bool isBlank(const QString &s)
{
    return text::trimmed(s).isEmpty();
}

// Tests for empty, not blank: a value of spaces is kept. Callers that want it dropped trim first,
// as customerFromOrder does for names, company, email and phone.
std::optional<QString> noneWhenEmpty(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

// State of one product import, kept alive by the handlers that capture it. `pending` counts the
// requests and jobs still owed a leave(). The job's work functions receive `held` alone, which has
// its own lock; the other fields are changed in answer and completion handlers, without one.
struct WooCommerceAPI::ProductImport {
    ProductCompletion completion;
    int pending = 0;
    // Product list pages: announced, and handled so far.
    qint64 pages = 0;
    // Counts list pages answered, failed ones included, so the progress bar still reaches its end
    // when a page is refused.
    qint64 pagesRead = 0;
    qsizetype stored = 0;
    int failures = 0;
    QStringList failureTexts;
    std::shared_ptr<HeldRows> held = std::make_shared<HeldRows>();

    // Each failure is counted, but the texts stop at three to keep the final reason short. With
    // five failures the reason gives the number 5, three texts and an ellipsis.
    void fail(const QString &what)
    {
        ++failures;
        if (failureTexts.size() < 3)
            failureTexts.append(what);
    }

    // A batch that could not be written fails once per page it held: a lost transaction made of
    // ten pages adds ten failures, each naming its page.
    void count(const WriteOutcome &write)
    {
        stored += write.stored;
        for (const QString &page : write.unwrittenPages)
            fail(page + QStringLiteral(" non enregistrée"));
    }
};

// Carried through all requests for one product's variations. The parent is kept whole because each
// variation row is built from the variation and its parent.
struct WooCommerceAPI::VariationFetch {
    std::shared_ptr<ProductImport> import;
    ProduitsWoo parent;
};

// Decoded rows waiting for their write: the pages go to the store together,
// about a thousand rows to a transaction, not one transaction a page.
struct WooCommerceAPI::HeldRows {
    // A threshold, not a ceiling: with 950 rows held, a page of 100 brings 1050 and all of them go
    // in one transaction.
    static constexpr qsizetype batchRows = 1000;

    // Takes the lock because jobs may be adding rows on other threads. leave() relies on the
    // answer only once nothing is pending, when it can no longer change.
    bool isEmpty()
    {
        std::lock_guard lock(mutex);
        return rows.isEmpty();
    }

    // Adds a page's rows, and writes every held row in one transaction once
    // there are enough of them. On a worker thread.
    WriteOutcome add(QList<ProduitsWoo> pageRows, const QString &page, DatabaseManager &store,
                     const WooStoreConfiguration &shop)
    {
        // A unique_lock rather than a lock_guard, since write() releases it before the slow store
        // call.
        std::unique_lock lock(mutex);
        // A page without rows is not named, so a failed write does not blame a page that had
        // nothing in it.
        if (!pageRows.isEmpty()) {
            rows.append(std::move(pageRows));
            pages.append(page);
        }
        // An empty outcome means "held, not written yet". The rows are counted later by whichever
        // job triggers the write, so one page's outcome can report the rows of many.
        if (rows.size() < batchRows)
            return {};
        return write(lock, store, shop);
    }

    // Writes every held row in one transaction. On a worker thread.
    WriteOutcome writeAll(DatabaseManager &store, const WooStoreConfiguration &shop)
    {
        // For the last, incomplete batch, whatever its size. An empty holder gives an empty
        // outcome without touching the store.
        std::unique_lock lock(mutex);
        return write(lock, store, shop);
    }

private:
    // Guards `rows` and `pages`, which change together so that the page names always match the
    // rows held.
    std::mutex mutex;
    QList<ProduitsWoo> rows;
    QStringList pages; // the held pages, as a reason names them

    // Takes the held rows and writes them once the lock is let go.
    WriteOutcome write(std::unique_lock<std::mutex> &lock, DatabaseManager &store, const WooStoreConfiguration &shop)
    {
        // Rows and page names are swapped out in one step under the lock. The next job then starts
        // a new batch, and no row can be taken by two writers.
        QList<ProduitsWoo> taken;
        QStringList takenPages;
        taken.swap(rows);
        takenPages.swap(pages);
        // Released before the store is called, so other jobs can go on adding rows during the
        // transaction.
        lock.unlock();
        if (taken.isEmpty())
            return {};
        // After a failed write the rows are not put back: the batch is given up and its pages are
        // returned to be counted as failures.
        if (!store.saveProduitsWoo(taken, shop))
            return {0, takenPages};
        return {taken.size(), {}};
    }
};

// Counts the jobs whose work has not finished, for the destructor to wait on. It is held through a
// shared pointer by the jobs as well, so the mutex and condition outlive the reader while the last
// job is still letting go of them.
struct WooCommerceAPI::Jobs {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

namespace {

// Picks the shop in order: the one given by the caller, then the active store of the settings,
// then a configuration built from the single address and key pair of the settings.
WooStoreConfiguration shopOfSettings(const AppSettings &appSettings, const std::optional<WooStoreConfiguration> &chosen)
{
    if (chosen)
        return *chosen;
    const AppSettingsSnapshot settings = appSettings.snapshot();
    if (const auto active = settings.activeStore())
        return *active;
    WooStoreConfiguration shop;
    // The settings' single shop has no id of its own here, so a new one is made: an upper-case
    // UUID without braces.
    shop.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    shop.urlBoutique = settings.urlBoutique;
    shop.consumerKey = settings.consumerKey;
    shop.consumerSecret = settings.consumerSecret;
    shop.codeNamespace = QString();
    shop.usesLegacyIdentifiers = false;
    return shop;
}

} // namespace

// Resolves the shop once, at construction. Later changes to the settings do not reach a reader
// that already exists, because it keeps its own copy.
WooCommerceAPI::WooCommerceAPI(const Services &services, const std::optional<WooStoreConfiguration> &shop,
                               QObject *parent)
    : WooCommerceAPI(shopOfSettings(services.settings, shop), services.store, services.shop, parent)
{ }

// The store and the client are borrowed and must outlive the reader; the queue is its own. Because
// the queue is separate, its limits apply to this reader's requests and not to other users of the
// same client.
WooCommerceAPI::WooCommerceAPI(const WooStoreConfiguration &shop, DatabaseManager &database, ShopClient &client,
                               QObject *parent)
    : QObject(parent)
    , m_shop(shop)
    , m_client(&client)
    , m_jobs(std::make_shared<Jobs>())
    , m_queue(std::make_unique<ShopQueue>(client, defaultMaxRequestsInFlight))
{
    // Leaves places in the queue for variation requests while list pages wait; send() marks the
    // list pages as heavy.
    m_queue->setHeavyLimit(maxProductPagesInFlight);
    m_dbManager = &database;
    m_progress = 0;
    m_currentStep = QStringLiteral("Préparation du traitement...");
}

// The order matters. The flag comes first so that a late answer is ignored, then the queue goes so
// that no new job can start from an answer, and the wait comes last, when the number of running
// jobs can just fall.
WooCommerceAPI::~WooCommerceAPI()
{
    m_shuttingDown = true;
    // Requests waiting are dropped, answers still on their way too.
    m_queue.reset();
    // Pool jobs may still be writing to the store.
    std::unique_lock lock(m_jobs->mutex);
    // The wait releases the mutex while it sleeps, which a finishing job needs to lower the count.
    // It blocks the calling thread for as long as a write under way takes.
    m_jobs->idle.wait(lock, [this] { return m_jobs->running == 0; });
}

void WooCommerceAPI::setTransferTimeout(int milliseconds)
{
    // Zero or a negative value becomes 1 ms. The value is copied into requests as they are queued,
    // so those already given keep the former one.
    m_transferTimeoutMs = qMax(1, milliseconds);
}

int WooCommerceAPI::maxRequestsInFlight() const
{
    return m_queue->maxInFlight();
}

void WooCommerceAPI::setMaxRequestsInFlight(int count)
{
    m_queue->setMaxInFlight(count);
}

void WooCommerceAPI::setSslConfiguration(const QSslConfiguration &configuration)
{
    // Set on the client itself, so it also applies to the other users of that client, unlike the
    // time-out, which stays with this reader.
    m_client->setSslConfiguration(configuration);
}

QString WooCommerceAPI::redacted(QString s) const
{
    // Masks the credentials of this reader's shop. Jobs call ShopClient::redact with their own
    // copy of the shop instead.
    return ShopClient::redact(std::move(s), m_shop);
}

// ---------------------------------------------------------------------------
// Requests

bool WooCommerceAPI::canAddress(const ShopRequest &request) const
{
    // Builds the address and discards it. Callers use it to refuse a malformed shop address before
    // anything is queued or counted as pending.
    return ShopClient::address(m_shop, request.path, request.query).has_value();
}

// Product list pages are the heavy answers of a shop: the server builds a
// hundred full products for each. While other requests wait, at most
// maxProductPagesInFlight of them are asked at a time, so the remaining
// connections serve the variation requests that the pages already read lead
// to, instead of all of them waiting on the server behind list pages.
void WooCommerceAPI::send(ShopRequest request, std::function<void(const WooAnswer &)> onAnswer, bool productPage)
{
    // Replaces any transfer time-out the request already had; its overall deadline is left alone.
    request.transferTimeoutMs = m_transferTimeoutMs;
    m_queue->send(
        m_shop, request,
        [self = QPointer<WooCommerceAPI>(this), onAnswer = std::move(onAnswer)](const ShopResult &result) {
            // Covers a reader already gone and one in the middle of its destructor, where handlers
            // would touch members being torn down. Handlers passed to send() can therefore capture
            // `this` directly.
            if (!self || self->m_shuttingDown)
                return;
            WooAnswer answer;
            answer.error = result.error;
            // Error and answer can both be present: a refused status keeps its body, from which a
            // reason may be drawn. Handlers must therefore test the error and not take a non-empty
            // body for success.
            if (result.answer) {
                answer.body = result.answer->body;
                answer.totalHeader = result.answer->header(QByteArrayLiteral("X-WP-Total"));
                answer.totalPagesHeader = result.answer->header(QByteArrayLiteral("X-WP-TotalPages"));
            }
            onAnswer(answer);
        },
        productPage);
}

void WooCommerceAPI::deliver(std::function<void()> call)
{
    // From the event loop, never from inside an answer or job handler, so a
    // caller may delete the reader in its completion. A reader deleted
    // before then drops the call.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

template <typename Result>
void WooCommerceAPI::runJob(std::function<Result()> work, std::function<void(const Result &)> done)
{
    // The job takes its own share of the counter, so that leaving it stays valid even if the
    // reader is destroyed as soon as the count reaches zero.
    const std::shared_ptr<Jobs> jobs = m_jobs;
    {
        std::lock_guard lock(jobs->mutex);
        // Raised before the run starts, not inside the work: otherwise the destructor could see
        // zero while a job was about to use the store.
        ++jobs->running;
    }
    // One run per job: pages are decoded and stored side by side. A run dies
    // with the reader, and its completion with it.
    auto *run = new Run(this);
    run->start<Result>(
        [jobs, work = std::move(work)](const RunContext &) {
            // Lowers the count on leaving the work, by return or by exception. The notification is
            // sent under the lock, and the destructor resumes only when no job is left.
            struct Leave {
                Jobs &jobs;
                ~Leave()
                {
                    std::lock_guard lock(jobs.mutex);
                    if (--jobs.running == 0)
                        jobs.idle.notify_all();
                }
            } leave{*jobs};
            return work();
        },
        [run, done = std::move(done)](const RunResult<Result> &result) {
            // Deleted later rather than now, because this handler is being called by the run
            // itself.
            run->deleteLater();
            if (result.value)
                done(*result.value);
        });
}

// ---------------------------------------------------------------------------
// Totals

std::optional<qint64> WooCommerceAPI::totalFromHeader(const std::optional<QByteArray> &value)
{
    if (!value)
        return std::nullopt;
    // Stricter than toLongLong, which accepts surrounding spaces: "250", "+250" and "-5" pass,
    // while "250 ", "2.5" and an empty value do not. Callers therefore trim the header first. The
    // \z anchor also refuses a final line break, which $ would allow.
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString textValue = QString::fromLatin1(*value);
    if (!integer.match(textValue).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 total = textValue.toLongLong(&ok, 10);
    // Digits alone do not make a usable number: a value beyond 64 bits matches the pattern but
    // fails here.
    if (!ok)
        return std::nullopt;
    return total;
}

// Rounds up. With 100 items a page, 200 gives 2 pages and 250 gives 2 + 1 = 3. Adding the
// remainder test, rather than adding to the total, cannot overflow for a very large total.
qint64 WooCommerceAPI::pageCount(qint64 total)
{
    if (total <= 0)
        return 0;
    return total / pageSize + (total % pageSize == 0 ? 0 : 1);
}

// The total of a first page, accepted only if its two headers agree. For example, 250 items at 100
// a page must come with 3 announced pages. A missing page count is tolerated, an unreadable or
// different one is not. `error` may be null.
std::optional<qint64> WooCommerceAPI::totalOfFirstPage(const WooAnswer &answer, ShopError *error)
{
    const std::optional<qint64> total = ShopClient::plausibleTotal(answer.totalHeader, error);
    if (!total)
        return std::nullopt;
    if (!answer.totalPagesHeader)
        return total;
    const qint64 pages = pageCount(*total);
    const std::optional<qint64> announced = totalFromHeader(answer.totalPagesHeader->trimmed());
    if (announced && *announced == pages && (pages == 0 || ShopClient::plausiblePage(pages, pageSize, error)))
        return total;
    // Written just for an unreadable or differing page count. When the counts agree but the page
    // is implausible, plausiblePage has already filled in the reason and it must not be
    // overwritten.
    if (error && (!announced || *announced != pages)) {
        error->kind = ShopError::Kind::Implausible;
        error->httpStatus = 0;
        error->transportCode = 0;
        error->detail = announced ? QStringLiteral("en-tête X-WP-TotalPages en désaccord avec X-WP-Total")
                                  : QStringLiteral("en-tête X-WP-TotalPages illisible");
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Products

void WooCommerceAPI::importProductsWoo(ProductCompletion completion)
{
    // `pending` starts at 1 for the count request. That unit is released by leave() on the refusal
    // below, on a failed count, or after the page requests have been queued.
    auto import = std::make_shared<ProductImport>();
    import->completion = std::move(completion);
    import->pending = 1;

    const ShopRequest count = shop_requests::productsCount();
    if (!canAddress(count)) {
        console::print(QStringLiteral("❌ URL invalide"));
        import->fail(ShopError{ShopError::Kind::InvalidAddress, 0, 0, QString()}.message());
        // Goes through leave() even though nothing was sent, so that the caller gets its
        // completion with the failure in it.
        leave(import);
        return;
    }
    send(count, [this, import](const WooAnswer &answer) { fetchProductPages(import, answer); });
}

// Releases one unit of work and ends the import at zero. Each request or job must come here
// exactly once: a missed call leaves the import without an end, an extra one ends it while answers
// are still due.
void WooCommerceAPI::leave(const std::shared_ptr<ProductImport> &import)
{
    if (--import->pending > 0)
        return;
    // The rows still held are written before the import ends; nothing adds
    // to them once no request is pending, so this runs once.
    if (!import->held->isEmpty()) {
        // The final write is itself a unit. With 320 rows held, the count goes from 0 back to 1,
        // the job writes them, and its completion calls leave() again; this time the holder is
        // empty and the result is delivered.
        ++import->pending;
        DatabaseManager *db = m_dbManager;
        const WooStoreConfiguration shop = m_shop;
        // The job gets the store pointer and a copy of the shop, not the reader, whose members
        // belong to the reader's own thread.
        runJob<WriteOutcome>([held = import->held, db, shop] { return held->writeAll(*db, shop); },
                             [this, import](const WriteOutcome &write) {
                                 import->count(write);
                                 leave(import);
                             });
        return;
    }
    console::print(QStringLiteral("✅ Importation et stockage des produits terminés."));
    ProductImportResult result;
    result.produitsEnregistres = import->stored;
    // One failed page, count or write is enough to make the import incomplete, although the rows
    // stored by the other pages remain and are counted.
    result.complete = import->failures == 0;
    if (!result.complete) {
        result.reason = QStringLiteral("Importation des produits incomplète : %1 requête(s) en échec (%2%3).")
                            .arg(import->failures)
                            .arg(import->failureTexts.join(QStringLiteral(" ; ")),
                                 import->failures > import->failureTexts.size() ? QStringLiteral(" ; …") : QString());
    }
    // The completion may be empty. The result is copied into the queued call, since the import
    // state may be gone by the time it runs.
    if (import->completion)
        deliver([completion = import->completion, result] { completion(result); });
}

void WooCommerceAPI::fetchProductPages(const std::shared_ptr<ProductImport> &import, const WooAnswer &answer)
{
    std::optional<qint64> total;
    // Only the total header is needed here, so an empty body is accepted.
    std::optional<QString> failure = answerFailure(answer, false);
    if (!failure) {
        // A total no real shop has asks for nothing.
        ShopError implausible;
        total = ShopClient::plausibleTotal(answer.totalHeader, &implausible);
        if (!total)
            failure = implausible.message();
    }
    if (!total) {
        console::print(QStringLiteral("❌ Erreur : Impossible d'obtenir le nombre total de produits."));
        import->fail(QStringLiteral("nombre total de produits : ") + redacted(*failure));
        leave(import);
        return;
    }
    // A shop without products gives 0 pages: the loop does not run, and the leave() below ends the
    // import as complete with nothing stored.
    const qint64 pages = pageCount(*total);
    import->pages = pages;
    setReadProgress(0);
    for (qint64 n = 1; n <= pages; ++n) {
        // The count request's own unit is still held during the loop, so the count cannot reach
        // zero halfway. With 250 products at 100 a page it goes from 1 to 4, then the last leave()
        // brings it to 3, one for each page.
        ++import->pending;
        send(
            shop_requests::productsPage(n, pageSize),
            [this, import, n](const WooAnswer &pageAnswer) { handleProductPage(import, n, pageAnswer); }, true);
    }
    leave(import);
}

void WooCommerceAPI::handleProductPage(const std::shared_ptr<ProductImport> &import, qint64 page,
                                       const WooAnswer &answer)
{
    // The bar follows the list pages against the shop's page count.
    ++import->pagesRead;
    // Follows answers received, not rows stored: the bar can be full while variations are still
    // being fetched and batches written. The test avoids a division by zero.
    if (import->pages > 0)
        setReadProgress(double(import->pagesRead) / double(import->pages));
    if (const auto failure = answerFailure(answer, true)) {
        console::print(QStringLiteral("❌ Erreur lors de la récupération des produits : ") + redacted(*failure));
        import->fail(QStringLiteral("page %1 des produits : ").arg(page) + redacted(*failure));
        leave(import);
        return;
    }
    // Copied into locals so that the job works without the reader. The page's pending unit passes
    // from the request to the job, and is released in the job's completion.
    DatabaseManager *db = m_dbManager;
    const WooStoreConfiguration shop = m_shop;
    const QByteArray body = answer.body;
    runJob<ProductPageOutcome>(
        [db, shop, body, held = import->held, page] {
            ProductPageOutcome outcome;
            auto products = decodeList<ProduitsWoo>(body, &outcome.error);
            if (!products)
                return outcome;
            outcome.decoded = true;
            QList<ProduitsWoo> simples;
            // Simple products become rows at once. Variable ones are not stored themselves; their
            // variations are, once fetched. Other types, such as grouped products, and products
            // without a type are left out.
            for (ProduitsWoo &product : *products) {
                const QString type = product.type.value_or(QString());
                if (type == QLatin1String("simple"))
                    simples.append(std::move(product));
                else if (type == QLatin1String("variable"))
                    outcome.variableProducts.append(std::move(product));
            }
            outcome.write = held->add(std::move(simples), QStringLiteral("page %1 des produits").arg(page), *db, shop);
            return outcome;
        },
        [this, import, page](const ProductPageOutcome &outcome) {
            if (!outcome.decoded) {
                console::print(QStringLiteral("❌ Erreur lors de la récupération des produits : ")
                               + redacted(outcome.error));
                import->fail(QStringLiteral("page %1 des produits illisible : ").arg(page) + redacted(outcome.error));
            } else {
                import->count(outcome.write);
                // Must come before this page's leave(): each variation request raises `pending`
                // first, so the import cannot end between a page and the variations it leads to.
                for (const ProduitsWoo &parent : outcome.variableProducts)
                    fetchVariations(import, parent);
            }
            leave(import);
        });
}

// The first page of a product's variations also carries their total, so it
// is asked at once; only a first page without a usable total (lost, refused,
// or with headers missing or impossible) costs a separate count request.
void WooCommerceAPI::fetchVariations(const std::shared_ptr<ProductImport> &import, const ProduitsWoo &parent)
{
    auto fetch = std::make_shared<VariationFetch>(VariationFetch{import, parent});
    const ShopRequest first = shop_requests::variationsPage(parent.id, 1, pageSize);
    if (!canAddress(first))
        return;
    // Raised after the address check, so that the early return owes no leave(). This single unit
    // covers the first page, the separate count request if there is one, and the handling of the
    // first page afterwards.
    ++import->pending;
    send(first, [this, fetch](const WooAnswer &answer) { handleFirstVariationPage(fetch, answer); });
}

void WooCommerceAPI::handleFirstVariationPage(const std::shared_ptr<VariationFetch> &fetch, const WooAnswer &answer)
{
    if (!answer.error) {
        ShopError why;
        // The usual case: one request gives both the first rows and the total, and a product with
        // up to one page of variations needs no other.
        if (const auto total = totalOfFirstPage(answer, &why)) {
            fetchLaterVariationPages(fetch, pageCount(*total), answer);
            return;
        }
        // A total no real shop has is refused as such: asking for it again
        // would only bring the same number.
        const auto announced = answer.totalHeader ? totalFromHeader(answer.totalHeader->trimmed()) : std::nullopt;
        // Tells a huge total apart from a missing or contradictory one. An announced 2000000 is
        // refused here, while an absent header falls through to the count request.
        if (announced && *announced > ShopClient::maxPlausibleTotal) {
            console::print(QStringLiteral("❌ Erreur : Impossible d'obtenir le nombre de variations pour le produit ")
                           + QString::number(fetch->parent.id));
            fetch->import->fail(QStringLiteral("nombre de variations du produit %1 : ").arg(fetch->parent.id)
                                + redacted(why.message()));
            leave(fetch->import);
            return;
        }
    }
    // No pending unit is added: the first page's unit is still held and passes to the count
    // request. The first answer is kept even if it failed, so that its rows, or its failure, are
    // handled once the total is known.
    send(shop_requests::variationsCount(fetch->parent.id),
         [this, fetch, firstPage = answer](const WooAnswer &countAnswer) {
             fetchVariationPages(fetch, countAnswer, firstPage);
         });
}

void WooCommerceAPI::fetchVariationPages(const std::shared_ptr<VariationFetch> &fetch, const WooAnswer &answer,
                                         const WooAnswer &firstPage)
{
    // Borrowed from `fetch`, which the caller keeps alive for the length of this call.
    const auto &import = fetch->import;
    const qint64 parentId = fetch->parent.id;
    std::optional<qint64> total;
    std::optional<QString> failure = answerFailure(answer, false);
    if (!failure) {
        ShopError implausible;
        total = ShopClient::plausibleTotal(answer.totalHeader, &implausible);
        if (!total)
            failure = implausible.message();
    }
    if (!total) {
        console::print(QStringLiteral("❌ Erreur : Impossible d'obtenir le nombre de variations pour le produit ")
                       + QString::number(parentId));
        import->fail(QStringLiteral("nombre de variations du produit %1 : ").arg(parentId) + redacted(*failure));
        // The first page is given up along with the count, so a product whose total cannot be read
        // adds one failure, not two.
        leave(import);
        return;
    }
    fetchLaterVariationPages(fetch, pageCount(*total), firstPage);
}

// Asks pages 2 to `pages` and handles the first page already at hand (which
// counts for nothing when the total is 0).
void WooCommerceAPI::fetchLaterVariationPages(const std::shared_ptr<VariationFetch> &fetch, qint64 pages,
                                              const WooAnswer &firstPage)
{
    // With 250 variations at 100 a page, pages 2 and 3 add two units, and page 1 uses the one
    // already held. With a total of 0 there is no page to handle and that unit is released
    // directly.
    const auto &import = fetch->import;
    for (qint64 n = 2; n <= pages; ++n) {
        ++import->pending;
        send(shop_requests::variationsPage(fetch->parent.id, n, pageSize),
             [this, fetch, n](const WooAnswer &pageAnswer) { handleVariationPage(fetch, n, pageAnswer); });
    }
    if (pages >= 1)
        handleVariationPage(fetch, 1, firstPage);
    else
        leave(import);
}

// Takes over one pending unit and releases it on each path: at once when the answer is unusable,
// otherwise in the job's completion. Page 1 may arrive here with a failed answer, which is then
// recorded like that of any other page.
void WooCommerceAPI::handleVariationPage(const std::shared_ptr<VariationFetch> &fetch, qint64 page,
                                         const WooAnswer &answer)
{
    const auto &import = fetch->import;
    const qint64 parentId = fetch->parent.id;
    if (const auto failure = answerFailure(answer, true)) {
        console::print(QStringLiteral("❌ Erreur lors de la récupération des variations : ") + redacted(*failure));
        import->fail(QStringLiteral("page %1 des variations du produit %2 : ").arg(page).arg(parentId)
                     + redacted(*failure));
        leave(import);
        return;
    }
    DatabaseManager *db = m_dbManager;
    const WooStoreConfiguration shop = m_shop;
    const QByteArray body = answer.body;
    // The parent is copied for the job, which reads it on another thread.
    const ProduitsWoo parent = fetch->parent;
    runJob<VariationPageOutcome>(
        [db, shop, body, parent, held = import->held, page] {
            VariationPageOutcome outcome;
            const auto variations = decodeList<VariationDetails>(body, &outcome.error);
            if (!variations)
                return outcome;
            outcome.decoded = true;
            QList<ProduitsWoo> rows;
            rows.reserve(variations->size());
            // The rows join the same holder as the simple products, so one transaction can mix
            // list pages and variations of several products.
            for (const VariationDetails &variation : *variations)
                rows.append(ProduitsWoo(variation, parent));
            outcome.write =
                held->add(std::move(rows),
                          QStringLiteral("page %1 des variations du produit %2").arg(page).arg(parent.id), *db, shop);
            return outcome;
        },
        [this, import, page, parentId](const VariationPageOutcome &outcome) {
            if (!outcome.decoded) {
                console::print(QStringLiteral("❌ Erreur lors de la récupération des variations : ")
                               + redacted(outcome.error));
                import->fail(QStringLiteral("page %1 des variations du produit %2 illisible : ").arg(page).arg(parentId)
                             + redacted(outcome.error));
            } else {
                import->count(outcome.write);
            }
            leave(import);
        });
}

// ---------------------------------------------------------------------------
// Customers and orders

bool WooCommerceAPI::isKeptAccountCustomer(const WooCustomer &customer)
{
    // An account is kept if it has paid and can be recognised: a first name, a last name or an
    // email that is not just spaces.
    if (!customer.is_paying_customer)
        return false;
    return !isBlank(customer.first_name) || !isBlank(customer.last_name)
        || (customer.email && !isBlank(*customer.email));
}

// Builds a customer from an order's billing details, or nothing when name, company, email and
// phone are all blank. A postal address alone is not enough to make a customer.
std::optional<WooCustomer> WooCommerceAPI::customerFromOrder(const Order &order)
{
    const Billing &billing = order.billing;
    const QString first = text::trimmed(billing.firstname);
    const QString last = text::trimmed(billing.lastname);
    const QString company = text::trimmed(billing.company);
    const QString email = text::trimmed(billing.email);
    const QString phone = text::trimmed(billing.phone);
    if (first.isEmpty() && last.isEmpty() && company.isEmpty() && email.isEmpty() && phone.isEmpty())
        return std::nullopt;

    WooCustomer customer;
    // An order with a customer number keeps it, so it meets the account of the same id when the
    // page is merged. An order without one gets an id computed from name, phone and email, which
    // lets repeated orders of one guest fall on the same row.
    customer.id =
        order.idClient != 0 ? order.idClient : guestClientID(billing.nomClient(), billing.phone, billing.email);
    customer.first_name = first;
    customer.last_name = last;
    customer.email = noneWhenEmpty(email);
    customer.billing.first_name = noneWhenEmpty(first);
    customer.billing.last_name = noneWhenEmpty(last);
    customer.billing.company = noneWhenEmpty(company);
    customer.billing.email = noneWhenEmpty(email);
    customer.billing.phone = noneWhenEmpty(phone);
    // Address fields are taken as they were typed, without the trimming applied to the fields
    // above.
    customer.billing.address_1 = noneWhenEmpty(billing.address_1);
    customer.billing.address_2 = noneWhenEmpty(billing.address_2);
    customer.billing.city = noneWhenEmpty(billing.city);
    customer.billing.postcode = noneWhenEmpty(billing.postcode);
    customer.billing.country = noneWhenEmpty(billing.country);
    customer.billing.state = std::nullopt;
    customer.is_paying_customer = true;
    return customer;
}

// One customer per id: inserting replaces, so of two orders by customer 12 the later in the list
// supplies the details. The result comes out in no particular order.
QList<WooCustomer> WooCommerceAPI::customersFromOrders(const QList<Order> &orders)
{
    QHash<qint64, WooCustomer> byId;
    for (const Order &order : orders) {
        if (auto customer = customerFromOrder(order))
            byId.insert(customer->id, std::move(*customer));
    }
    return byId.values();
}

void WooCommerceAPI::fetchCustomersAndOrdersPage(int page, CustomerPageCompletion completion)
{
    const ShopRequest customersRequest = shop_requests::customersPage(page, pageSize);
    const ShopRequest ordersRequest = shop_requests::ordersPage(page, pageSize);
    // Shared by both refusals below. It reports through deliver(), so the caller's completion does
    // not run before this method has returned.
    auto refuse = [this, page, completion](const ShopError &error) {
        CustomerPageResult result;
        result.page = page;
        result.status = CustomerPageResult::Status::Failed;
        result.reason = QStringLiteral("Page %1 non lue, aucun client de cette page enregistré (%2).")
                            .arg(page)
                            .arg(error.message());
        deliver([completion, result] { completion(result); });
    };
    if (!canAddress(customersRequest) || !canAddress(ordersRequest)) {
        console::print(QStringLiteral("❌ URL invalide"));
        refuse(ShopError{ShopError::Kind::InvalidAddress, 0, 0, QString()});
        return;
    }
    // A shop that keeps sending full pages is not followed forever.
    if (ShopError implausible; !ShopClient::plausiblePage(page, pageSize, &implausible)) {
        refuse(implausible);
        return;
    }

    // Page 1 alone starts a read. The followers and account ids of the former read are replaced
    // later, once the new page 1 is stored.
    if (page == 1) {
        // A new read: what an earlier one left waiting goes.
        m_readyCustomerPages.clear();
        m_nextCustomerPage = 1;
        m_customerReadEnded = false;
    }
    // Collects the two answers of a page, which may arrive in either order. Whichever comes second
    // finds the pair full and lets the page go forward.
    struct Pair {
        std::optional<WooAnswer> customers;
        std::optional<WooAnswer> orders;
    };
    auto pair = std::make_shared<Pair>();
    auto whenBoth = [this, pair, page, completion] {
        // Besides a half-filled pair, this drops a page asked for ahead of time once the read has
        // ended, and a page already stored. The completion of a dropped page is not called.
        if (!pair->customers || !pair->orders || m_customerReadEnded || page < m_nextCustomerPage)
            return;
        // A page that arrives early waits here under its number. If it was asked for twice, the
        // later answers replace the earlier ones.
        m_readyCustomerPages.insert_or_assign(page, ReadyCustomerPage{*pair->customers, *pair->orders, completion});
        storeReadyCustomerPages();
    };
    send(customersRequest, [pair, whenBoth](const WooAnswer &answer) {
        pair->customers = answer;
        whenBoth();
    });
    send(ordersRequest, [pair, whenBoth](const WooAnswer &answer) {
        pair->orders = answer;
        whenBoth();
    });
}

// Stores the next page once its answers are in, one page at a time.
void WooCommerceAPI::storeReadyCustomerPages()
{
    if (m_storingCustomerPage || m_customerReadEnded)
        return;
    // Looks for the expected page and no other. If page 3 arrives before page 2 nothing happens;
    // when page 2 has been stored, the completion below calls again and finds page 3 waiting.
    const auto next = m_readyCustomerPages.find(m_nextCustomerPage);
    if (next == m_readyCustomerPages.end())
        return;
    const int page = next->first;
    // Moved out before the erase, which destroys the entry that `next` points to.
    const ReadyCustomerPage ready = std::move(next->second);
    m_readyCustomerPages.erase(next);
    // Stays set until the page's result comes back. mergeAndSaveCustomerPage must therefore report
    // on each of its paths, or no later page would be stored.
    m_storingCustomerPage = true;
    mergeAndSaveCustomerPage(page, ready.customers, ready.orders,
                             [this, page, completion = ready.completion](const CustomerPageResult &result) {
                                 m_storingCustomerPage = false;
                                 m_nextCustomerPage = page + 1;
                                 // Without a page to come the read is over: pages fetched in
                                 // advance are thrown away unread, and later arrivals are stopped
                                 // by the flag.
                                 if (!result.hasMorePages()) {
                                     m_customerReadEnded = true;
                                     m_readyCustomerPages.clear();
                                 }
                                 // The next page is under way before the caller hears of this one.
                                 storeReadyCustomerPages();
                                 if (completion)
                                     completion(result);
                             });
}

void WooCommerceAPI::setReadProgress(double value)
{
    // An unchanged value emits nothing, which spares listeners a needless update.
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged();
}

// Merges the account customers and the customers of the orders of one page and stores them
// together. Storing is all or nothing: if one of the two lists is lost, refused or unreadable, no
// customer of the page is saved, since orders and accounts complete each other.
void WooCommerceAPI::mergeAndSaveCustomerPage(int page, const WooAnswer &customers, const WooAnswer &orders,
                                              const CustomerPageCompletion &completion)
{
    QStringList failures;
    // Adds at most one failure per answer. A lost answer is tested first because its body is empty
    // too and would otherwise be reported as an empty reply.
    auto checkAnswer = [&](const WooAnswer &answer, const QString &networkLine, const QString &emptyLine,
                           const QString &decodingLine, const QString &what) {
        if (lostOnTheWay(answer)) {
            const QString description = redacted(answer.error->message());
            console::print(networkLine + description);
            failures.append(what + description);
        } else if (answer.body.isEmpty()) {
            console::print(emptyLine);
            failures.append(what + ShopClient::decodingError(QStringLiteral("réponse vide")).message());
        } else if (const auto failure = answerFailure(answer, true)) {
            // A refused request sends an error object in place of the list.
            console::print(decodingLine + redacted(*failure));
            failures.append(what + redacted(*failure));
        }
    };
    checkAnswer(customers, QStringLiteral("❌ Erreur réseau clients WooCommerce : "),
                QStringLiteral("❌ Aucune donnée clients reçue"), QStringLiteral("❌ Erreur de décodage JSON clients : "),
                QStringLiteral("clients : "));
    checkAnswer(orders, QStringLiteral("❌ Erreur réseau commandes WooCommerce : "),
                QStringLiteral("❌ Aucune donnée commandes reçue"),
                QStringLiteral("❌ Erreur de décodage JSON commandes : "), QStringLiteral("commandes : "));
    // Tested after both answers have been checked, so that the reason names both lists when both
    // failed.
    if (!failures.isEmpty()) {
        CustomerPageResult result;
        result.page = page;
        result.status = CustomerPageResult::Status::Failed;
        result.reason = QStringLiteral("Page %1 non lue, aucun client de cette page enregistré (%2).")
                            .arg(page)
                            .arg(failures.join(QStringLiteral(" ; ")));
        deliver([completion, result] { completion(result); });
        return;
    }

    // The pages the shop announces, read from its first page.
    int announcedPages = 0;
    if (page == 1) {
        // Keeps the larger of the two page counts: 3 pages of customers and 7 of orders give 7. An
        // unreadable or implausible count is skipped, and that bound is what lets the value fit an
        // int. If neither is usable the total stays 0.
        for (const WooAnswer *answer : {&customers, &orders}) {
            if (!answer->totalPagesHeader)
                continue;
            const std::optional<qint64> pages = totalFromHeader(answer->totalPagesHeader->trimmed());
            if (pages && *pages > announcedPages && ShopClient::plausiblePage(*pages, pageSize))
                announcedPages = int(*pages);
        }
    }

    // Account customers stored by earlier pages of this import win over the
    // customers later orders would give them.
    const QSet<qint64> earlierAccounts = page == 1 ? QSet<qint64>() : m_accountCustomerIds;
    DatabaseManager *db = m_dbManager;
    const WooStoreConfiguration shop = m_shop;
    const QByteArray customersBody = customers.body;
    const QByteArray ordersBody = orders.body;
    const std::optional<QByteArray> customerPages = customers.totalPagesHeader;
    const std::optional<QByteArray> orderPages = orders.totalPagesHeader;
    // The bodies, the shop and the set of earlier accounts are copies, so the job does not read
    // members that the reader may change meanwhile.
    runJob<CustomerPageOutcome>(
        [this, db, shop, page, customersBody, ordersBody, earlierAccounts] {
            CustomerPageOutcome outcome;
            QString customersError;
            QString ordersError;
            const auto decodedCustomers = decodeList<WooCustomer>(customersBody, &customersError);
            customersError = ShopClient::redact(customersError, shop);
            if (!decodedCustomers)
                console::print(QStringLiteral("❌ Erreur de décodage JSON clients : ") + customersError);
            // Decoded even when the customers could not be, so that one reason covers both lists.
            const auto decodedOrders = decodeList<Order>(ordersBody, &ordersError);
            ordersError = ShopClient::redact(ordersError, shop);
            if (!decodedOrders)
                console::print(QStringLiteral("❌ Erreur de décodage JSON commandes : ") + ordersError);
            if (!decodedCustomers || !decodedOrders) {
                QStringList problems;
                if (!decodedCustomers)
                    problems.append(QStringLiteral("clients illisibles : ") + customersError);
                if (!decodedOrders)
                    problems.append(QStringLiteral("commandes illisibles : ") + ordersError);
                outcome.reason = QStringLiteral("Page %1 non lue, aucun client de cette page enregistré (%2).")
                                     .arg(page)
                                     .arg(problems.join(QStringLiteral(" ; ")));
                return outcome;
            }

            QList<WooCustomer> accounts;
            for (const WooCustomer &customer : *decodedCustomers)
                if (isKeptAccountCustomer(customer))
                    accounts.append(customer);
            const QList<WooCustomer> fromOrders = customersFromOrders(*decodedOrders);

            // The order of the two loops sets the priority. Customers from orders go in first,
            // except those an earlier page stored as accounts; then this page's accounts replace
            // entries of the same id. If customer 12 appears in both lists, the account's details
            // are kept.
            QHash<qint64, WooCustomer> byId;
            for (const WooCustomer &customer : fromOrders)
                if (!earlierAccounts.contains(customer.id))
                    byId.insert(customer.id, customer);
            for (const WooCustomer &customer : accounts) {
                byId.insert(customer.id, customer);
                // Remembered so that an order on a later page does not overwrite this account with
                // its billing details.
                outcome.accountIds.insert(customer.id);
            }
            const QList<WooCustomer> distinct = byId.values();
            qsizetype guests = 0;
            // Negative ids are counted as guests, for the console line alone.
            for (const WooCustomer &customer : distinct)
                if (customer.id < 0)
                    ++guests;

            console::print(QStringLiteral("📊 Page %1 - Clients comptes : %2, clients issus des commandes : %3, "
                                          "invités : %4, distincts sauvegardés : %5")
                               .arg(page)
                               .arg(accounts.size())
                               .arg(fromOrders.size())
                               .arg(guests)
                               .arg(distinct.size()));

            // Page 1 replaces what the shop had stored, in the same
            // transaction as its own customers: the old rows go only once
            // the new ones are at hand.
            const ShopCustomers::PageSaving saving = db->customers().replacePage(distinct, shop, page == 1);
            // Each status but Saved returns with `ok` still false, so its text becomes the reason
            // of a failed page.
            switch (saving.status) {
            case ShopCustomers::PageSaving::Status::Saved:
                break;
            case ShopCustomers::PageSaving::Status::Unavailable:
                outcome.reason = QStringLiteral("Page %1 non enregistrée : base locale indisponible.").arg(page);
                return outcome;
            case ShopCustomers::PageSaving::Status::NotSaved:
                outcome.reason = QStringLiteral("Page %1 non enregistrée dans la base locale.").arg(page);
                return outcome;
            case ShopCustomers::PageSaving::Status::Failed:
                outcome.reason =
                    QStringLiteral("Page %1 non enregistrée dans la base locale : %2").arg(page).arg(saving.message);
                return outcome;
            }
            outcome.ok = true;
            outcome.saved = distinct.size();
            // Taken from the full decoded lists: a page whose customers were all filtered out
            // still shows the ids the shop sent.
            for (const WooCustomer &customer : *decodedCustomers)
                outcome.customerIds.append(customer.id);
            for (const Order &order : *decodedOrders)
                outcome.orderIds.append(order.id);
            return outcome;
        },
        [this, page, completion, announcedPages, customerPages, orderPages](const CustomerPageOutcome &outcome) {
            CustomerPageResult result;
            result.page = page;
            result.totalPages = announcedPages;
            if (!outcome.ok) {
                result.status = CustomerPageResult::Status::Failed;
                result.reason = outcome.reason;
            } else {
                // Page 1 renews the account ids and both followers only after it has been stored.
                // A failed page 1 thus leaves the memory of the former read untouched.
                if (page == 1) {
                    m_accountCustomerIds.clear();
                    m_customerPages = std::make_shared<SuiviPages>(pageSize);
                    m_orderPages = std::make_shared<SuiviPages>(pageSize);
                }
                m_accountCustomerIds.unite(outcome.accountIds);
                // Either list with a page to come asks for the next page;
                // neither is followed past its page count or a repeated page.
                bool more = false;
                QStringList stops;
                // Each list is followed on its own, with its own ids and page-count header,
                // because one usually ends before the other.
                for (const auto &[suivi, ids, pages, what] :
                     {std::tuple{m_customerPages.get(), &outcome.customerIds, &customerPages, "clients"},
                      std::tuple{m_orderPages.get(), &outcome.orderIds, &orderPages, "commandes"}}) {
                    if (!suivi)
                        continue;
                    // Called for both lists without a short cut, so each follower sees the page
                    // even when the other already asks for more.
                    const SuiviPages::Suite suite = suivi->apres(page, *ids, *pages);
                    more = more || suite == SuiviPages::Suite::PageSuivante;
                    if (suite == SuiviPages::Suite::PageRepetee)
                        stops.append(QString::fromLatin1(what) + QStringLiteral(" : ") + suivi->raison());
                }
                // A repeated page in one list ends the read even if the other list has pages left.
                // The customers just stored stay, so the status is LastPage and not Failed, with
                // the reason filled in to tell this stop from a normal end.
                if (!stops.isEmpty()) {
                    more = false;
                    result.reason = QStringLiteral("Lecture des clients arrêtée à la page %1 (%2).")
                                        .arg(page)
                                        .arg(stops.join(QStringLiteral(" ; ")));
                    console::print(QStringLiteral("❌ ") + result.reason);
                }
                result.status = more ? CustomerPageResult::Status::MorePages : CustomerPageResult::Status::LastPage;
                result.clientsEnregistres = outcome.saved;
            }
            deliver([completion, result] { completion(result); });
        });
}
