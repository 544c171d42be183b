// Product import of the per-shop reader against the fake shop: paging by the
// total header, simple products and variations stored, other types skipped,
// and every failure reported as an incomplete import.

#include "platform/console.h"
#include "store/database_manager.h"
#include "store/sqlite_database.h"
#include "support/fake_shop.h"
#include "support/queued_work.h"
#include "support/test_timing.h"
#include "woocommerce/shop_client.h"
#include "woocommerce/woocommerce_api.h"

#include <QHostAddress>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>

Q_DECLARE_METATYPE(FakeShop::Fault)

namespace {

const QString productsPath = QStringLiteral("/wp-json/wc/v3/products");

QString variationsPath(qint64 parent)
{
    return QStringLiteral("/wp-json/wc/v3/products/%1/variations").arg(parent);
}

// A product as the shop sends it; an empty type leaves the key out.
QJsonObject product(qint64 id, const QString &type)
{
    QJsonObject p = FakeShop::makeProduct(id, QStringLiteral("Produit %1").arg(id),
                                          type.isEmpty() ? QStringLiteral("simple") : type, QString(),
                                          QStringLiteral("SKU-%1").arg(id));
    p.insert(QStringLiteral("on_sale"), false);
    p.insert(QStringLiteral("purchasable"), true);
    if (type.isEmpty())
        p.remove(QStringLiteral("type"));
    return p;
}

QJsonObject variation(qint64 id)
{
    QJsonObject v = FakeShop::makeVariation(id, QStringLiteral("VAR-%1").arg(id));
    v.insert(QStringLiteral("on_sale"), false);
    v.insert(QStringLiteral("purchasable"), true);
    return v;
}

QSet<qint64> storedIds(const WooStoreConfiguration &shop)
{
    QSet<qint64> ids;
    const auto rows = DatabaseManager::shared().readProduitsWoo(shop.id);
    if (rows)
        for (const StoredProduitWoo &row : *rows)
            ids.insert(row.id);
    return ids;
}

struct ImportRun {
    ProductImportResult result;
    int completions = 0;
};

ImportRun runImport(WooCommerceAPI &api, int timeoutMs = 30000)
{
    auto run = std::make_shared<ImportRun>();
    api.importProductsWoo([run](const ProductImportResult &r) {
        run->result = r;
        ++run->completions;
    });
    (void)QTest::qWaitFor([&] { return run->completions > 0; }, timeoutMs);
    // A second completion would come from work still queued: let it run out.
    (void)drainQueuedWork();
    return *run;
}

QStringList pagesAsked(const FakeShop &shop, const QString &path)
{
    QStringList pages;
    const auto requests = shop.requests();
    for (const FakeShop::Request &r : requests)
        if (r.path == path && r.queryValue(QStringLiteral("per_page")) == QStringLiteral("100"))
            pages.append(r.queryValue(QStringLiteral("page")));
    pages.sort();
    return pages;
}

// A server that answers every request with the same raw HTTP text.
class RawServer : public QTcpServer {
public:
    explicit RawServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray m_answer;
};

// A throw-away self-signed certificate for 127.0.0.1, made for this test only.
const char testCertificate[] = "-----BEGIN CERTIFICATE-----\n"
                               "MIIBjzCCATagAwIBAgIUV8o7+9F66MXjRoXcD6SOueJuXO0wCgYIKoZIzj0EAwIw\n"
                               "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIyMTE4MTM0N1oYDzIxMjYxMTI3\n"
                               "MTgxMzQ3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
                               "PQMBBwNCAAQ30QBoxLax9PVcKVydwKlDc+QIf4eRKG7EkO4jZP7dUhSWbETCNVSM\n"
                               "DfBs+UZnKb59X8AbBdac7bFrw7OEv2V2o2QwYjAdBgNVHQ4EFgQUHqFm6Cdn9K8K\n"
                               "uSfBcsSQn+5pHhwwHwYDVR0jBBgwFoAUHqFm6Cdn9K8KuSfBcsSQn+5pHhwwDwYD\n"
                               "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC\n"
                               "IBcJk0popHjWVX6xv1iAu6vP2ct48qq9vHzbVYThzb0PAiAiTXLdgxEOtdJPQzDC\n"
                               "GFRo9Kb0F+l8PekohaHSygs25g==\n"
                               "-----END CERTIFICATE-----\n";
const char testKey[] = "-----BEGIN PRIVATE KEY-----\n"
                       "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgHExmD5177pfxrTEm\n"
                       "ZKBQGKGF22CRtBEDQjlG558mPW6hRANCAAQ30QBoxLax9PVcKVydwKlDc+QIf4eR\n"
                       "KG7EkO4jZP7dUhSWbETCNVSMDfBs+UZnKb59X8AbBdac7bFrw7OEv2V2\n"
                       "-----END PRIVATE KEY-----\n";

// The same over TLS, with the certificate above.
class TlsServer : public QSslServer {
public:
    explicit TlsServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray(testCertificate)));
        tls.setPrivateKey(QSslKey(QByteArray(testKey), QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        setSslConfiguration(tls);
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++served;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }
    int served = 0;

private:
    QByteArray m_answer;
};

} // namespace

