/*
 * Runs an in-process HTTP server that answers like a small WooCommerce REST shop, from records
 * held in memory. A worker enters Impl::handle(), which logs the request, looks for a hostile
 * rule, then for a fault, and otherwise lets route() build the answer; routeStock() is asked first
 * and list() sorts and pages. The test's thread fills the stores, installs misbehaviour and reads
 * back the log, and both sides meet on the single mutex of Impl. start() binds the port before it
 * launches the accept thread, and stop() wakes sleeping workers before it joins that thread.
 */
#include "support/fake_shop.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// In route(), paths under this prefix need the shop's key and secret; other paths are looked up
// among the files given to addFile(), without credentials.
const QString apiPrefix = QStringLiteral("/wp-json/wc/v3/");
// Answered at once and left out of the log, the counts and the faults: the
// test's own request of waitUntilAnswered().
const std::string barrierPath = "/fake-shop/barrier";

// The length is passed along, so a body or a parameter that holds a zero byte is not cut there.
// Bytes that are not valid UTF-8 turn into replacement characters.
QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string toStd(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Builds the error object WordPress sends: a code, a message and a data object whose status
// repeats the HTTP status. The entries of extra join data beside status, which is how list() adds
// its "params" object; an extra key named "status" would replace the number. The HTTP status
// itself is not set here, so the caller puts the same value on its Answer.
QByteArray errorBody(const QString &code, const QString &message, int status, const QJsonObject &extra = {})
{
    QJsonObject data{{QStringLiteral("status"), status}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                     {QStringLiteral("message"), message},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// The text has no zone suffix, as in WooCommerce's date fields: the local clock serves
// date_modified and UTC serves date_modified_gmt. Seconds are the finest step, so two changes
// within one second carry the same date.
QString nowText(bool gmt)
{
    const QDateTime now = gmt ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// A sign, a space, a decimal point or an empty text fails. Passing says nothing about size:
// toLongLong() gives 0 for a number that does not fit, so list() refuses a per_page of twenty
// digits as being below 1.
bool isInteger(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+$"));
    return re.match(text).hasMatch();
}

} // namespace

// Returns the first match in URL order, so a repeated parameter yields its earliest value. An
// absent name and a name with an empty value both compare equal to an empty text. Names are
// compared in decoded form, because handle() stores decoded pairs.
QString FakeShop::Request::queryValue(const QString &name) const
{
    for (const auto &item : query)
        if (item.first == name)
            return item.second;
    return {};
}

// State shared by the test's thread and the server's workers. It sits behind a pointer with a
// fixed address, which the server's handlers capture, so it must outlive the server thread.
struct FakeShop::Impl {
    // An answer before it reaches httplib. Routing code returns it by value and handle() copies it
    // to the response last, which leaves room for a fault to edit the headers in between. The
    // status starts at 200, so a refusal has to set its own.
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QString, QString>> headers;
    };

    QString key;
    QString secret;

    // Its handlers and logger hold a raw pointer to this Impl, and its content providers run on
    // its workers after handle() has returned.
    httplib::Server server;
    std::thread thread;
    // Written by start() before the accept thread exists. stop() leaves it alone, so url() still
    // names the last port once the shop has stopped.
    std::atomic<int> boundPort{0};
    // Raised by start(), lowered by the server thread when its accept loop returns, and by stop()
    // after the join.
    std::atomic<bool> running{false};

    // Guards the records, the rules, the log and the counters. It is not recursive: route(),
    // sleepFor() and the public methods lock it themselves and must not be called with it held,
    // while takeFault(), takeHostile(), routeStock() and takeItemError() expect the caller to hold
    // it.
    mutable std::mutex mutex;
    // Wakes workers that wait in sleepFor(), so that stop() need not sit through a long latency.
    std::condition_variable stopWake;
    // Tells waiting and streaming workers to give up. start() lowers it again, otherwise a
    // restarted shop would skip its latencies.
    bool stopping = false;

    // Keyed by the record's own id. QMap iterates in key order, so products() and the similar
    // readers return ascending ids.
    QMap<qint64, QJsonObject> products;
    // Parent id first, then variation id. A parent may appear here without being in products,
    // since addVariation() does not look for it; route() accepts such a parent for the variations
    // endpoints.
    QMap<qint64, QMap<qint64, QJsonObject>> variations;
    QMap<qint64, QJsonObject> orders;
    QMap<qint64, QJsonObject> customers;
    QMap<qint64, QJsonObject> taxes;
    QJsonArray taxClasses;
    // Group id to its settings, in a list rather than a map so that they are served in the order
    // they were added.
    QMap<QString, QList<QJsonObject>> settings;

    // Added to each request that no hostile rule takes; a fault's own latency comes on top of it.
    int latencyMs = 0;
    // Searched from the front, so the order of addFault() calls decides which of two matching
    // faults applies.
    QList<Fault> faults;
    // Requests in order of arrival, faulted and hostile ones included. It grows until
    // resetCounts().
    QList<Request> log;
    // Requests whose answer is still being prepared. The count drops before httplib writes the
    // answer out, which is why the unanswered set exists beside it.
    int inFlight = 0;
    // Highest value inFlight has reached since the start or the last resetCounts().
    int maxInFlight = 0;
    // Requests handled whose answer has not been written out yet.
    std::set<const httplib::Request *> unanswered;

    // Hostile answers (see FakeShop::Hostile).
    QString host = QStringLiteral("127.0.0.1");
    // Looked at before the faults, and unlike them without a countdown: a rule applies until
    // clearHostile().
    QList<Hostile> hostiles;
    // Bytes of the HugeBody and Trickle modes accepted by the connection. It is atomic because the
    // workers add to it while streaming, without the mutex.
    std::atomic<qint64> hostileBytes{0};
    std::optional<Hostile> takeHostile(const QString &path) const;
    void serveHostile(const Hostile &hostile, const httplib::Request &req, httplib::Response &res);

    void handle(const httplib::Request &req, httplib::Response &res);
    Answer route(const QString &method, const QString &path, const httplib::Request &req);
    std::optional<Fault> takeFault(const QString &path, const httplib::Request &req);
    bool authorised(const httplib::Request &req, Answer &answer) const;
    void sleepFor(int ms);

    Answer list(const QList<QJsonObject> &items, const httplib::Request &req, const QString &defaultOrderBy,
                const QString &defaultOrder);
    static Answer json(const QJsonValue &value, int status = 200);
    static Answer notFound(const QString &code);

    // Stock screen block (batch reads and writes, per-item errors): see the
    // end of this file.
    struct ItemError {
        QString code;
        QString message;
        // Failures left to give: a negative number fails without end, 0 no longer fails, and a
        // positive number counts down by one at each failure.
        int times = -1;
    };
    // One entry per id. Products and variations share these ids, because takeItemError() is asked
    // with the id alone.
    QMap<qint64, ItemError> itemErrors;
    // Exact path, leading slash included, to the bytes served there.
    QMap<QString, QByteArray> files;
    std::optional<Answer> routeStock(const QString &method, const QStringList &parts, const httplib::Request &req);
    std::optional<QJsonObject> takeItemError(qint64 id);
    static void applyChanges(QJsonObject &target, const QJsonObject &changes);
};

// ---------------------------------------------------------------------------
// Serving

FakeShop::Impl::Answer FakeShop::Impl::json(const QJsonValue &value, int status)
{
    Answer answer;
    answer.status = status;
    if (value.isArray())
        answer.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        answer.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return answer;
}

FakeShop::Impl::Answer FakeShop::Impl::notFound(const QString &code)
{
    // The status is needed twice, on the answer and inside the body, since clients may read
    // either.
    Answer answer;
    answer.status = 404;
    answer.body = errorBody(code, QStringLiteral("Invalid ID."), 404);
    return answer;
}

// Waits on the condition variable instead of sleeping, so stop() can end it early. The wait
// releases the mutex, which lets other requests go on meanwhile. With stopping already set it
// returns at once. The caller must not hold the mutex.
void FakeShop::Impl::sleepFor(int ms)
{
    if (ms <= 0)
        return;
    std::unique_lock lock(mutex);
    stopWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

// Finds the first fault that still has uses left and fits the path and the query, and takes one
// use from it. Call it with the mutex held: two workers could otherwise both take the last use. A
// fault with times 2 answers two matching requests, then is skipped and a later fault in the list
// gets its turn.
std::optional<FakeShop::Fault> FakeShop::Impl::takeFault(const QString &path, const httplib::Request &req)
{
    for (auto &fault : faults) {
        if (fault.times == 0)
            continue;
        bool pathMatches = false;
        // Three kinds of pattern: "*" alone fits any path, a trailing "*" fits a prefix, and
        // anything else has to equal the path. "/wp-json/wc/v3/orders*" therefore takes both the
        // list and "/wp-json/wc/v3/orders/12".
        if (fault.path == QStringLiteral("*"))
            pathMatches = true;
        else if (fault.path.endsWith(QLatin1Char('*')))
            pathMatches = path.startsWith(fault.path.chopped(1));
        else
            pathMatches = path == fault.path;
        if (!pathMatches)
            continue;
        bool queryMatches = true;
        // Each entry of the fault's query has to be in the request with the same value, while
        // further parameters of the request are ignored. A fault on page=2 so hits the second page
        // whatever per_page says. An empty query fits any request.
        for (auto it = fault.query.begin(); it != fault.query.end(); ++it) {
            const std::string name = toStd(it.key());
            if (!req.has_param(name.c_str()) || fromStd(req.get_param_value(name.c_str())) != it.value()) {
                queryMatches = false;
                break;
            }
        }
        if (!queryMatches)
            continue;
        // A negative times is left as it is and never runs out.
        if (fault.times > 0)
            --fault.times;
        // This is a copy made after the countdown, so the caller can go on using it once the mutex
        // is released.
        return fault;
    }
    return std::nullopt;
}

// Reads the credentials from the query or else from a Basic header, and on a refusal leaves the
// finished 401 in answer. As soon as one of the two query parameters is present, the header is not
// looked at; the other parameter then reads as empty and fails its comparison unless the shop's
// own value is empty.
bool FakeShop::Impl::authorised(const httplib::Request &req, Answer &answer) const
{
    QString givenKey;
    QString givenSecret;
    bool given = false;
    if (req.has_param("consumer_key") || req.has_param("consumer_secret")) {
        given = true;
        givenKey = fromStd(req.get_param_value("consumer_key"));
        givenSecret = fromStd(req.get_param_value("consumer_secret"));
    } else {
        const QByteArray header = QByteArray::fromStdString(req.get_header_value("Authorization"));
        if (header.startsWith("Basic ")) {
            const QByteArray decoded = QByteArray::fromBase64(header.mid(6).trimmed());
            // The first colon separates the two parts, so a secret may contain further colons.
            // Without any colon the header counts as no credentials at all, which gives the
            // "cannot view" error rather than the invalid key one.
            const qsizetype colon = decoded.indexOf(':');
            if (colon >= 0) {
                given = true;
                givenKey = QString::fromUtf8(decoded.left(colon));
                givenSecret = QString::fromUtf8(decoded.mid(colon + 1));
            }
        }
    }
    // Set ahead of the three refusals below and put back to 200 at the end.
    answer.status = 401;
    if (!given) {
        answer.body = errorBody(QStringLiteral("woocommerce_rest_cannot_view"),
                                QStringLiteral("Sorry, you cannot list resources."), 401);
        return false;
    }
    // The key is tested before the secret, so a request with both wrong gets the key's message.
    if (givenKey != key) {
        answer.body = errorBody(QStringLiteral("woocommerce_rest_authentication_error"),
                                QStringLiteral("Consumer key is invalid."), 401);
        return false;
    }
    if (givenSecret != secret) {
        answer.body = errorBody(QStringLiteral("woocommerce_rest_authentication_error"),
                                QStringLiteral("Invalid signature - provided signature does not match."), 401);
        return false;
    }
    answer.status = 200;
    return true;
}

namespace {

// The detail WordPress adds for a refused parameter, meant for the extra argument of errorBody():
// it ends up as data.params.<name>.
QJsonObject invalidParam(const QString &name, const QString &why)
{
    return QJsonObject{{QStringLiteral("params"), QJsonObject{{name, why}}}};
}

// The text a record sorts by for an "orderby" value; nothing for an unknown one.
std::optional<QString> sortText(const QJsonObject &item, const QString &orderBy)
{
    // Dates are compared as text. That gives the order of time because the format runs from the
    // year down to the second with fixed widths.
    if (orderBy == QStringLiteral("date") || orderBy == QStringLiteral("registered_date"))
        return item.value(QStringLiteral("date_created")).toString();
    if (orderBy == QStringLiteral("modified"))
        return item.value(QStringLiteral("date_modified")).toString();
    // Customers have no "name", so the last name serves as the fallback for them.
    if (orderBy == QStringLiteral("title") || orderBy == QStringLiteral("name"))
        return item.value(QStringLiteral("name")).toString(item.value(QStringLiteral("last_name")).toString());
    if (orderBy == QStringLiteral("slug"))
        return item.value(QStringLiteral("slug")).toString();
    // The same empty key for every record leaves the whole decision to the id comparison in
    // list().
    if (orderBy == QStringLiteral("id") || orderBy == QStringLiteral("include") || orderBy == QStringLiteral("order"))
        return QString();
    return std::nullopt;
}

// A record without a numeric "id" gives 0, so several such records would share one slot in the
// stores.
qint64 idOf(const QJsonObject &item)
{
    return item.value(QStringLiteral("id")).toInteger();
}

} // namespace

// Checks the paging parameters, sorts the given records, cuts one page and adds the two total
// headers. Filtering is the caller's work, so the totals count what passed the filters. It reads
// no member of the shop; callers may run it with or without the mutex, as long as items is their
// own list.
FakeShop::Impl::Answer FakeShop::Impl::list(const QList<QJsonObject> &items, const httplib::Request &req,
                                            const QString &defaultOrderBy, const QString &defaultOrder)
{
    auto param = [&req](const char *name, const QString &fallback) {
        return req.has_param(name) ? fromStd(req.get_param_value(name)) : fallback;
    };
    const QString perPageText = param("per_page", QStringLiteral("10"));
    const QString pageText = param("page", QStringLiteral("1"));
    const QString orderBy = param("orderby", defaultOrderBy);
    const QString order = param("order", defaultOrder);

    Answer answer;
    // The answer starts as a refusal for the four checks that follow; json() replaces it whole
    // once they have passed.
    answer.status = 400;
    // The limits are inclusive: 1 and 100 pass, while 0 and 101 are refused rather than clamped.
    if (!isInteger(perPageText) || perPageText.toLongLong() < 1 || perPageText.toLongLong() > 100) {
        answer.body =
            errorBody(QStringLiteral("rest_invalid_param"), QStringLiteral("Invalid parameter(s): per_page"), 400,
                      invalidParam(QStringLiteral("per_page"),
                                   QStringLiteral("per_page must be between 1 (inclusive) and 100 (inclusive)")));
        return answer;
    }
    if (!isInteger(pageText) || pageText.toLongLong() < 1) {
        answer.body =
            errorBody(QStringLiteral("rest_invalid_param"), QStringLiteral("Invalid parameter(s): page"), 400,
                      invalidParam(QStringLiteral("page"), QStringLiteral("page must be greater than or equal to 1")));
        return answer;
    }
    if (order != QStringLiteral("asc") && order != QStringLiteral("desc")) {
        answer.body =
            errorBody(QStringLiteral("rest_invalid_param"), QStringLiteral("Invalid parameter(s): order"), 400,
                      invalidParam(QStringLiteral("order"), QStringLiteral("order is not one of asc and desc.")));
        return answer;
    }
    // An empty record serves as a probe: sortText() returns a value, possibly an empty one, for
    // each order it knows and nothing for the rest. This check is what permits the unchecked
    // dereference in the loop below.
    if (!sortText(QJsonObject(), orderBy)) {
        answer.body =
            errorBody(QStringLiteral("rest_invalid_param"), QStringLiteral("Invalid parameter(s): orderby"), 400,
                      invalidParam(QStringLiteral("orderby"), QStringLiteral("orderby is not a valid value.")));
        return answer;
    }

    // Each record's sort key is read once: a large list is sorted for every
    // page asked, under the shop's lock.
    struct Keyed {
        // The sort moves these small entries instead of the records; index leads back to the
        // record in items.
        QString key;
        qint64 id;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.push_back({*sortText(items.at(i), orderBy), idOf(items.at(i)), i});
    const bool descending = order == QStringLiteral("desc");
    // Equal keys fall back to the id, in the same direction. Two products of the same date with
    // ids 5 and 7 come as 7, 5 when descending and 5, 7 when ascending, so page boundaries do not
    // shift from one request to the next.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const Keyed &a, const Keyed &b) {
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        return descending ? a.id > b.id : a.id < b.id;
    });

    const qint64 perPage = perPageText.toLongLong();
    const qint64 page = pageText.toLongLong();
    const qint64 total = qint64(keyed.size());
    // Division rounded up: 25 records at 10 a page give (25 + 9) / 10 = 3 pages, and no record
    // gives 0 pages.
    const qint64 totalPages = (total + perPage - 1) / perPage;
    // "_fields": only these keys of each item, as WordPress trims them.
    const QStringList fields = req.has_param("_fields")
        ? fromStd(req.get_param_value("_fields")).split(QLatin1Char(','), Qt::SkipEmptyParts)
        : QStringList();
    QJsonArray array;
    // For 25 records at 10 a page, page 3 runs over indexes 20 to 24, as min(25, 30) is 25. Page 4
    // would start at 30, past the end, and so gives an empty array with status 200 rather than an
    // error.
    for (qint64 i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) {
        const QJsonObject &item = items.at(keyed[size_t(i)].index);
        if (fields.isEmpty()) {
            array.append(item);
            continue;
        }
        QJsonObject kept;
        // A name the record lacks is left out instead of being sent as null. Spaces around the
        // names in the list are tolerated.
        for (const QString &field : fields)
            if (item.contains(field.trimmed()))
                kept.insert(field.trimmed(), item.value(field.trimmed()));
        array.append(kept);
    }
    answer = json(array);
    answer.headers.append({QStringLiteral("X-WP-Total"), QString::number(total)});
    answer.headers.append({QStringLiteral("X-WP-TotalPages"), QString::number(totalPages)});
    return answer;
}

namespace {

// True when value equals one entry of a comma-separated filter, as in "A-1, B-2". The comparison
// is exact and case counts. An empty filter has no entry and so matches nothing, not everything.
bool matchesList(const QString &value, const QString &filter)
{
    const QStringList wanted = filter.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &w : wanted)
        if (w.trimmed() == value)
            return true;
    return false;
}

} // namespace

// Turns a method and a path into an answer: plain files, then credentials, then routeStock(), then
// PUT, then the GET resources. It takes the mutex itself, so callers must have released it.
// Whatever fits no branch gets the rest_no_route error with 404, methods other than GET and PUT
// included unless routeStock() took them.
FakeShop::Impl::Answer FakeShop::Impl::route(const QString &method, const QString &path, const httplib::Request &req)
{
    Answer noRoute;
    noRoute.status = 404;
    noRoute.body = errorBody(QStringLiteral("rest_no_route"),
                             QStringLiteral("No route was found matching the URL and request method."), 404);
    if (!path.startsWith(apiPrefix)) {
        std::lock_guard lock(mutex);
        // A file is found by its exact path and for GET alone. Other paths outside the API get the
        // same 404 as an unknown route.
        auto file = files.constFind(path);
        if (method == QStringLiteral("GET") && file != files.cend()) {
            Answer answer;
            answer.body = *file;
            return answer;
        }
        return noRoute;
    }

    // Credentials come before any look at the path, so a wrong key gives 401 even on a route that
    // does not exist.
    Answer refused;
    {
        std::lock_guard lock(mutex);
        if (!authorised(req, refused))
            return refused;
    }

    const QStringList parts = path.mid(apiPrefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    auto param = [&req](const char *name) {
        return req.has_param(name) ? std::optional<QString>(fromStd(req.get_param_value(name))) : std::nullopt;
    };
    // Gives the number at one position of the path, or nothing when the path is shorter or the
    // part is not made of digits. The branches below use it both as a test and as the value.
    auto idAt = [&parts](int i) -> std::optional<qint64> {
        if (i >= parts.size() || !isInteger(parts.at(i)))
            return std::nullopt;
        return parts.at(i).toLongLong();
    };

    // A unique_lock rather than a lock_guard, because the order and customer lists release it
    // before the function ends.
    std::unique_lock lock(mutex);
    const QString resource = parts.value(0);
    // It goes first because it answers some paths that the code below would treat otherwise, such
    // as products/<id> for a variation's id. No answer means that the request goes on here; it may
    // then have looked at the item errors but has changed no record.
    if (std::optional<Answer> answer = routeStock(method, parts, req))
        return *answer;

    if (method == QStringLiteral("PUT")) {
        // Points into the store itself, so the change is made in place. It stays valid because the
        // mutex is held until the return and nothing is inserted into that map meanwhile.
        QJsonObject *target = nullptr;
        QString notFoundCode = QStringLiteral("woocommerce_rest_product_invalid_id");
        if (resource == QStringLiteral("products") && parts.size() == 2 && idAt(1)) {
            auto it = products.find(*idAt(1));
            if (it != products.end())
                target = &*it;
        } else if (resource == QStringLiteral("products") && parts.size() == 4 && idAt(1) && idAt(3)
                   && parts.at(2) == QStringLiteral("variations")) {
            notFoundCode = QStringLiteral("woocommerce_rest_product_variation_invalid_id");
            auto parent = variations.find(*idAt(1));
            if (parent != variations.end()) {
                auto it = parent->find(*idAt(3));
                if (it != parent->end())
                    target = &*it;
            }
        } else {
            return noRoute;
        }
        // The record is looked up before the body is parsed, so an unknown id with a broken body
        // gives 404, not 400.
        if (!target)
            return notFound(notFoundCode);
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            Answer bad;
            bad.status = 400;
            bad.body = errorBody(QStringLiteral("rest_invalid_json"), QStringLiteral("Invalid JSON body passed."), 400);
            return bad;
        }
        const QJsonObject changes = document.object();
        // Top-level fields are replaced whole and the others are kept; a nested object is not
        // merged. The id is skipped because it is the key of the map, and the record would
        // otherwise disagree with its place there.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            if (it.key() != QStringLiteral("id"))
                target->insert(it.key(), it.value());
        // Set after the changes, so the server's clock wins over dates the client sent.
        target->insert(QStringLiteral("date_modified"), nowText(false));
        target->insert(QStringLiteral("date_modified_gmt"), nowText(true));
        return json(*target);
    }
    if (method != QStringLiteral("GET"))
        return noRoute;

    // Each filter applies only when its parameter is present, and the filters combine: a record
    // has to pass all of those given. "any" as a status switches that filter off.
    if (resource == QStringLiteral("products")) {
        if (parts.size() == 1) {
            QList<QJsonObject> items;
            const auto type = param("type");
            const auto sku = param("sku");
            const auto status = param("status");
            for (const QJsonObject &p : std::as_const(products)) {
                if (type && p.value(QStringLiteral("type")).toString() != *type)
                    continue;
                if (sku && !matchesList(p.value(QStringLiteral("sku")).toString(), *sku))
                    continue;
                if (status && *status != QStringLiteral("any")
                    && p.value(QStringLiteral("status")).toString() != *status)
                    continue;
                items.append(p);
            }
            // A SKU search also finds variations, as WooCommerce's does.
            if (sku && !type) {
                for (auto parent = variations.cbegin(); parent != variations.cend(); ++parent) {
                    // Taken by value because type and parent_id are added for the answer only; the
                    // stored variation stays without them.
                    for (QJsonObject v : *parent) {
                        if (!matchesList(v.value(QStringLiteral("sku")).toString(), *sku))
                            continue;
                        v.insert(QStringLiteral("type"), QStringLiteral("variation"));
                        v.insert(QStringLiteral("parent_id"), parent.key());
                        items.append(v);
                    }
                }
            }
            return list(items, req, QStringLiteral("date"), QStringLiteral("desc"));
        }
        if (!idAt(1))
            return noRoute;
        const qint64 productId = *idAt(1);
        if (parts.size() == 2) {
            auto it = products.find(productId);
            return it == products.end() ? notFound(QStringLiteral("woocommerce_rest_product_invalid_id")) : json(*it);
        }
        if (parts.at(2) != QStringLiteral("variations") || parts.size() > 4)
            return noRoute;
        // The parent need not be a known product as long as variations were registered under it. A
        // known product without variations passes too and yields an empty list.
        if (!products.contains(productId) && !variations.contains(productId))
            return notFound(QStringLiteral("woocommerce_rest_product_invalid_id"));
        // A shared copy; for a product without variations value() gives an empty map.
        const QMap<qint64, QJsonObject> own = variations.value(productId);
        if (parts.size() == 3) {
            QList<QJsonObject> items;
            const auto sku = param("sku");
            const auto status = param("status");
            const auto include = param("include");
            for (const QJsonObject &v : own) {
                if (sku && !matchesList(v.value(QStringLiteral("sku")).toString(), *sku))
                    continue;
                // The ids are compared as text, so "0012" in the list does not find variation 12.
                if (include && !matchesList(QString::number(idOf(v)), *include))
                    continue;
                if (status && *status != QStringLiteral("any")
                    && v.value(QStringLiteral("status")).toString() != *status)
                    continue;
                items.append(v);
            }
            return list(items, req, QStringLiteral("date"), QStringLiteral("desc"));
        }
        if (!idAt(3))
            return noRoute;
        auto it = own.find(*idAt(3));
        return it == own.end() ? notFound(QStringLiteral("woocommerce_rest_product_variation_invalid_id")) : json(*it);
    }

    if (resource == QStringLiteral("orders") || resource == QStringLiteral("customers")) {
        const bool isOrders = resource == QStringLiteral("orders");
        const QMap<qint64, QJsonObject> &store = isOrders ? orders : customers;
        if (parts.size() == 1) {
            // A page of a large list is cut from a copy (shared, not copied
            // whole) without the shop's lock, so pages asked together are
            // served together, as a real shop serves them.
            const QMap<qint64, QJsonObject> listed = store;
            // From here on the stores are off limits: this branch may use only listed, which is
            // its own copy. A writer that changes the shop meanwhile detaches its map and leaves
            // this one as it was, so a page shows one consistent state.
            lock.unlock();
            QList<QJsonObject> items;
            const auto status = param("status");
            const auto role = param("role");
            const auto email = param("email");
            for (const QJsonObject &o : listed) {
                // Orders accept several states at once, such as "processing,completed".
                if (isOrders && status && *status != QStringLiteral("any")
                    && !matchesList(o.value(QStringLiteral("status")).toString(), *status))
                    continue;
                if (!isOrders) {
                    // WooCommerce lists customers of the "customer" role unless told otherwise.
                    const QString wantedRole = role.value_or(QStringLiteral("customer"));
                    // A customer stored without a role passes whatever role was asked.
                    if (wantedRole != QStringLiteral("all") && o.contains(QStringLiteral("role"))
                        && o.value(QStringLiteral("role")).toString() != wantedRole)
                        continue;
                    if (email && o.value(QStringLiteral("email")).toString() != *email)
                        continue;
                }
                items.append(o);
            }
            // Orders come newest first and customers by ascending id, unless the request says
            // otherwise.
            return isOrders ? list(items, req, QStringLiteral("date"), QStringLiteral("desc"))
                            : list(items, req, QStringLiteral("id"), QStringLiteral("asc"));
        }
        if (parts.size() != 2 || !idAt(1))
            return noRoute;
        auto it = store.find(*idAt(1));
        if (it == store.end())
            return notFound(isOrders ? QStringLiteral("woocommerce_rest_shop_order_invalid_id")
                                     : QStringLiteral("woocommerce_rest_invalid_id"));
        return json(*it);
    }

    if (resource == QStringLiteral("taxes")) {
        if (parts.size() == 1) {
            QList<QJsonObject> items;
            const auto taxClass = param("class");
            for (const QJsonObject &t : std::as_const(taxes)) {
                if (taxClass && t.value(QStringLiteral("class")).toString() != *taxClass)
                    continue;
                items.append(t);
            }
            return list(items, req, QStringLiteral("order"), QStringLiteral("asc"));
        }
        // Comes before the id test, since "classes" is not a number and would end as an unknown
        // route. The classes are sent whole, without paging or total headers.
        if (parts.size() == 2 && parts.at(1) == QStringLiteral("classes"))
            return json(taxClasses);
        if (parts.size() != 2 || !idAt(1))
            return noRoute;
        auto it = taxes.find(*idAt(1));
        return it == taxes.end() ? notFound(QStringLiteral("woocommerce_rest_invalid_id")) : json(*it);
    }

    // Settings have three depths: the groups, the settings of one group, and one setting. None of
    // them is paged.
    if (resource == QStringLiteral("settings")) {
        if (parts.size() == 1) {
            QJsonArray groups;
            // The shop keeps no label for a group, so the id stands in for it.
            for (auto it = settings.begin(); it != settings.end(); ++it)
                groups.append(QJsonObject{{QStringLiteral("id"), it.key()}, {QStringLiteral("label"), it.key()}});
            return json(groups);
        }
        auto group = settings.find(parts.at(1));
        Answer noGroup;
        noGroup.status = 404;
        noGroup.body = errorBody(QStringLiteral("rest_setting_setting_group_invalid"),
                                 QStringLiteral("Invalid setting group."), 404);
        if (group == settings.end())
            return noGroup;
        if (parts.size() == 2) {
            QJsonArray all;
            for (const QJsonObject &s : *group)
                all.append(s);
            return json(all);
        }
        if (parts.size() != 3)
            return noRoute;
        for (const QJsonObject &s : *group)
            if (s.value(QStringLiteral("id")).toString() == parts.at(2))
                return json(s);
        Answer noSetting;
        noSetting.status = 404;
        noSetting.body =
            errorBody(QStringLiteral("rest_setting_setting_invalid"), QStringLiteral("Invalid setting."), 404);
        return noSetting;
    }
    return noRoute;
}

// Runs on a worker thread for each request. It records the request, picks a rule, waits for the
// latency, builds the answer and copies it to res. The mutex is held only for the bookkeeping at
// both ends; holding it across the wait or route() would serialise the clients or deadlock.
void FakeShop::Impl::handle(const httplib::Request &req, httplib::Response &res)
{
    if (req.path == barrierPath) {
        res.status = 204;
        return;
    }
    const QString path = fromStd(req.path);
    Request record;
    record.method = fromStd(req.method);
    record.path = path;
    // The query is parsed again from the raw target so that the log keeps the order of the
    // parameters and their repeats as the client sent them.
    const QString target = fromStd(req.target);
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        const QStringList items = target.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
        for (const QString &item : items) {
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            // A plus sign means a space, and this has to be replaced before percent-decoding:
            // "a%2Bb+c" becomes "a+b c". The other way round the encoded plus would turn into a
            // space too.
            auto decode = [](const QString &text) {
                QString spaced = text;
                spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
                return QUrl::fromPercentEncoding(spaced.toUtf8());
            };
            // A parameter without an equals sign is logged with an empty value, and only the first
            // equals sign separates, so "q=a=b" has the value "a=b".
            record.query.append(
                {decode(equals < 0 ? item : item.left(equals)), decode(equals < 0 ? QString() : item.mid(equals + 1))});
        }
    }
    record.authorization = QByteArray::fromStdString(req.get_header_value("Authorization"));
    record.body = QByteArray::fromStdString(req.body);

    int latency = 0;
    std::optional<Fault> fault;
    std::optional<Hostile> hostile;
    {
        // Log entry, counters and choice of rule form one step under the lock, so requestCount()
        // never sees a request that the unanswered set does not yet know.
        std::lock_guard lock(mutex);
        log.append(record);
        // The address of the request serves as its identity; the logger set in the constructor
        // gets the same object and removes it.
        unanswered.insert(&req);
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        latency = latencyMs;
        // A hostile rule wins, and the faults are then not even searched, so none of their uses is
        // lost to such a request.
        hostile = takeHostile(path);
        if (!hostile)
            fault = takeFault(path, req);
    }
    if (hostile) {
        serveHostile(*hostile, req, res);
        // The count drops as soon as the answer is set up. A streamed body goes out later and no
        // longer counts as in flight, though it stays in the unanswered set. The configured
        // latency is not applied to hostile answers.
        std::lock_guard lock(mutex);
        --inFlight;
        return;
    }
    if (fault)
        latency += fault->latencyMs;
    sleepFor(latency);

    Answer answer;
    // The parts of a fault have a rank: drop, then status, then malformed, then changed totals.
    // The first three do not call route(), so a PUT that meets them changes nothing in the shop.
    if (fault && fault->drop) {
        // Headers promise a body that never comes: the client sees the
        // connection closed in the middle of the answer.
        res.status = 200;
        res.set_content_provider(size_t(4096), "application/json",
                                 [](size_t, size_t, httplib::DataSink &) { return false; });
        std::lock_guard lock(mutex);
        --inFlight;
        return;
    }
    // A status of 0 means that the fault sets none. The fault's own body is sent if it has one,
    // otherwise an error fitting the status.
    if (fault && fault->status != 0) {
        answer.status = fault->status;
        answer.body = fault->body.isEmpty()
            ? errorBody(fault->status == 429 ? QStringLiteral("too_many_requests")
                                             : QStringLiteral("internal_server_error"),
                        fault->status == 429 ? QStringLiteral("Too many requests.")
                                             : QStringLiteral("There has been a critical error on this website."),
                        fault->status)
            : fault->body;
        // One second, the wait that a client honouring Retry-After has to keep.
        if (fault->status == 429)
            answer.headers.append({QStringLiteral("Retry-After"), QStringLiteral("1")});
    } else if (fault && fault->malformed) {
        answer.status = 200;
        // The default is cut off inside a string, so no JSON parser can accept it although the
        // status is 200.
        answer.body = fault->body.isEmpty() ? QByteArray("[{\"id\": 1, \"name\": \"coup") : fault->body;
    } else {
        answer = route(record.method, path, req);
        // A fault that reaches this point leaves the real answer in place and touches the two
        // total headers at most; with nothing but a latency it just delays.
        if (fault) {
            // An empty value leaves the header as route() made it. Otherwise the old one is
            // removed first, since appending alone would send the header twice. With drop set it
            // is removed and the given value is ignored. A value is added even to an answer that
            // had no such header.
            const auto replace = [&answer](const QString &name, const QByteArray &value, bool drop) {
                if (!drop && value.isEmpty())
                    return;
                answer.headers.removeIf([&name](const QPair<QString, QString> &h) { return h.first == name; });
                if (!drop)
                    answer.headers.append({name, QString::fromLatin1(value)});
            };
            replace(QStringLiteral("X-WP-Total"), fault->totalValue, fault->withoutTotals);
            replace(QStringLiteral("X-WP-TotalPages"), fault->totalPagesValue, fault->withoutTotals);
        }
    }

    res.status = answer.status;
    for (const auto &header : std::as_const(answer.headers))
        res.set_header(toStd(header.first).c_str(), toStd(header.second));
    res.set_content(answer.body.toStdString(), "application/json; charset=UTF-8");
    std::lock_guard lock(mutex);
    --inFlight;
}

