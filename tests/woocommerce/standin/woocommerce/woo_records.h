/*
 * Turns the JSON objects of a shop into plain structs and pairs them with Cogilog records. Each
 * fromJson() first checks its required keys and their JSON types with need(), then reads the
 * values. The first key that fails refuses the whole object: the result is empty and the optional
 * error text names that key. Fields that may be absent go through the lenient readers, which give
 * an empty optional instead of refusing. Order adds a check on the content of its date.
 */
#pragma once
// Stand-ins for the shop records while they are being written: only the
// fields and readers the data holder uses. Replaced by the real records.

#include "records/store_configuration.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace standin {
// Absent, null and wrongly typed values all give an empty optional, while an empty string is kept
// as a value.
inline std::optional<QString> lenientText(const QJsonObject &o, const QString &k)
{
    const QJsonValue v = o.value(k);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
// A number written as a string, such as "12", counts as absent. A number that is not whole, such
// as 1.5, passes the type test but reads as 0.
inline std::optional<qint64> lenientInt(const QJsonObject &o, const QString &k)
{
    const QJsonValue v = o.value(k);
    return v.isDouble() ? std::optional<qint64>(v.toInteger()) : std::nullopt;
}
// The type must match exactly: an absent key is Undefined and an explicit null is Null, so neither
// satisfies a required String or Double. Nothing is converted.
inline bool need(const QJsonObject &o, const QString &k, QJsonValue::Type t, QString *error)
{
    if (o.value(k).type() == t)
        return true;
    // Written only on failure, so the caller's text is untouched when the key is fine; a null
    // pointer means the caller does not want the reason.
    if (error)
        *error = QStringLiteral("clé \"%1\" manquante ou mal typée").arg(k);
    return false;
}
} // namespace standin

// Everything but the sku is required, so a variation without one of its dates is refused, whereas
// ProduitsWoo accepts a product without them.
struct VariationDetails {
    qint64 id = 0;
    std::optional<QString> sku;
    QString permalink;
    QString date_created;
    QString date_modified;
    QString price;
    static std::optional<VariationDetails> fromJson(const QJsonObject &o, QString *error = nullptr)
    {
        using namespace standin;
        // Only the first entry spells out std::pair, and the type of the whole list is deduced
        // from it; keep it on whichever entry comes first. The order of the entries also decides
        // which bad key is reported.
        for (const auto &[k, t] : {std::pair{QStringLiteral("id"), QJsonValue::Double},
                                   {QStringLiteral("permalink"), QJsonValue::String},
                                   {QStringLiteral("date_created"), QJsonValue::String},
                                   {QStringLiteral("date_modified"), QJsonValue::String},
                                   {QStringLiteral("price"), QJsonValue::String}})
            if (!need(o, k, t, error))
                return std::nullopt;
        VariationDetails v;
        v.id = o.value(QStringLiteral("id")).toInteger();
        // Read leniently and not listed above, so a missing sku does not refuse the variation.
        v.sku = lenientText(o, QStringLiteral("sku"));
        v.permalink = o.value(QStringLiteral("permalink")).toString();
        v.date_created = o.value(QStringLiteral("date_created")).toString();
        v.date_modified = o.value(QStringLiteral("date_modified")).toString();
        v.price = o.value(QStringLiteral("price")).toString();
        return v;
    }
};

// Holds a product or one of its variations in the same shape, so both can sit in one list. For a
// variation, parent_id leads back to its product.
struct ProduitsWoo {
    qint64 id = 0;
    std::optional<QString> name;
    QString permalink;
    std::optional<qint64> parent_id;
    std::optional<QString> type;
    std::optional<QString> sku;
    std::optional<QString> date_created;
    std::optional<QString> date_modified;
    QString price;
    QList<qint64> variations;

    // Has to be spelled out because the constructor below removes the implicit one, and fromJson()
    // starts from an empty record.
    ProduitsWoo() = default;
    // Presents a variation as a product of its own: variation 12 of product 5 gets id 12,
    // parent_id 5 and type "variation". The name comes from the parent, since VariationDetails has
    // none, and its own list of variations stays empty.
    ProduitsWoo(const VariationDetails &variation, const ProduitsWoo &parent)
        : id(variation.id), name(parent.name), permalink(variation.permalink), parent_id(parent.id),
          type(QStringLiteral("variation")), sku(variation.sku), date_created(variation.date_created),
          date_modified(variation.date_modified), price(variation.price)
    {
    }
    static std::optional<ProduitsWoo> fromJson(const QJsonObject &o, QString *error = nullptr)
    {
        using namespace standin;
        // Only these three keys can refuse a product; the other fields are left empty when they
        // are absent or of another type.
        for (const auto &[k, t] : {std::pair{QStringLiteral("id"), QJsonValue::Double},
                                   {QStringLiteral("permalink"), QJsonValue::String},
                                   {QStringLiteral("price"), QJsonValue::String}})
            if (!need(o, k, t, error))
                return std::nullopt;
        ProduitsWoo p;
        p.id = o.value(QStringLiteral("id")).toInteger();
        p.name = lenientText(o, QStringLiteral("name"));
        p.permalink = o.value(QStringLiteral("permalink")).toString();
        // A 0 sent by the shop is kept as 0 and is not the same as an absent parent_id, so testing
        // the optional alone does not tell a variation from a product.
        p.parent_id = lenientInt(o, QStringLiteral("parent_id"));
        p.type = lenientText(o, QStringLiteral("type"));
        p.sku = lenientText(o, QStringLiteral("sku"));
        p.date_created = lenientText(o, QStringLiteral("date_created"));
        p.date_modified = lenientText(o, QStringLiteral("date_modified"));
        p.price = o.value(QStringLiteral("price")).toString();
        // A missing key or one that is not an array gives an empty list, not a refusal. An entry
        // that is not a whole number is added as 0.
        for (const QJsonValue &v : o.value(QStringLiteral("variations")).toArray())
            p.variations.append(v.toInteger());
        return p;
    }
};

