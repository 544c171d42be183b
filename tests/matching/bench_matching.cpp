// Timings of the matching engine against the step-by-step reference, and the
// peak memory of large runs. Not a test: run it by hand.
//   bench_matching [small|ratio|products|store|clients|all]
// "small" is what the test runner starts: the ratios printed, only rows that
// differ from the reference fail.

#include "matching/client_matching.h"
#include "matching/database_manager.h"
#include "matching/sqlite_database.h"
#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/product_matching.h"
#include "matching/similarity_kernel.h"
#include "platform/console.h"
#include "random_catalogue.h"
#include "reference_matcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void report(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

bool ratio(bool requireTarget)
{
    QRandomGenerator random(2024);
    const WooStoreConfiguration store = catalogue::shopConfiguration(false);
    const catalogue::Products p = catalogue::randomProducts(random, 2000, 5000, store, 80);
    const ExcludedPairs excluded = catalogue::toSet(p.excluded);

    // The engine's time is the median of seven runs (the first ones also
    // start the engine's threads); the reference's is one run, long enough.
    QElapsedTimer timer;
    QList<PendingProductMatch> engine;
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        timer.restart();
        console::Capture quiet;
        engine = findProductMatches(store, p.shop, p.cogilog, excluded);
        runs.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    const double engineSeconds = runs[runs.size() / 2];

    // The reference takes minutes on the whole catalogue: it is timed on the
    // first shop products and its time scaled to all of them; its rows must
    // be the engine's rows of those products.
    const int sample = requireTarget ? 240 : 60;
    const QList<MatchingProduct> firstProducts = p.shop.mid(0, sample);
    timer.restart();
    reference::ProductRun expected;
    {
        console::Capture quiet;
        expected = reference::matchProducts(store, firstProducts, p.cogilog, p.excluded);
    }
    const double referenceSeconds = double(timer.nsecsElapsed()) / 1e9 * double(p.shop.size()) / double(sample);

    QList<PendingProductMatch> engineFirst;
    QSet<qint64> firstIDs;
    for (const MatchingProduct &w : firstProducts)
        firstIDs.insert(w.id);
    for (const PendingProductMatch &m : engine) {
        if (firstIDs.contains(m.woo.id))
            engineFirst.append(m);
    }
    const bool identical = engineFirst == expected.matches;
    report(QStringLiteral("products 2000 x 5000: engine %1 s, reference (scaled from %2 products) %3 s, "
                          "ratio %4, %5 matches, rows %6")
               .arg(engineSeconds, 0, 'f', 3)
               .arg(sample)
               .arg(referenceSeconds, 0, 'f', 1)
               .arg(referenceSeconds / engineSeconds, 0, 'f', 0)
               .arg(engine.size())
               .arg(identical ? QStringLiteral("identical") : QStringLiteral("DIFFERENT")));
    return identical && (!requireTarget || referenceSeconds / engineSeconds >= 1000);
}

bool largeProducts()
{
    QRandomGenerator random(99);
    const WooStoreConfiguration store = catalogue::shopConfiguration(false);
    const catalogue::Products p = catalogue::randomProducts(random, 20000, 50000, store, 80);
    QElapsedTimer timer;
    timer.start();
    qint64 lastCount = 0;
    int updates = 0;
    QList<PendingProductMatch> matches;
    {
        console::Capture quiet;
        matches = findProductMatches(store, p.shop, p.cogilog, catalogue::toSet(p.excluded),
                                     [&](qint64 count, qint64) {
                                         lastCount = count;
                                         ++updates;
                                     });
    }
    const double engineSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double mb = peakMegabytes();

    // The yardstick: one bit-parallel edit distance of the normalised names
    // on every pair, on the same threads.
    timer.restart();
    std::vector<similarity::Pattern> patterns;
    patterns.reserve(size_t(p.shop.size()));
    for (const MatchingProduct &w : p.shop)
        patterns.push_back(similarity::Pattern::from(normalizeProductName(w.nom)));
    std::vector<similarity::PlainText> names;
    names.reserve(size_t(p.cogilog.size()));
    for (const MatchingProduct &c : p.cogilog)
        names.push_back(similarity::PlainText::from(normalizeProductName(c.nom)));
    std::atomic<qint64> checksum {0};
    runInChunks(p.shop.size(), 16, [&](qint64 begin, qint64 end) {
        qint64 sum = 0;
        for (qint64 wi = begin; wi < end; ++wi)
            for (const similarity::PlainText &name : names)
                sum += similarity::distanceAtMost(patterns[size_t(wi)], name, 1 << 20);
        checksum.fetch_add(sum);
    });
    const double yardstickSeconds = double(timer.nsecsElapsed()) / 1e9;
    report(QStringLiteral("products 20000 x 50000: engine %1 s, edit distance on every pair %2 s, ratio %3, "
                          "%4 matches, %5 progress updates, peak memory %6 MB (checksum %7)")
               .arg(engineSeconds, 0, 'f', 2)
               .arg(yardstickSeconds, 0, 'f', 2)
               .arg(engineSeconds / yardstickSeconds, 0, 'f', 3)
               .arg(matches.size())
               .arg(updates)
               .arg(mb, 0, 'f', 0)
               .arg(checksum.load()));
    Q_UNUSED(lastCount);
    return mb < 1024 && engineSeconds / yardstickSeconds <= 0.1;
}

