#pragma once

// What the program asks of a WooCommerce shop, one function per kind of
// request. shop_requests:: gives the request of each kind (path, query in
// the order the shop receives it, body); ShopApi sends them through the shop
// request path and hands each caller decoded records or a ShopError, on the
// client's thread. Shop JSON is decoded here only (shop_json::), also for the
// readers that decode their large pages on the thread pool.

#include "records/product_reference.h"
#include "records/store_configuration.h"
#include "woocommerce/shop_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct Client;
struct Order;
struct Product;
struct ProduitsWoo;
struct TaxRate;
struct Taxe;
struct VariationDetails;
struct WooCommerceTaxSetting;

namespace shop_requests {

// The setting that says whether the shop's prices include tax.
inline const QString pricesIncludeTaxSetting = QStringLiteral("woocommerce_prices_include_tax");

// --- Products
// products?per_page=1: the total of the shop's products.
ShopRequest productsCount();
// products?per_page=…&page=…
ShopRequest productsPage(qint64 page, int perPage);
// The newest simple products by one ordering (orderby, order=desc,
// per_page, page=1, status=any, type=simple).
ShopRequest recentProducts(const QString &ordering, int perPage);
// The variable products, newest id first (orderby=id, order=desc,
// per_page=100, page, status=any, type=variable).
ShopRequest variableProductsPage(int page);
// products/<id>
ShopRequest product(qint64 id);
// products?sku=…
ShopRequest productsBySku(const QString &sku);
// products?include=…&per_page=…&_fields=… (parent 0), or the same of
// products/<parent>/variations: references of the ids asked.
ShopRequest productReferences(qint64 parent, const QList<qint64> &ids, int perPage);
// products?sku=a,b,…&per_page=…&_fields=…
ShopRequest productReferencesBySkus(const QStringList &skus, int perPage);
// products?type=variable&per_page=…&page=…&_fields=id,variations
ShopRequest variableProductVariations(int page, int perPage);

// --- Variations
// products/<parent>/variations?per_page=1
ShopRequest variationsCount(qint64 parent);
// products/<parent>/variations?per_page=…&page=…
ShopRequest variationsPage(qint64 parent, qint64 page, int perPage);
// products/<parent>/variations, newest first (orderby=id, order=desc,
// per_page, page, status=any).
ShopRequest recentVariationsPage(qint64 parent, int page, int perPage);

// --- Orders and customers
// orders?per_page=n&orderby=date&order=desc
ShopRequest recentOrders(int count);
// orders?per_page=…&page=…&orderby=date&order=desc
ShopRequest ordersPage(int page, int perPage);
// orders/<id>
ShopRequest order(qint64 id);
// customers?per_page=…&page=…
ShopRequest customersPage(int page, int perPage);

// --- Taxes
// settings/tax/woocommerce_prices_include_tax
ShopRequest taxSetting();
// taxes?class=…, with &per_page=… when given.
ShopRequest taxesOfClass(const QString &taxClass, std::optional<int> perPage = std::nullopt);
// taxes?per_page=100: the whole tax table.
ShopRequest taxRates();

// --- Writes
// The path of one product's write: products/<id> for a product,
// products/<parent>/variations/<id> for a variation (the parent alone when
// the variation's id is 0).
QString productWritePath(qint64 productId, qint64 parentId);
// PUT of "stock_quantity" (0 for a stock of 0 or less) and "manage_stock" true.
ShopRequest writeStock(qint64 productId, qint64 parentId, qint64 quantity);
// PUT of "regular_price".
ShopRequest writePrice(qint64 productId, qint64 parentId, const QString &price);
QByteArray stockBody(qint64 quantity);
QByteArray priceBody(const QString &price);
// POST products/batch (parent 0) or products/<parent>/variations/batch with
// {"update": […]}.
ShopRequest batchUpdate(qint64 parent, const QList<BatchWrite> &writes);

} // namespace shop_requests

// The decoding of shop answers: the records' one decoding path of JSON
// bodies (json::decodeBody, json::decodeArrayBody), with an empty body read as
// "réponse vide".
namespace shop_json {

// The text of an empty answer's failure.
QString emptyBody();

template <typename T>
std::optional<T> object(const QByteArray &body, QString *error);
template <typename T>
std::optional<QList<T>> list(const QByteArray &body, QString *error);
// A list of which only the readable items are kept.
template <typename T>
std::optional<QList<T>> readableItems(const QByteArray &body, QString *error);

} // namespace shop_json

