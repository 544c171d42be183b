// The shop request path against the fake shop: addresses, credentials,
// statuses and redaction; then the hostile answers (a body too large, a body
// that trickles, an impossible total, a page echoing the credentials, a
// redirect to another host), each ending in a French reason, in bounded time
// and memory, with nothing stored or deleted and no secret in a printed or
// logged line.

#include "platform/console.h"
#include "records/customer.h"
#include "records/product.h"
#include "records/woo_customer.h"
#include "support/fake_shop.h"
#include "support/process_memory.h"
#include "support/test_services.h"
#include "support/test_timing.h"
#include "woocommerce/network_manager.h"
#include "woocommerce/shop_client.h"
#include "woocommerce/woocommerce_api.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QTest>

namespace {

// Credentials with characters that change when percent-encoded.
const QString key = QStringLiteral("ck_4f2a+b/c=d");
// An ampersand, a space and a hash would split or cut a query if left raw, and é takes two bytes
// in UTF-8, so it must come out as %C3%A9.
const QString secret = QStringLiteral("cs_9e&x y#zé");

// The path as the fake shop sees it. Faults, hostile answers and request counts are keyed on it,
// while requests name only the part after v3, "products".
const QString productsPath = QStringLiteral("/wp-json/wc/v3/products");

// What one request came to. A completions of 0 means the wait ran out and result is still its
// default; tests compare it with 1 to catch a callback that runs twice.
struct Outcome {
    ShopResult result;
    int completions = 0;
    qint64 elapsedMs = 0;
};

// Turns the asynchronous send into a blocking call: the event loop runs until the callback has
// been counted or timeoutMs has passed. Running out of time is not reported here, it shows only as
// completions at 0.
Outcome runRequest(ShopClient &client, const WooStoreConfiguration &shop, const ShopRequest &request,
                   int timeoutMs = 20000)
{
    auto outcome = std::make_shared<Outcome>();
    QElapsedTimer timer;
    timer.start();
    client.send(shop, request, [outcome, &timer](const ShopResult &result) {
        outcome->result = result;
        outcome->elapsedMs = timer.elapsed();
        ++outcome->completions;
    });
    (void)QTest::qWaitFor([&] { return outcome->completions > 0; }, timeoutMs);
    return *outcome;
}

// A GET by path, relying on the default method of ShopRequest. Tests that need the reply object,
// or must look before the event loop turns, call the client's own get instead.
Outcome get(ShopClient &client, const WooStoreConfiguration &shop, const QString &path, const ShopQuery &query = {},
            int timeoutMs = 20000)
{
    ShopRequest request;
    request.path = path;
    request.query = query;
    return runRequest(client, shop, request, timeoutMs);
}

// Whatever a line could carry of the credentials.
QStringList secretForms()
{
    // Each value is listed raw and percent-encoded. Since leakIn ignores case, the upper-case
    // escapes listed here also match lower-case ones such as %2b.
    QStringList forms;
    for (const QString &value : {key, secret}) {
        forms.append(value);
        forms.append(QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    // Fragments catch what the whole values miss. 4f2a holds no character that encoding changes,
    // so it betrays the key under any escaping, or when only part of it was masked.
    forms.append(QStringLiteral("4f2a"));
    forms.append(QStringLiteral("9e&x"));
    // The form a Basic header carries: key, colon and secret, joined as UTF-8 and then in base64,
    // where neither value can be recognised by the forms above.
    forms.append(QString::fromLatin1((key + QLatin1Char(':') + secret).toUtf8().toBase64()));
    return forms;
}

// Returns the first form found, so that a failure can name it; an empty string means that none was
// found, which is why callers test isEmpty().
QString leakIn(const QString &text)
{
    for (const QString &form : secretForms())
        if (text.contains(form, Qt::CaseInsensitive))
            return form;
    return QString();
}

} // namespace

// Each test drives the real client, importers or data holder against a fake shop on the local
// machine. The fixture is rebuilt before every test function and every data row, so limits,
// latencies and stored rows set by one never reach the next.
class TstShopClient : public QObject {
    Q_OBJECT

private:
    // Plays the server. Its request records and counters are what prove that something was sent,
    // or that nothing was.
    std::unique_ptr<FakeShop> m_shop;
    std::unique_ptr<TestServices> m_services;
    // The shop configuration made by m_shop, credentials included. It also selects the rows of
    // this shop in the store, so the helpers pass it to each count and fetch.
    WooStoreConfiguration m_store;
    std::unique_ptr<console::Capture> m_console;

    // Flushes the logger and then reads the whole file again at each call, so it can be polled
    // inside QTRY_VERIFY until a given line turns up. Gives an empty string when there is no log
    // path or the file cannot be opened.
    QString logText()
    {
        m_services->logger.flush();
        const auto path = m_services->logger.logPath();
        if (!path)
            return QString();
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    // No key or secret in the log file, the console or the given texts.
    void verifyNoSecret(const QStringList &texts = {})
    {
        // The log is read once, so that the text checked is the same text printed on failure.
        const QString log = logText();
        QVERIFY2(leakIn(log).isEmpty(),
                 qPrintable(QStringLiteral("journal : ") + leakIn(log) + QLatin1Char('\n') + log));
        const QString printed = m_console->lines().join(QLatin1Char('\n'));
        QVERIFY2(leakIn(printed).isEmpty(), qPrintable(QStringLiteral("console : ") + printed));
        // Callers pass the reasons they received: these are shown to the operator and need not
        // have gone through the log or the console.
        for (const QString &text : texts)
            QVERIFY2(leakIn(text).isEmpty(), qPrintable(text));
    }

    // Rows of this shop already in the store: a hostile answer must leave them.
    void storeEarlierRows()
    {
        // The ids 777 and 888 are far from those the tests give to the shop's own products (1 to
        // 3, 10, 100), so an import that went through would add rows rather than update these.
        QString error;
        auto product = ProduitsWoo::fromJson(FakeShop::makeProduct(777, QStringLiteral("Déjà là")), &error);
        QVERIFY2(product, qPrintable(error));
        QVERIFY(m_services->store.saveProduitsWoo({*product}, m_store));
        auto customer = WooCustomer::fromJson(FakeShop::makeCustomer(888, QStringLiteral("deja@example.fr")), &error);
        QVERIFY2(customer, qPrintable(error));
        QVERIFY(m_services->store.saveClientWoo(*customer, m_store));
        // Sets the baseline: one product and one customer, which verifyEarlierRowsKept expects to
        // find again after the hostile answer.
        QCOMPARE(m_services->store.countProduitsWoo(m_store), qint64(1));
        QCOMPARE(m_services->store.fetchClientsWoo(m_store).size(), qsizetype(1));
    }

    // A count of exactly 1 rules out both a deletion and an added row. For the customer the id is
    // compared too, since a replacement would leave the count unchanged.
    void verifyEarlierRowsKept()
    {
        QCOMPARE(m_services->store.countProduitsWoo(m_store), qint64(1));
        const QList<StoredClient> clients = m_services->store.fetchClientsWoo(m_store);
        QCOMPARE(clients.size(), qsizetype(1));
        QCOMPARE(clients.first().id, qint64(888));
    }

    // Runs a full product import and waits up to 30 s for its end. The api object lives on this
    // stack frame, so the wait has to happen here, before it is destroyed.
    ProductImportResult importProducts()
    {
        WooCommerceAPI api(m_services->services, m_store);
        // Shared with the callback, which therefore keeps its own hold on the result. The optional
        // tells "not finished" from a result that finished incomplete.
        auto result = std::make_shared<std::optional<ProductImportResult>>();
        api.importProductsWoo([result](const ProductImportResult &r) { *result = r; });
        (void)QTest::qWaitFor([&] { return result->has_value(); }, 30000);
        // Without an end, the result is incomplete with the reason "aucune fin". A test that
        // checked only !complete would pass on that, so each one checks the reason as well.
        return result->value_or(ProductImportResult{false, QStringLiteral("aucune fin"), 0});
    }

    // The customer counterpart of importProducts, for page 1 alone, with the same 30 s wait.
    CustomerPageResult importCustomerPage()
    {
        WooCommerceAPI api(m_services->services, m_store);
        auto result = std::make_shared<std::optional<CustomerPageResult>>();
        api.fetchCustomersAndOrdersPage(1, [result](const CustomerPageResult &r) { *result = r; });
        (void)QTest::qWaitFor([&] { return result->has_value(); }, 30000);
        return result->value_or(CustomerPageResult{});
    }

private slots:
    void init()
    {
        // The shop must exist first: the configuration comes from it, and the services are then
        // told about that one shop.
        m_shop = std::make_unique<FakeShop>(key, secret);
        QVERIFY(m_shop->start());
        m_services = std::make_unique<TestServices>();
        m_store = m_shop->storeConfiguration(QStringLiteral("hostile"));
        m_services->setShops({m_store});
        // Capture starts once the fixture is ready, so the lines verifyNoSecret examines are those
        // of the test itself.
        m_console = std::make_unique<console::Capture>();
    }

    // Runs after every test, a failed one included, and takes the fixture down in the reverse
    // order of init.
    void cleanup()
    {
        m_console.reset();
        // The client first: its open connections would hold the shop's stop.
        m_services.reset();
        m_shop.reset();
    }

    // -- addresses and credentials -----------------------------------------

    void address_data()
    {
        // An empty expected value stands for an address that must be refused; the other rows give
        // the full address without its query.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << QStringLiteral("https://boutique.example")
                              << QStringLiteral("https://boutique.example/wp-json/wc/v3/products");
        // Blanks around the address, a line break included, are dropped and the final slash must
        // not be doubled before wp-json.
        QTest::newRow("blanks and one slash") << QStringLiteral(" https://boutique.example/\n")
                                              << QStringLiteral("https://boutique.example/wp-json/wc/v3/products");
        QTest::newRow("empty") << QString() << QString();
        // Only http addresses with an explicit scheme pass: neither is one guessed for a bare host
        // name, nor is ftp accepted in the next row.
        QTest::newRow("no scheme") << QStringLiteral("boutique.example") << QString();
        QTest::newRow("other scheme") << QStringLiteral("ftp://boutique.example") << QString();
        QTest::newRow("blank inside") << QStringLiteral("https://bou tique.example") << QString();
    }

    void address()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        WooStoreConfiguration shop = m_store;
        shop.urlBoutique = base;
        // The search value holds an ampersand and a space on purpose. It must come out as
        // a%26b%20c: a raw ampersand would start a new parameter.
        const auto url = ShopClient::address(shop, QStringLiteral("products"),
                                             {{QStringLiteral("search"), QStringLiteral("a&b c")}});
        if (expected.isEmpty()) {
            QVERIFY(!url);
            return;
        }
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::RemoveQuery), expected);
        // Credentials first, every value percent-encoded.
        QCOMPARE(url->query(QUrl::FullyEncoded),
                 QStringLiteral(
                     "consumer_key=ck_4f2a%2Bb%2Fc%3Dd&consumer_secret=cs_9e%26x%20y%23z%C3%A9&search=a%26b%20c"));
        // With false as the last argument the credentials are left out. As no other parameter is
        // given, the query must then be empty.
        const auto bare = ShopClient::address(shop, QStringLiteral("products"), {}, false);
        QVERIFY(bare);
        QCOMPARE(bare->query(), QString());
    }

