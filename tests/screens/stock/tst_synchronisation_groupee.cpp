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

ElementSynchro element(const QString &code, qint64 stockQte, const QString &prix = QStringLiteral("1"))
{
    return ElementSynchro{code, stockQte, *Decimal::fromString(prix)};
}

struct Banc {
    FakeShop shop;
    TestServices ts;
    WooStoreConfiguration boutique;

    explicit Banc(const QString &prixTTC = QStringLiteral("no"))
    {
        shop.start();
        remplirBoutique(shop, prixTTC);
        configurer(ts, shop, false, QStringLiteral("ns"));
        boutique = *ts.settings.activeStore();
    }

    ResultatSynchro lancer(SynchronisationGroupee::Genre genre, const QList<ElementSynchro> &elements)
    {
        SynchronisationGroupee synchro(ts.shop, ts.logger);
        std::optional<ResultatSynchro> fin;
        int appels = 0;
        synchro.demarrer(genre, boutique, elements, {}, [&](const ResultatSynchro &r) {
            fin = r;
            ++appels;
        });
        if (!QTest::qWaitFor([&] { return fin.has_value(); }, 20000) || appels != 1)
            return {};
        return *fin;
    }

    int compter(const QString &method, const QString &path) const { return int(requetes(shop, method, path).size()); }
};

} // namespace

