/*
 * Computes product matches, client matches and creation verdicts by plain nested loops over the
 * lists. Each function tries strong evidence first, such as codes, e-mail or phone, and falls back
 * to name similarity only for records still undecided. List order matters throughout: the first
 * acceptable code or contact match wins, and a later name must score strictly higher to replace
 * the current best. The three functions share the exclusion test but keep no state between calls;
 * the two matching functions also print messages to the console.
 */
#include "reference_matcher.h"

#include "matching/name_signature.h"
#include "platform/console.h"
#include "records/helpers.h"
#include "records/text.h"

#include <QRegularExpression>

namespace reference {

namespace {

// Both ids must agree, so excluding one pair leaves each of its records free to match others.
bool excludedIn(const QList<MatchPair> &excluded, qint64 wooID, qint64 cogilogID)
{
    for (const MatchPair &p : excluded) {
        if (p.wooID == wooID && p.cogilogID == cogilogID)
            return true;
    }
    return false;
}

// Characters outside a-z, 0-9 and space are deleted, not replaced by a space, so "Anne-Marie"
// becomes "annemarie" and "!!" becomes empty.
QString foldedName(const QString &nom)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9 ]"));
    QString s = foldCaseAndDiacritics(nom).toLower();
    s.remove(outside);
    return s;
}

// Keeps ASCII digits only, without unifying country prefixes: "+33 6 12" gives 33612 while "06.12"
// gives 0612.
QString digitsOf(const QString &phone)
{
    static const QRegularExpression outside(QStringLiteral("[^0-9]"));
    QString s = phone;
    s.remove(outside);
    return s;
}

} // namespace

// Each shop product gets at most one match, first by code and otherwise by name. Matched Cogilog
// products are not removed, so several shop products can share one. Matches follow the order of
// the shop list.
ProductRun matchProducts(const WooStoreConfiguration &store, const QList<MatchingProduct> &shop,
                         const QList<MatchingProduct> &cogilog, const QList<MatchPair> &excluded)
{
    ProductRun run;
    QHash<qint64, ProductNameSignature> signatures;
    for (const MatchingProduct &c : cogilog)
        signatures.insert(c.id, makeProductNameSignature(c.nom));
    const qint64 total = qint64(shop.size()) * qint64(cogilog.size());
    Q_UNUSED(total);
    qint64 counter = 0;
    for (const MatchingProduct &w : shop) {
        const QStringList k = normalizeCodeSet(candidateCodesForWooProduct(store, w.id, w.code));
        const ProductNameSignature s = makeProductNameSignature(w.nom);
        bool appended = false;
        if (!k.isEmpty()) {
            for (const MatchingProduct &c : cogilog) {
                const QString code = normalizeCode(c.code.value_or(QString()));
                // An excluded pair does not end the search, so a later product with an accepted
                // code can still be taken.
                if (k.contains(code) && !excludedIn(excluded, w.id, c.id)) {
                    console::print(QStringLiteral("✅ Correspondance exacte trouvée : WooCommerce ")
                                   + QString::number(w.id) + QStringLiteral(" ↔ Cogilog ") + QString::number(c.id)
                                   + QStringLiteral(" (Code: ") + c.code.value_or(QString()) + QStringLiteral(")"));
                    run.matches.append({w, c});
                    appended = true;
                    break;
                }
            }
        }
        // A code match settles the product, so it adds no name comparisons to the counter.
        if (appended)
            continue;
        const MatchingProduct *best = nullptr;
        double bestScore = 0;
        for (const MatchingProduct &c : cogilog) {
            // This test stands before the counter, so excluded pairs are not counted as
            // comparisons.
            if (excludedIn(excluded, w.id, c.id))
                continue;
            if (!signatures.contains(c.id))
                continue;
            const double score = signatureSimilarity(s, signatures.value(c.id));
            if (best) {
                // The strict comparison keeps the earliest product among equal scores. The first
                // candidate needs a score above zero, so best stays null when nothing resembles
                // the name.
                if (score > bestScore) {
                    best = &c;
                    bestScore = score;
                }
            } else if (score > 0) {
                best = &c;
                bestScore = score;
            }
            // The counter runs on across shop products. Two products without a code match or
            // exclusions, against 300 Cogilog products, reach 600 and publish only 500.
            ++counter;
            if (counter % 500 == 0)
                run.progress.append(counter);
        }
        // The limit is inclusive, so a score of exactly 0.75 is accepted.
        if (best && bestScore >= 0.75)
            run.matches.append({w, *best});
    }
    run.counted = counter;
    return run;
}

