/*
 * Turns WooCommerce customers into rows of clients_woocommerce, and reads, counts and deletes
 * those rows shop by shop. Both ways of saving end in insertClientWoo, which fills a prepared
 * statement and lets SQLite errors pass to its caller; the public methods catch them and answer
 * with an empty or false result. replacePage holds the store's lock while it calls the other
 * methods, which take it again; that works because the mutex is recursive.
 */
#include "store/store_customers.h"

#include "platform/console.h"
#include "records/guest_keys.h"
#include "records/text.h"
#include "records/woo_customer.h"

using sqlite::Statement;

namespace {

const QString noDatabaseLine = QStringLiteral("❌ Erreur : Base de données non disponible");

StoredClient clientFrom(const Statement &s)
{
    // Columns are counted from 0, while bind counts from 1; a query read with this must select the
    // five columns in this order.
    return {s.int64(0), s.text(1), s.optionalText(2), s.optionalText(3), s.optionalText(4)};
}

// OR REPLACE lets a customer be saved again: the row that holds the same unique key is replaced
// instead of raising a constraint error.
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
    // Trimming removes the joining space when a part is missing: "" and "Léa" give "Léa", and two
    // empty parts give "", which leads on to the company.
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

// The caller holds the store's lock, prepares the statement from insertClientSQL and catches
// sqlite::Error. The reset lets one statement serve a whole list. The result is SQLite's rowid,
// read before another insert on this connection can change it.
qint64 ShopCustomers::insertClientWoo(sqlite::Connection &db, Statement &insert, const WooCustomer &customer,
                                      const QString &storeID)
{
    // The billing email is used only when the customer's own is absent; one that is present but
    // empty is kept.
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
    return db.lastInsertRowId();
}

// Opens no transaction, so a call from replacePage becomes part of the page's own. An SQLite error
// ends as nullopt, not as an exception, and replacePage tests for that.
std::optional<qint64> ShopCustomers::saveClientWoo(const WooCustomer &customer, const Shop &shop)
{
    auto access = m_file.connection();
    if (!access)
        return std::nullopt;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveClientNoShop);
        return std::nullopt;
    }
    try {
        Statement insert(*access.db(), insertClientSQL);
        return insertClientWoo(*access.db(), insert, customer, current->id);
    } catch (const sqlite::Error &e) {
        reportFailure(insertClientError + e.message());
        return std::nullopt;
    }
}

bool ShopCustomers::saveClientsWoo(const QList<WooCustomer> &customers, const Shop &shop)
{
    auto access = m_file.connection();
    if (!access)
        return false;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveClientNoShop);
        return false;
    }
    try {
        // An insert that throws leaves this block before the commit, so no customer of the list
        // stays stored. An empty list still commits and returns true.
        sqlite::Transaction transaction(*access.db());
        Statement insert(*access.db(), insertClientSQL);
        for (const WooCustomer &customer : customers)
            insertClientWoo(*access.db(), insert, customer, current->id);
        transaction.commit();
        return true;
    } catch (const sqlite::Error &e) {
        reportFailure(insertClientError + e.message());
        return false;
    }
}

QList<StoredClient> ShopCustomers::fetchClientsWoo(const Shop &shop)
{
    auto access = m_file.connection();
    if (!access) {
        reportFailure(noDatabaseLine);
        return {};
    }
    const Shop current = resolveShop(shop);
    if (!current)
        return {};
    try {
        // In customer id order: the unique key of the shop's rows.
        Statement select(*access.db(),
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

void ShopCustomers::deleteClientsWoo(const Shop &shop)
{
    if (!m_file.connection()) {
        reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return;
    }
    deleteShopRows(store_tables::clientsWooCommerce, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients WooCommerce sans boutique active."),
                   QStringLiteral(" clients WooCommerce supprimés de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des clients WooCommerce : "));
}

qint64 ShopCustomers::countClientsWoo(const Shop &shop)
{
    return countShopRows(store_tables::clientsWooCommerce, shop,
                         QStringLiteral("❌ Erreur lors du comptage des clients WooCommerce : "));
}

ShopCustomers::PageSaving ShopCustomers::replacePage(const QList<WooCustomer> &customers, const Shop &shop,
                                                     bool replaceStored)
{
    // Unlike connection(), access() also refuses a file found damaged during the run, so that case
    // ends as Unavailable before anything is tried.
    auto access = m_file.access();
    if (!access)
        return {PageSaving::Status::Unavailable, {}};
    try {
        sqlite::Transaction transaction(*access.db());
        // For the first page only: with true on page 2, the rows that page 1 has just committed
        // would be deleted.
        if (replaceStored)
            deleteClientsWoo(shop);
        for (const WooCustomer &customer : customers) {
            // Rolled back with the transaction: the shop keeps what it had
            // stored (the failed insert has said why).
            if (!saveClientWoo(customer, shop))
                return {PageSaving::Status::NotSaved, {}};
        }
        console::print(QStringLiteral("✅ Clients WooCommerce sauvegardés dans SQLite."));
        transaction.commit();
        return {PageSaving::Status::Saved, {}};
    } catch (const sqlite::Error &error) {
        console::print(QStringLiteral("❌ Erreur lors de l'enregistrement des clients WooCommerce : ")
                       + error.message());
        return {PageSaving::Status::Failed, error.message()};
    }
}
