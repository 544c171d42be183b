/*
 * Builds the requests the program sends to a WooCommerce shop and turns the answers into typed
 * records. The shop_requests functions only fill a ShopRequest with a path, a query and, for
 * writes, a JSON body; they send nothing. The typed ShopApi methods pair such a request with a
 * shop_json decoder and pass both to call(), which adds the time-outs, sends through the queue or
 * straight through the client, and turns the ShopResult into a ShopReply. Time-outs are copied
 * into a request as it is sent, so setTimeouts has no effect on calls already made.
 */
#include "woocommerce/shop_api.h"

#include "records/product.h"
#include "records/tax.h"
#include "woocommerce/network_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What the short reads ask of each product or variation.
const QString referenceFields = QStringLiteral("id,type,parent_id,sku,name,tax_status,tax_class");

// Leaves the method and the body as ShopRequest starts them; ShopClient::send puts the shop's keys
// in the query only when the method is Get.
ShopRequest get(QString path, ShopQuery query = {})
{
    ShopRequest request;
    request.path = std::move(path);
    request.query = std::move(query);
    return request;
}

QString number(qint64 value)
{
    return QString::number(value);
}

// Order and duplicates are kept: 12, 15, 12 gives "12,15,12", and an empty list gives an empty
// text. The comma is percent-encoded later, in ShopClient::address.
QString joinedIds(const QList<qint64> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(','));
}

