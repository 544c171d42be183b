/*
 * Keeps the links between WooCommerce and Cogilog clients and products, and the pairs marked as
 * ignored. A link and an ignore mark live in separate tables, so ignoring hides a link without
 * deleting it. The lookups by id read the link first, then ask isClientMatchIgnored or
 * isProductMatchIgnored about exactly that shop and pair, taking the store's recursive lock a
 * second time. Many client and product methods differ only in the table and column names they hand
 * to a shared method, and those names must belong together.
 */
#include "store/store_matches.h"

#include "records/matches.h"

#include <QSet>

using sqlite::Statement;

namespace {

// A match table's rows of one shop, or of every shop when storeID is absent.
QString shopRowsQuery(const QString &select, const std::optional<QString> &storeID, const QString &orderBy)
{
    // The select text must end at its table name, because the clauses are appended to it. With a
    // shop, the product query ends in "WHERE store_id = ?1 ORDER BY store_id, id_woo"; without
    // one, it has no WHERE and covers every shop.
    QString sql = select;
    if (storeID)
        sql += QStringLiteral(" WHERE store_id = ?1");
    return sql + QStringLiteral(" ORDER BY ") + orderBy;
}

// Binds ?1 exactly when shopRowsQuery has put it in the text, so both must be given the same
// storeID. The lambda keeps a reference to the caller's value and must not outlive it.
auto bindShopIfGiven(const std::optional<QString> &storeID)
{
    return [&storeID](Statement &select) {
        if (storeID)
            select.bind(1, *storeID);
    };
}

} // namespace

// Looks for the exact triple of shop, WooCommerce id and Cogilog id: with only (A, 5, 90) stored,
// (A, 5, 91) is not ignored. A closed store or a failed query also answers false, so the link then
// counts as in force.
bool StoreMatches::isMatchIgnored(const QString &table, const QString &wooColumn, const QString &storeID, qint64 wooID,
                                  qint64 cogilogID, const QString &errorText)
{
    auto access = m_file.connection();
    if (!access)
        return false;
    try {
        // Table and column names cannot be SQL parameters, so arg() puts them into the text; they
        // must be fixed names from the code, while the values go through ?1 to ?3.
        Statement count(*access.db(),
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE store_id = ?1 AND %2 = ?2 AND id_cogilog = ?3")
                            .arg(table, wooColumn));
        count.bind(1, storeID).bind(2, wooID).bind(3, cogilogID);
        return count.step() && count.int64(0) > 0;
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
        return false;
    }
}

// The WooCommerce id column is id_woocommerce in the client tables but id_woo in the product
// tables.
bool StoreMatches::isClientMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID)
{
    return isMatchIgnored(store_tables::clientsRapprochesIgnores, QStringLiteral("id_woocommerce"), storeID, wooID,
                          cogilogID, QStringLiteral("❌ Erreur lors de la vérification d'un client ignoré : "));
}

