/*
 * Decides for each shop product whether Cogilog already holds it, so that creating it would make a
 * duplicate. The assessment works on plain lists: it indexes the Cogilog products by name, code
 * and id, then tries a recorded match, a shared code, an identical name and the closest name, in
 * that order, until one settles the case. The indexes are complete before the parallel loop starts
 * and are only read inside it, and each product writes its own verdict slot. The store-facing
 * function reads the lists, runs the assessment and adds the names of the linked shops.
 */
#include "matching/creation_assessment.h"

#include "matching/correspondence_files.h"
#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/similarity_kernel.h"
#include "platform/console.h"
#include "store/database_manager.h"
#include "store/engine_store_io.h"

#include <vector>

namespace {

// Lowest name similarity that upholds a recorded match when no code agrees. It is far below the
// other two because the match itself already speaks for the pair.
constexpr double kKeepsCorrespondence = 0.35;
// Both limits are inclusive: a closest name at 0.8 is an existing name, 0.7 a probable duplicate,
// and 0.5 leaves the product new.
constexpr double kExistingName = 0.75;
// Also the floor of the closest-name search, so it has to stay at or below kExistingName: if it
// were higher, scores between the two would not be found at all.
constexpr double kProbableDuplicate = 0.6;

// A recorded match of one shop product, with the two codes whose equality tells an aligned record
// from one still to be confirmed.
struct Existing {
    qint64 cogilogID = 0;
    QString currentCode;
    QString targetCode;
};

} // namespace