struct Product {
    qint64 id = 0;
};

struct Order {
    qint64 id = 0;
    QString status;
    QDateTime dateCreated;
    QString total;
    qint64 idClient = 0;
    // line_items, billing and refunds are required though not kept: an order without its refunds
    // array is refused even when every stored field is there.
    static std::optional<Order> fromJson(const QJsonObject &o, QString *error = nullptr)
    {
        using namespace standin;
        for (const auto &[k, t] : {std::pair{QStringLiteral("id"), QJsonValue::Double},
                                   {QStringLiteral("status"), QJsonValue::String},
                                   {QStringLiteral("line_items"), QJsonValue::Array},
                                   {QStringLiteral("total"), QJsonValue::String},
                                   {QStringLiteral("customer_id"), QJsonValue::Double},
                                   {QStringLiteral("billing"), QJsonValue::Object},
                                   {QStringLiteral("refunds"), QJsonValue::Array},
                                   {QStringLiteral("date_created"), QJsonValue::String}})
            if (!need(o, k, t, error))
                return std::nullopt;
        Order r;
        r.id = o.value(QStringLiteral("id")).toInteger();
        r.status = o.value(QStringLiteral("status")).toString();
        r.total = o.value(QStringLiteral("total")).toString();
        r.idClient = o.value(QStringLiteral("customer_id")).toInteger();
        // The format has no zone and no fraction of a second: "2024-05-01T10:00:00" is read as
        // local time, while the same text followed by "Z" does not match and gives an invalid
        // date.
        r.dateCreated = QDateTime::fromString(o.value(QStringLiteral("date_created")).toString(),
                                              QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        // need() only proved that the date is a string, so an unreadable one is caught here. The
        // error is then the bare key, not the sentence that need() writes.
        if (!r.dateCreated.isValid()) {
            if (error)
                *error = QStringLiteral("date_created");
            return std::nullopt;
        }
        return r;
    }
};

// An order number is unique only within its shop, so id() puts the shop in front: order 7 of shop
// S1 is "S1-7".
struct StoreOrder {
    WooStoreConfiguration boutique;
    Order order;
    QString id() const { return boutique.id + QLatin1Char('-') + QString::number(order.id); }
};

struct Client {
    qint64 id = 0;
    QString first_name;
    QString last_name;
    bool is_paying_customer = false;
    // role, billing, shipping and date_created must be present with the right type although no
    // field keeps them.
    static std::optional<Client> fromJson(const QJsonObject &o, QString *error = nullptr)
    {
        using namespace standin;
        for (const auto &[k, t] : {std::pair{QStringLiteral("id"), QJsonValue::Double},
                                   {QStringLiteral("first_name"), QJsonValue::String},
                                   {QStringLiteral("last_name"), QJsonValue::String},
                                   {QStringLiteral("role"), QJsonValue::String},
                                   {QStringLiteral("billing"), QJsonValue::Object},
                                   {QStringLiteral("is_paying_customer"), QJsonValue::Bool},
                                   {QStringLiteral("shipping"), QJsonValue::Object},
                                   {QStringLiteral("date_created"), QJsonValue::String}})
            if (!need(o, k, t, error))
                return std::nullopt;
        Client c;
        c.id = o.value(QStringLiteral("id")).toInteger();
        c.first_name = o.value(QStringLiteral("first_name")).toString();
        c.last_name = o.value(QStringLiteral("last_name")).toString();
        c.is_paying_customer = o.value(QStringLiteral("is_paying_customer")).toBool();
        return c;
    }
    // Compares the number alone, so two copies of a customer stay equal after a change of name.
    // The record does not hold its shop, so the comparison means something only between customers
    // of the same shop.
    friend bool operator==(const Client &a, const Client &b) { return a.id == b.id; }
};

struct ClientCogilog {
    qint64 id = 0;
    QString nom1;
    QString code;
};

struct ProduitCogilog {
    qint64 id = 0;
};

struct TauxTVACogilog {
    qint64 id = 0;
    double taux = 0.0;
};

// Ties a shop's customer to a Cogilog client. Both sides are held by value, so a later change to
// either record does not reach the match.
struct ClientMatch {
    QString storeID;
    QString storeName;
    Client clientWoo;
    ClientCogilog clientCogilog;
    // Joins shop, customer and Cogilog client: shop S1, customer 12 and client 340 give
    // "S1-12-340". storeName is left out, so renaming a shop keeps the id.
    QString id() const
    {
        return storeID + QLatin1Char('-') + QString::number(clientWoo.id) + QLatin1Char('-')
            + QString::number(clientCogilog.id);
    }
};

// Unlike in ClientMatch, the shop's customer may be absent here while the Cogilog client is a
// plain member, so test clientWoo before reading it.
struct ClientMatchOptional {
    QString storeID;
    QString storeName;
    ClientCogilog clientCogilog;
    std::optional<Client> clientWoo;
};

// The product counterpart of ClientMatch, without an id() of its own.
struct ProduitMatch {
    QString storeID;
    QString storeName;
    Product produitWoo;
    ProduitCogilog produitCogilog;
};
