#pragma once

#include "records/json_reader.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The billing address of a customer as the matching store receives it: eleven
// optional texts.
struct WooBilling {
    std::optional<QString> first_name;
    std::optional<QString> last_name;
    std::optional<QString> company;
    std::optional<QString> address_1;
    std::optional<QString> address_2;
    std::optional<QString> city;
    std::optional<QString> postcode;
    std::optional<QString> country;
    std::optional<QString> state;
    std::optional<QString> email;
    std::optional<QString> phone;

    // Each key read when present and not null; another JSON type fails.
    static WooBilling read(json::Reader &reader);
    // The same keys in field order, absent fields left out.
    QJsonObject toJson() const;

    friend bool operator==(const WooBilling &a, const WooBilling &b);
    friend bool operator!=(const WooBilling &a, const WooBilling &b) { return !(a == b); }
};

// A shop customer as the matching store receives it, from an account or built
// from an order (guest customers have a negative id).
struct WooCustomer {
    qint64 id = 0;
    QString first_name;
    QString last_name;
    std::optional<QString> email;
    WooBilling billing;
    bool is_paying_customer = false;

    // "id", "first_name", "last_name", "billing" and "is_paying_customer" are
    // required; "email" is optional.
    static WooCustomer read(json::Reader &reader);
    static std::optional<WooCustomer> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const WooCustomer &a, const WooCustomer &b);
    friend bool operator!=(const WooCustomer &a, const WooCustomer &b) { return !(a == b); }
};
