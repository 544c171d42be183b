/*
 * Replaces a shop's stored WooCommerce customers with a staged set in one transaction. Rows saved
 * under the configuration from stagingShop() carry a prefixed store id, which keeps them apart
 * from the shop's own. commit() then moves them to the real id, while discard() deletes them.
 */
#include "matching/staged_customer_import.h"

#include "matching/database_manager.h"
#include "platform/console.h"

namespace staged_customers {

namespace {

// Shop "7" is staged as this prefix followed by "7"; a real id must not start with it, or
// isStagingID() would match.
const QString prefix = QStringLiteral("\x01staging-clients:");

QString stagingID(const QString &storeID)
{
    return prefix + storeID;
}

} // namespace

WooStoreConfiguration stagingShop(const WooStoreConfiguration &shop)
{
    WooStoreConfiguration staged = shop;
    staged.id = stagingID(shop.id);
    return staged;
}

bool isStagingID(const QString &storeID)
{
    return storeID.startsWith(prefix);
}

bool commit(DatabaseManager &store, const WooStoreConfiguration &shop, QString *error)
{
    DatabaseManager::Access access = store.access();
    if (!access) {
        if (error)
            *error = QStringLiteral("base SQLite non disponible");
        return false;
    }
    try {
        // If a statement throws, this guard rolls back before the catch runs, so old and staged
        // rows both stay.
        sqlite::Transaction transaction(*access.db());
        sqlite::Statement customers(*access.db(), QStringLiteral("DELETE FROM clients_woocommerce WHERE store_id = ?"));
        customers.bind(1, shop.id).run();
        sqlite::Statement matches(*access.db(), QStringLiteral("DELETE FROM clients_rapproches WHERE store_id = ?"));
        matches.bind(1, shop.id).run();
        // The old rows are deleted first, so the two sets never mix. With nothing staged, this
        // changes no row and the shop ends up without customers.
        sqlite::Statement move(*access.db(),
                               QStringLiteral("UPDATE clients_woocommerce SET store_id = ? WHERE store_id = ?"));
        move.bind(1, shop.id).bind(2, stagingID(shop.id)).run();
        transaction.commit();
        return true;
    } catch (const sqlite::Error &e) {
        console::print(QStringLiteral("❌ Erreur lors du remplacement des clients WooCommerce : ") + e.message());
        if (error)
            *error = e.message();
        return false;
    }
}

void discard(DatabaseManager &store, const WooStoreConfiguration &shop)
{
    DatabaseManager::Access access = store.access();
    if (!access)
        return;
    try {
        sqlite::Statement remove(*access.db(), QStringLiteral("DELETE FROM clients_woocommerce WHERE store_id = ?"));
        remove.bind(1, stagingID(shop.id)).run();
    } catch (const sqlite::Error &e) {
        // A failure is only printed, so the caller is not told that staged rows remain.
        console::print(QStringLiteral("❌ Erreur lors de la suppression des clients WooCommerce : ") + e.message());
    }
}

} // namespace staged_customers