    void getCarriesTheCredentialsInTheQuery()
    {
        m_shop->addProduct(FakeShop::makeProduct(1, QStringLiteral("Un")));
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"),
                                    {{QStringLiteral("per_page"), QStringLiteral("5")}});
        QCOMPARE(outcome.completions, 1);
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.error ? outcome.result.error->message() : QString()));
        QCOMPARE(outcome.result.answer->status, 200);
        // The header is asked for in lower case. The shop holds one product, so its total is 1,
        // whatever per_page says.
        QCOMPARE(outcome.result.answer->header("x-wp-total"), std::optional<QByteArray>("1"));
        const auto requests = m_shop->requests();
        QCOMPARE(requests.size(), 1);
        // Compared with the raw key: queryValue gives the decoded value, so this checks that
        // encoding and decoding bring back every character.
        QCOMPARE(requests.first().queryValue(QStringLiteral("consumer_key")), key);
        QCOMPARE(requests.first().queryValue(QStringLiteral("consumer_secret")), secret);
        // A GET identifies itself by the query alone; the header form belongs to the PUT tested
        // below.
        QVERIFY(requests.first().authorization.isEmpty());
    }

    // A picture's address: fetched with no credential of any kind, within
    // its own size bound.
    void publicAddressesCarryNoCredentials_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<bool>("ok");
        // 1000 bytes fit under the 4096 allowed; 5000 do not and must end as TooLarge.
        QTest::newRow("within the bound") << 1000 << qint64(4096) << true;
        QTest::newRow("past the bound") << 5000 << qint64(4096) << false;
    }
    void publicAddressesCarryNoCredentials()
    {
        QFETCH(int, size);
        QFETCH(qint64, bound);
        QFETCH(bool, ok);
        m_shop->addFile(QStringLiteral("/images/a.png"), QByteArray(size, 'x'));
        // A publicAddress takes the place of the path. The shop passed along still holds its
        // credentials, so their absence from the request is the client's doing.
        ShopRequest request;
        request.publicAddress = QUrl(m_shop->url() + QStringLiteral("/images/a.png"));
        request.maxBodyBytes = bound;
        const Outcome outcome = runRequest(m_services->shop, m_store, request);
        QCOMPARE(outcome.completions, 1);
        QCOMPARE(outcome.result.ok(), ok);
        if (ok)
            QCOMPARE(outcome.result.answer->body.size(), size);
        else
            QCOMPARE(outcome.result.error->kind, ShopError::Kind::TooLarge);
        const auto requests = m_shop->requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().query.isEmpty());
        QVERIFY(requests.first().authorization.isEmpty());
    }

    // A write goes the other way round from a GET: nothing in the query, and the credentials in
    // the Authorization header.
    void putCarriesABasicHeaderAndTheJsonBody()
    {
        m_shop->addProduct(FakeShop::makeProduct(1, QStringLiteral("Un")));
        ShopRequest request;
        request.method = ShopRequest::Method::Put;
        request.path = QStringLiteral("products/1");
        request.jsonBody = QByteArrayLiteral(R"({"stock_quantity":4})");
        const Outcome outcome = runRequest(m_services->shop, m_store, request);
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.error ? outcome.result.error->message() : QString()));
        const auto requests = m_shop->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("PUT"));
        QCOMPARE(requests.first().queryValue(QStringLiteral("consumer_key")), QString());
        QCOMPARE(requests.first().authorization,
                 QByteArray("Basic ") + (key + QLatin1Char(':') + secret).toUtf8().toBase64());
        // The JSON must arrive byte for byte as it was given.
        QCOMPARE(requests.first().body, request.jsonBody);
    }

    // Each reason is a part of the message, not the whole of it. The 500 row also expects the
    // shop's own error text after the status.
    void statusesAreChecked_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused keys") << 401 << QStringLiteral("refusé les clés d’API (HTTP 401)");
        QTest::newRow("server error") << 500 << QStringLiteral("erreur HTTP 500 : There has been a critical error");
        QTest::newRow("too many") << 429 << QStringLiteral("erreur HTTP 429");
        // Qt reports a 400 as a protocol error, not as a content error: the
        // shop's answer is still what the operator must read.
        QTest::newRow("bad request") << 400 << QStringLiteral("erreur HTTP 400");
        QTest::newRow("not found") << 404 << QStringLiteral("erreur HTTP 404");
    }

    void statusesAreChecked()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        // The fault makes the shop answer the product list with the chosen status; the client must
        // turn it into an HttpStatus error carrying the same number.
        FakeShop::Fault fault;
        fault.path = productsPath;
        fault.status = status;
        m_shop->addFault(fault);
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::HttpStatus);
        QCOMPARE(outcome.result.error->httpStatus, status);
        QVERIFY(outcome.result.answer); // the body stays at hand for the callers' lines
        QVERIFY2(outcome.result.error->message().contains(reason), qPrintable(outcome.result.error->message()));
    }

    // A refused address still ends through the callback, but later, from the event loop, and get
    // returns a null reply. A caller can thus finish its own set-up after get, whether or not the
    // request was sent.
    void invalidAddressSendsNothing()
    {
        WooStoreConfiguration shop = m_store;
        shop.urlBoutique = QStringLiteral("pas une adresse");
        bool calledInside = true;
        auto outcome = std::make_shared<Outcome>();
        QNetworkReply *reply =
            m_services->shop.get(shop, QStringLiteral("products"), {}, [outcome](const ShopResult &r) {
                outcome->result = r;
                ++outcome->completions;
            });
        // Read before the event loop has turned: a completion already counted here would mean the
        // callback ran inside get.
        calledInside = outcome->completions > 0;
        QVERIFY(!reply);
        QVERIFY(!calledInside);
        QTRY_COMPARE(outcome->completions, 1);
        QCOMPARE(outcome->result.error->kind, ShopError::Kind::InvalidAddress);
        QVERIFY(outcome->result.error->message().contains(QStringLiteral("adresse de la boutique est invalide")));
        QCOMPARE(m_shop->requestCount(), 0);
    }

    void abortingTheReplyIsACancellation()
    {
        // A delay of two seconds leaves the request pending long enough to be aborted.
        m_shop->setLatency(2000);
        auto outcome = std::make_shared<Outcome>();
        QNetworkReply *reply =
            m_services->shop.get(m_store, QStringLiteral("products"), {}, [outcome](const ShopResult &r) {
                outcome->result = r;
                ++outcome->completions;
            });
        QVERIFY(reply);
        // Waits until the shop has received the request, so that the abort hits one under way and
        // not one still to be sent.
        QTRY_COMPARE(m_shop->requestCount(), 1);
        reply->abort();
        QTRY_COMPARE(outcome->completions, 1);
        QCOMPARE(outcome->result.error->kind, ShopError::Kind::Cancelled);
    }

    // The shop stays silent for 1500 ms while the client tolerates only 300 ms without data.
    // Ending before 1400 ms shows that the client gave up by itself rather than on the shop's
    // answer.
    void inactivityEndsTheRequest()
    {
        m_shop->setLatency(test_timing::ms(1500));
        m_services->shop.setTransferTimeout(300);
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::Timeout);
        QVERIFY2(outcome.result.error->message().contains(QStringLiteral("aucune donnée pendant 0.3 s")),
                 qPrintable(outcome.result.error->message()));
        QVERIFY(outcome.elapsedMs < test_timing::ms(1400));
    }

    void redact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("clé %1 et secret %2").arg(key, secret);
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls the %2 in an escape such as %2B could be taken for the second marker.
        QTest::newRow("percent-encoded") << QStringLiteral("?consumer_key=%1&consumer_secret=%2")
                                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                                                     QString::fromLatin1(QUrl::toPercentEncoding(secret)));
        QTest::newRow("lower-case escapes") << QString::fromLatin1(QUrl::toPercentEncoding(secret)).toLower();
        // Neither the raw value nor the output of toPercentEncoding: the key keeps a bare plus,
        // the space of the secret is a plus and several escapes are in lower case. Matching known
        // forms is not enough here, the parameter names must be used.
        QTest::newRow("encoded otherwise")
            << QStringLiteral("consumer_key=ck_4f2a+b%2fc%3dd&consumer_secret=cs_9e%26x+y%23z%c3%a9&page=1");
        QTest::newRow("basic header") << QStringLiteral("Authorization: Basic ")
                + QString::fromLatin1((key + QLatin1Char(':') + secret).toUtf8().toBase64());
    }

    void redact()
    {
        QFETCH(QString, text);
        const QString cleared = ShopClient::redact(text, m_store);
        QVERIFY2(leakIn(cleared).isEmpty(), qPrintable(cleared));
        // The mask has to be there, otherwise a redaction that simply emptied the text would pass.
        QVERIFY(cleared.contains(QStringLiteral("***")));
        // Masking a parameter must stop at the next ampersand: page=1 has to survive it.
        if (text.contains(QStringLiteral("page=1")))
            QVERIFY(cleared.endsWith(QStringLiteral("&page=1")));
    }

    void excerptMasksASecretAcrossTheCut()
    {
        // The secret starts at character 495 and would straddle a cut at 500. Cutting first would
        // leave its beginning, cs_9e, which no longer matches the whole secret.
        const QByteArray body = QByteArray(495, 'a') + secret.toUtf8() + QByteArray(100, 'b');
        const QString excerpt = ShopClient::excerpt(body, m_store);
        QVERIFY(leakIn(excerpt).isEmpty());
        // Masked first, then cut: 495 letters, 3 stars and 2 of the 100 b make 500 characters. The
        // exact comparison matters, as leakIn would not recognise so short a remainder.
        QCOMPARE(excerpt, QString(495, QLatin1Char('a')) + QStringLiteral("***") + QString(2, QLatin1Char('b')));
        // Bytes that are not valid UTF-8 are replaced as a whole by a fixed text.
        QCOMPARE(ShopClient::excerpt(QByteArray("\xff\xfe", 2), m_store), QStringLiteral("<réponse non UTF-8>"));
    }

    // A total of -1 marks a row that must be refused, with the given reason. The limit of 1000000
    // is itself accepted; 1000001 is the first value refused.
    void plausibleTotal_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("reason");
        // A missing header and an empty one are different things: present set to false passes
        // nullopt rather than the empty value.
        QTest::newRow("none") << QByteArray() << false << qint64(-1) << QStringLiteral("X-WP-Total absent");
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0) << QString();
        QTest::newRow("a million") << QByteArray("1000000") << true << qint64(1000000) << QString();
        QTest::newRow("one more") << QByteArray("1000001") << true << qint64(-1)
                                  << QStringLiteral("1000001 éléments annoncés, au-delà de 1000000");
        QTest::newRow("10^12") << QByteArray("1000000000000") << true << qint64(-1)
                               << QStringLiteral("au-delà de 1000000");
        // Too many digits for a qint64, yet it must be reported as too large and not as
        // unreadable.
        QTest::newRow("overflowing") << QByteArray("99999999999999999999999999") << true << qint64(-1)
                                     << QStringLiteral("au-delà de 1000000");
        QTest::newRow("negative") << QByteArray("-4") << true << qint64(-1) << QStringLiteral("X-WP-Total illisible");
        QTest::newRow("text") << QByteArray("beaucoup") << true << qint64(-1) << QStringLiteral("X-WP-Total illisible");
    }

    void plausibleTotal()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, present);
        QFETCH(qint64, total);
        QFETCH(QString, reason);
        ShopError error;
        const auto read = ShopClient::plausibleTotal(present ? std::optional<QByteArray>(value) : std::nullopt, &error);
        if (total >= 0) {
            QCOMPARE(read, std::optional<qint64>(total));
            return;
        }
        QVERIFY(!read);
        QCOMPARE(error.kind, ShopError::Kind::Implausible);
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        QVERIFY(error.message().contains(QStringLiteral("rien n’a été demandé de plus")));
    }

    // The limit bears on page times page size: 10000 x 100 gives 1000000 and passes, 10001 x 100
    // gives 1000100 and is refused, and 1000000 x 1 passes again. Pages count from 1, so 0 is
    // refused.
    void plausiblePage()
    {
        QVERIFY(ShopClient::plausiblePage(1, 100));
        QVERIFY(ShopClient::plausiblePage(10000, 100));
        ShopError error;
        QVERIFY(!ShopClient::plausiblePage(10001, 100, &error));
        QCOMPARE(error.kind, ShopError::Kind::Implausible);
        QVERIFY(ShopClient::plausiblePage(1000000, 1));
        QVERIFY(!ShopClient::plausiblePage(0, 100));
    }

    // -- hostile answers ------------------------------------------------------

    void announcedHugeBodyIsRefusedAtItsHeaders()
    {
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::HugeBody;
        // 200 MiB, that is the 209715200 bytes expected in the message below.
        hostile.bytes = 200LL * 1024 * 1024;
        m_shop->addHostile(hostile);
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QCOMPARE(outcome.completions, 1);
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::TooLarge);
        QVERIFY2(outcome.result.error->message().contains(
                     QStringLiteral("dépasse la taille admise (209715200 octets annoncés")),
                 qPrintable(outcome.result.error->message()));
        // The announced length is enough to refuse, so the body must not be read through. The
        // margin of 16 MiB allows for what the shop had already pushed out before the connection
        // closed.
        QVERIFY(m_shop->hostileBytesSent() < 16LL * 1024 * 1024);
        QVERIFY(outcome.elapsedMs < test_timing::ms(10000));
    }

    void streamedHugeBodyIsCutAtTheBound()
    {
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::HugeBody;
        hostile.bytes = 200LL * 1024 * 1024;
        // With no length announced, the client can only count the bytes as they come in.
        hostile.announceLength = false;
        m_shop->addHostile(hostile);
        // Where the peak cannot be reset, an earlier peak could hide the growth, so the memory
        // check further down is skipped.
        const bool measured = process_memory::resetPeakResident();
        const qint64 before = process_memory::peakResident();
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QCOMPARE(outcome.completions, 1);
        QVERIFY(outcome.result.error);
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::TooLarge);
        QVERIFY2(outcome.result.error->message().contains(QStringLiteral("au plus 67108864 octets admis")),
                 qPrintable(outcome.result.error->message()));
        // A body cut short is not handed over, unlike the body of an HTTP error status, which
        // stays with the result.
        QVERIFY(!outcome.result.answer);
        // Read as it arrives: the shop stopped soon after the bound, and the
        // memory held is about the bound, not the body.
        QVERIFY2(m_shop->hostileBytesSent() < 100LL * 1024 * 1024,
                 qPrintable(QString::number(m_shop->hostileBytesSent())));
        if (measured && before > 0) {
            const qint64 growth = process_memory::peakResident() - before;
            QVERIFY2(growth < 150LL * 1024 * 1024, qPrintable(QStringLiteral("%1 octets").arg(growth)));
        }
        QVERIFY(outcome.elapsedMs < test_timing::ms(15000));
    }

    void hugeBodyImportsNothingAndDeletesNothing()
    {
        storeEarlierRows();
        // Lowered to 2 MiB so that a body of 8 MiB is already well past the bound and the two
        // imports stay quick.
        m_services->shop.setMaxBodyBytes(2 * 1024 * 1024);
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::HugeBody;
        hostile.bytes = 8LL * 1024 * 1024;
        hostile.announceLength = false;
        // No path is set, and both the product import and the customer page below meet this same
        // answer.
        m_shop->addHostile(hostile);
        const ProductImportResult products = importProducts();
        QVERIFY(!products.complete);
        QVERIFY2(products.reason.contains(QStringLiteral("dépasse la taille admise")), qPrintable(products.reason));
        const CustomerPageResult customers = importCustomerPage();
        QVERIFY(customers.failed());
        QVERIFY2(customers.reason.contains(QStringLiteral("dépasse la taille admise")), qPrintable(customers.reason));
        verifyEarlierRowsKept();
        verifyNoSecret({products.reason, customers.reason});
    }

    // One byte per second for 1000 bytes would last over a quarter of an hour without ever being
    // idle for long.
    void tricklingBodyEndsAtTheDeadline()
    {
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::Trickle;
        hostile.intervalMs = 1000;
        hostile.bytes = 1000;
        m_shop->addHostile(hostile);
        // Each byte is progress: only the overall deadline ends it.
        m_services->shop.setTransferTimeout(3000);
        m_services->shop.setDeadline(2500);
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QCOMPARE(outcome.completions, 1);
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::Timeout);
        QVERIFY2(outcome.result.error->message().contains(QStringLiteral("réponse non terminée après 2.5 s")),
                 qPrintable(outcome.result.error->message()));
        // The lower limit shows that the request did not end well ahead of its 2500 ms; the upper
        // one that it did not wait for the rest of the body.
        QVERIFY2(outcome.elapsedMs >= 2000 && outcome.elapsedMs < test_timing::ms(6000),
                 qPrintable(QString::number(outcome.elapsedMs)));
        // At least one byte had gone out, so it was a body under way that was stopped, not a
        // silent shop.
        QVERIFY(m_shop->hostileBytesSent() >= 1);
    }

    void tricklingBodyLeavesTheStoreAlone()
    {
        storeEarlierRows();
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::Trickle;
        hostile.intervalMs = 1000;
        m_shop->addHostile(hostile);
        // Shorter than in the test above: here the deadline must come through the customer import
        // as a failed page with its own wording.
        m_services->shop.setDeadline(1500);
        QElapsedTimer timer;
        timer.start();
        const CustomerPageResult customers = importCustomerPage();
        QVERIFY(customers.failed());
        QVERIFY2(customers.reason.contains(QStringLiteral("n’a pas répondu à temps")), qPrintable(customers.reason));
        QVERIFY(timer.elapsed() < test_timing::ms(8000));
        verifyEarlierRowsKept();
        verifyNoSecret({customers.reason});
    }

    void impossibleTotalAsksForNothing()
    {
        storeEarlierRows();
        // Three valid products are there to be fetched. An import that ignored the absurd total
        // would store them and bring the count from 1 to 4.
        for (qint64 id = 1; id <= 3; ++id)
            m_shop->addProduct(FakeShop::makeProduct(id, QStringLiteral("Produit %1").arg(id)));
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::HugeTotal;
        // Limited to the product list, where the import asks for its total first.
        hostile.path = productsPath;
        m_shop->addHostile(hostile);
        QElapsedTimer timer;
        timer.start();
        const ProductImportResult result = importProducts();
        QVERIFY(!result.complete);
        QVERIFY2(result.reason.contains(QStringLiteral("1000000000000 éléments annoncés, au-delà de 1000000")),
                 qPrintable(result.reason));
        // The count request alone: no page was asked.
        QCOMPARE(m_shop->requestCount(productsPath), 1);
        QVERIFY(timer.elapsed() < test_timing::ms(10000));
        verifyEarlierRowsKept();
        verifyNoSecret({result.reason});
    }

    void impossibleVariationTotalAsksForNothing()
    {
        // The type "variable" is what leads the import to ask for the variations of product 10.
        m_shop->addProduct(FakeShop::makeProduct(10, QStringLiteral("Variable"), QStringLiteral("variable")));
        m_shop->addVariation(10, FakeShop::makeVariation(100, QStringLiteral("V-100")));
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::HugeTotal;
        // The product list itself answers normally; only the total of the variations is absurd, so
        // the same check is exercised one level down.
        hostile.path = productsPath + QStringLiteral("/10/variations");
        m_shop->addHostile(hostile);
        const ProductImportResult result = importProducts();
        QVERIFY(!result.complete);
        // The reason must name the parent product, since the total refused is not that of the
        // product list.
        QVERIFY2(result.reason.contains(QStringLiteral("variations du produit 10")), qPrintable(result.reason));
        QVERIFY2(result.reason.contains(QStringLiteral("au-delà de 1000000")), qPrintable(result.reason));
        QCOMPARE(m_shop->requestCount(productsPath + QStringLiteral("/10/variations")), 1);
    }

    // The fake page repeats the request's credentials in its 404 body. The test follows that body
    // through each route that could print it: the error message, the log of the data holder and
    // the reasons of both imports.
    void echoedCredentialsNeverReachALine()
    {
        storeEarlierRows();
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::EchoingNotFound;
        m_shop->addHostile(hostile);

        // The request path's own reason.
        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::HttpStatus);
        QVERIFY2(outcome.result.error->message().contains(QStringLiteral("erreur HTTP 404 : Aucune route")),
                 qPrintable(outcome.result.error->message()));
        // The body itself did hold them.
        QVERIFY(!leakIn(QString::fromUtf8(outcome.result.answer->body)).isEmpty());

        // The data holder logs the page's body, the reader prints reasons.
        NetworkManager manager(m_services->services);
        // These loads hand back no result here, so a line expected in the log serves as the sign
        // that each has got that far.
        manager.chargerProduitsRecents(5);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("fallback simples uniquement")), 15000);
        QVERIFY(!manager.estCharge());
        manager.chargerCommandes(5);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("getOrders [")), 15000);
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("HTTP 404: {\"code\":\"rest_no_route\"")), qPrintable(log));
        // The masked parameter must be present: it proves that the page's text did reach the log,
        // and so that the final check is not passing on an empty one.
        QVERIFY2(log.contains(QStringLiteral("consumer_key=***")), qPrintable(log));

        const ProductImportResult products = importProducts();
        QVERIFY(!products.complete);
        QVERIFY2(products.reason.contains(QStringLiteral("HTTP 404")), qPrintable(products.reason));
        const CustomerPageResult customers = importCustomerPage();
        QVERIFY(customers.failed());
        QVERIFY2(customers.reason.contains(QStringLiteral("HTTP 404")), qPrintable(customers.reason));
        verifyEarlierRowsKept();
        // Comes last, so that it covers the log and console lines of every step above.
        verifyNoSecret({outcome.result.error->message(), products.reason, customers.reason});
    }

    void redirectToAnotherHostIsNotFollowed()
    {
        // Has the same credentials as the first shop, so it would answer a redirected request
        // normally; its own counter tells whether one came.
        FakeShop elsewhere(key, secret);
        // Another loopback address counts as another host. Some systems do not let it be bound, in
        // which case the test is skipped rather than failed.
        if (!elsewhere.startOn(QStringLiteral("127.0.0.2")))
            QSKIP("127.0.0.2 ne peut pas être lié sur cette machine");
        storeEarlierRows();
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::RedirectElsewhere;
        hostile.location = elsewhere.url();
        m_shop->addHostile(hostile);

        const Outcome outcome = get(m_services->shop, m_store, QStringLiteral("products"));
        QCOMPARE(outcome.completions, 1);
        QCOMPARE(outcome.result.error->kind, ShopError::Kind::Transport);
        QVERIFY2(outcome.result.error->message().contains(QStringLiteral("redirection vers une autre adresse refusée")),
                 qPrintable(outcome.result.error->message()));

        NetworkManager manager(m_services->services);
        manager.chargerCommandes(5);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("getOrders [")), 15000);
        // The log line can come before the load is over; the import starts only once the manager
        // is idle.
        QTRY_VERIFY(!manager.estCharge());
        const ProductImportResult products = importProducts();
        QVERIFY(!products.complete);
        QVERIFY2(products.reason.contains(QStringLiteral("redirection")), qPrintable(products.reason));

        // Nothing, credentials least of all, reached the other host.
        QCOMPARE(elsewhere.requestCount(), 0);
        // One request at least for each of the three steps, which shows that they did reach the
        // first shop and were stopped at its redirect.
        QVERIFY(m_shop->requestCount() >= 3);
        verifyEarlierRowsKept();
        verifyNoSecret({products.reason});
    }

    // The counterpart of the test above: a redirect that stays on the same host must still work,
    // as for a shop whose address has moved.
    void redirectOnTheSameHostIsFollowed()
    {
        m_shop->addProduct(FakeShop::makeProduct(1, QStringLiteral("Un")));
        FakeShop::Hostile hostile;
        hostile.mode = FakeShop::Hostile::Mode::RedirectElsewhere;
        // The star covers whatever follows /ancienne, so the address built from the old base is
        // caught while the real product path is left to answer normally.
        hostile.path = QStringLiteral("/ancienne*");
        hostile.location = m_shop->url();
        m_shop->addHostile(hostile);
        WooStoreConfiguration moved = m_store;
        moved.urlBoutique = m_shop->url() + QStringLiteral("/ancienne");
        const Outcome outcome = get(m_services->shop, moved, QStringLiteral("products"));
        QVERIFY2(outcome.result.ok(), qPrintable(outcome.result.error ? outcome.result.error->message() : QString()));
        // The count is taken on the final path: the redirected request arrived there, once.
        QCOMPARE(m_shop->requestCount(productsPath), 1);
    }
};

// An application without a graphical part, but with the event loop that the network and the waits
// need. The moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TstShopClient)
#include "tst_shop_client.moc"
