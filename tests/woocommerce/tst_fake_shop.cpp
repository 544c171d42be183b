/*
 * Exercises the FakeShop test server over real HTTP, so that other tests can rely on how it pages,
 * filters, refuses, fails and counts. Most tests share one shop, filled once in initTestCase();
 * init() then clears only faults, latency and counters, so a change made to a record stays for the
 * tests that follow. A test builds an address with url(), sends it through get() or send(), which
 * wait for the answer in a local event loop, and compares the copied Reply. Tests that load
 * folders, generate a catalogue or count unanswered requests build a shop of their own, which
 * leaves the shared one's figures untouched.
 */
#include "support/fake_shop.h"
#include "support/test_timing.h"
#include "support/woo_fixtures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrlQuery>

namespace {

// Holds copies of what the tests read from a finished answer, so the QNetworkReply can be released
// before they compare anything. The two header fields stay raw bytes and are empty when the header
// is absent, which is not the same as "0".
struct Reply {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when the connection ended without an HTTP answer, since the missing attribute
    // converts to 0.
    int status = 0;
    QByteArray body;
    QByteArray total;
    QByteArray totalPages;

    // A body that is not JSON gives a null document and so an empty object here; toArray() on that
    // is an empty array. An element count of 0 therefore proves nothing by itself, and paging()
    // compares the status first.
    QJsonValue json() const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
};

} // namespace

class TestFakeShop : public QObject {
    Q_OBJECT

private:
    // Shared by the whole run. The record tests depend on its exact content: products 1 to 250,
    // three variations under product 5, and no orders at all.
    FakeShop m_shop;
    // Declared after the shop, so it is destroyed before it and its client connections go first.
    QNetworkAccessManager m_network;

    // Credentials go in ahead of the other items, and countsRequestsPerPath() relies on
    // consumer_key being the first one. Passing false for credentials leaves them out, for tests
    // that send them in a header or want none.
    QUrl url(const QString &path, const QList<QPair<QString, QString>> &items = {}, bool credentials = true) const
    {
        QUrl u(m_shop.url() + QStringLiteral("/wp-json/wc/v3/") + path);
        QUrlQuery query;
        if (credentials) {
            query.addQueryItem(QStringLiteral("consumer_key"), m_shop.consumerKey());
            query.addQueryItem(QStringLiteral("consumer_secret"), m_shop.consumerSecret());
        }
        for (const auto &item : items)
            query.addQueryItem(item.first, item.second);
        u.setQuery(query);
        return u;
    }

