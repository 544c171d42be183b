#pragma once

// What the product and customer staging share: a shop's rows read under a
// staging shop id, then moved over the shop's own rows (with its matches
// dropped) in one transaction, or discarded.

#include "records/store_configuration.h"

#include <QString>

class DatabaseManager;

namespace staged_rows {

struct Kind {
    QString prefix;       // begins the staging ids of this kind
    QString rowsTable;    // the shop records
    QString matchesTable; // the shop's matches, dropped with the old rows
    QString rowsName;     // "produits", "clients": for the console lines
};

WooStoreConfiguration stagingShop(const Kind &kind, const WooStoreConfiguration &shop);
// The shop id a store id stands for: the id itself, or the shop of a staging
// id of any kind (for console lines, which never show a staging id).
QString shopIDOf(const QString &storeID);
bool commit(const Kind &kind, DatabaseManager &store, const WooStoreConfiguration &shop, QString *error);
void discard(const Kind &kind, DatabaseManager &store, const WooStoreConfiguration &shop);
void discardAll(const Kind &kind, DatabaseManager &store);

} // namespace staged_rows
