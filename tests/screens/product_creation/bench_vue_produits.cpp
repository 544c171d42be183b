// The product creation screen with 100 recent products against a Cogilog
// catalogue copy of 50,000 products and a shop answering after 100 ms: the
// GUI thread keeps answering while the catalogue is refreshed and the table
// fills, and the file of 100 products follows the tax lookups at once.

#include "creation_test_support.h"
#include "screens/product_creation/produits_table_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_view.h"
#include "store/database_manager.h"
#include "store/store_cogilog_import.h"
#include "support/test_timing.h"
#include "woocommerce/network_manager.h"

#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace creationtest;

namespace {

// Rows are built one at a time from the counter, so 50,000 products never sit in memory together
// on this side. The source runs through once; a second pass needs a new object.
class GeneratedRows : public CogilogRowSource {
public:
    explicit GeneratedRows(int rows)
        : m_rows(rows)
    { }
    bool next(CogilogTextRow &row) override
    {
        // At the end the caller's row is left as it was, so only the return value tells that the
        // rows are over.
        if (m_next >= m_rows)
            return false;
        ++m_next;
        // The fields cycle with different periods to vary the data without randomness. Row 1234
        // gives CODE-1234, then 1234 % 7 + 1 = 3, the price 234.50 and 1234 % 50 = 34.
        row = {QString::number(m_next),
               QStringLiteral("Produit Cogilog numéro %1").arg(m_next),
               QStringLiteral("CODE-%1").arg(m_next),
               QString::number(m_next % 7 + 1),
               QString::number(m_next % 1000) + QStringLiteral(".50"),
               QString::number(m_next % 50),
               std::nullopt};
        return true;
    }

private:
    int m_rows;
    int m_next = 0;
};

// The longest time the GUI thread went without running a 5 ms timer.
class GapWatch : public QObject {
public:
    // The timer fires only when this thread's event loop turns, so a late tick measures how long
    // something else held the thread. Build it on the thread to be measured; an idle loop shows
    // gaps near 5 ms.
    GapWatch()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            if (m_watching) {
                m_maxGap = std::max(m_maxGap, now - m_last);
                // The callback starts at 30 ms, below the 50 ms target of the bench, so pauses
                // that come close are logged too. It may be left unset.
                if (now - m_last > 30 && onLongGap)
                    onLongGap(now - m_last);
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void watch(bool on)
    {
        // Restarting from now keeps the time before the watch out of its first gap. The maximum is
        // not reset, so it runs on from one watch to the next.
        m_last = m_clock.elapsed();
        m_watching = on;
    }
    qint64 maxGap() const { return m_maxGap; }
    std::function<void(qint64)> onLongGap;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
    bool m_watching = false;
};

} // namespace

class BenchVueProduits : public QObject {
    Q_OBJECT

private slots:
    void hundredProductsAgainstFiftyThousand()
    {
        PGTEST_REQUIRE_SERVICE();
        TestServices t;
        useTestCogilog(t);
        FakeShop shop;
        QVERIFY(shop.start());
        // The ids run from 5001 to 5100, and i % 60 keeps the minute of the creation date between
        // 0 and 59.
        for (int i = 1; i <= 100; ++i)
            shop.addProduct(simpleProduct(5000 + i, u"Filament banc %1"_s.arg(i), u"BANC-%1"_s.arg(i), i % 60));
        setPricesIncludeTax(shop, u"yes"_s);
        addRate(shop, 1, u"20.0000"_s, QString());
        shop.setLatency(100);
        t.setShops({shop.storeConfiguration(u"A"_s)});

        VueLimiteeProduitsWoo view(t.services);
        view.resize(1400, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VueLimiteeProduitsWooModel &model = view.model();
        auto sources = model.sourcesParDefaut();
        DatabaseManager *store = &t.store;
        // Only the refresh step is replaced: the other default sources stay, and the import writes
        // generated rows to the real test store. The lambda keeps a pointer into t, which is
        // declared before the view and so outlives it.
        sources.rafraichirCatalogue = [store](const AppSettingsSnapshot &) {
            GeneratedRows rows(50000);
            store->importProduitsCogilog(rows);
        };
        model.setSources(sources);

        GapWatch gaps;
        // The states printed with each pause tell which stage was under way when the thread
        // stalled.
        gaps.onLongGap = [&model](qint64 gap) {
            qInfo("pause of %lld ms: loading %d, analysis %d, diagnosis %d, rows %lld", gap,
                  int(model.networkManager().estCharge()), int(model.analyseCatalogueEnCours()),
                  int(model.diagnosticProduitsEnCours()), qint64(model.networkManager().produitswoocommerce().size()));
        };
        QElapsedTimer timer;
        timer.start();
        model.afficherProduitsRecents(100);
        // From the shop request on (the holder reads the VAT rates itself first).
        QTRY_VERIFY_WITH_TIMEOUT(model.networkManager().estCharge(), 10000);
        // The timer has run since the request, but pauses count only from here, so the two figures
        // logged below do not cover the same span.
        gaps.watch(true);
        // Awaited on the event loop: QTRY_* would sleep 10 ms between rounds
        // of events, adding to the times and to the GUI pauses measured.
        QVERIFY(test_timing::runUntil(
            [&] {
                // A full table is not enough: the diagnosis, the loading display and the 100
                // assessments must be done as well, or the time would leave out part of the work.
                return view.tableau()->model()->rowCount() == 100 && !model.diagnosticProduitsEnCours()
                    && !model.chargementVisible() && model.productAssessments().size() == 100;
            },
            60000));
        gaps.watch(false);
        qInfo("load and diagnosis: %lld ms, longest GUI pause %lld ms", timer.elapsed(), gaps.maxGap());
        BENCH_TARGET(gaps.maxGap() <= 50, "une pause du fil principal dépasse 50 ms");

        // The loop below picks the family at index 1, so at least two must have arrived.
        QTRY_VERIFY(model.famillesCogilog().size() > 1);
        for (int r = 0; r < 100; ++r) {
            model.choisirFamille(r, 1);
            model.setSelectionProduit(model.produitA(r)->id, true);
        }
        // Without the shop's delay, the one second target measures the program's own work and not
        // 100 ms waits.
        shop.setLatency(0);
        // A file left by an earlier run could otherwise satisfy the line count below.
        removeDocument(u"produits-127-0-0-1.txt"_s);
        timer.restart();
        gaps.watch(true);
        model.creerProduitsSelectionnes();
        QVERIFY(test_timing::runUntil([&] { return !model.generationFichierEnCours(); }, 15000));
        gaps.watch(false);
        const qint64 fileMs = timer.elapsed();
        qInfo("file of 100 products with both lookups: %lld ms, longest GUI pause %lld ms", fileMs, gaps.maxGap());
        QCOMPARE(model.directRapprochementFeedback()->title, u"Fichier de création généré"_s);
        // One header line and 100 product lines make 101.
        QCOMPARE(readDocument(u"produits-127-0-0-1.txt"_s).count('\n'), 101);
        BENCH_TARGET(fileMs < 1000, "le fichier de 100 produits prend plus d'une seconde");
        view.close();
    }

    // Pool tasks may outlive the test function, so they are waited for before the next step or the
    // exit of the process.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
};

QTEST_MAIN(BenchVueProduits)
#include "bench_vue_produits.moc"
