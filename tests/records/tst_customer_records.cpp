/*
 * Reads one recorded WooCommerce customer into two types, Client and WooCustomer, and checks what
 * each of them keeps, requires and tolerates. Client insists on a creation date and compares by id
 * alone; WooCustomer does without the date, compares its other fields too, and can be written back
 * to JSON. The rule tables alter the recorded answer through withKey, and a failure must open with
 * the path of the offending key, such as billing.phone. Dates are checked against Paris clock
 * rules, so the process has to run in that time zone.
 */
#include "record_fixtures.h"
#include "records/customer.h"
#include "records/woo_customer.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Qt's JSON objects are values, so the billing object taken out is a copy and has to be inserted
// again to take effect. Passing Undefined removes the key.
QJsonObject customerWithBillingKey(const QString &key, const QJsonValue &value)
{
    QJsonObject customer = wooFixtureObject("customer.json");
    customer.insert(u"billing"_s, withKey(customer.value(u"billing"_s).toObject(), key, value));
    return customer;
}

// Sets just the three fields that the nomClient cases vary; the others keep their defaults.
Billing billing(const QString &first, const QString &last, const QString &company)
{
    Billing b;
    b.firstname = first;
    b.lastname = last;
    b.company = company;
    return b;
}
} // namespace

class TestCustomerRecords : public QObject {
    Q_OBJECT

private slots:
    void customerFixture()
    {
        QString error;
        const auto c = Client::fromJson(wooFixtureObject("customer.json"), &error);
        QVERIFY2(c.has_value(), qPrintable(error));
        QCOMPARE(c->id, 17);
        // Summer time in the shop: the local time, not the "_gmt" twin.
        QCOMPARE(c->dateCreated, QDateTime(QDate(2024, 6, 2), QTime(18, 44, 10), Qt::LocalTime));
        QCOMPARE(c->first_name, u"Camille"_s);
        QCOMPARE(c->last_name, u"Rousseau"_s);
        QCOMPARE(c->role, u"customer"_s);
        QCOMPARE(c->is_paying_customer, true);
        QCOMPARE(c->billing.firstname, u"Camille"_s);
        QCOMPARE(c->billing.lastname, u"Rousseau"_s);
        // An empty company is a valid text and stays empty. It is not treated as missing.
        QCOMPARE(c->billing.company, u""_s);
        QCOMPARE(c->billing.address_1, u"12 rue des Tanneurs"_s);
        QCOMPARE(c->billing.address_2, u""_s);
        QCOMPARE(c->billing.city, u"Besançon"_s);
        QCOMPARE(c->billing.postcode, u"25000"_s);
        QCOMPARE(c->billing.country, u"FR"_s);
        QCOMPARE(c->billing.email, u"camille.rousseau@example.fr"_s);
        QCOMPARE(c->billing.phone, u"06 12 34 56 78"_s);
        // The shipping address carries a state and a phone, which are not kept.
        QCOMPARE(c->shipping.firstname, u"Camille"_s);
        QCOMPARE(c->shipping.lastname, u"Rousseau"_s);
        QCOMPARE(c->shipping.company, u""_s);
        // The members are spelled address1 and addresse2 here, while billing has address_1 and
        // address_2.
        QCOMPARE(c->shipping.address1, u"12 rue des Tanneurs"_s);
        QCOMPARE(c->shipping.addresse2, u"Bât. B"_s);
        QCOMPARE(c->shipping.city, u"Besançon"_s);
        QCOMPARE(c->shipping.postcode, u"25000"_s);
        QCOMPARE(c->shipping.country, u"FR"_s);
        // A last name that is not blank is enough; the company and first name are then left aside.
        QCOMPARE(c->billing.nomClient(), u"Rousseau"_s);
    }

