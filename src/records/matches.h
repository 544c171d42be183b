#pragma once

#include "records/cogilog_rows.h"
#include "records/customer.h"
#include "records/product.h"
#include "records/store_configuration.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A matched shop customer and Cogilog client of one shop.
struct ClientMatch {
    QString storeID;
    QString storeName;
    Client clientWoo;
    ClientCogilog clientCogilog;

    // storeID, "-", shop customer id, "-", Cogilog client id.
    QString id() const;
};

// A proposed pair whose shop side may be missing. Equal by shop, Cogilog
// client id and shop customer id (or both absent).
struct ClientMatchOptional {
    QString storeID;
    QString storeName;
    ClientCogilog clientCogilog;
    std::optional<Client> clientWoo;

    // storeID, "-", Cogilog client id, "-", shop customer id or 0.
    QString id() const;

    friend bool operator==(const ClientMatchOptional &a, const ClientMatchOptional &b);
    friend bool operator!=(const ClientMatchOptional &a, const ClientMatchOptional &b) { return !(a == b); }
};
size_t qHash(const ClientMatchOptional &match, size_t seed = 0);

// A matched shop product and Cogilog product of one shop.
struct ProduitMatch {
    QString storeID;
    QString storeName;
    Product produitWoo;
    ProduitCogilog produitCogilog;

    // storeID, "-", shop product id, "-", Cogilog product id.
    QString id() const;
};

// The label of a shop id: the display name of the first shop of the list with
// that id, else the id itself.
QString storeLabel(const QString &storeID, const QList<WooStoreConfiguration> &shops);

// One client row of the correspondence table.
struct ClientCorrespondanceRow {
    QString storeID;
    qint64 wooID = 0;
    QString wooNom;
    QString wooEmail;
    qint64 cogilogID = 0;
    QString cogilogNom;
    QString cogilogEmail;
    QString currentCode;
    QString targetCode;
    QStringList sharedStoreNames;
    bool isIgnored = false;

    // storeID, "-", wooID, "-", cogilogID.
    QString id() const;
    // The shop's label from the current shop list of the shared settings.
    QString storeName(const QList<WooStoreConfiguration> &shops) const { return storeLabel(storeID, shops); }
};

// One product row of the correspondence table.
struct ProductCorrespondanceRow {
    QString storeID;
    qint64 wooID = 0;
    QString wooNom;
    std::optional<QString> wooCode;
    qint64 cogilogID = 0;
    QString cogilogNom;
    QString currentCode;
    QString targetCode;
    QStringList sharedStoreNames;
    bool isIgnored = false;

    QString id() const;
    QString storeName(const QList<WooStoreConfiguration> &shops) const { return storeLabel(storeID, shops); }
};

// The verdict on one shop product before its creation in Cogilog.
enum class ProductCreationAssessmentState {
    newProduct,
    mappedNeedsConfirmation,
    alreadyAlignedCurrentStore,
    existingCogilogCode,
    existingCogilogName,
    probableDuplicate,
};

inline size_t qHash(ProductCreationAssessmentState state, size_t seed = 0)
{
    return ::qHash(static_cast<int>(state), seed);
}

struct ProductCreationAssessment {
    qint64 productID = 0;
    ProductCreationAssessmentState state = ProductCreationAssessmentState::newProduct;
    std::optional<qint64> cogilogID;
    std::optional<QString> cogilogName;
    std::optional<QString> cogilogCode;
    QStringList linkedStoreNames;
    std::optional<double> similarity; // 0 to 1

    // The French sentence shown under the product.
    QString message() const;
    // The short badge of the verdict.
    QString badgeTitle() const;
    // similarity (0 when absent) times 100, truncated toward zero; 0 when not
    // a finite number, bounded to 0..100.
    int similarityPercent() const;
};

// The alert of the invoice screen.
struct FactureAlert {
    enum class Kind { confirm, error, multiStoreWarning };

    Kind kind = Kind::confirm;
    QString message; // for error

    static FactureAlert confirm() { return {Kind::confirm, {}}; }
    static FactureAlert error(const QString &message) { return {Kind::error, message}; }
    static FactureAlert multiStoreWarning() { return {Kind::multiStoreWarning, {}}; }

    // 0, 1 for every error whatever its message, 2.
    int id() const;
};
