#pragma once

#include "store/store_rows.h"

#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

// The engine's own reads and writes on the matching store, each one
// statement on the store's connection. Each returns nothing (with error set)
// when the store is closed or the statement fails.
namespace engine_store {

// The excluded pairs of one shop, read once per run.
std::optional<ExcludedPairs> productExclusions(DatabaseManager &store, const QString &storeID, QString *error);
std::optional<ExcludedPairs> clientExclusions(DatabaseManager &store, const QString &storeID, QString *error);
// Every exclusion of every shop, keyed by shop id.
std::optional<QHash<QString, ExcludedPairs>> allProductExclusions(DatabaseManager &store, QString *error);
std::optional<QHash<QString, ExcludedPairs>> allClientExclusions(DatabaseManager &store, QString *error);

// The shop's customers as the client matching reads them.
std::optional<QList<MatchingClient>> shopCustomers(DatabaseManager &store, const QString &storeID, QString *error);

// One insert-or-replace of produits_rapproches.
bool insertProductMatch(DatabaseManager &store, const QString &storeID, const PendingProductMatch &match,
                        QString *error);
// Every match of one run, in one transaction: all of them, or none (the
// rows the shop had before stay) when any statement fails.
bool insertProductMatches(DatabaseManager &store, const QString &storeID, const QList<PendingProductMatch> &matches,
                          QString *error);
bool insertClientMatches(DatabaseManager &store, const QString &storeID, const QList<MatchPair> &matches,
                         QString *error);

} // namespace engine_store