// ---------------------------------------------------------------------------
// Public interface

FakeShop::FakeShop(const QString &consumerKey, const QString &consumerSecret)
    : d(std::make_unique<Impl>())
{
    d->key = consumerKey;
    d->secret = consumerSecret;
    // Idle keep-alive connections hold a worker each: keep plenty of workers.
    d->server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The library closes a connection after a set number of requests; a high limit lets a client
    // page through a large list on one connection. An idle connection is dropped after 5 seconds.
    d->server.set_keep_alive_max_count(1000);
    d->server.set_keep_alive_timeout(5);
    Impl *impl = d.get();
    // The raw pointer stays valid because the server is a member of the same Impl and stop() has
    // joined its thread before the Impl is destroyed.
    auto handler = [impl](const httplib::Request &req, httplib::Response &res) { impl->handle(req, res); };
    d->server.Get(R"(/.*)", handler);
    d->server.Put(R"(/.*)", handler);
    d->server.Post(R"(/.*)", handler);
    d->server.Delete(R"(/.*)", handler);
    // Called once an answer has been written out (or its writing failed).
    d->server.set_logger([impl](const httplib::Request &req, const httplib::Response &) {
        std::lock_guard lock(impl->mutex);
        impl->unanswered.erase(&req);
    });
}

// The thread has to be joined before the members go: destroying a joinable std::thread ends the
// program, and workers would still use the Impl.
FakeShop::~FakeShop()
{
    stop();
}