// Parent 42 gives "products/42/variations". Zero is not checked here: productReferences and
// batchUpdate, where 0 means plain products, test it before they call this.
QString variationsPath(qint64 parent)
{
    return QStringLiteral("products/%1/variations").arg(parent);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// ---------------------------------------------------------------------------
// Requests

namespace shop_requests {

// One item per page is enough, because the shop sends its total in the "X-WP-Total" header
// whatever the page size.
ShopRequest productsCount()
{
    return get(QStringLiteral("products"), {{QStringLiteral("per_page"), QStringLiteral("1")}});
}

ShopRequest productsPage(qint64 page, int perPage)
{
    return get(QStringLiteral("products"),
               {{QStringLiteral("per_page"), number(perPage)}, {QStringLiteral("page"), number(page)}});
}

ShopRequest recentProducts(const QString &ordering, int perPage)
{
    return get(QStringLiteral("products"),
               {{QStringLiteral("orderby"), ordering},
                {QStringLiteral("order"), QStringLiteral("desc")},
                {QStringLiteral("per_page"), number(perPage)},
                {QStringLiteral("page"), QStringLiteral("1")},
                {QStringLiteral("status"), QStringLiteral("any")},
                {QStringLiteral("type"), QStringLiteral("simple")}});
}

// Ids are unique, so ordering by them leaves no ties that could move an item between two pages. A
// product created between two reads still pushes older ones towards later pages.
ShopRequest variableProductsPage(int page)
{
    return get(QStringLiteral("products"),
               {{QStringLiteral("orderby"), QStringLiteral("id")},
                {QStringLiteral("order"), QStringLiteral("desc")},
                {QStringLiteral("per_page"), QStringLiteral("100")},
                {QStringLiteral("page"), number(page)},
                {QStringLiteral("status"), QStringLiteral("any")},
                {QStringLiteral("type"), QStringLiteral("variable")}});
}

ShopRequest product(qint64 id)
{
    return get(QStringLiteral("products/%1").arg(id));
}

ShopRequest productsBySku(const QString &sku)
{
    return get(QStringLiteral("products"), {{QStringLiteral("sku"), sku}});
}

// Only one page is asked, so perPage must be at least the number of ids: 30 ids with a perPage of
// 10 bring back 10 references at most. "_fields" keeps the answer to the few members a reference
// needs.
ShopRequest productReferences(qint64 parent, const QList<qint64> &ids, int perPage)
{
    return get(parent == 0 ? QStringLiteral("products") : variationsPath(parent),
               {{QStringLiteral("include"), joinedIds(ids)},
                {QStringLiteral("per_page"), number(perPage)},
                {QStringLiteral("_fields"), referenceFields}});
}

// The SKUs go out as they are given, neither trimmed nor stripped of duplicates. As with the ids,
// one page must be large enough to hold all the matches.
ShopRequest productReferencesBySkus(const QStringList &skus, int perPage)
{
    return get(QStringLiteral("products"),
               {{QStringLiteral("sku"), skus.join(QLatin1Char(','))},
                {QStringLiteral("per_page"), number(perPage)},
                {QStringLiteral("_fields"), referenceFields}});
}

ShopRequest variableProductVariations(int page, int perPage)
{
    return get(QStringLiteral("products"),
               {{QStringLiteral("type"), QStringLiteral("variable")},
                {QStringLiteral("per_page"), number(perPage)},
                {QStringLiteral("page"), number(page)},
                {QStringLiteral("_fields"), QStringLiteral("id,variations")}});
}

ShopRequest variationsCount(qint64 parent)
{
    return get(variationsPath(parent), {{QStringLiteral("per_page"), QStringLiteral("1")}});
}

ShopRequest variationsPage(qint64 parent, qint64 page, int perPage)
{
    return get(variationsPath(parent),
               {{QStringLiteral("per_page"), number(perPage)}, {QStringLiteral("page"), number(page)}});
}

ShopRequest recentVariationsPage(qint64 parent, int page, int perPage)
{
    return get(variationsPath(parent),
               {{QStringLiteral("orderby"), QStringLiteral("id")},
                {QStringLiteral("order"), QStringLiteral("desc")},
                {QStringLiteral("per_page"), number(perPage)},
                {QStringLiteral("page"), number(page)},
                {QStringLiteral("status"), QStringLiteral("any")}});
}

ShopRequest recentOrders(int count)
{
    return get(QStringLiteral("orders"),
               {{QStringLiteral("per_page"), number(count)},
                {QStringLiteral("orderby"), QStringLiteral("date")},
                {QStringLiteral("order"), QStringLiteral("desc")}});
}

ShopRequest ordersPage(int page, int perPage)
{
    return get(QStringLiteral("orders"),
               {{QStringLiteral("per_page"), number(perPage)},
                {QStringLiteral("page"), number(page)},
                {QStringLiteral("orderby"), QStringLiteral("date")},
                {QStringLiteral("order"), QStringLiteral("desc")}});
}

ShopRequest order(qint64 id)
{
    return get(QStringLiteral("orders/") + number(id));
}

ShopRequest customersPage(int page, int perPage)
{
    return get(QStringLiteral("customers"),
               {{QStringLiteral("per_page"), number(perPage)}, {QStringLiteral("page"), number(page)}});
}

ShopRequest taxSetting()
{
    return get(QStringLiteral("settings/tax/") + pricesIncludeTaxSetting);
}

// The class is sent even when its text is empty. Without perPage the shop's default page size
// applies, which is 10 in the WordPress REST API, so a caller expecting more rates has to give
// one.
ShopRequest taxesOfClass(const QString &taxClass, std::optional<int> perPage)
{
    ShopQuery query{{QStringLiteral("class"), taxClass}};
    if (perPage)
        query.append({QStringLiteral("per_page"), number(*perPage)});
    return get(QStringLiteral("taxes"), query);
}

ShopRequest taxRates()
{
    return get(QStringLiteral("taxes"), {{QStringLiteral("per_page"), QStringLiteral("100")}});
}

// The parent is tested first: product 7 with parent 0 gives "products/7", product 7 with parent 42
// gives "products/42/variations/7", and product 0 with parent 42 gives "products/42".
QString productWritePath(qint64 productId, qint64 parentId)
{
    if (parentId == 0)
        return QStringLiteral("products/%1").arg(productId);
    if (productId == 0)
        return QStringLiteral("products/%1").arg(parentId);
    return QStringLiteral("products/%1/variations/%2").arg(parentId).arg(productId);
}

// A quantity of -3 is sent as 0. "manage_stock" goes with every write because WooCommerce does not
// keep a quantity for a product whose stock it does not manage. QJsonObject sorts its keys, so
// "manage_stock" comes first in the text whatever the order here.
QByteArray stockBody(qint64 quantity)
{
    return compact(QJsonObject{{QStringLiteral("stock_quantity"), quantity > 0 ? quantity : 0},
                               {QStringLiteral("manage_stock"), true}});
}

// The price stays a JSON string, the type WooCommerce uses for "regular_price", and is not checked
// or reformatted; a number would also bring binary rounding into it.
QByteArray priceBody(const QString &price)
{
    return compact(QJsonObject{{QStringLiteral("regular_price"), price}});
}

namespace {

// Setting Put also decides how the keys travel: ShopClient::send then uses an Authorization header
// and leaves them out of the address.
ShopRequest put(const QString &path, QByteArray body)
{
    ShopRequest request;
    request.method = ShopRequest::Method::Put;
    request.path = path;
    request.jsonBody = std::move(body);
    return request;
}

} // namespace

ShopRequest writeStock(qint64 productId, qint64 parentId, qint64 quantity)
{
    return put(productWritePath(productId, parentId), stockBody(quantity));
}

ShopRequest writePrice(qint64 productId, qint64 parentId, const QString &price)
{
    return put(productWritePath(productId, parentId), priceBody(price));
}

// The writes keep their order in "update". One request covers either plain products or the
// variations of a single parent, so callers group their writes by parent first. The list is not
// split here, while WooCommerce accepts 100 objects per batch by default. An empty list still
// makes a request, with an empty array.
ShopRequest batchUpdate(qint64 parent, const QList<BatchWrite> &writes)
{
    QJsonArray update;
    for (const BatchWrite &write : writes)
        update.append(write.toJson());
    ShopRequest request;
    request.method = ShopRequest::Method::Post;
    request.path = parent == 0 ? QStringLiteral("products/batch") : variationsPath(parent) + QStringLiteral("/batch");
    request.jsonBody = compact(QJsonObject{{QStringLiteral("update"), update}});
    return request;
}

} // namespace shop_requests

// Shared by the three shop_json decoders, so that an empty body reads the same whichever record
// was expected.
QString shop_json::emptyBody()
{
    return QStringLiteral("réponse vide");
}

// ---------------------------------------------------------------------------
// Typed calls

ShopApi::ShopApi(ShopClient &client, WooStoreConfiguration shop, ShopQueue *queue)
    : m_client(client)
    , m_shop(std::move(shop))
    , m_queue(queue)
{ }

// Once called, both values override the client's for every later call of this api. They are not
// checked here: ShopClient::send raises anything below 1 ms to 1 ms, so 0 does not mean "no
// limit".
void ShopApi::setTimeouts(int transferTimeoutMs, int deadlineMs)
{
    m_transferTimeoutMs = transferTimeoutMs;
    m_deadlineMs = deadlineMs;
}

// Made for display only; the request itself is addressed by ShopClient::address. The consumer key
// and secret are not added to this text.
QString ShopApi::productWriteAddress(qint64 productId, qint64 parentId) const
{
    return m_shop.baseAddress() + woo::apiPath() + shop_requests::productWritePath(productId, parentId);
}

// The common path of the typed calls. The completion captures the decoder and the callback but not
// this object, so a ShopApi may be destroyed while its request is under way. The template is
// defined in this source file, so methods that use it must be defined here too.
template <typename T>
void ShopApi::call(ShopRequest request, std::function<std::optional<T>(const QByteArray &, QString *)> decode,
                   Callback<T> callback) const
{
    // An unset time-out leaves the request as it came, and ShopClient::send then falls back on its
    // own value.
    if (m_transferTimeoutMs)
        request.transferTimeoutMs = m_transferTimeoutMs;
    if (m_deadlineMs)
        request.deadlineMs = m_deadlineMs;
    ShopClient::Completion completion = [decode = std::move(decode),
                                         callback = std::move(callback)](const ShopResult &result) {
        ShopReply<T> reply;
        reply.error = result.error;
        // A refused answer arrives with both an error and an answer, so status and headers are
        // filled for a 404 too. After a transport failure there is no answer, and status stays 0.
        if (result.answer) {
            reply.status = result.answer->status;
            reply.total = result.answer->header(QByteArrayLiteral("X-WP-Total"));
            reply.totalPages = result.answer->header(QByteArrayLiteral("X-WP-TotalPages"));
            // The error body may be something other than WooCommerce's JSON, such as a proxy's
            // HTML page; shopCode then stays empty and the HTTP error stands alone.
            if (result.error && result.error->kind == ShopError::Kind::HttpStatus)
                if (const auto payload = WooAPIErrorPayload::decode(result.answer->body); payload && payload->code)
                    reply.shopCode = *payload->code;
            // The body of a refused answer is never given to the decoder. When decoding fails, the
            // missing value is matched by a Decoding error, so a reply ends with either a value or
            // an error.
            if (!result.error) {
                QString why;
                reply.value = decode(result.answer->body, &why);
                if (!reply.value)
                    reply.error = ShopClient::decodingError(why);
            }
        }
        // An empty callback is allowed, for instance for a write whose outcome nobody waits for.
        if (callback)
            callback(reply);
    };
    if (m_queue)
        m_queue->send(m_shop, request, std::move(completion));
    else
        m_client.send(m_shop, request, std::move(completion));
}

void ShopApi::product(qint64 id, Callback<ProduitsWoo> callback) const
{
    call<ProduitsWoo>(shop_requests::product(id), &shop_json::object<ProduitsWoo>, std::move(callback));
}

void ShopApi::productDetails(qint64 id, Callback<Product> callback) const
{
    call<Product>(shop_requests::product(id), &shop_json::object<Product>, std::move(callback));
}

void ShopApi::productsBySku(const QString &sku, Callback<QList<ProduitsWoo>> callback) const
{
    call<QList<ProduitsWoo>>(shop_requests::productsBySku(sku), &shop_json::list<ProduitsWoo>, std::move(callback));
}

// Items that cannot be read are left out without failing the call, so the list may be shorter than
// the ids asked. Match the results by id, not by position.
void ShopApi::productReferences(qint64 parent, const QList<qint64> &ids, int perPage,
                                Callback<QList<ProductReference>> callback) const
{
    call<QList<ProductReference>>(shop_requests::productReferences(parent, ids, perPage),
                                  &shop_json::readableItems<ProductReference>, std::move(callback));
}

void ShopApi::productReferencesBySkus(const QStringList &skus, int perPage,
                                      Callback<QList<ProductReference>> callback) const
{
    call<QList<ProductReference>>(shop_requests::productReferencesBySkus(skus, perPage),
                                  &shop_json::readableItems<ProductReference>, std::move(callback));
}

// Unreadable items are dropped here too, so a full page of 100 may give 99 records; totalPages in
// the reply is not affected by that.
void ShopApi::variableProductVariations(int page, int perPage,
                                        Callback<QList<VariableProductVariations>> callback) const
{
    call<QList<VariableProductVariations>>(shop_requests::variableProductVariations(page, perPage),
                                           &shop_json::readableItems<VariableProductVariations>, std::move(callback));
}

void ShopApi::taxSetting(Callback<WooCommerceTaxSetting> callback) const
{
    call<WooCommerceTaxSetting>(shop_requests::taxSetting(), &shop_json::object<WooCommerceTaxSetting>,
                                std::move(callback));
}

void ShopApi::taxesOfClass(const QString &taxClass, std::optional<int> perPage, Callback<QList<Taxe>> callback) const
{
    call<QList<Taxe>>(shop_requests::taxesOfClass(taxClass, perPage), &shop_json::list<Taxe>, std::move(callback));
}

void ShopApi::taxRates(Callback<QList<TaxRate>> callback) const
{
    call<QList<TaxRate>>(shop_requests::taxRates(), &shop_json::list<TaxRate>, std::move(callback));
}

// The value is the product as the shop returns it after the write. A Decoding error with a 2xx
// status therefore means the shop accepted the write but its answer could not be read.
void ShopApi::writeStock(qint64 productId, qint64 parentId, qint64 quantity, Callback<Product> callback) const
{
    call<Product>(shop_requests::writeStock(productId, parentId, quantity), &shop_json::object<Product>,
                  std::move(callback));
}

void ShopApi::writePrice(qint64 productId, qint64 parentId, const QString &price, Callback<ProduitsWoo> callback) const
{
    call<ProduitsWoo>(shop_requests::writePrice(productId, parentId, price), &shop_json::object<ProduitsWoo>,
                      std::move(callback));
}

// WooCommerce answers a batch with success even when it refuses single items, so ok() only says
// that the batch answer was read. The outcome of each write has to be looked up in the
// BatchAnswer.
void ShopApi::batchUpdate(qint64 parent, const QList<BatchWrite> &writes, Callback<BatchAnswer> callback) const
{
    call<BatchAnswer>(shop_requests::batchUpdate(parent, writes), &shop_json::object<BatchAnswer>, std::move(callback));
}