    void customerFixtureAsStoreCustomer()
    {
        QString error;
        const auto c = WooCustomer::fromJson(wooFixtureObject("customer.json"), &error);
        QVERIFY2(c.has_value(), qPrintable(error));
        QCOMPARE(c->id, 17);
        QCOMPARE(c->first_name, u"Camille"_s);
        QCOMPARE(c->last_name, u"Rousseau"_s);
        // The customer's own email, held apart from billing.email even though both have the same
        // value in this answer.
        QCOMPARE(c->email, u"camille.rousseau@example.fr"_s);
        QCOMPARE(c->is_paying_customer, true);
        QCOMPARE(c->billing.first_name, u"Camille"_s);
        QCOMPARE(c->billing.last_name, u"Rousseau"_s);
        QCOMPARE(c->billing.company, u""_s);
        QCOMPARE(c->billing.address_1, u"12 rue des Tanneurs"_s);
        QCOMPARE(c->billing.address_2, u""_s);
        QCOMPARE(c->billing.city, u"Besançon"_s);
        QCOMPARE(c->billing.postcode, u"25000"_s);
        QCOMPARE(c->billing.country, u"FR"_s);
        // The state comes out empty here; the public example covers a filled one, CA.
        QCOMPARE(c->billing.state, u""_s);
        QCOMPARE(c->billing.email, u"camille.rousseau@example.fr"_s);
        QCOMPARE(c->billing.phone, u"06 12 34 56 78"_s);
    }

    // The public documentation's example, decoded as well when present.
    void publicCustomer()
    {
        // Has to come before the fixture is read, because a missing file ends the whole test
        // program through qFatal.
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto c = Client::fromJson(wooFixtureObject("customer.json", Answers::Public), &error);
        QVERIFY2(c.has_value(), qPrintable(error));
        QCOMPARE(c->id, 25);
        QCOMPARE(c->dateCreated, QDateTime(QDate(2017, 3, 21), QTime(16, 9, 28), Qt::LocalTime));
        QCOMPARE(c->first_name, u"John"_s);
        QCOMPARE(c->last_name, u"Doe"_s);
        QCOMPARE(c->role, u"customer"_s);
        QCOMPARE(c->is_paying_customer, false);
        QCOMPARE(c->billing.firstname, u"John"_s);
        QCOMPARE(c->billing.lastname, u"Doe"_s);
        QCOMPARE(c->billing.company, u""_s);
        QCOMPARE(c->billing.address_1, u"969 Market"_s);
        QCOMPARE(c->billing.address_2, u""_s);
        QCOMPARE(c->billing.city, u"San Francisco"_s);
        QCOMPARE(c->billing.postcode, u"94103"_s);
        QCOMPARE(c->billing.country, u"US"_s);
        QCOMPARE(c->billing.email, u"john.doe@example.com"_s);
        QCOMPARE(c->billing.phone, u"(555) 555-5555"_s);
        // The shipping address carries a state, which is not kept.
        QCOMPARE(c->shipping.firstname, u"John"_s);
        QCOMPARE(c->shipping.lastname, u"Doe"_s);
        QCOMPARE(c->shipping.company, u""_s);
        QCOMPARE(c->shipping.address1, u"969 Market"_s);
        QCOMPARE(c->shipping.addresse2, u""_s);
        QCOMPARE(c->shipping.city, u"San Francisco"_s);
        QCOMPARE(c->shipping.postcode, u"94103"_s);
        QCOMPARE(c->shipping.country, u"US"_s);
        QCOMPARE(c->billing.nomClient(), u"Doe"_s);
    }

