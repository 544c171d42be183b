#pragma once

// The "Produits" tab of the matching panel: the correspondence run model
// (correspondence_run_model.h) with the products' description, the import
// of each shop's products, the SKU option, and the product code-replacement
// file.

#include "screens/matching/correspondence_run_model.h"
#include "screens/matching/product_correspondances_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct ProductImportResult;
class ShopClient;

using ProductResetAlertContext = CorrespondenceResetAlertContext;
using ProductResetMenuItem = CorrespondenceResetMenuItem;
using ProductRunShopFailure = CorrespondenceRunShopFailure;
using ProductCorrespondenceRows = CorrespondenceRows<ProductCorrespondanceRow, ProductCorrespondancesModel>;
extern template class CorrespondenceRows<ProductCorrespondanceRow, ProductCorrespondancesModel>;

// The products' texts, store calls and row functions.
const CorrespondenceKind<ProductCorrespondanceRow> &productCorrespondenceKind();

class ImportViewProduitsModel : public ProductCorrespondenceRows {
    Q_OBJECT
    Q_PROPERTY(bool utiliserSKU READ utiliserSKU WRITE setUtiliserSKU NOTIFY changed)

public:
    static inline const QString fileName = QStringLiteral("correspondances-produits.txt");

    // Reads one shop's products into the store (through the shop reader);
    // the completion runs once, on the GUI thread. The returned object is the
    // reader: deleting it abandons the read.
    using ShopProductImport =
        std::function<std::unique_ptr<QObject>(const WooStoreConfiguration &shop, DatabaseManager &store,
                                               std::function<void(const ProductImportResult &)> completion)>;

    explicit ImportViewProduitsModel(Services &services, QObject *parent = nullptr);
    ~ImportViewProduitsModel() override;

    bool utiliserSKU() const { return m_utiliserSKU; }
    void setUtiliserSKU(bool value);
    const QList<ProductCorrespondanceRow> &produitsRapproches() const { return rows(); }
    QList<WooStoreConfiguration> importViewProduitsStores() const { return targetStores(); }

    // Layout texts and rules.
    QList<ProductResetMenuItem> productResetMenuItems() const { return resetMenuItems(); }
    bool showsExplanation() const { return m_utiliserSKU; }
    bool showsCorrespondancesCard() const { return rapprochementEffectue(); }

    // Actions. A run or reset refused (no shop, the store busy) returns false.
    bool runProductMatchingDefaultStore() { return runDefaultStore(); }
    bool runProductMatchingAllStores() { return runAllStores(); }
    bool startProductMatching(const QList<WooStoreConfiguration> &stores) { return startMatching(stores); }
    void requestProductResetDefaultStore() { requestResetDefaultStore(); }
    void requestProductResetAllStores() { requestResetAllStores(); }
    void makeProductResetAlertContext(const QList<WooStoreConfiguration> &stores) { makeResetAlertContext(stores); }
    bool confirmProductReset(const QList<WooStoreConfiguration> &stores) { return confirmReset(stores); }
    void loadProductCorrespondances(const std::optional<QList<WooStoreConfiguration>> &stores = std::nullopt)
    {
        loadCorrespondances(stores);
    }
    void toggleProductRowIgnored(int row) { toggleRowIgnored(row); }
    void generateProductCorrespondanceFile(const QString &name = fileName) { generateCorrespondanceFile(name); }

    // Seams for tests and tools.
    void setShopProductImport(ShopProductImport import) { m_shopImport = std::move(import); }
    static ShopProductImport defaultShopProductImport(ShopClient &shop);
    static CogilogRefresh defaultCogilogRefresh(FileLogger &logger);

protected:
    void readStore(int index) override;
    bool useSKU() const override { return m_utiliserSKU; }
    void resetScreenState() override;

private:
    void importStoreProducts(int index);
    void onStoreProductsImported(int index, const ProductImportResult &result);

    bool m_utiliserSKU = false;
    std::unique_ptr<QObject> m_reader;
    ShopProductImport m_shopImport;
};
