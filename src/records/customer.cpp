/*
 * Decodes billing addresses, shipping addresses and customer accounts from JSON, and defines how
 * they compare and hash. Each fromJson passes its read function to json::decodeObject, and
 * Client::read passes the two address readers to r.record, so one reader serves both top-level and
 * nested objects. Addresses are compared and hashed in canonical text form, customers by id alone.
 * The creation date is parsed last, once the reader reports no failure, and a bad date is reported
 * through that same reader.
 */
#include "records/customer.h"

#include "records/guest_keys.h"
#include "records/text.h"

using namespace Qt::StringLiterals;
using text::canonical;
using text::canonicallyEqual;

QString Billing::nomClient() const
{
    return nomClientFrom(firstname, lastname, company);
}

Billing Billing::read(json::Reader &r)
{
    // No check is needed between the keys: Reader::fail keeps the first failure it is given, so
    // later ones cannot replace it.
    Billing b;
    b.firstname = r.required<QString>("first_name"_L1);
    b.lastname = r.required<QString>("last_name"_L1);
    b.company = r.required<QString>("company"_L1);
    b.address_1 = r.required<QString>("address_1"_L1);
    b.address_2 = r.required<QString>("address_2"_L1);
    b.city = r.required<QString>("city"_L1);
    b.postcode = r.required<QString>("postcode"_L1);
    b.country = r.required<QString>("country"_L1);
    b.email = r.required<QString>("email"_L1);
    b.phone = r.required<QString>("phone"_L1);
    return b;
}

std::optional<Billing> Billing::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &Billing::read);
}

// qHash below may use only fields that are compared here, because equal addresses must hash alike
// in a QHash.
bool operator==(const Billing &a, const Billing &b)
{
    return canonicallyEqual(a.firstname, b.firstname) && canonicallyEqual(a.lastname, b.lastname)
        && canonicallyEqual(a.company, b.company) && canonicallyEqual(a.address_1, b.address_1)
        && canonicallyEqual(a.address_2, b.address_2) && canonicallyEqual(a.city, b.city)
        && canonicallyEqual(a.postcode, b.postcode) && canonicallyEqual(a.country, b.country)
        && canonicallyEqual(a.email, b.email) && canonicallyEqual(a.phone, b.phone);
}

size_t qHash(const Billing &b, size_t seed)
{
    // The canonical forms are hashed, not the raw text, since two texts that compare equal may
    // differ in their code units. The first result seeds the second call, so all ten fields count.
    seed = qHashMulti(seed, canonical(b.firstname), canonical(b.lastname), canonical(b.company), canonical(b.address_1),
                      canonical(b.address_2));
    return qHashMulti(seed, canonical(b.city), canonical(b.postcode), canonical(b.country), canonical(b.email),
                      canonical(b.phone));
}

Shipping Shipping::read(json::Reader &r)
{
    Shipping s;
    s.firstname = r.required<QString>("first_name"_L1);
    s.lastname = r.required<QString>("last_name"_L1);
    s.company = r.required<QString>("company"_L1);
    s.address1 = r.required<QString>("address_1"_L1);
    s.addresse2 = r.required<QString>("address_2"_L1);
    s.city = r.required<QString>("city"_L1);
    s.postcode = r.required<QString>("postcode"_L1);
    s.country = r.required<QString>("country"_L1);
    return s;
}

std::optional<Shipping> Shipping::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &Shipping::read);
}

bool operator==(const Shipping &a, const Shipping &b)
{
    return canonicallyEqual(a.firstname, b.firstname) && canonicallyEqual(a.lastname, b.lastname)
        && canonicallyEqual(a.company, b.company) && canonicallyEqual(a.address1, b.address1)
        && canonicallyEqual(a.addresse2, b.addresse2) && canonicallyEqual(a.city, b.city)
        && canonicallyEqual(a.postcode, b.postcode) && canonicallyEqual(a.country, b.country);
}

