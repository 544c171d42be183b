// The bulk runs against a fake shop: batch reads and writes, per-item errors,
// the batch limit, the request bound, the prices with tax, and the screen's
// run rules (one run of a kind at a time, counts in the message).

#include "platform/console.h"
#include "screens/stock/ecran_stocks_model.h"
#include "screens/stock/synchronisation_groupee.h"
#include "stock_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace stocktest;

namespace {

// The price defaults to "1" so that stock runs can leave it out. The parsed Decimal is
// dereferenced without a check, so prix has to be a literal that Decimal can read.
ElementSynchro element(const QString &code, qint64 stockQte, const QString &prix = QStringLiteral("1"))
{
    return ElementSynchro{code, stockQte, *Decimal::fromString(prix)};
}

// One shop, one set of services and one store configuration per test. Members are destroyed in
// reverse order, so ts goes before the shop it was configured against.
struct Banc {
    FakeShop shop;
    TestServices ts;
    WooStoreConfiguration boutique;

    // prixTTC is handed to the shop fixture as "yes" or "no" and decides whether a price run has
    // to add tax. The services are configured from a shop that is already started and filled.
    explicit Banc(const QString &prixTTC = QStringLiteral("no"))
    {
        shop.start();
        remplirBoutique(shop, prixTTC);
        configurer(ts, shop, false, QStringLiteral("ns"));
        // This is a copy of the active store, so a test can change banc.boutique without touching
        // the settings. The dereference relies on configurer having left an active store.
        boutique = *ts.settings.activeStore();
    }

    // Runs one synchronisation to its end and hands back its result. If nothing arrives within 20
    // seconds, or the end was reported more than once by then, a default-constructed result comes
    // back instead, and the caller's comparisons have to catch it.
    ResultatSynchro lancer(SynchronisationGroupee::Genre genre, const QList<ElementSynchro> &elements)
    {
        SynchronisationGroupee synchro(ts.shop, ts.logger);
        std::optional<ResultatSynchro> fin;
        int appels = 0;
        // The callback writes to locals by reference. That holds because synchro is itself local
        // and declared before them, and this function does not return before the wait is over.
        synchro.demarrer(genre, boutique, elements, {}, [&](const ResultatSynchro &r) {
            fin = r;
            ++appels;
        });
        // qWaitFor runs the event loop, which the network replies need. The call count is read
        // once, right after the wait, so it catches a double report made before that point.
        if (!QTest::qWaitFor([&] { return fin.has_value(); }, 20000) || appels != 1)
            return {};
        return *fin;
    }

    // Matches on method and path, not on the query, so reads by id, by SKU and by type on the
    // products path are counted together. The cast lets callers compare with a plain int in
    // QCOMPARE.
    int compter(const QString &method, const QString &path) const { return int(requetes(shop, method, path).size()); }
};

} // namespace

