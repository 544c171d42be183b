/*
 * Applies the shared staged_rows operations to the customer tables: each function hands on the
 * same customer Kind with its own arguments, and staged_rows does the SQL and the transaction.
 */
#include "store/staged_customer_import.h"

#include "store/staged_rows.h"

namespace staged_customers {

namespace {

const staged_rows::Kind &kind()
{
    // The "-clients" part keeps these staging ids apart from those of the products.
    static const staged_rows::Kind customers{QStringLiteral("\x01staging-clients:"),
                                             QStringLiteral("clients_woocommerce"),
                                             QStringLiteral("clients_rapproches"), QStringLiteral("clients")};
    return customers;
}

} // namespace

WooStoreConfiguration stagingShop(const WooStoreConfiguration &shop)
{
    return staged_rows::stagingShop(kind(), shop);
}

bool commit(DatabaseManager &store, const WooStoreConfiguration &shop, QString *error)
{
    return staged_rows::commit(kind(), store, shop, error);
}

void discard(DatabaseManager &store, const WooStoreConfiguration &shop)
{
    staged_rows::discard(kind(), store, shop);
}

} // namespace staged_customers