class TstWooCommerceApiProducts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void totalFromHeader_data();
    void totalFromHeader();
    void pageCount_data();
    void pageCount();

    void importsSimpleProductsAndVariations();
    void asksOnePagePerHundred_data();
    void asksOnePagePerHundred();
    void totalHeaderNameInAnyCase();
    void variationCountsComeWithTheFirstPage();
    void firstPageWithoutATotalFallsBackToTheCount_data();
    void firstPageWithoutATotalFallsBackToTheCount();
    void faultsMakeTheImportIncomplete_data();
    void faultsMakeTheImportIncomplete();
    void refusedCredentialsImportNothing();
    void latencyBelowTheTimeOutIsNoFault();
    void credentialsAreEncodedAndNeverPrinted();
    void requestsInFlightAreBounded_data();
    void requestsInFlightAreBounded();
    void invalidAddressCompletesIncomplete();
    void refusedWritesMakeTheImportIncomplete();
    void pagesAreWrittenTogether();
    void serverCertificateIsVerified();
    void readerDeletedMidImportStaysQuiet();

private:
    // 250 products, newest (highest id) first in the shop's order: pages hold
    // 250..151, 150..51 and 50..1. Every tenth is variable with two
    // variations (product 100 with 150, two pages), ids ending in 5 are
    // grouped, 9 is external and 7 has no type.
    void fillCatalogue();
    QSet<qint64> expectedIds(const QSet<qint64> &lostProducts = {}, const QSet<qint64> &lostParents = {}) const;

    FakeShop m_shop;
    WooStoreConfiguration m_store;
    // The shop request path of the readers, new for every test.
    std::unique_ptr<ShopClient> m_client;
    QHash<qint64, QList<qint64>> m_variations;
};

void TstWooCommerceApiProducts::initTestCase()
{
    QVERIFY(m_shop.start());
    m_store = m_shop.storeConfiguration(QStringLiteral("boutique-produits"));
    QVERIFY(DatabaseManager::shared().isOpen());
}

void TstWooCommerceApiProducts::init()
{
    m_shop.clear();
    m_shop.clearFaults();
    m_shop.setLatency(0);
    m_shop.resetCounts();
    m_variations.clear();
    DatabaseManager::shared().deleteProduitsWoo(m_store);
    m_client = std::make_unique<ShopClient>();
}

void TstWooCommerceApiProducts::fillCatalogue()
{
    qint64 nextVariation = 100000;
    for (qint64 id = 1; id <= 250; ++id) {
        QString type = QStringLiteral("simple");
        if (id % 10 == 0)
            type = QStringLiteral("variable");
        else if (id % 10 == 5)
            type = QStringLiteral("grouped");
        else if (id == 9)
            type = QStringLiteral("external");
        else if (id == 7)
            type = QString();
        m_shop.addProduct(product(id, type));
        if (type == QStringLiteral("variable")) {
            const int count = id == 100 ? 150 : 2;
            for (int k = 0; k < count; ++k) {
                m_shop.addVariation(id, variation(nextVariation));
                m_variations[id].append(nextVariation);
                ++nextVariation;
            }
        }
    }
}

