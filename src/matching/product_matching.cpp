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
        similarity::SignatureTable cogilogSignatures;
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

    // Three tables built side by side: the Cogilog signatures in one table;
    // the products of each normalised code in list order (walked from the
    // end, each one put before those already chained); the excluded Cogilog
    // products of each shop product, as list positions.
    runInChunks(3, 1, [&](qint64 task, qint64) {
        if (task == 0) {
            cogilogSignatures.reserve(size_t(cogilog.size()));
            for (similarity::CompactSignature &signature : cogilogCompact)
                cogilogSignatures.append(std::move(signature));
        } else if (task == 1) {
            firstOfCode.reserve(cogilog.size());
            nextOfCode.assign(size_t(cogilog.size()), -1);
            for (int i = int(cogilog.size()) - 1; i >= 0; --i) {
                int &first = firstOfCode[std::move(cogilogCodes[size_t(i)])]; // 0 for a code not seen yet
                nextOfCode[size_t(i)] = first - 1;
                first = i + 1;
            }
        } else if (!excluded.isEmpty()) {
            QHash<qint64, std::vector<int>> positionsOfID;
            for (const MatchPair &pair : excluded)
                positionsOfID.insert(pair.cogilogID, {});
            for (int i = 0; i < cogilog.size(); ++i) {
                const auto it = positionsOfID.find(cogilog.at(i).id);
                if (it != positionsOfID.end())
                    it->push_back(i);
            }
            for (const MatchPair &pair : excluded) {
                const std::vector<int> &of = *positionsOfID.constFind(pair.cogilogID);
                if (of.empty())
                    continue;
                std::vector<int> &positions = excludedPositions[pair.wooID];
                positions.insert(positions.end(), of.begin(), of.end());
            }
            for (auto &positions : excludedPositions) {
                std::sort(positions.begin(), positions.end());
                positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            }
        }
    });
    cogilogCompact = {};
    cogilogCodes = {};

    std::vector<ProductOutcome> outcomes(size_t(shop.size()));
    std::atomic<qint64> counted {0};
    const int cogilogCount = int(cogilog.size());

    // One shop product's name search, carried over the Cogilog blocks in
    // list order so that the earlier Cogilog product keeps winning a tie.
    struct Search {
        qint64 shopIndex = 0;
        const std::vector<int> *skip = nullptr;
        std::vector<int>::const_iterator nextSkip;
        int best = -1;
        double bestScore = 0;
        bool done = false;
    };
    // A block of Cogilog records (32 bytes each) that stays in the cache
    // while every shop product of a chunk is compared with it.
    constexpr int kBlock = 2048;

    const auto assess = [&](qint64 begin, qint64 end) {
        static const std::vector<int> none;
        std::vector<Search> searches;
        searches.reserve(size_t(end - begin));
        for (qint64 wi = begin; wi < end; ++wi) {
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
            Search search;
            search.shopIndex = wi;
            search.skip = &skip;
            search.nextSkip = skip.begin();
            searches.push_back(search);
        }

        for (int blockStart = 0; blockStart < cogilogCount && !searches.empty(); blockStart += kBlock) {
            const int blockEnd = std::min(cogilogCount, blockStart + kBlock);
            for (Search &search : searches) {
                if (search.done)
                    continue;
                const similarity::CompactPattern &pattern = shopPatterns[size_t(search.shopIndex)];
                const similarity::PackedSignature &packed = shopPacked[size_t(search.shopIndex)];
                for (int i = blockStart; i < blockEnd; ++i) {
                    if (search.nextSkip != search.skip->end() && *search.nextSkip == i) {
                        ++search.nextSkip;
                        continue;
                    }
                    // Most pairs end here, on the packed records alone.
                    const similarity::PackedSignature &candidate = cogilogSignatures.packed(size_t(i));
                    if (!similarity::mayBeCompatible(packed, candidate)
                        || !similarity::mayReach(packed, candidate,
                                                 search.best < 0 ? kRecordedSimilarity : search.bestScore,
                                                 search.best >= 0))
                        continue;
                    const std::optional<double> score = search.best < 0
                        ? similarity::similarityReaching(pattern, packed, cogilogSignatures, size_t(i),
                                                         kRecordedSimilarity, false)
                        : similarity::similarityReaching(pattern, packed, cogilogSignatures, size_t(i),
                                                         search.bestScore, true);
                    if (score) {
                        search.best = i;
                        search.bestScore = *score;
                        if (search.bestScore >= 1.0) {
                            search.done = true; // nothing scores above 1
                            break;
                        }
                    }
                }
            }
        }
        for (const Search &search : searches) {
            if (search.best >= 0)
                outcomes[size_t(search.shopIndex)] = {search.best, false};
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