QHash<qint64, CreationVerdict> assessProducts(const WooStoreConfiguration &shop, const QList<AssessedProduct> &products,
                                              const QList<MatchingProduct> &cogilog,
                                              const QList<RecordedProductMatch> &recorded,
                                              const ExcludedPairs &excluded)
{
    // Cogilog names and shop names are both compacted through this one dictionary, so that their
    // tokens can be compared. It is filled before the parallel part.
    similarity::TokenDictionary dictionary;
    std::vector<ProductNameSignature> signatures;
    std::vector<similarity::CompactSignature> compactSignatures;
    std::vector<QString> normalizedCodes;
    // The values are positions in `cogilog`, which also index the three vectors above. The first
    // product with a given key keeps it, so duplicates in Cogilog resolve to the earliest one.
    QHash<QString, int> firstByName;
    QHash<QString, int> firstByCode;
    QHash<qint64, int> firstByID;
    signatures.reserve(size_t(cogilog.size()));
    compactSignatures.reserve(size_t(cogilog.size()));
    for (int i = 0; i < cogilog.size(); ++i) {
        const MatchingProduct &c = cogilog.at(i);
        signatures.push_back(makeProductNameSignature(c.nom));
        compactSignatures.push_back(similarity::compact(signatures.back(), dictionary));
        normalizedCodes.push_back(normalizeCode(c.code.value_or(QString())));
        if (!firstByName.contains(signatures.back().normalizedName))
            firstByName.insert(signatures.back().normalizedName, i);
        // Empty codes stay out of the index; otherwise products without a code would be found as
        // each other's match.
        if (!normalizedCodes.back().isEmpty() && !firstByCode.contains(normalizedCodes.back()))
            firstByCode.insert(normalizedCodes.back(), i);
        if (!firstByID.contains(c.id))
            firstByID.insert(c.id, i);
    }

    QHash<qint64, Existing> existing;
    for (const RecordedProductMatch &r : recorded) {
        // An excluded pair doesn't count as a match, so its shop product goes through the code and
        // name tests like an unmatched one.
        if (excluded.contains({r.wooID, r.cogilogID}))
            continue;
        // insert() replaces, so with two recorded matches for one shop product the last counts.
        // The target is built from the id, "42" in the shop's scope for product 42, whether or not
        // the product has a SKU.
        existing.insert(r.wooID,
                        {r.cogilogID, r.cogilogCode.value_or(QString()), shop.scopedCode(QString::number(r.wooID))});
    }

    std::vector<similarity::CompactPattern> patterns;
    std::vector<ProductNameSignature> productSignatures;
    patterns.reserve(size_t(products.size()));
    for (const AssessedProduct &p : products) {
        productSignatures.push_back(makeProductNameSignature(p.name));
        patterns.push_back(similarity::compactPattern(productSignatures.back(), dictionary));
    }

    // Sized in advance so that the chunks write to separate elements without a lock. An empty slot
    // means that no verdict was reached, which differs from newProduct.
    std::vector<std::optional<CreationVerdict>> verdicts(size_t(products.size()));
    const auto found = [&cogilog](const AssessedProduct &p, CreationVerdictState state, int i,
                                  std::optional<double> score) {
        const MatchingProduct &c = cogilog.at(i);
        return CreationVerdict{p.id, state, c.id, c.nom, c.code.value_or(QString()), score};
    };
    // The lambda captures locals by reference and the verdicts are read right after this call, so
    // it must not return before every chunk has finished.
    runInChunks(products.size(), 8, [&](qint64 begin, qint64 end) {
        for (qint64 pi = begin; pi < end; ++pi) {
            const AssessedProduct &p = products.at(pi);
            const ProductNameSignature &s = productSignatures[size_t(pi)];
            const QStringList codeList = normalizeCodeSet(candidateCodesForWooProduct(shop, p.id, p.sku));
            const QSet<QString> codes(codeList.cbegin(), codeList.cend());

            const auto e = existing.constFind(p.id);
            if (e != existing.constEnd()) {
                const auto at = firstByID.constFind(e->cogilogID);
                // When the matched Cogilog product is no longer in the list, the match is passed
                // over and the product goes on to the code and name tests.
                if (at != firstByID.constEnd()) {
                    const int i = at.value();
                    // The code test comes first, so the name similarity is computed only when no
                    // code agrees. An empty Cogilog code confirms nothing.
                    const bool confirmed =
                        (!normalizedCodes[size_t(i)].isEmpty() && codes.contains(normalizedCodes[size_t(i)]))
                        || signatureSimilarity(s, signatures[size_t(i)]) >= kKeepsCorrespondence;
                    if (confirmed) {
                        CreationVerdict v =
                            found(p,
                                  e->currentCode == e->targetCode ? CreationVerdictState::alreadyAlignedCurrentStore
                                                                  : CreationVerdictState::mappedNeedsConfirmation,
                                  i, std::nullopt);
                        verdicts[size_t(pi)] = v;
                    }
                    // Reached with or without confirmation. A match that neither code nor name
                    // upholds leaves the slot empty: the product gets no verdict and isn't
                    // compared with the other Cogilog products.
                    continue;
                }
            }

            // A QSet has no fixed iteration order, so all codes are tried and the lowest position
            // wins: hits at 7 and 3 give 3 on every run.
            int byCode = -1;
            for (const QString &code : codes) {
                const auto it = firstByCode.constFind(code);
                if (it != firstByCode.constEnd() && (byCode < 0 || it.value() < byCode))
                    byCode = it.value();
            }
            if (byCode >= 0) {
                verdicts[size_t(pi)] = found(p, CreationVerdictState::existingCogilogCode, byCode, std::nullopt);
                continue;
            }

            // A product with an empty normalized name skips both name tests; otherwise it would
            // match a Cogilog product whose name is empty too.
            if (!s.normalizedName.isEmpty() && !cogilog.isEmpty()) {
                const auto byName = firstByName.constFind(s.normalizedName);
                if (byName != firstByName.constEnd()) {
                    verdicts[size_t(pi)] = found(p, CreationVerdictState::existingCogilogName, byName.value(), 1.0);
                    continue;
                }
                int best = -1;
                double bestScore = 0;
                const similarity::CompactPattern &pattern = patterns[size_t(pi)];
                if (!pattern.signature.tokens.empty()) {
                    for (int i = 0; i < cogilog.size(); ++i) {
                        // Until a first hit the floor is 0.6; after it each record is measured
                        // against the best score so far. Scores of 0.62, 0.7 and 0.65 thus leave
                        // the second record as best. Raising the floor lets the kernel reject
                        // weaker records without returning a score.
                        const auto score = best < 0
                            ? similarity::similarityReaching(pattern, compactSignatures[size_t(i)], kProbableDuplicate,
                                                             false)
                            : similarity::similarityReaching(pattern, compactSignatures[size_t(i)], bestScore, true);
                        if (score) {
                            best = i;
                            bestScore = *score;
                            // 1.0 is the score an identical name gets, so no later record could do
                            // better.
                            if (bestScore >= 1.0)
                                break;
                        }
                    }
                }
                if (best >= 0 && bestScore >= kExistingName) {
                    verdicts[size_t(pi)] = found(p, CreationVerdictState::existingCogilogName, best, bestScore);
                    continue;
                }
                if (best >= 0 && bestScore >= kProbableDuplicate) {
                    verdicts[size_t(pi)] = found(p, CreationVerdictState::probableDuplicate, best, bestScore);
                    continue;
                }
            }
            // Also the outcome for a product without a usable name or for an empty Cogilog list,
            // as long as no code matched. No Cogilog id is set, and the caller takes that as "no
            // linked shops".
            verdicts[size_t(pi)] = CreationVerdict{p.id, CreationVerdictState::newProduct, {}, {}, {}, {}};
        }
    });

    QHash<qint64, CreationVerdict> result;
    for (int pi = 0; pi < products.size(); ++pi) {
        const qint64 id = products.at(pi).id;
        if (verdicts[size_t(pi)])
            result.insert(id, *verdicts[size_t(pi)]);
        // A later product with the same id replaces the earlier verdict; one
        // without a verdict leaves the earlier one in place.
    }
    return result;
}