QSet<qint64> TstWooCommerceApiProducts::expectedIds(const QSet<qint64> &lostProducts,
                                                    const QSet<qint64> &lostParents) const
{
    QSet<qint64> ids;
    for (qint64 id = 1; id <= 250; ++id) {
        if (lostProducts.contains(id))
            continue;
        if (id % 10 == 0) {
            if (!lostParents.contains(id))
                for (qint64 v : m_variations.value(id))
                    ids.insert(v);
        } else if (id % 10 != 5 && id != 9 && id != 7) {
            ids.insert(id);
        }
    }
    return ids;
}

void TstWooCommerceApiProducts::totalFromHeader_data()
{
    QTest::addColumn<std::optional<QByteArray>>("value");
    QTest::addColumn<std::optional<qint64>>("total");
    QTest::newRow("absent") << std::optional<QByteArray>() << std::optional<qint64>();
    QTest::newRow("zero") << std::optional<QByteArray>("0") << std::optional<qint64>(0);
    QTest::newRow("plain") << std::optional<QByteArray>("250") << std::optional<qint64>(250);
    QTest::newRow("plus sign") << std::optional<QByteArray>("+12") << std::optional<qint64>(12);
    QTest::newRow("minus sign") << std::optional<QByteArray>("-3") << std::optional<qint64>(-3);
    QTest::newRow("empty") << std::optional<QByteArray>("") << std::optional<qint64>();
    QTest::newRow("trailing blank") << std::optional<QByteArray>("12 ") << std::optional<qint64>();
    QTest::newRow("leading blank") << std::optional<QByteArray>(" 12") << std::optional<qint64>();
    QTest::newRow("letters") << std::optional<QByteArray>("12a") << std::optional<qint64>();
    QTest::newRow("sign only") << std::optional<QByteArray>("+") << std::optional<qint64>();
    QTest::newRow("decimal") << std::optional<QByteArray>("1.5") << std::optional<qint64>();
    QTest::newRow("two values") << std::optional<QByteArray>("12, 13") << std::optional<qint64>();
    QTest::newRow("too large") << std::optional<QByteArray>("99999999999999999999") << std::optional<qint64>();
}

void TstWooCommerceApiProducts::totalFromHeader()
{
    QFETCH(std::optional<QByteArray>, value);
    QFETCH(std::optional<qint64>, total);
    QCOMPARE(WooCommerceAPI::totalFromHeader(value), total);
}

void TstWooCommerceApiProducts::pageCount_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("pages");
    QTest::newRow("negative") << qint64(-5) << qint64(0);
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("one") << qint64(1) << qint64(1);
    QTest::newRow("exactly 100") << qint64(100) << qint64(1);
    QTest::newRow("101") << qint64(101) << qint64(2);
    QTest::newRow("exactly 200") << qint64(200) << qint64(2);
    QTest::newRow("250") << qint64(250) << qint64(3);
}

void TstWooCommerceApiProducts::pageCount()
{
    QFETCH(qint64, total);
    QFETCH(qint64, pages);
    QCOMPARE(WooCommerceAPI::pageCount(total), pages);
}

void TstWooCommerceApiProducts::importsSimpleProductsAndVariations()
{
    fillCatalogue();
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);

    QCOMPARE(run.completions, 1);
    QVERIFY2(run.result.complete, qPrintable(run.result.reason));
    QVERIFY(run.result.reason.isEmpty());
    const QSet<qint64> expected = expectedIds();
    QCOMPARE(storedIds(m_store), expected);
    QCOMPARE(run.result.produitsEnregistres, expected.size());
    QCOMPARE(console.lines().count(QStringLiteral("✅ Importation et stockage des produits terminés.")), 1);

    QCOMPARE(pagesAsked(m_shop, productsPath),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(pagesAsked(m_shop, variationsPath(100)), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(pagesAsked(m_shop, variationsPath(20)), QStringList{QStringLiteral("1")});
    // Grouped and untyped products get no variation request.
    QCOMPARE(m_shop.requestCount(variationsPath(15)), 0);
    QCOMPARE(m_shop.requestCount(variationsPath(7)), 0);

    // A variation is stored as its own row, named after its parent.
    const auto rows = DatabaseManager::shared().readProduitsWoo(m_store.id);
    QVERIFY(rows);
    const qint64 firstOf20 = m_variations.value(20).first();
    bool found = false;
    for (const StoredProduitWoo &row : *rows) {
        if (row.id == firstOf20) {
            found = true;
            QVERIFY2(row.nom.startsWith(QStringLiteral("Produit 20")), qPrintable(row.nom));
            QCOMPARE(row.code, std::optional<QString>(QStringLiteral("VAR-%1").arg(firstOf20)));
        }
    }
    QVERIFY(found);
}

void TstWooCommerceApiProducts::asksOnePagePerHundred_data()
{
    QTest::addColumn<int>("products");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("exactly 100") << 100 << QStringList{QStringLiteral("1")};
    QTest::newRow("101") << 101 << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    QTest::newRow("exactly 200") << 200 << QStringList{QStringLiteral("1"), QStringLiteral("2")};
}

void TstWooCommerceApiProducts::asksOnePagePerHundred()
{
    QFETCH(int, products);
    QFETCH(QStringList, pages);
    for (int id = 1; id <= products; ++id)
        m_shop.addProduct(product(id, QStringLiteral("simple")));
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);
    QCOMPARE(run.completions, 1);
    QVERIFY(run.result.complete);
    QCOMPARE(pagesAsked(m_shop, productsPath), pages);
    QCOMPARE(storedIds(m_store).size(), products);
    QVERIFY(console.contains(QStringLiteral("✅ Importation et stockage des produits terminés.")));
}

