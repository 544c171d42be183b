#pragma once

#include "records/json_reader.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// A billing address of a shop customer or order. Every key is required.
struct Billing {
    QString firstname; // "first_name"
    QString lastname;  // "last_name"
    QString company;
    QString address_1;
    QString address_2;
    QString city;
    QString postcode;
    QString country;
    QString email;
    QString phone;

    // The customer name used for guest keys.
    QString nomClient() const;

    static Billing read(json::Reader &reader);
    static std::optional<Billing> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const Billing &a, const Billing &b);
    friend bool operator!=(const Billing &a, const Billing &b) { return !(a == b); }
};
size_t qHash(const Billing &billing, size_t seed = 0);

// A shipping address. Every key is required; address1 and addresse2 are read
// from "address_1" and "address_2".
struct Shipping {
    QString firstname; // "first_name"
    QString lastname;  // "last_name"
    QString company;
    QString address1;  // "address_1"
    QString addresse2; // "address_2"
    QString city;
    QString postcode;
    QString country;

    static Shipping read(json::Reader &reader);
    static std::optional<Shipping> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const Shipping &a, const Shipping &b);
    friend bool operator!=(const Shipping &a, const Shipping &b) { return !(a == b); }
};
size_t qHash(const Shipping &shipping, size_t seed = 0);

// A shop customer account as the customers endpoint gives it, read strictly.
// Identified by id: equal when the ids are equal.
struct Client {
    qint64 id = 0;
    QDateTime dateCreated; // "date_created", local time of the workstation
    QString first_name;
    QString last_name;
    QString role;
    Billing billing;
    bool is_paying_customer = false;
    Shipping shipping;

    qint64 identity() const { return id; }

    static Client read(json::Reader &reader);
    static std::optional<Client> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const Client &a, const Client &b) { return a.id == b.id; }
    friend bool operator!=(const Client &a, const Client &b) { return !(a == b); }
};
// By id alone, so that hashing agrees with equality.
size_t qHash(const Client &client, size_t seed = 0);

// The message of a "date_created" that does not have the expected form.
QString dateFormatMismatchMessage();

// "yyyy-MM-dd'T'HH:mm:ss" exactly, read as a local time of the workstation.
std::optional<QDateTime> parseShopLocalDateTime(const QString &text);
