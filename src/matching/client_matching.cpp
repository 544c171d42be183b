#include "matching/client_matching.h"

#include "matching/name_signature.h"
#include "matching/parallel_runs.h"
#include "matching/similarity_kernel.h"
#include "platform/console.h"
#include "records/text.h"
#include "store/database_manager.h"
#include "store/engine_store_io.h"
#include "store/sqlite_database.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kAcceptedNameScore = 0.8;

bool isEmptyKey(const QString &key)
{
    return text::trimmed(key).isEmpty();
}

} // namespace

QString foldedClientName(const QString &name)
{
    const QString folded = foldCaseAndDiacritics(name).toLower();
    QString kept;
    kept.reserve(folded.size());
    for (QChar c : folded) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ')
            kept.append(c);
    }
    return kept;
}

QString phoneDigits(const QString &phone)
{
    QString digits;
    for (QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

QList<MatchPair> findClientMatches(const QList<MatchingClient> &shop, const QList<MatchingClient> &cogilog,
                                   const ExcludedPairs &excluded, const QHash<qint64, qint64> &existing)
{
    const auto isExcluded = [&excluded](qint64 wooID, qint64 cogilogID) {
        return !excluded.isEmpty() && excluded.contains({wooID, cogilogID});
    };

    // Cogilog clients by e-mail and by phone digits, in list order. A client
    // without phone has no digits, and empty keys are never looked up.
    QHash<QString, std::vector<int>> byEmail;
    QHash<QString, std::vector<int>> byPhone;
    for (int i = 0; i < cogilog.size(); ++i) {
        const MatchingClient &c = cogilog.at(i);
        // E-mails compare as given, up to canonical equivalence.
        if (c.email)
            byEmail[text::canonical(*c.email)].push_back(i);
        byPhone[phoneDigits(c.telephone.value_or(QString()))].push_back(i);
    }
    const auto firstAllowed = [&](const QHash<QString, std::vector<int>> &index, const QString &key, qint64 wooID) {
        const auto it = index.constFind(key);
        if (it == index.constEnd())
            return -1;
        for (int i : *it) {
            if (!isExcluded(wooID, cogilog.at(i).id))
                return i;
        }
        return -1;
    };

    QList<MatchPair> matches;
    QHash<qint64, qint64> stored = existing;
    const auto store = [&](qint64 wooID, qint64 cogilogID) {
        matches.append({wooID, cogilogID});
        stored.insert(wooID, cogilogID);
    };

    for (const MatchingClient &w : shop) {
        if (w.email && !isEmptyKey(*w.email)) {
            const int found = firstAllowed(byEmail, text::canonical(*w.email), w.id);
            if (found >= 0) {
                store(w.id, cogilog.at(found).id);
                continue;
            }
            console::print(QStringLiteral("❌ Aucune correspondance par email pour ") + *w.email);
        }
        if (w.telephone) {
            const QString digits = phoneDigits(*w.telephone);
            if (!digits.isEmpty()) {
                const int found = firstAllowed(byPhone, digits, w.id);
                if (found >= 0) {
                    const qint64 cogilogID = cogilog.at(found).id;
                    console::print(QStringLiteral("✅ Correspondance trouvée par téléphone : WooCommerce ")
                                   + QString::number(w.id) + QStringLiteral(" ↔ Cogilog ")
                                   + QString::number(cogilogID));
                    store(w.id, cogilogID);
                    continue;
                }
            }
        }
    }

    // Name pass over the customers still without a match that counts.
    std::vector<int> pending;
    for (int wi = 0; wi < shop.size(); ++wi) {
        const MatchingClient &w = shop.at(wi);
        const auto it = stored.constFind(w.id);
        if (it != stored.constEnd() && !isExcluded(w.id, it.value()))
            continue;
        pending.push_back(wi);
    }
    // The Cogilog names grouped by length, each group in list order, and
    // the excluded Cogilog clients of each customer as sorted list
    // positions: a customer visits only the lengths that can still reach the
    // score to beat, and looks up its exclusions only for the names that
    // pass the length test.
    std::vector<similarity::PlainText> cogilogNames(size_t(cogilog.size()));
    runInChunks(qint64(cogilog.size()), 256, [&](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i)
            cogilogNames[size_t(i)] = similarity::PlainText::from(foldedClientName(cogilog.at(i).nom));
    });
    int longestName = 0;
    for (const similarity::PlainText &name : cogilogNames)
        longestName = std::max(longestName, name.length());
    // Each group keeps its names' positions and, side by side, their letter
    // counts, read first.
    struct LengthGroup {
        std::vector<int> positions;
        std::vector<std::uint8_t> counts;
        std::vector<std::uint8_t> narrow;
    };
    std::vector<LengthGroup> ofLength(size_t(longestName) + 1);
    // The positions of each name in list order: a customer whose name is
    // there scores 1 with the first one it may be matched with.
    std::unordered_map<std::string, std::vector<int>> ofName;
    for (int i = 0; i < cogilog.size(); ++i) {
        const similarity::PlainText &name = cogilogNames[size_t(i)];
        LengthGroup &group = ofLength[size_t(name.length())];
        group.positions.push_back(i);
        group.counts.insert(group.counts.end(), name.narrowCounts.begin(), name.narrowCounts.end());
        group.narrow.push_back(name.narrow ? 1 : 0);
        if (name.length() > 0)
            ofName[name.bytes].push_back(i);
    }
    const QHash<qint64, std::vector<int>> excludedPositions = excludedCogilogPositions(excluded, cogilog);

    std::vector<int> chosen(pending.size(), -1);
    runInChunks(qint64(pending.size()), 16, [&](qint64 begin, qint64 end) {
        static const std::vector<int> none;
        for (qint64 p = begin; p < end; ++p) {
            const MatchingClient &w = shop.at(pending[size_t(p)]);
            const QString folded = foldedClientName(w.nom);
            if (folded.isEmpty())
                continue; // an empty name is never matched by name
            const auto exIt = excludedPositions.constFind(w.id);
            const std::vector<int> &skip = exIt == excludedPositions.constEnd() ? none : exIt.value();
            const similarity::Pattern pattern = similarity::Pattern::from(folded);
            const int la = pattern.text.length();
            // The best score wins and, between equal scores, the earlier
            // Cogilog client, as a scan in list order would have it; the
            // lengths are visited from the customer's own outwards, so a
            // name after the best one must score above it, one before it
            // may equal it.
            const auto skipped = [&skip](int i) {
                return !skip.empty() && std::binary_search(skip.begin(), skip.end(), i);
            };
            // The same name, the first one allowed: nothing scores above 1.
            if (const auto same = ofName.find(pattern.text.bytes); same != ofName.end()) {
                const auto allowed = std::find_if_not(same->second.begin(), same->second.end(), skipped);
                if (allowed != same->second.end()) {
                    chosen[size_t(p)] = *allowed;
                    continue;
                }
            }
            int best = -1;
            double bestScore = kAcceptedNameScore;
            const auto visit = [&](int lb) {
                const LengthGroup &group = ofLength[size_t(lb)];
                const double longest = double(std::max(la, lb));
                for (size_t k = 0; k < group.positions.size(); ++k) {
                    const int i = group.positions[k];
                    if (best >= 0 && i > best && bestScore >= 1.0)
                        break; // nothing scores above 1, and the group is in list order
                    const bool strict = best < 0 || i > best;
                    // The letter counts' bound on the edit distance first.
                    if (pattern.text.narrow && group.narrow[k]) {
                        const double countScore = 1.0
                            - double(similarity::narrowCountBound(pattern.text.narrowCounts.data(),
                                                                  group.counts.data() + k * similarity::kNarrowCounts,
                                                                  la, lb))
                                / longest;
                        if (strict ? !(countScore > bestScore) : !(countScore >= bestScore))
                            continue;
                    }
                    if (skipped(i))
                        continue;
                    if (const auto score =
                            similarity::nameScoreReaching(pattern, cogilogNames[size_t(i)], bestScore, strict)) {
                        best = i;
                        bestScore = *score;
                    }
                }
            };
            // 1 - |la - lb| / max(la, lb) bounds the score of a length lb:
            // it falls as lb moves away from la on either side.
            const auto lengthMayReach = [&](int lb) {
                const double bound = 1.0 - double(std::abs(la - lb)) / double(std::max(la, lb));
                return best < 0 ? bound > bestScore : bound >= bestScore;
            };
            if (la <= longestName)
                visit(la);
            for (int step = 1;; ++step) {
                const int shorter = la - step;
                const int longer = la + step;
                const bool shorterOpen = shorter >= 0 && lengthMayReach(shorter);
                const bool longerOpen = longer <= longestName && lengthMayReach(longer);
                if (!shorterOpen && !longerOpen)
                    break;
                if (shorterOpen && shorter <= longestName)
                    visit(shorter);
                if (longerOpen)
                    visit(longer);
            }
            chosen[size_t(p)] = best;
        }
    });
    for (size_t p = 0; p < pending.size(); ++p) {
        if (chosen[p] >= 0)
            store(shop.at(pending[p]).id, cogilog.at(chosen[p]).id);
    }
    return matches;
}

bool matchClients(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shopArgument)
{
    if (!store.isOpen())
        return false;
    const std::optional<WooStoreConfiguration> shop = store.resolveShop(shopArgument);
    if (!shop) {
        console::print(QStringLiteral("❌ Impossible d'effectuer le rapprochement clients sans boutique active."));
        return false;
    }
    QString error;
    const auto customers = engine_store::shopCustomers(store, shop->id, &error);
    const auto cogilogRows = customers ? store.readClientsCogilog(&error) : std::nullopt;
    if (!customers || !cogilogRows) {
        store.reportFailure(QStringLiteral("❌ Erreur lors du rapprochement : ") + error);
        return false;
    }
    QList<MatchingClient> cogilog;
    cogilog.reserve(cogilogRows->size());
    for (const StoredClientCogilog &c : *cogilogRows)
        cogilog.append({c.id, c.nom, c.email, c.telephone});

    QString lookupError;
    std::optional<ExcludedPairs> excluded = engine_store::clientExclusions(store, shop->id, &lookupError);
    if (!excluded) {
        store.reportFailure(QStringLiteral("❌ Erreur lors de la vérification d'un client ignoré : ") + lookupError);
        excluded = ExcludedPairs();
    }
    QHash<qint64, qint64> existing;
    if (const auto rows = store.readClientMatches(shop->id, &lookupError)) {
        for (const StoreMatchRow &row : *rows)
            existing.insert(row.wooID, row.cogilogID);
    } else {
        store.reportFailure(QStringLiteral("❌ Erreur lors de la vérification d'une correspondance : ") + lookupError);
    }

    const QList<MatchPair> matches = findClientMatches(*customers, cogilog, *excluded, existing);
    QString insertError;
    if (!engine_store::insertClientMatches(store, shop->id, matches, &insertError)) {
        store.reportFailure(QStringLiteral("❌ Erreur lors de l'ajout de la correspondance : ") + insertError);
        return false;
    }
    console::print(QStringLiteral("✅ Rapprochement terminé."));
    return true;
}