bool StoreMatches::isProductMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID)
{
    return isMatchIgnored(store_tables::produitsRapprochesIgnores, QStringLiteral("id_woo"), storeID, wooID, cogilogID,
                          QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : "));
}

// Searches all shops, not just the active one, and keeps a shop if at least one of its links is
// not ignored. For Cogilog id 7 with links (A, 1), (A, 2) and (B, 3), of which (A, 1) and (B, 3)
// are ignored, the result is A alone.
QStringList StoreMatches::storeIDsLinked(const QString &table, const QString &wooColumn, qint64 cogilogID, bool clients,
                                         const QString &errorText)
{
    auto access = m_file.connection();
    if (!access)
        return {};
    try {
        Statement select(
            *access.db(),
            QStringLiteral("SELECT store_id, %1, id_cogilog FROM %2 WHERE id_cogilog = ?1").arg(wooColumn, table));
        select.bind(1, cogilogID);
        // A shop can have several links to the same Cogilog id; the set keeps the shop once.
        QSet<QString> ids;
        while (select.step()) {
            const QString storeID = select.text(0);
            const qint64 wooID = select.int64(1);
            const qint64 cid = select.int64(2);
            // The flag must agree with the table being read, since it picks the client or the
            // product table of ignored pairs. The check runs its own statement while select is
            // still being stepped.
            const bool ignored =
                clients ? isClientMatchIgnored(storeID, wooID, cid) : isProductMatchIgnored(storeID, wooID, cid);
            if (!ignored)
                ids.insert(storeID);
        }
        return sortedStringSet(ids);
    } catch (const sqlite::Error &e) {
        reportFailure(errorText + QString::number(cogilogID) + QStringLiteral(" : ") + e.message());
        return {};
    }
}

QStringList StoreMatches::storeIDsLinkedToClientCogilog(qint64 cogilogID)
{
    return storeIDsLinked(store_tables::clientsRapproches, QStringLiteral("id_woocommerce"), cogilogID, true,
                          QStringLiteral("❌ Erreur lors de la récupération des boutiques liées au client Cogilog "));
}

QStringList StoreMatches::storeIDsLinkedToProduitCogilog(qint64 cogilogID)
{
    return storeIDsLinked(store_tables::produitsRapproches, QStringLiteral("id_woo"), cogilogID, false,
                          QStringLiteral("❌ Erreur lors de la récupération des boutiques liées au produit Cogilog "));
}

// Either direction can be repeated: OR REPLACE accepts a pair that is already marked, and deleting
// an absent pair changes nothing. The link table is not touched, so clearing the mark brings the
// link back into the lookups.
void StoreMatches::setMatchIgnored(const QString &table, const QString &wooColumn, bool ignored, const QString &storeID,
                                   qint64 wooID, qint64 cogilogID, const QString &errorText)
{
    auto access = m_file.connection();
    if (!access)
        return;
    try {
        const QString sql = ignored
            ? QStringLiteral("INSERT OR REPLACE INTO %1 (store_id, %2, id_cogilog) VALUES (?1, ?2, ?3)")
                  .arg(table, wooColumn)
            : QStringLiteral("DELETE FROM %1 WHERE store_id = ?1 AND %2 = ?2 AND id_cogilog = ?3")
                  .arg(table, wooColumn);
        Statement statement(*access.db(), sql);
        statement.bind(1, storeID).bind(2, wooID).bind(3, cogilogID).run();
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
    }
}

void StoreMatches::setClientMatchIgnored(bool ignored, const ClientCorrespondanceRow &row)
{
    setMatchIgnored(store_tables::clientsRapprochesIgnores, QStringLiteral("id_woocommerce"), ignored, row.storeID,
                    row.wooID, row.cogilogID,
                    QStringLiteral("❌ Erreur lors de la mise à jour de l'état ignoré client : "));
}

void StoreMatches::setProductMatchIgnored(bool ignored, const ProductCorrespondanceRow &row)
{
    setMatchIgnored(store_tables::produitsRapprochesIgnores, QStringLiteral("id_woo"), ignored, row.storeID, row.wooID,
                    row.cogilogID, QStringLiteral("❌ Erreur lors de la mise à jour de l'état ignoré produit : "));
}

// Once these marks are gone, the links they hid are found again by the lookups.
void StoreMatches::deleteClientIgnores(const Shop &shop)
{
    deleteShopRows(store_tables::clientsRapprochesIgnores, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients ignorés sans boutique active."),
                   QStringLiteral(" exclusions de rapprochement clients supprimées de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des exclusions de rapprochement clients : "));
}

void StoreMatches::deleteProductIgnores(const Shop &shop)
{
    deleteShopRows(store_tables::produitsRapprochesIgnores, shop,
                   QStringLiteral("❌ Impossible de supprimer les produits ignorés sans boutique active."),
                   QStringLiteral(" exclusions de rapprochement produits supprimées de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des exclusions de rapprochement produits : "));
}

// Names only the link table; the ignored pairs have their own deletion in deleteProductIgnores.
void StoreMatches::deleteProductMatches(const Shop &shop)
{
    deleteShopRows(store_tables::produitsRapproches, shop,
                   QStringLiteral("❌ Impossible de supprimer les produits rapprochés sans boutique active."),
                   QStringLiteral(" produits rapprochés supprimés de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des produits rapprochés : "));
}

void StoreMatches::deleteClientMatches(const Shop &shop)
{
    deleteShopRows(store_tables::clientsRapproches, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients rapprochés sans boutique active."),
                   QStringLiteral(" clients rapprochés supprimés de la base SQLite pour "),
                   QStringLiteral("Erreur lors de la suppression des clients rapprochés: "));
}

// Asks about the link table alone, without checking for ignored pairs.
qint64 StoreMatches::countClientMatches(const Shop &shop)
{
    return countShopRows(store_tables::clientsRapproches, shop,
                         QStringLiteral("❌ Erreur lors du comptage des correspondances clients : "));
}

qint64 StoreMatches::countProductMatches(const Shop &shop)
{
    return countShopRows(store_tables::produitsRapproches, shop,
                         QStringLiteral("❌ Erreur lors du comptage des correspondances produits : "));
}

// An absent result covers a closed store, no shop, no link, a failed query and an ignored link
// alike. With link (5, 90) in shop A, wooID 5 gives 90, or nothing when (A, 5, 90) is marked
// ignored.
std::optional<qint64> StoreMatches::matchedCogilogID(const QString &table, const QString &wooColumn, qint64 wooID,
                                                     const Shop &shop, bool clients, const QString &errorText)
{
    auto access = m_file.connection();
    if (!access)
        return std::nullopt;
    const Shop current = resolveShop(shop);
    if (!current)
        return std::nullopt;
    // Declared outside the try so that the values survive it: select goes out of scope with the
    // block, before the ignored check runs its own statement.
    qint64 rowWoo = 0;
    qint64 rowCogilog = 0;
    try {
        Statement select(*access.db(),
                         QStringLiteral("SELECT %1, id_cogilog FROM %2 WHERE store_id = ?1 AND %1 = ?2 LIMIT 1")
                             .arg(wooColumn, table));
        select.bind(1, current->id).bind(2, wooID);
        if (!select.step())
            return std::nullopt;
        rowWoo = select.int64(0);
        rowCogilog = select.int64(1);
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
        return std::nullopt;
    }
    const bool ignored = clients ? isClientMatchIgnored(current->id, rowWoo, rowCogilog)
                                 : isProductMatchIgnored(current->id, rowWoo, rowCogilog);
    if (ignored)
        return std::nullopt;
    return rowCogilog;
}

std::optional<qint64> StoreMatches::matchedClientCogilogID(qint64 wooID, const Shop &shop)
{
    return matchedCogilogID(store_tables::clientsRapproches, QStringLiteral("id_woocommerce"), wooID, shop, true,
                            QStringLiteral("❌ Erreur lors de la récupération du client Cogilog rapproché : "));
}

std::optional<qint64> StoreMatches::matchedProduitCogilogID(qint64 wooID, const Shop &shop)
{
    return matchedCogilogID(store_tables::produitsRapproches, QStringLiteral("id_woo"), wooID, shop, false,
                            QStringLiteral("❌ Erreur lors de la récupération du produit Cogilog rapproché : "));
}

// Writes only the link: a pair still marked as ignored stays hidden from the lookups after it is
// added.
void StoreMatches::addClientMatch(qint64 wooID, qint64 cogilogID, const Shop &shop)
{
    auto access = m_file.connection();
    if (!access)
        return;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(QStringLiteral("❌ Impossible d'ajouter une correspondance sans boutique active."));
        return;
    }
    try {
        Statement insert(*access.db(),
                         QStringLiteral("INSERT OR REPLACE INTO clients_rapproches (store_id, id_woocommerce, "
                                        "id_cogilog) VALUES (?1, ?2, ?3)"));
        insert.bind(1, current->id).bind(2, wooID).bind(3, cogilogID).run();
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("❌ Erreur lors de l'ajout de la correspondance : ") + e.message());
    }
}