// An empty result can mean a closed store, no resolved shop or a failed read; only the last is
// reported. Products left without a verdict are absent from the hash, so callers have to allow for
// a missing id.
QHash<qint64, ProductCreationAssessment>
assessProductsToCreate(DatabaseManager &store, const QList<ProduitsWoo> &products,
                       const std::optional<WooStoreConfiguration> &shopArgument)
{
    if (!store.isOpen())
        return {};
    const std::optional<WooStoreConfiguration> shop = store.resolveShop(shopArgument);
    if (!shop)
        return {};
    QString error;
    const auto cogilogRows = store.readProduitsCogilog(&error);
    const auto matchRows = cogilogRows ? store.readProductMatches(shop->id, &error) : std::nullopt;
    if (!cogilogRows || !matchRows) {
        store.reportFailure(QStringLiteral("❌ Erreur lors de l'évaluation des produits à créer : ") + error);
        return {};
    }
    std::optional<ExcludedPairs> excluded = engine_store::productExclusions(store, shop->id, &error);
    // The assessment goes on without exclusions after this report, and excluded pairs then count
    // as recorded matches.
    if (!excluded) {
        store.reportFailure(QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : ") + error);
        excluded = ExcludedPairs();
    }
    QList<MatchingProduct> cogilog;
    cogilog.reserve(cogilogRows->size());
    // The diagnosis reads codes and names: a product without price is one.
    for (const StoredProduitCogilog &c : *cogilogRows)
        cogilog.append({c.id, c.nom, c.code, c.prix.value_or(0.0)});
    QList<RecordedProductMatch> recorded;
    for (const StoredProductMatch &m : *matchRows)
        recorded.append({m.idWoo, m.idCogilog, m.codeCogilog});
    QList<AssessedProduct> assessed;
    assessed.reserve(products.size());
    for (const ProduitsWoo &p : products)
        assessed.append({p.id, p.name ? *p.name : p.displayName(), p.sku});

    const QHash<qint64, CreationVerdict> verdicts = assessProducts(*shop, assessed, cogilog, recorded, *excluded);
    // Several shop products can point to one Cogilog product, so its shop names are looked up once
    // and kept here.
    QHash<qint64, QStringList> linkedNames;
    QHash<qint64, ProductCreationAssessment> result;
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it) {
        const CreationVerdict &v = it.value();
        ProductCreationAssessment a;
        a.productID = v.productID;
        // The cast goes by number and relies on the static_asserts at the end, which tie the
        // values of the two enums together.
        a.state = static_cast<ProductCreationAssessmentState>(static_cast<int>(v.state));
        a.cogilogID = v.cogilogID;
        a.cogilogName = v.cogilogName;
        a.cogilogCode = v.cogilogCode;
        a.similarity = v.similarity;
        if (v.cogilogID) {
            if (!linkedNames.contains(*v.cogilogID)) {
                const QStringList linked = store.storeIDsLinkedToProduitCogilog(*v.cogilogID);
                QSet<QString> ids(linked.cbegin(), linked.cend());
                // The assessed shop is listed even if it has no match to this Cogilog product yet.
                ids.insert(shop->id);
                linkedNames.insert(*v.cogilogID, storeNamesForStoreIDs(ids, store.shops()));
            }
            a.linkedStoreNames = linkedNames.value(*v.cogilogID);
        }
        result.insert(it.key(), a);
    }
    return result;
}

// Reordering one enum alone stops the build here. A state added to both needs its own assertion,
// since the cast above would accept it unchecked.
static_assert(int(CreationVerdictState::newProduct) == int(ProductCreationAssessmentState::newProduct));
static_assert(int(CreationVerdictState::mappedNeedsConfirmation)
              == int(ProductCreationAssessmentState::mappedNeedsConfirmation));
static_assert(int(CreationVerdictState::alreadyAlignedCurrentStore)
              == int(ProductCreationAssessmentState::alreadyAlignedCurrentStore));
static_assert(int(CreationVerdictState::existingCogilogCode)
              == int(ProductCreationAssessmentState::existingCogilogCode));
static_assert(int(CreationVerdictState::existingCogilogName)
              == int(ProductCreationAssessmentState::existingCogilogName));
static_assert(int(CreationVerdictState::probableDuplicate) == int(ProductCreationAssessmentState::probableDuplicate));
