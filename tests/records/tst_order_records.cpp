/*
 * Decodes recorded shop answers into Order and checks the result field by field. Helpers take a
 * recorded order and change a single key, so a table row shows how that key alone is treated, and
 * a refused order must name the path of the failing key. Two rules for values that arrive as
 * number or text are tested alone and again inside an order. The last slots cover the French date,
 * order identities, client codes and whole pages of orders. Dates are read as local time, and one
 * check expects the Europe/Paris zone.
 */
#include "record_fixtures.h"
#include "records/guest_keys.h"
#include "records/order.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Reads the recorded order anew for the caller, so a key changed by one row does not carry over to
// the next.
QJsonObject orderObject()
{
    return wooFixtureObject("order.json");
}

// The order with the first line item's key set (Undefined removes it).
QJsonObject orderWithLineKey(const QString &key, const QJsonValue &value)
{
    QJsonObject order = orderObject();
    QJsonArray lines = order.value(u"line_items"_s).toArray();
    lines.replace(0, withKey(lines.at(0).toObject(), key, value));
    // toArray() gives a copy, so the changed list has to be put back into the order or the change
    // would be lost.
    order.insert(u"line_items"_s, lines);
    return order;
}

// Works on the order's own "tax_lines", the totals per tax rate, not on the "taxes" inside a line
// item. The two are read by different rules, as the table of orderReadingRules shows.
QJsonObject orderWithTaxLineKey(const QString &key, const QJsonValue &value)
{
    QJsonObject order = orderObject();
    QJsonArray lines = order.value(u"tax_lines"_s).toArray();
    lines.replace(0, withKey(lines.at(0).toObject(), key, value));
    order.insert(u"tax_lines"_s, lines);
    return order;
}

// The given entry replaces the whole "taxes" list of the first line item, so a failure in it is
// always named line_items[0].taxes[0].
QJsonObject orderWithLineTax(const QJsonObject &tax)
{
    QJsonObject order = orderObject();
    QJsonArray lines = order.value(u"line_items"_s).toArray();
    lines.replace(0, withKey(lines.at(0).toObject(), u"taxes"_s, QJsonArray{tax}));
    order.insert(u"line_items"_s, lines);
    return order;
}

// The address is a fixed filler; the id and the code namespace are what the identities and client
// codes below depend on.
WooStoreConfiguration shop(const QString &id, const QString &codeNamespace)
{
    WooStoreConfiguration s;
    s.id = id;
    s.urlBoutique = u"https://boutique.example.com"_s;
    s.codeNamespace = codeNamespace;
    return s;
}
} // namespace

