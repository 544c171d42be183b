#pragma once

#include "records/store_configuration.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// A WooCommerce shop held in memory and served over plain HTTP on 127.0.0.1.
// It speaks the REST conventions of /wp-json/wc/v3/ that the program uses
// (products, variations, orders, customers, taxes, settings; paging with
// X-WP-Total and X-WP-TotalPages; consumer key and secret from the query or a
// Basic header) and can inject faults per path. Records are kept as JSON
// objects, so a test serves exactly the JSON it gives.
//
// Every member may be called from any thread while the server runs.
class FakeShop {
public:
    // A fault applied to the requests that match its path and query items.
    struct Fault {
        // Exact request path (e.g. "/wp-json/wc/v3/products"), or a prefix
        // followed by "*"; "*" alone matches every path.
        QString path;
        // Query items that must all be present with these values.
        QMap<QString, QString> query;
        // Extra delay before the answer.
        int latencyMs = 0;
        // Answer this status instead of the data (0: no status fault).
        int status = 0;
        // Body of the faulted answer; empty gives a WooCommerce-like error
        // object for a status fault, and a cut-off JSON text when malformed.
        QByteArray body;
        // Answer 200 with a body that is not the expected JSON.
        bool malformed = false;
        // Close the connection after the headers, before the body.
        bool drop = false;
        // Number of matching requests to fault; -1 for all of them.
        int times = -1;
        // The real answer without its "X-WP-Total" and "X-WP-TotalPages".
        bool withoutTotals = false;
        // When not empty: the real answer with this "X-WP-Total" value, or
        // this "X-WP-TotalPages" value, in place of the true one.
        QByteArray totalValue = {};
        QByteArray totalPagesValue = {};
    };

    // One request as the shop received it.
    struct Request {
        QString method;
        QString path;
        QList<QPair<QString, QString>> query;
        QByteArray authorization;
        QByteArray body;

        QString queryValue(const QString &name) const;
    };

    explicit FakeShop(const QString &consumerKey = QStringLiteral("ck_test"),
                      const QString &consumerSecret = QStringLiteral("cs_test"));
    ~FakeShop();
    FakeShop(const FakeShop &) = delete;
    FakeShop &operator=(const FakeShop &) = delete;

    // Binds 127.0.0.1 (port 0: any free port) and serves from a thread of its
    // own. Returns false when the port cannot be bound. The port is bound
    // before this returns, so requests may be sent at once.
    bool start(int port = 0);
    void stop();
    // Blocks until the server stops.
    void wait();
    bool isRunning() const;
    int port() const;
    // "http://127.0.0.1:<port>"
    QString url() const;
    QString consumerKey() const;
    QString consumerSecret() const;
    // A complete shop configuration pointing at this server.
    WooStoreConfiguration storeConfiguration(const QString &id = QStringLiteral("shop"),
                                             const QString &codeNamespace = QString()) const;

    // Catalogue. Objects are stored as given, keyed by their "id".
    void addProduct(const QJsonObject &product);
    void addVariation(qint64 parentId, const QJsonObject &variation);
    void addOrder(const QJsonObject &order);
    void addCustomer(const QJsonObject &customer);
    void addTax(const QJsonObject &tax);
    void setTaxClasses(const QJsonArray &classes);
    // A setting of a group ("general", "tax", ...), keyed by its "id".
    void addSetting(const QString &group, const QJsonObject &setting);
    void clear();

    std::optional<QJsonObject> product(qint64 id) const;
    std::optional<QJsonObject> variation(qint64 parentId, qint64 id) const;
    QList<QJsonObject> products() const;
    QList<QJsonObject> variations(qint64 parentId) const;
    QList<QJsonObject> orders() const;
    QList<QJsonObject> customers() const;

    // Reads every *.json file of a folder. The file name says what it holds:
    // "product*", "variation*", "order*", "customer*", "tax-classes*",
    // "tax*", "setting*"; a file holds one object or an array of objects. A
    // variation's parent comes from its "parent_id", or else from its
    // "_links.up" address. Returns false with a message on the first
    // unreadable file.
    bool loadFolder(const QString &folder, QString *error = nullptr);
    // Reads one JSON file (object or array); nothing when unreadable.
    static std::optional<QJsonValue> readJsonFile(const QString &path, QString *error = nullptr);

