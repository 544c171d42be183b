// The typed shop calls against the fake shop: each kind sends its own path,
// query and body and hands back decoded records; the fault table's refusals,
// unreadable bodies and dropped connections come back as a ShopError of the
// right kind. Then the in-flight queue of the request path.

#include "records/product.h"
#include "records/tax.h"
#include "support/fake_shop.h"
#include "support/test_timing.h"
#include "woocommerce/shop_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

// Common prefix of every expected path below. Each row adds only its own tail, so "products/11" is
// compared as "/wp-json/wc/v3/products/11".
const QString api = QStringLiteral("/wp-json/wc/v3/");

// What one call gave, whatever its records: whether they came, a summary of
// them, and the failure.
struct Outcome {
    // Stays false until the callback has run. A call that never answers also leaves ok false, so
    // tests check done first to tell silence from a refusal.
    bool done = false;
    bool ok = false;
    // Stays empty when the reply carries no value, so a non-empty summary also shows that records
    // were decoded.
    QString summary;
    std::optional<ShopError> error;
    QString shopCode;
};

using Done = std::function<void(const Outcome &)>;

// Adapts a typed callback to the untyped Outcome, so calls with different record types can share
// one table. T cannot be deduced from a lambda passed as a std::function, which is why each caller
// names it. Both arguments are captured by copy, as the reply arrives after the caller's
// temporaries are gone.
template <typename T>
ShopApi::Callback<T> into(Done done, std::function<QString(const T &)> summarise)
{
    return [done, summarise](const ShopReply<T> &reply) {
        Outcome o;
        o.done = true;
        o.ok = reply.ok();
        o.error = reply.error;
        o.shopCode = reply.shopCode;
        if (reply.value)
            o.summary = summarise(*reply.value);
        done(o);
    };
}

// Writes each reference as id:parentId in the order received, so a comparison checks order as well
// as content. Products 12 and 11, which have no parent, give "12:0,11:0"; variation 21 of product
// 12 gives "21:12".
QString ids(const QList<ProductReference> &list)
{
    QStringList out;
    for (const ProductReference &r : list)
        out.append(QString::number(r.id) + QLatin1Char(':') + QString::number(r.parentId));
    return out.join(QLatin1Char(','));
}

// One kind of typed call: how to make it, the request it must send, and the
// records it must give against the shop of fill().
struct Kind {
    const char *name;
    // Takes the callback as a plain Done, so the record type stays hidden inside the lambda and
    // rows of every type fit in one list.
    std::function<void(ShopApi &, Done)> call;
    QString method;
    QString path;
    QList<QPair<QString, QString>> query; // after the credentials, in order
    QString summary;
    // Empty by default, so the GET rows leave it out and are thereby checked to send no body.
    QByteArray body = {};
};