void TstWooCommerceApiProducts::totalHeaderNameInAnyCase()
{
    // A count answer whose header name is all lower case, and no product.
    RawServer server(QByteArrayLiteral("HTTP/1.1 200 OK\r\nx-wp-total: 0\r\nContent-Type: application/json\r\n"
                                       "Content-Length: 2\r\nConnection: close\r\n\r\n[]"));
    WooStoreConfiguration shop = m_store;
    shop.urlBoutique = server.url();
    console::Capture console;
    WooCommerceAPI api(shop, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);
    QVERIFY2(run.result.complete, qPrintable(run.result.reason));
    QVERIFY(!console.contains(QStringLiteral("Impossible d'obtenir le nombre total")));
}

void TstWooCommerceApiProducts::variationCountsComeWithTheFirstPage()
{
    fillCatalogue();
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);
    QVERIFY2(run.result.complete, qPrintable(run.result.reason));
    QCOMPARE(storedIds(m_store), expectedIds());
    // One count for the products, three product pages, one page for each of
    // the 25 variable products and a second one for product 100.
    QCOMPARE(m_shop.requestCount(), 1 + 3 + 25 + 1);
    for (const FakeShop::Request &r : m_shop.requests())
        if (r.path.endsWith(QStringLiteral("/variations")))
            QCOMPARE(r.queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
}

void TstWooCommerceApiProducts::firstPageWithoutATotalFallsBackToTheCount_data()
{
    QTest::addColumn<FakeShop::Fault>("fault");
    FakeShop::Fault without;
    without.withoutTotals = true;
    QTest::newRow("no total headers") << without;
    FakeShop::Fault unreadable;
    unreadable.totalValue = QByteArrayLiteral("cent cinquante");
    QTest::newRow("unreadable total") << unreadable;
    FakeShop::Fault disagreeing;
    disagreeing.totalPagesValue = QByteArrayLiteral("1");
    QTest::newRow("page count that disagrees") << disagreeing;
    FakeShop::Fault lost;
    lost.drop = true;
    lost.times = 1;
    QTest::newRow("first page lost once") << lost;
}

