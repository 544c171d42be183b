#pragma once

#include "matching/product_matching.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

// The name as the client matching compares it: without diacritics, lower
// case, only a to z, 0 to 9 and blanks kept (blanks neither collapsed nor trimmed).
QString foldedClientName(const QString &name);
// Only the digits 0 to 9 of a phone.
QString phoneDigits(const QString &phone);

// The matches to store for one shop, in the order they are to be stored:
// first by identical e-mail, then by identical phone digits, then, for the
// customers still without a match, by the most similar name scoring above
// 0.8 (the earlier Cogilog client winning a tie). An empty e-mail or a phone
// without digits matches nothing. existing holds the shop's matches stored
// before the call (customer id to Cogilog id). Prints the e-mail and phone
// lines. The name pass is spread over worker threads.
QList<MatchPair> findClientMatches(const QList<MatchingClient> &shop, const QList<MatchingClient> &cogilog,
                                   const ExcludedPairs &excluded, const QHash<qint64, qint64> &existing = {});

// The client matching of one shop against the store. The matches are written
// together: a failed write leaves the stored matches as they were, and the
// result is false then, and when the run could not start.
bool matchClients(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shop = std::nullopt);
