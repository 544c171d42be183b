// Timings of the matching engine against the step-by-step reference and
// against all-pairs yardsticks on the same threads, with the rows checked and
// the peak memory of each figure. Not a test: run it by hand.
//   bench_matching [small|ratio|products|large|clients|prematching|store|all]
// "all" runs each figure in a process of its own, so that each peak memory
// is the figure's own. "small" is what the test runner starts: the ratios
// printed, only rows that differ fail.

#include "matching/client_matching.h"
#include "matching/customer_prematching.h"
#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/product_matching.h"
#include "matching/similarity_kernel.h"
#include "platform/console.h"
#include "random_catalogue.h"
#include "records/text.h"
#include "reference_matcher.h"
#include "store/database_manager.h"
#include "store/sqlite_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

double peakMegabytes()
{
    rusage usage{};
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
                          "ratio %4 (goal >= 3000), %5 matches, peak memory %7 MB, rows %6")
               .arg(engineSeconds, 0, 'f', 3)
               .arg(sample)
               .arg(referenceSeconds, 0, 'f', 1)
               .arg(referenceSeconds / engineSeconds, 0, 'f', 0)
               .arg(engine.size())
               .arg(identical ? QStringLiteral("identical") : QStringLiteral("DIFFERENT"))
               .arg(peakMegabytes(), 0, 'f', 0));
    return identical && (!requireTarget || referenceSeconds / engineSeconds >= 3000);
}

// `count` records spread evenly over the list, and their ids.
template <typename Record>
QList<Record> evenSample(const QList<Record> &list, int count, QSet<qint64> *ids)
{
    QList<Record> sampled;
    for (int k = 0; k < count; ++k) {
        sampled.append(list.at(int(qint64(k) * list.size() / count)));
        ids->insert(sampled.last().id);
    }
    return sampled;
}

// The rows of the engine for a sample of shop products (every one matched on
// its own) against the reference's for the same products.
bool sampleRowsMatch(const WooStoreConfiguration &store, const catalogue::Products &p,
                     const QList<PendingProductMatch> &engine, int sample, QString *described)
{
    QSet<qint64> ids;
    const QList<MatchingProduct> sampled = evenSample(p.shop, sample, &ids);
    reference::ProductRun expected;
    {
        console::Capture quiet;
        expected = reference::matchProducts(store, sampled, p.cogilog, p.excluded);
    }
    QList<PendingProductMatch> got;
    for (const PendingProductMatch &m : engine) {
        if (ids.contains(m.woo.id))
            got.append(m);
    }
    const bool identical = got == expected.matches;
    *described = QStringLiteral("rows of %1 sampled products %2 (%3 matched)")
                     .arg(sample)
                     .arg(identical ? QStringLiteral("identical") : QStringLiteral("DIFFERENT"))
                     .arg(expected.matches.size());
    return identical;
}

// The all-pairs yardstick: one bit-parallel edit distance of the normalised
// names on every pair, on the same threads; timed on the first `measured`
// shop products and scaled to all of them.
double allPairsSeconds(const catalogue::Products &p, int measured)
{
    QElapsedTimer timer;
    timer.start();
    const int shopCount = std::min<int>(measured, int(p.shop.size()));
    std::vector<similarity::Pattern> patterns(static_cast<size_t>(shopCount));
    std::vector<similarity::PlainText> names(size_t(p.cogilog.size()));
    runInChunks(qint64(shopCount) + p.cogilog.size(), 256, [&](qint64 begin, qint64 end) {
        for (qint64 k = begin; k < end; ++k) {
            if (k < shopCount)
                patterns[size_t(k)] = similarity::Pattern::from(normalizeProductName(p.shop.at(k).nom));
            else
                names[size_t(k - shopCount)] =
                    similarity::PlainText::from(normalizeProductName(p.cogilog.at(k - shopCount).nom));
        }
    });
    std::atomic<qint64> checksum{0};
    runInChunks(shopCount, 16, [&](qint64 begin, qint64 end) {
        qint64 sum = 0;
        for (qint64 wi = begin; wi < end; ++wi)
            for (const similarity::PlainText &name : names)
                sum += similarity::distanceAtMost(patterns[size_t(wi)], name, 1 << 20);
        checksum.fetch_add(sum);
    });
    return double(timer.nsecsElapsed()) / 1e9 * double(p.shop.size()) / double(shopCount);
}

