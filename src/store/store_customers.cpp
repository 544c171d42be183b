#include "store/database_manager.h"

#include "platform/console.h"
#include "records/guest_keys.h"
#include "records/text.h"
#include "records/woo_customer.h"

using sqlite::Statement;

namespace {

const QString noDatabaseLine = QStringLiteral("❌ Erreur : Base de données non disponible");

StoredClient clientFrom(const Statement &s)
{
    return {s.int64(0), s.text(1), s.optionalText(2), s.optionalText(3), s.optionalText(4)};
}

const QString insertClientSQL = QStringLiteral(
    "INSERT OR REPLACE INTO clients_woocommerce (store_id, id, nom, email, telephone, adresse, nom_cle_invite) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
const QString insertClientError = QStringLiteral("Erreur lors de l'insertion du client WooCommerce: ");
const QString saveClientNoShop =
    QStringLiteral("❌ Impossible de sauvegarder le client WooCommerce sans boutique active.");

} // namespace

// The customer's name: first and last name, else the billing company, else "".
static QString customerName(const WooCustomer &customer)
{
    const QString name = text::trimmed(customer.first_name + QLatin1Char(' ') + customer.last_name);
    if (!name.isEmpty())
        return name;
    if (customer.billing.company)
        return text::trimmed(*customer.billing.company);
    return QString();
}

// For a guest (negative id), the name its invoice code is derived from.
static std::optional<QString> guestKeyName(const WooCustomer &customer)
{
    if (customer.id >= 0)
        return std::nullopt;
    return nomClientFrom(customer.first_name, customer.last_name, customer.billing.company.value_or(QString()));
}

qint64 DatabaseManager::insertClientWoo(sqlite::Statement &insert, const WooCustomer &customer, const QString &storeID)
{
    const std::optional<QString> email = customer.email ? customer.email : customer.billing.email;
    insert.bind(1, storeID)
        .bind(2, customer.id)
        .bind(3, customerName(customer))
        .bind(4, email)
        .bind(5, customer.billing.phone)
        .bind(6, customer.billing.address_1)
        .bind(7, guestKeyName(customer));
    insert.run();
    insert.reset();
    return m_db->lastInsertRowId();
}

std::optional<qint64> DatabaseManager::saveClientWoo(const WooCustomer &customer, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return std::nullopt;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveClientNoShop);
        return std::nullopt;
    }
    try {
        Statement insert(*m_db, insertClientSQL);
        return insertClientWoo(insert, customer, current->id);
    } catch (const sqlite::Error &e) {
        reportFailure(insertClientError + e.message());
        return std::nullopt;
    }
}

bool DatabaseManager::saveClientsWoo(const QList<WooCustomer> &customers, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveClientNoShop);
        return false;
    }
    try {
        sqlite::Transaction transaction(*m_db);
        Statement insert(*m_db, insertClientSQL);
        for (const WooCustomer &customer : customers)
            insertClientWoo(insert, customer, current->id);
        transaction.commit();
        return true;
    } catch (const sqlite::Error &e) {
        reportFailure(insertClientError + e.message());
        return false;
    }
}

void DatabaseManager::addClientMatch(qint64 wooID, qint64 cogilogID, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(QStringLiteral("❌ Impossible d'ajouter une correspondance sans boutique active."));
        return;
    }
    try {
        Statement insert(*m_db,
                         QStringLiteral("INSERT OR REPLACE INTO clients_rapproches (store_id, id_woocommerce, "
                                        "id_cogilog) VALUES (?1, ?2, ?3)"));
        insert.bind(1, current->id).bind(2, wooID).bind(3, cogilogID).run();
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("❌ Erreur lors de l'ajout de la correspondance : ") + e.message());
    }
}

QList<StoredClient> DatabaseManager::fetchClientsWoo(const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        reportFailure(noDatabaseLine);
        return {};
    }
    const Shop current = resolveShop(shop);
    if (!current)
        return {};
    try {
        // In customer id order: the unique key of the shop's rows.
        Statement select(*m_db,
                         QStringLiteral("SELECT id, nom, email, telephone, adresse FROM clients_woocommerce "
                                        "WHERE store_id = ?1 ORDER BY id"));
        select.bind(1, current->id);
        QList<StoredClient> rows;
        while (select.step())
            rows.append(clientFrom(select));
        return rows;
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("❌ Erreur lors de la récupération des clients WooCommerce : ") + e.message());
        return {};
    }
}

QList<StoredClient> DatabaseManager::fetchClientsCogilog()
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        reportFailure(noDatabaseLine);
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
        reportFailure(QStringLiteral("❌ Erreur lors de la récupération des clients Cogilog : ") + e.message());
        return {};
    }
}

void DatabaseManager::deleteClientsWoo(const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return;
    }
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
        console::print(QStringLiteral("🗑️ ") + QString::number(m_db->changes())
                       + QStringLiteral(" clients Cogilog supprimés de la base SQLite."));
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("Erreur lors de la suppression des clients Cogilog: ") + e.message());
    }
}

void DatabaseManager::deleteClientMatches(const Shop &shop)
{
    deleteShopRows(store_tables::clientsRapproches, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients rapprochés sans boutique active."),
                   QStringLiteral(" clients rapprochés supprimés de la base SQLite pour "),
                   QStringLiteral("Erreur lors de la suppression des clients rapprochés: "));
}

bool DatabaseManager::isClientWooMatched(qint64 wooID, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    const Shop current = resolveShop(shop);
    if (!current)
        return false;
    qint64 rowWoo = 0;
    qint64 rowCogilog = 0;
    try {
        Statement select(*m_db,
                         QStringLiteral("SELECT id_woocommerce, id_cogilog FROM clients_rapproches WHERE store_id = "
                                        "?1 AND id_woocommerce = ?2 LIMIT 1"));
        select.bind(1, current->id).bind(2, wooID);
        if (!select.step())
            return false;
        rowWoo = select.int64(0);
        rowCogilog = select.int64(1);
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("❌ Erreur lors de la vérification d'une correspondance : ") + e.message());
        return false;
    }
    return !isClientMatchIgnored(current->id, rowWoo, rowCogilog);
}