// Builds the table anew at each call. Tests carry only an index between their data function and
// their body, so the order of the rows must not depend on anything that changes between two calls.
QList<Kind> kinds()
{
    return {
        {"product",
         [](ShopApi &a, Done d) {
             a.product(11, into<ProduitsWoo>(d, [](const ProduitsWoo &p) { return p.name.value_or(QString()); }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("products/11"),
         {},
         QStringLiteral("Fil PLA")},
        {"product details",
         [](ShopApi &a, Done d) {
             a.productDetails(11, into<Product>(d, [](const Product &p) { return QString::number(p.id); }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("products/11"),
         {},
         QStringLiteral("11")},
        {"products by sku",
         [](ShopApi &a, Done d) {
             // The summary holds the count and the first name, "1:Fil PLA" here. value(0) gives a
             // default record on an empty list, so no match shows up as a failed comparison with
             // "0:" and not as a crash.
             a.productsBySku(QStringLiteral("PLA-1"), into<QList<ProduitsWoo>>(d, [](const QList<ProduitsWoo> &l) {
                                 return QString::number(l.size()) + QLatin1Char(':')
                                     + l.value(0).name.value_or(QString());
                             }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("products"),
         {{QStringLiteral("sku"), QStringLiteral("PLA-1")}},
         QStringLiteral("1:Fil PLA")},
        {"references by id",
         [](ShopApi &a, Done d) {
             // Parent 0 asks for products themselves; the next row passes parent 12 and must go to
             // that product's variations path. The answer is expected as 12 then 11 although 11
             // was asked for first, so callers cannot rely on the order of the ids they gave.
             a.productReferences(0, {11, 12}, 100, into<QList<ProductReference>>(d, &ids));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("products"),
         {{QStringLiteral("include"), QStringLiteral("11,12")},
          {QStringLiteral("per_page"), QStringLiteral("100")},
          {QStringLiteral("_fields"), QStringLiteral("id,type,parent_id,sku,name,tax_status,tax_class")}},
         QStringLiteral("12:0,11:0")},
        {"variation references",
         [](ShopApi &a, Done d) { a.productReferences(12, {21}, 100, into<QList<ProductReference>>(d, &ids)); },
         QStringLiteral("GET"),
         api + QStringLiteral("products/12/variations"),
         {{QStringLiteral("include"), QStringLiteral("21")},
          {QStringLiteral("per_page"), QStringLiteral("100")},
          {QStringLiteral("_fields"), QStringLiteral("id,type,parent_id,sku,name,tax_status,tax_class")}},
         QStringLiteral("21:12")},
        {"references by skus",
         [](ShopApi &a, Done d) {
             a.productReferencesBySkus({QStringLiteral("PLA-1"), QStringLiteral("PETG")}, 100,
                                       into<QList<ProductReference>>(d, &ids));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("products"),
         {{QStringLiteral("sku"), QStringLiteral("PLA-1,PETG")},
          {QStringLiteral("per_page"), QStringLiteral("100")},
          {QStringLiteral("_fields"), QStringLiteral("id,type,parent_id,sku,name,tax_status,tax_class")}},
         QStringLiteral("12:0,11:0")},
        {"variable products' variations",
         [](ShopApi &a, Done d) {
             // The arguments are the page and then the page size, and both must show in the query.
             // Each product is summed up as its id and its number of variations: product 12 with
             // the single variation 21 gives "12>1".
             a.variableProductVariations(
                 1, 100, into<QList<VariableProductVariations>>(d, [](const QList<VariableProductVariations> &l) {
                     QStringList out;
                     for (const auto &p : l)
                         out.append(QString::number(p.id) + QLatin1Char('>') + QString::number(p.variations.size()));
                     return out.join(QLatin1Char(','));
                 }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("products"),
         {{QStringLiteral("type"), QStringLiteral("variable")},
          {QStringLiteral("per_page"), QStringLiteral("100")},
          {QStringLiteral("page"), QStringLiteral("1")},
          {QStringLiteral("_fields"), QStringLiteral("id,variations")}},
         QStringLiteral("12>1")},
        {"tax setting",
         [](ShopApi &a, Done d) {
             a.taxSetting(into<WooCommerceTaxSetting>(d, [](const WooCommerceTaxSetting &s) { return s.value; }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("settings/tax/woocommerce_prices_include_tax"),
         {},
         QStringLiteral("yes")},
        {"taxes of a class",
         [](ShopApi &a, Done d) {
             a.taxesOfClass(QStringLiteral("reduced-rate"), 100, into<QList<Taxe>>(d, [](const QList<Taxe> &l) {
                                // first() must not be called on an empty list, so no rate gives an
                                // empty summary and a plain mismatch with "5.5000".
                                return l.isEmpty() ? QString() : l.first().rate;
                            }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("taxes"),
         {{QStringLiteral("class"), QStringLiteral("reduced-rate")},
          {QStringLiteral("per_page"), QStringLiteral("100")}},
         QStringLiteral("5.5000")},
        {"tax table",
         [](ShopApi &a, Done d) {
             a.taxRates(into<QList<TaxRate>>(d, [](const QList<TaxRate> &l) { return QString::number(l.size()); }));
         },
         QStringLiteral("GET"),
         api + QStringLiteral("taxes"),
         {{QStringLiteral("per_page"), QStringLiteral("100")}},
         QStringLiteral("2")},
        {"stock write",
         [](ShopApi &a, Done d) {
             // Variation 21 of product 12 with a stock of -4. The parent puts the write on the
             // variations path, and the negative quantity must leave as 0 in the body.
             a.writeStock(21, 12, -4, into<Product>(d, [](const Product &p) { return QString::number(p.id); }));
         },
         QStringLiteral("PUT"),
         api + QStringLiteral("products/12/variations/21"),
         {},
         QStringLiteral("21"),
         R"({"manage_stock":true,"stock_quantity":0})"},
        {"price write",
         [](ShopApi &a, Done d) {
             // Parent 0 makes this a write on the product itself, products/11. The price travels
             // as a string, so "12.50" keeps its final zero.
             a.writePrice(11, 0, QStringLiteral("12.50"),
                          into<ProduitsWoo>(d, [](const ProduitsWoo &p) { return QString::number(p.id); }));
         },
         QStringLiteral("PUT"),
         api + QStringLiteral("products/11"),
         {},
         QStringLiteral("11"),
         R"({"regular_price":"12.50"})"},
        {"batch",
         [](ShopApi &a, Done d) {
             BatchWrite stock;
             stock.id = 11;
             stock.stock = 3;
             a.batchUpdate(0, {stock}, into<BatchAnswer>(d, [](const BatchAnswer &b) {
                               // Looks the item up by id and parent. A batch can succeed as a
                               // whole while one of its items is refused, so the summary adds 1
                               // when the item carries an error code and 0 when not: "11 0" is
                               // product 11 written without error.
                               const BatchAnswer::Item item = b.itemFor(11, 0);
                               return QStringLiteral("%1 %2").arg(item.id).arg(item.errorCode ? 1 : 0);
                           }));
         },
         QStringLiteral("POST"),
         api + QStringLiteral("products/batch"),
         {},
         QStringLiteral("11 0"),
         R"({"update":[{"id":11,"manage_stock":true,"stock_quantity":3}]})"},
    };
}

// Loads the records that the summaries in kinds() are worked out from; changing an id, name, rate
// or count here means changing the matching row there.
void fill(FakeShop &shop)
{
    shop.addProduct(FakeShop::makeProduct(11, QStringLiteral("Fil PLA"), QStringLiteral("simple"), QString(),
                                          QStringLiteral("PLA-1")));
    QJsonObject variable = FakeShop::makeProduct(12, QStringLiteral("Fil PETG"), QStringLiteral("variable"), QString(),
                                                 QStringLiteral("PETG"));
    // The product lists its variation, which the "12>1" summary counts. The variation itself is
    // added separately below under the same parent.
    variable.insert(QStringLiteral("variations"), QJsonArray{21});
    shop.addProduct(variable);
    QJsonObject variation = FakeShop::makeVariation(21, QStringLiteral("PETG-N"));
    // The parent id is set on the record as well as in addVariation, since the reference summary
    // "21:12" reads it back from the decoded record.
    variation.insert(QStringLiteral("parent_id"), 12);
    shop.addVariation(12, variation);
    shop.addSetting(QStringLiteral("tax"),
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("woocommerce_prices_include_tax")},
                                {QStringLiteral("value"), QStringLiteral("yes")}});
    // Two rates, one without a class and one in reduced-rate: the whole table must count 2, while
    // the class query must give 5.5000. All tuples need the same type for the braced list to
    // compile, hence QString() for the empty class.
    for (const auto &[id, rate, taxClass] : {std::tuple{1, QStringLiteral("20.0000"), QString()},
                                             std::tuple{2, QStringLiteral("5.5000"), QStringLiteral("reduced-rate")}})
        shop.addTax(QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("rate"), rate},
                                {QStringLiteral("name"), QStringLiteral("TVA")},
                                {QStringLiteral("priority"), 1},
                                {QStringLiteral("class"), taxClass}});
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every row starts with a
// fresh shop, no faults left over and a request count that holds only its own requests.
class TestShopApi : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeShop> m_shop;
    // Declared after the shop, so it is also destroyed before it if cleanup() has not run.
    std::unique_ptr<ShopClient> m_client;

    // Makes one call and spins the event loop until it answers or the wait runs out. The result of
    // the wait is dropped: on a time-out the returned Outcome still has done false, which the
    // caller must check.
    Outcome run(const Kind &kind, const WooStoreConfiguration &store)
    {
        // Shared with the callback, so an answer that comes after the wait has given up writes to
        // live memory and not to a dead stack frame.
        auto outcome = std::make_shared<Outcome>();
        ShopApi shopApi(*m_client, store);
        kind.call(shopApi, [outcome](const Outcome &o) { *outcome = o; });
        (void)QTest::qWaitFor([&] { return outcome->done; }, test_timing::ms(15000));
        return *outcome;
    }

    // One row for each kind, named after it. The row holds an index because a Kind, with its
    // std::function, is not a type the test data table knows.
    static void addKinds()
    {
        QTest::addColumn<int>("index");
        const QList<Kind> all = kinds();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name) << i;
    }

private slots:
    void init()
    {
        m_shop = std::make_unique<FakeShop>();
        // A failed check here makes Qt Test skip the test function, so no test runs against a shop
        // that did not start.
        QVERIFY(m_shop->start());
        fill(*m_shop);
        m_client = std::make_unique<ShopClient>();
    }
    void cleanup()
    {
        // The client goes first, while the shop it may still have connections to is alive.
        m_client.reset();
        m_shop.reset();
    }

    void requestAndRecords_data() { addKinds(); }
    void requestAndRecords()
    {
        QFETCH(int, index);
        const Kind kind = kinds().at(index);
        const Outcome o = run(kind, m_shop->storeConfiguration());
        QVERIFY(o.done);
        QVERIFY2(o.ok, qPrintable(o.error ? o.error->message() : QString()));
        QCOMPARE(o.summary, kind.summary);
        const FakeShop::Request sent = m_shop->requests().last();
        QCOMPARE(sent.method, kind.method);
        QCOMPARE(sent.path, kind.path);
        QList<QPair<QString, QString>> query = sent.query;
        // Drops the consumer_ credentials, which the table leaves out. The order of the remaining
        // pairs is kept and compared, so a reordered query fails.
        query.removeIf([](const auto &item) { return item.first.startsWith(QStringLiteral("consumer_")); });
        QCOMPARE(query, kind.query);
        QCOMPARE(sent.body, kind.body);
    }

    // The bodies of the writes, byte for byte.
    void writeBodies()
    {
        // These builders are called directly, without sending anything. A negative stock is
        // clamped to 0 before it is written.
        QCOMPARE(shop_requests::stockBody(-4), QByteArray(R"({"manage_stock":true,"stock_quantity":0})"));
        QCOMPARE(shop_requests::priceBody(QStringLiteral("9.90")), QByteArray(R"({"regular_price":"9.90"})"));
        BatchWrite price;
        price.id = 7;
        price.regularPrice = QStringLiteral("1.00");
        BatchWrite stock;
        stock.id = 8;
        stock.stock = 5;
        // An item writes only the fields that were set: the price item has no stock keys, and the
        // stock item no price. Setting a stock also turns manage_stock on.
        QCOMPARE(shop_requests::batchUpdate(3, {price, stock}).jsonBody,
                 QByteArray(R"({"update":[{"id":7,"regular_price":"1.00"},)"
                            R"({"id":8,"manage_stock":true,"stock_quantity":5}]})"));
        // A non-zero parent moves the batch to that product's variations; the batch row of kinds()
        // covers parent 0, which goes to products/batch.
        QCOMPARE(shop_requests::batchUpdate(3, {}).path, QStringLiteral("products/3/variations/batch"));
    }

    // Every kind turns each fault of the table into its failure.
    void faults_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        const QList<Kind> all = kinds();
        // Three rows for each kind, one per fault, so a new entry in kinds() is covered without
        // any change here. Status 0 marks the rows whose fault is not an HTTP refusal.
        for (int i = 0; i < all.size(); ++i) {
            const QByteArray name = all.at(i).name;
            QTest::newRow(name + " refused")
                << i << 500 << false << false << QByteArray() << int(ShopError::Kind::HttpStatus);
            QTest::newRow(name + " unreadable")
                << i << 0 << true << false << QByteArray() << int(ShopError::Kind::Decoding);
            QTest::newRow(name + " dropped")
                << i << 0 << false << true << QByteArray() << int(ShopError::Kind::Transport);
        }
    }
    void faults()
    {
        QFETCH(int, index);
        QFETCH(int, status);
        QFETCH(bool, malformed);
        QFETCH(bool, drop);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        FakeShop::Fault fault;
        // The same fault must meet every kind, and their paths differ, so it is not tied to one
        // path.
        fault.path = QStringLiteral("*");
        fault.status = status;
        fault.malformed = malformed;
        fault.drop = drop;
        fault.body = body;
        m_shop->addFault(fault);
        const Outcome o = run(kinds().at(index), m_shop->storeConfiguration());
        // Checked before ok, because a call that never answered also has ok false and would
        // otherwise look like a proper failure.
        QVERIFY(o.done);
        QVERIFY(!o.ok);
        QVERIFY(o.error);
        QCOMPARE(int(o.error->kind), kind);
        QVERIFY(!o.error->message().isEmpty());
    }

    void invalidAddress_data() { addKinds(); }
    void invalidAddress()
    {
        QFETCH(int, index);
        WooStoreConfiguration store = m_shop->storeConfiguration();
        store.urlBoutique = QStringLiteral("pas une adresse");
        const Outcome o = run(kinds().at(index), store);
        QVERIFY(o.done && o.error);
        QCOMPARE(o.error->kind, ShopError::Kind::InvalidAddress);
        // The failure must come before anything is sent. The shop is running and would have
        // counted a request that reached it.
        QCOMPARE(m_shop->requestCount(), 0);
    }

    // A refused read keeps the shop's own error code: an unknown product is
    // told apart from another refusal.
    void unknownProductCode()
    {
        auto outcome = std::make_shared<Outcome>();
        // The api is a temporary that is gone before the wait begins, so the request must complete
        // without it. Product 999 is not among those added by fill().
        ShopApi(*m_client, m_shop->storeConfiguration())
            .product(999,
                     into<ProduitsWoo>([outcome](const Outcome &r) { *outcome = r; },
                                       [](const ProduitsWoo &p) { return p.name.value_or(QString()); }));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, test_timing::ms(15000)));
        QVERIFY(outcome->error);
        QCOMPARE(outcome->error->httpStatus, 404);
        // Only the end of the code is compared, so its prefix may vary; the actual code is printed
        // on failure.
        QVERIFY2(outcome->shopCode.endsWith(QStringLiteral("invalid_id")), qPrintable(outcome->shopCode));
    }

    // The time-outs given to an api hold for its requests alone.
    void ownTimeouts()
    {
        // The three times work together: the request gives up at 200, the test waits until 2500,
        // and the shop answers at 3000. A reply seen within the wait therefore cannot be the
        // shop's normal answer. All three go through test_timing::ms, which keeps them in step.
        m_shop->setLatency(test_timing::ms(3000));
        ShopApi slow(*m_client, m_shop->storeConfiguration());
        slow.setTimeouts(test_timing::ms(200), test_timing::ms(200));
        std::optional<ShopReply<WooCommerceTaxSetting>> reply;
        slow.taxSetting([&reply](const ShopReply<WooCommerceTaxSetting> &r) { reply = r; });
        QVERIFY(QTest::qWaitFor([&] { return reply.has_value(); }, test_timing::ms(2500)));
        QVERIFY(reply->error);
        QCOMPARE(reply->error->kind, ShopError::Kind::Timeout);
    }

    // At most the queue's limit in flight; all complete, in order of sending
    // when the shop answers in order.
    void queueBoundsRequestsInFlight()
    {
        m_shop->setLatency(test_timing::ms(100));
        ShopQueue queue(*m_client, 3);
        ShopApi queued(*m_client, m_shop->storeConfiguration(), &queue);
        // Counts successful replies only, so reaching 10 shows that no request was lost or refused
        // on its way through the queue.
        int completed = 0;
        for (int i = 0; i < 10; ++i)
            queued.product(11, [&completed](const ShopReply<ProduitsWoo> &r) { completed += r.ok() ? 1 : 0; });
        // Read before the event loop runs again, so no answer can have freed a place yet: 10 sent
        // with a limit of 3 leaves 3 in flight and 7 waiting.
        QCOMPARE(queue.inFlight(), 3);
        QCOMPARE(queue.waiting(), 7);
        QVERIFY(QTest::qWaitFor([&] { return completed == 10; }, test_timing::ms(15000)));
        QVERIFY(queue.idle());
        QVERIFY(m_shop->maxConcurrentRequests() <= 3);
        QCOMPARE(m_shop->requestCount(), 10);
    }

    // Heavy requests take at most their share while others wait.
    void queueKeepsPlacesForLightRequests()
    {
        ShopQueue queue(*m_client, 4);
        queue.setHeavyLimit(1);
        int completed = 0;
        auto count = [&completed](const ShopResult &) { ++completed; };
        // The heavy requests go in first, marked by the final true, so the light ones arrive
        // behind a backlog.
        for (int i = 0; i < 3; ++i)
            queue.send(m_shop->storeConfiguration(), shop_requests::productsPage(i + 1, 100), count, true);
        queue.send(m_shop->storeConfiguration(), shop_requests::product(11), count);
        queue.send(m_shop->storeConfiguration(), shop_requests::product(12), count);
        // One heavy, then the two light ones; with nothing light waiting a
        // heavy one takes the last place.
        QCOMPARE(queue.inFlight(), 4);
        // Five requests for four places leave one waiting. A strict cap of one heavy request would
        // give three in flight and two waiting, so the heavy limit yields when no light request
        // wants the place.
        QCOMPARE(queue.waiting(), 1);
        QVERIFY(QTest::qWaitFor([&] { return completed == 5; }, test_timing::ms(15000)));
    }

    // A queue deleted with requests waiting and in flight calls nothing.
    void deletedQueueCallsNothing()
    {
        // The delay keeps the first answers from arriving before the queue is deleted.
        m_shop->setLatency(test_timing::ms(300));
        auto queue = std::make_unique<ShopQueue>(*m_client, 2);
        int called = 0;
        for (int i = 0; i < 5; ++i)
            queue->send(m_shop->storeConfiguration(), shop_requests::product(11),
                        [&called](const ShopResult &) { ++called; });
        queue.reset();
        // Lets the shop finish with what reached it before looking at the count, so a callback
        // that outlived the queue would have had its chance to run.
        QVERIFY(m_shop->waitUntilAnswered());
        QCOMPARE(called, 0);
        // At most the two requests in flight may have reached the shop, and fewer if they were cut
        // off early; the three that were waiting must never be sent.
        QVERIFY(m_shop->requestCount() <= 2);
    }
};

// Gives the tests a QCoreApplication and its event loop without needing a display. The moc output
// is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestShopApi)
#include "tst_shop_api.moc"
