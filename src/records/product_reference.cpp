/*
 * Converts the short JSON records used for partial product reads and batch updates, working
 * directly on QJsonObject. BatchWrite::toJson produces one item to send, BatchAnswer::fromJson
 * reads the reply, and itemFor links a reply item back to the id that was sent. Apart from the id
 * of a ProductReference, unexpected values become defaults instead of failures.
 */
#include "records/product_reference.h"

#include <QJsonArray>

std::optional<ProductReference> ProductReference::fromJson(const QJsonObject &object, QString *error)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    // toInteger gives its default for a fractional number, so 12.5 becomes -1 and is refused like
    // 0. The text "12" is refused by isDouble.
    if (!id.isDouble() || id.toInteger(-1) <= 0) {
        if (error)
            *error = QStringLiteral("clé \"id\" : valeur incorrecte");
        return std::nullopt;
    }
    ProductReference p;
    p.id = id.toInteger();
    p.type = object.value(QStringLiteral("type")).toString();
    p.parentId = object.value(QStringLiteral("parent_id")).toInteger(0);
    // sku, name and tax_class stay unset unless they are texts, so an empty text remains
    // distinguishable from a missing one.
    const QJsonValue sku = object.value(QStringLiteral("sku"));
    if (sku.isString())
        p.sku = sku.toString();
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (name.isString())
        p.name = name.toString();
    p.taxStatus = object.value(QStringLiteral("tax_status")).toString();
    const QJsonValue taxClass = object.value(QStringLiteral("tax_class"));
    if (taxClass.isString())
        p.taxClass = taxClass.toString();
    return p;
}

// Gives a record for any object: a missing id becomes 0 and a missing list stays empty. An entry
// that is not a whole number is stored as -1.
std::optional<VariableProductVariations> VariableProductVariations::fromJson(const QJsonObject &object, QString *)
{
    VariableProductVariations p;
    p.id = object.value(QStringLiteral("id")).toInteger(0);
    const QJsonArray variations = object.value(QStringLiteral("variations")).toArray();
    for (const QJsonValue &v : variations)
        p.variations.append(v.toInteger(-1));
    return p;
}

QJsonObject BatchWrite::toJson() const
{
    QJsonObject item{{QStringLiteral("id"), id}};
    if (stock) {
        // A stock of -3 is sent as 0. Without a stock, neither key is written and the shop's stock
        // settings are not mentioned.
        item.insert(QStringLiteral("stock_quantity"), *stock > 0 ? *stock : 0);
        item.insert(QStringLiteral("manage_stock"), true);
    }
    if (regularPrice)
        item.insert(QStringLiteral("regular_price"), *regularPrice);
    return item;
}

BatchAnswer::Item BatchAnswer::itemFor(qint64 id, qsizetype position) const
{
    // The position is tried first so that an id sent twice gets the answer of its own place. With
    // ids 7 and 9 in the answer, id 9 at position 0 does not match and is found by the search.
    if (position >= 0 && position < update.size() && update.at(position).id == id)
        return update.at(position);
    // Out of order: the first answer for this id.
    for (const Item &item : update)
        if (item.id == id)
            return item;
    return Item();
}

std::optional<BatchAnswer> BatchAnswer::fromJson(const QJsonObject &object, QString *)
{
    BatchAnswer answer;
    const QJsonArray items = object.value(QStringLiteral("update")).toArray();
    for (const QJsonValue &value : items) {
        // A value that is not an object becomes an empty one and is still appended, because
        // itemFor relies on positions matching the shop's list.
        const QJsonObject o = value.toObject();
        Item item;
        item.id = o.value(QStringLiteral("id")).toInteger(-1);
        item.empty = o.isEmpty();
        if (o.contains(QStringLiteral("error"))) {
            const QJsonObject error = o.value(QStringLiteral("error")).toObject();
            // errorCode is set whenever the "error" key exists, even if it holds no code, so its
            // presence marks the failure.
            item.errorCode = error.value(QStringLiteral("code")).toString();
            item.errorMessage = error.value(QStringLiteral("message")).toString();
        }
        answer.update.append(item);
    }
    return answer;
}
