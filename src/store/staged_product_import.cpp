/*
 * Applies the shared staged_rows operations to the product tables, handing the same product Kind
 * to each call; discardAll() works on the prefix alone and needs no shop.
 */
#include "store/staged_product_import.h"

#include "store/staged_rows.h"

namespace staged_products {

namespace {

const staged_rows::Kind &kind()
{
    // The ':' directly after "staging" keeps discardAll() off the customers' ids, which go on with
    // "-clients:".
    static const staged_rows::Kind products{QStringLiteral("\x01staging:"), QStringLiteral("produits_woocommerce"),
                                            QStringLiteral("produits_rapproches"), QStringLiteral("produits")};
    return products;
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

void discardAll(DatabaseManager &store)
{
    staged_rows::discardAll(kind(), store);
}

} // namespace staged_products
