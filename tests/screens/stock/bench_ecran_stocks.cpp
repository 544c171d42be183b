// Benchmarks of the stock screen (label "bench"; figures printed, bounds
// checked loosely): the search over 50,000 Cogilog products, and a bulk push
// of 2,000 products against a shop answering in 100 ms.
//   TAVELIN_BENCH_PRODUCTS=2000 TAVELIN_BENCH_LATENCY_MS=100 bench_ecran_stocks

#include "screens/stock/ecran_stocks_model.h"
#include "screens/stock/stock_rules.h"
#include "screens/stock/synchronisation_groupee.h"
#include "stock_test_support.h"
#include "support/test_timing.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace stocktest;

class BenchEcranStocks : public QObject {
    Q_OBJECT

private slots:
    void rechercheSur50000Produits()
    {
        TestServices ts;
        EcranStocksModel model(ts.services);
        const QStringList mots{QStringLiteral("Vin"), QStringLiteral("Huile"), QStringLiteral("Coffret"),
                               QStringLiteral("Épice"), QStringLiteral("Thé"), QStringLiteral("Café"),
                               QStringLiteral("Bière"), QStringLiteral("Chocolat")};
        QList<ProduitCogilog> produits;
        produits.reserve(50000);
        for (int i = 0; i < 50000; ++i) {
            ProduitCogilog p;
            p.id = i + 1;
            p.nom = QStringLiteral("%1 %2 n°%3").arg(mots.at(i % mots.size()), mots.at((i / 7) % mots.size())).arg(i);
            p.code = QString::number(100000 + i);
            p.stock = (i * 37) % 200 - 20;
            p.prix = *Decimal::fromString(QStringLiteral("%1.%2").arg(i % 300).arg(i % 100, 2, 10, QLatin1Char('0')));
            p.idfamille = i % 5;
            produits.append(p);
        }
        QElapsedTimer timer;
        timer.start();
        ProduitsStockModel::Prepares prepares = ProduitsStockModel::preparer(produits);
        const qint64 preparation = timer.restart();
        model.listeProduits()->setProduits(std::move(prepares));
        const qint64 chargement = timer.elapsed();

        const QString frappes = QStringLiteral("chocolat");
        qint64 pire = 0;
        for (int n = 1; n <= frappes.size(); ++n) {
            timer.restart();
            model.setTextRecherche(frappes.left(n));
            pire = std::max(pire, timer.elapsed());
        }
        for (int n = frappes.size() - 1; n >= 0; --n) {
            timer.restart();
            model.setTextRecherche(frappes.left(n));
            pire = std::max(pire, timer.elapsed());
        }
        timer.restart();
        model.trierParColonne(stock::colonnePrix);
        const qint64 tri = timer.elapsed();
        qInfo("50 000 produits : préparation (hors fil principal) %lld ms, publication %lld ms, pire frappe %lld ms, "
              "tri par prix %lld ms",
              preparation, chargement, pire, tri);
        QCOMPARE(model.listeProduits()->rowCount(), 50000);
        BENCH_TARGET(pire <= 30 * 3, "une frappe dépasse largement 30 ms");
    }

    void pousseeDe2000Produits()
    {
        bool ok = false;
        int count = qEnvironmentVariableIntValue("TAVELIN_BENCH_PRODUCTS", &ok);
        if (!ok || count <= 0)
            count = 2000;
        int latence = qEnvironmentVariableIntValue("TAVELIN_BENCH_LATENCY_MS", &ok);
        if (!ok || latence < 0)
            latence = 100;
        FakeShop shop;
        QVERIFY(shop.start());
        TestServices ts;
        configurer(ts, shop);
        QList<ElementSynchro> elements;
        for (int i = 0; i < count; ++i) {
            shop.addProduct(FakeShop::makeProduct(20000 + i, QStringLiteral("P%1").arg(i)));
            elements.append(ElementSynchro{QString::number(20000 + i), qint64(i % 50), Decimal()});
        }
        shop.setLatency(latence);
        shop.resetCounts();

        // The GUI thread's longest pause during the run.
        qint64 pirePause = 0;
        QElapsedTimer battement;
        battement.start();
        QTimer pouls;
        pouls.setInterval(5);
        connect(&pouls, &QTimer::timeout, this, [&] {
            pirePause = std::max(pirePause, battement.restart());
        });
        pouls.start();

        SynchronisationGroupee synchro(ts.shop, ts.logger);
        std::optional<ResultatSynchro> fin;
        int progressions = 0;
        QElapsedTimer timer;
        timer.start();
        synchro.demarrer(SynchronisationGroupee::Genre::Stock, *ts.settings.activeStore(), elements,
                         [&](int, int) { ++progressions; }, [&](const ResultatSynchro &r) { fin = r; });
        QVERIFY(test_timing::runUntil([&] { return fin.has_value(); }, 120000));
        const qint64 duree = timer.elapsed();
        pouls.stop();

        const int lots = (count + SynchronisationGroupee::tailleLot - 1) / SynchronisationGroupee::tailleLot;
        const int requetesMax = 2 * lots;
        const double plancher = std::ceil(double(shop.requestCount()) / SynchronisationGroupee::requetesEnVol) * latence;
        qInfo("%d produits, %d ms de latence : %lld ms, %d requêtes (au plus %d), plancher %.0f ms (%.2f×), "
              "%d en vol au plus, pause la plus longue du fil principal %lld ms",
              count, latence, duree, shop.requestCount(), requetesMax, plancher, duree / std::max(1.0, plancher),
              shop.maxConcurrentRequests(), pirePause);
        QCOMPARE(fin->reussis, count);
        QVERIFY(shop.requestCount() <= requetesMax);
        QVERIFY(shop.maxConcurrentRequests() <= SynchronisationGroupee::requetesEnVol);
        QCOMPARE(progressions, count);
        BENCH_TARGET(duree <= 3 * plancher + 1000, "la poussée dépasse trois fois son plancher");
    }
};

QTEST_MAIN(BenchEcranStocks)
#include "bench_ecran_stocks.moc"