// Binds on the caller's thread and accepts on another one, so the port is known and connections
// are possible when it returns. Port 0 lets the system choose a free one. On a shop that runs
// already it returns true and ignores the port asked. False means that the address or the port
// could not be bound.
bool FakeShop::start(int port)
{
    if (d->running)
        return true;
    int bound = -1;
    // Small answers go out at once, as on production servers; otherwise each
    // one waits for the delayed acknowledgement of the previous one.
    d->server.set_tcp_nodelay(true);
    if (port == 0)
        bound = d->server.bind_to_any_port(toStd(d->host));
    else if (d->server.bind_to_port(toStd(d->host).c_str(), port))
        bound = port;
    if (bound <= 0)
        return false;
    d->boundPort = bound;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    // Raised before the thread starts; raised afterwards, it could overwrite the false that the
    // thread writes when its loop ends at once.
    d->running = true;
    Impl *impl = d.get();
    d->thread = std::thread([impl] {
        impl->server.listen_after_bind();
        impl->running = false;
    });
    // stop() only takes effect once the accept loop runs: wait for it, so a
    // shop stopped right after it started never keeps its thread.
    while (!d->server.is_running() && d->running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters. The flag is raised under the mutex, so a worker about to wait in sleepFor()
// cannot miss the wake-up; then the sleepers are woken, and only then is the accept loop told to
// end, since the join waits for the workers too. A second call finds no thread to join and changes
// nothing.
void FakeShop::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopWake.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
    d->running = false;
}

// Blocks until the accept loop ends by some other means, such as stop() on another thread. It
// returns at once when the shop was never started or is already joined.
void FakeShop::wait()
{
    if (d->thread.joinable())
        d->thread.join();
}

bool FakeShop::isRunning() const
{
    return d->running;
}
int FakeShop::port() const
{
    return d->boundPort;
}
QString FakeShop::url() const
{
    return QStringLiteral("http://%1:%2").arg(d->host).arg(port());
}
QString FakeShop::consumerKey() const
{
    return d->key;
}
QString FakeShop::consumerSecret() const
{
    return d->secret;
}

// Describes this shop to the code under test. Call it after start(), because the address contains
// the port that was bound; before that the port is 0.
WooStoreConfiguration FakeShop::storeConfiguration(const QString &id, const QString &codeNamespace) const
{
    WooStoreConfiguration store;
    store.id = id;
    store.urlBoutique = url();
    store.consumerKey = d->key;
    store.consumerSecret = d->secret;
    store.codeNamespace = codeNamespace;
    return store;
}

// A product whose id is already there is replaced whole. The same holds for the other records
// keyed by id.
void FakeShop::addProduct(const QJsonObject &product)
{
    std::lock_guard lock(d->mutex);
    d->products.insert(idOf(product), product);
}

void FakeShop::addVariation(qint64 parentId, const QJsonObject &variation)
{
    std::lock_guard lock(d->mutex);
    // The operator[] creates the parent's entry on first use, so variations may be added before
    // their product.
    d->variations[parentId].insert(idOf(variation), variation);
}

void FakeShop::addOrder(const QJsonObject &order)
{
    std::lock_guard lock(d->mutex);
    d->orders.insert(idOf(order), order);
}

void FakeShop::addCustomer(const QJsonObject &customer)
{
    std::lock_guard lock(d->mutex);
    d->customers.insert(idOf(customer), customer);
}

void FakeShop::addTax(const QJsonObject &tax)
{
    std::lock_guard lock(d->mutex);
    d->taxes.insert(idOf(tax), tax);
}

void FakeShop::setTaxClasses(const QJsonArray &classes)
{
    std::lock_guard lock(d->mutex);
    d->taxClasses = classes;
}

// A setting with the same id in the group is replaced at its place, which keeps the order of the
// list; a new one goes to the end.
void FakeShop::addSetting(const QString &group, const QJsonObject &setting)
{
    std::lock_guard lock(d->mutex);
    auto &list = d->settings[group];
    const QString id = setting.value(QStringLiteral("id")).toString();
    for (auto &existing : list) {
        if (existing.value(QStringLiteral("id")).toString() == id) {
            existing = setting;
            return;
        }
    }
    list.append(setting);
}

// Empties the records only. Faults, hostile rules, item errors, files, the latency and the log
// stay, and each has its own way to be reset or changed.
void FakeShop::clear()
{
    std::lock_guard lock(d->mutex);
    d->products.clear();
    d->variations.clear();
    d->orders.clear();
    d->customers.clear();
    d->taxes.clear();
    d->taxClasses = QJsonArray();
    d->settings.clear();
}

// Gives a copy taken under the lock, so a test can inspect what a PUT has stored while the server
// keeps running. Nothing comes back for an unknown id.
std::optional<QJsonObject> FakeShop::product(qint64 id) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->products.constFind(id);
    return it == d->products.cend() ? std::nullopt : std::optional<QJsonObject>(*it);
}

