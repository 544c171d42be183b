/*
 * Stores, reads and deletes the client rows of the WooCommerce and Cogilog tables and the pairs
 * that link one to the other. WooCommerce clients and pairs belong to a shop, whose id limits the
 * SQL through store_id, while Cogilog clients are read and deleted without one. addClientMatch
 * writes a pair; isClientWooMatched later looks it up and also asks whether it is ignored. SQL
 * errors caught here end as a printed line and, where there is a result, an empty or false one, so
 * a caller cannot tell a failure from an absence of data.
 */
#include "matching/database_manager.h"

#include "platform/console.h"

using sqlite::Statement;

namespace {

const QString noDatabaseLine = QStringLiteral("❌ Erreur : Base de données non disponible");

// The column numbers tie this to its queries: both selects must list id, nom, email, telephone,
// adresse in that order, or values land in the wrong fields.
StoredClient clientFrom(const Statement &s)
{
    return {s.int64(0), s.text(1), s.optionalText(2), s.optionalText(3), s.optionalText(4)};
}

} // namespace

// The caller is not told when the pair was not stored: a missing database returns silently, a
// missing shop or an SQL error only prints a line.
void DatabaseManager::addClientMatch(qint64 wooID, qint64 cogilogID, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    const Shop current = resolveShop(shop);
    if (!current) {
        console::print(QStringLiteral("❌ Impossible d'ajouter une correspondance sans boutique active."));
        return;
    }
    try {
        // OR REPLACE deletes a row that clashes on a unique key before inserting, so storing the
        // same pair again raises no uniqueness error.
        Statement insert(*m_db, QStringLiteral("INSERT OR REPLACE INTO clients_rapproches (store_id, id_woocommerce, "
                                               "id_cogilog) VALUES (?1, ?2, ?3)"));
        // The numbers follow the column list: shop 2, WooCommerce client 15 and Cogilog client 40
        // give the row (2, 15, 40).
        insert.bind(1, current->id).bind(2, wooID).bind(3, cogilogID).run();
    } catch (const sqlite::Error &e) {
        console::print(QStringLiteral("❌ Erreur lors de l'ajout de la correspondance : ") + e.message());
    }
}

// An empty list can mean no database, no resolved shop, no rows or an SQL error; the unresolved
// shop prints nothing here.
QList<StoredClient> DatabaseManager::fetchClientsWoo(const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        console::print(noDatabaseLine);
        return {};
    }
    const Shop current = resolveShop(shop);
    if (!current)
        return {};
    try {
        // In customer id order: the unique key of the shop's rows.
        Statement select(*m_db, QStringLiteral("SELECT id, nom, email, telephone, adresse FROM clients_woocommerce "
                                               "WHERE store_id = ?1 ORDER BY id"));
        select.bind(1, current->id);
        // Local to the try block, so an error partway drops the rows already read: the caller gets
        // the whole list or an empty one.
        QList<StoredClient> rows;
        while (select.step())
            rows.append(clientFrom(select));
        return rows;
    } catch (const sqlite::Error &e) {
        console::print(QStringLiteral("❌ Erreur lors de la récupération des clients WooCommerce : ") + e.message());
        return {};
    }
}

QList<StoredClient> DatabaseManager::fetchClientsCogilog()
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        console::print(noDatabaseLine);
        return {};
    }
    try {
        Statement select(*m_db,
                         QStringLiteral("SELECT id, nom, email, telephone, adresse FROM clients_cogilog ORDER BY id"));
        QList<StoredClient> rows;
        while (select.step())
            rows.append(clientFrom(select));
        return rows;
    } catch (const sqlite::Error &e) {
        console::print(QStringLiteral("❌ Erreur lors de la récupération des clients Cogilog : ") + e.message());
        return {};
    }
}

void DatabaseManager::deleteClientsWoo(const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return;
    }
    // The shop is handed over as given, not resolved here, along with the texts for the messages.
    deleteShopRows(store_tables::clientsWooCommerce, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients WooCommerce sans boutique active."),
                   QStringLiteral(" clients WooCommerce supprimés de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des clients WooCommerce : "));
}

void DatabaseManager::deleteAllClientsCogilog()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    try {
        m_db->exec(QStringLiteral("DELETE FROM clients_cogilog"));
        // changes() concerns the latest statement on the connection, so it is read right after the
        // delete, still under the lock.
        console::print(QStringLiteral("🗑️ ") + QString::number(m_db->changes())
                       + QStringLiteral(" clients Cogilog supprimés de la base SQLite."));
    } catch (const sqlite::Error &e) {
        console::print(QStringLiteral("Erreur lors de la suppression des clients Cogilog: ") + e.message());
    }
}

void DatabaseManager::deleteClientMatches(const Shop &shop)
{
    deleteShopRows(store_tables::clientsRapproches, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients rapprochés sans boutique active."),
                   QStringLiteral(" clients rapprochés supprimés de la base SQLite pour "),
                   QStringLiteral("Erreur lors de la suppression des clients rapprochés: "));
}

// False also covers the cases where nothing could be checked: no database, no shop or an SQL
// error.
bool DatabaseManager::isClientWooMatched(qint64 wooID, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    const Shop current = resolveShop(shop);
    if (!current)
        return false;
    // Declared outside the try block so that the ids outlive the statement, which is gone before
    // the ignore check starts.
    qint64 rowWoo = 0;
    qint64 rowCogilog = 0;
    try {
        Statement select(*m_db, QStringLiteral("SELECT id_woocommerce, id_cogilog FROM clients_rapproches WHERE store_id = "
                                               "?1 AND id_woocommerce = ?2 LIMIT 1"));
        select.bind(1, current->id).bind(2, wooID);
        if (!select.step())
            return false;
        rowWoo = select.int64(0);
        rowCogilog = select.int64(1);
    } catch (const sqlite::Error &e) {
        console::print(QStringLiteral("❌ Erreur lors de la vérification d'une correspondance : ") + e.message());
        return false;
    }
    // A stored pair is not enough: if (15, 40) is found but ignored for this shop, client 15
    // counts as unmatched.
    return !isClientMatchIgnored(current->id, rowWoo, rowCogilog);
}
