/*
 * Decodes shop orders from JSON and derives their display date, their id and the client code used
 * for them. Order::read drives the nested readers through json::Reader, which keeps the first
 * failure with its key path and lets later reads return nothing. The readers therefore run
 * straight through and may return half-filled records; it is the caller's check of the reader that
 * discards them. A required list or record that cannot be read makes the whole order unreadable,
 * while the two numberOrText helpers work on raw values and turn unusable input into an absent
 * field.
 */
#include "records/order.h"

#include "records/guest_keys.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;
using json::Rule;

// Accepts a field sent either as text or as a number. Text is returned untouched, a number is
// written with a decimal point or an exponent: 12 gives "12.0" and 12.5 gives "12.5". Missing,
// null and other types give nothing.
std::optional<QString> numberOrTextA(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    const double magnitude = std::fabs(number);
    // Plain digits in the everyday range, exponent notation beyond it.
    QString out;
    // Zero needs its own test, because it lies below 1e-4 and would otherwise miss the plain form.
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16))
        out = QString::number(number, 'f', QLocale::FloatingPointShortest);
    else
        out = QString::number(number, 'g', QLocale::FloatingPointShortest);
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
        out += u".0"_s;
    // Puts back the sign of a negative zero when the formatting dropped it, giving "-0.0".
    if (std::signbit(number) && !out.startsWith(QLatin1Char('-')))
        out.prepend(QLatin1Char('-'));
    return out;
}

// Here a number must be a whole value within 64 bits and gets no decimal part: 20 gives "20",
// whereas 20.5 gives nothing. Text is kept as it is, even when it holds no number.
std::optional<QString> numberOrTextB(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (const std::optional<qint64> number = json::exactInteger(value))
        return QString::number(*number);
    return std::nullopt;
}

// Apart from the id, fields may be missing or null, but a mistyped one still fails the record: a
// numeric rate_code is refused here, though TaxLine::read accepts it.
Tax Tax::read(json::Reader &r)
{
    Tax t;
    t.id = r.required<qint64>("id"_L1);
    t.rate_code = r.optional<QString>("rate_code"_L1);
    t.rate_id = r.optional<QString>("rate_id"_L1);
    t.label = r.optional<QString>("label"_L1);
    t.compound = r.optional<bool>("compound"_L1);
    t.tax_total = r.optional<QString>("tax_total"_L1);
    t.shipping_tax_total = r.optional<QString>("shipping_tax_total"_L1);
    t.rate_percent = r.optional<QString>("rate_percent"_L1);
    return t;
}

LineItem LineItem::read(json::Reader &r)
{
    LineItem l;
    l.id = r.required<qint64>("id"_L1);
    l.name = r.required<QString>("name"_L1);
    l.product_id = r.required<qint64>("product_id"_L1);
    l.variation_id = r.optional<qint64>("variation_id"_L1);
    l.quantity = r.required<qint64>("quantity"_L1);
    l.tax_class = r.required<QString>("tax_class"_L1);
    l.subtotal = r.required<QString>("subtotal"_L1);
    l.subtotal_tax = r.required<QString>("subtotal_tax"_L1);
    l.total = r.required<QString>("total"_L1);
    l.total_tax = r.required<QString>("total_tax"_L1);
    // An empty array is valid, a missing or null one is a failure. The empty default merely fills
    // the field of a record that will be discarded.
    l.taxes = r.list("taxes"_L1, Rule::Required, &Tax::read).value_or(QList<Tax>{});
    l.sku = r.optional<QString>("sku"_L1);
    // Read raw, so an unusable price leaves the field absent without failing the item.
    l.price = numberOrTextA(r.raw("price"_L1));
    return l;
}

// Only the id can make a tax line unreadable. The lenient and raw reads leave any other missing or
// mistyped field absent.
TaxLine TaxLine::read(json::Reader &r)
{
    TaxLine t;
    t.id = r.required<qint64>("id"_L1);
    t.rate_code = numberOrTextB(r.raw("rate_code"_L1));
    t.rate_id = numberOrTextB(r.raw("rate_id"_L1));
    t.label = r.lenient<QString>("label"_L1);
    t.compound = r.lenient<bool>("compound"_L1);
    t.tax_total = numberOrTextA(r.raw("tax_total"_L1));
    t.shipping_tax_total = numberOrTextA(r.raw("shipping_tax_total"_L1));
    return t;
}

ShippingLine ShippingLine::read(json::Reader &r)
{
    ShippingLine s;
    s.id = r.required<qint64>("id"_L1);
    s.method_title = r.required<QString>("method_title"_L1);
    s.method_id = r.required<QString>("method_id"_L1);
    s.total = r.required<QString>("total"_L1);
    s.total_tax = r.required<QString>("total_tax"_L1);
    s.taxes = r.list("taxes"_L1, Rule::Required, &Tax::read).value_or(QList<Tax>{});
    return s;
}