std::optional<QJsonObject> FakeShop::variation(qint64 parentId, qint64 id) const
{
    std::lock_guard lock(d->mutex);
    // An unknown parent gives an empty map, in which the search then fails, so both kinds of
    // missing id end the same way.
    const auto own = d->variations.value(parentId);
    auto it = own.constFind(id);
    return it == own.cend() ? std::nullopt : std::optional<QJsonObject>(*it);
}

QList<QJsonObject> FakeShop::products() const
{
    std::lock_guard lock(d->mutex);
    return d->products.values();
}

QList<QJsonObject> FakeShop::variations(qint64 parentId) const
{
    std::lock_guard lock(d->mutex);
    return d->variations.value(parentId).values();
}

QList<QJsonObject> FakeShop::orders() const
{
    std::lock_guard lock(d->mutex);
    return d->orders.values();
}

QList<QJsonObject> FakeShop::customers() const
{
    std::lock_guard lock(d->mutex);
    return d->customers.values();
}

// Returns the array or object of a file, or nothing with the reason in error. The pointer may be
// null and is written on failure only. The message begins with the path, which tells the caller of
// loadFolder() which file was at fault.
std::optional<QJsonValue> FakeShop::readJsonFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

// Adds the records of each *.json file, choosing the store from the start of the file name. It
// adds to what the shop holds. The first file that fails ends the load, and the records read
// before it stay. A file whose name fits no prefix still has to parse, but is then ignored.
bool FakeShop::loadFolder(const QString &folder, QString *error)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("%1: no such folder").arg(folder);
        return false;
    }
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const auto value = readJsonFile(dir.filePath(name), error);
        if (!value)
            return false;
        // A file may hold one record or an array of them; both become a list here.
        QList<QJsonObject> objects;
        if (value->isArray()) {
            const QJsonArray array = value->toArray();
            for (const QJsonValue &item : array)
                objects.append(item.toObject());
        } else {
            objects.append(value->toObject());
        }
        // Tested before the "tax" prefix further down, which would match this name as well and
        // store the classes as tax rates. The classes also differ in that they are set as a whole,
        // so a second such file replaces the first.
        if (name.startsWith(QStringLiteral("tax-classes"))) {
            QJsonArray classes;
            for (const QJsonObject &o : std::as_const(objects))
                classes.append(o);
            setTaxClasses(classes);
            continue;
        }
        for (const QJsonObject &o : std::as_const(objects)) {
            if (name.startsWith(QStringLiteral("product"))) {
                addProduct(o);
            } else if (name.startsWith(QStringLiteral("variation"))) {
                qint64 parent = o.value(QStringLiteral("parent_id")).toInteger();
                // A variation as WooCommerce sends it may lack parent_id, but its "up" link ends
                // with the parent: ".../products/1000" gives 1000. A missing link leaves the text
                // empty, which converts to 0 and leads to the error below.
                if (parent == 0) {
                    const QString up = o.value(QStringLiteral("_links"))
                                           .toObject()
                                           .value(QStringLiteral("up"))
                                           .toArray()
                                           .at(0)
                                           .toObject()
                                           .value(QStringLiteral("href"))
                                           .toString();
                    parent = up.section(QLatin1Char('/'), -1).toLongLong();
                }
                if (parent == 0) {
                    if (error)
                        *error = QStringLiteral("%1: variation %2 has no parent").arg(name).arg(idOf(o));
                    return false;
                }
                addVariation(parent, o);
            } else if (name.startsWith(QStringLiteral("order"))) {
                addOrder(o);
            } else if (name.startsWith(QStringLiteral("customer"))) {
                addCustomer(o);
            } else if (name.startsWith(QStringLiteral("tax"))) {
                addTax(o);
            } else if (name.startsWith(QStringLiteral("setting"))) {
                // A setting without a group_id is filed under "general".
                addSetting(o.value(QStringLiteral("group_id")).toString(QStringLiteral("general")), o);
            }
        }
    }
    return true;
}

// Read once when a request arrives, so requests already waiting keep the former value. Zero or
// less means no wait.
void FakeShop::setLatency(int milliseconds)
{
    std::lock_guard lock(d->mutex);
    d->latencyMs = milliseconds;
}

void FakeShop::addFault(const Fault &fault)
{
    std::lock_guard lock(d->mutex);
    d->faults.append(fault);
}

// Requests that have already taken a fault go on with their own copy of it.
void FakeShop::clearFaults()
{
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

int FakeShop::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->log.size());
}

// The path is compared without the query, so all pages of one list count together. Trailing
// wildcards are not understood here.
int FakeShop::requestCount(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    return int(std::count_if(d->log.cbegin(), d->log.cend(), [&path](const Request &r) { return r.path == path; }));
}

QList<FakeShop::Request> FakeShop::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

// Counts requests until their answer has been written out or its writing has failed, a later
// moment than the end of handle().
int FakeShop::unansweredRequests() const
{
    std::lock_guard lock(d->mutex);
    return int(d->unanswered.size());
}

