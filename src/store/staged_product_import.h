#pragma once

#include "records/store_configuration.h"

#include <QString>

class DatabaseManager;

// A shop's products are read into the store under a staging shop id, so the
// rows stored for the shop stay as they are until the read has completed:
// then one transaction replaces the shop's products with the staged ones and
// drops its matches (the matching that follows records them again). A read
// that failed only discards its staged rows.
namespace staged_products {

// The shop the reader writes under: the same shop with a staging id.
WooStoreConfiguration stagingShop(const WooStoreConfiguration &shop);

// Replaces the shop's products with those staged for it and deletes the
// shop's matches, all or nothing. False (with error) when nothing changed.
bool commit(DatabaseManager &store, const WooStoreConfiguration &shop, QString *error = nullptr);
// Deletes the rows staged for the shop.
void discard(DatabaseManager &store, const WooStoreConfiguration &shop);
// Deletes every staged row (left by an interrupted read).
void discardAll(DatabaseManager &store);

} // namespace staged_products
