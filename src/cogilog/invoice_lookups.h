#pragma once

// The Cogilog reads of the invoice export, all on one connection that the
// export opens for its whole run: the last invoice number, the Cogilog codes
// of an order's client and products (recorded match, generated code, legacy
// identifier), the client's data and full record, the guest defaults and the
// shipping product's code.
//
// Every value goes into its statement as a bound parameter. A lookup that
// finds no row (or NULL) gives its empty result; a lookup that fails throws
// a RunFailure carrying the reason, which stops the export: an unread value
// must never be written as a default over the client Cogilog already has.

#include "app/app_settings.h"
#include "cogilog/pg.h"
#include "records/cogilog_rows.h"
#include "records/order.h"
#include "records/store_configuration.h"

#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

class CogilogLookups {
public:
    CogilogLookups(pg::Connection &connection, DatabaseManager &store);

    // The first column of the first row; nothing for no row or NULL.
    std::optional<QString> scalar(const QString &statement, const QList<pg::Parameter> &parameters,
                                  const QString &what);

    // The largest invoice number, read numerically whatever the column's
    // type; 0 for an empty invoice table. Throws when it cannot be read (no
    // table, a NULL-only column, a value that is not a whole number).
    qint64 dernierNumeroFacture();

    std::optional<QString> resolveClientCodeCogilog(const StoreOrder &storeOrder);
    std::optional<QString> resolveProductCodeCogilog(const LineItem &item, const WooStoreConfiguration &boutique);

    // The name of the client's category; empty when the client has none.
    QString fetchCategorieClientNom(const QString &code);
    // The account number of an accounting account; empty when none.
    QString fetchCompteComptable(qint64 id);
    // The client's whole record, its columns selected by name; the empty
    // record when no client has that code.
    ClientInfo loadClientInfo(const QString &code);
    // The client categories, after the entry "Choisir une catégorie"; only
    // that entry when they cannot be read.
    QList<CategorieClient> chargerCategoriesClients();
    // The code of the product that stands for shipping costs; empty when the
    // setting names no product.
    QString shippingProductCode(const QString &fraisPort);

    // The column list of the client record, in the record's field order.
    static QStringList clientInfoColumns();
    // A client record from the texts of its columns (NULL: nothing), by name.
    static ClientInfo clientInfoFromColumns(const QList<std::optional<QString>> &values);

private:
    // Whether a lookup's text counts as found.
    static bool found(const std::optional<QString> &value);

    pg::Connection &m_connection;
    DatabaseManager &m_store;
};