// Waits until the client and the shop have both come to rest, or the time is up. Call it from a
// thread with a Qt event loop, as the waits keep processing events and so let the client go on. It
// returns true only when two rounds in a row saw the same request count: counts of 3, 4 and 4
// succeed on the third round.
bool FakeShop::waitUntilAnswered(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // All waits share one deadline, so a slow step shortens what is left for the next. The clamp
    // keeps a passed deadline from becoming a negative timeout.
    const auto left = [&deadline] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    // No count equals -1, so at least two rounds are made. One round would miss a request that the
    // handling of the last answer has just started.
    int seen = -1;
    for (;;) {
        if (!QTest::qWaitFor([this] { return unansweredRequests() == 0; }, left()))
            return false;
        // An answer written out may still be on its way to the client: a
        // request of our own, sent after it, comes back after it has arrived.
        {
            QNetworkAccessManager network;
            QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url() + QString::fromStdString(barrierPath))));
            // Only the end of the reply matters, not its status. It is deleted before the manager
            // leaves the scope.
            const bool back = QTest::qWaitFor([reply] { return reply->isFinished(); }, left());
            delete reply;
            if (!back)
                return false;
        }
        // Then the work the answers queued: decoding on the pool, and the
        // events it posted back.
        if (!QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, left()))
            return false;
        // Results posted by pool threads are delivered here, and their handlers may send further
        // requests; the count is therefore read after this step.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int count = requestCount();
        // The second condition covers a request that arrived after the first wait of this round.
        if (count == seen && unansweredRequests() == 0)
            return true;
        seen = count;
        if (deadline.hasExpired())
            return false;
    }
}

int FakeShop::maxConcurrentRequests() const
{
    std::lock_guard lock(d->mutex);
    return d->maxInFlight;
}

// Requests still being prepared stay counted, so the new maximum starts from them instead of 0.
// The unanswered set is left alone too, because the logger will still remove its entries.
void FakeShop::resetCounts()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
    d->maxInFlight = d->inFlight;
}

// ---------------------------------------------------------------------------
// Records for tests and made-up catalogues

namespace {

// Builds the address object shared by orders and customers. withContact decides whether email and
// phone exist at all: a shipping address lacks both keys instead of having them empty. The country
// is FR throughout.
QJsonObject address(const QString &first, const QString &last, const QString &company, const QString &street,
                    const QString &city, const QString &postcode, const QString &email = QString(),
                    const QString &phone = QString(), bool withContact = true)
{
    QJsonObject a{{QStringLiteral("first_name"), first},
                  {QStringLiteral("last_name"), last},
                  {QStringLiteral("company"), company},
                  {QStringLiteral("address_1"), street},
                  {QStringLiteral("address_2"), QString()},
                  {QStringLiteral("city"), city},
                  {QStringLiteral("state"), QString()},
                  {QStringLiteral("postcode"), postcode},
                  {QStringLiteral("country"), QStringLiteral("FR")}};
    if (withContact) {
        a.insert(QStringLiteral("email"), email);
        a.insert(QStringLiteral("phone"), phone);
    }
    return a;
}

// Takes one hour off whatever the date, so that made-up records do not depend on the machine's
// time zone: 10:00:00 gives 09:00:00. A text that is not in the expected format comes back
// unchanged, which also keeps an empty date empty.
QString gmtOf(const QString &local)
{
    QDateTime time = QDateTime::fromString(local, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!time.isValid())
        return local;
    return time.addSecs(-3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// WooCommerce sends amounts as text with a dot, and QString::number() ignores the system's locale:
// 24.9 becomes "24.90".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// Gives a complete product with plausible defaults; tests overwrite the fields they care about. A
// product of type "variable" gets empty prices, since the price belongs to its variations. The
// record is returned, not stored: addProduct() does that.
QJsonObject FakeShop::makeProduct(qint64 id, const QString &name, const QString &type, const QString &dateCreated,
                                  const QString &sku)
{
    const QString created = dateCreated.isEmpty() ? QStringLiteral("2024-01-01T10:00:00") : dateCreated;
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("slug"), name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))},
        {QStringLiteral("permalink"), QStringLiteral("https://boutique.example/produit/%1/").arg(id)},
        {QStringLiteral("date_created"), created},
        {QStringLiteral("date_created_gmt"), gmtOf(created)},
        {QStringLiteral("date_modified"), created},
        {QStringLiteral("date_modified_gmt"), gmtOf(created)},
        {QStringLiteral("type"), type},
        {QStringLiteral("status"), QStringLiteral("publish")},
        {QStringLiteral("sku"), sku},
        {QStringLiteral("price"), type == QStringLiteral("variable") ? QString() : QStringLiteral("24.90")},
        {QStringLiteral("regular_price"), type == QStringLiteral("variable") ? QString() : QStringLiteral("24.90")},
        {QStringLiteral("sale_price"), QString()},
        {QStringLiteral("on_sale"), false},
        {QStringLiteral("purchasable"), true},
        {QStringLiteral("total_sales"), 0},
        {QStringLiteral("description"), QString()},
        {QStringLiteral("short_description"), QString()},
        {QStringLiteral("weight"), QStringLiteral("1.2")},
        {QStringLiteral("tax_status"), QStringLiteral("taxable")},
        {QStringLiteral("tax_class"), QString()},
        {QStringLiteral("manage_stock"), true},
        {QStringLiteral("stock_quantity"), 10},
        {QStringLiteral("stock_status"), QStringLiteral("instock")},
        {QStringLiteral("parent_id"), 0},
        {QStringLiteral("categories"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), 15},
                                {QStringLiteral("name"), QStringLiteral("Filaments")},
                                {QStringLiteral("slug"), QStringLiteral("filaments")}}}},
        {QStringLiteral("images"), QJsonArray()},
        {QStringLiteral("attributes"), QJsonArray()},
        {QStringLiteral("variations"), QJsonArray()},
    };
}

// Like makeProduct(), but without name, type and parent_id. The answers that need them add them
// from the parent: the SKU search adds type and parent_id, and the read through products/<id> adds
// the name too.
QJsonObject FakeShop::makeVariation(qint64 id, const QString &sku, const QString &dateCreated)
{
    const QString created = dateCreated.isEmpty() ? QStringLiteral("2024-01-01T10:00:00") : dateCreated;
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("date_created"), created},
        {QStringLiteral("date_created_gmt"), gmtOf(created)},
        {QStringLiteral("date_modified"), created},
        {QStringLiteral("date_modified_gmt"), gmtOf(created)},
        {QStringLiteral("description"), QString()},
        {QStringLiteral("permalink"), QStringLiteral("https://boutique.example/produit/?variation=%1").arg(id)},
        {QStringLiteral("sku"), sku},
        {QStringLiteral("price"), QStringLiteral("26.90")},
        {QStringLiteral("regular_price"), QStringLiteral("26.90")},
        {QStringLiteral("sale_price"), QString()},
        {QStringLiteral("on_sale"), false},
        {QStringLiteral("purchasable"), true},
        {QStringLiteral("total_sales"), 0},
        {QStringLiteral("weight"), QStringLiteral("1.2")},
        {QStringLiteral("status"), QStringLiteral("publish")},
        {QStringLiteral("tax_status"), QStringLiteral("taxable")},
        {QStringLiteral("tax_class"), QString()},
        {QStringLiteral("manage_stock"), true},
        {QStringLiteral("stock_quantity"), 5},
        {QStringLiteral("stock_status"), QStringLiteral("instock")},
        {QStringLiteral("image"), QJsonObject{{QStringLiteral("id"), 0}, {QStringLiteral("src"), QString()}}},
        {QStringLiteral("attributes"), QJsonArray()},
        {QStringLiteral("menu_order"), 0},
        {QStringLiteral("meta_data"), QJsonArray()},
    };
}

// The amounts agree with each other: 20.75 for the line, 4.15 of tax on it, 5.00 of shipping and
// 1.00 of tax on that make the total of 30.90, and the two taxes make 5.15. Whoever changes one of
// them has to change the sums.
QJsonObject FakeShop::makeOrder(qint64 id, const QString &dateCreated, qint64 customerId)
{
    const QJsonObject billing =
        address(QStringLiteral("Claire"), QStringLiteral("Martin"), QString(), QStringLiteral("12 rue des Lilas"),
                QStringLiteral("Lyon"), QStringLiteral("69003"), QStringLiteral("claire.martin@example.fr"),
                QStringLiteral("0601020304"));
    QJsonObject shipping = billing;
    // The keys are removed rather than emptied, giving the same shape as a shipping address made
    // without contact.
    shipping.remove(QStringLiteral("email"));
    shipping.remove(QStringLiteral("phone"));
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("parent_id"), 0},
        {QStringLiteral("number"), QString::number(id)},
        {QStringLiteral("status"), QStringLiteral("processing")},
        {QStringLiteral("currency"), QStringLiteral("EUR")},
        {QStringLiteral("date_created"), dateCreated},
        {QStringLiteral("date_created_gmt"), gmtOf(dateCreated)},
        {QStringLiteral("date_modified"), dateCreated},
        {QStringLiteral("date_modified_gmt"), gmtOf(dateCreated)},
        {QStringLiteral("discount_total"), QStringLiteral("0.00")},
        {QStringLiteral("discount_tax"), QStringLiteral("0.00")},
        {QStringLiteral("shipping_total"), QStringLiteral("5.00")},
        {QStringLiteral("shipping_tax"), QStringLiteral("1.00")},
        {QStringLiteral("cart_tax"), QStringLiteral("4.15")},
        {QStringLiteral("total"), QStringLiteral("30.90")},
        {QStringLiteral("total_tax"), QStringLiteral("5.15")},
        {QStringLiteral("prices_include_tax"), true},
        {QStringLiteral("customer_id"), customerId},
        {QStringLiteral("customer_note"), QString()},
        {QStringLiteral("billing"), billing},
        {QStringLiteral("shipping"), shipping},
        {QStringLiteral("payment_method"), QStringLiteral("stripe")},
        {QStringLiteral("payment_method_title"), QStringLiteral("Carte bancaire")},
        {QStringLiteral("transaction_id"), QString()},
        {QStringLiteral("line_items"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), id * 10 + 1},
                                {QStringLiteral("name"), QStringLiteral("PLA Premium Noir 1,75 mm 1 kg")},
                                {QStringLiteral("product_id"), 1000},
                                {QStringLiteral("variation_id"), 0},
                                {QStringLiteral("quantity"), 1},
                                {QStringLiteral("tax_class"), QString()},
                                {QStringLiteral("subtotal"), QStringLiteral("20.75")},
                                {QStringLiteral("subtotal_tax"), QStringLiteral("4.15")},
                                {QStringLiteral("total"), QStringLiteral("20.75")},
                                {QStringLiteral("total_tax"), QStringLiteral("4.15")},
                                {QStringLiteral("taxes"),
                                 QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                        {QStringLiteral("total"), QStringLiteral("4.15")},
                                                        {QStringLiteral("subtotal"), QStringLiteral("4.15")}}}},
                                {QStringLiteral("meta_data"), QJsonArray()},
                                {QStringLiteral("sku"), QStringLiteral("PLA-NOIR-175")},
                                {QStringLiteral("price"), 20.75}}}},
        {QStringLiteral("tax_lines"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), id * 10 + 2},
                                {QStringLiteral("rate_code"), QStringLiteral("FR-TVA-1")},
                                {QStringLiteral("rate_id"), 1},
                                {QStringLiteral("label"), QStringLiteral("TVA")},
                                {QStringLiteral("compound"), false},
                                {QStringLiteral("tax_total"), QStringLiteral("4.15")},
                                {QStringLiteral("shipping_tax_total"), QStringLiteral("1.00")},
                                {QStringLiteral("meta_data"), QJsonArray()}}}},
        {QStringLiteral("shipping_lines"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), id * 10 + 3},
                                {QStringLiteral("method_title"), QStringLiteral("Colissimo")},
                                {QStringLiteral("method_id"), QStringLiteral("flat_rate")},
                                {QStringLiteral("total"), QStringLiteral("4.17")},
                                {QStringLiteral("total_tax"), QStringLiteral("0.83")},
                                {QStringLiteral("taxes"), QJsonArray()},
                                {QStringLiteral("meta_data"), QJsonArray()}}}},
        {QStringLiteral("fee_lines"), QJsonArray()},
        {QStringLiteral("coupon_lines"), QJsonArray()},
        {QStringLiteral("refunds"), QJsonArray()},
    };
}