    // Blocks the caller but keeps events running, which lets a shop living on the same thread
    // answer. The body is used only for verbs other than GET.
    Reply send(const QNetworkRequest &request, const QByteArray &verb = "GET", const QByteArray &body = {})
    {
        QNetworkRequest r(request);
        // An answer that does not come ends in an aborted reply after ten seconds. That still
        // emits finished, so the loop below cannot wait for ever. Latencies set through the shop
        // must stay well under this.
        r.setTransferTimeout(10000);
        QNetworkReply *reply = verb == "GET" ? m_network.get(r) : m_network.sendCustomRequest(r, verb, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        out.error = reply->error();
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.total = reply->rawHeader("X-WP-Total");
        out.totalPages = reply->rawHeader("X-WP-TotalPages");
        // Everything needed has been copied by now. The deletion itself waits for an event loop,
        // so the reply is not destroyed under its own signal handling.
        reply->deleteLater();
        return out;
    }

    Reply get(const QUrl &u) { return send(QNetworkRequest(u)); }

private slots:
    // Fills the shared shop before starting it. A failure here makes Qt Test skip all the test
    // functions, since none of them could get an answer.
    void initTestCase()
    {
        // Every fifth product is variable, which gives 50 variable and 200 simple ones, the totals
        // paging_data() expects. The creation minute is i % 60, so product 7 is made at 10:07, and
        // so are 67 and 127. Dates repeat, which is why the ordering tests sort by id.
        for (int i = 1; i <= 250; ++i)
            m_shop.addProduct(FakeShop::makeProduct(
                i, QStringLiteral("Produit %1").arg(i),
                i % 5 == 0 ? QStringLiteral("variable") : QStringLiteral("simple"),
                QStringLiteral("2024-01-01T10:00:00")
                    .replace(QStringLiteral("10:00"), QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'))),
                QStringLiteral("SKU-%1").arg(i)));
        // Product 5 is the first variable one. Its variations get the ids 1001 to 1003, clear of
        // the product ids, so a product id used as a variation id must be refused.
        for (int v = 1; v <= 3; ++v)
            m_shop.addVariation(5, FakeShop::makeVariation(1000 + v));
        QVERIFY(m_shop.start());
    }

    // Runs before each test function and before each data row, so a fault or a count left by one
    // cannot reach the next.
    void init()
    {
        m_shop.clearFaults();
        m_shop.setLatency(0);
        m_shop.resetCounts();
    }

    // The figures follow from the catalogue: 250 products at 100 a page make three pages, the last
    // with 50, and the 50 variable ones at 30 a page leave 20 on page two.
    void paging_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("total");
        QTest::addColumn<QByteArray>("totalPages");
        QTest::newRow("first of three") << QString() << 100 << 1 << 100 << QByteArray("250") << QByteArray("3");
        QTest::newRow("last, partial") << QString() << 100 << 3 << 50 << QByteArray("250") << QByteArray("3");
        // A page past the end is an empty list with status 200 that still announces the full
        // totals.
        QTest::newRow("past the end is empty") << QString() << 100 << 4 << 0 << QByteArray("250") << QByteArray("3");
        QTest::newRow("simple only") << QStringLiteral("simple") << 100 << 2 << 100 << QByteArray("200")
                                     << QByteArray("2");
        QTest::newRow("variable only") << QStringLiteral("variable") << 30 << 2 << 20 << QByteArray("50")
                                       << QByteArray("2");
        // A type no product has is not an error either: both totals come back as the text "0".
        QTest::newRow("unknown type") << QStringLiteral("grouped") << 10 << 1 << 0 << QByteArray("0")
                                      << QByteArray("0");
    }

    void paging()
    {
        QFETCH(QString, type);
        QFETCH(int, perPage);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(QByteArray, total);
        QFETCH(QByteArray, totalPages);
        QList<QPair<QString, QString>> items{{QStringLiteral("per_page"), QString::number(perPage)},
                                             {QStringLiteral("page"), QString::number(page)}};
        // The parameter is left out when the row has no type, rather than sent blank, so these
        // rows cover the unfiltered list.
        if (!type.isEmpty())
            items.append({QStringLiteral("type"), type});
        const Reply reply = get(url(QStringLiteral("products"), items));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().toArray().size(), count);
        QCOMPARE(reply.total, total);
        QCOMPARE(reply.totalPages, totalPages);
        for (const QJsonValue &p : reply.json().toArray())
            if (!type.isEmpty())
                QCOMPARE(p.toObject().value(QStringLiteral("type")).toString(), type);
    }