void TstWooCommerceApiProducts::firstPageWithoutATotalFallsBackToTheCount()
{
    QFETCH(FakeShop::Fault, fault);
    fillCatalogue();
    // Product 100 has 150 variations on two pages; its first page is faulted.
    fault.path = variationsPath(100);
    fault.query = {{QStringLiteral("per_page"), QStringLiteral("100")}, {QStringLiteral("page"), QStringLiteral("1")}};
    m_shop.addFault(fault);
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);

    QCOMPARE(run.completions, 1);
    int counts = 0;
    for (const FakeShop::Request &r : m_shop.requests())
        if (r.path.endsWith(QStringLiteral("/variations"))
            && r.queryValue(QStringLiteral("per_page")) == QStringLiteral("1")) {
            QCOMPARE(r.path, variationsPath(100));
            ++counts;
        }
    QCOMPARE(counts, 1);
    QCOMPARE(pagesAsked(m_shop, variationsPath(100)), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    if (fault.drop) {
        // The lost page stays lost, the second one is stored all the same.
        QVERIFY(!run.result.complete);
        QVERIFY2(run.result.reason.contains(QStringLiteral("page 1 des variations du produit 100")),
                 qPrintable(run.result.reason));
        QSet<qint64> stored = storedIds(m_store);
        const QSet<qint64> all = expectedIds();
        QVERIFY(all.contains(stored));
        QCOMPARE(stored.size(), all.size() - 100);
        const QList<qint64> own = m_variations.value(100);
        QCOMPARE(stored.intersect(QSet<qint64>(own.begin(), own.end())).size(), 50);
        QCOMPARE(run.result.produitsEnregistres, all.size() - 100);
    } else {
        // The page read is kept: the count only tells how many follow.
        QVERIFY2(run.result.complete, qPrintable(run.result.reason));
        QCOMPARE(storedIds(m_store), expectedIds());
        QCOMPARE(run.result.produitsEnregistres, expectedIds().size());
        QVERIFY(!console.contains(QStringLiteral("❌ Erreur : Impossible d'obtenir le nombre de variations")));
    }
}

void TstWooCommerceApiProducts::faultsMakeTheImportIncomplete_data()
{
    QTest::addColumn<FakeShop::Fault>("fault");
    QTest::addColumn<QList<qint64>>("lostProducts");
    QTest::addColumn<QList<qint64>>("lostParents");
    QTest::addColumn<QString>("consoleLine");
    QTest::addColumn<QString>("reasonPart");
    QTest::addColumn<QString>("detail");

    const QMap<QString, QString> page2{{QStringLiteral("page"), QStringLiteral("2")},
                                       {QStringLiteral("per_page"), QStringLiteral("100")}};
    QList<qint64> page2Products;
    for (qint64 id = 51; id <= 150; ++id)
        page2Products.append(id);
    // Variable products of page 2 are lost with it (their variations are never asked).
    QList<qint64> page2Parents;
    for (qint64 id = 60; id <= 150; id += 10)
        page2Parents.append(id);
    const QString pageLine = QStringLiteral("❌ Erreur lors de la récupération des produits : ");

    // detail: what the reason says of the fault on a page, and on a count
    // request (whose answer is judged by its header alone).
    struct Kind {
        const char *name;
        FakeShop::Fault fault;
        QString pageDetail;
        QString countDetail;
    };
    FakeShop::Fault f500;
    f500.status = 500;
    FakeShop::Fault f429;
    f429.status = 429;
    FakeShop::Fault f401;
    f401.status = 401;
    f401.body = QByteArrayLiteral(
        R"({"code":"woocommerce_rest_cannot_view","message":"Désolé, vous ne pouvez pas lister les ressources.","data":{"status":401}})");
    FakeShop::Fault malformed;
    malformed.malformed = true;
    FakeShop::Fault dropped;
    dropped.drop = true;
    FakeShop::Fault slow;
    // Well beyond the readers' time-out below, which is itself far above what
    // an answer of the fake shop takes on a loaded machine.
    slow.latencyMs = test_timing::ms(3000);
    const QList<Kind> kinds{
        {"500", f500, QStringLiteral("HTTP 500"), QStringLiteral("HTTP 500")},
        {"429", f429, QStringLiteral("HTTP 429"), QStringLiteral("HTTP 429")},
        {"401", f401, QStringLiteral("HTTP 401"), QStringLiteral("HTTP 401")},
        {"malformed body", malformed, QStringLiteral("illisible"), QStringLiteral("X-WP-Total absent")},
        {"dropped connection", dropped, QStringLiteral("connexion interrompue"),
         QStringLiteral("connexion interrompue")},
        {"latency beyond the time-out", slow, QStringLiteral("délai d’attente dépassé"),
         QStringLiteral("délai d’attente dépassé")}};

    for (const Kind &kind : kinds) {
        FakeShop::Fault fault = kind.fault;
        fault.path = productsPath;
        fault.query = page2;
        QTest::addRow("product page, %s", kind.name) << fault << page2Products << page2Parents << pageLine
                                                     << QStringLiteral("page 2 des produits") << kind.pageDetail;
    }
    for (const Kind &kind : kinds) {
        FakeShop::Fault fault = kind.fault;
        // The count is asked only after a first page without a usable total:
        // the fault meets both.
        fault.path = variationsPath(20);
        QTest::addRow("variation count, %s", kind.name)
            << fault << QList<qint64>() << QList<qint64>{20}
            << QStringLiteral("❌ Erreur : Impossible d'obtenir le nombre de variations pour le produit 20")
            << QStringLiteral("variations du produit 20") << kind.countDetail;
    }
    for (const Kind &kind : kinds) {
        FakeShop::Fault fault = kind.fault;
        fault.path = variationsPath(30);
        fault.query = {{QStringLiteral("per_page"), QStringLiteral("100")}};
        QTest::addRow("variation page, %s", kind.name)
            << fault << QList<qint64>() << QList<qint64>{30}
            << QStringLiteral("❌ Erreur lors de la récupération des variations : ")
            << QStringLiteral("variations du produit 30") << kind.pageDetail;
    }
    FakeShop::Fault count = f500;
    count.path = productsPath;
    count.query = {{QStringLiteral("per_page"), QStringLiteral("1")}};
    QList<qint64> everything;
    for (qint64 id = 1; id <= 250; ++id)
        everything.append(id);
    QTest::addRow("product count, 500") << count << everything << QList<qint64>()
                                        << QStringLiteral(
                                               "❌ Erreur : Impossible d'obtenir le nombre total de produits.")
                                        << QStringLiteral("nombre total de produits") << QStringLiteral("HTTP 500");
}