// Returns the links in the order they are made, which differs from the shop order because e-mail
// and phone are tried for all clients before any name. The first pass does not look at existing
// links, so it can produce a new link for a client that already has one.
QList<MatchPair> matchClients(const QList<MatchingClient> &shop, const QList<MatchingClient> &cogilog,
                              const QList<MatchPair> &excluded, const QHash<qint64, qint64> &existing)
{
    QList<MatchPair> calls;
    // This working copy takes in each new link, so the name pass skips clients that the first pass
    // has just matched.
    QHash<qint64, qint64> stored = existing;
    const auto add = [&](qint64 w, qint64 c) {
        calls.append({w, c});
        stored.insert(w, c);
    };
    for (const MatchingClient &w : shop) {
        bool matched = false;
        // An empty key (blank e-mail, phone without digits) matches nothing.
        if (w.email && !text::trimmed(*w.email).isEmpty()) {
            for (const MatchingClient &c : cogilog) {
                if (!c.email)
                    continue;
                if (text::canonicallyEqual(*c.email, *w.email) && !excludedIn(excluded, w.id, c.id)) {
                    add(w.id, c.id);
                    matched = true;
                    break;
                }
            }
            // An e-mail match makes the phone step unnecessary; without one, the phone is still
            // tried.
            if (matched)
                continue;
            console::print(QStringLiteral("❌ Aucune correspondance par email pour ") + *w.email);
        }
        if (w.telephone) {
            const QString digits = digitsOf(*w.telephone);
            // Without this test, a phone such as "n/a" would equal any missing or digitless
            // Cogilog phone.
            if (digits.isEmpty())
                continue;
            for (const MatchingClient &c : cogilog) {
                if (digitsOf(c.telephone.value_or(QString())) == digits && !excludedIn(excluded, w.id, c.id)) {
                    console::print(QStringLiteral("✅ Correspondance trouvée par téléphone : WooCommerce ")
                                   + QString::number(w.id) + QStringLiteral(" ↔ Cogilog ") + QString::number(c.id));
                    add(w.id, c.id);
                    break;
                }
            }
        }
    }
    for (const MatchingClient &w : shop) {
        // A stored link counts only while its pair is not excluded; otherwise the client is
        // matched again by name.
        if (stored.contains(w.id) && !excludedIn(excluded, w.id, stored.value(w.id)))
            continue;
        QList<const MatchingClient *> candidates;
        for (const MatchingClient &c : cogilog) {
            if (!excludedIn(excluded, w.id, c.id))
                candidates.append(&c);
        }
        if (candidates.isEmpty())
            continue;
        const QString wf = foldedName(w.nom);
        const auto score = [&wf](const MatchingClient *c) {
            const QString cf = foldedName(c->nom);
            // Two empty folded names give 0/0, which is NaN. This needs an empty shop name, whose
            // score against any other name is 0, and no comparison with NaN holds, so the client
            // stays unmatched.
            const double m = double(std::max(text::characterCount(cf), text::characterCount(wf)));
            return 1.0 - double(levenshteinDistanceTwoRows(cf, wf)) / m;
        };
        // The first candidate is the starting point whatever its score, and equal scores later in
        // the list do not replace it.
        const MatchingClient *best = candidates.first();
        double bestScore = score(best);
        for (qsizetype i = 1; i < candidates.size(); ++i) {
            const double s = score(candidates.at(i));
            if (s > bestScore) {
                best = candidates.at(i);
                bestScore = s;
            }
        }
        // The limit is exclusive. "Jean Martin" against "Jean Martins" has one edit in 12
        // characters, about 0.92, and matches; one edit in 5 gives 0.8 and does not.
        if (bestScore > 0.8)
            add(w.id, best->id);
    }
    return calls;
}