// The role is "customer", so the record appears in a list that asks for no role. Its names carry
// the id, which lets a test tell two customers apart without setting anything.
QJsonObject FakeShop::makeCustomer(qint64 id, const QString &email, bool payingCustomer)
{
    const QString first = QStringLiteral("Prénom%1").arg(id);
    const QString last = QStringLiteral("Nom%1").arg(id);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("date_created"), QStringLiteral("2023-05-04T09:00:00")},
        {QStringLiteral("date_created_gmt"), QStringLiteral("2023-05-04T07:00:00")},
        {QStringLiteral("date_modified"), QStringLiteral("2023-05-04T09:00:00")},
        {QStringLiteral("date_modified_gmt"), QStringLiteral("2023-05-04T07:00:00")},
        {QStringLiteral("email"), email},
        {QStringLiteral("first_name"), first},
        {QStringLiteral("last_name"), last},
        {QStringLiteral("role"), QStringLiteral("customer")},
        {QStringLiteral("username"), email.section(QLatin1Char('@'), 0, 0)},
        {QStringLiteral("billing"),
         address(first, last, QString(), QStringLiteral("3 place Bellecour"), QStringLiteral("Lyon"),
                 QStringLiteral("69002"), email, QStringLiteral("0478000000"))},
        {QStringLiteral("shipping"),
         address(first, last, QString(), QStringLiteral("3 place Bellecour"), QStringLiteral("Lyon"),
                 QStringLiteral("69002"), QString(), QString(), false)},
        {QStringLiteral("is_paying_customer"), payingCustomer},
        {QStringLiteral("avatar_url"), QString()},
        {QStringLiteral("meta_data"), QJsonArray()},
    };
}

namespace {

// The word lists below are indexed with random numbers, so adding, removing or moving an entry
// changes what a given seed produces.
const QStringList materials{QStringLiteral("PLA"),        QStringLiteral("PLA+"),     QStringLiteral("PETG"),
                            QStringLiteral("ABS"),        QStringLiteral("ASA"),      QStringLiteral("TPU 95A"),
                            QStringLiteral("PLA Silk"),   QStringLiteral("PLA Mat"),  QStringLiteral("PC"),
                            QStringLiteral("Nylon PA12"), QStringLiteral("PLA Bois"), QStringLiteral("PETG Carbone")};
const QStringList ranges{QStringLiteral("Premium"), QStringLiteral("Pro"), QStringLiteral("Éco"),
                         QStringLiteral("Tough"),   QStringLiteral("HF"),  QStringLiteral("Recyclé")};
const QStringList colours{
    QStringLiteral("Noir"),        QStringLiteral("Blanc"),     QStringLiteral("Rouge"),      QStringLiteral("Bleu"),
    QStringLiteral("Vert"),        QStringLiteral("Jaune"),     QStringLiteral("Orange"),     QStringLiteral("Gris"),
    QStringLiteral("Argent"),      QStringLiteral("Or"),        QStringLiteral("Violet"),     QStringLiteral("Rose"),
    QStringLiteral("Transparent"), QStringLiteral("Bleu nuit"), QStringLiteral("Vert sapin"), QStringLiteral("Ivoire")};
const QStringList diameters{QStringLiteral("1,75 mm"), QStringLiteral("2,85 mm")};
const QStringList weights{QStringLiteral("250 g"), QStringLiteral("500 g"), QStringLiteral("1 kg"),
                          QStringLiteral("2,3 kg")};
const QStringList firstNames{QStringLiteral("Camille"), QStringLiteral("Léa"),      QStringLiteral("Hugo"),
                             QStringLiteral("Lucas"),   QStringLiteral("Chloé"),    QStringLiteral("Jules"),
                             QStringLiteral("Inès"),    QStringLiteral("Théo"),     QStringLiteral("Manon"),
                             QStringLiteral("Élodie"),  QStringLiteral("François"), QStringLiteral("Zoé")};
const QStringList lastNames{QStringLiteral("Martin"), QStringLiteral("Bernard"), QStringLiteral("Dubois"),
                            QStringLiteral("Thomas"), QStringLiteral("Robert"),  QStringLiteral("Richard"),
                            QStringLiteral("Petit"),  QStringLiteral("Durand"),  QStringLiteral("Lefèvre"),
                            QStringLiteral("Moreau"), QStringLiteral("Girard"),  QStringLiteral("Lemaire")};
const QStringList cities{QStringLiteral("Paris"),    QStringLiteral("Lyon"),      QStringLiteral("Marseille"),
                         QStringLiteral("Toulouse"), QStringLiteral("Nantes"),    QStringLiteral("Lille"),
                         QStringLiteral("Rennes"),   QStringLiteral("Strasbourg")};

// Decomposing first splits an accented letter into a plain one and a mark, and the mark is then
// dropped: "Éco" gives "ECO", where a plain filter would leave "CO". Four characters remain at
// most, so "Bleu" and "Bleu nuit" both give "BLEU"; callers append the id to keep the codes
// unique.
QString skuPart(const QString &text)
{
    QString out;
    const QString plain = text.normalized(QString::NormalizationForm_D);
    for (QChar c : plain)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out.append(c.toUpper());
    return out.left(4);
}

// The same folding as skuPart(), in lower case and at full length, for the name part of an email:
// "François" gives "francois".
QString asciiLower(const QString &text)
{
    QString out;
    const QString plain = text.normalized(QString::NormalizationForm_D);
    for (QChar c : plain)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out.append(c.toLower());
    return out;
}

// Spaces the records 37 minutes apart, with up to 599 seconds added from the generator. The
// addition is shorter than the step, so a higher index is a later moment: index 1 falls between
// 08:37:00 and 08:46:59 on the first day. It draws one number, which counts for the sequence of
// the callers.
QString dateFor(qint64 index, QRandomGenerator &random)
{
    const QDateTime base(QDate(2022, 1, 3), QTime(8, 0));
    return base.addSecs(index * 37 * 60 + random.bounded(600)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

// Fills the shop with count products, about one in five of them with variations, and returns the
// number of variations, not of products. The seed fixes the sequence of draws, so adding or moving
// a draw changes all that follows. It must not hold the mutex, because addProduct() and
// addVariation() take it.
int FakeShop::generateCatalogue(int count, qint64 firstId, quint32 seed)
{
    QRandomGenerator random(seed);
    // Variation ids follow the block of product ids, so the two never meet: 100 products from 1000
    // on take 1000 to 1099, and the variations begin at 1100. A second call needs a firstId beyond
    // the variations of the first.
    qint64 nextVariationId = firstId + count;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        const QString material = materials.at(random.bounded(int(materials.size())));
        const QString range = ranges.at(random.bounded(int(ranges.size())));
        // Eight in ten get the first diameter.
        const QString diameter = diameters.at(random.bounded(10) < 8 ? 0 : 1);
        const QString weight = weights.at(random.bounded(int(weights.size())));
        const QString created = dateFor(i, random);
        const bool variable = random.bounded(5) == 0;
        // From 14.00 to 43.99, in whole cents.
        const double price = 14.0 + random.bounded(3000) / 100.0;
        if (!variable) {
            const QString colour = colours.at(random.bounded(int(colours.size())));
            const QString name = QStringLiteral("%1 %2 %3 %4 %5").arg(material, range, colour, diameter, weight);
            const QString sku =
                QStringLiteral("%1-%2-%3-%4").arg(skuPart(material), skuPart(range), skuPart(colour)).arg(id);
            QJsonObject product = makeProduct(id, name, QStringLiteral("simple"), created, sku);
            product.insert(QStringLiteral("regular_price"), money(price));
            product.insert(QStringLiteral("price"), money(price));
            product.insert(QStringLiteral("stock_quantity"), random.bounded(200));
            // The last change falls 0 to 29 days after the creation, so sorting by "modified"
            // gives another order than sorting by "date".
            const QString modified = QDateTime::fromString(created, QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                         .addDays(random.bounded(30))
                                         .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            product.insert(QStringLiteral("date_modified"), modified);
            product.insert(QStringLiteral("date_modified_gmt"), gmtOf(modified));
            addProduct(product);
            continue;
        }
        const QString name = QStringLiteral("Filament %1 %2 %3 %4").arg(material, range, diameter, weight);
        // From 3 to 12. This stays below the 16 colours, so the options picked below do not repeat
        // within a product.
        const int variationCount = 3 + random.bounded(10);
        QStringList options;
        const int offset = random.bounded(int(colours.size()));
        // Takes neighbouring colours from a random start and wraps at the end: offset 14 with 4
        // variations takes entries 14, 15, 0 and 1.
        for (int v = 0; v < variationCount; ++v)
            options.append(colours.at((offset + v) % colours.size()));
        QJsonObject product = makeProduct(id, name, QStringLiteral("variable"), created,
                                          QStringLiteral("%1-%2-V%3").arg(skuPart(material), skuPart(range)).arg(id));
        QJsonArray variationIds;
        for (int v = 0; v < variationCount; ++v) {
            const qint64 variationId = nextVariationId++;
            variationIds.append(variationId);
            QJsonObject variation = makeVariation(variationId,
                                                  QStringLiteral("%1-%2-%3-%4")
                                                      .arg(skuPart(material), skuPart(range), skuPart(options.at(v)))
                                                      .arg(variationId),
                                                  created);
            variation.insert(QStringLiteral("regular_price"), money(price));
            variation.insert(QStringLiteral("price"), money(price));
            variation.insert(QStringLiteral("stock_quantity"), random.bounded(80));
            variation.insert(QStringLiteral("attributes"),
                             QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                    {QStringLiteral("name"), QStringLiteral("Couleur")},
                                                    {QStringLiteral("option"), options.at(v)}}});
            addVariation(id, variation);
            ++made;
        }
        // The product is completed and stored after its variations, because their ids are known
        // only once the loop has run.
        product.insert(QStringLiteral("variations"), variationIds);
        product.insert(QStringLiteral("attributes"),
                       QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                              {QStringLiteral("name"), QStringLiteral("Couleur")},
                                              {QStringLiteral("position"), 0},
                                              {QStringLiteral("visible"), true},
                                              {QStringLiteral("variation"), true},
                                              {QStringLiteral("options"), QJsonArray::fromStringList(options)}}});
        addProduct(product);
    }
    return made;
}