class TestOrderRecords : public QObject {
    Q_OBJECT

private slots:
    void orderFixture()
    {
        QString error;
        const auto o = Order::fromJson(orderObject(), &error);
        QVERIFY2(o.has_value(), qPrintable(error));
        QCOMPARE(o->id, 1042);
        QCOMPARE(o->status, u"completed"_s);
        // The accepted date text has no zone, so the expected value is built as local time too.
        QCOMPARE(o->dateCreated, QDateTime(QDate(2025, 1, 14), QTime(10, 27, 31), Qt::LocalTime));
        // Amounts stay texts exactly as sent. As a double this one would come back as 79.8,
        // without its last zero.
        QCOMPARE(o->total, u"79.80"_s);
        QCOMPARE(o->idClient, 17);
        QCOMPARE(o->payment_method_title, u"Carte bancaire"_s);
        QCOMPARE(o->billing.firstname, u"Camille"_s);
        QCOMPARE(o->billing.lastname, u"Rousseau"_s);
        QCOMPARE(o->billing.company, u""_s);
        QCOMPARE(o->billing.address_1, u"12 rue des Tanneurs"_s);
        QCOMPARE(o->billing.address_2, u""_s);
        QCOMPARE(o->billing.city, u"Besançon"_s);
        QCOMPARE(o->billing.postcode, u"25000"_s);
        QCOMPARE(o->billing.country, u"FR"_s);
        QCOMPARE(o->billing.email, u"camille.rousseau@example.fr"_s);
        QCOMPARE(o->billing.phone, u"06 12 34 56 78"_s);

        QCOMPARE(o->line_items.size(), 2);
        const LineItem &first = o->line_items.at(0);
        QCOMPARE(first.id, 881);
        QCOMPARE(first.name, u"Filament PLA 1,75 mm – Noir de jais"_s);
        QCOMPARE(first.product_id, 4101);
        // Zero is a present value here, not an absent one: an empty optional would not equal it.
        QCOMPARE(first.variation_id, qint64(0));
        QCOMPARE(first.quantity, 2);
        QCOMPARE(first.tax_class, u""_s);
        QCOMPARE(first.subtotal, u"37.50"_s);
        QCOMPARE(first.subtotal_tax, u"7.50"_s);
        QCOMPARE(first.total, u"37.50"_s);
        QCOMPARE(first.total_tax, u"7.50"_s);
        QCOMPARE(first.sku, u"PLA175-NOIR-1K"_s);
        // The unit price is without tax: 2 times 18.75 gives the line total of 37.50.
        QCOMPARE(first.price, u"18.75"_s); // a JSON number in the answer
        QCOMPARE(first.taxes.size(), 1);
        // The line's tax entry holds id, total and subtotal: only id is kept.
        const Tax &tax = first.taxes.at(0);
        // The seven checks that follow expect nullopt, so a key the entry lacks must stay absent
        // and not become an empty text or false.
        QCOMPARE(tax.id, 3);
        QCOMPARE(tax.rate_code, std::nullopt);
        QCOMPARE(tax.rate_id, std::nullopt);
        QCOMPARE(tax.label, std::nullopt);
        QCOMPARE(tax.compound, std::nullopt);
        QCOMPARE(tax.tax_total, std::nullopt);
        QCOMPARE(tax.shipping_tax_total, std::nullopt);
        QCOMPARE(tax.rate_percent, std::nullopt);
        const LineItem &second = o->line_items.at(1);
        QCOMPARE(second.id, 882);
        QCOMPARE(second.name, u"Filament PETG 1,75 mm - Noir"_s);
        QCOMPARE(second.product_id, 4120);
        QCOMPARE(second.variation_id, qint64(4121));
        QCOMPARE(second.quantity, 1);
        QCOMPARE(second.subtotal, u"23.25"_s);
        QCOMPARE(second.subtotal_tax, u"4.65"_s);
        QCOMPARE(second.total, u"23.25"_s);
        QCOMPARE(second.total_tax, u"4.65"_s);
        QCOMPARE(second.sku, u"PETG175-NOIR"_s);
        QCOMPARE(second.price, u"23.25"_s);
        QCOMPARE(second.taxes.at(0).id, 3);

        QCOMPARE(o->tax_lines.size(), 1);
        const TaxLine &taxLine = o->tax_lines.at(0);
        QCOMPARE(taxLine.id, 884);
        QCOMPARE(taxLine.rate_code, u"FR-TVA-1"_s);
        QCOMPARE(taxLine.rate_id, u"3"_s); // a JSON number in the answer
        QCOMPARE(taxLine.label, u"TVA"_s);
        QCOMPARE(taxLine.compound, false);
        // This is the tax of the two lines, 7.50 + 4.65. The shipping tax is kept apart; goods
        // 60.75, shipping 5.75, 12.15 and 1.15 add up to the order total of 79.80.
        QCOMPARE(taxLine.tax_total, u"12.15"_s);
        QCOMPARE(taxLine.shipping_tax_total, u"1.15"_s);

        QCOMPARE(o->shipping_lines.size(), 1);
        const ShippingLine &shipping = o->shipping_lines.at(0);
        QCOMPARE(shipping.id, 883);
        QCOMPARE(shipping.method_title, u"Colissimo suivi"_s);
        QCOMPARE(shipping.method_id, u"flat_rate"_s);
        QCOMPARE(shipping.total, u"5.75"_s);
        QCOMPARE(shipping.total_tax, u"1.15"_s);
        QCOMPARE(shipping.taxes.size(), 1);
        QCOMPARE(shipping.taxes.at(0).id, 3);
        // These three lists must be present in the answer but may be empty.
        QVERIFY(o->feeLines.isEmpty());
        QVERIFY(o->couponLines.isEmpty());
        QVERIFY(o->refunds.isEmpty());
    }

    void guestOrderFixture()
    {
        QString error;
        const auto o = Order::fromJson(wooFixtureObject("order-guest.json"), &error);
        QVERIFY2(o.has_value(), qPrintable(error));
        QCOMPARE(o->id, 1047);
        QCOMPARE(o->status, u"on-hold"_s);
        QCOMPARE(o->idClient, 0); // no account
        // The lines after the coupon, 67.27, the fee, 2.50, and the tax, 13.95, add up to this
        // total.
        QCOMPARE(o->total, u"83.72"_s);
        QCOMPARE(o->payment_method_title, u"Virement bancaire"_s);
        QCOMPARE(o->billing.company, u"Fablab des Tilleuls"_s);
        QCOMPARE(o->billing.lastname, u"Benali"_s);
        QCOMPARE(o->billing.email, u"contact@fablab-tilleuls.example"_s);
        QCOMPARE(o->line_items.size(), 1);
        const LineItem &line = o->line_items.at(0);
        QCOMPARE(line.variation_id, qint64(4122));
        QCOMPARE(line.quantity, 3);
        QCOMPARE(line.subtotal, u"74.75"_s);
        // The subtotal of 74.75 less the discount of 7.48.
        QCOMPARE(line.total, u"67.27"_s); // after the coupon
        // The discounted unit price, as the long number the shop computes.
        QCOMPARE(line.price, u"22.423333333333332"_s);
        QCOMPARE(o->couponLines.size(), 1);
        QCOMPARE(o->couponLines.at(0).code, u"fablab10"_s);
        QCOMPARE(o->couponLines.at(0).discount, u"7.48"_s);
        // The text is kept as sent, with one decimal here and two in the fee below; nothing pads
        // the amounts to a common form.
        QCOMPARE(o->couponLines.at(0).discount_tax, u"1.5"_s);
        QCOMPARE(o->feeLines.size(), 1);
        QCOMPARE(o->feeLines.at(0).name, u"Frais de dossier"_s);
        QCOMPARE(o->feeLines.at(0).total, u"2.50"_s);
        QCOMPARE(o->feeLines.at(0).total_tax, u"0.50"_s);
        QCOMPARE(o->feeLines.at(0).taxes.at(0).id, 3);
        QCOMPARE(o->shipping_lines.at(0).method_id, u"local_pickup"_s);
        // An empty tax list is accepted; the key itself still has to be there.
        QVERIFY(o->shipping_lines.at(0).taxes.isEmpty());
        QCOMPARE(o->tax_lines.at(0).tax_total, u"13.95"_s);
        QVERIFY(o->refunds.isEmpty());
    }

