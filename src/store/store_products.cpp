/*
 * Writes, counts, deletes and reads the products of a shop in produits_woocommerce. Saving one
 * product goes through the list version, which takes the connection, settles the shop, then runs
 * one prepared insert per product inside a single transaction. Counting, deleting and reading hand
 * their SQL parts to the shared helpers of StoreRepository.
 */
#include "store/store_products.h"

#include "platform/console.h"
#include "records/product.h"

using sqlite::Statement;

namespace {

// REPLACE relies on the unique index on (store_id, id) that store_schema creates: saving product
// 42 of a shop again overwrites its row instead of adding a second one. The placeholders follow
// the bind order in insertProduitWoo.
const QString insertProductSQL = QStringLiteral("INSERT OR REPLACE INTO produits_woocommerce (store_id, id, nom, code, "
                                                "prix, stockqte, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
const QString insertProductError = QStringLiteral("❌ Erreur lors de l'insertion du produit WooCommerce dans SQLite : ");
const QString saveProductNoShop =
    QStringLiteral("❌ Impossible de sauvegarder le produit WooCommerce sans boutique active.");
const QString noDatabaseLine = QStringLiteral("❌ Erreur : Base SQLite non disponible");

} // namespace

void ShopProducts::insertProduitWoo(Statement &insert, const ProduitsWoo &product, const QString &storeID)
{
    // nom, prix and stockqte refuse NULL in the table, so an absent name gets a fixed text and an
    // absent stock 0. A price text "12.50" is stored as 12.5, an unreadable one as 0.
    insert.bind(1, storeID)
        .bind(2, product.id)
        .bind(3, product.name.value_or(QStringLiteral("Nom inconnu")))
        .bind(4, product.sku)
        .bind(5, priceFromText(product.price))
        .bind(6, product.stock_quantity ? double(*product.stock_quantity) : 0.0)
        .bind(7, product.description);
    insert.run();
    // The same statement serves the next product of the list, so it must be ready to run again.
    insert.reset();
}

bool ShopProducts::saveProduitWoo(const ProduitsWoo &product, const Shop &shop)
{
    return saveProduitsWoo({product}, shop);
}

bool ShopProducts::saveProduitsWoo(const QList<ProduitsWoo> &products, const Shop &shop)
{
    auto access = m_file.connection();
    if (!access) {
        reportFailure(noDatabaseLine);
        return false;
    }
    // Resolved once for the whole list, so a change of active shop midway cannot split the
    // products between two shops.
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveProductNoShop);
        return false;
    }
    try {
        // An error on any product leaves the block before commit, so the earlier ones are not kept
        // either. An empty list commits nothing and returns true.
        sqlite::Transaction transaction(*access.db());
        Statement insert(*access.db(), insertProductSQL);
        for (const ProduitsWoo &product : products)
            insertProduitWoo(insert, product, current->id);
        transaction.commit();
        return true;
    } catch (const sqlite::Error &e) {
        reportFailure(insertProductError + e.message());
        return false;
    }
}

qint64 ShopProducts::countProduitsWoo(const Shop &shop)
{
    return countShopRows(store_tables::produitsWooCommerce, shop,
                         QStringLiteral("❌ Erreur lors du comptage des produits WooCommerce : "));
}

void ShopProducts::deleteProduitsWoo(const Shop &shop)
{
    deleteShopRows(store_tables::produitsWooCommerce, shop,
                   QStringLiteral("❌ Impossible de supprimer les produits WooCommerce sans boutique active."),
                   QStringLiteral(" produits WooCommerce supprimés de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des produits WooCommerce : "));
}

// Uses the given id as it is, with no fallback on the active shop. A shop without products gives
// an empty list, not nothing.
std::optional<QList<StoredProduitWoo>> ShopProducts::readProduitsWoo(const QString &storeID, QString *error)
{
    return readRows<StoredProduitWoo>(
        QStringLiteral("SELECT store_id, id, nom, code, prix, stockqte, description FROM "
                       "produits_woocommerce WHERE store_id = ?1 ORDER BY id"),
        [&storeID](Statement &select) { select.bind(1, storeID); },
        [](const Statement &row) {
            // The positions follow the SELECT's column order; a column added there in the middle
            // shifts the ones after it.
            return StoredProduitWoo{row.text(0), row.int64(1), row.text(2),        row.optionalText(3),
                                    row.real(4), row.real(5),  row.optionalText(6)};
        },
        error);
}
