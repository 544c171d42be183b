/*
 * Reads and writes the matching tables of the SQLite store: excluded pairs, shop customers, and
 * product and client matches. The public functions supply SQL and a lambda, and onStore runs that
 * lambda while it holds the store's access, turning an sqlite::Error thrown inside into an empty
 * result plus an error text. Rows are copied into containers before the access ends, so callers
 * hold no live cursor. Writes that need several statements open a sqlite::Transaction inside the
 * lambda. Columns are read by position, so a SELECT list and the reads that follow it must change
 * together.
 */
#include "store/engine_store_io.h"

#include "store/database_manager.h"
#include "store/sqlite_database.h"

#include <type_traits>

namespace engine_store {

namespace {

// Runs body(connection) under the store's lock: its result, or nothing (with
// error set) when the store is closed or a statement fails.
template <typename Body>
auto onStore(DatabaseManager &store, QString *error, Body body)
    -> std::optional<std::invoke_result_t<Body, sqlite::Connection &>>
{
    // Stays in scope until the function returns, so the body, its statements and any rollback
    // finish before the access is given up. A body must therefore return values, not a Statement
    // or a reference into the connection.
    auto access = store.file().access();
    if (!access) {
        if (error)
            *error = storeClosed;
        return std::nullopt;
    }
    // Only sqlite::Error becomes an empty result; another exception type passes through to the
    // caller. On success error is left untouched, so callers must test the result and not the
    // text.
    try {
        return body(*access.db());
    } catch (const sqlite::Error &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

// The SQL must take the shop id as ?1 and select the shop-side id first and the Cogilog id second.
// No exclusions gives an empty set, which differs from the empty optional of a failure.
std::optional<ExcludedPairs> exclusions(DatabaseManager &store, const QString &sql, const QString &storeID,
                                        QString *error)
{
    return onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Statement select(db, sql);
        select.bind(1, storeID);
        ExcludedPairs pairs;
        while (select.step())
            pairs.insert({select.int64(0), select.int64(1)});
        return pairs;
    });
}

std::optional<QHash<QString, ExcludedPairs>> everyExclusion(DatabaseManager &store, const QString &sql, QString *error)
{
    return onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Statement select(db, sql);
        QHash<QString, ExcludedPairs> pairs;
        // The first row of a shop creates its entry, so a shop without exclusions has no key in
        // the hash. Callers must read a missing key as an empty set.
        while (select.step())
            pairs[select.text(0)].insert({select.int64(1), select.int64(2)});
        return pairs;
    });
}

} // namespace

std::optional<ExcludedPairs> productExclusions(DatabaseManager &store, const QString &storeID, QString *error)
{
    return exclusions(store,
                      QStringLiteral("SELECT id_woo, id_cogilog FROM produits_rapproches_ignores WHERE store_id = ?1"),
                      storeID, error);
}

std::optional<ExcludedPairs> clientExclusions(DatabaseManager &store, const QString &storeID, QString *error)
{
    return exclusions(
        store, QStringLiteral("SELECT id_woocommerce, id_cogilog FROM clients_rapproches_ignores WHERE store_id = ?1"),
        storeID, error);
}

std::optional<QHash<QString, ExcludedPairs>> allProductExclusions(DatabaseManager &store, QString *error)
{
    return everyExclusion(store, QStringLiteral("SELECT store_id, id_woo, id_cogilog FROM produits_rapproches_ignores"),
                          error);
}

std::optional<QHash<QString, ExcludedPairs>> allClientExclusions(DatabaseManager &store, QString *error)
{
    return everyExclusion(
        store, QStringLiteral("SELECT store_id, id_woocommerce, id_cogilog FROM clients_rapproches_ignores"), error);
}

std::optional<QList<MatchingClient>> shopCustomers(DatabaseManager &store, const QString &storeID, QString *error)
{
    return onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Statement select(db,
                                 QStringLiteral("SELECT id, nom, email, telephone FROM "
                                                "clients_woocommerce WHERE store_id = ?1"));
        select.bind(1, storeID);
        QList<MatchingClient> rows;
        // Email and telephone keep NULL apart from empty text, while a NULL nom would arrive as a
        // null QString. The query has no ORDER BY, so the row order is not to be relied on.
        while (select.step())
            rows.append({select.int64(0), select.text(1), select.optionalText(2), select.optionalText(3)});
        return rows;
    });
}

namespace {

// Shared by the single, batch and direct inserts. The placeholder numbers must stay in step with
// bindProductMatch: ?2 to ?5 hold the shop side, ?6 to ?9 the Cogilog side.
const QString kInsertProductMatch = QStringLiteral(
    "INSERT OR REPLACE INTO produits_rapproches (store_id, id_woo, nom_woo, code_woo, prix_woo, id_cogilog, "
    "nom_cogilog, code_cogilog, prix_cogilog) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");

void bindProductMatch(sqlite::Statement &insert, const QString &storeID, const PendingProductMatch &match)
{
    insert.bind(1, storeID)
        .bind(2, match.woo.id)
        .bind(3, match.woo.nom)
        .bind(4, match.woo.code)
        .bind(5, match.woo.prix)
        .bind(6, match.cogilog.id)
        .bind(7, match.cogilog.nom)
        .bind(8, match.cogilog.code)
        .bind(9, match.cogilog.prix);
}

// Runs one prepared statement once per row inside one transaction.
template <typename Row, typename Bind>
bool insertAll(DatabaseManager &store, const QString &sql, const QList<Row> &rows, QString *error, Bind bind)
{
    // An empty list succeeds without opening the store, so true here does not show that the store
    // is available.
    if (rows.isEmpty())
        return true;
    const std::optional<bool> done = onStore(store, error, [&](sqlite::Connection &db) {
        // Declared before the statement, so on an exception the statement is finalized first and
        // the transaction rolls back after it. For instance, if the third of five rows fails, the
        // first two are undone and onStore returns nothing.
        sqlite::Transaction transaction(db);
        sqlite::Statement insert(db, sql);
        for (const Row &row : rows) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before bind. On the first row it changes nothing.
            insert.reset();
            bind(insert, row);
            insert.run();
        }
        transaction.commit();
        return true;
    });
    // The body returns only true, so having a value is the whole answer; failure arrives as an
    // empty optional.
    return done.has_value();
}

} // namespace

