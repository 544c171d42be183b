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

// The error text of an operation that found the store closed.
inline const QString storeClosed = QStringLiteral("base SQLite non disponible");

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

// The Cogilog product of an id in the copy: none when the copy has no such
// product.
std::optional<std::optional<MatchingProduct>> cogilogProduct(DatabaseManager &store, qint64 cogilogID, QString *error);
// A match of one shop product with one Cogilog product and the end of the
// pair's exclusion, in one transaction: both, or neither.
bool insertDirectProductMatch(DatabaseManager &store, const QString &storeID, const PendingProductMatch &match,
                              QString *error);

// One client match of a shop with both sides' records, as the
// code-replacement rows read them.
struct ClientMatchDetail {
    qint64 wooID = 0;
    QString wooNom;
    std::optional<QString> wooEmail;
    std::optional<QString> wooTelephone;
    // A guest's name key, when the store keeps it.
    std::optional<QString> guestName;
    qint64 cogilogID = 0;
    QString cogilogNom;
    std::optional<QString> cogilogEmail;
    QString cogilogCode;
};
std::optional<QList<ClientMatchDetail>> clientMatchDetails(DatabaseManager &store, const QString &storeID,
                                                           QString *error);

} // namespace engine_store