bool largeProducts(int shopCount, int cogilogCount, int yardstickSample, int rowSample, double maxRatio,
                   double maxSeconds)
{
    QRandomGenerator random(99);
    const WooStoreConfiguration store = catalogue::shopConfiguration(false);
    const catalogue::Products p = catalogue::randomProducts(random, shopCount, cogilogCount, store, 80);
    const double before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    int updates = 0;
    QList<PendingProductMatch> matches;
    {
        console::Capture quiet;
        matches = findProductMatches(store, p.shop, p.cogilog, catalogue::toSet(p.excluded),
                                     [&](qint64, qint64) { ++updates; });
    }
    const double engineSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double mb = peakMegabytes();

    const double yardstickSeconds = allPairsSeconds(p, yardstickSample);
    QString rows;
    const bool identical = sampleRowsMatch(store, p, matches, rowSample, &rows);
    const double ratio = engineSeconds / yardstickSeconds;
    report(QStringLiteral("products %1 x %2: engine %3 s, edit distance on every pair %4 s (scaled from %5 "
                          "products), ratio %6 (goal <= %7), %8 matches, %9 progress updates, peak memory %10 MB "
                          "(%11 MB with the catalogues alone), %12")
               .arg(shopCount)
               .arg(cogilogCount)
               .arg(engineSeconds, 0, 'f', 3)
               .arg(yardstickSeconds, 0, 'f', 2)
               .arg(std::min(yardstickSample, shopCount))
               .arg(ratio, 0, 'f', 4)
               .arg(maxRatio)
               .arg(matches.size())
               .arg(updates)
               .arg(mb, 0, 'f', 0)
               .arg(before, 0, 'f', 0)
               .arg(rows));
    return identical && ratio <= maxRatio && engineSeconds <= maxSeconds;
}

bool largeClients(int shopCount, int cogilogCount, int yardstickSample, int rowSample, double maxRatio)
{
    // Names only: no e-mail, no phone, no match stored before; the
    // exclusions kept.
    QRandomGenerator random(7);
    catalogue::Clients c = catalogue::randomClients(random, shopCount, cogilogCount);
    for (QList<MatchingClient> *side : {&c.shop, &c.cogilog}) {
        for (MatchingClient &client : *side) {
            client.email.reset();
            client.telephone.reset();
        }
    }
    const ExcludedPairs excluded = catalogue::toSet(c.excluded);
    QElapsedTimer timer;
    timer.start();
    QList<MatchPair> matches;
    {
        console::Capture quiet;
        matches = findClientMatches(c.shop, c.cogilog, excluded);
    }
    const double engineSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double mb = peakMegabytes();

    // The yardstick: a banded edit distance at the engine's threshold on
    // every pair, on the same threads; timed on the first customers and
    // scaled to all of them.
    timer.restart();
    const int measured = std::min<int>(yardstickSample, int(c.shop.size()));
    // The plain banded distance is the pre-matching's, on the letters' codes.
    const auto codes = [](const QString &name) {
        std::vector<int> out;
        for (QChar ch : foldedClientName(name))
            out.push_back(ch.unicode());
        return out;
    };
    std::vector<std::vector<int>> names(size_t(c.cogilog.size()));
    for (int i = 0; i < c.cogilog.size(); ++i)
        names[size_t(i)] = codes(c.cogilog.at(i).nom);
    std::atomic<qint64> close{0};
    runInChunks(measured, 16, [&](qint64 begin, qint64 end) {
        qint64 found = 0;
        for (qint64 wi = begin; wi < end; ++wi) {
            const std::vector<int> name = codes(c.shop.at(wi).nom);
            for (int i = 0; i < int(names.size()); ++i) {
                const int longest = int(std::max(name.size(), names[size_t(i)].size()));
                const int limit = int(0.2 * longest);
                if (prematching::boundedDistance(name, names[size_t(i)], limit) <= limit)
                    ++found;
            }
        }
        close.fetch_add(found);
    });
    const double yardstickSeconds = double(timer.nsecsElapsed()) / 1e9 * double(c.shop.size()) / double(measured);

    // Rows: the engine's matches of a sample of customers against the
    // reference's (each customer is matched on its own by name).
    QSet<qint64> ids;
    const QList<MatchingClient> sampled = evenSample(c.shop, rowSample, &ids);
    QList<MatchPair> expected;
    {
        console::Capture quiet;
        expected = reference::matchClients(sampled, c.cogilog, c.excluded, {});
    }
    QList<MatchPair> got;
    for (const MatchPair &m : matches) {
        if (ids.contains(m.wooID))
            got.append(m);
    }
    const bool identical = got == expected;
    const double ratio = engineSeconds / yardstickSeconds;
    report(QStringLiteral("clients %1 x %2, names only: engine %3 s, banded edit distance on every pair %4 s "
                          "(scaled from %5 customers), ratio %6 (goal <= %7), %8 matches, peak memory %9 MB, "
                          "rows of %10 sampled customers %11 (%12 matched; checksum %13)")
               .arg(shopCount)
               .arg(cogilogCount)
               .arg(engineSeconds, 0, 'f', 2)
               .arg(yardstickSeconds, 0, 'f', 2)
               .arg(measured)
               .arg(ratio, 0, 'f', 4)
               .arg(maxRatio)
               .arg(matches.size())
               .arg(mb, 0, 'f', 0)
               .arg(rowSample)
               .arg(identical ? QStringLiteral("identical") : QStringLiteral("DIFFERENT"))
               .arg(expected.size())
               .arg(close.load()));
    return identical && ratio <= maxRatio;
}