    void refundedOrderFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QList<qint64>>("refundIds");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QStringList>("totals");
        // The second refund of each order has no usable reason and is expected to give an empty
        // text.
        QTest::newRow("newer shop, \"reason\"")
            << u"order-refunded.json"_s << qint64(1039) << QList<qint64>{1051, 1053}
            << QStringList{u"Bobine arrivée écrasée"_s, u""_s} << QStringList{u"-27.90"_s, u"-6.90"_s};
        QTest::newRow("older shop, \"refund\"")
            << u"order-refunded-older-shop.json"_s << qint64(1017) << QList<qint64>{1019, 1020}
            << QStringList{u"Erreur de teinte à la commande"_s, u""_s} << QStringList{u"-20.00"_s, u"-2.50"_s};
    }
    void refundedOrderFixtures()
    {
        QFETCH(QString, file);
        QFETCH(qint64, id);
        QFETCH(QList<qint64>, refundIds);
        QFETCH(QStringList, reasons);
        QFETCH(QStringList, totals);
        QString error;
        // The pointer from qPrintable() is valid only until the end of this statement, so it is
        // used in the call and not stored.
        const auto o = Order::fromJson(wooFixtureObject(qPrintable(file)), &error);
        QVERIFY2(o.has_value(), qPrintable(error));
        QCOMPARE(o->id, id);
        // The sizes are compared first because at() must not go past the end; on a mismatch the
        // slot returns before the loop.
        QCOMPARE(o->refunds.size(), refundIds.size());
        for (qsizetype i = 0; i < o->refunds.size(); ++i) {
            QCOMPARE(o->refunds.at(i).id, refundIds.at(i));
            QCOMPARE(o->refunds.at(i).reason, reasons.at(i));
            QCOMPARE(o->refunds.at(i).total, totals.at(i));
        }
    }

    // The reason of a refund is read leniently, under either key; the rest
    // of the refund stays required.
    void refunds_data()
    {
        QTest::addColumn<QJsonArray>("refunds");
        QTest::addColumn<QString>("failingKey"); // empty: readable
        QTest::addColumn<QStringList>("reasons");
        // A refund of 5 € with the given keys set, and those named removed.
        const auto refund = [](const QJsonObject &extra, const QStringList &removed = {}) {
            QJsonObject r{{u"id"_s, 1}, {u"total"_s, u"-5.00"_s}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                r.insert(it.key(), it.value());
            for (const QString &key : removed)
                r.remove(key);
            return r;
        };
        // These rows together fix the order of choice: "reason" if it is a text, otherwise
        // "refund" if that is a text, otherwise an empty reason.
        QTest::newRow("reason") << QJsonArray{refund({{u"reason"_s, u"Colis perdu"_s}})} << QString()
                                << QStringList{u"Colis perdu"_s};
        QTest::newRow("empty reason") << QJsonArray{refund({{u"reason"_s, u""_s}})} << QString() << QStringList{u""_s};
        QTest::newRow("older key refund")
            << QJsonArray{refund({{u"refund"_s, u"Colis perdu"_s}})} << QString() << QStringList{u"Colis perdu"_s};
        QTest::newRow("no reason at all") << QJsonArray{refund({})} << QString() << QStringList{u""_s};
        QTest::newRow("reason null") << QJsonArray{refund({{u"reason"_s, QJsonValue::Null}})} << QString()
                                     << QStringList{u""_s};
        QTest::newRow("reason a number") << QJsonArray{refund({{u"reason"_s, 5}})} << QString() << QStringList{u""_s};
        QTest::newRow("older key not a text")
            << QJsonArray{refund({{u"refund"_s, true}})} << QString() << QStringList{u""_s};
        // A null "reason" does not stop the search, so the text under the older key is still
        // found.
        QTest::newRow("reason unreadable, older key text")
            << QJsonArray{refund({{u"reason"_s, QJsonValue::Null}, {u"refund"_s, u"Retour"_s}})} << QString()
            << QStringList{u"Retour"_s};
        QTest::newRow("both keys: reason first")
            << QJsonArray{refund({{u"reason"_s, u"Retour"_s}, {u"refund"_s, u"Ancien"_s}})} << QString()
            << QStringList{u"Retour"_s};
        // The key is chosen for each refund separately, so one order may mix both shapes. The
        // second refund also replaces the default id with 2.
        QTest::newRow("both shapes in one order")
            << QJsonArray{refund({{u"reason"_s, u"Retour"_s}}), refund({{u"id"_s, 2}, {u"refund"_s, u"Casse"_s}})}
            << QString() << QStringList{u"Retour"_s, u"Casse"_s};
        QTest::newRow("id missing") << QJsonArray{refund({}, {u"id"_s})} << u"refunds[0].id"_s << QStringList{};
        QTest::newRow("id text") << QJsonArray{refund({{u"id"_s, u"1"_s}})} << u"refunds[0].id"_s << QStringList{};
        QTest::newRow("total missing") << QJsonArray{refund({}, {u"total"_s})} << u"refunds[0].total"_s
                                       << QStringList{};
        // The total of a refund must be a text, whereas the price of a line item may also be a
        // number.
        QTest::newRow("total a number") << QJsonArray{refund({{u"total"_s, -5}})} << u"refunds[0].total"_s
                                        << QStringList{};
        // The first refund is readable, so the path must point to index 1. A null total counts as
        // a failure just like a missing one.
        QTest::newRow("second refund without total")
            << QJsonArray{refund({{u"refund"_s, u"Casse"_s}}), refund({{u"total"_s, QJsonValue::Null}})}
            << u"refunds[1].total"_s << QStringList{};
        // The element itself is at fault, so the path ends at the index and names no key inside
        // it.
        QTest::newRow("refund not an object") << QJsonArray{u"-5.00"_s} << u"refunds[0]"_s << QStringList{};
    }
    void refunds()
    {
        QFETCH(QJsonArray, refunds);
        QFETCH(QString, failingKey);
        QFETCH(QStringList, reasons);
        QString error;
        const auto o = Order::fromJson(withKey(orderObject(), u"refunds"_s, refunds), &error);
        if (!failingKey.isEmpty()) {
            QVERIFY(!o.has_value());
            // Only the start of the message is compared, up to the closing quote. With that quote
            // a failure at refunds[0].id does not pass for one at refunds[0].
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
            // Without this return the checks below would read an empty optional.
            return;
        }
        QVERIFY2(o.has_value(), qPrintable(error));
        QStringList got;
        for (const Refund &r : o->refunds) {
            got.append(r.reason);
            // The amount is checked for each refund too, so a lenient reason cannot hide a damaged
            // total.
            QCOMPARE(r.total, u"-5.00"_s);
        }
        QCOMPARE(got, reasons);
    }

    // The public documentation's example, decoded as well when present.
    void publicOrder()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto o = Order::fromJson(wooFixtureObject("order.json", Answers::Public), &error);
        QVERIFY2(o.has_value(), qPrintable(error));
        QCOMPARE(o->id, 727);
        QCOMPARE(o->status, u"processing"_s);
        QCOMPARE(o->dateCreated, QDateTime(QDate(2017, 3, 22), QTime(16, 28, 2), Qt::LocalTime));
        // The lines, 6.00 and 12.00, the shipping, 10.00, and the tax, 1.35, add up to this total.
        QCOMPARE(o->total, u"29.35"_s);
        QCOMPARE(o->idClient, 0);
        QCOMPARE(o->payment_method_title, u"Direct Bank Transfer"_s);
        QCOMPARE(o->billing.firstname, u"John"_s);
        QCOMPARE(o->billing.lastname, u"Doe"_s);
        QCOMPARE(o->billing.company, u""_s);
        QCOMPARE(o->billing.address_1, u"969 Market"_s);
        QCOMPARE(o->billing.address_2, u""_s);
        QCOMPARE(o->billing.city, u"San Francisco"_s);
        QCOMPARE(o->billing.postcode, u"94103"_s);
        QCOMPARE(o->billing.country, u"US"_s);
        QCOMPARE(o->billing.email, u"john.doe@example.com"_s);
        QCOMPARE(o->billing.phone, u"(555) 555-5555"_s);

        QCOMPARE(o->line_items.size(), 2);
        const LineItem &first = o->line_items.at(0);
        QCOMPARE(first.id, 315);
        QCOMPARE(first.name, u"Woo Single #1"_s);
        QCOMPARE(first.product_id, 93);
        QCOMPARE(first.variation_id, qint64(0));
        QCOMPARE(first.quantity, 2);
        QCOMPARE(first.tax_class, u""_s);
        QCOMPARE(first.subtotal, u"6.00"_s);
        QCOMPARE(first.subtotal_tax, u"0.45"_s);
        QCOMPARE(first.total, u"6.00"_s);
        QCOMPARE(first.total_tax, u"0.45"_s);
        QCOMPARE(first.sku, u""_s);
        // A whole price keeps one decimal in this form, so 6.00 for two pieces reads "3.0" and not
        // "3".
        QCOMPARE(first.price, u"3.0"_s); // a JSON number in the answer
        QCOMPARE(first.taxes.size(), 1);
        // The line's tax entry holds id, total and subtotal: only id is kept.
        const Tax &tax = first.taxes.at(0);
        QCOMPARE(tax.id, 75);
        QCOMPARE(tax.rate_code, std::nullopt);
        QCOMPARE(tax.rate_id, std::nullopt);
        QCOMPARE(tax.label, std::nullopt);
        QCOMPARE(tax.compound, std::nullopt);
        QCOMPARE(tax.tax_total, std::nullopt);
        QCOMPARE(tax.shipping_tax_total, std::nullopt);
        QCOMPARE(tax.rate_percent, std::nullopt);
        const LineItem &second = o->line_items.at(1);
        QCOMPARE(second.id, 316);
        // The HTML entity stays in the name as sent; decoding an order does not turn it into a
        // dash.
        QCOMPARE(second.name, u"Ship Your Idea &ndash; Color: Black, Size: M Test"_s);
        QCOMPARE(second.product_id, 22);
        QCOMPARE(second.variation_id, qint64(23));
        QCOMPARE(second.quantity, 1);
        QCOMPARE(second.subtotal, u"12.00"_s);
        QCOMPARE(second.subtotal_tax, u"0.90"_s);
        QCOMPARE(second.total, u"12.00"_s);
        QCOMPARE(second.total_tax, u"0.90"_s);
        QCOMPARE(second.sku, u"Bar3"_s);
        QCOMPARE(second.price, u"12.0"_s);
        QCOMPARE(second.taxes.at(0).id, 75);

        QCOMPARE(o->tax_lines.size(), 1);
        const TaxLine &taxLine = o->tax_lines.at(0);
        QCOMPARE(taxLine.id, 318);
        QCOMPARE(taxLine.rate_code, u"US-CA-STATE TAX"_s);
        QCOMPARE(taxLine.rate_id, u"75"_s); // a JSON number in the answer
        QCOMPARE(taxLine.label, u"State Tax"_s);
        QCOMPARE(taxLine.compound, false);
        // The sum of the tax of the two lines, 0.45 + 0.90.
        QCOMPARE(taxLine.tax_total, u"1.35"_s);
        QCOMPARE(taxLine.shipping_tax_total, u"0.00"_s);

        QCOMPARE(o->shipping_lines.size(), 1);
        const ShippingLine &shipping = o->shipping_lines.at(0);
        QCOMPARE(shipping.id, 317);
        QCOMPARE(shipping.method_title, u"Flat Rate"_s);
        QCOMPARE(shipping.method_id, u"flat_rate"_s);
        QCOMPARE(shipping.total, u"10.00"_s);
        QCOMPARE(shipping.total_tax, u"0.00"_s);
        QVERIFY(shipping.taxes.isEmpty());
        QVERIFY(o->feeLines.isEmpty());
        QVERIFY(o->couponLines.isEmpty());
        QVERIFY(o->refunds.isEmpty());
    }

    void orderReadingRules_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("failingKey"); // empty: readable
        const QJsonObject o = orderObject();
        // Each of these 13 keys gets two rows, one without the key and one with null, and both
        // must fail with the key's own name. That makes them required even where an empty list
        // would do.
        for (const char *key :
             {"id", "status", "line_items", "tax_lines", "total", "customer_id", "billing", "payment_method_title",
              "fee_lines", "shipping_lines", "coupon_lines", "refunds", "date_created"}) {
            const QString k = QString::fromLatin1(key);
            QTest::addRow("%s missing", key) << withKey(o, k, QJsonValue::Undefined) << k;
            QTest::addRow("%s null", key) << withKey(o, k, QJsonValue::Null) << k;
        }
        // Keys that Order does not know are ignored, so a shop may send more without breaking the
        // reading.
        QTest::newRow("extra members") << withKey(o, u"currency_symbol"_s, u"$"_s) << QString();
        QTest::newRow("numeric total") << withKey(o, u"total"_s, 79.8) << u"total"_s;
        QTest::newRow("id as text") << withKey(o, u"id"_s, u"1042"_s) << u"id"_s;
        // A fraction is refused, not cut to 1, which would assign the order to another customer.
        QTest::newRow("fractional customer id") << withKey(o, u"customer_id"_s, 1.5) << u"customer_id"_s;
        QTest::newRow("line items not a list") << withKey(o, u"line_items"_s, QJsonObject{}) << u"line_items"_s;
        // Together with the row above: the value must be a list, but it may have no elements.
        QTest::newRow("empty line items") << withKey(o, u"line_items"_s, QJsonArray{}) << QString();
        // The inner withKey removes the e-mail from the address and the outer one puts the address
        // back. The failing path then joins both keys with a dot.
        QTest::newRow("billing without email")
            << withKey(o, u"billing"_s, withKey(o.value(u"billing"_s).toObject(), u"email"_s, QJsonValue::Undefined))
            << u"billing.email"_s;
        // Two keys are wrong here and only one is reported, so this row fixes the reading order:
        // the status is checked before the date is judged.
        QTest::newRow("status missing reported before a bad date")
            << withKey(withKey(o, u"status"_s, QJsonValue::Undefined), u"date_created"_s, u"x"_s) << u"status"_s;
        QTest::newRow("refund without reason")
            << withKey(o, u"refunds"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"total"_s, u"-5.00"_s}}}) << QString();
        QTest::newRow("refund") << withKey(
            o, u"refunds"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"reason"_s, u""_s}, {u"total"_s, u"-5.00"_s}}})
                                << QString();
        // Discounts must be texts, and the index shows which coupon is at fault.
        QTest::newRow("coupon with numeric discount") << withKey(
            o, u"coupon_lines"_s,
            QJsonArray{QJsonObject{{u"id"_s, 1}, {u"code"_s, u"x"_s}, {u"discount"_s, 5}, {u"discount_tax"_s, u"0"_s}}})
                                                      << u"coupon_lines[0].discount"_s;
        // A fee without "taxes" is refused, while an empty list there would do.
        QTest::newRow("fee without taxes") << withKey(o, u"fee_lines"_s,
                                                      QJsonArray{QJsonObject{{u"id"_s, 1},
                                                                             {u"name"_s, u"Frais"_s},
                                                                             {u"tax_class"_s, u""_s},
                                                                             {u"tax_status"_s, u"taxable"_s},
                                                                             {u"total"_s, u"2.00"_s},
                                                                             {u"total_tax"_s, u"0.40"_s}}})
                                           << u"fee_lines[0].taxes"_s;
        QTest::newRow("shipping line without method id")
            << withKey(o, u"shipping_lines"_s,
                       QJsonArray{QJsonObject{{u"id"_s, 1},
                                              {u"method_title"_s, u"Colissimo"_s},
                                              {u"total"_s, u"5"_s},
                                              {u"total_tax"_s, u"1"_s},
                                              {u"taxes"_s, QJsonArray{}}}})
            << u"shipping_lines[0].method_id"_s;
        // Null and missing both leave the variation absent. The text two rows below fails, so the
        // key is optional but not lenient.
        QTest::newRow("line item variation id null")
            << orderWithLineKey(u"variation_id"_s, QJsonValue::Null) << QString();
        QTest::newRow("line item variation id missing")
            << orderWithLineKey(u"variation_id"_s, QJsonValue::Undefined) << QString();
        QTest::newRow("line item variation id text")
            << orderWithLineKey(u"variation_id"_s, u"12"_s) << u"line_items[0].variation_id"_s;
        // The SKU follows the same rule: null passes and a number does not.
        QTest::newRow("line item sku null") << orderWithLineKey(u"sku"_s, QJsonValue::Null) << QString();
        QTest::newRow("line item sku number") << orderWithLineKey(u"sku"_s, 12) << u"line_items[0].sku"_s;
        QTest::newRow("line item quantity text")
            << orderWithLineKey(u"quantity"_s, u"2"_s) << u"line_items[0].quantity"_s;
        // The price is the lenient key of a line item: a value that is neither number nor text
        // leaves it absent, and the order is still read.
        QTest::newRow("line item price true") << orderWithLineKey(u"price"_s, true) << QString();
        // Unlike the price, the line total has to be a text, so even a plain number fails the
        // whole order.
        QTest::newRow("line item total number") << orderWithLineKey(u"total"_s, 6) << u"line_items[0].total"_s;
        // In a tax entry of a line only the id is required. The other keys may be missing, but one
        // that is present must have the right type.
        QTest::newRow("tax entry with a numeric rate percent")
            << orderWithLineTax(QJsonObject{{u"id"_s, 3}, {u"rate_percent"_s, 20}})
            << u"line_items[0].taxes[0].rate_percent"_s;
        QTest::newRow("tax entry with a text compound")
            << orderWithLineTax(QJsonObject{{u"id"_s, 3}, {u"compound"_s, u"no"_s}})
            << u"line_items[0].taxes[0].compound"_s;
        QTest::newRow("tax entry without id")
            << orderWithLineTax(QJsonObject{{u"total"_s, u"1"_s}}) << u"line_items[0].taxes[0].id"_s;
        // A text for "compound" passes here, although the same value in a line's tax entry was
        // refused above. The order's tax lines are read leniently except for their id.
        QTest::newRow("tax line compound text") << orderWithTaxLineKey(u"compound"_s, u"no"_s) << QString();
        QTest::newRow("tax line label number") << orderWithTaxLineKey(u"label"_s, 4) << QString();
        QTest::newRow("tax line without id")
            << orderWithTaxLineKey(u"id"_s, QJsonValue::Undefined) << u"tax_lines[0].id"_s;
    }
    void orderReadingRules()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, failingKey);
        QString error;
        const auto o = Order::fromJson(object, &error);
        if (failingKey.isEmpty()) {
            QVERIFY2(o.has_value(), qPrintable(error));
        } else {
            QVERIFY(!o.has_value());
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    void orderDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        // Only this exact form is accepted: four-digit year, two digits for the other parts, a T
        // in the middle and nothing after the seconds.
        QTest::newRow("plain") << u"2024-03-05T14:07:09"_s << true;
        QTest::newRow("fractional seconds") << u"2024-03-05T14:07:09.000"_s << false;
        // A zone mark is refused rather than dropped, since dropping it would read a UTC time as
        // local time.
        QTest::newRow("Z") << u"2024-03-05T14:07:09Z"_s << false;
        QTest::newRow("offset") << u"2024-03-05T14:07:09+02:00"_s << false;
        QTest::newRow("date only") << u"2024-03-05"_s << false;
        QTest::newRow("leading blank") << u" 2024-03-05T14:07:09"_s << false;
        QTest::newRow("short month") << u"2024-3-05T14:07:09"_s << false;
        QTest::newRow("hour 24") << u"2024-03-05T24:07:09"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void orderDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QString error;
        const auto o = Order::fromJson(withKey(orderObject(), u"date_created"_s, text), &error);
        QCOMPARE(o.has_value(), readable);
        if (readable) {
            QCOMPARE(o->dateCreated.toLocalTime().date(), QDate(2024, 3, 5));
            QCOMPARE(o->dateCreated.toLocalTime().time(), QTime(14, 7, 9));
            // Paris is one hour ahead of UTC in March before the clock change, so 14:07:09 becomes
            // 13:07:09. In a process running in another zone this line would fail.
            QCOMPARE(o->dateCreated.toUTC().time(), QTime(13, 7, 9)); // Europe/Paris, winter
        } else {
            // The full text is compared, and it is the same for each bad date whatever is wrong
            // with it.
            QCOMPARE(
                error,
                u"clé \"date_created\" : valeur incorrecte (La chaîne de date ne correspond pas au format attendu par le validateur.)"_s);
        }
    }

    void ruleA_data()
    {
        QTest::addColumn<QByteArray>("literal"); // empty: key missing
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("12.5") << QByteArray("12.5") << std::optional<QString>(u"12.5"_s);
        // A whole number gets ".0", so 10 becomes "10.0" and 0 becomes "0.0".
        QTest::newRow("10") << QByteArray("10") << std::optional<QString>(u"10.0"_s);
        QTest::newRow("0.1") << QByteArray("0.1") << std::optional<QString>(u"0.1"_s);
        QTest::newRow("1.95") << QByteArray("1.95") << std::optional<QString>(u"1.95"_s);
        QTest::newRow("negative") << QByteArray("-3.25") << std::optional<QString>(u"-3.25"_s);
        QTest::newRow("zero") << QByteArray("0") << std::optional<QString>(u"0.0"_s);
        // A text passes through untouched: the last zero stays, and so does the comma in the next
        // row, which is not a readable number.
        QTest::newRow("text 12.50") << QByteArray("\"12.50\"") << std::optional<QString>(u"12.50"_s);
        QTest::newRow("text with comma") << QByteArray("\"12,50\"") << std::optional<QString>(u"12,50"_s);
        // An empty text is a present value, unlike null, which gives nothing.
        QTest::newRow("empty text") << QByteArray("\"\"") << std::optional<QString>(u""_s);
        QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
        QTest::newRow("true") << QByteArray("true") << std::optional<QString>();
        QTest::newRow("object") << QByteArray("{}") << std::optional<QString>();
        QTest::newRow("missing") << QByteArray() << std::optional<QString>();
    }
    void ruleA()
    {
        QFETCH(QByteArray, literal);
        QFETCH(std::optional<QString>, expected);
        // For the "missing" row the object is empty, so looking up "v" gives an undefined value;
        // the same lookup further down then removes the key from the order.
        const QJsonObject holder = objectFromText(literal.isEmpty() ? QByteArray("{}") : "{\"v\": " + literal + "}");
        QCOMPARE(numberOrTextA(holder.value(u"v"_s)), expected);
        // The same value as a line item price and as tax line totals.
        QJsonObject order = orderWithLineKey(u"price"_s, holder.value(u"v"_s));
        QString error;
        const auto o = Order::fromJson(order, &error);
        // The order must be readable whatever the value, since an unusable price leaves only that
        // field absent.
        QVERIFY2(o.has_value(), qPrintable(error));
        QCOMPARE(o->line_items.at(0).price, expected);
        const auto withTotals = Order::fromJson(orderWithTaxLineKey(u"tax_total"_s, holder.value(u"v"_s)));
        QVERIFY(withTotals.has_value());
        // The tax total of the order follows the same rule as the price, so each row is checked in
        // both places.
        QCOMPARE(withTotals->tax_lines.at(0).tax_total, expected);
    }

    void ruleB_data()
    {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<std::optional<QString>>("expected");
        // Whole numbers stay without a decimal part here, where rule A would give "7.0".
        QTest::newRow("7") << QByteArray("7") << std::optional<QString>(u"7"_s);
        QTest::newRow("negative") << QByteArray("-7") << std::optional<QString>(u"-7"_s);
        QTest::newRow("text 7") << QByteArray("\"7\"") << std::optional<QString>(u"7"_s);
        // A fraction gives nothing instead of being cut to 7.
        QTest::newRow("7.5") << QByteArray("7.5") << std::optional<QString>();
        // 2^53 + 1 keeps its last digit, so the number may not pass through a double on its way to
        // text.
        QTest::newRow("past 2^53") << QByteArray("9007199254740993") << std::optional<QString>(u"9007199254740993"_s);
        // This is 2^64, past the qint64 range, and it gives nothing rather than a rounded number.
        QTest::newRow("beyond int64") << QByteArray("18446744073709551616") << std::optional<QString>();
        QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
        QTest::newRow("false") << QByteArray("false") << std::optional<QString>();
        QTest::newRow("array") << QByteArray("[7]") << std::optional<QString>();
    }
    void ruleB()
    {
        QFETCH(QByteArray, literal);
        QFETCH(std::optional<QString>, expected);
        const QJsonValue value = objectFromText("{\"v\": " + literal + "}").value(u"v"_s);
        QCOMPARE(numberOrTextB(value), expected);
        const auto o = Order::fromJson(orderWithTaxLineKey(u"rate_id"_s, value));
        // The order stays readable for each row, even when the rate id itself comes out absent.
        QVERIFY(o.has_value());
        QCOMPARE(o->tax_lines.at(0).rate_id, expected);
    }

    void orderIdsPast2To53()
    {
        QByteArray body = wooFixtureBytes("order.json");
        // replace() does nothing when its pattern is not found, so this check makes sure that both
        // edits really happen. The comma in the patterns keeps a longer number with the same first
        // digits from matching.
        QVERIFY(body.contains("\"id\": 1042,") && body.contains("\"customer_id\": 17,"));
        // The digits are put into the raw text, so the test covers the parsing of the number and
        // not just its copy from one JSON object to another.
        body.replace("\"id\": 1042,", "\"id\": 9007199254740993,");
        body.replace("\"customer_id\": 17,", "\"customer_id\": 9007199254740995,");
        const auto o = Order::fromJson(objectFromText(body));
        QVERIFY(o.has_value());
        QCOMPARE(o->id, 9007199254740993LL);
        // Like the order id, this is an odd number above 2^53, which a double would round to an
        // even neighbour.
        QCOMPARE(o->idClient, 9007199254740995LL);
        QCOMPARE((StoreOrder{shop(u"A"_s, u"ns"_s), *o}).id(), u"A-9007199254740993"_s);
    }

    void formattedDate_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        // The day has no leading zero, while hour and minute always have two digits, as in 14h05
        // and 09h00.
        QTest::newRow("june") << QDateTime(QDate(2025, 6, 3), QTime(14, 5), Qt::LocalTime)
                              << u"mardi 3 juin 2025 à 14h05"_s;
        QTest::newRow("morning, two-digit day")
            << QDateTime(QDate(2024, 12, 25), QTime(9, 0), Qt::LocalTime) << u"mercredi 25 décembre 2024 à 09h00"_s;
        // The seconds are dropped, not rounded, so 23:59:59 stays on the same day. The first of
        // the month is written as a plain 1.
        QTest::newRow("august") << QDateTime(QDate(2024, 8, 1), QTime(23, 59, 59), Qt::LocalTime)
                                << u"jeudi 1 août 2024 à 23h59"_s;
    }
    void formattedDate()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        Order o;
        // The date is the only field set, so the formatting may not depend on the rest of the
        // order.
        o.dateCreated = date;
        QCOMPARE(o.formattedDate(), expected);
    }

    void storeOrderIdentity()
    {
        Order o;
        o.id = 1234;
        QCOMPARE((StoreOrder{shop(u"A"_s, u"ns"_s), o}).id(), u"A-1234"_s);
        // Two shops can both have an order 1234, so the shop id is what tells them apart.
        QCOMPARE((StoreOrder{shop(u"B"_s, u"ns"_s), o}).id(), u"B-1234"_s);
        o.id = -5;
        QCOMPARE((StoreOrder{shop(u"A"_s, u"ns"_s), o}).id(), u"A--5"_s);
    }

    void clientCodeForOrder()
    {
        const WooStoreConfiguration store = shop(u"A"_s, u"ns"_s);
        // The guest order: customer_id 0, coded from name, phone and e-mail.
        Order o = *Order::fromJson(wooFixtureObject("order-guest.json"));
        QCOMPARE(o.idClient, 0);
        // The hash is computed from the last name, phone and e-mail of the billing address, the
        // values expected to be used for the code.
        const QString hash = guestClientHash(u"Benali"_s, u"03 81 90 12 34"_s, u"contact@fablab-tilleuls.example"_s);
        QCOMPARE(hash.size(), 20);
        QCOMPARE(store.clientCodeForOrder(o), u"ns_"_s + hash);
        // Guests with the same name, phone and e-mail share a code; another phone does not.
        Order other = o;
        // The first name takes no part, so this guest keeps the code of the first one.
        other.billing.firstname = u"Yann"_s;
        QCOMPARE(store.clientCodeForOrder(other), store.clientCodeForOrder(o));
        other.billing.phone = u"03 81 90 00 00"_s;
        QVERIFY(store.clientCodeForOrder(other) != store.clientCodeForOrder(o));
        // A customer's order is coded from the account.
        const Order registered = *Order::fromJson(orderObject());
        // For a customer with an account, the code is the shop's namespace and the customer id;
        // the billing address plays no part.
        QCOMPARE(store.clientCodeForOrder(registered), u"ns_17"_s);
        // The same guest order gets an account id, and its code switches from the hash to the id
        // although the address is unchanged.
        o.idClient = 42;
        QCOMPARE(store.clientCodeForOrder(o), u"ns_42"_s);
        // A shop with legacy identifiers keeps the bare id.
        WooStoreConfiguration legacy = store;
        // The flag leaves out the namespace and its underscore, giving "42" instead of "ns_42".
        legacy.usesLegacyIdentifiers = true;
        QCOMPARE(legacy.clientCodeForOrder(o), u"42"_s);
    }

    void orderListBodies()
    {
        // A page with every recorded order, the refunded ones of both shapes
        // among them: one refunded order does not fail the page.
        const QByteArray body = "[" + wooFixtureBytes("order.json") + "," + wooFixtureBytes("order-guest.json") + ","
            + wooFixtureBytes("order-refunded.json") + "," + wooFixtureBytes("order-refunded-older-shop.json") + "]";
        QString error;
        const auto orders = json::decodeArrayBody<Order>(body, &error);
        QVERIFY2(orders.has_value(), qPrintable(error));
        QCOMPARE(orders->size(), 4);
        // The order from the older shop is last in the body, so index 3 also shows that the page
        // keeps its order.
        QCOMPARE(orders->at(3).refunds.at(0).reason, u"Erreur de teinte à la commande"_s);
        QByteArray truncated = wooFixtureBytes("order.json");
        // The last 40 bytes include the closing brace, so the body can no longer be parsed and an
        // error must be given instead of a partly filled order.
        truncated.chop(40);
        QVERIFY(!json::decodeBody<Order>(truncated, &error).has_value());
        QVERIFY(!error.isEmpty());
    }

    void publicOrderListBodies()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        // The same order appears twice, and both copies are expected back: the list decoder does
        // not merge equal ids.
        const QByteArray body = "[" + wooFixtureBytes("order.json", Answers::Public) + ","
            + wooFixtureBytes("order.json", Answers::Public) + "]";
        QString error;
        const auto orders = json::decodeArrayBody<Order>(body, &error);
        QVERIFY2(orders.has_value(), qPrintable(error));
        QCOMPARE(orders->size(), 2);
    }
};

WOO_FIXTURES_TEST_MAIN(TestOrderRecords)
#include "tst_order_records.moc"
