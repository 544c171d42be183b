#pragma once

// Short shop records of the reads and writes that name only a few fields of
// a product ("_fields=…"), and the answer of a batch update.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A product or variation read with a few fields only (id, type, parent_id,
// sku, name, tax_status, tax_class). Only the id is required: an item
// without a positive id is no reference.
struct ProductReference {
    qint64 id = 0;
    QString type;
    qint64 parentId = 0;
    std::optional<QString> sku;
    std::optional<QString> name;
    QString taxStatus;
    std::optional<QString> taxClass;

    bool isVariation() const { return type == QStringLiteral("variation"); }
    static std::optional<ProductReference> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// A variable product read for its variations' ids only ("id,variations").
struct VariableProductVariations {
    qint64 id = 0;
    QList<qint64> variations;

    static std::optional<VariableProductVariations> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// One item of a batch update: what to write of one product or variation.
struct BatchWrite {
    qint64 id = 0;
    // "stock_quantity" (0 for a stock of 0 or less) with "manage_stock".
    std::optional<qint64> stock;
    // "regular_price", the shop's text.
    std::optional<QString> regularPrice;

    QJsonObject toJson() const;
};

// The answer of a batch update: its "update" items in the shop's order.
struct BatchAnswer {
    struct Item {
        // -1 when the item carries no id.
        qint64 id = -1;
        // The shop sent an empty object (or none) in this place.
        bool empty = true;
        // The item's own failure, when it carries an "error" object.
        std::optional<QString> errorCode;
        QString errorMessage;
    };
    QList<Item> update;

    // The answer for `id`: the item at `position` when it is that id's,
    // otherwise the first item of that id; an empty item when there is none.
    Item itemFor(qint64 id, qsizetype position) const;

    static std::optional<BatchAnswer> fromJson(const QJsonObject &object, QString *error = nullptr);
};