// Tries a recorded link, then codes, then an equal normalized name, then similarity, and stops at
// the first step that decides. Exclusions only cancel recorded links; the later steps do not
// consult them. A product can be absent from the result, so callers must allow for a missing id.
QHash<qint64, CreationVerdict> assessProducts(const WooStoreConfiguration &store,
                                              const QList<AssessedProduct> &products,
                                              const QList<MatchingProduct> &cogilog,
                                              const QList<RecordedProductMatch> &recorded,
                                              const QList<MatchPair> &excluded)
{
    struct Row {
        qint64 id;
        QString nom;
        QString normalizedName;
        ProductNameSignature signature;
        QString code;
        QString normalizedCode;
    };
    QList<Row> rows;
    for (const MatchingProduct &c : cogilog) {
        rows.append({c.id, c.nom, normalizeProductName(c.nom), makeProductNameSignature(c.nom),
                     c.code.value_or(QString()), normalizeCode(c.code.value_or(QString()))});
    }
    struct Existing {
        qint64 cogilogID;
        QString currentCode;
        QString targetCode;
    };
    QHash<qint64, Existing> existing;
    // Links are keyed by shop id, so a later record for the same product replaces an earlier one.
    for (const RecordedProductMatch &r : recorded) {
        if (excludedIn(excluded, r.wooID, r.cogilogID))
            continue;
        existing.insert(r.wooID,
                        {r.cogilogID, r.cogilogCode.value_or(QString()), store.scopedCode(QString::number(r.wooID))});
    }
    QHash<qint64, CreationVerdict> result;
    const auto verdict = [](qint64 id, CreationVerdictState state, const Row &c, std::optional<double> similarity) {
        return CreationVerdict{id, state, c.id, c.nom, c.code, similarity};
    };
    for (const AssessedProduct &p : products) {
        const QString n = normalizeProductName(p.name);
        const ProductNameSignature s = makeProductNameSignature(p.name);
        const QStringList k = normalizeCodeSet(candidateCodesForWooProduct(store, p.id, p.sku));
        if (existing.contains(p.id)) {
            const Existing e = existing.value(p.id);
            const Row *c = nullptr;
            for (const Row &r : rows) {
                if (r.id == e.cogilogID) {
                    c = &r;
                    break;
                }
            }
            // When the linked Cogilog product is no longer in the list, the product is assessed
            // below as if it had no link.
            if (c) {
                // A recorded link needs less proof than a new one: a shared code or a similarity
                // of 0.35 is enough, against 0.75 for a fresh name match.
                const bool confirmed = (!c->normalizedCode.isEmpty() && k.contains(c->normalizedCode))
                    || signatureSimilarity(s, c->signature) >= 0.35;
                if (confirmed) {
                    result.insert(p.id,
                                  verdict(p.id,
                                          e.currentCode == e.targetCode
                                              ? CreationVerdictState::alreadyAlignedCurrentStore
                                              : CreationVerdictState::mappedNeedsConfirmation,
                                          *c, std::nullopt));
                }
                // Reached for unconfirmed links too, which therefore get no verdict and are not
                // assessed any further.
                continue;
            }
        }
        bool done = false;
        for (const Row &c : rows) {
            // The empty test keeps products without a code out of the code comparison.
            if (!c.normalizedCode.isEmpty() && k.contains(c.normalizedCode)) {
                result.insert(p.id, verdict(p.id, CreationVerdictState::existingCogilogCode, c, std::nullopt));
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (!n.isEmpty() && !rows.isEmpty()) {
            // Equal names are searched through the whole list first, so an exact name late in the
            // list beats a merely similar one before it.
            for (const Row &c : rows) {
                if (c.normalizedName == n) {
                    result.insert(p.id, verdict(p.id, CreationVerdictState::existingCogilogName, c, 1.0));
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
            const Row *best = nullptr;
            double bestScore = 0;
            for (const Row &c : rows) {
                if (c.normalizedName.isEmpty())
                    continue;
                const double score = signatureSimilarity(s, c.signature);
                if (best ? score > bestScore : score > 0) {
                    best = &c;
                    bestScore = score;
                }
            }
            if (best && bestScore >= 0.75) {
                result.insert(p.id, verdict(p.id, CreationVerdictState::existingCogilogName, *best, bestScore));
                continue;
            }
            // Only scores from 0.6 up to, but not including, 0.75 arrive here; 0.7 is a probable
            // duplicate, while 0.5 falls through to a new product.
            if (best && bestScore >= 0.6) {
                result.insert(p.id, verdict(p.id, CreationVerdictState::probableDuplicate, *best, bestScore));
                continue;
            }
        }
        // Also reached when the normalized name is empty and no code matched. No Cogilog product
        // or similarity is attached.
        result.insert(p.id, CreationVerdict{p.id, CreationVerdictState::newProduct, {}, {}, {}, {}});
    }
    return result;
}

} // namespace reference
