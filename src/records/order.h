#pragma once

#include "records/customer.h"
#include "records/json_reader.h"
#include "records/store_configuration.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One tax entry of a line item, a shipping line or a fee line. Optional keys
// are strict: missing or null gives nothing, another type fails.
struct Tax {
    qint64 id = 0;
    std::optional<QString> rate_code;
    std::optional<QString> rate_id;
    std::optional<QString> label;
    std::optional<bool> compound;
    std::optional<QString> tax_total;
    std::optional<QString> shipping_tax_total;
    std::optional<QString> rate_percent;

    static Tax read(json::Reader &reader);
};

// One ordered product or variation.
struct LineItem {
    qint64 id = 0;
    QString name;
    qint64 product_id = 0;
    std::optional<qint64> variation_id;
    qint64 quantity = 0;
    QString tax_class;
    QString subtotal;
    QString subtotal_tax;
    QString total;
    QString total_tax;
    QList<Tax> taxes;
    std::optional<QString> sku;
    std::optional<QString> price; // text or number (see numberOrTextA)

    static LineItem read(json::Reader &reader);
};

// One tax total of an order; only "id" can make it unreadable.
struct TaxLine {
    qint64 id = 0;
    std::optional<QString> rate_code;
    std::optional<QString> rate_id;
    std::optional<QString> label;
    std::optional<bool> compound;
    std::optional<QString> tax_total;
    std::optional<QString> shipping_tax_total;

    static TaxLine read(json::Reader &reader);
};

struct ShippingLine {
    qint64 id = 0;
    QString method_title;
    QString method_id;
    QString total;
    QString total_tax;
    QList<Tax> taxes;

    static ShippingLine read(json::Reader &reader);
};

struct FeeLine {
    qint64 id = 0;
    QString name;
    QString tax_class;
    QString tax_status;
    QString total;
    QString total_tax;
    QList<Tax> taxes;

    static FeeLine read(json::Reader &reader);
};

struct CouponLine {
    qint64 id = 0;
    QString code;
    QString discount;
    QString discount_tax;

    static CouponLine read(json::Reader &reader);
};

// One refund of an order; "id" and "total" are required.
struct Refund {
    qint64 id = 0;
    QString reason; // "reason", or "refund" on older shops; empty when neither is a text
    QString total;

    static Refund read(json::Reader &reader);
};

// One shop order. Every key is required; amounts stay the shop's texts.
struct Order {
    qint64 id = 0;
    QString status;
    QList<LineItem> line_items;
    QList<TaxLine> tax_lines;
    QDateTime dateCreated; // "date_created", local time of the workstation
    QString total;
    qint64 idClient = 0; // "customer_id"; 0 for an order without account
    Billing billing;
    QString payment_method_title;
    QList<FeeLine> feeLines; // "fee_lines"
    QList<ShippingLine> shipping_lines;
    QList<CouponLine> couponLines; // "coupon_lines"
    QList<Refund> refunds;

    // dateCreated as a long French date: "mardi 3 juin 2025 à 14h05".
    QString formattedDate() const;

    static Order read(json::Reader &reader);
    static std::optional<Order> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// The message of an order "date_created" that does not have the expected form.
QString orderDateMismatchMessage();

// An order together with the shop it was read from.
struct StoreOrder {
    WooStoreConfiguration boutique;
    Order order;

    // The shop's id, "-" and the order number.
    QString id() const;
};

// Rule A: a text is kept unchanged; a number is written as the shortest text
// that reads back to the same double, with ".0" after a whole number; anything
// else gives nothing.
std::optional<QString> numberOrTextA(const QJsonValue &value);
// Rule B: a text is kept unchanged; a whole number is written in decimal
// digits; anything else (a fractional number included) gives nothing.
std::optional<QString> numberOrTextB(const QJsonValue &value);
