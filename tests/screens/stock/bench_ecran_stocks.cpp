// Benchmarks of the stock screen (label "bench"; figures printed, bounds
// checked loosely): the search over 50,000 Cogilog products, and a bulk push
// of 2,000 products (300 variations of 60 parents, 100 the shop no longer
// has) against a shop answering in 100 ms, its requests counted against
// their bound.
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

// Two separate measurements that share nothing but the support code. The search one builds its
// products in memory and times each operation of the model directly. The push one fills a fake
// shop, starts an asynchronous run, turns the event loop until the final callback, then compares
// the counters of the run with those of the shop. Both print their figures before checking them,
// so a failed bound still leaves the numbers to read.
class BenchEcranStocks : public QObject {
    Q_OBJECT

private slots:
    void rechercheSur50000Produits()
    {
        TestServices ts;
        EcranStocksModel model(ts.services);
        const QStringList mots{QStringLiteral("Vin"),   QStringLiteral("Huile"),   QStringLiteral("Coffret"),
                               QStringLiteral("Épice"), QStringLiteral("Thé"),     QStringLiteral("Café"),
                               QStringLiteral("Bière"), QStringLiteral("Chocolat")};
        QList<ProduitCogilog> produits;
        produits.reserve(50000);
        for (int i = 0; i < 50000; ++i) {
            ProduitCogilog p;
            p.id = i + 1;
            // The second word advances every seven products, which varies the pairs. For i = 10
            // the words are at 10 % 8 = 2 and 10 / 7 = 1, giving "Coffret Huile n°10".
            p.nom = QStringLiteral("%1 %2 n°%3").arg(mots.at(i % mots.size()), mots.at((i / 7) % mots.size())).arg(i);
            p.code = QString::number(100000 + i);
            // Stocks run from -20 to 179, so negative ones are covered: i = 10 gives 370 % 200 -
            // 20 = 150.
            p.stock = (i * 37) % 200 - 20;
            // The decimals are padded to two digits: i = 307 gives "7.07", where an unpadded 7
            // would read as 7.7. The result is dereferenced at once, so the text must always
            // parse.
            p.prix = *Decimal::fromString(QStringLiteral("%1.%2").arg(i % 300).arg(i % 100, 2, 10, QLatin1Char('0')));
            p.idfamille = i % 5;
            produits.append(p);
        }
        QElapsedTimer timer;
        timer.start();
        ProduitsStockModel::Prepares prepares = ProduitsStockModel::preparer(produits);
        // restart() returns the time so far and begins the next measure, so preparation and
        // publication are timed apart.
        const qint64 preparation = timer.restart();
        model.listeProduits()->setProduits(std::move(prepares));
        const qint64 chargement = timer.elapsed();

        const QString frappes = QStringLiteral("chocolat");
        qint64 pire = 0;
        // Types the word one letter at a time and keeps the slowest step, since a single slow
        // keystroke is what a user would feel; an average would hide it.
        for (int n = 1; n <= frappes.size(); ++n) {
            timer.restart();
            model.setTextRecherche(frappes.left(n));
            pire = std::max(pire, timer.elapsed());
        }
        // Erases it again, from 7 letters down to none. The last step clears the search, so the
        // sort below and the final row count cover all 50,000 products.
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
        // The target is 30 ms a keystroke; the check allows three times that, 90 ms, to absorb
        // slower machines.
        BENCH_TARGET(pire <= 30 * 3, "une frappe dépasse largement 30 ms");
    }