    // Descending by id, a page of three holds 250, 249 and 248. Ascending with two a page, page
    // one holds 1 and 2, so page two has to start at 3.
    void orderingAndFilters()
    {
        Reply reply = get(url(QStringLiteral("products"),
                              {{QStringLiteral("orderby"), QStringLiteral("id")},
                               {QStringLiteral("order"), QStringLiteral("desc")},
                               {QStringLiteral("per_page"), QStringLiteral("3")}}));
        QJsonArray list = reply.json().toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("id")).toInt(), 250);
        QCOMPARE(list.at(2).toObject().value(QStringLiteral("id")).toInt(), 248);

        reply = get(url(QStringLiteral("products"),
                        {{QStringLiteral("orderby"), QStringLiteral("id")},
                         {QStringLiteral("order"), QStringLiteral("asc")},
                         {QStringLiteral("per_page"), QStringLiteral("2")},
                         {QStringLiteral("page"), QStringLiteral("2")}}));
        list = reply.json().toArray();
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("id")).toInt(), 3);

        reply = get(url(QStringLiteral("products"), {{QStringLiteral("sku"), QStringLiteral("SKU-42")}}));
        list = reply.json().toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).toObject().value(QStringLiteral("id")).toInt(), 42);

        // An ordering the shop does not know is refused with 400 instead of being ignored.
        reply = get(url(QStringLiteral("products"), {{QStringLiteral("orderby"), QStringLiteral("popularité")}}));
        QCOMPARE(reply.status, 400);
    }

    // The limits 1 and 100 are accepted. A value outside them, or one that is no number, is
    // refused with 400; it is not lowered to the nearest limit.
    void perPageIsCappedAsWooCommerceDoes_data()
    {
        QTest::addColumn<QString>("perPage");
        QTest::addColumn<int>("status");
        QTest::newRow("100") << QStringLiteral("100") << 200;
        QTest::newRow("1") << QStringLiteral("1") << 200;
        QTest::newRow("101") << QStringLiteral("101") << 400;
        QTest::newRow("0") << QStringLiteral("0") << 400;
        QTest::newRow("text") << QStringLiteral("dix") << 400;
    }

    void perPageIsCappedAsWooCommerceDoes()
    {
        QFETCH(QString, perPage);
        QFETCH(int, status);
        const Reply reply = get(url(QStringLiteral("products"), {{QStringLiteral("per_page"), perPage}}));
        QCOMPARE(reply.status, status);
        if (status == 400)
            QCOMPARE(reply.json().toObject().value(QStringLiteral("code")).toString(),
                     QStringLiteral("rest_invalid_param"));
    }

    // The code column is blank for accepted rows, where it is not compared. Wrong credentials and
    // absent ones must give two different codes.
    void authentication_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("basic");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("query") << m_shop.consumerKey() << m_shop.consumerSecret() << false << 200 << QString();
        QTest::newRow("basic") << m_shop.consumerKey() << m_shop.consumerSecret() << true << 200 << QString();
        QTest::newRow("wrong key") << QStringLiteral("ck_autre") << m_shop.consumerSecret() << false << 401
                                   << QStringLiteral("woocommerce_rest_authentication_error");
        QTest::newRow("wrong secret, basic") << m_shop.consumerKey() << QStringLiteral("cs_autre") << true << 401
                                             << QStringLiteral("woocommerce_rest_authentication_error");
        // With basic set and a blank key, authentication() adds neither a header nor a query, so
        // the request goes out with no credentials at all.
        QTest::newRow("none") << QString() << QString() << true << 401
                              << QStringLiteral("woocommerce_rest_cannot_view");
    }

    // Asks for the orders because reading them needs credentials. The shared shop has none, but an
    // empty list still answers 200.
    void authentication()
    {
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(bool, basic);
        QFETCH(int, status);
        QFETCH(QString, code);
        QUrl u = url(QStringLiteral("orders"), {}, false);
        QNetworkRequest request(u);
        if (basic && !key.isEmpty())
            request.setRawHeader("Authorization", "Basic " + (key + QLatin1Char(':') + secret).toUtf8().toBase64());
        // The request was built from an address without credentials, so the new address has to be
        // set on it again once the query is added.
        if (!basic) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("consumer_key"), key);
            query.addQueryItem(QStringLiteral("consumer_secret"), secret);
            u.setQuery(query);
            request.setUrl(u);
        }
        const Reply reply = send(request);
        QCOMPARE(reply.status, status);
        // An error body must carry a code, a message that is not blank, and the status repeated
        // under data, the shape a client reads its failure text from.
        if (status == 401) {
            const QJsonObject error = reply.json().toObject();
            QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
            QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
            QCOMPARE(error.value(QStringLiteral("data")).toObject().value(QStringLiteral("status")).toInt(), 401);
        }
    }

    // Separates records that exist from those that don't. Product 5 owns variation 1002, but 1 is
    // only a product id, so asking for it as a variation gives 404.
    void singleRecordsAndVariations()
    {
        Reply reply = get(url(QStringLiteral("products/7")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Produit 7"));
        QCOMPARE(get(url(QStringLiteral("products/9999"))).status, 404);
        QCOMPARE(get(url(QStringLiteral("orders/1"))).status, 404);

        reply =
            get(url(QStringLiteral("products/5/variations"), {{QStringLiteral("per_page"), QStringLiteral("100")}}));
        QCOMPARE(reply.json().toArray().size(), 3);
        QCOMPARE(reply.total, QByteArray("3"));
        QCOMPARE(get(url(QStringLiteral("products/5/variations/1002"))).status, 200);
        QCOMPARE(get(url(QStringLiteral("products/5/variations/1"))).status, 404);
    }

    // Changes variation 1001 in the shared shop for the rest of the run. A later test must not
    // count on the stock or price it had at first.
    void putUpdatesTheHeldRecord()
    {
        QNetworkRequest request(url(QStringLiteral("products/5/variations/1001"), {}, false));
        request.setRawHeader(
            "Authorization",
            "Basic " + (m_shop.consumerKey() + QLatin1Char(':') + m_shop.consumerSecret()).toUtf8().toBase64());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        Reply reply = send(request, "PUT", R"({"stock_quantity": 42, "regular_price": "19.90"})");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().toObject().value(QStringLiteral("stock_quantity")).toInt(), 42);
        // Reads the record straight from the shop, so an answer that only echoed the sent fields
        // without storing them would fail here.
        const auto held = m_shop.variation(5, 1001);
        QVERIFY(held);
        QCOMPARE(held->value(QStringLiteral("regular_price")).toString(), QStringLiteral("19.90"));

        QNetworkRequest missing(url(QStringLiteral("products/9999"), {}, false));
        missing.setRawHeader("Authorization", request.rawHeader("Authorization"));
        QCOMPARE(send(missing, "PUT", R"({"stock_quantity": 1})").status, 404);
        // The address and credentials are the ones accepted above, so the 400 can only come from
        // the unreadable body.
        reply = send(request, "PUT", "pas du JSON");
        QCOMPARE(reply.status, 400);
    }

    // Goes through the kinds of fault in turn: a status, a path pattern, a broken body, a cut
    // connection and a delay. Faults add up until cleared, so each one uses a path the others
    // don't match.
    void faults()
    {
        FakeShop::Fault error;
        error.path = QStringLiteral("/wp-json/wc/v3/products");
        error.query = {{QStringLiteral("page"), QStringLiteral("2")}};
        error.status = 500;
        error.times = 1;
        m_shop.addFault(error);
        // Page 1 does not match the fault's query, so it neither fails nor uses up its single
        // turn. The first request for page 2 takes the 500 and the second is answered normally.
        QCOMPARE(get(url(QStringLiteral("products"), {{QStringLiteral("page"), QStringLiteral("1")}})).status, 200);
        Reply reply = get(url(QStringLiteral("products"), {{QStringLiteral("page"), QStringLiteral("2")}}));
        QCOMPARE(reply.status, 500);
        QVERIFY(reply.json().toObject().contains(QStringLiteral("code")));
        QCOMPARE(get(url(QStringLiteral("products"), {{QStringLiteral("page"), QStringLiteral("2")}})).status, 200);

        FakeShop::Fault busy;
        // The trailing star covers the list and what lies below it. Order 3 does not exist, so
        // without the fault the second request would give 404 and not 429.
        busy.path = QStringLiteral("/wp-json/wc/v3/orders*");
        busy.status = 429;
        m_shop.addFault(busy);
        QCOMPARE(get(url(QStringLiteral("orders"))).status, 429);
        QCOMPARE(get(url(QStringLiteral("orders/3"))).status, 429);

        FakeShop::Fault malformed;
        malformed.path = QStringLiteral("/wp-json/wc/v3/customers");
        // The status stays 200 and only the body is broken, the case a client that looks at the
        // status alone would miss.
        malformed.malformed = true;
        m_shop.addFault(malformed);
        reply = get(url(QStringLiteral("customers")));
        QCOMPARE(reply.status, 200);
        QJsonParseError parseError;
        QJsonDocument::fromJson(reply.body, &parseError);
        QVERIFY(parseError.error != QJsonParseError::NoError);

        FakeShop::Fault drop;
        drop.path = QStringLiteral("/wp-json/wc/v3/taxes");
        drop.drop = true;
        m_shop.addFault(drop);
        reply = get(url(QStringLiteral("taxes")));
        QVERIFY(reply.error != QNetworkReply::NoError);

        m_shop.clearFaults();
        FakeShop::Fault slow;
        slow.path = QStringLiteral("/wp-json/wc/v3/products/7");
        slow.latencyMs = 300;
        m_shop.addFault(slow);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(get(url(QStringLiteral("products/7"))).status, 200);
        // Only a lower bound is checked, so a slow machine cannot make this fail.
        QVERIFY(timer.elapsed() >= 300);
    }

    // Counting goes by path without the query, so pages 1 and 2 of the products add up under one
    // path. The log keeps the order of arrival, and index 1 is the request for page 2.
    void countsRequestsPerPath()
    {
        get(url(QStringLiteral("products")));
        get(url(QStringLiteral("products"), {{QStringLiteral("page"), QStringLiteral("2")}}));
        get(url(QStringLiteral("customers")));
        QCOMPARE(m_shop.requestCount(), 3);
        QCOMPARE(m_shop.requestCount(QStringLiteral("/wp-json/wc/v3/products")), 2);
        QCOMPARE(m_shop.requestCount(QStringLiteral("/wp-json/wc/v3/customers")), 1);
        const auto requests = m_shop.requests();
        QCOMPARE(requests.at(1).queryValue(QStringLiteral("page")), QStringLiteral("2"));
        QCOMPARE(requests.at(1).query.at(0).first, QStringLiteral("consumer_key"));
    }

    // Served in turn, four answers of 200 ms would take 800 ms, more than the 700 allowed. Both
    // figures go through the same test_timing helper. Qt opens up to six connections per host, so
    // four requests can leave together.
    void concurrentRequestsAreServedTogether()
    {
        m_shop.setLatency(test_timing::ms(200));
        QElapsedTimer timer;
        timer.start();
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 4; ++i)
            replies.append(m_network.get(QNetworkRequest(url(QStringLiteral("products/%1").arg(i + 1)))));
        int finished = 0;
        QEventLoop loop;
        // The callbacks run on this thread inside loop.exec(), so a plain counter captured by
        // reference is enough.
        for (QNetworkReply *reply : replies)
            connect(reply, &QNetworkReply::finished, &loop, [&] {
                if (++finished == 4)
                    loop.quit();
            });
        loop.exec();
        QVERIFY2(timer.elapsed() < test_timing::ms(700), "four requests of 200 ms each were served one after another");
        QCOMPARE(m_shop.maxConcurrentRequests(), 4);
        qDeleteAll(replies);
    }

    // Uses a shop of its own, because the fixture records would upset the counts of the shared
    // one.
    void loadsTheFixtureFolder()
    {
        FakeShop shop;
        QString error;
        QVERIFY2(shop.loadFolder(woofixtures::ownFolder(), &error), qPrintable(error));
        QCOMPARE(shop.products().size(), 2);
        QVERIFY(shop.product(4101));
        QVERIFY(shop.product(4120));
        // The older shop's variation finds its parent by its "up" link, the
        // newer one by its "parent_id".
        QCOMPARE(shop.variations(4120).size(), 2);
        QVERIFY(shop.variation(4120, 4121));
        QVERIFY(shop.variation(4120, 4122));
        QCOMPARE(shop.orders().size(), 4);
        QCOMPARE(shop.customers().size(), 1);
        QCOMPARE(shop.customers().first().value(QStringLiteral("id")).toInteger(), 17);

        // Taxes, tax classes and settings are served as recorded.
        QVERIFY(shop.start());
        // Builds the address by hand since url() always points at the shared shop. It returns only
        // the JSON, so the status is written as a warning to explain a comparison that fails
        // later.
        const auto served = [&](const QString &path) {
            QUrl u(shop.url() + QStringLiteral("/wp-json/wc/v3/") + path);
            u.setQuery(QUrlQuery{{QStringLiteral("consumer_key"), shop.consumerKey()},
                                 {QStringLiteral("consumer_secret"), shop.consumerSecret()}});
            const Reply reply = get(u);
            if (reply.status != 200)
                qWarning("%s answered %d", qPrintable(path), reply.status);
            return reply.json();
        };
        const QJsonArray taxes = served(QStringLiteral("taxes")).toArray();
        QCOMPARE(taxes.size(), 2);
        QCOMPARE(taxes.at(1).toObject().value(QStringLiteral("rate")).toString(), QStringLiteral("5.5000"));
        QCOMPARE(served(QStringLiteral("taxes/classes")).toArray().size(), 3);
        QCOMPARE(served(QStringLiteral("settings/tax/woocommerce_prices_include_tax"))
                     .toObject()
                     .value(QStringLiteral("value"))
                     .toString(),
                 QStringLiteral("yes"));
        QCOMPARE(served(QStringLiteral("settings/general/woocommerce_currency"))
                     .toObject()
                     .value(QStringLiteral("value"))
                     .toString(),
                 QStringLiteral("EUR"));

        // A folder that does not exist must be reported by the return value.
        QVERIFY(!shop.loadFolder(QStringLiteral("/nonexistent-folder"), &error));
    }

    // The ids below are those in the public example files, so the test changes with the content of
    // that folder.
    void publicExamplesAreServed()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        FakeShop shop;
        QString error;
        QVERIFY2(shop.loadFolder(woofixtures::publicFolder(), &error), qPrintable(error));
        QVERIFY(shop.product(794));
        QVERIFY(shop.product(799));
        QVERIFY(shop.variation(22, 732));
        QCOMPARE(shop.orders().size(), 1);
        QCOMPARE(shop.customers().size(), 1);
    }

    // Sends one request answered whole and one cut by the fault, both held by a latency of 150 ms,
    // and checks that waiting covers the two. It needs its own shop, because the counts must
    // contain nothing else.
    void waitsUntilEveryRequestIsAnswered()
    {
        FakeShop shop;
        QVERIFY(shop.start());
        shop.addProduct(FakeShop::makeProduct(1, QStringLiteral("Bobine")));
        shop.setLatency(150);
        FakeShop::Fault fault;
        fault.path = QStringLiteral("*");
        fault.drop = true;
        // Limits the star path to requests carrying coupe=1; the request with coupe=0 goes through
        // untouched.
        fault.query = {{QStringLiteral("coupe"), QStringLiteral("1")}};
        shop.addFault(fault);
        QNetworkAccessManager network;
        int finished = 0;
        for (const QString &cut : {QStringLiteral("0"), QStringLiteral("1")}) {
            QUrl u(shop.url() + QStringLiteral("/wp-json/wc/v3/products/1"));
            u.setQuery(QUrlQuery{{QStringLiteral("consumer_key"), shop.consumerKey()},
                                 {QStringLiteral("consumer_secret"), shop.consumerSecret()},
                                 {QStringLiteral("coupe"), cut}});
            QNetworkReply *reply = network.get(QNetworkRequest(u));
            connect(reply, &QNetworkReply::finished, reply, [&finished, reply] {
                ++finished;
                reply->deleteLater();
            });
        }
        QTRY_COMPARE(shop.requestCount(), 2);
        QCOMPARE(shop.unansweredRequests(), 2); // held by the latency
        // Both answers, the whole one and the one cut short, reach the client.
        QVERIFY(shop.waitUntilAnswered());
        QCOMPARE(shop.unansweredRequests(), 0);
        // Compared directly and not polled: when the wait returns, the client's finished signals
        // must already have run.
        QCOMPARE(finished, 2);
        // The shop's own check request is not logged.
        QCOMPARE(shop.requestCount(), 2);
        // Waiting with nothing pending succeeds as well and leaves the request count as it was.
        QVERIFY(shop.waitUntilAnswered());
        QCOMPARE(shop.requestCount(), 2);
    }

    // Checks that a generated catalogue agrees with itself: the ids listed in each variable
    // product must be as many as the variations held for it. The number of variable products is
    // only bounded, between 51 and 199 out of 500.
    void generatesACatalogue()
    {
        FakeShop shop;
        const int variations = shop.generateCatalogue(500);
        QCOMPARE(shop.products().size(), 500);
        QVERIFY(variations > 200);
        int variable = 0;
        for (const QJsonObject &p : shop.products()) {
            if (p.value(QStringLiteral("type")).toString() != QStringLiteral("variable"))
                continue;
            ++variable;
            const qint64 id = p.value(QStringLiteral("id")).toInteger();
            QCOMPARE(shop.variations(id).size(), p.value(QStringLiteral("variations")).toArray().size());
        }
        QVERIFY(variable > 50 && variable < 200);
    }
};

// The class is declared in this source file, so the moc output has to be included after it for the
// program to link.
WOO_FIXTURES_TEST_MAIN(TestFakeShop)
#include "tst_fake_shop.moc"