    // A made-up filament catalogue of `count` products (about one in five
    // variable, with 3 to 12 variations each), ids from firstId upwards,
    // creation dates rising with the id. Variations take ids after the
    // products. Returns the number of variations made.
    int generateCatalogue(int count, qint64 firstId = 1000, quint32 seed = 1);
    // Made-up customers and orders (orders refer to the stored products).
    void generateCustomers(int count, qint64 firstId = 1, quint32 seed = 2);
    void generateOrders(int count, qint64 firstId = 5000, quint32 seed = 3);

    // Helpers that build small, valid records for tests.
    static QJsonObject makeProduct(qint64 id, const QString &name, const QString &type = QStringLiteral("simple"),
                                   const QString &dateCreated = QString(), const QString &sku = QString());
    static QJsonObject makeVariation(qint64 id, const QString &sku = QString(), const QString &dateCreated = QString());
    static QJsonObject makeOrder(qint64 id, const QString &dateCreated, qint64 customerId = 0);
    static QJsonObject makeCustomer(qint64 id, const QString &email, bool payingCustomer = true);

    // Faults and latency.
    void setLatency(int milliseconds);
    void addFault(const Fault &fault);
    void clearFaults();

    // Counts of the requests served (every request that reached the shop,
    // faulted ones included).
    int requestCount() const;
    int requestCount(const QString &path) const;
    QList<Request> requests() const;
    // Requests received whose answer has not been written out yet (latency
    // and faults included).
    int unansweredRequests() const;
    // Runs the event loop until every request received has been answered and
    // the client has had the answers: nothing left unanswered, a request of
    // the caller's own (not logged, counted or faulted) sent after them has
    // come back, the global thread pool is idle and the events posted are
    // delivered; again while that brought further requests. For the GUI
    // thread of a test. False when timeoutMs passed first.
    bool waitUntilAnswered(int timeoutMs = 15000) const;
    // Highest number of requests handled at the same time.
    int maxConcurrentRequests() const;
    void resetCounts();

    // ---- Stock screen: batch endpoints and per-item errors.
    // products/batch and products/<parent>/variations/batch take at most this
    // many items (create, update and delete together); more answer 413.
    static constexpr int batchLimit = 100;
    // Updates of this product or variation id fail: a batch item answers
    // {"id", "error": {code, message}}, a PUT answers 400 with the error.
    // times: how many updates fail (-1: all).
    void addItemError(qint64 id, const QString &code, const QString &message, int times = -1);
    void clearItemErrors();
    // A file served as it is at this path outside the API (product images).
    void addFile(const QString &path, const QByteArray &content);

    // ---- Hostile answers ----------------------------------------------------
    // Answers no real shop gives, to try the bounds of the program's shop
    // request path: bodies too large or too slow, impossible totals, pages
    // that echo the credentials, redirects to another host. Checked before
    // the faults above; a matching request is logged like any other.
    struct Hostile {
        enum class Mode {
            // `bytes` of a JSON array of blanks, streamed: never held in memory.
            HugeBody,
            // A JSON array of blanks sent one byte every `intervalMs`.
            Trickle,
            // The real answer, with "X-WP-Total" set to `total`.
            HugeTotal,
            // Status 404 whose message repeats the request target and the
            // shop's key and secret.
            EchoingNotFound,
            // Status 302 to `location` followed by the request path and query
            // (a path ending in "*" loses that prefix on the way).
            RedirectElsewhere,
            // Every page asked is full: `per_page` made-up records of the
            // listing (products, variations, orders, customers), the same ids
            // on every page unless `freshIds`; "X-WP-TotalPages" is
            // `totalPages` when given, and not sent otherwise.
            EndlessPages,
        };
        Mode mode = Mode::HugeBody;
        // As Fault::path.
        QString path = QStringLiteral("*");
        qint64 bytes = 200LL * 1024 * 1024;
        // HugeBody: announce the length (else the body is sent chunked).
        bool announceLength = true;
        int intervalMs = 1000;
        QByteArray total = QByteArrayLiteral("1000000000000");
        QString location;
        bool freshIds = false;
        QByteArray totalPages;
    };
    void addHostile(const Hostile &hostile);
    void clearHostile();
    // Like start(), on another loopback address (e.g. "127.0.0.2"); url()
    // then names that address.
    bool startOn(const QString &address, int port = 0);
    // Bytes of hostile bodies written to clients so far.
    qint64 hostileBytesSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
