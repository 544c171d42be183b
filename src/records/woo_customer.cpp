/*
 * Converts shop customers and their billing addresses between JSON and records, and compares them.
 * WooCustomer::read delegates the nested address to WooBilling::read, and toJson and operator==
 * delegate in the same way. Optional fields go through two helpers: put leaves an absent one out
 * of the JSON, and sameText compares two of them. A field added to either record has to be added
 * to its read, toJson and operator== together.
 */
#include "records/woo_customer.h"

#include "records/text.h"

using namespace Qt::StringLiterals;

namespace {
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // Absent and empty are different values: a missing phone does not equal a phone of "". Past
    // this test both sides are present or both absent, so testing a alone is enough before
    // dereferencing the two.
    if (a.has_value() != b.has_value())
        return false;
    return !a || text::canonicallyEqual(*a, *b);
}

void put(QJsonObject &object, QLatin1StringView key, const std::optional<QString> &value)
{
    // An absent value leaves no key at all rather than a null, while a present but empty text is
    // still written as "".
    if (value)
        object.insert(key, *value);
}
} // namespace

WooBilling WooBilling::read(json::Reader &r)
{
    WooBilling b;
    b.first_name = r.optional<QString>("first_name"_L1);
    b.last_name = r.optional<QString>("last_name"_L1);
    b.company = r.optional<QString>("company"_L1);
    b.address_1 = r.optional<QString>("address_1"_L1);
    b.address_2 = r.optional<QString>("address_2"_L1);
    b.city = r.optional<QString>("city"_L1);
    b.postcode = r.optional<QString>("postcode"_L1);
    b.country = r.optional<QString>("country"_L1);
    b.state = r.optional<QString>("state"_L1);
    b.email = r.optional<QString>("email"_L1);
    b.phone = r.optional<QString>("phone"_L1);
    return b;
}

QJsonObject WooBilling::toJson() const
{
    QJsonObject o;
    put(o, "first_name"_L1, first_name);
    put(o, "last_name"_L1, last_name);
    put(o, "company"_L1, company);
    put(o, "address_1"_L1, address_1);
    put(o, "address_2"_L1, address_2);
    put(o, "city"_L1, city);
    put(o, "postcode"_L1, postcode);
    put(o, "country"_L1, country);
    put(o, "state"_L1, state);
    put(o, "email"_L1, email);
    put(o, "phone"_L1, phone);
    return o;
}

bool operator==(const WooBilling &a, const WooBilling &b)
{
    // Texts compare by canonical equivalence, so the same city typed with composed or decomposed
    // accents does not count as a changed address.
    return sameText(a.first_name, b.first_name) && sameText(a.last_name, b.last_name) && sameText(a.company, b.company)
        && sameText(a.address_1, b.address_1) && sameText(a.address_2, b.address_2) && sameText(a.city, b.city)
        && sameText(a.postcode, b.postcode) && sameText(a.country, b.country) && sameText(a.state, b.state)
        && sameText(a.email, b.email) && sameText(a.phone, b.phone);
}

WooCustomer WooCustomer::read(json::Reader &r)
{
    WooCustomer c;
    c.id = r.required<qint64>("id"_L1);
    c.first_name = r.required<QString>("first_name"_L1);
    c.last_name = r.required<QString>("last_name"_L1);
    c.email = r.optional<QString>("email"_L1);
    // record gives an optional even under Rule::Required, and value_or puts an empty address in
    // its place so that reading can go on to the next key.
    c.billing = r.record("billing"_L1, json::Rule::Required, &WooBilling::read).value_or(WooBilling{});
    c.is_paying_customer = r.required<bool>("is_paying_customer"_L1);
    return c;
}

std::optional<WooCustomer> WooCustomer::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &WooCustomer::read);
}

QJsonObject WooCustomer::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("first_name"_L1, first_name);
    o.insert("last_name"_L1, last_name);
    put(o, "email"_L1, email);
    // Written even when the address has no field set, as an empty object, because read requires
    // the "billing" key.
    o.insert("billing"_L1, billing.toJson());
    o.insert("is_paying_customer"_L1, is_paying_customer);
    return o;
}

bool operator==(const WooCustomer &a, const WooCustomer &b)
{
    return a.id == b.id && text::canonicallyEqual(a.first_name, b.first_name)
        && text::canonicallyEqual(a.last_name, b.last_name) && sameText(a.email, b.email) && a.billing == b.billing
        && a.is_paying_customer == b.is_paying_customer;
}