class TestSynchronisationGroupee : public QObject {
    Q_OBJECT

private slots:
    void stocksParLotsAvecUnCodeQuiNEstPasUnId()
    {
        Banc banc;
        console::Capture capture;
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock,
                                              {element(QStringLiteral("794"), 12), element(QStringLiteral("ns_93"), -4),
                                               element(QStringLiteral("12/variations/5"), 3)});
        QCOMPARE(r.total, 3);
        QCOMPARE(r.reussis, 2);
        QCOMPARE(r.echecs, 1);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 12);
        QCOMPARE(banc.shop.variation(90, 93)->value(QStringLiteral("stock_quantity")).toInt(), 0);
        // One list read, one read of the variation the list does not give,
        // one write of each kind; the bad code never reaches a path.
        const auto lectures = requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products"));
        QCOMPARE(lectures.size(), 1);
        QCOMPARE(lectures.first().queryValue(QStringLiteral("include")), QStringLiteral("794,93"));
        QCOMPARE(lectures.first().queryValue(QStringLiteral("per_page")), QStringLiteral("100"));
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products/93")), 1);
        const auto lot = requetes(banc.shop, QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch"));
        QCOMPARE(lot.size(), 1);
        QCOMPARE(corps(lot.first()).value(QStringLiteral("update")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("id"), 794}, {QStringLiteral("stock_quantity"), 12},
                                         {QStringLiteral("manage_stock"), true}}}));
        QCOMPARE(banc.compter(QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/90/variations/batch")), 1);
        for (const FakeShop::Request &req : banc.shop.requests())
            QVERIFY2(!req.path.contains(QStringLiteral("variations/5")), qPrintable(req.path));
        QCOMPARE(r.erreurs.size(), 1);
        QVERIFY(r.erreurs.first().startsWith(QStringLiteral("12/variations/5 : ")));
        const QStringList erreurs = journal(banc.ts).filter(QStringLiteral("[ERROR]"));
        QCOMPARE(erreurs.size(), 1);
        QVERIFY(erreurs.first().contains(QStringLiteral("« 12/variations/5 »")));
        QVERIFY(capture.contains(QStringLiteral("erreur de requête ou de décodage : ")));
    }

    void erreursParElementEtIdsInconnus()
    {
        Banc banc;
        banc.shop.addItemError(794, QStringLiteral("woocommerce_rest_invalid_product"), QStringLiteral("Produit verrouillé."));
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock,
                                              {element(QStringLiteral("794"), 12), element(QStringLiteral("555"), 1),
                                               element(QStringLiteral("93"), 2)});
        QCOMPARE(r.reussis, 1);
        QCOMPARE(r.echecs, 2);
        QVERIFY(r.idsMisAJour.contains(93));
        const QString erreurs = journal(banc.ts).filter(QStringLiteral("[ERROR]")).join(QLatin1Char('\n'));
        QVERIFY(erreurs.contains(QStringLiteral("woocommerce_rest_invalid_product : Produit verrouillé.")));
        QVERIFY(erreurs.contains(QStringLiteral("« 555 »")));
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 40);
    }

    void centParRequeteEtSixEnVol()
    {
        Banc banc;
        QList<ElementSynchro> elements;
        for (int i = 0; i < 250; ++i) {
            banc.shop.addProduct(FakeShop::makeProduct(10000 + i, QStringLiteral("P%1").arg(i)));
            elements.append(element(QString::number(10000 + i), i));
        }
        banc.shop.setLatency(30);
        banc.shop.resetCounts();
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Stock, elements);
        QCOMPARE(r.reussis, 250);
        QCOMPARE(r.echecs, 0);
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products")), 3);
        const auto lots = requetes(banc.shop, QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch"));
        QCOMPARE(lots.size(), 3);
        for (const FakeShop::Request &lot : lots)
            QVERIFY(corps(lot).value(QStringLiteral("update")).toArray().size() <= FakeShop::batchLimit);
        QCOMPARE(banc.shop.requestCount(), 6);
        QVERIFY(banc.shop.maxConcurrentRequests() <= SynchronisationGroupee::requetesEnVol);
        QCOMPARE(banc.shop.product(10249)->value(QStringLiteral("stock_quantity")).toInt(), 249);
    }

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
        QCOMPARE(resultat->answer->status, 413);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 40);
    }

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
        QCOMPARE(r.reussis, 3);
        QCOMPARE(r.echecs, 1);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("26.39"));
        QCOMPARE(banc.shop.product(800)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("10.44"));
        QCOMPARE(banc.shop.product(801)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("24.90"));
        QCOMPARE(banc.shop.variation(90, 93)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("3.60"));
        // One rate request per class.
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes")), 3);
        QVERIFY(journal(banc.ts).filter(QStringLiteral("[ERROR]")).first().contains(QStringLiteral("zero-rate")));
    }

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

    void prixHorsTaxeEnvoyesTelsQuels()
    {
        Banc banc(QStringLiteral("no"));
        const ResultatSynchro r = banc.lancer(SynchronisationGroupee::Genre::Prix,
                                              {element(QStringLiteral("794"), 0, QStringLiteral("12.5"))});
        QCOMPARE(r.reussis, 1);
        QCOMPARE(banc.shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("12.50"));
        QCOMPARE(banc.compter(QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes")), 0);
    }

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
        ProduitCogilog b = a;
        b.id = 2;
        b.nom = QStringLiteral("Sans id");
        b.code = QStringLiteral("VR-CDR75");
        model.listeProduits()->setProduits({a, b});
        banc.shop.setLatency(150);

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
        QCOMPARE(banc.compter(QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/batch")), 1);
        QCOMPARE(model.activeAlerte(), EcranStocksModel::ActiveAlerte::MajTermineeStock);
        QCOMPARE(model.messageMAJ(), QStringLiteral("La mise à jour des stocks est terminée. 1 produits ont été mis à jour. "
                                                    "Échecs : 1 (détails dans le journal)."));
        QCOMPARE(banc.ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour terminée"));
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("OK")));
        QVERIFY(!model.showAlert());
    }

    void ecranRunVide()
    {
        Banc banc;
        EcranStocksModel model(banc.ts.services);
        model.setTextRecherche(QStringLiteral("aucun produit"));
        model.majTousLesPrix();
        QVERIFY(model.estMAJPrix());
        QTRY_VERIFY(!model.estMAJPrix());
        QCOMPARE(model.messageMAJ(), QStringLiteral("La mise à jour des prix est terminée. 0 produits ont été mis à jour. Échecs : 0."));
        QCOMPARE(banc.shop.requestCount(), 0);
    }
};

QTEST_MAIN(TestSynchronisationGroupee)
#include "tst_synchronisation_groupee.moc"