// Makes customers with French names and addresses. The id is part of the email, so two people of
// the same name still differ there.
void FakeShop::generateCustomers(int count, qint64 firstId, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        const QString first = firstNames.at(random.bounded(int(firstNames.size())));
        const QString last = lastNames.at(random.bounded(int(lastNames.size())));
        const QString email = QStringLiteral("%1.%2.%3@example.fr").arg(asciiLower(first), asciiLower(last)).arg(id);
        // About eight in ten are paying customers.
        QJsonObject customer = makeCustomer(id, email, random.bounded(10) < 8);
        customer.insert(QStringLiteral("first_name"), first);
        customer.insert(QStringLiteral("last_name"), last);
        const QString city = cities.at(random.bounded(int(cities.size())));
        // From 10000 to 94999, so the code has five digits without padding.
        const QString postcode = QString::number(10000 + random.bounded(85000));
        const QString street = QStringLiteral("%1 rue de la République").arg(1 + random.bounded(120));
        customer.insert(QStringLiteral("billing"),
                        address(first, last,
                                random.bounded(6) == 0 ? QStringLiteral("Atelier %1").arg(last) : QString(), street,
                                city, postcode, email,
                                QStringLiteral("06%1").arg(random.bounded(100000000), 8, 10, QLatin1Char('0'))));
        customer.insert(QStringLiteral("shipping"),
                        address(first, last, QString(), street, city, postcode, QString(), QString(), false));
        // Every third index is used, which puts the customers 111 minutes apart.
        customer.insert(QStringLiteral("date_created"), dateFor(i * 3, random));
        addCustomer(customer);
    }
}

// Makes orders from what the shop holds, so the catalogue and the customers have to be generated
// first. The same seed repeats the same orders only over the same records, as their numbers bound
// the draws. With no product the line and the amounts of makeOrder() stay. The mutex must not be
// held here: products(), customers(), variation() and addOrder() each take it.
void FakeShop::generateOrders(int count, qint64 firstId, quint32 seed)
{
    QRandomGenerator random(seed);
    const QList<QJsonObject> catalogue = products();
    const QList<QJsonObject> people = customers();
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        // About one order in four has no account. The empty record then gives customer_id 0, and
        // the addresses of makeOrder() stay. Without any customer the draw is skipped altogether.
        const QJsonObject customer =
            people.isEmpty() || random.bounded(4) == 0 ? QJsonObject() : people.at(random.bounded(int(people.size())));
        QJsonObject order = makeOrder(id, dateFor(i * 5, random), customer.value(QStringLiteral("id")).toInteger());
        if (!customer.isEmpty()) {
            order.insert(QStringLiteral("billing"), customer.value(QStringLiteral("billing")));
            order.insert(QStringLiteral("shipping"), customer.value(QStringLiteral("shipping")));
        }
        static const QStringList statuses{QStringLiteral("processing"), QStringLiteral("completed"),
                                          QStringLiteral("on-hold")};
        order.insert(QStringLiteral("status"), statuses.at(random.bounded(int(statuses.size()))));
        if (!catalogue.isEmpty()) {
            QJsonArray lines;
            double net = 0;
            const int lineCount = 1 + random.bounded(4);
            for (int l = 0; l < lineCount; ++l) {
                const QJsonObject product = catalogue.at(random.bounded(int(catalogue.size())));
                qint64 productId = product.value(QStringLiteral("id")).toInteger();
                qint64 variationId = 0;
                QString sku = product.value(QStringLiteral("sku")).toString();
                double price = product.value(QStringLiteral("price")).toString().toDouble();
                const QJsonArray variationIds = product.value(QStringLiteral("variations")).toArray();
                // A variable product has an empty price, read as 0, so the line takes the price
                // and the SKU of one of its variations. Should that variation not be in the shop,
                // the values of the product remain.
                if (!variationIds.isEmpty()) {
                    variationId = variationIds.at(random.bounded(int(variationIds.size()))).toInteger();
                    if (auto v = variation(productId, variationId)) {
                        sku = v->value(QStringLiteral("sku")).toString();
                        price = v->value(QStringLiteral("price")).toString().toDouble();
                    }
                }
                const int quantity = 1 + random.bounded(3);
                // Catalogue prices include 20 % of tax, so the net is the price divided by 1.2. A
                // price of 24.00 taken twice gives 40.00 net and 8.00 of tax.
                const double lineNet = price / 1.2 * quantity;
                const double lineTax = lineNet * 0.2;
                net += lineNet;
                // The line's id is the order's id times ten plus its position. At most four lines
                // are made, so the ids of neighbouring orders do not meet.
                lines.append(QJsonObject{
                    {QStringLiteral("id"), id * 10 + l},
                    {QStringLiteral("name"), product.value(QStringLiteral("name"))},
                    {QStringLiteral("product_id"), productId},
                    {QStringLiteral("variation_id"), variationId},
                    {QStringLiteral("quantity"), quantity},
                    {QStringLiteral("tax_class"), QString()},
                    {QStringLiteral("subtotal"), money(lineNet)},
                    {QStringLiteral("subtotal_tax"), money(lineTax)},
                    {QStringLiteral("total"), money(lineNet)},
                    {QStringLiteral("total_tax"), money(lineTax)},
                    {QStringLiteral("taxes"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                            {QStringLiteral("total"), money(lineTax)},
                                            {QStringLiteral("subtotal"), money(lineTax)}}}},
                    {QStringLiteral("meta_data"), QJsonArray()},
                    {QStringLiteral("sku"), sku},
                    {QStringLiteral("price"), price / 1.2},
                });
            }
            order.insert(QStringLiteral("line_items"), lines);
            // The sums use the unrounded net, not the rounded lines. With a net of 40.00 the cart
            // tax is 8.00, the total tax 8.83 with the 0.83 on shipping, and the total 48.00 plus
            // 5.00 of shipping, so 53.00.
            order.insert(QStringLiteral("cart_tax"), money(net * 0.2));
            order.insert(QStringLiteral("total_tax"), money(net * 0.2 + 0.83));
            order.insert(QStringLiteral("total"), money(net * 1.2 + 5.0));
        }
        addOrder(order);
    }
}

// ---------------------------------------------------------------------------
// Stock screen: products by include, a variation read through products/<id>,
// the two batch endpoints (at most 100 items, each item answered alone) and
// per-item errors on batch items and PUTs.

std::optional<QJsonObject> FakeShop::Impl::takeItemError(qint64 id)
{
    auto it = itemErrors.find(id);
    if (it == itemErrors.end() || it->times == 0)
        return std::nullopt;
    if (it->times > 0)
        --it->times;
    return QJsonObject{{QStringLiteral("code"), it->code},
                       {QStringLiteral("message"), it->message},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), 400}}}};
}

// Merges changes into a stored record the way the PUT branch of route() does: top-level fields are
// replaced, the id is kept, and the modification dates come from the server's clock.
void FakeShop::Impl::applyChanges(QJsonObject &target, const QJsonObject &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it.key() != QStringLiteral("id"))
            target.insert(it.key(), it.value());
    target.insert(QStringLiteral("date_modified"), nowText(false));
    target.insert(QStringLiteral("date_modified_gmt"), nowText(true));
}

// Answers the requests of the stock screen and returns nothing for all others, which route() then
// handles. It is called with the mutex held and therefore must not call anything that locks it.
std::optional<FakeShop::Impl::Answer> FakeShop::Impl::routeStock(const QString &method, const QStringList &parts,
                                                                 const httplib::Request &req)
{
    if (parts.value(0) != QStringLiteral("products"))
        return std::nullopt;
    auto idAt = [&parts](int i) -> std::optional<qint64> {
        if (i >= parts.size() || !isInteger(parts.at(i)))
            return std::nullopt;
        return parts.at(i).toLongLong();
    };
    // The parent of a variation id, when one holds it.
    auto parentOf = [this](qint64 id) -> std::optional<qint64> {
        for (auto it = variations.cbegin(); it != variations.cend(); ++it)
            if (it->contains(id))
                return it.key();
        return std::nullopt;
    };

    // products?include=1,2,3: products only, as WooCommerce's own list.
    if (method == QStringLiteral("GET") && parts.size() == 1 && req.has_param("include")) {
        const QStringList wanted = fromStd(req.get_param_value("include")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QList<QJsonObject> items;
        for (const QString &w : wanted) {
            if (!isInteger(w.trimmed()))
                continue;
            auto it = products.constFind(w.trimmed().toLongLong());
            // An id given twice yields one product. The order of the ids has no influence, as
            // list() sorts by date unless told otherwise.
            if (it != products.cend() && !items.contains(*it))
                items.append(*it);
        }
        return list(items, req, QStringLiteral("date"), QStringLiteral("desc"));
    }

    // products/<variation id>: the variation, as WooCommerce answers it there.
    if (method == QStringLiteral("GET") && parts.size() == 2 && idAt(1) && !products.contains(*idAt(1))) {
        const std::optional<qint64> parent = parentOf(*idAt(1));
        if (!parent)
            return std::nullopt;
        // A copy, so that type, parent_id and name go into the answer but not into the store. A
        // name of the variation's own is kept, otherwise the parent's is used.
        QJsonObject variation = variations.value(*parent).value(*idAt(1));
        variation.insert(QStringLiteral("type"), QStringLiteral("variation"));
        variation.insert(QStringLiteral("parent_id"), *parent);
        if (!variation.contains(QStringLiteral("name")))
            variation.insert(QStringLiteral("name"), products.value(*parent).value(QStringLiteral("name")));
        return json(variation);
    }

    // A PUT of an item that is to fail.
    if (method == QStringLiteral("PUT") && (parts.size() == 2 || parts.size() == 4)) {
        // The last part of the path is the item concerned: the product's id with two parts, the
        // variation's with four. The error is given before the item is looked up, so it also
        // applies to an id the shop does not hold, whereas the batch below checks that first.
        const std::optional<qint64> id = idAt(parts.size() - 1);
        if (id) {
            if (const std::optional<QJsonObject> error = takeItemError(*id)) {
                Answer answer;
                answer.status = 400;
                answer.body = QJsonDocument(*error).toJson(QJsonDocument::Compact);
                return answer;
            }
        }
        // The item is to succeed, so the PUT branch of route() makes the change.
        return std::nullopt;
    }

    const bool productsBatch = parts.size() == 2 && parts.at(1) == QStringLiteral("batch");
    const bool variationsBatch = parts.size() == 4 && idAt(1) && parts.at(2) == QStringLiteral("variations")
        && parts.at(3) == QStringLiteral("batch");
    if (method != QStringLiteral("POST") || (!productsBatch && !variationsBatch))
        return std::nullopt;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        Answer bad;
        bad.status = 400;
        bad.body = errorBody(QStringLiteral("rest_invalid_json"), QStringLiteral("Invalid JSON body passed."), 400);
        return bad;
    }
    const QJsonObject body = document.object();
    // A missing or mistyped list counts as empty. The limit applies to the sum of the three lists,
    // not to each of them, and is tested before anything is changed, so a batch that is too large
    // leaves the shop as it was.
    const qsizetype count = body.value(QStringLiteral("create")).toArray().size()
        + body.value(QStringLiteral("update")).toArray().size() + body.value(QStringLiteral("delete")).toArray().size();
    if (count > FakeShop::batchLimit) {
        Answer tooMany;
        tooMany.status = 413;
        tooMany.body = errorBody(
            QStringLiteral("rest_request_entity_too_large"),
            QStringLiteral("Unable to accept more than %1 items for this request.").arg(FakeShop::batchLimit), 413);
        return tooMany;
    }

    const QString invalidCode = productsBatch ? QStringLiteral("woocommerce_rest_product_invalid_id")
                                              : QStringLiteral("woocommerce_rest_product_variation_invalid_id");
    QJsonArray updated;
    const QJsonArray updates = body.value(QStringLiteral("update")).toArray();
    // Each item succeeds or fails alone: a failure is put at the item's place in the result, the
    // others are still applied, and the whole answer has status 200. The result so has as many
    // entries, in the same order, as the request. An id listed twice is changed twice, the second
    // time on top of the first.
    for (const QJsonValue &value : updates) {
        const QJsonObject changes = value.toObject();
        const qint64 id = changes.value(QStringLiteral("id")).toInteger(0);
        // The form of a failed item: its id and an "error" object with the fields of a normal
        // error. An item without an id is reported with id 0.
        auto itemError = [id](const QString &code, const QString &message) {
            return QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("error"),
                                QJsonObject{{QStringLiteral("code"), code},
                                            {QStringLiteral("message"), message},
                                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), 400}}}}}};
        };
        QJsonObject *target = nullptr;
        if (productsBatch) {
            // Each item is looked up anew. Only existing records are altered here and the mutex is
            // held, so the pointer stays good until the end of the round.
            auto it = products.find(id);
            if (it != products.end())
                target = &*it;
        } else {
            auto parent = variations.find(*idAt(1));
            if (parent != variations.end()) {
                auto it = parent->find(id);
                if (it != parent->end())
                    target = &*it;
            }
        }
        if (!target) {
            updated.append(itemError(invalidCode, QStringLiteral("Invalid ID.")));
            continue;
        }
        // Asked after the lookup, so an unknown id does not use up a failure.
        if (const std::optional<QJsonObject> error = takeItemError(id)) {
            QJsonObject failed{{QStringLiteral("id"), id}, {QStringLiteral("error"), *error}};
            updated.append(failed);
            continue;
        }
        applyChanges(*target, changes);
        updated.append(*target);
    }
    return json(QJsonObject{{QStringLiteral("create"), QJsonArray()},
                            {QStringLiteral("update"), updated},
                            {QStringLiteral("delete"), QJsonArray()}});
}

