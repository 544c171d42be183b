#pragma once

#include "matching/product_matching.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "records/matches.h"
#include "records/product.h"

class DatabaseManager;

enum class CreationVerdictState {
    newProduct,
    mappedNeedsConfirmation,
    alreadyAlignedCurrentStore,
    existingCogilogCode,
    existingCogilogName,
    probableDuplicate,
};

// A shop product to judge: its name (the display name when it has none) and SKU.
struct AssessedProduct {
    qint64 id = 0;
    QString name;
    std::optional<QString> sku;
};

// One of the shop's recorded product matches.
struct RecordedProductMatch {
    qint64 wooID = 0;
    qint64 cogilogID = 0;
    std::optional<QString> cogilogCode;
};

// The diagnosis of one shop product, the linked shops aside.
struct CreationVerdict {
    qint64 productID = 0;
    CreationVerdictState state = CreationVerdictState::newProduct;
    std::optional<qint64> cogilogID;
    std::optional<QString> cogilogName;
    std::optional<QString> cogilogCode;
    std::optional<double> similarity;
    friend bool operator==(const CreationVerdict &, const CreationVerdict &) = default;
};

// Judges each product against the Cogilog catalogue (ascending id): its
// recorded correspondence when still confirmed (codes, or a similarity of
// at least 0.35), else a Cogilog product with one of its codes, else one with
// the same normalised name, else the most similar name (at least 0.75: an
// existing product; at least 0.6: a probable duplicate), else new. A product
// whose recorded correspondence is no longer confirmed gets no verdict.
QHash<qint64, CreationVerdict> assessProducts(const WooStoreConfiguration &shop, const QList<AssessedProduct> &products,
                                              const QList<MatchingProduct> &cogilog,
                                              const QList<RecordedProductMatch> &recorded,
                                              const ExcludedPairs &excluded);

// The diagnosis of the given shop products against the store (its Cogilog
// copy and the shop's recorded matches), keyed by product id, with each
// verdict's linked shops. Empty without an open store or a shop.
QHash<qint64, ProductCreationAssessment>
assessProductsToCreate(DatabaseManager &store, const QList<ProduitsWoo> &products,
                       const std::optional<WooStoreConfiguration> &shop = std::nullopt);