// False also when the store is closed, no shop is found, the query fails or the link is ignored,
// so it does not prove that no link is stored.
bool StoreMatches::isClientWooMatched(qint64 wooID, const Shop &shop)
{
    auto access = m_file.connection();
    if (!access)
        return false;
    const Shop current = resolveShop(shop);
    if (!current)
        return false;
    qint64 rowWoo = 0;
    qint64 rowCogilog = 0;
    try {
        Statement select(*access.db(),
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

// An absent storeID means every shop here, where the lookups by id go through resolveShop. Ignored
// links are included, so a caller that wants only those in force must check each one.
std::optional<QList<StoredProductMatch>> StoreMatches::readProductMatches(const std::optional<QString> &storeID,
                                                                          QString *error)
{
    return readRows<StoredProductMatch>(
        shopRowsQuery(QStringLiteral("SELECT store_id, id_woo, nom_woo, code_woo, prix_woo, id_cogilog, nom_cogilog, "
                                     "code_cogilog, prix_cogilog FROM produits_rapproches"),
                      storeID, QStringLiteral("store_id, id_woo")),
        bindShopIfGiven(storeID),
        [](const Statement &row) {
            // The indexes follow the select's column list from 0, so the two must change together.
            // The codes are read as optional, which keeps NULL apart from an empty text.
            return StoredProductMatch{row.text(0),  row.int64(1), row.text(2),         row.optionalText(3), row.real(4),
                                      row.int64(5), row.text(6),  row.optionalText(7), row.real(8)};
        },
        error);
}

std::optional<QList<StoreMatchRow>> StoreMatches::readClientMatches(const std::optional<QString> &storeID,
                                                                    QString *error)
{
    return readRows<StoreMatchRow>(
        shopRowsQuery(QStringLiteral("SELECT store_id, id_woocommerce, id_cogilog FROM clients_rapproches"), storeID,
                      QStringLiteral("store_id, id_woocommerce")),
        bindShopIfGiven(storeID),
        [](const Statement &row) {
            // A client link is read as its shop and two ids, without the names, codes and prices
            // that a product link carries.
            return StoreMatchRow{row.text(0), row.int64(1), row.int64(2)};
        },
        error);
}
