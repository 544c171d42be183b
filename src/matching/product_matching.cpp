#include "matching/product_matching.h"

#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/similarity_kernel.h"
#include "platform/console.h"
#include "platform/run.h"
#include "store/database_manager.h"
#include "store/engine_store_io.h"
#include "store/sqlite_database.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr double kRecordedSimilarity = 0.75;

struct ProductOutcome {
    int cogilogIndex = -1;
    bool byCode = false;
};

} // namespace

QList<PendingProductMatch> findProductMatches(const WooStoreConfiguration &configuration,
                                              const QList<MatchingProduct> &shop, const QList<MatchingProduct> &cogilog,
                                              const ExcludedPairs &excluded, const MatchingProgress &progress)
{
    const qint64 total = qint64(shop.size()) * qint64(cogilog.size());

    // The working tables live in one block, freed off the caller's path once
    // the matches are listed.
    struct Scratch {
        similarity::TokenDictionary dictionary;
        similarity::AttributeIndex attributeIndex;
        similarity::SignatureTable cogilogSignatures; // in index order
        std::vector<similarity::CompactPattern> shopPatterns;
        std::vector<similarity::PackedSignature> shopPacked;
        // The first Cogilog product of each normalised code, and after each
        // product the next one with the same code (-1 after the last).
        QHash<QString, int> firstOfCode;
        std::vector<int> nextOfCode;
        QHash<qint64, std::vector<int>> excludedPositions;
    };
    auto scratch = std::make_shared<Scratch>();
    similarity::TokenDictionary &dictionary = scratch->dictionary;
    similarity::AttributeIndex &attributeIndex = scratch->attributeIndex;
    similarity::SignatureTable &cogilogSignatures = scratch->cogilogSignatures;
    std::vector<similarity::CompactPattern> &shopPatterns = scratch->shopPatterns;
    std::vector<similarity::PackedSignature> &shopPacked = scratch->shopPacked;
    QHash<QString, int> &firstOfCode = scratch->firstOfCode;
    std::vector<int> &nextOfCode = scratch->nextOfCode;
    QHash<qint64, std::vector<int>> &excludedPositions = scratch->excludedPositions;

    // The Cogilog signatures and codes first, prepared in parallel: they
    // depend on the record alone.
    std::vector<similarity::CompactSignature> cogilogCompact(size_t(cogilog.size()));
    shopPatterns.resize(size_t(shop.size()));
    shopPacked.resize(size_t(shop.size()));
    std::vector<QString> cogilogCodes(size_t(cogilog.size()));
    runInChunks(qint64(cogilog.size()), 128, [&](qint64 begin, qint64 end) {
        for (qint64 k = begin; k < end; ++k) {
            cogilogCompact[size_t(k)] = similarity::compact(readProductNameParts(cogilog.at(k).nom), dictionary);
            cogilogCodes[size_t(k)] = normalizeCode(cogilog.at(k).code.value_or(QString()));
        }
    });

    // Then, side by side, three tables and the shop products' patterns (in
    // chunks, while the longer tables are built): the Cogilog signatures
    // indexed by their attributes, in one table; the products of each
    // normalised code in list order (walked from the end, each one put
    // before those already chained); the excluded Cogilog products of each
    // shop product, as list positions.
    constexpr qint64 kTables = 3;
    constexpr qint64 kPatternChunk = 64;
    const qint64 patternChunks = (qint64(shop.size()) + kPatternChunk - 1) / kPatternChunk;
    runInChunks(kTables + patternChunks, 1, [&](qint64 task, qint64) {
        if (task == 0) {
            // The Cogilog signatures ordered by their attributes, and the
            // table laid out in that order: the records a search reads lie
            // side by side.
            attributeIndex = similarity::AttributeIndex(cogilogCompact);
            cogilogSignatures.assign(std::move(cogilogCompact), attributeIndex.order());
        } else if (task == 1) {
            firstOfCode.reserve(cogilog.size());
            nextOfCode.assign(size_t(cogilog.size()), -1);
            for (int i = int(cogilog.size()) - 1; i >= 0; --i) {
                int &first = firstOfCode[std::move(cogilogCodes[size_t(i)])]; // 0 for a code not seen yet
                nextOfCode[size_t(i)] = first - 1;
                first = i + 1;
            }
        } else if (task == 2) {
            excludedPositions = excludedCogilogPositions(excluded, cogilog);
        } else {
            const qint64 first = (task - kTables) * kPatternChunk;
            const qint64 last = std::min<qint64>(shop.size(), first + kPatternChunk);
            for (qint64 wi = first; wi < last; ++wi) {
                shopPatterns[size_t(wi)] =
                    similarity::compactPattern(readProductNameParts(shop.at(wi).nom), dictionary);
                shopPacked[size_t(wi)] = similarity::SignatureTable::pack(shopPatterns[size_t(wi)].signature, 0);
            }
        }
    });
    cogilogCompact = {};
    cogilogCodes = {};

    std::vector<ProductOutcome> outcomes(size_t(shop.size()));
    std::atomic<qint64> counted{0};
    const int cogilogCount = int(cogilog.size());
    const similarity::AttributeIndex &index = attributeIndex;
    const std::vector<int> &order = index.order();

    // The shop products are taken in the order of their attributes, in
    // chunks of kGroup; those of a chunk sharing their attributes (so
    // visiting the same Cogilog records) are carried together over blocks of
    // kBlock records that stay in the cache meanwhile. Each keeps its own
    // outcome.
    constexpr size_t kGroup = 16;
    constexpr int kBlock = 1024;
    const auto sameAttributes = [&shopPatterns](int x, int y) {
        const similarity::CompactSignature &a = shopPatterns[size_t(x)].signature;
        const similarity::CompactSignature &b = shopPatterns[size_t(y)].signature;
        return std::tie(a.materials, a.colors, a.diameters, a.weights)
            == std::tie(b.materials, b.colors, b.diameters, b.weights);
    };
    std::vector<int> work(size_t(shop.size()));
    for (int wi = 0; wi < int(shop.size()); ++wi)
        work[size_t(wi)] = wi;
    std::stable_sort(work.begin(), work.end(), [&shopPatterns](int x, int y) {
        const similarity::CompactSignature &a = shopPatterns[size_t(x)].signature;
        const similarity::CompactSignature &b = shopPatterns[size_t(y)].signature;
        return std::tie(a.materials, a.colors, a.diameters, a.weights)
            < std::tie(b.materials, b.colors, b.diameters, b.weights);
    });

    // One shop product's name search over the Cogilog records whose
    // attributes are compatible with its own. The runs of the index come in
    // attribute order, not in list order: the best score wins and, between
    // equal scores, the earlier Cogilog product, as a scan in list order
    // would have it. A record after the best one must score above it; one
    // before it may equal it.
    struct Search {
        qint64 shopIndex = 0;
        const std::vector<int> *skip = nullptr;
        int best = -1;
        double bestScore = 0;
        bool runDone = false;
    };
    const auto searchBlock = [&](Search &search, int begin, int end) {
        const similarity::CompactPattern &pattern = shopPatterns[size_t(search.shopIndex)];
        const similarity::PackedSignature &packed = shopPacked[size_t(search.shopIndex)];
        const std::vector<int> &skip = *search.skip;
        for (int position = begin; position < end; ++position) {
            const int i = order[size_t(position)];
            if (search.best >= 0 && i > search.best && search.bestScore >= 1.0) {
                search.runDone = true; // nothing scores above 1, and the run is in list order
                return;
            }
            const bool strict = search.best >= 0 && i > search.best;
            const double need = search.best < 0 ? kRecordedSimilarity : search.bestScore;
            // Most pairs end here, on the packed records alone.
            if (!similarity::mayReach(packed, cogilogSignatures.packed(size_t(position)), need, strict))
                continue;
            if (!skip.empty() && std::binary_search(skip.begin(), skip.end(), i))
                continue;
            const std::optional<double> score =
                similarity::similarityReaching(pattern, packed, cogilogSignatures, size_t(position), need, strict);
            if (score) {
                search.best = i;
                search.bestScore = *score;
            }
        }
    };

    // One group: the products of [begin, end) in the work order, which share
    // their attributes.
    const auto assessGroup = [&](size_t groupBegin, size_t groupEnd) {
        static const std::vector<int> none;
        thread_local std::vector<Search> searches;
        searches.clear();
        for (size_t k = groupBegin; k < groupEnd; ++k) {
            const qint64 wi = work[k];
            const MatchingProduct &w = shop.at(wi);
            const auto exIt = excludedPositions.constFind(w.id);
            const std::vector<int> &skip = exIt == excludedPositions.constEnd() ? none : exIt.value();
            const auto isExcluded = [&skip](int i) { return std::binary_search(skip.begin(), skip.end(), i); };

            const QStringList codes = normalizeCodeSet(candidateCodesForWooProduct(configuration, w.id, w.code));
            if (!codes.isEmpty()) {
                std::vector<int> positions;
                QSet<QString> seen;
                for (const QString &code : codes) {
                    if (seen.contains(code))
                        continue;
                    seen.insert(code);
                    for (int i = firstOfCode.value(code) - 1; i >= 0; i = nextOfCode[size_t(i)])
                        positions.push_back(i);
                }
                std::sort(positions.begin(), positions.end());
                int found = -1;
                for (int i : positions) {
                    if (!isExcluded(i)) {
                        found = i;
                        break;
                    }
                }
                if (found >= 0) {
                    outcomes[size_t(wi)] = {found, true};
                    continue;
                }
            }
            counted.fetch_add(qint64(cogilogCount) - qint64(skip.size()), std::memory_order_relaxed);
            if (shopPatterns[size_t(wi)].signature.tokens.empty())
                continue;
            Search search;
            search.shopIndex = wi;
            search.skip = &skip;
            searches.push_back(search);
        }
        if (searches.empty())
            return;

        // The group's products share their attributes, so their runs: the
        // run of the same attributes first (the best match is most often
        // there, and the higher score found early passes over more pairs).
        thread_local std::vector<std::pair<int, int>> runs;
        runs.clear();
        index.forEachCompatible(shopPatterns[size_t(searches.front().shopIndex)].signature,
                                [](int begin, int end, bool same) {
                                    runs.emplace_back(begin, end);
                                    if (same)
                                        std::swap(runs.front(), runs.back());
                                });
        for (const auto &[runBegin, runEnd] : runs) {
            for (Search &search : searches)
                search.runDone = false;
            for (int blockStart = runBegin; blockStart < runEnd; blockStart += kBlock) {
                const int blockEnd = std::min(runEnd, blockStart + kBlock);
                for (Search &search : searches) {
                    if (!search.runDone)
                        searchBlock(search, blockStart, blockEnd);
                }
            }
        }
        for (const Search &search : searches) {
            if (search.best >= 0)
                outcomes[size_t(search.shopIndex)] = {search.best, false};
        }
    };
    // A chunk of kGroup products in the work order, cut where the
    // attributes change.
    const auto assess = [&](qint64 begin, qint64 end) {
        for (size_t first = size_t(begin); first < size_t(end);) {
            size_t last = first + 1;
            while (last < size_t(end) && sameAttributes(work[first], work[last]))
                ++last;
            assessGroup(first, last);
            first = last;
        }
    };

    qint64 lastReported = -1;
    const auto tick = [&] {
        const qint64 now = counted.load();
        if (progress && now != lastReported && total > 0) {
            lastReported = now;
            progress(now, total);
        }
    };
    runInChunks(qint64(work.size()), qint64(kGroup), assess, tick);

    QList<PendingProductMatch> matches;
    for (int wi = 0; wi < shop.size(); ++wi) {
        const ProductOutcome &o = outcomes[size_t(wi)];
        if (o.cogilogIndex < 0)
            continue;
        const MatchingProduct &w = shop.at(wi);
        const MatchingProduct &c = cogilog.at(o.cogilogIndex);
        if (o.byCode) {
            console::print(QStringLiteral("✅ Correspondance exacte trouvée : WooCommerce ") + QString::number(w.id)
                           + QStringLiteral(" ↔ Cogilog ") + QString::number(c.id) + QStringLiteral(" (Code: ")
                           + c.code.value_or(QString()) + QStringLiteral(")"));
        }
        matches.append({w, c});
    }
    releaseInBackground(std::move(scratch));
    return matches;
}

