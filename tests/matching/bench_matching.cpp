// Timings of the matching engine against the step-by-step reference, and the
// peak memory of large runs. Not a test: run it by hand.
//   bench_matching [ratio|products|clients|all]

#include "matching/client_matching.h"
#include "matching/product_matching.h"
#include "platform/console.h"
#include "random_catalogue.h"
#include "reference_matcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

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

bool ratio()
{
    QRandomGenerator random(2024);
    const WooStoreConfiguration store = catalogue::shopConfiguration(false);
    const catalogue::Products p = catalogue::randomProducts(random, 2000, 5000, store, 80);
    const ExcludedPairs excluded = catalogue::toSet(p.excluded);

    QElapsedTimer timer;
    timer.start();
    QList<PendingProductMatch> engine;
    {
        console::Capture quiet;
        engine = findProductMatches(store, p.shop, p.cogilog, excluded);
    }
    const double engineSeconds = double(timer.nsecsElapsed()) / 1e9;

    // The reference takes minutes on the whole catalogue: it is timed on the
    // first shop products and its time scaled to all of them; its rows must
    // be the engine's rows of those products.
    const int sample = 60;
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
    return identical && referenceSeconds / engineSeconds >= 100;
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
    const double mb = peakMegabytes();
    report(QStringLiteral("products 20000 x 50000: %1 s, %2 matches, %3 progress updates, peak memory %4 MB")
               .arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 1)
               .arg(matches.size())
               .arg(updates)
               .arg(mb, 0, 'f', 0));
    Q_UNUSED(lastCount);
    return mb < 1024;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    bool ok = true;
    if (mode == QLatin1String("ratio") || mode == QLatin1String("all"))
        ok = ratio() && ok;
    if (mode == QLatin1String("products") || mode == QLatin1String("all"))
        ok = largeProducts() && ok;
    if (mode == QLatin1String("clients") || mode == QLatin1String("all"))
        ok = largeClients() && ok;
    return ok ? 0 : 1;
}
