/*
 * Runs NetworkManager against local FakeShop servers and checks three things for each load: the
 * list it publishes, the requests the shop received and the lines written to the log. init() gives
 * each test a fresh shop, settings, store and client, and a test then builds its manager on
 * references to these, so the manager has to go before them. A load starts with one of the charger
 * calls and runs through the event loop. Products and orders are over when estCharge() turns
 * false, customers when clientWooCharge() does. A LogTail is created just before the step whose
 * lines are compared.
 */
#include "cogilog/pg_test_env.h"
#include "shop_test_support.h"
#include "store/database_manager.h"
#include "support/fake_shop.h"
#include "support/process_memory.h"
#include "support/test_timing.h"
#include "support/woo_fixtures.h"
#include "woocommerce/network_manager.h"
#include "woocommerce/shop_client.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Paths as the shop logs them, without host or query. The same text is used to place a fault and
// to count requests, so the two always speak of the same address.
const QString productsPath = QStringLiteral("/wp-json/wc/v3/products");
const QString ordersPath = QStringLiteral("/wp-json/wc/v3/orders");
const QString customersPath = QStringLiteral("/wp-json/wc/v3/customers");

QString variationsPath(qint64 parent)
{
    return productsPath + QStringLiteral("/%1/variations").arg(parent);
}

// Without a date, the products share one creation date. Tests that expect results such as {2, 1}
// or {5, 4} depend on that tie, which is settled by the higher id.
QJsonObject simpleProduct(qint64 id, const QString &created = QString())
{
    return FakeShop::makeProduct(id, QStringLiteral("Filament %1").arg(id), QStringLiteral("simple"),
                                 created.isEmpty() ? QStringLiteral("2024-01-01T10:00:00") : created,
                                 QStringLiteral("SKU-%1").arg(id));
}

// Keeps the order of the list, so that a comparison covers the sorting as well as the content.
QList<qint64> ids(const QList<ProduitsWoo> &list)
{
    QList<qint64> out;
    for (const ProduitsWoo &p : list)
        out.append(p.id);
    return out;
}

// Adds a variable product with `count` variations, ids from firstVariation.
void addVariable(FakeShop &shop, qint64 id, int count, qint64 firstVariation)
{
    shop.addProduct(
        FakeShop::makeProduct(id, QStringLiteral("Filament variable %1").arg(id), QStringLiteral("variable")));
    // Ids are consecutive: three variations from 200 are 200, 201 and 202. They share a date in
    // 2023, older than the default of the simple products, and so sort after them. A count of 0
    // leaves a parent with none.
    for (int i = 0; i < count; ++i)
        shop.addVariation(id,
                          FakeShop::makeVariation(firstVariation + i, QStringLiteral("V-%1").arg(firstVariation + i),
                                                  QStringLiteral("2023-06-01T08:00:00")));
}

// Gives one entry per request, in the order the shop logged them. The path must match exactly, so
// requests for the variations below a product are not mixed with those for the product list.
QStringList requestedValues(const FakeShop &shop, const QString &path, const QString &name)
{
    QStringList out;
    const auto requests = shop.requests();
    for (const auto &r : requests)
        if (r.path == path)
            out.append(r.queryValue(name));
    return out;
}

} // namespace

// Counts the signals of the objects it watches once started, by name. It
// outlives what it watches, so a signal sent during or after a destruction
// is seen too.
class SignalCounter : public QObject {
    Q_OBJECT

public:
    // Connects every signal the object's class declares (its own, not QObject's).
    void watch(QObject &object)
    {
        const QMetaObject *meta = object.metaObject();
        // Connecting signals found at run time needs the slot as a QMetaMethod too. The slot takes
        // no argument, which makes it fit a signal of whatever signature.
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("seen()"));
        // Starts after QObject's own methods. Otherwise destroyed() would be connected as well,
        // and each destruction would count as a signal.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                connect(&object, method, this, slot);
        }
    }
    // Connections are made earlier by watch(), and signals sent before this call are ignored. A
    // test can thus start loads first and count only from a chosen moment.
    void start() { m_started = true; }
    QStringList signalsSeen() const { return m_seen; }

private slots:
    void seen()
    {
        // sender() can be null once the object is going away. The signal is then recorded as "?"
        // rather than lost, since the test needs to know that something was sent.
        if (m_started && sender())
            m_seen.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
        else if (m_started)
            m_seen.append(QStringLiteral("?"));
    }

private:
    bool m_started = false;
    QStringList m_seen;
};

// Each test has its manager as a local, built on the members below. Helpers that wait run the
// event loop, without which neither the shop nor the manager would make progress.
class TestNetworkManager : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeShop> m_shop;
    std::unique_ptr<AppSettings> m_settings;
    // Lives as long as the test class, unlike the pointers around it. Each test's store is a new
    // object on the same file path.
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_store;
    std::unique_ptr<ShopClient> m_client;

    // Replaces the whole list of shops and the active one in a single call. It is also used while
    // a manager exists, to check that a lookup or a load reads the settings of the moment.
    void useShops(const QList<WooStoreConfiguration> &stores, const QString &active)
    {
        m_settings->updateStores(stores, active);
    }

    // Returns true at once if nothing is loading, so it suits only loads that raise estCharge()
    // before their call returns. For a load that begins later, waitLoadedOnce() is needed.
    static bool waitIdle(const NetworkManager &manager, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return !manager.estCharge(); }, ms);
    }

    // Waits until a load has started and ended. A fast shop can answer
    // between two polls, so the start is caught from the change signal.
    static bool waitLoadedOnce(NetworkManager &manager, int ms = 15000)
    {
        // Begins with the current state, in case the load is already running and its start signal
        // is past.
        bool started = manager.estCharge();
        const QMetaObject::Connection watch = connect(&manager, &NetworkManager::estChargeChanged, &manager,
                                                      [&] { started = started || manager.estCharge(); });
        // Without the started condition, a manager that has not begun yet would look finished on
        // the first poll.
        const bool ok = QTest::qWaitFor([&] { return started && !manager.estCharge(); }, ms);
        // The callback writes to a local variable by reference, so it must be gone before this
        // function returns.
        disconnect(watch);
        return ok;
    }