size_t qHash(const Shipping &s, size_t seed)
{
    seed = qHashMulti(seed, canonical(s.firstname), canonical(s.lastname), canonical(s.company), canonical(s.address1));
    return qHashMulti(seed, canonical(s.addresse2), canonical(s.city), canonical(s.postcode), canonical(s.country));
}

QString dateFormatMismatchMessage()
{
    return QStringLiteral("La chaîne  date ne correspond pas au format attendu par le convertisseur (formatter).");
}

std::optional<QDateTime> parseShopLocalDateTime(const QString &value)
{
    // Exactly "dddd-dd-ddTdd:dd:dd" with ASCII digits.
    static constexpr char shape[] = "0000-00-00T00:00:00";
    // sizeof also counts the terminating null, so one is taken off: 19 characters.
    constexpr qsizetype length = sizeof(shape) - 1;
    // This check comes first because it keeps each index used below, up to number(17, 2), inside
    // the text.
    if (value.size() != length)
        return std::nullopt;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = value.at(i).unicode();
        // A '0' in shape stands for any ASCII digit, and other characters must match exactly.
        // Digits of other scripts are refused, which number() relies on when it subtracts u'0'.
        if (shape[i] == '0' ? (c < u'0' || c > u'9') : c != char16_t(shape[i]))
            return std::nullopt;
    }
    const auto number = [&value](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i)
            n = n * 10 + (value.at(i).unicode() - u'0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // The shape alone lets month 13, 30 February or hour 24 through; they are refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, Qt::LocalTime);
    if (result.isValid())
        return result;
    // A wall time skipped by a daylight-saving change (the shop may live in
    // another zone than the workstation) is read with the offset in force just
    // before the change, so 02:30 on a spring-forward night becomes 03:30, as
    // calendar libraries commonly do, rather than making the record unreadable.
    const qint64 wallSeconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    // Steps back one hour at a time to a wall time that exists locally, and borrows its offset.
    // With a change from UTC+1 to UTC+2 at 02:00, 02:30 probes 01:30, finds 3600 seconds, and
    // gives 01:30 UTC, shown as 03:30. Going back 48 hours also covers a zone that skipped a whole
    // day.
    for (int hours = 1; hours <= 48; ++hours) {
        const QDateTime earlierWall = QDateTime::fromSecsSinceEpoch(wallSeconds - hours * 3600, Qt::UTC);
        const QDateTime probe(earlierWall.date(), earlierWall.time(), Qt::LocalTime);
        if (probe.isValid())
            return QDateTime::fromSecsSinceEpoch(wallSeconds - probe.offsetFromUtc(), Qt::LocalTime);
    }
    return std::nullopt;
}

Client Client::read(json::Reader &r)
{
    Client c;
    c.id = r.required<qint64>("id"_L1);
    c.first_name = r.required<QString>("first_name"_L1);
    c.last_name = r.required<QString>("last_name"_L1);
    c.role = r.required<QString>("role"_L1);
    // An absent address becomes an empty one so that reading can go on. Whether the record is
    // usable is told by r.ok(), not by the returned value.
    c.billing = r.record("billing"_L1, json::Rule::Required, &Billing::read).value_or(Billing{});
    c.is_paying_customer = r.required<bool>("is_paying_customer"_L1);
    c.shipping = r.record("shipping"_L1, json::Rule::Required, &Shipping::read).value_or(Shipping{});
    const QString created = r.required<QString>("date_created"_L1);
    // After an earlier failure, created may not hold text from the record, so it is not parsed and
    // dateCreated stays a null date.
    if (!r.ok())
        return c;
    if (const std::optional<QDateTime> date = parseShopLocalDateTime(created))
        c.dateCreated = *date;
    else
        r.fail("date_created"_L1, json::FailureKind::BadValue, dateFormatMismatchMessage());
    return c;
}

std::optional<Client> Client::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &Client::read);
}

size_t qHash(const Client &client, size_t seed)
{
    return qHash(client.id, seed);
}
