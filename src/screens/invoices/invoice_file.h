#pragma once

// The text of the Cogilog client and invoice import file, one block per
// order: a clients block ("**Modifier") with the order's client, then an
// invoices block with the invoice line, its product lines and its shipping
// lines. Pure functions: the Cogilog values arrive already read.

#include "records/cogilog_rows.h"
#include "records/order.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// The Cogilog data of an order's client, gathered for its block.
struct InvoiceClientData {
    QString idClientCalcule;
    QString categorieClient;
    QString numSIRET;
    QString compteComptable;
    QString intracom;
    QString modePaiement;
    ClientInfo clientInfo;
};

namespace invoice_file {

// The file's name in the Documents folder.
inline QString fileName()
{
    return QStringLiteral("MesFactures.txt");
}

// A value as written in a field: every tab, carriage return and line feed
// becomes one blank, so that a value can neither shift the columns nor split
// the line.
QString cleanField(const QString &value);
// The cleaned fields separated by tabs.
QString joinFields(const QStringList &fields);

// An amount text read as a number: "," read as ".", then one number as a whole
// (sign, digits, fraction, exponent; no blanks); nothing otherwise.
std::optional<double> readAmount(const QString &text);
// Prices, quantities and shipping amounts: six digits after a ",", no
// grouping, plain fixed notation, ASCII minus.
QString formatAmount(double value);
// Decimal fields of the client line: the shortest text that reads back to
// the number, "." as separator and at least one digit after it, plain fixed
// notation; an empty field is 0.0.
QString formatDecimal(const std::optional<double> &value);

// From the billing address: the leading digits of address_1, the rest of it
// after them and the blanks that follow, the client name and the contact name.
QString houseNumber(const QString &address1);
QString street(const QString &address1);
QString clientName(const Billing &billing);
QString contactName(const Billing &billing);

// The three lines of the clients block, the last one ended by its line feed.
// `today` stands for every empty date of the client line.
QString clientsBlock(const StoreOrder &storeOrder, const InvoiceClientData &client, const QDate &today);

// One product line (no line feed).
QString productLine(const LineItem &item, const QString &productCode);
// One line per shipping line, in order; "FRAISPORT" when the shipping product
// code is empty.
QStringList buildShippingLines(const QList<ShippingLine> &shippingLines, const QString &shippingProductCode);

// The invoices block: its two header lines, the invoice line, the product
// lines, one line feed, the shipping lines (no line feed after the last).
QString invoicesBlock(const StoreOrder &storeOrder, const InvoiceClientData &client, qint64 invoiceNumber,
                      const QStringList &productLines, const QStringList &shippingLines);

// The block of one order: clients block then invoices block.
QString orderBlock(const StoreOrder &storeOrder, const InvoiceClientData &client, qint64 invoiceNumber,
                   const QStringList &productLines, const QStringList &shippingLines, const QDate &today);

// The blocks of the exported orders joined by an empty line; no line feed
// after the last one.
QString fileText(const QStringList &blocks);

} // namespace invoice_file