// A second call for the same id replaces the first, its remaining count included. The error
// applies to PUTs and to batch items, not to reads.
void FakeShop::addItemError(qint64 id, const QString &code, const QString &message, int times)
{
    std::lock_guard lock(d->mutex);
    d->itemErrors.insert(id, Impl::ItemError{code, message, times});
}

void FakeShop::clearItemErrors()
{
    std::lock_guard lock(d->mutex);
    d->itemErrors.clear();
}

// The path is the full one, with its leading slash. One below the API prefix would not be found,
// because route() looks here only for paths outside it.
void FakeShop::addFile(const QString &path, const QByteArray &content)
{
    std::lock_guard lock(d->mutex);
    d->files.insert(path, content);
}

// Hostile answers

std::optional<FakeShop::Hostile> FakeShop::Impl::takeHostile(const QString &path) const
{
    for (const Hostile &hostile : hostiles) {
        const bool matches = hostile.path == QStringLiteral("*")
            || (hostile.path.endsWith(QLatin1Char('*')) && path.startsWith(hostile.path.chopped(1)))
            || path == hostile.path;
        if (matches)
            return hostile;
    }
    return std::nullopt;
}

// Prepares the misbehaving answer for one rule. The caller must have released the mutex, since
// route() and sleepFor() take it. The streaming modes only install a callback here; httplib runs
// it after this function has returned, so the callbacks capture their numbers by value and nothing
// from the stack by reference.
void FakeShop::Impl::serveHostile(const Hostile &hostile, const httplib::Request &req, httplib::Response &res)
{
    // A JSON array of blanks: "[", blanks, "]".
    auto fill = [](qint64 offset, qint64 length, qint64 total) {
        std::string chunk(size_t(length), ' ');
        if (offset == 0 && length > 0)
            chunk.front() = '[';
        if (offset + length == total && length > 0)
            chunk.back() = ']';
        return chunk;
    };
    switch (hostile.mode) {
    case Hostile::Mode::HugeBody: {
        // At least 2 bytes, one for each bracket; with a single byte the closing bracket would
        // overwrite the opening one.
        const qint64 total = std::max<qint64>(2, hostile.bytes);
        res.status = 200;
        res.set_header("X-WP-Total", "1");
        auto write = [this, total, fill](qint64 offset, httplib::DataSink &sink) {
            // At most 64 KiB at a time, and the last piece takes the rest: a total of 100000 goes
            // out as 65536 and then 34464 bytes.
            const qint64 length = std::min<qint64>(64 * 1024, total - offset);
            const std::string chunk = fill(offset, length, total);
            // Returning false makes httplib give up the answer. This happens when the client has
            // gone or the shop is stopping, so an enormous body does not hold up stop().
            if (stopping || !sink.write(chunk.data(), chunk.size()))
                return false;
            hostileBytes += length;
            return true;
        };
        // Either the size is announced in Content-Length, so a client can refuse before reading,
        // or the body comes in chunks and the client learns the size only by counting.
        if (hostile.announceLength) {
            res.set_content_provider(
                size_t(total), "application/json",
                [write](size_t offset, size_t, httplib::DataSink &sink) { return write(qint64(offset), sink); });
        } else {
            res.set_chunked_content_provider("application/json",
                                             [write, total](size_t offset, httplib::DataSink &sink) {
                                                 // A chunked body has no length to end it, so the end
                                                 // has to be signalled through done().
                                                 if (qint64(offset) >= total) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return write(qint64(offset), sink);
                                             });
        }
        return;
    }
    case Hostile::Mode::Trickle: {
        const qint64 total = std::max<qint64>(2, hostile.bytes);
        // At least one millisecond. The whole answer lasts about bytes times interval: 600 bytes
        // at 100 ms take a minute, during which the client keeps receiving data and a timeout on
        // silence does not fire.
        const int interval = std::max(1, hostile.intervalMs);
        res.status = 200;
        res.set_header("X-WP-Total", "1");
        res.set_chunked_content_provider("application/json",
                                         [this, total, interval, fill](size_t offset, httplib::DataSink &sink) {
                                             if (qint64(offset) >= total) {
                                                 sink.done();
                                                 return true;
                                             }
                                             // The wait ends early when the shop stops, and the
                                             // test of stopping just after it then breaks off the
                                             // answer.
                                             sleepFor(interval);
                                             const std::string chunk = fill(qint64(offset), 1, total);
                                             if (stopping || !sink.write(chunk.data(), chunk.size()))
                                                 return false;
                                             ++hostileBytes;
                                             return true;
                                         });
        return;
    }
    case Hostile::Mode::HugeTotal: {
        // The real answer is used, credentials check included; only the totals are false.
        const Answer answer = route(fromStd(req.method), fromStd(req.path), req);
        res.status = answer.status;
        // The true totals are left out while copying because set_header() adds a header beside an
        // existing one of the same name instead of replacing it.
        for (const auto &header : answer.headers)
            if (header.first != QStringLiteral("X-WP-Total") && header.first != QStringLiteral("X-WP-TotalPages"))
                res.set_header(toStd(header.first).c_str(), toStd(header.second));
        // The text is sent as given, so it may also be something that is not a number. Both
        // headers get the same one.
        res.set_header("X-WP-Total", hostile.total.toStdString());
        res.set_header("X-WP-TotalPages", hostile.total.toStdString());
        res.set_content(answer.body.toStdString(), "application/json; charset=UTF-8");
        return;
    }
    case Hostile::Mode::EchoingNotFound: {
        // What a careless server or proxy does: it repeats what it was asked.
        const QString target = fromStd(req.target);
        // All six values go into one arg() call, which fills the places in a single pass. With
        // chained calls, a "%20" in the echoed target would be taken for a place to fill.
        const QString message = QStringLiteral("Aucune route ne correspond à %1%2 (clé %3, secret %4, encodés %5 %6)")
                                    .arg(QStringLiteral("http://%1:%2").arg(host).arg(boundPort.load()), target, key,
                                         secret, QString::fromLatin1(QUrl::toPercentEncoding(key)),
                                         QString::fromLatin1(QUrl::toPercentEncoding(secret)));
        res.status = 404;
        res.set_content(errorBody(QStringLiteral("rest_no_route"), message, 404).toStdString(),
                        "application/json; charset=UTF-8");
        return;
    }
    case Hostile::Mode::EndlessPages: {
        // Falls back for a missing, zero, negative or unreadable number, where list() would answer
        // 400: this mode has a page for any request.
        const auto number = [&req](const char *name, int fallback) {
            bool ok = false;
            const int value = req.has_param(name) ? fromStd(req.get_param_value(name)).toInt(&ok) : 0;
            return ok && value > 0 ? value : fallback;
        };
        const int perPage = std::min(number("per_page", 10), 100);
        const int page = number("page", 1);
        const QString path = fromStd(req.path);
        const QString type = req.has_param("type") ? fromStd(req.get_param_value("type")) : QStringLiteral("simple");
        QJsonArray items;
        for (int i = 0; i < perPage; ++i) {
            // With freshIds the ids go on from page to page: page 3 at 100 a page holds 201 to
            // 300. Without it each page repeats 1 to 100, as from a server that ignores the page
            // number. The cast comes before the multiplication, so a very high page number does
            // not overflow an int.
            const qint64 id = (hostile.freshIds ? qint64(page - 1) * perPage : 0) + i + 1;
            // One second per id, so the dates rise with the ids and a repeated id keeps its date.
            const QString date =
                QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(id).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            // The end of the path decides the kind of record; whatever is not a customer, order or
            // variation list gets products, of the type the request asked for.
            if (path.endsWith(QStringLiteral("/customers")))
                items.append(FakeShop::makeCustomer(id, QStringLiteral("sans-fin%1@example.fr").arg(id)));
            else if (path.endsWith(QStringLiteral("/orders")))
                items.append(FakeShop::makeOrder(id, date));
            else if (path.endsWith(QStringLiteral("/variations")))
                items.append(FakeShop::makeVariation(id, QStringLiteral("SF-%1").arg(id), date));
            else
                items.append(FakeShop::makeProduct(id, QStringLiteral("Produit sans fin %1").arg(id), type, date));
        }
        res.status = 200;
        // With no totalPages the answer has neither total header, and the client can only go by
        // the pages it receives. A text that is not a number is sent as it is, without a matching
        // X-WP-Total.
        if (!hostile.totalPages.isEmpty()) {
            res.set_header("X-WP-TotalPages", hostile.totalPages.toStdString());
            bool ok = false;
            const qint64 pages = hostile.totalPages.toLongLong(&ok);
            if (ok)
                res.set_header("X-WP-Total", std::to_string(pages * perPage));
        }
        res.set_content(QJsonDocument(items).toJson(QJsonDocument::Compact).toStdString(),
                        "application/json; charset=UTF-8");
        return;
    }
    case Hostile::Mode::RedirectElsewhere:
        res.status = 302;
        // A path ending in "*" loses that prefix: "/old*" sends "/old/x" to
        // location + "/x".
        {
            // The raw target includes the query, so the redirect carries the request's parameters
            // along, credentials among them when they were sent that way. With the pattern "*"
            // nothing is cut and the whole target follows the location.
            QString target = fromStd(req.target);
            if (hostile.path.endsWith(QLatin1Char('*')) && target.startsWith(hostile.path.chopped(1)))
                target = target.mid(hostile.path.size() - 1);
            res.set_header("Location", toStd(hostile.location + target));
        }
        res.set_content("", "text/plain");
        return;
    }
}

void FakeShop::addHostile(const Hostile &hostile)
{
    std::lock_guard lock(d->mutex);
    d->hostiles.append(hostile);
}

// Streams already under way keep their own copy of the rule and run to their end.
void FakeShop::clearHostile()
{
    std::lock_guard lock(d->mutex);
    d->hostiles.clear();
}

// Unlike start(), this refuses a running shop, since the address cannot change under an open
// socket and url() would then name the wrong one. The address is kept, so a later plain start()
// binds to it again.
bool FakeShop::startOn(const QString &address, int port)
{
    if (d->running)
        return false;
    d->host = address;
    return start(port);
}

// The total over all hostile streams since the shop was made; clearHostile() and resetCounts() do
// not set it back.
qint64 FakeShop::hostileBytesSent() const
{
    return d->hostileBytes;
}