FeeLine FeeLine::read(json::Reader &r)
{
    FeeLine f;
    f.id = r.required<qint64>("id"_L1);
    f.name = r.required<QString>("name"_L1);
    f.tax_class = r.required<QString>("tax_class"_L1);
    f.tax_status = r.required<QString>("tax_status"_L1);
    f.total = r.required<QString>("total"_L1);
    f.total_tax = r.required<QString>("total_tax"_L1);
    f.taxes = r.list("taxes"_L1, Rule::Required, &Tax::read).value_or(QList<Tax>{});
    return f;
}

CouponLine CouponLine::read(json::Reader &r)
{
    CouponLine c;
    c.id = r.required<qint64>("id"_L1);
    c.code = r.required<QString>("code"_L1);
    c.discount = r.required<QString>("discount"_L1);
    c.discount_tax = r.required<QString>("discount_tax"_L1);
    return c;
}

Refund Refund::read(json::Reader &r)
{
    Refund f;
    f.id = r.required<qint64>("id"_L1);
    // Older shops write the reason under "refund", newer ones under "reason";
    // either may be missing. A refund without a readable reason keeps an
    // empty one rather than making its whole order unreadable.
    std::optional<QString> reason = r.lenient<QString>("reason"_L1);
    // Tests for absence, not emptiness: a present but empty "reason" is kept and "refund" is not
    // consulted.
    if (!reason)
        reason = r.lenient<QString>("refund"_L1);
    f.reason = reason.value_or(QString());
    f.total = r.required<QString>("total"_L1);
    return f;
}

QString orderDateMismatchMessage()
{
    return u"La chaîne de date ne correspond pas au format attendu par le validateur."_s;
}

// Fails on the first unreadable part, however deep, with a path such as "line_items[2].sku". The
// caller must check the reader before using the returned order.
Order Order::read(json::Reader &r)
{
    Order o;
    o.id = r.required<qint64>("id"_L1);
    o.status = r.required<QString>("status"_L1);
    o.line_items = r.list("line_items"_L1, Rule::Required, &LineItem::read).value_or(QList<LineItem>{});
    o.tax_lines = r.list("tax_lines"_L1, Rule::Required, &TaxLine::read).value_or(QList<TaxLine>{});
    o.total = r.required<QString>("total"_L1);
    o.idClient = r.required<qint64>("customer_id"_L1);
    o.billing = r.record("billing"_L1, Rule::Required, &Billing::read).value_or(Billing{});
    o.payment_method_title = r.required<QString>("payment_method_title"_L1);
    o.feeLines = r.list("fee_lines"_L1, Rule::Required, &FeeLine::read).value_or(QList<FeeLine>{});
    o.shipping_lines = r.list("shipping_lines"_L1, Rule::Required, &ShippingLine::read).value_or(QList<ShippingLine>{});
    o.couponLines = r.list("coupon_lines"_L1, Rule::Required, &CouponLine::read).value_or(QList<CouponLine>{});
    o.refunds = r.list("refunds"_L1, Rule::Required, &Refund::read).value_or(QList<Refund>{});
    const QString created = r.required<QString>("date_created"_L1);
    // After a failure the date text may be just the empty default, so it is not parsed. The
    // failure already recorded is the one reported.
    if (!r.ok())
        return o;
    if (const std::optional<QDateTime> date = parseShopLocalDateTime(created))
        o.dateCreated = *date;
    else
        r.fail("date_created"_L1, json::FailureKind::BadValue, orderDateMismatchMessage());
    return o;
}

std::optional<Order> Order::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &Order::read);
}

// The locale is fixed to French whatever the system language, while the hour is converted to the
// machine's time zone. The quoted parts of the format are literal, so 14:07 ends in "à 14h07".
QString Order::formattedDate() const
{
    const QLocale french(QLocale::French, QLocale::France);
    return french.toString(dateCreated.toLocalTime(), u"dddd d MMMM yyyy 'à' HH'h'mm"_s);
}

// The shop id is part of the key because two shops can use the same order number: order 15 of shop
// "a" is "a-15".
QString StoreOrder::id() const
{
    return boutique.id + QLatin1Char('-') + QString::number(order.id);
}

// Customer id 0 stands for an order without a shop account. Using it directly would give such
// orders one common code, so the code comes from the billing name, phone and email instead. Both
// forms pass through scopedCode.
QString WooStoreConfiguration::clientCodeForOrder(const Order &order) const
{
    if (order.idClient != 0)
        return scopedCode(QString::number(order.idClient));
    const Billing &billing = order.billing;
    return scopedCode(guestClientHash(billing.nomClient(), billing.phone, billing.email));
}