private slots:
    // Runs before each test and each data row. The shop is started before its configuration is
    // taken, because the address contains the port it listens on.
    void init()
    {
        m_shop = std::make_unique<FakeShop>();
        QVERIFY(m_shop->start());
        m_settings = std::make_unique<AppSettings>();
        // The holder's other services: a store on a temporary file, the log
        // file that LogTail reads, and a shop request path of its own.
        m_store = std::make_unique<DatabaseManager>(m_dir.filePath(QStringLiteral("tavelin.sqlite")));
        m_client = std::make_unique<ShopClient>();
        // Shop A is active by default; tests that need others replace the list before they load.
        useShops({m_shop->storeConfiguration(QStringLiteral("A"))}, QStringLiteral("A"));
    }

    // The managers are locals of the tests and have been destroyed by now, so the objects they
    // refer to can be released here.
    void cleanup()
    {
        // The client first: its open connections would hold the shop's stop.
        m_client.reset();
        m_shop.reset();
        m_store.reset();
        m_settings.reset();
    }

    // -- request conventions ------------------------------------------------

    void requestAddress_data()
    {
        // An empty expected value means that no address may be produced. Blanks around the address
        // are removed and so is one final slash, only one: two slashes leave one, which shows as a
        // double slash before wp-json.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << QStringLiteral("https://boutique.example")
                              << QStringLiteral("https://boutique.example/wp-json/wc/v3/products");
        QTest::newRow("blanks and one slash") << QStringLiteral("  https://boutique.example/ \n")
                                              << QStringLiteral("https://boutique.example/wp-json/wc/v3/products");
        QTest::newRow("two slashes keep one") << QStringLiteral("https://boutique.example//")
                                              << QStringLiteral("https://boutique.example//wp-json/wc/v3/products");
        QTest::newRow("blank inside") << QStringLiteral("https://bou tique.example") << QString();
    }

    // Builds an address without sending anything. The key and secret contain characters that have
    // a meaning in a query, so bad escaping would change the parameters.
    void requestAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        WooStoreConfiguration shop;
        shop.id = QStringLiteral("X");
        shop.urlBoutique = address;
        shop.consumerKey = QStringLiteral("ck_a&b=c");
        shop.consumerSecret = QStringLiteral("cs_é+ü");
        const auto url = ShopClient::address(shop, QStringLiteral("products"),
                                             {{QStringLiteral("consumer_key"), shop.consumerKey},
                                              {QStringLiteral("consumer_secret"), shop.consumerSecret},
                                              {QStringLiteral("page"), QStringLiteral("1")}},
                                             false);
        // A blank inside the host cannot be repaired by trimming, so the result holds no value and
        // there is nothing more to compare.
        if (expected.isEmpty()) {
            QVERIFY(!url);
            return;
        }
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::RemoveQuery), expected);
        // Both & and = are escaped, or the key would split into further parameters. The + becomes
        // %2B, because many servers read a bare + as a blank. Accented letters are sent as UTF-8
        // bytes, é as %C3%A9. The parameters keep the order given.
        QCOMPARE(url->query(QUrl::FullyEncoded),
                 QStringLiteral("consumer_key=ck_a%26b%3Dc&consumer_secret=cs_%C3%A9%2B%C3%BC&page=1"));
    }

    void pageCheck_data()
    {
        // The rows 200, 299, 199 and 300 share one valid body, so the status alone decides them.
        // The logged column is a fragment the single error line has to contain.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("logged");
        const QByteArray product =
            R"([{"id":1,"permalink":"p","price":"1","on_sale":false,"purchasable":true,"tax_status":"taxable","manage_stock":false}])";
        QTest::newRow("200") << 200 << product << true << QString();
        QTest::newRow("299") << 299 << product << true << QString();
        QTest::newRow("199") << 199 << product << false << QStringLiteral(" HTTP 199: ");
        QTest::newRow("300") << 300 << product << false << QStringLiteral(" HTTP 300: ");
        // The status passes, but an empty body is no list, so this counts as a decoding failure
        // and not as a page without products.
        QTest::newRow("204 empty body") << 204 << QByteArray() << false << QStringLiteral("Décodage produits Woo [");
        QTest::newRow("error object with message") << 200 << QByteArray(R"({"code":"x","message":"Clé refusée"})")
                                                   << false << QStringLiteral(" échoué: Clé refusée body=");
        // With nothing to quote from the shop, the line falls back to a text of the program's own.
        QTest::newRow("error object, empty message")
            << 200 << QByteArray(R"({"code":"x","message":""})") << false << QStringLiteral(" échoué: tableau attendu");
        QTest::newRow("html page") << 200 << QByteArray("<html><body>Maintenance</body></html>") << false
                                   << QStringLiteral("body=<html><body>Maintenance</body></html>");
        // The length is given because the bytes include a zero, where a plain C string would end.
        // The text cannot be shown, so a fixed mention takes its place in the log.
        QTest::newRow("not UTF-8") << 500 << QByteArray("\xff\xfe\x00z", 4) << false
                                   << QStringLiteral("HTTP 500: <réponse non UTF-8>");
    }

    // The check of a page answer, without a server: statuses, bodies, lines.
    void pageCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, logged);
        // The answer is filled by hand as though it had come from the network; http marks that an
        // HTTP response was received.
        NetworkManager::ReponseHttp answer;
        answer.http = true;
        answer.status = status;
        answer.body = body;
        const LogTail log;
        const auto result = NetworkManager::traiterReponseProduits(
            answer, m_shop->storeConfiguration(QStringLiteral("A")), 2, QStringLiteral("date"),
            QStringLiteral("simple"), FileLogger::shared());
        QCOMPARE(result.ok(), ok);
        // A good page is silent: it returns its one product and writes no line.
        if (ok) {
            QCOMPARE(result.valeur->size(), 1);
            QVERIFY(log.lines().isEmpty());
            return;
        }
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("[ERROR] ")), qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("[127.0.0.1] page=2 orderBy=date type=simple")),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
        // A status outside 200 to 299 is reported as a network failure carrying that status. With
        // a status inside the range, what failed is the reading of the body, which is another
        // kind.
        if (status < 200 || status > 299) {
            QCOMPARE(result.erreur.kind, RequestFailure::Kind::network);
            QCOMPARE(result.erreur.network, NetworkError::httpStatus(status));
        } else {
            QCOMPARE(result.erreur.kind, RequestFailure::Kind::decoding);
        }
    }

    // Covers an answer with no HTTP response. A transport error is passed on as one; an answer
    // with neither an error nor a response becomes invalidResponse. Neither case writes a line at
    // this stage.
    void pageCheckWithoutResponse()
    {
        const LogTail log;
        NetworkManager::ReponseHttp transport;
        transport.transportError = 99;
        auto result = NetworkManager::traiterReponseVariations(transport, m_shop->storeConfiguration(), 7, 1,
                                                               FileLogger::shared());
        QCOMPARE(result.erreur.kind, RequestFailure::Kind::transport);
        NetworkManager::ReponseHttp notHttp;
        result =
            NetworkManager::traiterReponseVariations(notHttp, m_shop->storeConfiguration(), 7, 1, FileLogger::shared());
        QVERIFY(result.erreur.isNetworkError(NetworkError::Kind::invalidResponse));
        QVERIFY(log.lines().isEmpty());
    }

    // The body has 500 letters a followed by 200 letters b. The line must end after the last a, so
    // a cut one character too late would show a b, and no mark is added for the missing part.
    void longBodyIsCutAt500Characters()
    {
        NetworkManager::ReponseHttp answer;
        answer.http = true;
        answer.status = 401;
        answer.body = QByteArray(500, 'a') + QByteArray(200, 'b');
        const LogTail log;
        NetworkManager::traiterReponseVariations(answer, m_shop->storeConfiguration(), 7, 3, FileLogger::shared());
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(),
                 QStringLiteral("[ERROR] Variations Woo [127.0.0.1] parent=7 page=3 HTTP 401: ")
                     + QString(500, QLatin1Char('a')));
    }

    // -- recent products ----------------------------------------------------

    void recentProductsMergeSortAndLimit()
    {
        m_shop->addProduct(simpleProduct(10, QStringLiteral("2024-03-01T10:00:00Z")));
        m_shop->addProduct(simpleProduct(11, QStringLiteral("2024-03-02T10:00:00Z")));
        // Leaves this product with a creation date that cannot be read and no UTC one, so its
        // place has to come from the modified date, 10:00 at +01:00, which is 09:00 UTC.
        QJsonObject undated = simpleProduct(12);
        undated.insert(QStringLiteral("date_created"), QStringLiteral("pas une date"));
        undated.remove(QStringLiteral("date_created_gmt"));
        undated.insert(QStringLiteral("date_modified"), QStringLiteral("2024-03-03T10:00:00+01:00"));
        m_shop->addProduct(undated);
        for (const qint64 id : {13, 14}) { // no date at all
            QJsonObject product = simpleProduct(id);
            for (const char *key : {"date_created", "date_created_gmt", "date_modified", "date_modified_gmt"})
                product.remove(QLatin1String(key));
            m_shop->addProduct(product);
        }
        // A local date only, as WooCommerce writes it: read in the shop's
        // zone, which the variations' two dates show (one hour ahead).
        QJsonObject local = simpleProduct(15, QStringLiteral("2024-03-03T09:30:00"));
        local.remove(QStringLiteral("date_created_gmt"));
        m_shop->addProduct(local);
        // The parent gets the id 20 and its variations 200 to 202. The request for variations
        // depends on this parent being found first.
        addVariable(*m_shop, 20, 3, 200);

        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(6);
        // The flag is up as soon as the call returns, before an answer can arrive, which is what
        // makes waitIdle() reliable here.
        QVERIFY(manager.estCharge());
        QVERIFY(waitIdle(manager));
        // Dated newest first (the modified date stands in for a bad creation
        // date; 15 is 08:30 UTC, before 12 at 09:00 UTC), then the undated
        // ones by id, highest first; the variable product itself is not listed.
        QCOMPARE(ids(manager.produitswoocommerce()), (QList<qint64>{12, 15, 11, 10, 202, 201}));
        // Position 4 is variation 202. It must carry its parent's id and the type "variation", so
        // that the rest of the program can tell it from a simple product.
        const ProduitsWoo &variation = manager.produitswoocommerce().at(4);
        QCOMPARE(variation.parent_id, std::optional<qint64>(20));
        QCOMPARE(variation.type, std::optional<QString>(QStringLiteral("variation")));

        // Three orderings, pages of 30 for a limit of 6, each product once.
        QCOMPARE(requestedValues(*m_shop, productsPath, QStringLiteral("type")).count(QStringLiteral("simple")), 3);
        QStringList orderings;
        for (const auto &r : m_shop->requests())
            if (r.path == productsPath && r.queryValue(QStringLiteral("type")) == QStringLiteral("simple")) {
                orderings.append(r.queryValue(QStringLiteral("orderby")));
                QCOMPARE(r.queryValue(QStringLiteral("per_page")), QStringLiteral("30"));
                QCOMPARE(r.queryValue(QStringLiteral("status")), QStringLiteral("any"));
                QCOMPARE(r.query.at(0).first, QStringLiteral("consumer_key"));
                QCOMPARE(r.query.at(1).first, QStringLiteral("consumer_secret"));
            }
        // The orderings may reach the shop in a different sequence from one run to the next, so
        // they are sorted before comparing.
        orderings.sort();
        QCOMPARE(orderings, (QStringList{QStringLiteral("date"), QStringLiteral("id"), QStringLiteral("modified")}));
        // The line counts what was read before the cut: simple products 10 to 15, one parent and
        // three variations. Of these nine candidates the limit keeps six, which leaves out
        // variation 200 and the undated 14 and 13.
        QCOMPARE(log.matching(QStringLiteral("Produits récents")),
                 QStringList{QStringLiteral("[INFO] Produits récents [127.0.0.1] limite=6 simples=6 parentsVariables=1 "
                                            "variations=3 ids=[12, 15, 11, 10, 202, 201]")});
    }

    // The page size is three times the limit, kept between 30 and 100. A limit of 20 gives 60, 10
    // gives 30, 40 would give 120 and is held at 100, and 0 still asks for 30.
    void simplePageSize_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("perPage");
        QTest::newRow("0") << 0 << QStringLiteral("30");
        QTest::newRow("10") << 10 << QStringLiteral("30");
        QTest::newRow("20") << 20 << QStringLiteral("60");
        QTest::newRow("40") << 40 << QStringLiteral("100");
        QTest::newRow("1000") << 1000 << QStringLiteral("100");
    }

    void simplePageSize()
    {
        QFETCH(int, limit);
        QFETCH(QString, perPage);
        m_shop->addProduct(simpleProduct(1));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(limit);
        QVERIFY(waitIdle(manager));
        for (const auto &r : m_shop->requests())
            if (r.queryValue(QStringLiteral("type")) == QStringLiteral("simple"))
                QCOMPARE(r.queryValue(QStringLiteral("per_page")), perPage);
        // A limit of 0 publishes an empty list although the shop has a product, so the limit is
        // applied after reading and does not mean "no limit".
        QCOMPARE(manager.produitswoocommerce().size(), limit == 0 ? 0 : 1);
        if (limit == 0)
            QVERIFY2(log.all().contains(QStringLiteral("parentsVariables=0 variations=0 ids=[]")),
                     qPrintable(log.all()));
    }

    // A full last page: the shop's page count ends the reading there; without
    // one a page more is asked, which comes back empty.
    void pagesOfExactlyOneHundred_data()
    {
        // With a page count, 250 variations take three pages and exactly 100 take one. Without it,
        // a full page of 100 calls for one more, while a page of two ends the reading, so 100
        // parents still make 100 requests.
        QTest::addColumn<int>("variableProducts");
        QTest::addColumn<int>("variations");
        QTest::addColumn<bool>("pageCount");
        QTest::addColumn<int>("variablePages");
        QTest::addColumn<int>("variationPages");
        QTest::newRow("100 variable products, 2 variations each") << 100 << 2 << true << 1 << 100;
        QTest::newRow("one parent, 250 variations") << 1 << 250 << true << 1 << 3;
        QTest::newRow("one parent, exactly 100 variations") << 1 << 100 << true << 1 << 1;
        QTest::newRow("100 variable products, no page count") << 100 << 2 << false << 2 << 100;
        QTest::newRow("exactly 100 variations, no page count") << 1 << 100 << false << 1 << 2;
    }

    void pagesOfExactlyOneHundred()
    {
        QFETCH(int, variableProducts);
        QFETCH(int, variations);
        QFETCH(bool, pageCount);
        QFETCH(int, variablePages);
        QFETCH(int, variationPages);
        // Parents are numbered from 1000 and each gets a range of 1000 variation ids, more than
        // the 250 of the largest row. No id appears twice, which matters because repeated ones
        // would be merged.
        for (int p = 0; p < variableProducts; ++p)
            addVariable(*m_shop, 1000 + p, variations, 100000 + p * 1000);
        if (!pageCount) {
            FakeShop::Fault noTotals;
            // The star applies the fault to the product list and to the variations alike.
            noTotals.path = QStringLiteral("*");
            noTotals.withoutTotals = true;
            m_shop->addFault(noTotals);
        }
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        // A limit far above the 250 products of the largest row, so that a missing one can only
        // come from the paging.
        manager.chargerProduitsRecents(100000);
        QVERIFY(waitIdle(manager, 60000));
        QCOMPARE(manager.produitswoocommerce().size(), variableProducts * variations);
        QCOMPARE(requestedValues(*m_shop, productsPath, QStringLiteral("type")).count(QStringLiteral("variable")),
                 variablePages);
        int variationRequests = 0;
        for (const auto &r : m_shop->requests())
            if (r.path.endsWith(QStringLiteral("/variations"))) {
                // Counted over all parents together, then compared with the total the row expects.
                ++variationRequests;
                QCOMPARE(r.queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
            }
        QCOMPARE(variationRequests, variationPages);
        // Variations are asked for at most six parents at once.
        QVERIFY(m_shop->maxConcurrentRequests() <= NetworkManager::maxVariationRequestsInFlight);
    }

    // Parent 30 has 150 variations. Its first page of 100 is kept and the failed second page loses
    // the other 50. Parent 31 is not affected and adds its two, which makes 102.
    void failingSecondVariationPageKeepsTheFirst()
    {
        addVariable(*m_shop, 30, 150, 3000);
        addVariable(*m_shop, 31, 2, 3200);
        FakeShop::Fault fault;
        fault.path = variationsPath(30);
        fault.query = {{QStringLiteral("page"), QStringLiteral("2")}};
        fault.status = 500;
        m_shop->addFault(fault);
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(1000);
        QVERIFY(waitIdle(manager));
        QCOMPARE(manager.produitswoocommerce().size(), 102);
        // Two lines are expected for one failure: the first gives the status of the page, the
        // second tells that the parent's variations are incomplete.
        const QStringList lines = log.matching(QStringLiteral("Variations Woo"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(
            lines.at(0).startsWith(QStringLiteral("[ERROR] Variations Woo [127.0.0.1] parent=30 page=2 HTTP 500: {")),
            qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("[ERROR] Variations Woo [127.0.0.1] parent=30 échouées: ")),
                 qPrintable(lines.at(1)));
    }

    // Two requests fail in different ways, the variable products by a 500 and one ordering by a
    // broken body. The remaining orderings still bring products 1 and 2, so the list is published
    // without variations instead of staying empty.
    void failingVariableProductsFallBackToSimpleOnes()
    {
        m_shop->addProduct(simpleProduct(1));
        m_shop->addProduct(simpleProduct(2));
        addVariable(*m_shop, 40, 2, 4000);
        FakeShop::Fault variables;
        variables.path = productsPath;
        variables.query = {{QStringLiteral("type"), QStringLiteral("variable")}};
        variables.status = 500;
        m_shop->addFault(variables);
        FakeShop::Fault ordering;
        ordering.path = productsPath;
        ordering.query = {{QStringLiteral("orderby"), QStringLiteral("modified")}};
        ordering.malformed = true;
        m_shop->addFault(ordering);
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(10);
        QVERIFY(waitIdle(manager));
        QCOMPARE(ids(manager.produitswoocommerce()), (QList<qint64>{2, 1}));
        // A single line gathers the failures, separated by " | ", each with the name of the
        // request it comes from.
        const QStringList fallback = log.matching(QStringLiteral("fallback"));
        QCOMPARE(fallback.size(), 1);
        QVERIFY2(fallback.first().startsWith(
                     QStringLiteral("[ERROR] Produits récents [127.0.0.1] fallback simples uniquement: variables: ")),
                 qPrintable(fallback.first()));
        QVERIFY2(fallback.first().contains(QStringLiteral(" | modified: ")), qPrintable(fallback.first()));
        // The status line, then the fallback line that names the status.
        QCOMPARE(log.matching(QStringLiteral("HTTP 500")).size(), 2);
        QVERIFY2(
            fallback.first().contains(QStringLiteral("variables: La boutique a répondu par une erreur HTTP 500 : ")),
            qPrintable(fallback.first()));
        QCOMPARE(log.matching(QStringLiteral(
                                  "Décodage produits Woo [127.0.0.1] page=1 orderBy=modified type=simple échoué: "))
                     .size(),
                 1);
        // The usual summary line is left out, so the log does not present a partial list as a
        // normal load.
        QVERIFY(log.matching(QStringLiteral("Produits récents [127.0.0.1] limite")).isEmpty());
    }

    // Only the secret is wrong, so the shop answers 401 to each request. The log may quote the
    // shop's error body, but not the key, the secret or the address, since the credentials travel
    // in the query.
    void refusedCredentialsAreLoggedWithoutThem()
    {
        WooStoreConfiguration wrong = m_shop->storeConfiguration(QStringLiteral("A"));
        wrong.consumerSecret = QStringLiteral("cs_secret_qui_ne_va_pas");
        useShops({wrong}, QStringLiteral("A"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(5);
        QVERIFY(waitIdle(manager));
        // With each request refused there is nothing to fall back on, and the load still ends with
        // an empty list.
        QVERIFY(manager.produitswoocommerce().isEmpty());
        const QStringList refused = log.matching(QStringLiteral(" HTTP 401: "));
        QCOMPARE(refused.size(), 4); // three orderings and the variable products
        QVERIFY(refused.first().contains(QStringLiteral("woocommerce_rest_authentication_error")));
        const QString all = log.all();
        QVERIFY(!all.contains(wrong.consumerSecret));
        QVERIFY(!all.contains(wrong.consumerKey));
        QVERIFY(!all.contains(QStringLiteral("wp-json")));
        QVERIFY(!all.contains(QStringLiteral("http://")));
        QCOMPARE(log.matching(QStringLiteral("fallback")).size(), 1);
    }

    // The body column is what the shop sends in place of its normal answer; it is blank for the
    // dropped row, where no answer is sent. Besides text that is no JSON, the rows have valid JSON
    // of the wrong shape.
    void droppedConnectionAndBadBodiesNeverCrash_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("dropped") << true << QByteArray();
        QTest::newRow("not JSON") << false << QByteArray("{{{");
        QTest::newRow("wrong shape") << false << QByteArray(R"([{"id":"un"}])");
        QTest::newRow("array of numbers") << false << QByteArray("[1,2,3]");
        QTest::newRow("error object") << false << QByteArray(R"({"code":"rest_no_route","message":"Pas de route"})");
    }

    // The fault covers each path, so the load must come to an end with nothing usable, publish an
    // empty list and write one fallback line.
    void droppedConnectionAndBadBodiesNeverCrash()
    {
        QFETCH(bool, drop);
        QFETCH(QByteArray, body);
        m_shop->addProduct(simpleProduct(1));
        addVariable(*m_shop, 50, 2, 5000);
        FakeShop::Fault fault;
        fault.path = QStringLiteral("*");
        fault.drop = drop;
        fault.malformed = !drop;
        fault.body = body;
        m_shop->addFault(fault);
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(5);
        QVERIFY(waitIdle(manager));
        QVERIFY(manager.produitswoocommerce().isEmpty());
        QCOMPARE(log.matching(QStringLiteral("fallback")).size(), 1);
        // Four decoding lines, for the three orderings and the variable products. A dropped
        // connection has no body to decode and writes none of them.
        if (!drop)
            QCOMPARE(log.matching(QStringLiteral("Décodage produits Woo")).size(), 4);
        // When the body is an error object, its own message is quoted as the reason.
        if (body.contains("Pas de route"))
            QCOMPARE(log.matching(QStringLiteral("échoué: Pas de route body=")).size(), 4);
    }

    // A second call takes the place of a load still under way. The late answers of the first one
    // must not publish anything or write a summary.
    void supersededLoadIsDropped()
    {
        for (int i = 1; i <= 5; ++i)
            m_shop->addProduct(simpleProduct(i));
        // Keeps the first load's requests open long enough for the second call to come in between.
        m_shop->setLatency(test_timing::ms(150));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        QSignalSpy published(&manager, &NetworkManager::produitswoocommerceChanged);
        const LogTail log;
        manager.chargerProduitsRecents(5);
        QTRY_VERIFY(m_shop->requestCount(productsPath) > 0); // the first load is at the shop
        manager.chargerProduitsRecents(2);
        QVERIFY(waitIdle(manager));
        QVERIFY(m_shop->waitUntilAnswered()); // the first load's answers have all come back
        // The five products share a date, so the limit of 2 keeps the two highest ids. A result of
        // five would mean that the first load had won.
        QCOMPARE(ids(manager.produitswoocommerce()), (QList<qint64>{5, 4}));
        QCOMPARE(log.matching(QStringLiteral("Produits récents")).size(), 1);
        QVERIFY(log.all().contains(QStringLiteral("limite=2 ")));
        // Each start empties the list and sends the signal, even the first, when the list was
        // already empty.
        QCOMPARE(published.count(), 3); // emptied twice, published once
    }

    // The shop in use changes while requests are open. The load is given up with no result and no
    // log line.
    void changingTheActiveShopEndsTheLoadSilently()
    {
        FakeShop other;
        QVERIFY(other.start());
        m_shop->addProduct(simpleProduct(1));
        m_shop->setLatency(test_timing::ms(200));
        useShops({m_shop->storeConfiguration(QStringLiteral("A")), other.storeConfiguration(QStringLiteral("B"))},
                 QStringLiteral("A"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(5);
        QTRY_VERIFY(m_shop->requestCount(productsPath) > 0);
        m_settings->selectActiveStore(QStringLiteral("B"));
        QVERIFY(m_shop->waitUntilAnswered());
        // The flag is still up after the load was given up, so waitIdle() would run into its time
        // limit here. The test waits on the shop's side instead.
        QVERIFY(manager.estCharge());
        QVERIFY(manager.produitswoocommerce().isEmpty());
        // Just the three orderings were sent. A complete load makes a fourth request for the
        // variable products, and that one must not go to the shop that is no longer active.
        QCOMPARE(m_shop->requestCount(productsPath), 3);
        QVERIFY(log.lines().isEmpty());
    }

    // Puts a product in the list first, so that the emptying can be seen. Without a shop no load
    // begins, and the flag is already down when the call returns.
    void withoutActiveShopTheListIsEmptied()
    {
        useShops({}, QString());
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.setProduitswoocommerce({ProduitsWoo()});
        manager.chargerProduitsRecents(5);
        QVERIFY(!manager.estCharge());
        QVERIFY(manager.produitswoocommerce().isEmpty());
        QCOMPARE(m_shop->requestCount(), 0);
    }

    // The blank in the path makes the address unusable. Each request fails before it is sent, so
    // the shop, although it is running, sees none.
    void invalidAddressSendsNothing()
    {
        WooStoreConfiguration broken = m_shop->storeConfiguration(QStringLiteral("A"));
        broken.urlBoutique = QStringLiteral("http://127.0.0.1:%1/ma boutique").arg(m_shop->port());
        useShops({broken}, QStringLiteral("A"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerProduitsRecents(5);
        QVERIFY(waitIdle(manager));
        QCOMPARE(m_shop->requestCount(), 0);
        const QStringList fallback = log.matching(QStringLiteral("fallback"));
        QCOMPARE(fallback.size(), 1);
        // Three separators join four failures: the variable products and the three orderings.
        QCOMPARE(fallback.first().count(QStringLiteral(" | ")), 3);
        QVERIFY(fallback.first().contains(QStringLiteral(" | id: ")));
    }

    // Follows the VAT rates from the reader to the choice made for each product. The first rate,
    // 7, becomes the choice for the loaded products of the active shop, even over an earlier one,
    // while choices for another shop are kept.
    void vatRatesAreReplacedAndBecomeDefaultChoices()
    {
        m_shop->addProduct(simpleProduct(1));
        addVariable(*m_shop, 60, 1, 6000);
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        // The reader runs on another thread, so what it reports back is held in atomics.
        std::atomic<int> reads = 0;
        std::atomic<bool> onGuiThread = false;
        QThread *gui = QThread::currentThread();
        // Takes the place of the read from Cogilog, so this test needs no database. Returning a
        // value, even an empty list, differs from returning nothing, which stands for a failed
        // read.
        manager.setLecteurTauxTVA([&reads, &onGuiThread, gui] {
            ++reads;
            onGuiThread = onGuiThread || QThread::currentThread() == gui;
            return std::optional<QList<TauxTVACogilog>>({TauxTVACogilog{7, 20.0}, TauxTVACogilog{8, 5.5}});
        });
        // The key joins shop and product. The same product number is given a choice in both A and
        // B, to show that only A's is replaced.
        ChoixParProduit earlier;
        earlier.insert(NetworkManager::productKey(QStringLiteral("A"), 1), 8);
        earlier.insert(NetworkManager::productKey(QStringLiteral("B"), 1), 8);
        manager.setSelectedTauxTVAForProducts(earlier);

        manager.chargerTVAPuisProduitsRecents(5);
        // The rates are read off the GUI thread and arrive on it.
        QCOMPARE(manager.tvaCogilog().size(), 0);
        // The list was still empty just after the call, because the result is delivered through
        // the event loop.
        QTRY_COMPARE(manager.tvaCogilog().size(), 2);
        QVERIFY(!manager.estCharge()); // the products load starts half a second later
        // waitIdle() would return too early here, since the products load has not begun yet.
        QVERIFY(waitLoadedOnce(manager));
        manager.chargerTVAPuisProduitsRecents(5);
        QVERIFY(waitLoadedOnce(manager));
        QCOMPARE(reads.load(), 2);
        QVERIFY(!onGuiThread);
        // Still two after the second read: the new rates replace the old ones and are not added to
        // them.
        QCOMPARE(manager.tvaCogilog().size(), 2);
        QCOMPARE(manager.tauxTVASelectionnePourProduit(1), 7);
        // Variation 6000 is in the published list and gets the default. Its parent 60 is not
        // listed, so it has no choice and the lookup gives 0.
        QCOMPARE(manager.tauxTVASelectionnePourProduit(6000), 7);
        QCOMPARE(manager.tauxTVASelectionnePourProduit(1, QStringLiteral("B")), 8);
        QCOMPARE(manager.tauxTVASelectionnePourProduit(60), 0);
    }

    // No reader is set, so the manager reads the rates itself with the server address and password
    // from the settings. It needs a running test database.
    void vatRatesFromCogilogAreReadOnce()
    {
        PGTEST_REQUIRE_SERVICE();
        m_settings->setIpServeurAdresse(pgtest::host());
        m_settings->setMdp(pgtest::password());
        m_shop->addProduct(simpleProduct(1));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        QList<qint64> firstRound;
        // The second round must give the same ids in the same order, which shows that reading
        // again neither repeats nor reshuffles them.
        for (int round = 0; round < 2; ++round) {
            manager.chargerTVAPuisProduitsRecents(5);
            QVERIFY(waitLoadedOnce(manager));
            QList<qint64> rateIDs;
            for (const TauxTVACogilog &rate : manager.tvaCogilog())
                rateIDs.append(rate.id);
            QVERIFY(rateIDs.contains(1) && rateIDs.contains(2));
            // The set drops repeated ids, so equal sizes mean that each rate came once.
            QCOMPARE(QSet<qint64>(rateIDs.cbegin(), rateIDs.cend()).size(), rateIDs.size());
            if (round == 0)
                firstRound = rateIDs;
            else
                QCOMPARE(rateIDs, firstRound);
        }
        // The default choice is the id of the first rate in the list, so the order of the rates
        // matters to the products.
        QCOMPARE(manager.tauxTVASelectionnePourProduit(1), manager.tvaCogilog().first().id);
    }

    // Newest first by the real creation date: the UTC date when the shop
    // gives it, else the local date in the shop's zone (learned from the
    // products that have both); ties by id, undated products last.
    void recentProductsSortByRealCreationDate()
    {
        // Leaves a date unset when its text is empty, because a missing date and a blank one are
        // different inputs to the sort.
        auto product = [](qint64 id, const QString &local, const QString &gmt) {
            ProduitsWoo p;
            p.id = id;
            if (!local.isEmpty())
                p.date_created = local;
            if (!gmt.isEmpty())
                p.date_created_gmt = gmt;
            return p;
        };
        // Products 10 and 25 have both dates, one hour apart, which gives the shop's offset.
        // Product 20 at 10:30 local is then 09:30 UTC, ahead of 40 at 09:15. Products 25 and 10
        // tie at 09:00 and the higher id goes first; 50 is from March and 30 has no date.
        QList<ProduitsWoo> list{
            product(50, QStringLiteral("2024-03-01T10:00:00"), QString()), // a March variation
            product(10, QStringLiteral("2024-12-05T10:00:00"), QStringLiteral("2024-12-05T09:00:00")),
            product(30, QString(), QString()),                             // no date
            product(20, QStringLiteral("2024-12-05T10:30:00"), QString()), // 09:30 UTC in the shop's zone
            product(25, QStringLiteral("2024-12-05T10:00:00"), QStringLiteral("2024-12-05T09:00:00")),
            product(40, QStringLiteral("2024-12-05T09:15:00Z"), QString()), // its own zone
        };
        NetworkManager::trierProduitsParDate(list);
        QList<qint64> ids;
        for (const ProduitsWoo &p : std::as_const(list))
            ids.append(p.id);
        QCOMPARE(ids, (QList<qint64>{20, 40, 25, 10, 50, 30}));
    }

    // The reader returns no value, as for a server that cannot be reached. The products load that
    // normally follows must not start, and a signal has to tell of the failure.
    void cogilogUnreachableChangesNothing()
    {
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        bool asked = false;
        manager.setLecteurTauxTVA([&asked] {
            asked = true;
            return std::optional<QList<TauxTVACogilog>>();
        });
        QSignalSpy loading(&manager, &NetworkManager::estChargeChanged);
        QSignalSpy echec(&manager, &NetworkManager::lectureTVAEchouee);
        manager.chargerTVAPuisProduitsRecents(5);
        QTRY_VERIFY(asked);
        // The failure is told, with a reason even when the reader gave none.
        QTRY_COMPARE(echec.size(), 1);
        QVERIFY(!echec.first().first().toString().isEmpty());
        // A products load would start half a second after the read: none comes.
        QVERIFY(!loading.wait(1000));
        QVERIFY(!manager.estCharge());
        QVERIFY(m_shop->waitUntilAnswered());
        QCOMPARE(m_shop->requestCount(), 0);
    }

    // A Cogilog server that takes its time holds the read, not the window.
    void slowVatReadNeverBlocksTheCaller()
    {
        m_shop->addProduct(simpleProduct(1));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        // The reader sleeps for five times the limit that is set on the call below, so a read made
        // on the calling thread could not pass.
        manager.setLecteurTauxTVA([] {
            QThread::msleep(test_timing::ms(1000));
            return std::optional<QList<TauxTVACogilog>>({TauxTVACogilog{7, 20.0}});
        });
        QElapsedTimer timer;
        timer.start();
        manager.chargerTVAPuisProduitsRecents(5);
        QVERIFY2(timer.elapsed() < test_timing::ms(200), qPrintable(QString::number(timer.elapsed())));
        // Neither the rates nor the products have moved yet; both come later through the event
        // loop.
        QVERIFY(manager.tvaCogilog().isEmpty());
        QCOMPARE(m_shop->requestCount(), 0);
        // The products load follows the read.
        QVERIFY(waitLoadedOnce(manager));
        QCOMPARE(manager.tvaCogilog().size(), 1);
        QCOMPARE(manager.produitswoocommerce().size(), 1);
        QCOMPARE(manager.tauxTVASelectionnePourProduit(1), 7);
    }

    // A choice is stored under "shop#product". Without a shop argument the lookup uses the active
    // one, so product 5 gives 12 from A, and 13 only when B is named. An unknown product gives 0.
    void choiceLookups()
    {
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        ChoixParProduit families;
        families.insert(QStringLiteral("A#5"), 12);
        families.insert(QStringLiteral("B#5"), 13);
        families.insert(QStringLiteral("#9"), 14);
        manager.setSelectedFamillesForProducts(families);
        QCOMPARE(manager.familleSelectionneePourProduit(5), 12);
        QCOMPARE(manager.familleSelectionneePourProduit(5, QStringLiteral("B")), 13);
        QCOMPARE(manager.familleSelectionneePourProduit(6), 0);
        // With no active shop, the part before the # is empty. Product 9 is then found under "#9",
        // while product 5, stored only under A and B, gives 0.
        useShops({}, QString());
        QCOMPARE(manager.familleSelectionneePourProduit(9), 14);
        QCOMPARE(manager.familleSelectionneePourProduit(5), 0);
    }

    // Loads recorded answers through the whole path, for products, orders and customers one after
    // the other on the same manager. The expected ids are those of the fixture folder.
    void recordedAnswersLoad()
    {
        FakeShop recorded;
        QString error;
        QVERIFY2(recorded.loadFolder(woofixtures::ownFolder(), &error), qPrintable(error));
        QVERIFY(recorded.start());
        useShops({recorded.storeConfiguration(QStringLiteral("R"))}, QStringLiteral("R"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerProduitsRecents(10);
        QVERIFY(waitIdle(manager));
        // The simple product and the two variations of the variable one (the
        // order is not checked here: these dates carry no time zone).
        QList<qint64> products = ids(manager.produitswoocommerce());
        std::sort(products.begin(), products.end());
        QCOMPARE(products, (QList<qint64>{4101, 4121, 4122}));
        manager.chargerCommandes(10);
        QVERIFY(waitIdle(manager));
        // Newest first; the refunded orders of both shapes among them.
        QList<qint64> orders;
        for (const StoreOrder &o : manager.orders())
            orders.append(o.order.id);
        QCOMPARE(orders, (QList<qint64>{1047, 1042, 1039, 1017}));
        manager.chargerClientsWoo();
        // Customers have a loading flag of their own, so waitIdle() would not wait for them.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QCOMPARE(manager.clients().size(), 1);
        QCOMPARE(manager.clients().first().id, 17);
    }

    // The same path with the public example files. The expected ids come from that folder and
    // change with it.
    void publicExamplesLoad()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        FakeShop recorded;
        QString error;
        QVERIFY2(recorded.loadFolder(woofixtures::publicFolder(), &error), qPrintable(error));
        QVERIFY(recorded.start());
        useShops({recorded.storeConfiguration(QStringLiteral("R"))}, QStringLiteral("R"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerProduitsRecents(10);
        QVERIFY(waitIdle(manager));
        // The simple product; the variable one has no variation of its own here.
        QCOMPARE(ids(manager.produitswoocommerce()), QList<qint64>{794});
        manager.chargerCommandes(10);
        QVERIFY(waitIdle(manager));
        QCOMPARE(manager.orders().size(), 1);
        QCOMPARE(manager.orders().first().order.id, 727);
        manager.chargerClientsWoo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QCOMPARE(manager.clients().size(), 1);
        QCOMPARE(manager.clients().first().id, 25);
    }

    // -- orders -------------------------------------------------------------

    void ordersOfSeveralShops()
    {
        // Three shops answer one load: A slowly, B quickly, and a third that refuses the key. The
        // orders of the first two are merged, and the refusal costs only the third shop's share.
        FakeShop second;
        FakeShop third(QStringLiteral("ck_trois"), QStringLiteral("cs_trois"));
        QVERIFY(second.start());
        QVERIFY(third.start());
        m_shop->addOrder(FakeShop::makeOrder(100, QStringLiteral("2024-05-01T10:00:00")));
        m_shop->addOrder(FakeShop::makeOrder(101, QStringLiteral("2024-05-03T10:00:00")));
        second.addOrder(FakeShop::makeOrder(7, QStringLiteral("2024-05-02T10:00:00")));
        second.addOrder(FakeShop::makeOrder(8, QStringLiteral("2024-05-02T10:00:00")));
        // The same number and date as an order of A, to get a tie that neither the date nor the
        // number can settle.
        second.addOrder(FakeShop::makeOrder(100, QStringLiteral("2024-05-01T10:00:00")));
        third.addOrder(FakeShop::makeOrder(1, QStringLiteral("2024-05-04T10:00:00")));
        WooStoreConfiguration refused = third.storeConfiguration(QStringLiteral("C"));
        // Both names reach the same machine, but the log shows the host. The lines about this shop
        // can so be told from those about the other two.
        refused.urlBoutique.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        refused.consumerKey = QStringLiteral("ck_faux");
        m_shop->setLatency(test_timing::ms(250)); // well after B, even in a slow build
        second.setLatency(test_timing::ms(50));
        useShops(
            {m_shop->storeConfiguration(QStringLiteral("A")), second.storeConfiguration(QStringLiteral("B")), refused},
            QStringLiteral("A"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerCommandes(20);
        QVERIFY(manager.estCharge());
        QVERIFY(waitIdle(manager));
        QStringList got;
        for (const StoreOrder &o : manager.orders())
            got.append(o.id());
        // Newest first; the same date: higher number first; the same date and
        // number from two shops: in the order the shops answered (B first).
        QCOMPARE(got,
                 (QStringList{QStringLiteral("A-101"), QStringLiteral("B-8"), QStringLiteral("B-7"),
                              QStringLiteral("B-100"), QStringLiteral("A-100")}));
        // One request per shop is enough for orders. The limit is passed on unchanged as the page
        // size, unlike for products, where it is tripled.
        for (FakeShop *shop : {m_shop.get(), &second}) {
            const auto requests = shop->requests();
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests.first().queryValue(QStringLiteral("per_page")), QStringLiteral("20"));
            QCOMPARE(requests.first().queryValue(QStringLiteral("orderby")), QStringLiteral("date"));
        }
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("[ERROR] getOrders [localhost] HTTP 401: {")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("[ERROR] getOrders [localhost] erreur: ")),
                 qPrintable(lines.at(1)));
        QVERIFY(!log.all().contains(QStringLiteral("ck_faux")));
    }

    // The prefixes column lists the expected log lines in order. A status of 0 with no drop means
    // that the shop answers 200 with the broken body of the row.
    void ordersFailuresGiveAnEmptyShare_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("prefixes");
        // A refused status writes two lines: the first with the status, the second for the shop's
        // failed share, quoting the message found in the body.
        QTest::newRow("500") << 500 << false << QByteArray()
                             << QStringList{
                                    QStringLiteral("[ERROR] getOrders [127.0.0.1] HTTP 500: "),
                                    QStringLiteral("[ERROR] getOrders [127.0.0.1] erreur: La boutique a répondu par "
                                                   "une erreur HTTP 500 : There has been a critical error on "
                                                   "this website.")};
        QTest::newRow("429") << 429 << false << QByteArray()
                             << QStringList{QStringLiteral("[ERROR] getOrders [127.0.0.1] HTTP 429: "),
                                            QStringLiteral("[ERROR] getOrders [127.0.0.1] erreur: ")};
        QTest::newRow("html") << 0 << false << QByteArray("<html>WordPress</html>")
                              << QStringList{QStringLiteral("[ERROR] Décodage getOrders [127.0.0.1] échoué: "),
                                             QStringLiteral("[ERROR] getOrders [127.0.0.1] erreur: ")};
        QTest::newRow("order missing a key")
            << 0 << false << QByteArray(R"([{"id":1}])")
            << QStringList{QStringLiteral("[ERROR] Décodage getOrders [127.0.0.1] échoué: "),
                           QStringLiteral("[ERROR] getOrders [127.0.0.1] erreur: ")};
        // Without an HTTP answer there is neither a status nor a body to report, so only the line
        // for the share remains.
        QTest::newRow("dropped") << 0 << true << QByteArray()
                                 << QStringList{QStringLiteral("[ERROR] getOrders [127.0.0.1] erreur: ")};
    }

    // One shop fails in the way the row describes while a second one works. The result must be the
    // good shop's order alone, and its success adds no line.
    void ordersFailuresGiveAnEmptyShare()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, prefixes);
        FakeShop good;
        QVERIFY(good.start());
        good.addOrder(FakeShop::makeOrder(3, QStringLiteral("2024-05-04T10:00:00")));
        WooStoreConfiguration goodShop = good.storeConfiguration(QStringLiteral("B"));
        goodShop.urlBoutique.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        m_shop->addOrder(FakeShop::makeOrder(4, QStringLiteral("2024-05-05T10:00:00")));
        FakeShop::Fault fault;
        fault.path = ordersPath;
        fault.status = status;
        fault.drop = drop;
        // Turned on only when the row asks for neither a status nor a cut connection, so each row
        // has one kind of fault.
        fault.malformed = status == 0 && !drop;
        fault.body = body;
        m_shop->addFault(fault);
        useShops({m_shop->storeConfiguration(QStringLiteral("A")), goodShop}, QStringLiteral("A"));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        manager.chargerCommandes(10);
        QVERIFY(waitIdle(manager));
        QCOMPARE(manager.orders().size(), 1);
        QCOMPARE(manager.orders().first().id(), QStringLiteral("B-3"));
        const QStringList lines = log.lines();
        // The number of lines is compared first, so that the index below stays inside both lists
        // and an additional line is noticed.
        QCOMPARE(lines.size(), prefixes.size());
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(lines.at(i).startsWith(prefixes.at(i)), qPrintable(lines.at(i)));
            QVERIFY2(!lines.at(i).contains(QStringLiteral("erreur 0")), qPrintable(lines.at(i)));
        }
    }

    // Even with no shop, this load raises the flag and ends later, with one change signal and an
    // empty list. A products load without a shop behaves differently: its flag is down as soon as
    // the call returns.
    void ordersWithoutShops()
    {
        useShops({}, QString());
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        QSignalSpy changed(&manager, &NetworkManager::ordersChanged);
        manager.chargerCommandes(10);
        QVERIFY(manager.estCharge());
        QVERIFY(waitIdle(manager));
        QCOMPARE(changed.count(), 1);
        QVERIFY(manager.orders().isEmpty());
        QCOMPARE(m_shop->requestCount(), 0);
    }

    // The first load is cancelled by the second. One signal in all shows that the cancelled load
    // publishes nothing, and that starting a load of orders does not empty the list, as one of
    // products does.
    void secondOrdersLoadReplacesTheFirst()
    {
        m_shop->addOrder(FakeShop::makeOrder(1, QStringLiteral("2024-05-04T10:00:00")));
        m_shop->addOrder(FakeShop::makeOrder(2, QStringLiteral("2024-05-05T10:00:00")));
        m_shop->setLatency(test_timing::ms(200));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        QSignalSpy changed(&manager, &NetworkManager::ordersChanged);
        const LogTail log;
        manager.chargerCommandes(1);
        QTRY_VERIFY(m_shop->requestCount(ordersPath) > 0);
        manager.chargerCommandes(2);
        QVERIFY(waitIdle(manager));
        QVERIFY(m_shop->waitUntilAnswered());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(manager.orders().size(), 2);
        QVERIFY(log.lines().isEmpty()); // the cancelled load logs nothing
    }

    // Reads one order through a future in three cases: found, unknown to the shop, and with an
    // address that cannot be used. Failures come out as an exception of type RequestFailure.
    void oneOrderReadAgain()
    {
        m_shop->addOrder(FakeShop::makeOrder(5, QStringLiteral("2024-05-04T10:00:00")));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const WooStoreConfiguration shop = m_shop->storeConfiguration(QStringLiteral("A"));

        QFuture<Order> found = manager.commandePublisher(5, shop);
        // The answer needs the event loop, so the future is polled; blocking on it from this
        // thread would keep the answer from arriving.
        QTRY_VERIFY_WITH_TIMEOUT(found.isFinished(), 10000);
        QCOMPARE(found.result().id, 5);

        const LogTail log;
        QFuture<Order> missing = manager.commandePublisher(6, shop);
        QTRY_VERIFY_WITH_TIMEOUT(missing.isFinished(), 10000);
        std::optional<RequestFailure> failure;
        // The failure stored in the future is thrown again when the future is waited for or read.
        // It is copied out so that it can be compared after the block.
        try {
            missing.waitForFinished();
            missing.result();
        } catch (const RequestFailure &f) {
            failure = f;
        }
        QVERIFY(failure);
        QCOMPARE(failure->network, NetworkError::httpStatus(404));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("[ERROR] Commande 6 [127.0.0.1] HTTP 404 : {\"code\"")),
                 qPrintable(lines.first()));

        WooStoreConfiguration blank = shop;
        blank.urlBoutique = QStringLiteral("http://127.0.0.1:%1/a b").arg(m_shop->port());
        m_shop->resetCounts();
        QFuture<Order> invalid = manager.commandePublisher(5, blank);
        // Finished already on return: a bad address is found before anything is sent, so no event
        // loop is needed.
        QVERIFY(invalid.isFinished());
        // Clears the 404 from above, which would otherwise still be there if nothing were thrown
        // this time.
        failure.reset();
        try {
            invalid.result();
        } catch (const RequestFailure &f) {
            failure = f;
        }
        QVERIFY(failure && failure->isNetworkError(NetworkError::Kind::invalidURL));
        QCOMPARE(m_shop->requestCount(), 0);
    }

    // Unlike commandePublisher(), this call turns a failure into an empty list and a log line, so
    // reading its result throws nothing.
    void ordersOfOneShopNeverFail()
    {
        m_shop->addOrder(FakeShop::makeOrder(5, QStringLiteral("2024-05-04T10:00:00")));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        QFuture<QList<StoreOrder>> one = manager.commandesPublisher(m_shop->storeConfiguration(QStringLiteral("A")), 5);
        QTRY_VERIFY_WITH_TIMEOUT(one.isFinished(), 10000);
        QCOMPARE(one.result().size(), 1);
        WooStoreConfiguration blank = m_shop->storeConfiguration(QStringLiteral("A"));
        blank.urlBoutique = QStringLiteral("http://bad host");
        const LogTail log;
        QFuture<QList<StoreOrder>> none = manager.commandesPublisher(blank, 5);
        QVERIFY(none.isFinished());
        QVERIFY(none.result().isEmpty());
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral("[ERROR] URL invalide pour la boutique ") + blank.displayName()});
    }

    // -- endless shops --------------------------------------------------------

    // A shop that sends full pages whatever page is asked: the pagers stop at
    // the page count it announces, or on the first page that brings nothing
    // new, and memory stays small.
    void endlessShopIsNotFollowed_data()
    {
        // When the same page keeps coming, the second one brings nothing new and reading stops at
        // 2, even with 9999 pages announced. With fresh ids on each page, only the announced count
        // ends it, at 2, 3 or 4 pages depending on the row.
        QTest::addColumn<QString>("listing");
        QTest::addColumn<bool>("freshIds");
        QTest::addColumn<QByteArray>("totalPages");
        QTest::addColumn<int>("pages");
        QTest::newRow("variable products, the same page") << QStringLiteral("variables") << false << QByteArray() << 2;
        QTest::newRow("variable products, a count of 3") << QStringLiteral("variables") << true << QByteArray("3") << 3;
        QTest::newRow("variations, the same page") << QStringLiteral("variations") << false << QByteArray("9999") << 2;
        QTest::newRow("variations, a count of 2") << QStringLiteral("variations") << true << QByteArray("2") << 2;
        QTest::newRow("customers, the same page") << QStringLiteral("customers") << false << QByteArray() << 2;
        QTest::newRow("customers, a count of 4") << QStringLiteral("customers") << true << QByteArray("4") << 4;
    }
    // Runs one listing at a time against a shop that always sends a full page, then counts the
    // pages asked and looks at the memory used.
    void endlessShopIsNotFollowed()
    {
        QFETCH(QString, listing);
        QFETCH(bool, freshIds);
        QFETCH(QByteArray, totalPages);
        QFETCH(int, pages);
        // Hides the helper function of the same name for the rest of this test; it is the path for
        // product 40 alone.
        const QString variationsPath = productsPath + QStringLiteral("/40/variations");
        FakeShop::Hostile endless;
        endless.mode = FakeShop::Hostile::Mode::EndlessPages;
        endless.freshIds = freshIds;
        endless.totalPages = totalPages;
        endless.path = listing == QLatin1String("variables") ? productsPath
            : listing == QLatin1String("variations")         ? variationsPath
                                                             : customersPath;
        // Parent 40 has to exist so that its variations are asked for, but it owns none: the pages
        // come from the endless answer.
        if (listing == QLatin1String("variations"))
            addVariable(*m_shop, 40, 0, 4000);
        m_shop->addHostile(endless);
        // The peak is reset before the manager exists, so that the growth measured below belongs
        // to this row. The result tells whether the reset worked.
        const bool measured = process_memory::resetPeakResident();
        const qint64 before = process_memory::peakResident();
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        if (listing == QLatin1String("customers")) {
            manager.chargerClientsWoo();
            QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 30000);
            QCOMPARE(m_shop->requestCount(customersPath), pages);
            // With fresh ids, 4 pages keep 400 customers. With the same page sent twice, its 100
            // are kept once.
            QCOMPARE(manager.clients().size(), freshIds ? pages * 100 : 100);
        } else {
            manager.chargerProduitsRecents(10);
            QVERIFY(waitIdle(manager, 60000));
            QVERIFY(m_shop->waitUntilAnswered());
            const QString path = listing == QLatin1String("variables") ? productsPath : variationsPath;
            int asked = 0;
            // Simple and variable products share one path, so the type has to be checked too, or
            // the orderings would be counted as pages.
            for (const FakeShop::Request &request : m_shop->requests())
                if (request.path == path
                    && (listing != QLatin1String("variables")
                        || request.queryValue(QStringLiteral("type")) == QLatin1String("variable")))
                    ++asked;
            QCOMPARE(asked, pages);
        }
        if (!freshIds)
            QVERIFY2(!log.matching(QStringLiteral("ne contient que des éléments déjà lus")).isEmpty(),
                     qPrintable(log.lines().join(u'\n')));
        // What this row added to the program's resident memory: a few pages,
        // not the pages of a shop followed without end. Where the peak cannot
        // be reset, the program's own peak is bounded more loosely.
        const qint64 peak = process_memory::peakResident();
        // Skipped when no peak could be read. After a reset the growth must stay under 150 MiB;
        // without one, the peak of the whole run is held under 1 GiB.
        if (peak > 0) {
            const qint64 bound = measured ? 150LL * 1024 * 1024 : 1024LL * 1024 * 1024;
            const qint64 grown = peak - (measured ? before : 0);
            QVERIFY2(grown < bound, qPrintable(QStringLiteral("%1 octets").arg(grown)));
        }
    }

    // -- customers ----------------------------------------------------------

    // Pages are asked until the shop's page count, or without one until an
    // empty page.
    void customersPageByPage_data()
    {
        // With a page count, 230 customers take three pages. Without it, reading goes on to an
        // empty page even after the short third one of 30, so four are asked. Variations differ
        // here, where a short page is enough to stop.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pageCount");
        QTest::addColumn<int>("requests");
        QTest::newRow("230") << 230 << true << 3;
        QTest::newRow("exactly 200") << 200 << true << 2;
        QTest::newRow("none") << 0 << true << 1;
        QTest::newRow("230 without page count") << 230 << false << 4;
        QTest::newRow("exactly 200 without page count") << 200 << false << 3;
    }

    // Fills the shop with ids from 1 to count, so the last customer's id shows that the pages were
    // joined in order.
    void customersPageByPage()
    {
        QFETCH(int, count);
        QFETCH(bool, pageCount);
        QFETCH(int, requests);
        for (int i = 1; i <= count; ++i)
            m_shop->addCustomer(FakeShop::makeCustomer(i, QStringLiteral("c%1@example.fr").arg(i)));
        if (!pageCount) {
            FakeShop::Fault noTotals;
            noTotals.path = customersPath;
            noTotals.withoutTotals = true;
            m_shop->addFault(noTotals);
        }
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerClientsWoo();
        // Two flags follow this load, and both must be up on return and down at the end.
        QVERIFY(manager.clientWooCharge());
        QVERIFY(manager.estChargeClient());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 15000);
        QVERIFY(!manager.estChargeClient());
        QCOMPARE(manager.clients().size(), count);
        if (count)
            QCOMPARE(manager.clients().last().id, count);
        QCOMPARE(m_shop->requestCount(customersPath), requests);
        // The last page asked has the same number as the count of requests, so pages run from 1
        // upwards with none skipped or repeated.
        QCOMPARE(requestedValues(*m_shop, customersPath, QStringLiteral("page")).last(), QString::number(requests));
        QCOMPARE(requestedValues(*m_shop, customersPath, QStringLiteral("per_page")).first(), QStringLiteral("100"));
    }

    // A refused key and a cut connection both end the load with an empty list. Customers differ
    // from orders here: nothing is written to the log.
    void customersWithRefusedCredentialsOrBadPages()
    {
        m_shop->addCustomer(FakeShop::makeCustomer(1, QStringLiteral("a@example.fr")));
        WooStoreConfiguration wrong = m_shop->storeConfiguration(QStringLiteral("A"));
        wrong.consumerKey = QStringLiteral("ck_faux");
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        const LogTail log;
        // A shop given as an argument is used in place of the active one, so the wrong key stays
        // out of the settings.
        manager.chargerClientsWoo(wrong);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QVERIFY(manager.clients().isEmpty());

        FakeShop::Fault drop;
        drop.path = customersPath;
        drop.drop = true;
        m_shop->addFault(drop);
        manager.chargerClientsWoo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QVERIFY(manager.clients().isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // Loads one customer, then tries an address that cannot be used and a call with no active
    // shop. Both return without starting, so the list from before is kept and not emptied.
    void customersWithoutShopOrAddressChangeNothing()
    {
        m_shop->addCustomer(FakeShop::makeCustomer(1, QStringLiteral("a@example.fr")));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerClientsWoo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QCOMPARE(manager.clients().size(), 1);
        // Starts counting again after the successful load, so that the final 0 covers only the two
        // calls below.
        m_shop->resetCounts();
        WooStoreConfiguration blank = m_shop->storeConfiguration(QStringLiteral("A"));
        blank.urlBoutique = QStringLiteral("http://127.0.0.1:%1/a b").arg(m_shop->port());
        manager.chargerClientsWoo(blank);
        useShops({}, QString());
        manager.chargerClientsWoo();
        QCOMPARE(manager.clients().size(), 1);
        QVERIFY(!manager.clientWooCharge());
        QVERIFY(m_shop->waitUntilAnswered());
        QCOMPARE(m_shop->requestCount(), 0);
    }

    // If the key were sent as it stands, & would begin another parameter and # would end the
    // query, and the shop would refuse it. Receiving the customer shows that both credentials
    // arrived whole. The shop is not in the settings.
    void customerCredentialsArePercentEncoded()
    {
        FakeShop shop(QStringLiteral("ck_a&page=9#x"), QStringLiteral("cs_b+c d"));
        QVERIFY(shop.start());
        shop.addCustomer(FakeShop::makeCustomer(1, QStringLiteral("a@example.fr")));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerClientsWoo(shop.storeConfiguration(QStringLiteral("Z")));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QCOMPARE(manager.clients().size(), 1);
    }

    // The second call comes while the first page is still held by the latency. The list must have
    // three customers, not the six that two loads would give.
    void newCustomersLoadCancelsThePageInFlight()
    {
        for (int i = 1; i <= 3; ++i)
            m_shop->addCustomer(FakeShop::makeCustomer(i, QStringLiteral("c%1@example.fr").arg(i)));
        m_shop->setLatency(test_timing::ms(150));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerClientsWoo();
        QTRY_VERIFY(m_shop->requestCount(customersPath) > 0);
        manager.chargerClientsWoo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QVERIFY(m_shop->waitUntilAnswered());
        QCOMPARE(manager.clients().size(), 3);
    }

    // One customer for each reason to be left out: 2 has not paid, 3 is matched in memory, 4 is
    // known to the check function and 5 has its code in Cogilog. Customer 1 has none of these, and
    // 6 is matched only for another shop, so both remain.
    void customersStillToMatch()
    {
        useShops({m_shop->storeConfiguration(QStringLiteral("A"), QStringLiteral("vz"))}, QStringLiteral("A"));
        m_shop->addCustomer(FakeShop::makeCustomer(1, QStringLiteral("paye@example.fr"), true));
        m_shop->addCustomer(FakeShop::makeCustomer(2, QStringLiteral("nonpaye@example.fr"), false));
        m_shop->addCustomer(FakeShop::makeCustomer(3, QStringLiteral("memoire@example.fr"), true));
        m_shop->addCustomer(FakeShop::makeCustomer(4, QStringLiteral("base@example.fr"), true));
        m_shop->addCustomer(FakeShop::makeCustomer(5, QStringLiteral("code@example.fr"), true));
        m_shop->addCustomer(FakeShop::makeCustomer(6, QStringLiteral("autre@example.fr"), true));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        QList<qint64> asked;
        // Stands in for the lookup of stored matches and notes each id it is asked about, which
        // makes the order of the checks visible.
        manager.setVerificateurClientRapproche([&asked](qint64 id, const std::optional<WooStoreConfiguration> &shop) {
            asked.append(id);
            return shop && shop->id == QStringLiteral("A") && id == 4;
        });
        manager.chargerClientsWoo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        QCOMPARE(manager.clients().size(), 6);

        ClientCogilog taken;
        taken.id = 90;
        // The code is built with the shop's own scope, as the matching does, because the bare
        // number 5 could belong to a customer of any shop.
        taken.code = m_settings->activeStore()->scopedCode(QStringLiteral("5"));
        ClientMatch inMemory;
        inMemory.storeID = QStringLiteral("A");
        inMemory.clientWoo = manager.clients().at(2);
        ClientMatch otherShop;
        otherShop.storeID = QStringLiteral("B");
        otherShop.clientWoo = manager.clients().at(5);
        QList<qint64> left;
        for (const Client &c : manager.clientsWooNonRapproches({taken}, {inMemory, otherShop}))
            left.append(c.id);
        QCOMPARE(left, (QList<qint64>{1, 6}));
        // Customers 2 and 3 are ruled out before the check function is called, which spares a
        // lookup. Customer 5 is still asked about, although its code rules it out.
        QCOMPARE(asked, (QList<qint64>{1, 4, 5, 6}));
    }

    // Adding the same pair twice keeps one match. The same shop customer with another Cogilog
    // customer is a second match, and a pair lacking its shop customer is ignored.
    void customerMatchesAreKeptOnce()
    {
        m_shop->addCustomer(FakeShop::makeCustomer(1, QStringLiteral("a@example.fr")));
        NetworkManager manager(*m_settings, *m_store, FileLogger::shared(), *m_client);
        manager.chargerClientsWoo();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.clientWooCharge(), 10000);
        ClientCogilog first;
        first.id = 10;
        ClientCogilog second;
        second.id = 11;
        ClientMatchOptional pair{QStringLiteral("A"), QStringLiteral("boutique"), first, manager.clients().first()};
        manager.ajouterClientMatch(pair);
        manager.ajouterClientMatch(pair);
        QCOMPARE(manager.clientMatches().size(), 1);
        pair.clientCogilog = second;
        manager.ajouterClientMatch(pair);
        QCOMPARE(manager.clientMatches().size(), 2);
        pair.clientWoo.reset();
        manager.ajouterClientMatch(pair);
        QCOMPARE(manager.clientMatches().size(), 2);
        // The id joins the shop, the shop customer and the Cogilog customer, the three parts that
        // make a match distinct.
        QCOMPARE(manager.clientMatches().last().id(), QStringLiteral("A-1-11"));
    }

    // Orders, products and customers are all loading when the manager is destroyed. The answers
    // that arrive afterwards must find nothing to call: no signal and no log line.
    void destroyingTheHolderDuringLoadsIsSafe()
    {
        m_shop->addOrder(FakeShop::makeOrder(1, QStringLiteral("2024-05-04T10:00:00")));
        m_shop->addProduct(simpleProduct(1));
        addVariable(*m_shop, 50, 2, 5000);
        m_shop->addCustomer(FakeShop::makeCustomer(1, QStringLiteral("a@example.fr")));
        m_shop->setLatency(test_timing::ms(100));
        auto manager = std::make_unique<NetworkManager>(*m_settings, *m_store, FileLogger::shared(), *m_client);
        // Every signal of the holder, counted by an object of the test that
        // outlives it, from the destruction on.
        SignalCounter counter;
        // Connected before the loads start but counting only from start(), so the signals the
        // loads send on starting are left out.
        counter.watch(*manager);
        manager->chargerCommandes(5);
        manager->chargerProduitsRecents(5);
        manager->chargerClientsWoo();
        // Destroyed while each load has a request at the shop.
        QTRY_VERIFY(m_shop->requestCount(ordersPath) > 0 && m_shop->requestCount(productsPath) > 0
                    && m_shop->requestCount(customersPath) > 0);
        // Confirms that requests are really still open; otherwise the destruction would come after
        // the loads and the test would show nothing.
        QVERIFY(m_shop->unansweredRequests() > 0);
        // Created only now, so that it covers the destruction and what follows, and not the loads
        // before it.
        const LogTail log;
        counter.start();
        manager.reset();
        // The shop answers every request it had; nothing reaches the holder
        // any more, and nothing is written for it.
        QVERIFY(m_shop->waitUntilAnswered());
        // Checked after the shop has sent its last answer, because a late callback would run only
        // when that answer is handled.
        QCOMPARE(counter.signalsSeen(), QStringList());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.all()));
    }
};

WOO_FIXTURES_TEST_MAIN(TestNetworkManager)
#include "tst_network_manager.moc"
