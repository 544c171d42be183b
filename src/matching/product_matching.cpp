#include "matching/product_matching.h"

#include "matching/database_manager.h"
#include "matching/engine_store_io.h"
#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/similarity_kernel.h"
#include "matching/sqlite_database.h"
#include "platform/console.h"
#include "platform/run.h"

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

QList<PendingProductMatch> findProductMatches(const WooStoreConfiguration &store, const QList<MatchingProduct> &shop,
                                              const QList<MatchingProduct> &cogilog, const ExcludedPairs &excluded,
                                              const MatchingProgress &progress)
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

    // Name signatures of both sides, prepared in parallel: they depend on
    // the name alone.
    std::vector<similarity::CompactSignature> cogilogCompact(size_t(cogilog.size()));
    shopPatterns.resize(size_t(shop.size()));
    shopPacked.resize(size_t(shop.size()));
    std::vector<QString> cogilogCodes(size_t(cogilog.size()));
    runInChunks(qint64(cogilog.size()) + qint64(shop.size()), 128, [&](qint64 begin, qint64 end) {
        for (qint64 k = begin; k < end; ++k) {
            if (k < cogilog.size()) {
                cogilogCompact[size_t(k)] = similarity::compact(readProductNameParts(cogilog.at(k).nom), dictionary);
                cogilogCodes[size_t(k)] = normalizeCode(cogilog.at(k).code.value_or(QString()));
            } else {
                const size_t wi = size_t(k - cogilog.size());
                shopPatterns[wi] = similarity::compactPattern(readProductNameParts(shop.at(qsizetype(wi)).nom), dictionary);
                shopPacked[wi] = similarity::SignatureTable::pack(shopPatterns[wi].signature, 0);
            }
        }
    });

    // Three tables built side by side: the Cogilog signatures indexed by
    // their attributes, in one table;
    // the products of each normalised code in list order (walked from the
    // end, each one put before those already chained); the excluded Cogilog
    // products of each shop product, as list positions.
    runInChunks(3, 1, [&](qint64 task, qint64) {
        if (task == 0) {
            // The Cogilog signatures ordered by their attributes, and the
            // table laid out in that order: the records a search reads lie
            // side by side.
            attributeIndex = similarity::AttributeIndex(cogilogCompact);
            cogilogSignatures.reserve(attributeIndex.order().size());
            for (int i : attributeIndex.order())
                cogilogSignatures.append(std::move(cogilogCompact[size_t(i)]));
        } else if (task == 1) {
            firstOfCode.reserve(cogilog.size());
            nextOfCode.assign(size_t(cogilog.size()), -1);
            for (int i = int(cogilog.size()) - 1; i >= 0; --i) {
                int &first = firstOfCode[std::move(cogilogCodes[size_t(i)])]; // 0 for a code not seen yet
                nextOfCode[size_t(i)] = first - 1;
                first = i + 1;
            }
        } else {
            excludedPositions = excludedCogilogPositions(excluded, cogilog);
        }
    });
    cogilogCompact = {};
    cogilogCodes = {};

    std::vector<ProductOutcome> outcomes(size_t(shop.size()));
    std::atomic<qint64> counted {0};
    const int cogilogCount = int(cogilog.size());
    const similarity::AttributeIndex &index = attributeIndex;
    const std::vector<int> &order = index.order();

    // The shop products are taken in the order of their attributes, so that
    // products read one after the other visit the same Cogilog records
    // while they are still in the cache. Each keeps its own outcome.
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
    const auto searchByName = [&](qint64 wi, const std::vector<int> &skip) {
        const similarity::CompactPattern &pattern = shopPatterns[size_t(wi)];
        const similarity::PackedSignature &packed = shopPacked[size_t(wi)];
        int best = -1;
        double bestScore = 0;
        // The run of the same attributes first: the best match is most often
        // there, and the higher score found early passes over more pairs.
        thread_local std::vector<std::pair<int, int>> runs;
        runs.clear();
        index.forEachCompatible(pattern.signature, [](int begin, int end, bool same) {
            runs.emplace_back(begin, end);
            if (same)
                std::swap(runs.front(), runs.back());
        });
        for (const auto &[begin, end] : runs) {
            for (int position = begin; position < end; ++position) {
                const int i = order[size_t(position)];
                if (best >= 0 && i > best && bestScore >= 1.0)
                    break; // nothing scores above 1, and the run is in list order
                const bool strict = best >= 0 && i > best;
                const double need = best < 0 ? kRecordedSimilarity : bestScore;
                // Most pairs end here, on the packed records alone.
                if (!similarity::mayReach(packed, cogilogSignatures.packed(size_t(position)), need, strict))
                    continue;
                if (!skip.empty() && std::binary_search(skip.begin(), skip.end(), i))
                    continue;
                const std::optional<double> score = similarity::similarityReaching(
                    pattern, packed, cogilogSignatures, size_t(position), need, strict);
                if (score) {
                    best = i;
                    bestScore = *score;
                }
            }
        }
        return best;
    };

    const auto assess = [&](qint64 begin, qint64 end) {
        static const std::vector<int> none;
        for (qint64 k = begin; k < end; ++k) {
            const qint64 wi = work[size_t(k)];
            const MatchingProduct &w = shop.at(wi);
            const auto exIt = excludedPositions.constFind(w.id);
            const std::vector<int> &skip = exIt == excludedPositions.constEnd() ? none : exIt.value();
            const auto isExcluded = [&skip](int i) { return std::binary_search(skip.begin(), skip.end(), i); };

            const QStringList codes = normalizeCodeSet(candidateCodesForWooProduct(store, w.id, w.code));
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
            const int best = searchByName(wi, skip);
            if (best >= 0)
                outcomes[size_t(wi)] = {best, false};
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
    runInChunks(shop.size(), 16, assess, tick);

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
        findProductMatches(*shop, shopProducts, cogilogProducts, *excluded, [&run](qint64 count, qint64 total) {
            run.setProgress(double(count) / double(total));
        });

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