    // 2,000 Cogilog codes: 300 variations of 60 parents, 100 products the
    // shop no longer has, the rest simple products (the same shares for
    // another TAVELIN_BENCH_PRODUCTS).
    void pousseeDe2000Produits()
    {
        bool ok = false;
        int count = qEnvironmentVariableIntValue("TAVELIN_BENCH_PRODUCTS", &ok);
        // An unset or unreadable variable falls back to the default. Zero is refused as a count
        // but accepted as a latency.
        if (!ok || count <= 0)
            count = 2000;
        int latence = qEnvironmentVariableIntValue("TAVELIN_BENCH_LATENCY_MS", &ok);
        if (!ok || latence < 0)
            latence = 100;
        // Everything derives from count. With 2000: 60 parents, 300 variations, 100 gone and 1600
        // simple; with 200: 6, 30, 10 and 160. At least one parent is kept, so the variation path
        // is exercised for small counts too.
        const int parents = std::max(1, count * 3 / 100);
        const int parParent = 5;
        const int variations = parents * parParent;
        const int disparus = count / 20;
        const int simples = count - variations - disparus;
        FakeShop shop;
        QVERIFY(shop.start());
        TestServices ts;
        configurer(ts, shop);
        QList<ElementSynchro> elements;
        for (int i = 0; i < simples; ++i) {
            shop.addProduct(FakeShop::makeProduct(20000 + i, QStringLiteral("P%1").arg(i), QStringLiteral("simple"),
                                                  QString(), QStringLiteral("SKU-P%1").arg(i)));
            elements.append(ElementSynchro{QString::number(20000 + i), qint64(i % 50), Decimal()});
        }
        for (int p = 0; p < parents; ++p) {
            const qint64 parent = 60000 + p;
            QJsonObject variable =
                FakeShop::makeProduct(parent, QStringLiteral("V%1").arg(p), QStringLiteral("variable"));
            QJsonArray ids;
            for (int v = 0; v < parParent; ++v) {
                // Gives each variation its own id: parent 2, variation 3 is 70000 + 10 + 3 =
                // 70013.
                const qint64 id = 70000 + p * parParent + v;
                ids.append(id);
                shop.addVariation(parent, FakeShop::makeVariation(id, QStringLiteral("SKU-V%1").arg(id)));
                // The element carries the id of the variation and not that of its parent, so the
                // run has to find the parent by itself.
                elements.append(ElementSynchro{QString::number(id), qint64(v), Decimal()});
            }
            variable.insert(QStringLiteral("variations"), ids);
            shop.addProduct(variable);
        }
        // These ids are never added to the shop, so each must end as a failure.
        for (int i = 0; i < disparus; ++i)
            elements.append(ElementSynchro{QString::number(90000 + i), 1, Decimal()});
        shop.setLatency(latence);
        // Reset once the shop is filled, so that the request count compared below belongs to the
        // run alone.
        shop.resetCounts();

        // The GUI thread's longest pause during the run.
        qint64 pirePause = 0;
        QElapsedTimer battement;
        battement.start();
        QTimer pouls;
        pouls.setInterval(5);
        // Each tick measures the time since the previous one. A blocked event loop delays the
        // tick, so the largest gap, normally close to the 5 ms interval, shows the longest freeze.
        connect(&pouls, &QTimer::timeout, this, [&] { pirePause = std::max(pirePause, battement.restart()); });
        pouls.start();

        SynchronisationGroupee synchro(ts.shop, ts.logger);
        std::optional<ResultatSynchro> fin;
        int progressions = 0;
        QElapsedTimer timer;
        timer.start();
        synchro.demarrer(
            SynchronisationGroupee::Genre::Stock, *ts.settings.activeStore(), elements,
            [&](int, int) { ++progressions; }, [&](const ResultatSynchro &r) { fin = r; });
        // The run reports through callbacks, so the event loop must turn until fin is set; past
        // 120 seconds the test fails.
        QVERIFY(test_timing::runUntil([&] { return fin.has_value(); }, 120000));
        const qint64 duree = timer.elapsed();
        pouls.stop();

        // Division rounded up: with lots of 100, 300 items take 3 lots, 301 take 4 and none take
        // 0.
        const auto lots = [](int n) {
            return (n + SynchronisationGroupee::tailleLot - 1) / SynchronisationGroupee::tailleLot;
        };
        // Reads by id, by SKU, the pages of the variable products, one read
        // per parent; writes by lots of a hundred, one per parent.
        const int pagesVariables = lots(parents);
        // For 2000 codes: 20 + 20 + 1 + 60 + 20 + 60 = 181 requests. The exact counts checked
        // below add up to 177, as the 1600 simple products need 16 write lots, not 20.
        const int borne = lots(count) + lots(count) + pagesVariables + parents + lots(count) + parents;
        const int borneSansSKU = lots(count) + parents + lots(count) + parents;
        const RequetesSynchro &r = synchro.requetes();
        // The least time the latency allows: requests leave in full groups of requetesEnVol, and
        // each group costs one latency.
        const double plancher =
            std::ceil(double(shop.requestCount()) / SynchronisationGroupee::requetesEnVol) * latence;
        qInfo("%d codes (%d simples, %d variations de %d parents, %d disparus), %d ms de latence : %lld ms", count,
              simples, variations, parents, disparus, latence, duree);
        qInfo("requêtes envoyées %d, borne %d (dont %d lectures par SKU et %d page(s) des produits variables ; "
              "%d sans elles) : par id %d, par SKU %d, produits variables %d, variations %d, écritures %d + %d",
              shop.requestCount(), borne, lots(count), pagesVariables, borneSansSKU, r.lecturesParId, r.lecturesParSKU,
              r.pagesProduitsVariables, r.lecturesVariations, r.ecrituresProduits, r.ecrituresVariations);
        // The divisor is kept at 1 or more, because a latency of 0 makes the floor 0.
        qInfo("plancher %.0f ms (%.2f×), %d en vol au plus, pause la plus longue du fil principal %lld ms", plancher,
              duree / std::max(1.0, plancher), shop.maxConcurrentRequests(), pirePause);
        QCOMPARE(fin->reussis, simples + variations);
        QCOMPARE(fin->echecs, disparus);
        // The shop counts what it received and the run what it sent; equality shows that no
        // request escaped the counters.
        QCOMPARE(shop.requestCount(), r.total());
        QVERIFY(shop.requestCount() <= borne);
        QCOMPARE(r.lecturesParId, lots(simples + variations + disparus));
        QCOMPARE(r.lecturesParSKU, lots(count));
        QCOMPARE(r.pagesProduitsVariables, pagesVariables);
        QCOMPARE(r.lecturesVariations, parents);
        QCOMPARE(r.ecrituresProduits, lots(simples));
        QCOMPARE(r.ecrituresVariations, parents);
        QVERIFY(shop.maxConcurrentRequests() <= SynchronisationGroupee::requetesEnVol);
        // One progress call per code, the failed ones included.
        QCOMPARE(progressions, count);
        // Four rounds of reads one after the other, then the writes.
        BENCH_TARGET(duree <= 3 * plancher + 4 * latence + 1000, "la poussée dépasse trois fois son plancher");
    }
};

QTEST_MAIN(BenchEcranStocks)
#include "bench_ecran_stocks.moc"