void TstWooCommerceApiProducts::faultsMakeTheImportIncomplete()
{
    QFETCH(FakeShop::Fault, fault);
    QFETCH(QList<qint64>, lostProducts);
    QFETCH(QList<qint64>, lostParents);
    QFETCH(QString, consoleLine);
    QFETCH(QString, reasonPart);
    QFETCH(QString, detail);

    fillCatalogue();
    m_shop.addFault(fault);
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    api.setTransferTimeout(test_timing::ms(1200));
    const ImportRun run = runImport(api);

    QCOMPARE(run.completions, 1);
    QVERIFY(!run.result.complete);
    QVERIFY2(run.result.reason.contains(reasonPart), qPrintable(run.result.reason));
    QVERIFY2(run.result.reason.contains(detail), qPrintable(run.result.reason));
    QVERIFY2(console.contains(consoleLine), qPrintable(console.lines().join(QLatin1Char('\n'))));
    QVERIFY(console.contains(QStringLiteral("✅ Importation et stockage des produits terminés.")));
    // Only what the faulted request carried is missing.
    const QSet<qint64> expected = expectedIds(QSet<qint64>(lostProducts.begin(), lostProducts.end()),
                                              QSet<qint64>(lostParents.begin(), lostParents.end()));
    QCOMPARE(storedIds(m_store), expected);
    QCOMPARE(run.result.produitsEnregistres, expected.size());
}

void TstWooCommerceApiProducts::refusedCredentialsImportNothing()
{
    fillCatalogue();
    WooStoreConfiguration refused = m_store;
    refused.consumerSecret = QStringLiteral("cs_wrong");
    console::Capture console;
    WooCommerceAPI api(refused, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);
    QVERIFY(!run.result.complete);
    QVERIFY2(run.result.reason.contains(QStringLiteral("HTTP 401")), qPrintable(run.result.reason));
    QVERIFY(console.contains(QStringLiteral("❌ Erreur : Impossible d'obtenir le nombre total de produits.")));
    QVERIFY(storedIds(m_store).isEmpty());
    QCOMPARE(m_shop.requestCount(), 1);
}

void TstWooCommerceApiProducts::latencyBelowTheTimeOutIsNoFault()
{
    for (int id = 1; id <= 120; ++id)
        m_shop.addProduct(product(id, QStringLiteral("simple")));
    m_shop.setLatency(150);
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    api.setTransferTimeout(test_timing::ms(2000));
    const ImportRun run = runImport(api);
    QVERIFY2(run.result.complete, qPrintable(run.result.reason));
    QCOMPARE(storedIds(m_store).size(), 120);
}

