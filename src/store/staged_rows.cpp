/*
 * Stages a shop's rows in the same table as its live ones, told apart only by a prefixed store id.
 * A caller writes under the id from stagingShop(), then calls commit() or discard() with the
 * original shop, from which the same staging id is derived again; passing the staging shop would
 * add the prefix twice. Table names are put into the SQL text because SQLite cannot bind names,
 * while ids are bound as values.
 */
#include "store/staged_rows.h"

#include "platform/console.h"
#include "store/database_manager.h"

namespace staged_rows {

namespace {

QString stagingID(const Kind &kind, const QString &storeID)
{
    return kind.prefix + storeID;
}

// Runs body on the store's connection; a failure prints its line (and gives
// its text) and ends the body's transaction, if it had one.
template <typename Body>
bool onStore(DatabaseManager &store, const QString &failureLine, QString *error, Body body)
{
    StoreFile::Access access = store.file().access();
    if (!access) {
        if (error)
            *error = QStringLiteral("base SQLite non disponible");
        return false;
    }
    try {
        body(*access.db());
        return true;
    } catch (const sqlite::Error &e) {
        console::print(failureLine + e.message());
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace

WooStoreConfiguration stagingShop(const Kind &kind, const WooStoreConfiguration &shop)
{
    WooStoreConfiguration staged = shop;
    staged.id = stagingID(kind, shop.id);
    return staged;
}

QString shopIDOf(const QString &storeID)
{
    // Every kind's prefix begins with this mark and ends with ':'.
    static const QString mark = QStringLiteral("\x01staging");
    if (!storeID.startsWith(mark))
        return storeID;
    // The first ':' after the mark ends the prefix, so a shop id with colons of its own comes back
    // whole: "\x01staging-clients:a:b" gives "a:b".
    const qsizetype colon = storeID.indexOf(QLatin1Char(':'), mark.size());
    return colon < 0 ? storeID : storeID.mid(colon + 1);
}

bool commit(const Kind &kind, DatabaseManager &store, const WooStoreConfiguration &shop, QString *error)
{
    const QString line = QStringLiteral("❌ Erreur lors du remplacement des %1 WooCommerce : ").arg(kind.rowsName);
    return onStore(store, line, error, [&](sqlite::Connection &db) {
        sqlite::Transaction transaction(db);
        // The old rows must go before the move: afterwards the staged rows carry the shop's id too
        // and this DELETE would take them. With nothing staged, the shop ends up without rows and
        // the result is still true.
        sqlite::Statement rows(db, QStringLiteral("DELETE FROM %1 WHERE store_id = ?").arg(kind.rowsTable));
        rows.bind(1, shop.id).run();
        sqlite::Statement matches(db, QStringLiteral("DELETE FROM %1 WHERE store_id = ?").arg(kind.matchesTable));
        matches.bind(1, shop.id).run();
        sqlite::Statement move(db, QStringLiteral("UPDATE %1 SET store_id = ? WHERE store_id = ?").arg(kind.rowsTable));
        move.bind(1, shop.id).bind(2, stagingID(kind, shop.id)).run();
        transaction.commit();
    });
}

void discard(const Kind &kind, DatabaseManager &store, const WooStoreConfiguration &shop)
{
    const QString line = QStringLiteral("❌ Erreur lors de la suppression des %1 WooCommerce : ").arg(kind.rowsName);
    onStore(store, line, nullptr, [&](sqlite::Connection &db) {
        sqlite::Statement remove(db, QStringLiteral("DELETE FROM %1 WHERE store_id = ?").arg(kind.rowsTable));
        remove.bind(1, stagingID(kind, shop.id)).run();
    });
}

void discardAll(const Kind &kind, DatabaseManager &store)
{
    const QString line = QStringLiteral("❌ Erreur lors de la suppression des %1 WooCommerce : ").arg(kind.rowsName);
    onStore(store, line, nullptr, [&](sqlite::Connection &db) {
        // Comparing the first characters as plain text leaves the other kind alone: the product
        // prefix has 9 characters, and the ninth of a customer staging id is '-', not ':'.
        sqlite::Statement remove(db,
                                 QStringLiteral("DELETE FROM %1 WHERE substr(store_id, 1, ?) = ?").arg(kind.rowsTable));
        remove.bind(1, qint64(kind.prefix.size())).bind(2, kind.prefix).run();
    });
}

} // namespace staged_rows
