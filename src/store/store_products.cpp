#include "store/database_manager.h"

#include "platform/console.h"
#include "records/matches.h"
#include "records/product.h"

using sqlite::Statement;

namespace {

const QString insertProductSQL = QStringLiteral("INSERT OR REPLACE INTO produits_woocommerce (store_id, id, nom, code, "
                                                "prix, stockqte, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
const QString insertProductError = QStringLiteral("❌ Erreur lors de l'insertion du produit WooCommerce dans SQLite : ");
const QString saveProductNoShop =
    QStringLiteral("❌ Impossible de sauvegarder le produit WooCommerce sans boutique active.");
const QString noDatabaseLine = QStringLiteral("❌ Erreur : Base SQLite non disponible");

} // namespace

void DatabaseManager::insertProduitWoo(Statement &insert, const ProduitsWoo &product, const QString &storeID)
{
    insert.bind(1, storeID)
        .bind(2, product.id)
        .bind(3, product.name.value_or(QStringLiteral("Nom inconnu")))
        .bind(4, product.sku)
        .bind(5, priceFromText(product.price))
        .bind(6, product.stock_quantity ? double(*product.stock_quantity) : 0.0)
        .bind(7, product.description);
    insert.run();
    insert.reset();
}

bool DatabaseManager::saveProduitWoo(const ProduitsWoo &product, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        reportFailure(noDatabaseLine);
        return false;
    }
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveProductNoShop);
        return false;
    }
    try {
        Statement insert(*m_db, insertProductSQL);
        insertProduitWoo(insert, product, current->id);
        return true;
    } catch (const sqlite::Error &e) {
        reportFailure(insertProductError + e.message());
        return false;
    }
}

bool DatabaseManager::saveProduitsWoo(const QList<ProduitsWoo> &products, const Shop &shop)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        reportFailure(noDatabaseLine);
        return false;
    }
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(saveProductNoShop);
        return false;
    }
    try {
        sqlite::Transaction transaction(*m_db);
        Statement insert(*m_db, insertProductSQL);
        for (const ProduitsWoo &product : products)
            insertProduitWoo(insert, product, current->id);
        transaction.commit();
        return true;
    } catch (const sqlite::Error &e) {
        reportFailure(insertProductError + e.message());
        return false;
    }
}

void DatabaseManager::setClientMatchIgnored(bool ignored, const ClientCorrespondanceRow &row)
{
    setMatchIgnored(store_tables::clientsRapprochesIgnores, QStringLiteral("id_woocommerce"), ignored, row.storeID,
                    row.wooID, row.cogilogID,
                    QStringLiteral("❌ Erreur lors de la mise à jour de l'état ignoré client : "));
}

void DatabaseManager::setProductMatchIgnored(bool ignored, const ProductCorrespondanceRow &row)
{
    setMatchIgnored(store_tables::produitsRapprochesIgnores, QStringLiteral("id_woo"), ignored, row.storeID, row.wooID,
                    row.cogilogID, QStringLiteral("❌ Erreur lors de la mise à jour de l'état ignoré produit : "));
}
