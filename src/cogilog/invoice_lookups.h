#pragma once

// The Cogilog reads of the invoice export, all on one connection that the
// export opens for its whole run: the last invoice number, the Cogilog codes
// of clients and products (by id, or a code checked to exist), the client's
// data and full record, the client categories and the shipping product's
// code.
//
// Every value goes into its statement as a bound parameter. A lookup that
// finds no row (or NULL) gives its empty result; a lookup that fails throws
// a RunFailure carrying the reason, which stops the export: an unread value
// must never be written as a default over the client Cogilog already has.

#include "cogilog/pg.h"
#include "records/cogilog_rows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The client columns the invoice's client line takes as they are.
struct DonneesFacturationClient {
    QString siret;
    QString compte;
    QString intracom;
    QString facturation;
};

class CogilogInvoiceLookups {
public:
    explicit CogilogInvoiceLookups(pg::Connection &connection);

    // The largest invoice number, read numerically whatever the column's
    // type; 0 for an empty invoice table. Throws when it cannot be read (no
    // table, a NULL-only column, a value that is not a whole number).
    qint64 dernierNumeroFacture();

    // The code of the client (product) with that id; nothing for no row or
    // NULL.
    std::optional<QString> codeClientParId(qint64 id);
    std::optional<QString> codeProduitParId(qint64 id);
    // The code itself when a client (product) carries it; nothing otherwise.
    std::optional<QString> codeClientExistant(const QString &code);
    std::optional<QString> codeProduitExistant(const QString &code);

    // The client's SIRET, account, intra-community number and invoicing
    // mode, read one column at a time; empty texts where the client has none.
    DonneesFacturationClient donneesFacturationClient(const QString &code);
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
    // The first column of the first row; nothing for no row or NULL.
    std::optional<QString> scalar(const QString &statement, const QList<pg::Parameter> &parameters,
                                  const QString &what);
    // A client column by its name, one of the invoice's.
    QString colonneClient(const char *column, const QString &code);

    pg::Connection &m_connection;
};