// Each private slot is one test run by Qt Test, and a slot ending in _data supplies the rows for
// the slot of the same name. Every test builds its own Banc, so no shop state passes from one to
// the next.
class TestSynchronisationGroupee : public QObject {
    Q_OBJECT

private slots:
    void stocksParLotsAvecUnCodeQuiNEstPasUnId()
    {
        Banc banc;
        // The capture has to exist before the run starts, since it is asked at the end for a line
        // the run printed to the console.
        console::Capture capture;
        // Three kinds of code in one run: a bare id, an id behind the store's "ns_" prefix, and a
        // text that looks like a path. The first two must be written although the third fails.
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock,
                                              {element(QStringLiteral("794"), 12), element(QStringLiteral("ns_93"), -4),
                                               element(QStringLiteral("12/variations/5"), 3)});
        QCOMPARE(r.total, 3);
        QCOMPARE(r.reussis, 2);
        QCOMPARE(r.echecs, 1);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 12);
        // The run was given -4 for this variation, and the shop must end at 0: a negative stock is
        // sent as zero.
        QCOMPARE(banc.shop.variation(90, 93)->value(QStringLiteral("stock_quantity")).toInt(), 0);
        // One read by id, one by SKU, one of the variable products (93 is
        // not in the product list), one of the parent's variations, one write
        // of each kind; the bad code never reaches a path.
        const auto lectures = requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products"));
        QCOMPARE(lectures.size(), 3);
        QStringList vues;
        for (const FakeShop::Request &lecture : lectures) {
            QCOMPARE(lecture.queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
            vues.append(lecture.queryValue(QStringLiteral("include")) + QLatin1Char('|')
                        + lecture.queryValue(QStringLiteral("sku")) + QLatin1Char('|')
                        + lecture.queryValue(QStringLiteral("type")));
        }
        // The reads may arrive in any order, so their "include|sku|type" summaries are sorted
        // before comparing. Digits sort before the bar, which puts "794,93||" first and
        // "||variable" last. The bad code appears in the SKU search but not in the id list.
        vues.sort();
        QCOMPARE(vues,
                 (QStringList{QStringLiteral("794,93||"), QStringLiteral("|794,93,12/variations/5|"),
                              QStringLiteral("||variable")}));
        // 93 is a variation, so it must be found through its parent 90 and not asked for as a
        // product of its own.
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products/93")), 0);
        const auto variations =
            requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products/90/variations"));
        QCOMPARE(variations.size(), 1);
        QCOMPARE(variations.first().queryValue(QStringLiteral("include")), QStringLiteral("93"));
        const auto lot = requetes(banc.shop, QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch"));
        QCOMPARE(lot.size(), 1);
        // The whole update array is compared, so an extra item or an extra field would fail here
        // too. manage_stock goes along with the quantity.
        QCOMPARE(corps(lot.first()).value(QStringLiteral("update")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("id"), 794},
                                         {QStringLiteral("stock_quantity"), 12},
                                         {QStringLiteral("manage_stock"), true}}}));
        QCOMPARE(banc.compter(QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/90/variations/batch")),
                 1);
        // Looks at every request whatever its method, because "12/variations/5" pasted into a URL
        // would address a variation of another product.
        for (const FakeShop::Request &req : banc.shop.requests())
            QVERIFY2(!req.path.contains(QStringLiteral("variations/5")), qPrintable(req.path));
        QCOMPARE(r.erreurs.size(), 1);
        QVERIFY(r.erreurs.first().startsWith(QStringLiteral("12/variations/5 : ")));
        // The same failure must be reported in two places: once in the result for the caller, and
        // once as an error line in the journal.
        const QStringList erreurs = journal(banc.ts).filter(QStringLiteral("[ERROR]"));
        QCOMPARE(erreurs.size(), 1);
        QVERIFY(erreurs.first().contains(QStringLiteral("« 12/variations/5 »")));
        QVERIFY(capture.contains(QStringLiteral("erreur de requête ou de décodage : ")));
    }

    // Three outcomes side by side: 794 is refused by the shop inside the batch answer, 555 does
    // not exist, and 93 goes through. One bad item must not pull the others down, and the shop's
    // own error code and text must reach the journal.
    void erreursParElementEtIdsInconnus()
    {
        Banc banc;
        banc.shop.addItemError(794, QStringLiteral("woocommerce_rest_invalid_product"),
                               QStringLiteral("Produit verrouillé."));
        const ResultatSynchro r = banc.lancer(
            SynchronisationGroupee::Genre::Stock,
            {element(QStringLiteral("794"), 12), element(QStringLiteral("555"), 1), element(QStringLiteral("93"), 2)});
        QCOMPARE(r.reussis, 1);
        QCOMPARE(r.echecs, 2);
        QVERIFY(r.idsMisAJour.contains(93));
        const QString erreurs = journal(banc.ts).filter(QStringLiteral("[ERROR]")).join(QLatin1Char('\n'));
        QVERIFY(erreurs.contains(QStringLiteral("woocommerce_rest_invalid_product : Produit verrouillé.")));
        QVERIFY(erreurs.contains(QStringLiteral("« 555 »")));
        // 40 is the stock the fixture starts with, so the refused 12 was not stored.
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 40);
    }

    // 250 codes split into groups of 100, 100 and 50, hence three requests for each step. Every
    // code is found as a product, so the variable products are not read, unlike in the first test.
    void centParRequeteEtSixEnVol()
    {
        Banc banc;
        QList<ElementSynchro> elements;
        for (int i = 0; i < 250; ++i) {
            banc.shop.addProduct(FakeShop::makeProduct(10000 + i, QStringLiteral("P%1").arg(i)));
            elements.append(element(QString::number(10000 + i), i));
        }
        // The delay keeps requests open long enough to overlap; with instant answers the
        // concurrency check below would prove little.
        banc.shop.setLatency(30);
        // Counting restarts here so that the exact total of 9 covers the run alone.
        banc.shop.resetCounts();
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock, elements);
        QCOMPARE(r.reussis, 250);
        QCOMPARE(r.echecs, 0);
        // Three reads by id, three by SKU, three writes.
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products")), 6);
        const auto lots = requetes(banc.shop, QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch"));
        QCOMPARE(lots.size(), 3);
        for (const FakeShop::Request &lot : lots)
            QVERIFY(corps(lot).value(QStringLiteral("update")).toArray().size() <= FakeShop::batchLimit);
        QCOMPARE(banc.shop.requestCount(), 9);
        // This is an upper bound only: the test does not require the run to reach the limit.
        QVERIFY(banc.shop.maxConcurrentRequests() <= SynchronisationGroupee::requetesEnVol);
        QCOMPARE(banc.shop.product(10249)->value(QStringLiteral("stock_quantity")).toInt(), 249);
    }

    // Sends 101 updates straight through the shop client, without SynchronisationGroupee, to show
    // that the fake really refuses an oversized batch. Without this, the group sizes checked in
    // the previous test would rest on an unproven limit.
    void limiteDeLaBoutiqueAuDelaDeCent()
    {
        // The shop's own limit, as the fake enforces it.
        Banc banc;
        QJsonArray update;
        for (int i = 0; i < 101; ++i)
            update.append(QJsonObject{{QStringLiteral("id"), 794}, {QStringLiteral("stock_quantity"), i}});
        ShopRequest request;
        request.method = ShopRequest::Method::Post;
        request.path = QStringLiteral("products/batch");
        request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("update"), update}}).toJson();
        std::optional<ShopResult> resultat;
        banc.ts.shop.send(banc.boutique, request, [&](const ShopResult &r) { resultat = r; });
        QTRY_VERIFY(resultat.has_value());
        QVERIFY(!resultat->ok());
        // ok() is false although an answer did arrive, so the status can be read from it. The
        // stock staying at 40 shows that the batch was refused whole, not cut at 100.
        QCOMPARE(resultat->answer->status, 413);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 40);
    }

    // The expected prices fit a 20 % standard rate and a 5.5 % reduced one: 21.99 gives 26.388,
    // stored as 26.39; 9.90 gives 10.4445, stored as 10.44; 3.00 gives 3.60. Rounding comes after
    // the tax, to two decimals.
    void prixTTCParClasseDeTaxe()
    {
        Banc banc(QStringLiteral("yes"));
        QJsonObject reduit = FakeShop::makeProduct(800, QStringLiteral("Réduit"));
        reduit.insert(QStringLiteral("tax_class"), QStringLiteral("reduced-rate"));
        banc.shop.addProduct(reduit);
        QJsonObject inconnu = FakeShop::makeProduct(801, QStringLiteral("Classe sans taux"));
        inconnu.insert(QStringLiteral("tax_class"), QStringLiteral("zero-rate"));
        banc.shop.addProduct(inconnu);
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Prix,
                                              {element(QStringLiteral("794"), 0, QStringLiteral("21.99")),
                                               element(QStringLiteral("800"), 0, QStringLiteral("9.90")),
                                               element(QStringLiteral("801"), 0, QStringLiteral("5")),
                                               element(QStringLiteral("93"), 0, QStringLiteral("3.00"))});
        QCOMPARE(r.reussis, 4);
        QCOMPARE(r.echecs, 0);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("26.39"));
        QCOMPARE(banc.shop.product(800)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("10.44"));
        // A class without any rate row carries no tax.
        QCOMPARE(banc.shop.product(801)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("5.00"));
        QCOMPARE(banc.shop.variation(90, 93)->value(QStringLiteral("regular_price")).toString(),
                 QStringLiteral("3.60"));
        // One rate request per class.
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes")), 3);
    }

    // Prices with tax only for taxable products: "none" and "shipping" keep
    // the Cogilog price, and their class is never asked.
    void prixDesProduitsNonTaxables()
    {
        Banc banc(QStringLiteral("yes"));
        QJsonObject exonere = FakeShop::makeProduct(810, QStringLiteral("Exonéré"));
        exonere.insert(QStringLiteral("tax_status"), QStringLiteral("none"));
        // The starting price equals the price sent, so tax added by mistake would show as a
        // different value.
        exonere.insert(QStringLiteral("regular_price"), QStringLiteral("10.00"));
        banc.shop.addProduct(exonere);
        QJsonObject livraison = FakeShop::makeProduct(811, QStringLiteral("Port seul taxé"));
        livraison.insert(QStringLiteral("tax_status"), QStringLiteral("shipping"));
        // The class has a rate in this shop, as the previous test shows, so it is the "shipping"
        // status alone that must keep 4.5 from being taxed.
        livraison.insert(QStringLiteral("tax_class"), QStringLiteral("reduced-rate"));
        banc.shop.addProduct(livraison);
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Prix,
                                              {element(QStringLiteral("810"), 0, QStringLiteral("10.00")),
                                               element(QStringLiteral("811"), 0, QStringLiteral("4.5"))});
        QCOMPARE(r.reussis, 2);
        QCOMPARE(banc.shop.product(810)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("10.00"));
        QCOMPARE(banc.shop.product(811)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("4.50"));
        // No rate request at all, even for 811 and its reduced class. The field list below is
        // split on commas so that tax_status has to match as a whole name.
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes")), 0);
        // The reads ask for the tax status.
        for (const FakeShop::Request &lecture :
             requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products")))
            QVERIFY(lecture.queryValue(QStringLiteral("_fields"))
                        .split(QLatin1Char(','))
                        .contains(QStringLiteral("tax_status")));
    }

    // Which product a code writes, through the whole run: never one that
    // does not carry the code.
    void codesResolusAvantDEcrire_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("ecrit"); // 0: nothing written
        QTest::addColumn<QString>("raison");
        // Every case runs twice, with bare codes for a legacy store and with "ns_" in front for a
        // namespaced one, for example "ABC-1" and "ns_ABC-1". The expected product and reason are
        // the same for both.
        for (const bool legacy : {true, false}) {
            const QString prefixe = legacy ? QString() : QStringLiteral("ns_");
            const char *boutique = legacy ? "héritée" : "à espace de noms";
            QTest::addRow("%s, id seul", boutique)
                << legacy << prefixe + QStringLiteral("700") << qint64(700) << QString();
            QTest::addRow("%s, SKU seul", boutique)
                << legacy << prefixe + QStringLiteral("ABC-1") << qint64(700) << QString();
            // Product 555 also has the SKU "555". Both searches find it, and that must count as
            // one match, not as a conflict.
            QTest::addRow("%s, les deux pour un produit", boutique)
                << legacy << prefixe + QStringLiteral("555") << qint64(555) << QString();
            // 123 is the id of one product and the SKU of another, so neither may be written and
            // the message has to name both.
            QTest::addRow("%s, deux produits", boutique)
                << legacy << prefixe + QStringLiteral("123") << qint64(0)
                << QStringLiteral(
                       "désigne deux produits de la boutique, « Cent vingt-trois » (produit 123, SKU X-123) et "
                       "« Neuf cents » (produit 900, SKU 123)");
            QTest::addRow("%s, aucun", boutique) << legacy << prefixe + QStringLiteral("ZZZ") << qint64(0)
                                                 << QStringLiteral("aucun produit de la boutique ne porte ce code");
            // The faked SKU search answers "1" with product 1000, whose SKU is "SKU-1". That hit
            // must be dropped, and since no product has the id 1, nothing is left to write.
            QTest::addRow("%s, recherche SKU approximative", boutique)
                << legacy << prefixe + QStringLiteral("1") << qint64(0)
                << QStringLiteral("la boutique n’a plus de produit 1");
            QTest::addRow("%s, variation", boutique)
                << legacy << prefixe + QStringLiteral("93") << qint64(93) << QString();
            QTest::addRow("%s, SKU d'une variation", boutique)
                << legacy << prefixe + QStringLiteral("WS-1") << qint64(93) << QString();
        }
    }

    void codesResolusAvantDEcrire()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, code);
        QFETCH(qint64, ecrit);
        QFETCH(QString, raison);
        Banc banc;
        if (legacy) {
            // Only the test's copy of the configuration changes; the flag makes the run read codes
            // without a prefix.
            WooStoreConfiguration heritee = banc.boutique;
            heritee.usesLegacyIdentifiers = true;
            banc.boutique = heritee;
        }
        banc.shop.addProduct(FakeShop::makeProduct(700, QStringLiteral("Sept cents"), QStringLiteral("simple"),
                                                   QString(), QStringLiteral("ABC-1")));
        banc.shop.addProduct(FakeShop::makeProduct(555, QStringLiteral("Cinq cent cinquante-cinq"),
                                                   QStringLiteral("simple"), QString(), QStringLiteral("555")));
        banc.shop.addProduct(FakeShop::makeProduct(123, QStringLiteral("Cent vingt-trois"), QStringLiteral("simple"),
                                                   QString(), QStringLiteral("X-123")));
        banc.shop.addProduct(FakeShop::makeProduct(900, QStringLiteral("Neuf cents"), QStringLiteral("simple"),
                                                   QString(), QStringLiteral("123")));
        const QJsonObject mille = FakeShop::makeProduct(1000, QStringLiteral("Mille"), QStringLiteral("simple"),
                                                        QString(), QStringLiteral("SKU-1"));
        banc.shop.addProduct(mille);
        // A shop whose SKU search answers with other products.
        FakeShop::Fault approximative;
        // The fault is tied to the query sku=1, so the other rows get the fake's normal search.
        // Its body is well-formed JSON: what is wrong is the product in it, not the format.
        approximative.path = QStringLiteral("/wp-json/wc/v3/products");
        approximative.query = {{QStringLiteral("sku"), QStringLiteral("1")}};
        approximative.malformed = true;
        approximative.body = QJsonDocument(QJsonArray{mille}).toJson(QJsonDocument::Compact);
        banc.shop.addFault(approximative);

        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock, {element(code, 7)});
        QCOMPARE(r.total, 1);
        QCOMPARE(r.reussis, ecrit != 0 ? 1 : 0);
        // Gathers the ids from every batch sent, for products and variations alike, so a write to
        // an unexpected product is seen even if the shop ignored it. PUT is ruled out because the
        // run must write through batches.
        QSet<qint64> ecrits;
        for (const FakeShop::Request &req : banc.shop.requests()) {
            QVERIFY2(req.method != QStringLiteral("PUT"), qPrintable(req.path));
            if (req.method == QStringLiteral("POST"))
                for (const QJsonValue &item : corps(req).value(QStringLiteral("update")).toArray())
                    ecrits.insert(item.toObject().value(QStringLiteral("id")).toInteger());
        }
        QCOMPARE(ecrits, ecrit != 0 ? QSet<qint64>{ecrit} : QSet<qint64>{});
        // 7 is the quantity sent, so it works as a marker: a product holds it exactly when it is
        // the one expected. For rows where ecrit is 0, none may hold it.
        for (const qint64 id : {700, 555, 123, 900, 1000, 794})
            QCOMPARE(banc.shop.product(id)->value(QStringLiteral("stock_quantity")).toInt() == 7, id == ecrit);
        QCOMPARE(banc.shop.variation(90, 93)->value(QStringLiteral("stock_quantity")).toInt() == 7, ecrit == 93);
        if (!raison.isEmpty()) {
            QCOMPARE(r.erreurs.size(), 1);
            QVERIFY2(r.erreurs.first().contains(raison), qPrintable(r.erreurs.first()));
        }
    }

    // A SKU search that runs over more than one page is no exact answer:
    // nothing is written for its codes.
    void rechercheSKUSurPlusieursPages()
    {
        // 794 is a real product id and would be written if the id search decided alone. The second
        // page could hide another product with "794" as its SKU, so the code has to fail.
        Banc banc;
        FakeShop::Fault pages;
        pages.path = QStringLiteral("/wp-json/wc/v3/products");
        pages.query = {{QStringLiteral("sku"), QStringLiteral("794")}};
        pages.totalPagesValue = "2";
        banc.shop.addFault(pages);
        const ResultatSynchro r =
            banc.lancer(SynchronisationGroupee::Genre::Stock, {element(QStringLiteral("794"), 5)});
        QCOMPARE(r.echecs, 1);
        QVERIFY2(r.erreurs.first().contains(QStringLiteral("plus de 100 produits")), qPrintable(r.erreurs.first()));
        QCOMPARE(banc.compter(QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch")), 0);
    }

    // An id the shop no longer has is counted failed, and never read again.
    void produitsDisparusNonRelus()
    {
        Banc banc;
        // Only the run's requests count towards the exact total checked at the end.
        banc.shop.resetCounts();
        const ResultatSynchro r = banc.lancer(
            SynchronisationGroupee::Genre::Stock,
            {element(QStringLiteral("794"), 1), element(QStringLiteral("555"), 1), element(QStringLiteral("556"), 1)});
        QCOMPARE(r.reussis, 1);
        QCOMPARE(r.echecs, 2);
        // contains on a string list compares whole entries, so this fixes the full text: the code,
        // a separator, then the reason.
        QVERIFY(r.erreurs.contains(QStringLiteral("555 : la boutique n’a plus de produit 555")));
        // The ids may appear in the query of a grouped read; what must not happen is a request for
        // one product by its own path.
        for (const FakeShop::Request &req : banc.shop.requests())
            QVERIFY2(!req.path.endsWith(QStringLiteral("/555")) && !req.path.endsWith(QStringLiteral("/556")),
                     qPrintable(req.path));
        // By id, by SKU, the variable products, one write.
        QCOMPARE(banc.shop.requestCount(), 4);
    }

    // When the shop's tax setting cannot be read, the run cannot tell whether 21.99 should be sent
    // as it is or with tax. It must fail every item and leave the old price, 24.90, in place.
    void prixSansReglageLu()
    {
        Banc banc(QStringLiteral("yes"));
        FakeShop::Fault panne;
        panne.path = QStringLiteral("/wp-json/wc/v3/settings/tax/woocommerce_prices_include_tax");
        panne.status = 500;
        banc.shop.addFault(panne);
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Prix,
                                              {element(QStringLiteral("794"), 0, QStringLiteral("21.99")),
                                               element(QStringLiteral("93"), 0, QStringLiteral("3.00"))});
        QCOMPARE(r.reussis, 0);
        QCOMPARE(r.echecs, 2);
        QCOMPARE(banc.compter(QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch")), 0);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("24.90"));
    }

    // The counterpart of the taxed runs: with "no" in the shop, 12.5 is stored as "12.50", changed
    // only to two decimals, and no rate is requested.
    void prixHorsTaxeEnvoyesTelsQuels()
    {
        Banc banc(QStringLiteral("no"));
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Prix,
                                              {element(QStringLiteral("794"), 0, QStringLiteral("12.5"))});
        QCOMPARE(r.reussis, 1);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("12.50"));
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes")), 0);
    }

    // The fault sits on the products batch alone. 794 goes through that path and fails, while 93
    // goes through the batch of its parent's variations and succeeds, so a failed batch costs only
    // its own items.
    void lotEnEchec()
    {
        Banc banc;
        FakeShop::Fault panne;
        panne.path = QStringLiteral("/wp-json/wc/v3/products/batch");
        panne.status = 500;
        banc.shop.addFault(panne);
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock,
                                              {element(QStringLiteral("794"), 1), element(QStringLiteral("93"), 1)});
        QCOMPARE(r.reussis, 1);
        QCOMPARE(r.echecs, 1);
    }

    // ---- Through the screen's model

    void ecranUneSeuleSynchroParGenreEtMessage()
    {
        Banc banc;
        EcranStocksModel model(banc.ts.services);
        ProduitCogilog a;
        a.id = 1;
        a.nom = QStringLiteral("Premium");
        a.code = QStringLiteral("794");
        a.stock = 5;
        // b starts as a copy of a, stock included, and gets a code that matches nothing in the
        // shop. The run therefore ends with one success and one failure.
        ProduitCogilog b = a;
        b.id = 2;
        b.nom = QStringLiteral("Sans id");
        b.code = QStringLiteral("VR-CDR75");
        model.listeProduits()->setProduits({a, b});
        // The delay keeps the first run going while the test checks that it is running and tries
        // to start a second one.
        banc.shop.setLatency(150);

        // This only opens the question; the run starts when the dialog is answered with the button
        // label below.
        model.demanderConfirmationSynchro(EcranStocksModel::ActiveAlerte::MajStock);
        QVERIFY(model.showAlert());
        QCOMPARE(banc.ts.dialogs.lastRequest()->message,
                 QStringLiteral("Voulez-vous vraiment mettre à jour tous les stocks des produits WooCommerce ?"));
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("Mise à jour")));
        QVERIFY(model.estMAJStock());
        QVERIFY(model.runStock()->isRunning());
        // A second run of the same kind does not start beside the first.
        model.majTousLesStocks();
        QTRY_VERIFY_WITH_TIMEOUT(!model.estMAJStock(), 10000);
        // Had the second call started a run, there would be two batches here.
        QCOMPARE(banc.compter(QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch")), 1);
        // The end of the run raises an alert of its own, which takes the place of the confirmation
        // and stays until it is answered with OK.
        QCOMPARE(model.activeAlerte(), EcranStocksModel::ActiveAlerte::MajTermineeStock);
        // The wording does not adapt to the number, hence "1 produits". The hint about the journal
        // appears when there are failures; the empty run below ends without it.
        QCOMPARE(model.messageMAJ(),
                 QStringLiteral("La mise à jour des stocks est terminée. 1 produits ont été mis à jour. "
                                "Échecs : 1 (détails dans le journal)."));
        QCOMPARE(banc.ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour terminée"));
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("OK")));
        QVERIFY(!model.showAlert());
    }

    // With no product to send, the run must still go through its normal start and end, so the
    // screen shows a message and does not stay busy.
    void ecranRunVide()
    {
        Banc banc;
        EcranStocksModel model(banc.ts.services);
        model.setTextRecherche(QStringLiteral("aucun produit"));
        model.majTousLesPrix();
        // Even an empty run is still marked as running when the call returns; it ends later, once
        // the event loop turns.
        QVERIFY(model.estMAJPrix());
        QTRY_VERIFY(!model.estMAJPrix());
        QCOMPARE(model.messageMAJ(),
                 QStringLiteral("La mise à jour des prix est terminée. 0 produits ont été mis à jour. Échecs : 0."));
        // Zero requests means that the tax setting is not read either when there is nothing to
        // price.
        QCOMPARE(banc.shop.requestCount(), 0);
    }
};

// Provides main with the application object whose event loop the waits above depend on. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSynchronisationGroupee)
#include "tst_synchronisation_groupee.moc"