bool matchProducts(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shopArgument)
{
    return matchProducts(store, shopArgument, RunContext());
}

bool matchProducts(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shopArgument,
                   const RunContext &run)
{
    if (!store.isOpen()) {
        store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return false;
    }
    const std::optional<WooStoreConfiguration> shop = store.resolveShop(shopArgument);
    if (!shop) {
        console::print(QStringLiteral("❌ Impossible d'effectuer le rapprochement produits sans boutique active."));
        return false;
    }
    console::print(QStringLiteral("🔍 Début du rapprochement des produits..."));
    run.setStep(QStringLiteral("Rapprochement des produits en cours..."));
    run.setProgress(0);

    QString error;
    const auto shopRows = store.readProduitsWoo(shop->id, &error);
    const auto cogilogRows = shopRows ? store.readProduitsCogilog(&error) : std::nullopt;
    if (!shopRows || !cogilogRows) {
        store.reportFailure(QStringLiteral("❌ Erreur lors du rapprochement des produits : ") + error);
        return false;
    }
    QList<MatchingProduct> shopProducts;
    shopProducts.reserve(shopRows->size());
    for (const StoredProduitWoo &w : *shopRows)
        shopProducts.append({w.id, w.nom, w.code, w.prix});
    QList<MatchingProduct> cogilogProducts;
    cogilogProducts.reserve(cogilogRows->size());
    for (const StoredProduitCogilog &c : *cogilogRows)
        // A match row carries a Cogilog price: 0 for a product without one.
        cogilogProducts.append({c.id, c.nom, c.code, c.prix.value_or(0.0)});

    QString exclusionError;
    std::optional<ExcludedPairs> excluded = engine_store::productExclusions(store, shop->id, &exclusionError);
    if (!excluded) {
        // Pairs whose exclusion cannot be read count as not excluded.
        store.reportFailure(QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : ") + exclusionError);
        excluded = ExcludedPairs();
    }

    console::print(QStringLiteral("📊 Nombre de produits WooCommerce à rapprocher : ")
                   + QString::number(shopProducts.size()));
    console::print(QStringLiteral("📊 Nombre de produits Cogilog à comparer : ")
                   + QString::number(cogilogProducts.size()));

    const QList<PendingProductMatch> matches =
        findProductMatches(*shop, shopProducts, cogilogProducts, *excluded,
                           [&run](qint64 count, qint64 total) { run.setProgress(double(count) / double(total)); });

    console::print(QStringLiteral("✅ Nombre de correspondances trouvées avant insertion : ")
                   + QString::number(matches.size()));
    // One transaction for the whole run: readers see the earlier matches or
    // all of the new ones, and the first failed insert (a full disk, a damaged
    // file) leaves the stored matches as they were.
    QString insertError;
    if (!engine_store::insertProductMatches(store, shop->id, matches, &insertError)) {
        store.reportFailure(QStringLiteral("❌ Erreur lors de l'insertion en base SQLite : ") + insertError);
        run.setStep(QStringLiteral("❌ Correspondances non enregistrées"));
        return false;
    }
    run.setProgress(1.0);
    run.setStep(QStringLiteral("✅ Rapprochement terminé !"));
    console::print(QStringLiteral("✅ Rapprochement des produits terminé. ") + QString::number(matches.size())
                   + QStringLiteral(" correspondances trouvées."));
    return true;
}
