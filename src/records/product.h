#pragma once

#include "records/json_reader.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>

// The id and address of a product image. Both keys are required.
struct ProductImage {
    qint64 id = 0;
    QString src;

    static ProductImage read(json::Reader &reader);
};

// An attribute of a product with all its values.
struct ProductAttribute {
    qint64 id = 0;
    QString name;
    std::optional<QStringList> options;

    qint64 identity() const { return id; }
    static ProductAttribute read(json::Reader &reader);
};

// An attribute of a variation with the one value the variation takes. Read
// from a product's attribute list ("options", no "option") the option is absent.
struct Attribute {
    qint64 id = 0;
    QString name;
    std::optional<QString> option;

    static Attribute read(json::Reader &reader);
};

// The attribute names listed first in a variation's name, in this order.
const QStringList &preferredAttributeOrder();

// True when the pair (name, quoted option) a ranks before b: by the position of
// its name in order (exact text), names outside the list last.
bool attributeOrderLess(const std::pair<QString, QString> &a, const std::pair<QString, QString> &b,
                        const QStringList &order);

struct VariationDetails;

// A shop product or variation row together with the operator's Cogilog choices.
// Read leniently from the shop: only a few keys are required. Identified by id.
struct ProduitsWoo {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> short_description;
    QString permalink;
    std::optional<qint64> parent_id;
    std::optional<QString> type;
    std::optional<QString> status;
    std::optional<QString> sku;
    std::optional<QList<ProductImage>> images;
    std::optional<qint64> stock_quantity;
    std::optional<QList<Attribute>> attributes;
    std::optional<QString> date_created;
    // The creation date in UTC, as the shop gives it beside its local one.
    std::optional<QString> date_created_gmt;
    std::optional<QString> date_modified;
    QString price;
    std::optional<QString> regularPrice;
    std::optional<QString> salePrice;
    std::optional<QString> dateOnSaleFrom;
    std::optional<QString> dateOnSaleTo;
    bool on_sale = false;
    bool purchasable = false;
    QString tax_status;
    bool manage_stock = false;
    std::optional<QString> weight;
    QList<qint64> variations;
    std::optional<QString> compteComptableAchats;
    std::optional<QString> compteComptableVentes;
    std::optional<QString> famille;
    std::optional<QString> tauxTVA;
    std::optional<QString> tauxTVAId;
    std::optional<QString> tax_class;
    std::optional<QString> total_sales;

    ProduitsWoo() = default;
    // The row of a variation of the variable product parent.
    ProduitsWoo(const VariationDetails &variation, const ProduitsWoo &parent);

    qint64 identity() const { return id; }

    // The label under which product screens show the product: the name for a
    // product without a parent (parent_id absent or 0), the SKU for a variation.
    QString displayName() const;

    static ProduitsWoo read(json::Reader &reader);
    static std::optional<ProduitsWoo> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// A shop variation as the variations request returns it.
struct VariationDetails {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> short_description;
    QString permalink;
    std::optional<qint64> parent_id;
    std::optional<QString> type;
    std::optional<QString> status;
    std::optional<QString> sku;
    std::optional<QList<ProductImage>> images;
    std::optional<qint64> stock_quantity;
    std::optional<QList<Attribute>> attributes;
    QString date_created;
    std::optional<QString> date_created_gmt;
    QString date_modified;
    QString price;
    std::optional<QString> regularPrice;
    std::optional<QString> salePrice;
    std::optional<QString> dateOnSaleFrom;
    std::optional<QString> dateOnSaleTo;
    bool on_sale = false;
    bool purchasable = false;
    std::optional<QString> total_sales;
    QString tax_status = QStringLiteral("taxable");
    bool manage_stock = false;
    std::optional<QString> weight;
    std::optional<QString> compteComptableAchats;
    std::optional<QString> compteComptableVentes;
    std::optional<QString> famille;

    // The row name: "Sans nom" without a parent name, else the parent name
    // followed by " [summary]" when the summary is not empty.
    QString nameWithAttributes(const std::optional<QString> &parentName) const;
    // "Name: \"option\"" entries joined with ", ", sorted by order (stable),
    // attributes without option left out.
    QString attributesSummary(const QStringList &order) const;

    static VariationDetails read(json::Reader &reader);
    static std::optional<VariationDetails> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// A shop product as the stock screen reads it (optional keys read strictly).
struct Product {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> short_description;
    QString permalink;
    std::optional<qint64> parent_id;
    std::optional<QString> type;
    std::optional<QString> status;
    std::optional<QString> sku;
    std::optional<QList<ProductImage>> images;
    std::optional<qint64> stock_quantity;
    std::optional<QList<ProductAttribute>> attributes;

    qint64 identity() const { return id; }

    static Product read(json::Reader &reader);
    static std::optional<Product> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// An integer number gives its decimal text, else a text gives that text, else
// nothing. Never fails.
std::optional<QString> readIntegerOrText(const json::Reader &reader, QLatin1StringView key);