    void publicCustomerAsStoreCustomer()
    {
        // Same order as in publicCustomer: skip first, read afterwards.
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto c = WooCustomer::fromJson(wooFixtureObject("customer.json", Answers::Public), &error);
        QVERIFY2(c.has_value(), qPrintable(error));
        QCOMPARE(c->id, 25);
        QCOMPARE(c->first_name, u"John"_s);
        QCOMPARE(c->last_name, u"Doe"_s);
        QCOMPARE(c->email, u"john.doe@example.com"_s);
        QCOMPARE(c->is_paying_customer, false);
        QCOMPARE(c->billing.first_name, u"John"_s);
        QCOMPARE(c->billing.last_name, u"Doe"_s);
        QCOMPARE(c->billing.company, u""_s);
        QCOMPARE(c->billing.address_1, u"969 Market"_s);
        QCOMPARE(c->billing.address_2, u""_s);
        QCOMPARE(c->billing.city, u"San Francisco"_s);
        QCOMPARE(c->billing.postcode, u"94103"_s);
        QCOMPARE(c->billing.country, u"US"_s);
        QCOMPARE(c->billing.state, u"CA"_s);
        QCOMPARE(c->billing.email, u"john.doe@example.com"_s);
        QCOMPARE(c->billing.phone, u"(555) 555-5555"_s);
    }

