#pragma once

#include "store/store_repository.h"
#include "store/store_rows.h"

#include <QStringList>

struct ClientCorrespondanceRow;
struct ProductCorrespondanceRow;

// The accepted matches (produits_rapproches, clients_rapproches) and the
// excluded pairs (produits_rapproches_ignores, clients_rapproches_ignores) of
// every shop. A match whose pair is excluded counts as no match.
class StoreMatches : public StoreRepository {
public:
    StoreMatches(StoreFile &file, const StoreShops &shops)
        : StoreRepository(file, shops)
    { }

    bool isClientMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID);
    bool isProductMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID);
    // The shops with a match, not excluded, of the Cogilog record, in
    // ascending order.
    QStringList storeIDsLinkedToClientCogilog(qint64 cogilogID);
    QStringList storeIDsLinkedToProduitCogilog(qint64 cogilogID);
    void setClientMatchIgnored(bool ignored, const ClientCorrespondanceRow &row);
    void setProductMatchIgnored(bool ignored, const ProductCorrespondanceRow &row);
    void deleteClientIgnores(const Shop &shop = std::nullopt);
    void deleteProductIgnores(const Shop &shop = std::nullopt);
    void deleteProductMatches(const Shop &shop = std::nullopt);
    void deleteClientMatches(const Shop &shop = std::nullopt);
    qint64 countClientMatches(const Shop &shop = std::nullopt);
    qint64 countProductMatches(const Shop &shop = std::nullopt);
    std::optional<qint64> matchedClientCogilogID(qint64 wooID, const Shop &shop = std::nullopt);
    std::optional<qint64> matchedProduitCogilogID(qint64 wooID, const Shop &shop = std::nullopt);
    void addClientMatch(qint64 wooID, qint64 cogilogID, const Shop &shop = std::nullopt);
    bool isClientWooMatched(qint64 wooID, const Shop &shop = std::nullopt);

    // Match rows of one shop, or of every shop when storeID is absent;
    // nothing (and error set) when the store is closed or the read fails.
    std::optional<QList<StoredProductMatch>> readProductMatches(const std::optional<QString> &storeID,
                                                                QString *error = nullptr);
    std::optional<QList<StoreMatchRow>> readClientMatches(const std::optional<QString> &storeID,
                                                          QString *error = nullptr);

private:
    bool isMatchIgnored(const QString &table, const QString &wooColumn, const QString &storeID, qint64 wooID,
                        qint64 cogilogID, const QString &errorText);
    QStringList storeIDsLinked(const QString &table, const QString &wooColumn, qint64 cogilogID, bool clients,
                               const QString &errorText);
    void setMatchIgnored(const QString &table, const QString &wooColumn, bool ignored, const QString &storeID,
                         qint64 wooID, qint64 cogilogID, const QString &errorText);
    std::optional<qint64> matchedCogilogID(const QString &table, const QString &wooColumn, qint64 wooID,
                                           const Shop &shop, bool clients, const QString &errorText);
};