// What one typed call gave: the records, or the failure in their place.
template <typename T>
struct ShopReply {
    std::optional<T> value;
    std::optional<ShopError> error;
    // The HTTP status of the answer; 0 when none arrived.
    int status = 0;
    std::optional<QByteArray> total;      // "X-WP-Total"
    std::optional<QByteArray> totalPages; // "X-WP-TotalPages"
    // The "code" of the error object of a refused answer (e.g.
    // "woocommerce_rest_product_invalid_id"); empty when it sent none.
    QString shopCode;

    bool ok() const { return value.has_value(); }
    QString errorMessage() const { return error ? error->message() : QString(); }
};

// The typed calls on one shop. A small value: make one where it is needed.
// Requests go through `queue` when one is given (its in-flight limit then
// holds), otherwise straight through the client.
class ShopApi {
public:
    template <typename T>
    using Callback = std::function<void(const ShopReply<T> &)>;

    ShopApi(ShopClient &client, WooStoreConfiguration shop, ShopQueue *queue = nullptr);

    // Time-outs of this api's requests (the client's own when not set).
    void setTimeouts(int transferTimeoutMs, int deadlineMs);

    const WooStoreConfiguration &shop() const { return m_shop; }
    // The full address text of a product's write, for a console line.
    QString productWriteAddress(qint64 productId, qint64 parentId) const;

    void product(qint64 id, Callback<ProduitsWoo> callback) const;
    // The same read, as the full product record.
    void productDetails(qint64 id, Callback<Product> callback) const;
    void productsBySku(const QString &sku, Callback<QList<ProduitsWoo>> callback) const;
    void productReferences(qint64 parent, const QList<qint64> &ids, int perPage,
                           Callback<QList<ProductReference>> callback) const;
    void productReferencesBySkus(const QStringList &skus, int perPage,
                                 Callback<QList<ProductReference>> callback) const;
    void variableProductVariations(int page, int perPage, Callback<QList<VariableProductVariations>> callback) const;

    void taxSetting(Callback<WooCommerceTaxSetting> callback) const;
    void taxesOfClass(const QString &taxClass, std::optional<int> perPage, Callback<QList<Taxe>> callback) const;
    void taxRates(Callback<QList<TaxRate>> callback) const;

    void writeStock(qint64 productId, qint64 parentId, qint64 quantity, Callback<Product> callback) const;
    void writePrice(qint64 productId, qint64 parentId, const QString &price, Callback<ProduitsWoo> callback) const;
    void batchUpdate(qint64 parent, const QList<BatchWrite> &writes, Callback<BatchAnswer> callback) const;

private:
    template <typename T>
    void call(ShopRequest request, std::function<std::optional<T>(const QByteArray &, QString *)> decode,
              Callback<T> callback) const;

    ShopClient &m_client;
    WooStoreConfiguration m_shop;
    ShopQueue *m_queue = nullptr;
    std::optional<int> m_transferTimeoutMs;
    std::optional<int> m_deadlineMs;
};

// ---------------------------------------------------------------------------

#include "records/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

template <typename T>
std::optional<T> shop_json::object(const QByteArray &body, QString *error)
{
    if (body.isEmpty()) {
        if (error)
            *error = emptyBody();
        return std::nullopt;
    }
    return json::decodeBody<T>(body, error);
}

template <typename T>
std::optional<QList<T>> shop_json::list(const QByteArray &body, QString *error)
{
    if (body.isEmpty()) {
        if (error)
            *error = emptyBody();
        return std::nullopt;
    }
    return json::decodeArrayBody<T>(body, error);
}

template <typename T>
std::optional<QList<T>> shop_json::readableItems(const QByteArray &body, QString *error)
{
    if (body.isEmpty()) {
        if (error)
            *error = emptyBody();
        return std::nullopt;
    }
    json::Failure failure;
    const std::optional<QJsonDocument> document = json::parseDocument(body, &failure);
    if (!document) {
        if (error)
            *error = failure.message();
        return std::nullopt;
    }
    if (!document->isArray()) {
        if (error)
            *error = QStringLiteral("tableau attendu, %1 trouvé")
                         .arg(json::typeName(document->isObject() ? QJsonValue(document->object()) : QJsonValue()));
        return std::nullopt;
    }
    QList<T> out;
    const QJsonArray array = document->array();
    for (const QJsonValue &item : array)
        if (std::optional<T> record = T::fromJson(item.toObject(), nullptr))
            out.append(std::move(*record));
    return out;
}