void TstWooCommerceApiProducts::credentialsAreEncodedAndNeverPrinted()
{
    // A secret with characters that mean something in a query string.
    FakeShop shop(QStringLiteral("ck_clé&x=1"), QStringLiteral("cs_a+b#c%20 d"));
    QVERIFY(shop.start());
    for (int id = 1; id <= 3; ++id)
        shop.addProduct(product(id, QStringLiteral("simple")));
    shop.addProduct(product(4, QStringLiteral("variable")));
    shop.addVariation(4, variation(40));
    FakeShop::Fault fault;
    fault.path = variationsPath(4);
    fault.query = {{QStringLiteral("per_page"), QStringLiteral("100")}};
    fault.status = 500;
    shop.addFault(fault);
    const WooStoreConfiguration store = shop.storeConfiguration(QStringLiteral("boutique-secrets"));

    console::Capture console;
    WooCommerceAPI api(store, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);
    QVERIFY(!run.result.complete);
    QCOMPARE(storedIds(store).size(), 3);
    const auto requests = shop.requests();
    QVERIFY(!requests.isEmpty());
    for (const FakeShop::Request &r : requests) {
        QCOMPARE(r.queryValue(QStringLiteral("consumer_key")), shop.consumerKey());
        QCOMPARE(r.queryValue(QStringLiteral("consumer_secret")), shop.consumerSecret());
        QVERIFY(r.authorization.isEmpty());
    }
    const QString printed = console.lines().join(QLatin1Char('\n')) + run.result.reason;
    QVERIFY(!printed.contains(shop.consumerKey()));
    QVERIFY(!printed.contains(shop.consumerSecret()));
    QVERIFY(!printed.contains(QStringLiteral("consumer_")));
    QVERIFY(!printed.contains(shop.url()));
    DatabaseManager::shared().deleteProduitsWoo(store);
}

void TstWooCommerceApiProducts::requestsInFlightAreBounded_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("default") << 0;
    QTest::newRow("three") << 3;
}

void TstWooCommerceApiProducts::requestsInFlightAreBounded()
{
    QFETCH(int, limit);
    // A shop of its own: requests that earlier tests gave up on may still be
    // sleeping in the shared one.
    FakeShop shop;
    QVERIFY(shop.start());
    for (int id = 1; id <= 1500; ++id)
        shop.addProduct(product(id, QStringLiteral("simple")));
    shop.setLatency(30);
    const WooStoreConfiguration store = shop.storeConfiguration(QStringLiteral("boutique-bornee"));
    WooCommerceAPI api(store, DatabaseManager::shared(), *m_client);
    if (limit > 0)
        api.setMaxRequestsInFlight(limit);
    const int expected = limit > 0 ? limit : WooCommerceAPI::defaultMaxRequestsInFlight;
    QCOMPARE(api.maxRequestsInFlight(), expected);
    const ImportRun run = runImport(api);
    QVERIFY(run.result.complete);
    QCOMPARE(storedIds(store).size(), 1500);
    QCOMPARE(pagesAsked(shop, productsPath).size(), 15);
    QVERIFY2(shop.maxConcurrentRequests() <= expected, QByteArray::number(shop.maxConcurrentRequests()));
    // The bound is used, not merely respected.
    QCOMPARE(shop.maxConcurrentRequests(), expected);
    DatabaseManager::shared().deleteProduitsWoo(store);
}

void TstWooCommerceApiProducts::invalidAddressCompletesIncomplete()
{
    WooStoreConfiguration broken = m_store;
    broken.urlBoutique = QStringLiteral("pas une adresse");
    console::Capture console;
    WooCommerceAPI api(broken, DatabaseManager::shared(), *m_client);
    const ImportRun run = runImport(api);
    QCOMPARE(run.completions, 1);
    QVERIFY(!run.result.complete);
    QVERIFY(console.contains(QStringLiteral("❌ URL invalide")));
    QCOMPARE(m_shop.requestCount(), 0);
}

