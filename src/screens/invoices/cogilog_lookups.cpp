/*
 * Finds the Cogilog codes that an invoice needs for the client and products of a shop order. Both
 * resolvers go from the strongest evidence to the weakest: a match recorded in the local store,
 * then a generated code that Cogilog already holds, then the bare shop id for shops with legacy
 * identifiers. The match gives a Cogilog id, which is looked up in Cogilog to get the code. When
 * every step fails they return nothing and leave the decision to the caller.
 */
#include "screens/invoices/cogilog_lookups.h"

#include "records/guest_keys.h"
#include "store/database_manager.h"

CogilogLookups::CogilogLookups(pg::Connection &connection, DatabaseManager &store)
    : CogilogInvoiceLookups(connection)
    , m_store(store)
{ }

bool CogilogLookups::found(const std::optional<QString> &value)
{
    // A blank code counts as not found, so the resolvers go on to their next step instead of
    // returning an empty code.
    return value && !value->trimmed().isEmpty();
}

std::optional<QString> CogilogLookups::resolveClientCodeCogilog(const StoreOrder &storeOrder)
{
    const Order &order = storeOrder.order;
    const WooStoreConfiguration &shop = storeOrder.boutique;
    // An order without an account has idClient 0, which all guests share, so its key is derived
    // from the name, phone and email instead.
    const qint64 key = order.idClient != 0
        ? order.idClient
        : guestClientID(order.billing.nomClient(), order.billing.phone, order.billing.email);
    // A recorded match whose id no longer yields a code is not an error: the search goes on with
    // the generated code.
    if (const std::optional<qint64> matched = m_store.matchedClientCogilogID(key, shop)) {
        const std::optional<QString> code = codeClientParId(*matched);
        if (found(code))
            return code;
    }
    const QString generated = shop.clientCodeForOrder(order);
    if (!generated.isEmpty()) {
        const std::optional<QString> code = codeClientExistant(generated);
        if (found(code))
            return code;
    }
    // Guests are left out because their id is 0, which would give the code "0" to each of them.
    // They get nothing, which the invoice builder takes as a guest to fill in itself.
    if (order.idClient != 0 && shop.usesLegacyIdentifiers)
        return QString::number(order.idClient);
    return std::nullopt;
}

std::optional<QString> CogilogLookups::resolveProductCodeCogilog(const LineItem &item,
                                                                 const WooStoreConfiguration &boutique)
{
    // A variation is looked up under its own id: product 12 with variation 57 uses 57, while an
    // absent or zero variation uses 12.
    const qint64 key = item.variation_id && *item.variation_id != 0 ? *item.variation_id : item.product_id;
    if (const std::optional<qint64> matched = m_store.matchedProduitCogilogID(key, boutique)) {
        const std::optional<QString> code = codeProduitParId(*matched);
        if (found(code))
            return code;
    }
    // The id comes before the SKU, so when Cogilog holds both codes the one built from the id
    // wins.
    QStringList candidates{boutique.scopedCode(QString::number(key))};
    if (item.sku && !item.sku->trimmed().isEmpty())
        candidates.append(boutique.scopedCode(*item.sku));
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        const std::optional<QString> code = codeProduitExistant(candidate);
        if (found(code))
            return code;
    }
    if (boutique.usesLegacyIdentifiers)
        return QString::number(key);
    return std::nullopt;
}
