/*
 * Checks how the shop's tax settings are read over HTTP: whether prices include tax, and the rate
 * of each tax class. Each test prepares a FakeShop, then calls readSetting or readRates, which run
 * the asynchronous reader and wait in the event loop for its callback. init gives each test a
 * fresh server and client, so faults, latency and recorded requests do not carry over. A failed
 * read still calls back, with a result that is not ok(), and the failure tests look for a telling
 * part of its message.
 */
#include "creation_test_support.h"
#include "screens/product_creation/taxes_boutique.h"
#include "support/test_timing.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace creationtest;

class TestTaxesBoutique : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeShop> shop;
    std::unique_ptr<ShopClient> client;

    // An empty optional means the callback did not run within 15 seconds. A failed read comes back
    // as a filled optional whose ok() is false, so callers check the two separately.
    std::optional<LectureReglageTaxes> readSetting(const WooStoreConfiguration &store,
                                                   int delay = delaiRechercheTaxesMs)
    {
        std::optional<LectureReglageTaxes> out;
        lireReglagePrixTTC(
            *client, store, [&out](const LectureReglageTaxes &r) { out = r; }, delay);
        if (!QTest::qWaitFor([&] { return out.has_value(); }, 15000))
            return std::nullopt;
        return out;
    }

    std::optional<LectureTauxTaxes> readRates(const WooStoreConfiguration &store, int delay = delaiRechercheTaxesMs)
    {
        std::optional<LectureTauxTaxes> out;
        lireTauxTaxesBoutique(
            *client, store, [&out](const LectureTauxTaxes &r) { out = r; }, delay);
        if (!QTest::qWaitFor([&] { return out.has_value(); }, 15000))
            return std::nullopt;
        return out;
    }

private slots:
    void init()
    {
        shop = std::make_unique<FakeShop>();
        QVERIFY(shop->start());
        client = std::make_unique<ShopClient>();
    }
    void cleanup()
    {
        // The client goes before the server it talks to.
        client.reset();
        shop.reset();
    }

    void settingValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("includesTax");
        QTest::newRow("yes") << u"yes"_s << true;
        QTest::newRow("no") << u"no"_s << false;
        // The match is exact: "Yes" is read without error and kept as received, yet does not count
        // as prices including tax.
        QTest::newRow("capitalised") << u"Yes"_s << false;
    }
    void settingValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, includesTax);
        setPricesIncludeTax(*shop, value);
        const auto r = readSetting(shop->storeConfiguration());
        QVERIFY(r);
        QVERIFY(r->ok());
        QCOMPARE(*r->valeur, value);
        QCOMPARE(r->prixTTC(), includesTax);
        const auto requests = shop->requests();
        QCOMPARE(requests.last().path, u"/wp-json/wc/v3/settings/tax/woocommerce_prices_include_tax"_s);
        QCOMPARE(requests.last().queryValue(u"consumer_key"_s), shop->consumerKey());
    }

    void addressWithTrailingSlashAndBlanks()
    {
        setPricesIncludeTax(*shop, u"yes"_s);
        WooStoreConfiguration store = shop->storeConfiguration();
        // Blanks on both sides, a trailing slash and a line end must all be dropped before the
        // path is appended.
        store.urlBoutique = u"  "_s + store.urlBoutique + u"/ \n"_s;
        const auto r = readSetting(store);
        QVERIFY(r && r->prixTTC());
    }

    void settingFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("refused") << 401 << false << u"HTTP 401"_s;
        QTest::newRow("status other than 200") << 201 << false << u"201"_s;
        QTest::newRow("undecodable") << 0 << true << u"illisible"_s;
    }
    void settingFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, malformed);
        QFETCH(QString, fragment);
        setPricesIncludeTax(*shop, u"yes"_s);
        FakeShop::Fault fault;
        fault.path = u"/wp-json/wc/v3/settings/*"_s;
        fault.status = status;
        fault.malformed = malformed;
        // The body is a perfectly readable "yes", so the status 201 alone must make the read fail.
        if (status == 201)
            fault.body = R"({"id":"woocommerce_prices_include_tax","value":"yes"})";
        shop->addFault(fault);
        const auto r = readSetting(shop->storeConfiguration());
        QVERIFY(r);
        QVERIFY(!r->ok());
        QVERIFY2(r->erreur.contains(fragment), qPrintable(r->erreur));
    }

    void missingGroupIsAFailure()
    {
        // The setting was not created in this shop, hence the 404.
        const auto r = readSetting(shop->storeConfiguration());
        QVERIFY(r && !r->ok());
        QVERIFY(r->erreur.contains(u"404"_s));
    }

    void ownTimeOut()
    {
        setPricesIncludeTax(*shop, u"yes"_s);
        addRate(*shop, 1, u"20.0000"_s, QString());
        // The answer takes 3000 ms while each read is allowed 300 ms. Both reads together must end
        // within 2500 ms, less than one answer takes, so it is the reader's own delay that ended
        // them.
        shop->setLatency(test_timing::ms(3000));
        QElapsedTimer timer;
        timer.start();
        const auto r = readSetting(shop->storeConfiguration(), 300);
        QVERIFY(r && !r->ok());
        QVERIFY2(r->erreur.startsWith(u"La boutique n’a pas répondu à temps"_s), qPrintable(r->erreur));
        const auto rates = readRates(shop->storeConfiguration(), 300);
        QVERIFY(rates && !rates->ok());
        QVERIFY(timer.elapsed() < test_timing::ms(2500));
    }

    void invalidAddress()
    {
        WooStoreConfiguration store = shop->storeConfiguration();
        store.urlBoutique = u"pas une adresse"_s;
        const auto r = readSetting(store);
        QVERIFY(r && !r->ok());
        const auto rates = readRates(store);
        QVERIFY(rates && !rates->ok());
    }

    void ratesFirstReadableOfEachClass()
    {
        // An empty class counts as "standard". Rates 1 and 2 thus share a class and the first, 20,
        // wins over 5.5; rate 3 alone fills "reduced-rate".
        addRate(*shop, 1, u"20.0000"_s, QString());
        addRate(*shop, 2, u"5.5"_s, u"standard"_s);
        addRate(*shop, 3, u"5.5000"_s, u"reduced-rate"_s);
        const auto r = readRates(shop->storeConfiguration());
        QVERIFY(r && r->ok());
        QCOMPARE(*r->taux, (TauxParClasse{{u"standard"_s, 20.0}, {u"reduced-rate"_s, 5.5}}));
        QCOMPARE(shop->requests().last().queryValue(u"per_page"_s), u"100"_s);
    }

    void ratesFailures()
    {
        FakeShop::Fault fault;
        fault.path = u"/wp-json/wc/v3/taxes"_s;
        fault.status = 500;
        shop->addFault(fault);
        const auto r = readRates(shop->storeConfiguration());
        QVERIFY(r && !r->ok());
        QVERIFY(r->erreur.contains(u"500"_s));
    }
};

// The readers need an event loop but no window, so a plain core application is enough.
QTEST_GUILESS_MAIN(TestTaxesBoutique)
#include "tst_taxes_boutique.moc"