// The pre-matching loop as it ran before, on one thread: every Cogilog client
// against every customer, in list order.
QList<QPair<int, int>> singleThreadPairs(const QList<ClientCogilog> &cogilog, const QList<Client> &woo)
{
    QList<QPair<int, int>> pairs;
    prematching::CharacterTable table;
    struct Candidate {
        int index;
        std::vector<int> text;
    };
    std::vector<Candidate> candidates;
    for (int w = 0; w < woo.size(); ++w) {
        const QString value = prematching::wooText(woo.at(w));
        if (text::trimmed(value).isEmpty())
            continue;
        candidates.push_back({w, table.encode(value)});
    }
    for (int c = 0; c < cogilog.size(); ++c) {
        const std::vector<int> left = table.encode(prematching::cogilogText(cogilog.at(c)));
        for (const Candidate &candidate : candidates)
            if (prematching::boundedDistance(left, candidate.text, prematching::maxDistance)
                <= prematching::maxDistance)
                pairs.append({c, candidate.index});
    }
    return pairs;
}

bool prematchingRun(int shopCount, int cogilogCount, double minRatio)
{
    // Names of the older customer screen: first names, invented last names
    // of five to ten letters, some companies, some customers close to a
    // Cogilog client, some blank.
    QRandomGenerator random(3);
    static const QStringList firsts{QStringLiteral("Marie"), QStringLiteral("Jean"),     QString::fromUtf8("Élodie"),
                                    QStringLiteral("Luc"),   QString::fromUtf8("Chloé"), QStringLiteral("Paul")};
    const auto invented = [&random] {
        QString s;
        const int n = 5 + int(random.bounded(6));
        for (int i = 0; i < n; ++i)
            s += QChar(char16_t(u'a' + random.bounded(26)));
        return s;
    };
    QList<ClientCogilog> cogilog;
    for (int i = 0; i < cogilogCount; ++i) {
        ClientCogilog c;
        c.id = i + 1;
        c.cprenom = firsts.at(int(random.bounded(int(firsts.size()))));
        c.cnom = invented();
        c.nom2 = random.bounded(4) == 0 ? invented() : c.cnom;
        c.compad1 = random.bounded(5) == 0 ? QStringLiteral("SARL ") + invented() : QString();
        cogilog.append(c);
    }
    QList<Client> woo;
    for (int i = 0; i < shopCount; ++i) {
        Client w;
        w.id = i + 1;
        if (random.bounded(10) == 0 && !cogilog.isEmpty()) {
            const ClientCogilog &near = cogilog.at(int(random.bounded(int(cogilog.size()))));
            w.billing.firstname = near.cprenom;
            w.billing.lastname = near.cnom + (random.bounded(2) ? QStringLiteral("e") : QString());
            w.billing.company = near.compad1;
        } else if (random.bounded(30) == 0) {
            w.first_name = QStringLiteral(" ");
        } else {
            w.billing.firstname = firsts.at(int(random.bounded(int(firsts.size()))));
            w.billing.lastname = invented();
        }
        woo.append(w);
    }

    QElapsedTimer timer;
    std::vector<double> runs;
    QList<QPair<int, int>> found;
    for (int round = 0; round < 5; ++round) {
        found.clear();
        timer.restart();
        prematching::findPairs(cogilog, woo, [&found](int c, int w) { found.append({c, w}); });
        runs.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    const double engineSeconds = runs[runs.size() / 2];
    timer.restart();
    const QList<QPair<int, int>> expected = singleThreadPairs(cogilog, woo);
    const double loopSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double mb = peakMegabytes();
    const bool identical = found == expected;
    const double ratio = loopSeconds / engineSeconds;
    report(QStringLiteral("pre-matching %1 x %2: engine %3 s, single-thread loop %4 s, ratio %5 (goal >= %6), "
                          "%7 pairs, peak memory %8 MB, pairs and order %9")
               .arg(shopCount)
               .arg(cogilogCount)
               .arg(engineSeconds, 0, 'f', 3)
               .arg(loopSeconds, 0, 'f', 3)
               .arg(ratio, 0, 'f', 1)
               .arg(minRatio)
               .arg(found.size())
               .arg(mb, 0, 'f', 0)
               .arg(identical ? QStringLiteral("identical") : QStringLiteral("DIFFERENT")));
    return identical && ratio >= minRatio;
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
        auto access = store.file().access();
        sqlite::Transaction transaction(*access.db());
        sqlite::Statement cogilog(*access.db(),
                                  QStringLiteral("INSERT INTO produits_cogilog (id, nom, code, id_gtprod, "
                                                 "prix, stockqte, description) VALUES (?1, ?2, ?3, NULL, "
                                                 "?4, 0, NULL)"));
        for (const MatchingProduct &c : p.cogilog) {
            cogilog.reset();
            cogilog.bind(1, c.id).bind(2, c.nom).bind(3, c.code).bind(4, c.prix);
            cogilog.run();
        }
        sqlite::Statement woo(*access.db(),
                              QStringLiteral("INSERT INTO produits_woocommerce (store_id, id, nom, code, "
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
    const QString memoryFolder =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/tavelin-bench-XXXXXX") : QString();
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
    if (mode == QLatin1String("small")) {
        // Under the test runner, beside other tests: the ratios are printed,
        // only different rows fail.
        bool rows = ratio(false);
        rows = largeClients(1000, 3000, 1000, 20, 1e9) && rows;
        rows = prematchingRun(300, 800, 0) && rows;
        storeRun();
        return rows ? 0 : 1;
    }
    if (mode == QLatin1String("all")) {
        // Each figure in a process of its own: its peak memory is its own.
        bool ok = true;
        for (const char *figure : {"ratio", "products", "large", "clients", "prematching", "store"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(figure)});
            child.waitForFinished(-1);
            ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && ok;
        }
        return ok ? 0 : 1;
    }
    bool ok = true;
    if (mode == QLatin1String("ratio"))
        ok = ratio(true);
    else if (mode == QLatin1String("products"))
        ok = largeProducts(20000, 50000, 5000, 16, 0.03, 1e9);
    else if (mode == QLatin1String("large"))
        ok = largeProducts(100000, 200000, 4000, 6, 1e9, 3.0);
    else if (mode == QLatin1String("clients"))
        ok = largeClients(50000, 100000, 5000, 20, 0.1);
    else if (mode == QLatin1String("prematching"))
        ok = prematchingRun(2000, 5000, 5.0);
    else if (mode == QLatin1String("store"))
        ok = storeRun();
    else
        ok = false;
    return ok ? 0 : 1;
}
