#pragma once

// Shops, customers and Cogilog settings shared by the client screen tests.

#include "cogilog/pg_test_env.h"
#include "support/fake_shop.h"
#include "support/test_services.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QString>

namespace clienttest {

inline QJsonObject billing(const QString &first, const QString &last, const QString &company, const QString &email,
                           const QString &phone, const QString &city = QStringLiteral("Nantes"))
{
    return QJsonObject{{QStringLiteral("first_name"), first},
                       {QStringLiteral("last_name"), last},
                       {QStringLiteral("company"), company},
                       {QStringLiteral("address_1"), QStringLiteral("1 rue du Port")},
                       {QStringLiteral("address_2"), QString()},
                       {QStringLiteral("city"), city},
                       {QStringLiteral("state"), QString()},
                       {QStringLiteral("postcode"), QStringLiteral("44000")},
                       {QStringLiteral("country"), QStringLiteral("FR")},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("phone"), phone}};
}

inline QJsonObject shipping(const QString &first, const QString &last, const QString &company,
                            const QString &city = QStringLiteral("Nantes"))
{
    return QJsonObject{{QStringLiteral("first_name"), first},
                       {QStringLiteral("last_name"), last},
                       {QStringLiteral("company"), company},
                       {QStringLiteral("address_1"), QStringLiteral("1 rue du Port")},
                       {QStringLiteral("address_2"), QString()},
                       {QStringLiteral("city"), city},
                       {QStringLiteral("state"), QString()},
                       {QStringLiteral("postcode"), QStringLiteral("44000")},
                       {QStringLiteral("country"), QStringLiteral("FR")}};
}

// An account customer with its names, e-mail and phone.
inline QJsonObject customer(qint64 id, const QString &first, const QString &last, const QString &email,
                            const QString &phone = QStringLiteral("0700000000"), bool paying = true,
                            const QString &company = QString(), const QString &city = QStringLiteral("Nantes"))
{
    QJsonObject c = FakeShop::makeCustomer(id, email, paying);
    c.insert(QStringLiteral("first_name"), first);
    c.insert(QStringLiteral("last_name"), last);
    c.insert(QStringLiteral("billing"), billing(first, last, QString(), email, phone, city));
    c.insert(QStringLiteral("shipping"), shipping(first, last, company, city));
    return c;
}

// An order; customerId 0 makes its customer a guest.
inline QJsonObject order(qint64 id, qint64 customerId, const QJsonObject &bill)
{
    const QString date = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(id * 60).toString(Qt::ISODate);
    QJsonObject o = FakeShop::makeOrder(id, date, customerId);
    o.insert(QStringLiteral("billing"), bill);
    return o;
}

// The shop of the fake server with its own code prefix.
inline WooStoreConfiguration shopOf(const FakeShop &shop, const QString &id, const QString &codeNamespace)
{
    return shop.storeConfiguration(id, codeNamespace);
}

// `count` account customers "<first> <last><n>" (n from 0) with the e-mail
// "<mail><n>@example.net" and ids from firstId: customers no Cogilog client
// matches, to fill pages.
inline void addNumberedCustomers(FakeShop &shop, int count, qint64 firstId, const QString &first, const QString &last,
                                 const QString &mail)
{
    for (int i = 0; i < count; ++i)
        shop.addCustomer(customer(firstId + i, first, last + QString::number(i),
                                  mail + QString::number(i) + QStringLiteral("@example.net")));
}

// The customers the fixture's Cogilog clients match: Jean Dupont (client 1)
// by e-mail as an account, Éléonore Château (client 2) as a guest of an
// order, John Doe (client 6) as an account; and one customer without match.
inline void addMatchingCustomers(FakeShop &shop)
{
    shop.addCustomer(
        customer(11, QStringLiteral("Jean"), QStringLiteral("Dupont"), QStringLiteral("jean.dupont@example.fr")));
    shop.addCustomer(
        customer(12, QStringLiteral("Zoé"), QStringLiteral("Inconnue"), QStringLiteral("zoe@example.org")));
    shop.addCustomer(
        customer(13, QStringLiteral("John"), QStringLiteral("Doe"), QStringLiteral("john.doe@example.com")));
    shop.addOrder(order(501, 0,
                        billing(QStringLiteral("Éléonore"), QStringLiteral("Château"), QString(),
                                QStringLiteral("eleonore@example.fr"), QStringLiteral("0699999999"))));
}

inline QString documentsFile(const QString &name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace clienttest