bool insertProductMatches(DatabaseManager &store, const QString &storeID, const QList<PendingProductMatch> &matches,
                          QString *error)
{
    return insertAll(store, kInsertProductMatch, matches, error,
                     [&storeID](sqlite::Statement &insert, const PendingProductMatch &match) {
                         bindProductMatch(insert, storeID, match);
                     });
}

bool insertClientMatches(DatabaseManager &store, const QString &storeID, const QList<MatchPair> &matches,
                         QString *error)
{
    return insertAll(store,
                     QStringLiteral("INSERT OR REPLACE INTO clients_rapproches (store_id, id_woocommerce, id_cogilog) "
                                    "VALUES (?1, ?2, ?3)"),
                     matches, error, [&storeID](sqlite::Statement &insert, const MatchPair &match) {
                         insert.bind(1, storeID).bind(2, match.wooID).bind(3, match.cogilogID);
                     });
}

bool insertProductMatch(DatabaseManager &store, const QString &storeID, const PendingProductMatch &match,
                        QString *error)
{
    // No Transaction is needed, since SQLite applies a single statement entirely or not at all.
    const std::optional<bool> inserted = onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Statement insert(db, kInsertProductMatch);
        bindProductMatch(insert, storeID, match);
        insert.run();
        return true;
    });
    return inserted.has_value();
}

std::optional<std::optional<MatchingProduct>> cogilogProduct(DatabaseManager &store, qint64 cogilogID, QString *error)
{
    // The return type is spelled out because the two returns differ in type, and it gives the
    // result two levels. An unknown id yields a filled outer optional holding an empty inner one;
    // a closed store or failed statement leaves the outer one empty.
    return onStore(store, error, [&](sqlite::Connection &db) -> std::optional<MatchingProduct> {
        sqlite::Statement select(db,
                                 QStringLiteral("SELECT id, nom, code, prix FROM produits_cogilog "
                                                "WHERE id = ?1 LIMIT 1"));
        select.bind(1, cogilogID);
        if (!select.step())
            return std::nullopt;
        return MatchingProduct{select.int64(0), select.text(1), select.optionalText(2), select.real(3)};
    });
}

bool insertDirectProductMatch(DatabaseManager &store, const QString &storeID, const PendingProductMatch &match,
                              QString *error)
{
    const std::optional<bool> inserted = onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Transaction transaction(db);
        sqlite::Statement insert(db, kInsertProductMatch);
        bindProductMatch(insert, storeID, match);
        insert.run();
        // Matching no row is still a success, so a pair that was not excluded goes through the
        // same path. Were the two writes committed apart, a failure here could leave the pair both
        // matched and excluded.
        sqlite::Statement remove(db,
                                 QStringLiteral("DELETE FROM produits_rapproches_ignores WHERE "
                                                "store_id = ?1 AND id_woo = ?2 AND id_cogilog = ?3"));
        remove.bind(1, storeID).bind(2, match.woo.id).bind(3, match.cogilog.id);
        remove.run();
        transaction.commit();
        return true;
    });
    return inserted.has_value();
}

namespace {

bool hasColumn(sqlite::Connection &db, const QString &table, const QString &column)
{
    try {
        sqlite::Statement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        while (info.step()) {
            // In table_info rows, column 1 holds the column's name. The type is asked before
            // text(), because a conversion may change what SQLite reports as the type.
            if (info.columnCount() >= 2 && info.isText(1) && info.text(1) == column)
                return true;
        }
    } catch (const sqlite::Error &) { }
    return false;
}

} // namespace

std::optional<QList<ClientMatchDetail>> clientMatchDetails(DatabaseManager &store, const QString &storeID,
                                                           QString *error)
{
    return onStore(store, error, [&](sqlite::Connection &db) {
        // A failed lookup counts as a missing column. If the cause was damage, the connection is
        // already marked and the SELECT below throws, so the failure still reaches the caller.
        const bool guestNames = hasColumn(db, store_tables::clientsWooCommerce, kGuestNameColumn);
        // NULL stands in for a missing guest name column, so the list keeps nine columns and c.id
        // stays at index 5 either way. The inner joins drop a match whose client is absent on
        // either side; Cogilog clients are joined by id alone, without the shop.
        sqlite::Statement select(
            db,
            QStringLiteral("SELECT w.id, w.nom, w.email, w.telephone, %1, c.id, c.nom, c.email, c.code "
                           "FROM clients_rapproches r "
                           "JOIN clients_woocommerce w ON w.store_id = r.store_id AND w.id = r.id_woocommerce "
                           "JOIN clients_cogilog c ON c.id = r.id_cogilog WHERE r.store_id = ?1")
                .arg(guestNames ? QStringLiteral("w.") + kGuestNameColumn : QStringLiteral("NULL")));
        select.bind(1, storeID);
        QList<ClientMatchDetail> rows;
        while (select.step())
            rows.append({select.int64(0), select.text(1), select.optionalText(2), select.optionalText(3),
                         select.optionalText(4), select.int64(5), select.text(6), select.optionalText(7),
                         select.text(8)});
        return rows;
    });
}

} // namespace engine_store