// A store with no room left: every page is still read, nothing is stored,
// and the reason names pages whose rows were not written.
void TstWooCommerceApiProducts::refusedWritesMakeTheImportIncomplete()
{
    fillCatalogue();
    QTemporaryDir dir;
    DatabaseManager full(dir.filePath(QStringLiteral("plein.sqlite")));
    QVERIFY(full.isOpen());
    {
        auto access = full.file().access();
        QVERIFY(access);
        sqlite::Statement pages(*access.db(), QStringLiteral("PRAGMA page_count"));
        QVERIFY(pages.step());
        access.db()->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.int64(0)));
    }
    console::Capture console;
    WooCommerceAPI api(m_store, full, *m_client);
    const ImportRun run = runImport(api);
    QCOMPARE(run.completions, 1);
    QVERIFY(!run.result.complete);
    QCOMPARE(run.result.produitsEnregistres, 0);
    QVERIFY2(run.result.reason.contains(QStringLiteral(" non enregistrée")), qPrintable(run.result.reason));
    QCOMPARE(full.countProduitsWoo(m_store), 0);
    QCOMPARE(pagesAsked(m_shop, QStringLiteral("/wp-json/wc/v3/products")),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

// Some thirty pages of rows reach the store in a few transactions, not one
// transaction a page.
void TstWooCommerceApiProducts::pagesAreWrittenTogether()
{
    fillCatalogue();
    QTemporaryDir dir;
    DatabaseManager store(dir.filePath(QStringLiteral("lots.sqlite")));
    QVERIFY(store.isOpen());
    static std::atomic<int> commits;
    commits = 0;
    {
        auto access = store.file().access();
        QVERIFY(access);
        sqlite3_commit_hook(
            access.db()->handle(),
            [](void *) {
                ++commits;
                return 0;
            },
            nullptr);
    }
    console::Capture console;
    WooCommerceAPI api(m_store, store, *m_client);
    const ImportRun run = runImport(api);
    QVERIFY2(run.result.complete, qPrintable(run.result.reason));
    const QSet<qint64> expected = expectedIds();
    QCOMPARE(run.result.produitsEnregistres, expected.size());
    QCOMPARE(store.countProduitsWoo(m_store), qint64(expected.size()));
    const int pages =
        int(pagesAsked(m_shop, QStringLiteral("/wp-json/wc/v3/products")).size()) + m_variations.size() + 1;
    QVERIFY2(commits <= 2, qPrintable(QStringLiteral("%1 transactions pour %2 pages").arg(commits.load()).arg(pages)));
    QVERIFY(commits >= 1);
}

void TstWooCommerceApiProducts::serverCertificateIsVerified()
{
    TlsServer server(QByteArrayLiteral("HTTP/1.1 200 OK\r\nX-WP-Total: 0\r\nContent-Type: application/json\r\n"
                                       "Content-Length: 2\r\nConnection: close\r\n\r\n[]"));
    QVERIFY(server.isListening());
    WooStoreConfiguration shop = m_store;
    shop.urlBoutique = server.url();
    {
        // A certificate that no known authority signed is refused.
        console::Capture console;
        WooCommerceAPI api(shop, DatabaseManager::shared(), *m_client);
        const ImportRun run = runImport(api);
        QCOMPARE(run.completions, 1);
        QVERIFY(!run.result.complete);
        QVERIFY2(run.result.reason.contains(QStringLiteral("TLS")), qPrintable(run.result.reason));
        QCOMPARE(server.served, 0);
    }
    {
        // Asking for no verification changes nothing.
        WooCommerceAPI api(shop, DatabaseManager::shared(), *m_client);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        api.setSslConfiguration(tls);
        const ImportRun run = runImport(api);
        QVERIFY(!run.result.complete);
        QCOMPARE(server.served, 0);
    }
    {
        // Trusted once its authority is added.
        WooCommerceAPI api(shop, DatabaseManager::shared(), *m_client);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromData(QByteArray(testCertificate)));
        api.setSslConfiguration(tls);
        const ImportRun run = runImport(api);
        QVERIFY2(run.result.complete, qPrintable(run.result.reason));
        QCOMPARE(server.served, 1);
    }
}

void TstWooCommerceApiProducts::readerDeletedMidImportStaysQuiet()
{
    fillCatalogue();
    m_shop.setLatency(100);
    int completions = 0;
    auto *api = new WooCommerceAPI(m_store, DatabaseManager::shared(), *m_client);
    api->importProductsWoo([&](const ProductImportResult &) { ++completions; });
    // Let the count answer in and the pages go out, then drop the reader.
    QTRY_VERIFY(!pagesAsked(m_shop, productsPath).isEmpty());
    delete api;
    // Every request the shop had is answered, and nothing reaches the reader.
    QVERIFY(m_shop.waitUntilAnswered());
    QCOMPARE(completions, 0);
}

QTEST_GUILESS_MAIN(TstWooCommerceApiProducts)
#include "tst_woocommerce_api_products.moc"
