#pragma once

// The lookups of the invoice export: the Cogilog reads, and the Cogilog codes
// of an order's client and products resolved from the recorded match first,
// then the generated code, then the legacy identifier.

#include "cogilog/invoice_lookups.h"
#include "records/order.h"
#include "records/store_configuration.h"

#include <optional>

class DatabaseManager;

class CogilogLookups : public CogilogInvoiceLookups {
public:
    CogilogLookups(pg::Connection &connection, DatabaseManager &store);

    std::optional<QString> resolveClientCodeCogilog(const StoreOrder &storeOrder);
    std::optional<QString> resolveProductCodeCogilog(const LineItem &item, const WooStoreConfiguration &boutique);

private:
    // Whether a lookup's text counts as found.
    static bool found(const std::optional<QString> &value);

    DatabaseManager &m_store;
};
