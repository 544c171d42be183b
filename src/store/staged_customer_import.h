#pragma once

#include "records/store_configuration.h"

#include <QString>

class DatabaseManager;

// A shop's customers are read into the store under a staging shop id, so the
// customers and client matches stored for the shop stay as they are until
// every page has been read: then one transaction replaces the shop's
// customers with the staged ones and drops its client matches (the matching
// that follows records them again). A read that failed only discards its
// staged rows. The shop's exclusions are never touched.
namespace staged_customers {

// The shop the reader writes under: the same shop with a staging id.
WooStoreConfiguration stagingShop(const WooStoreConfiguration &shop);

// Replaces the shop's customers with those staged for it and deletes the
// shop's client matches, all or nothing. False (with error) when nothing
// changed.
bool commit(DatabaseManager &store, const WooStoreConfiguration &shop, QString *error = nullptr);
// Deletes the customers staged for the shop.
void discard(DatabaseManager &store, const WooStoreConfiguration &shop);

} // namespace staged_customers