    void customerReadingRules_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("failingKey"); // empty: readable
        // Tells two date failures apart. A value that is no text names the key only, while a text
        // of the wrong form also brings the sentence about the expected format.
        QTest::addColumn<bool>("dateMessage");
        const QJsonObject c = wooFixtureObject("customer.json");
        QTest::newRow("unknown keys") << withKey(c, u"extra"_s, QJsonObject{}) << QString() << false;
        QTest::newRow("id missing") << withKey(c, u"id"_s, QJsonValue::Undefined) << u"id"_s << false;
        QTest::newRow("id text") << withKey(c, u"id"_s, u"17"_s) << u"id"_s << false;
        QTest::newRow("role null") << withKey(c, u"role"_s, QJsonValue::Null) << u"role"_s << false;
        // The text "false" is not taken for a boolean.
        QTest::newRow("paying flag text")
            << withKey(c, u"is_paying_customer"_s, u"false"_s) << u"is_paying_customer"_s << false;
        // A failure inside a nested object is reported with its full path, not just as phone.
        QTest::newRow("billing without phone")
            << customerWithBillingKey(u"phone"_s, QJsonValue::Undefined) << u"billing.phone"_s << false;
        QTest::newRow("billing null company")
            << customerWithBillingKey(u"company"_s, QJsonValue::Null) << u"billing.company"_s << false;
        // Empty text passes where a missing key or a null, as in the two rows before, does not.
        QTest::newRow("billing empty texts") << customerWithBillingKey(u"company"_s, u""_s) << QString() << false;
        // Without an object there is no inner key to blame, so the path stops at billing.
        QTest::newRow("billing not an object") << withKey(c, u"billing"_s, u"x"_s) << u"billing"_s << false;
        // An extra shipping key is ignored, but the row after it shows that a required one such as
        // country is still enforced.
        QTest::newRow("shipping with a phone and state")
            << withKey(c, u"shipping"_s, withKey(c.value(u"shipping"_s).toObject(), u"phone"_s, u"0102030405"_s))
            << QString() << false;
        QTest::newRow("shipping without country") << withKey(
            c, u"shipping"_s, withKey(c.value(u"shipping"_s).toObject(), u"country"_s, QJsonValue::Undefined))
                                                  << u"shipping.country"_s << false;
        // Null and a number both fail on their type, before any date format comes into play, hence
        // false in the last column.
        QTest::newRow("date null") << withKey(c, u"date_created"_s, QJsonValue::Null) << u"date_created"_s << false;
        QTest::newRow("date number") << withKey(c, u"date_created"_s, 1490123368) << u"date_created"_s << false;
        // The form accepted is exactly the one in 2024-03-05T14:07:09. Even a fraction of zero is
        // refused.
        QTest::newRow("date fractional seconds")
            << withKey(c, u"date_created"_s, u"2024-03-05T14:07:09.000"_s) << u"date_created"_s << true;
        // A zone mark, whether Z or an offset, is refused: the text stands for the shop's local
        // time.
        QTest::newRow("date Z") << withKey(c, u"date_created"_s, u"2024-03-05T14:07:09Z"_s) << u"date_created"_s
                                << true;
        QTest::newRow("date offset") << withKey(c, u"date_created"_s, u"2024-03-05T14:07:09+01:00"_s)
                                     << u"date_created"_s << true;
        QTest::newRow("date blank instead of T")
            << withKey(c, u"date_created"_s, u"2024-03-05 14:07:09"_s) << u"date_created"_s << true;
        QTest::newRow("date only") << withKey(c, u"date_created"_s, u"2024-03-05"_s) << u"date_created"_s << true;
        // The shape is right, but month 13, day 45 and hour 25 do not exist, so checking the
        // pattern alone is not enough.
        QTest::newRow("date out of range")
            << withKey(c, u"date_created"_s, u"2024-13-45T25:07:09"_s) << u"date_created"_s << true;
        // These are Arabic-Indic digits that spell 2024. A check that accepts any Unicode digit
        // would let them through.
        QTest::newRow("date non-ASCII digits")
            << withKey(c, u"date_created"_s, u"\u0662\u0660\u0662\u0664-03-05T14:07:09"_s) << u"date_created"_s << true;
        // A missing status-like key is reported before a bad date.
        QTest::newRow("role missing and bad date")
            << withKey(withKey(c, u"role"_s, QJsonValue::Undefined), u"date_created"_s, u"x"_s) << u"role"_s << false;
    }
    void customerReadingRules()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, failingKey);
        QFETCH(bool, dateMessage);
        QString error;
        const auto c = Client::fromJson(object, &error);
        // An empty failingKey marks a row that must decode, and nothing is left to check after
        // that.
        if (failingKey.isEmpty()) {
            QVERIFY2(c.has_value(), qPrintable(error));
            return;
        }
        QVERIFY(!c.has_value());
        // The closing quote is part of the match, so an expected billing is not satisfied by
        // billing.phone. Matching at the start also proves which of two bad keys was reported
        // first.
        QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        // Compared both ways: the sentence must be there for a malformed date and absent for other
        // failures. It is matched to the letter, double space included.
        QCOMPARE(
            error.contains(u"La chaîne  date ne correspond pas au format attendu par le convertisseur (formatter)."_s),
            dateMessage);
    }

    void creationDateIsLocalTime()
    {
        // Replaces the recorded June date with one in winter time, when Paris has a different
        // offset.
        const auto c =
            Client::fromJson(withKey(wooFixtureObject("customer.json"), u"date_created"_s, u"2024-03-05T14:07:09"_s));
        QVERIFY(c.has_value());
        QCOMPARE(c->dateCreated.toLocalTime().date(), QDate(2024, 3, 5));
        QCOMPARE(c->dateCreated.toLocalTime().time(), QTime(14, 7, 9));
        // Europe/Paris in March is UTC+1.
        QCOMPARE(c->dateCreated.toUTC(), QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9), Qt::UTC));
    }

    void wallTimeSkippedByClockChange()
    {
        // 02:30 does not exist in Paris on 31 March 2024: read as 03:30 summer time.
        const auto c =
            Client::fromJson(withKey(wooFixtureObject("customer.json"), u"date_created"_s, u"2024-03-31T02:30:00"_s));
        QVERIFY(c.has_value());
        QVERIFY(c->dateCreated.isValid());
        // Clocks jump from 02:00 to 03:00 that night. Taken with the winter offset, 02:30 is 01:30
        // UTC, which the summer offset shows as 03:30.
        QCOMPARE(c->dateCreated.toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC));
        QCOMPARE(c->dateCreated.toLocalTime().time(), QTime(3, 30));
        // The repeated hour of October reads as a valid time too.
        const auto autumn = parseShopLocalDateTime(u"2024-10-27T02:30:00"_s);
        QVERIFY(autumn.has_value() && autumn->isValid());
        // 02:30 happens twice that night, at 00:30 and at 01:30 UTC. Only the local time is
        // compared, so either reading is accepted.
        QCOMPARE(autumn->toLocalTime().time(), QTime(2, 30));
    }

    void customerIdentity()
    {
        const QJsonObject json = wooFixtureObject("customer.json");
        const Client a = *Client::fromJson(json);
        // A different first name and city, but the same id 17: still the same client for ==, qHash
        // and QSet.
        Client b = *Client::fromJson(withKey(json, u"first_name"_s, u"Jane"_s));
        b.billing.city = u"Lyon"_s;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<Client>({a, b}).size(), 1);
        // The id alone is enough to make them different.
        b.id = 18;
        QVERIFY(a != b);
        QCOMPARE(a.identity(), 17);
    }

    // Unlike Client, an address has no id and is compared by its contents, so one changed phone
    // digit or address line makes it another address.
    void addressEquality()
    {
        const Billing a = *Billing::fromJson(wooFixtureObject("customer.json").value(u"billing"_s).toObject());
        Billing b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.phone = u"06 12 34 56 79"_s;
        QVERIFY(a != b);
        // Starts again from a, otherwise the changed phone would still set b apart from c.
        b = a;
        // E with a combining accent here, the single letter in c. Both spellings must compare
        // equal and hash alike.
        b.city = u"Saint-E\u0301tienne"_s;
        Billing c = a;
        c.city = u"Saint-\u00c9tienne"_s;
        QCOMPARE(b, c);
        QCOMPARE(qHash(b), qHash(c));

        const Shipping s = *Shipping::fromJson(wooFixtureObject("customer.json").value(u"shipping"_s).toObject());
        Shipping t = s;
        QCOMPARE(s, t);
        QCOMPARE(qHash(s), qHash(t));
        t.addresse2 = u"Bât. C"_s;
        QVERIFY(s != t);
    }

    void nomClient_data()
    {
        QTest::addColumn<Billing>("address");
        QTest::addColumn<QString>("expected");
        // The rows follow the order of preference: last name, company, last word of the first
        // name, then nothing. The chosen text is trimmed.
        QTest::newRow("last name") << billing(u"Jean"_s, u" Dupont "_s, u"ACME"_s) << u"Dupont"_s;
        // A last name of one space counts as blank, so the company takes over.
        QTest::newRow("company") << billing(u"Jean Paul"_s, u" "_s, u" ACME "_s) << u"ACME"_s;
        // The tab makes the company blank too, and Paul is what remains of Jean Paul.
        QTest::newRow("last word of first name") << billing(u"Jean Paul"_s, u""_s, u"\t"_s) << u"Paul"_s;
        // With nothing to fall back on the result is an empty text, not a failure.
        QTest::newRow("everything blank") << billing(u" "_s, u""_s, u"\n"_s) << u""_s;
    }
    void nomClient()
    {
        QFETCH(Billing, address);
        QFETCH(QString, expected);
        QCOMPARE(address.nomClient(), expected);
    }

    void storeCustomerReadingRules_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("failingKey");
        const QJsonObject c = wooFixtureObject("customer.json");
        // The email may be missing or null, but the number in the third row is refused: optional
        // does not mean of any type.
        QTest::newRow("email missing") << withKey(c, u"email"_s, QJsonValue::Undefined) << QString();
        QTest::newRow("email null") << withKey(c, u"email"_s, QJsonValue::Null) << QString();
        QTest::newRow("email number") << withKey(c, u"email"_s, 5) << u"email"_s;
        // Names are required here, in contrast to the email.
        QTest::newRow("first name missing") << withKey(c, u"first_name"_s, QJsonValue::Undefined) << u"first_name"_s;
        QTest::newRow("billing missing") << withKey(c, u"billing"_s, QJsonValue::Undefined) << u"billing"_s;
        // Within billing a null is accepted, whereas Client refuses one, as its null company row
        // shows.
        QTest::newRow("billing phone null")
            << withKey(c, u"billing"_s, withKey(c.value(u"billing"_s).toObject(), u"phone"_s, QJsonValue::Null))
            << QString();
        QTest::newRow("billing phone number")
            << withKey(c, u"billing"_s, withKey(c.value(u"billing"_s).toObject(), u"phone"_s, 555))
            << u"billing.phone"_s;
        // The billing object itself must be present, but it may be empty.
        QTest::newRow("billing empty object") << withKey(c, u"billing"_s, QJsonObject{}) << QString();
        QTest::newRow("paying flag missing")
            << withKey(c, u"is_paying_customer"_s, QJsonValue::Undefined) << u"is_paying_customer"_s;
        QTest::newRow("id fractional") << withKey(c, u"id"_s, 17.5) << u"id"_s;
        // Client would refuse this object for want of a date.
        QTest::newRow("no date needed") << withKey(c, u"date_created"_s, QJsonValue::Undefined) << QString();
    }
    void storeCustomerReadingRules()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, failingKey);
        QString error;
        const auto c = WooCustomer::fromJson(object, &error);
        if (failingKey.isEmpty()) {
            QVERIFY2(c.has_value(), qPrintable(error));
        } else {
            QVERIFY(!c.has_value());
            QVERIFY2(error.startsWith(u"clé \""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    void storeCustomerEncoding()
    {
        WooCustomer c;
        // Far beyond 2^53 in size, so passing it through a double would change its last digits.
        c.id = -839782156265856254LL;
        c.first_name = u"Jean"_s;
        // Set but empty, so the key is still written. The email is never set and is left out.
        c.last_name = u""_s;
        c.billing.first_name = u"Jean"_s;
        c.billing.phone = u"0102"_s;
        c.is_paying_customer = true;
        const QJsonObject json = c.toJson();
        // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
        // toJson inserts them in.
        QCOMPARE(json.keys(),
                 QStringList({u"billing"_s, u"first_name"_s, u"id"_s, u"is_paying_customer"_s, u"last_name"_s}));
        QCOMPARE(json.value(u"billing"_s).toObject().keys(), QStringList({u"first_name"_s, u"phone"_s}));
        // Round trip, the negative guest id kept exactly.
        QCOMPARE(*WooCustomer::fromJson(json), c);
        c.email = u"j@example.com"_s;
        QCOMPARE(c.toJson().value(u"email"_s).toString(), u"j@example.com"_s);
        // json was made before the email was set, so the decoded copy lacks it. The ids match,
        // which shows that equality covers more than the id.
        QVERIFY(*WooCustomer::fromJson(json) != c);
    }

    void customerListBodies_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<qint64>("id");
        QTest::newRow("own answers") << Answers::Own << qint64(17);
        // The row exists only when the files do, so the first row still runs without them.
        if (woofixtures::havePublicExamples())
            QTest::newRow("public examples") << Answers::Public << qint64(25);
    }
    void customerListBodies()
    {
        QFETCH(Answers, answers);
        QFETCH(qint64, id);
        if (answers == Answers::Public)
            SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        // Brackets around the recorded object turn it into a list of one, the form that
        // decodeArrayBody expects.
        const QByteArray body = "[" + wooFixtureBytes("customer.json", answers) + "]";
        QString error;
        const auto clients = json::decodeArrayBody<Client>(body, &error);
        QVERIFY2(clients.has_value(), qPrintable(error));
        QCOMPARE(clients->at(0).id, id);
        // The same body serves both types, each taking the keys it needs and ignoring the others.
        const auto customers = json::decodeArrayBody<WooCustomer>(body, &error);
        QVERIFY2(customers.has_value(), qPrintable(error));
        QCOMPARE(customers->at(0).id, id);
        // A refused request's error object fails a list.
        const QByteArray refused =
            R"({"code":"woocommerce_rest_cannot_view","message":"Désolé, vous ne pouvez pas lister les ressources.","data":{"status":401}})";
        // Valid JSON, but an object instead of an array. It must fail with a reason and not pass
        // for an empty list.
        QVERIFY(!json::decodeArrayBody<WooCustomer>(refused, &error).has_value());
        QVERIFY(!error.isEmpty());
    }
};

WOO_FIXTURES_TEST_MAIN(TestCustomerRecords)
#include "tst_customer_records.moc"