bool largeClients()
{
    QRandomGenerator random(7);
    const catalogue::Clients c = catalogue::randomClients(random, 20000, 50000);
    QElapsedTimer timer;
    timer.start();
    QList<MatchPair> matches;
    {
        console::Capture quiet;
        matches = findClientMatches(c.shop, c.cogilog, catalogue::toSet(c.excluded), c.existing);
    }
    const double mb = peakMegabytes();
    report(QStringLiteral("clients 20000 x 50000: %1 s, %2 matches, peak memory %3 MB")
               .arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 1)
               .arg(matches.size())
               .arg(mb, 0, 'f', 0));
    return mb < 1024;
}

// The same product matching run on a store file on disk and on a store held
// in memory: the run's writes go in one transaction, so the disk costs
// little more.
double timedStoreRun(const QString &path, const catalogue::Products &p, const WooStoreConfiguration &shop)
{
    DatabaseManager store(path);
    if (!store.isOpen())
        return -1;
    {
        auto access = store.access();
        sqlite::Transaction transaction(*access.db());
        sqlite::Statement cogilog(*access.db(), QStringLiteral("INSERT INTO produits_cogilog (id, nom, code, id_gtprod, "
                                                               "prix, stockqte, description) VALUES (?1, ?2, ?3, NULL, "
                                                               "?4, 0, NULL)"));
        for (const MatchingProduct &c : p.cogilog) {
            cogilog.reset();
            cogilog.bind(1, c.id).bind(2, c.nom).bind(3, c.code).bind(4, c.prix);
            cogilog.run();
        }
        sqlite::Statement woo(*access.db(), QStringLiteral("INSERT INTO produits_woocommerce (store_id, id, nom, code, "
                                                           "prix, stockqte, description) VALUES (?1, ?2, ?3, ?4, ?5, "
                                                           "0, NULL)"));
        for (const MatchingProduct &w : p.shop) {
            woo.reset();
            woo.bind(1, shop.id).bind(2, w.id).bind(3, w.nom).bind(4, w.code).bind(5, w.prix);
            woo.run();
        }
        transaction.commit();
    }
    QElapsedTimer timer;
    timer.start();
    {
        console::Capture quiet;
        matchProducts(store, shop);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

bool storeRun()
{
    QRandomGenerator random(31);
    const WooStoreConfiguration shop = catalogue::shopConfiguration(false);
    const catalogue::Products p = catalogue::randomProducts(random, 200, 500, shop, 80);
    // Each run three times in turn, the best kept: the first run also
    // starts the engine's threads.
    double disk = 1e9;
    double memory = 1e9;
    // The in-memory copy is a store file on a memory file system.
    const QString memoryFolder = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/tavelin-bench-XXXXXX")
                                                                          : QString();
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        QTemporaryDir shm(memoryFolder);
        const double onDisk = timedStoreRun(dir.filePath(QStringLiteral("tavelin.sqlite")), p, shop);
        const double inMemory = timedStoreRun(shm.filePath(QStringLiteral("tavelin.sqlite")), p, shop);
        if (onDisk < 0 || inMemory < 0) {
            report(QStringLiteral("store run: the store could not be opened"));
            return false;
        }
        disk = std::min(disk, onDisk);
        memory = std::min(memory, inMemory);
    }
    report(QStringLiteral("store run 200 x 500: on disk %1 s, in memory %2 s, ratio %3")
               .arg(disk, 0, 'f', 3)
               .arg(memory, 0, 'f', 3)
               .arg(disk / memory, 0, 'f', 2));
    return disk / memory <= 1.5;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    bool ok = true;
    if (mode == QLatin1String("small")) {
        // Under the test runner, beside other tests: the ratios are printed,
        // only different rows fail.
        const bool rows = ratio(false);
        storeRun();
        return rows ? 0 : 1;
    }
    if (mode == QLatin1String("ratio") || mode == QLatin1String("all"))
        ok = ratio(true) && ok;
    if (mode == QLatin1String("products") || mode == QLatin1String("all"))
        ok = largeProducts() && ok;
    if (mode == QLatin1String("store") || mode == QLatin1String("all"))
        ok = storeRun() && ok;
    if (mode == QLatin1String("clients") || mode == QLatin1String("all"))
        ok = largeClients() && ok;
    return ok ? 0 : 1;
}
