/*
 * Settles which shop an operation applies to, and deletes or counts that shop's rows in a table
 * named by the caller. Both operations take the connection first, then the shop, then run one
 * statement with the shop id bound.
 */
#include "store/store_repository.h"

#include "app/app_settings.h"
#include "platform/console.h"
#include "store/staged_rows.h"

using sqlite::Statement;

StoreShops StoreShops::of(const AppSettings &settings)
{
    // The callbacks keep this pointer, so the settings object must outlive every copy of the
    // StoreShops returned.
    const AppSettings *source = &settings;
    return StoreShops{[source] { return source->snapshot().activeStore(); },
                      [source] { return source->snapshot().wooStores; }};
}

std::optional<WooStoreConfiguration> StoreShops::resolve(const std::optional<WooStoreConfiguration> &shop) const
{
    if (shop)
        return shop;
    // activeShop may be unset; calling an empty std::function would throw.
    return activeShop ? activeShop() : std::nullopt;
}

void StoreRepository::deleteShopRows(const QString &table, const Shop &shop, const QString &noShopText,
                                     const QString &successText, const QString &errorText)
{
    auto access = m_file.connection();
    if (!access)
        return;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(noShopText);
        return;
    }
    try {
        // SQL cannot bind a table name, so it is put into the text; callers pass the constants of
        // store_tables.
        Statement remove(*access.db(), QStringLiteral("DELETE FROM %1 WHERE store_id = ?1").arg(table));
        remove.bind(1, current->id).run();
        console::print(QStringLiteral("🗑️ ") + QString::number(access.db()->changes()) + successText
                       + staged_rows::shopIDOf(current->id) + QStringLiteral("."));
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
    }
}

// A result of 0 can also mean a closed store, no shop or a failed read.
qint64 StoreRepository::countShopRows(const QString &table, const Shop &shop, const QString &errorText)
{
    auto access = m_file.connection();
    if (!access)
        return 0;
    const Shop current = resolveShop(shop);
    if (!current)
        return 0;
    try {
        Statement count(*access.db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE store_id = ?1").arg(table));
        count.bind(1, current->id);
        return count.step() ? count.int64(0) : 0;
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
        return 0;
    }
}
