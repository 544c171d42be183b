#pragma once

#include "store/store_repository.h"
#include "store/store_rows.h"

struct ProduitsWoo;

// The products of every shop as last read (produits_woocommerce).
class ShopProducts : public StoreRepository {
public:
    ShopProducts(StoreFile &file, const StoreShops &shops)
        : StoreRepository(file, shops)
    { }

    // False (with its line printed) when the product was not stored.
    bool saveProduitWoo(const ProduitsWoo &product, const Shop &shop = std::nullopt);
    // Stores a list of products in one transaction: all or none. Returns
    // false (with the insertion error line) when nothing was stored.
    bool saveProduitsWoo(const QList<ProduitsWoo> &products, const Shop &shop = std::nullopt);
    qint64 countProduitsWoo(const Shop &shop = std::nullopt);
    void deleteProduitsWoo(const Shop &shop = std::nullopt);
    // One shop's rows in id order; nothing (and error set) when the store is
    // closed or the read fails.
    std::optional<QList<StoredProduitWoo>> readProduitsWoo(const QString &storeID, QString *error = nullptr);

private:
    void insertProduitWoo(sqlite::Statement &insert, const ProduitsWoo &product, const QString &storeID);
};
