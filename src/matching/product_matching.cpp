#include "matching/product_matching.h"

#include "matching/database_manager.h"
#include "matching/engine_store_io.h"
#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/similarity_kernel.h"
#include "matching/sqlite_database.h"
#include "platform/console.h"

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

    // The Cogilog side, prepared once: signatures, and the products of each
    // normalised code in list order.
    similarity::TokenDictionary dictionary;
    std::vector<similarity::CompactSignature> cogilogSignatures;
    cogilogSignatures.reserve(size_t(cogilog.size()));
    QHash<QString, std::vector<int>> byCode;
    QHash<qint64, std::vector<int>> positionsOfID;
    for (int i = 0; i < cogilog.size(); ++i) {
        const MatchingProduct &c = cogilog.at(i);
        cogilogSignatures.push_back(similarity::compact(makeProductNameSignature(c.nom), dictionary));
        byCode[normalizeCode(c.code.value_or(QString()))].push_back(i);
        positionsOfID[c.id].push_back(i);
    }

    // The shop side: signatures (the dictionary is not shared by threads) and
    // the excluded Cogilog products of each shop product, as list positions.
    std::vector<similarity::CompactPattern> shopPatterns;
    shopPatterns.reserve(size_t(shop.size()));
    for (const MatchingProduct &w : shop)
        shopPatterns.push_back(similarity::compactPattern(makeProductNameSignature(w.nom), dictionary));
    QHash<qint64, std::vector<int>> excludedPositions;
    for (const MatchPair &pair : excluded) {
        const auto it = positionsOfID.constFind(pair.cogilogID);
        if (it == positionsOfID.constEnd())
            continue;
        std::vector<int> &positions = excludedPositions[pair.wooID];
        positions.insert(positions.end(), it->begin(), it->end());
    }
    for (auto &positions : excludedPositions) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }

    std::vector<ProductOutcome> outcomes(size_t(shop.size()));
    std::atomic<qint64> counted {0};

    const auto assess = [&](qint64 begin, qint64 end) {
        for (qint64 wi = begin; wi < end; ++wi) {
            const MatchingProduct &w = shop.at(wi);
            static const std::vector<int> none;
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
                    const auto it = byCode.constFind(code);
                    if (it != byCode.constEnd())
                        positions.insert(positions.end(), it->begin(), it->end());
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

            const similarity::CompactPattern &pattern = shopPatterns[size_t(wi)];
            int best = -1;
            double bestScore = 0;
            if (!pattern.signature.tokens.empty()) {
                auto nextSkip = skip.begin();
                for (int i = 0; i < cogilog.size(); ++i) {
                    if (nextSkip != skip.end() && *nextSkip == i) {
                        ++nextSkip;
                        continue;
                    }
                    const std::optional<double> score = best < 0
                        ? similarity::similarityReaching(pattern, cogilogSignatures[size_t(i)], kRecordedSimilarity,
                                                         false)
                        : similarity::similarityReaching(pattern, cogilogSignatures[size_t(i)], bestScore, true);
                    if (score) {
                        best = i;
                        bestScore = *score;
                        if (bestScore >= 1.0)
                            break; // nothing scores above 1
                    }
                }
            }
            if (best >= 0)
                outcomes[size_t(wi)] = {best, false};
            counted.fetch_add(qint64(cogilog.size()) - qint64(skip.size()), std::memory_order_relaxed);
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
    return matches;
}

bool matchProducts(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shopArgument)
{
    if (!store.isOpen()) {
        console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return false;
    }
    const std::optional<WooStoreConfiguration> shop = DatabaseManager::resolveShop(shopArgument);
    if (!shop) {
        console::print(QStringLiteral("❌ Impossible d'effectuer le rapprochement produits sans boutique active."));
        return false;
    }
    console::print(QStringLiteral("🔍 Début du rapprochement des produits..."));
    store.setCurrentStep(QStringLiteral("Rapprochement des produits en cours..."));
    store.setProgress(0);

    QString error;
    const auto shopRows = store.readProduitsWoo(shop->id, &error);
    const auto cogilogRows = shopRows ? store.readProduitsCogilog(&error) : std::nullopt;
    if (!shopRows || !cogilogRows) {
        console::print(QStringLiteral("❌ Erreur lors du rapprochement des produits : ") + error);
        return false;
    }
    QList<MatchingProduct> shopProducts;
    shopProducts.reserve(shopRows->size());
    for (const StoredProduitWoo &w : *shopRows)
        shopProducts.append({w.id, w.nom, w.code, w.prix});
    QList<MatchingProduct> cogilogProducts;
    cogilogProducts.reserve(cogilogRows->size());
    for (const StoredProduitCogilog &c : *cogilogRows)
        cogilogProducts.append({c.id, c.nom, c.code, c.prix});

    QString exclusionError;
    std::optional<ExcludedPairs> excluded = engine_store::productExclusions(store, shop->id, &exclusionError);
    if (!excluded) {
        // Pairs whose exclusion cannot be read count as not excluded.
        console::print(QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : ") + exclusionError);
        excluded = ExcludedPairs();
    }

    console::print(QStringLiteral("📊 Nombre de produits WooCommerce à rapprocher : ")
                   + QString::number(shopProducts.size()));
    console::print(QStringLiteral("📊 Nombre de produits Cogilog à comparer : ")
                   + QString::number(cogilogProducts.size()));

    const QList<PendingProductMatch> matches =
        findProductMatches(*shop, shopProducts, cogilogProducts, *excluded, [&store](qint64 count, qint64 total) {
            store.setProgress(double(count) / double(total));
        });

    console::print(QStringLiteral("✅ Nombre de correspondances trouvées avant insertion : ")
                   + QString::number(matches.size()));
    // In one transaction: the first failed insert (a full disk, a damaged
    // file) ends the writing, and none of this run's matches stays.
    bool written = false;
    if (auto access = store.access()) {
        QString insertError;
        try {
            sqlite::Transaction transaction(*access.db());
            bool failed = false;
            for (const PendingProductMatch &match : matches) {
                if (!engine_store::insertProductMatch(store, shop->id, match, &insertError)) {
                    failed = true;
                    break;
                }
            }
            if (!failed) {
                transaction.commit();
                written = true;
            }
        } catch (const sqlite::Error &e) {
            insertError = e.message();
        }
        if (!written)
            console::print(QStringLiteral("❌ Erreur lors de l'insertion en base SQLite : ") + insertError);
    } else {
        console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
    }
    if (!written) {
        store.setCurrentStep(QStringLiteral("❌ Correspondances non enregistrées"));
        return false;
    }
    store.setProgress(1.0);
    store.setCurrentStep(QStringLiteral("✅ Rapprochement terminé !"));
    console::print(QStringLiteral("✅ Rapprochement des produits terminé. ") + QString::number(matches.size())
                   + QStringLiteral(" correspondances trouvées."));
    return true;
}
