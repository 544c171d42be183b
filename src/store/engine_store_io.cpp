#include "store/engine_store_io.h"

#include "store/database_manager.h"
#include "store/sqlite_database.h"

#include <type_traits>

namespace engine_store {

namespace {

const QString kStoreClosed = QStringLiteral("base SQLite non disponible");

// Runs body(connection) under the store's lock: its result, or nothing (with
// error set) when the store is closed or a statement fails.
template <typename Body>
auto onStore(DatabaseManager &store, QString *error, Body body)
    -> std::optional<std::invoke_result_t<Body, sqlite::Connection &>>
{
    auto access = store.file().access();
    if (!access) {
        if (error)
            *error = kStoreClosed;
        return std::nullopt;
    }
    try {
        return body(*access.db());
    } catch (const sqlite::Error &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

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
        while (select.step())
            rows.append({select.int64(0), select.text(1), select.optionalText(2), select.optionalText(3)});
        return rows;
    });
}

namespace {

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
    if (rows.isEmpty())
        return true;
    const std::optional<bool> done = onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Transaction transaction(db);
        sqlite::Statement insert(db, sql);
        for (const Row &row : rows) {
            insert.reset();
            bind(insert, row);
            insert.run();
        }
        transaction.commit();
        return true;
    });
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
    const std::optional<bool> inserted = onStore(store, error, [&](sqlite::Connection &db) {
        sqlite::Statement insert(db, kInsertProductMatch);
        bindProductMatch(insert, storeID, match);
        insert.run();
        return true;
    });
    return inserted.has_value();
}

} // namespace engine_store
