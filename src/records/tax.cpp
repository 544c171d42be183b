#include "records/tax.h"

using namespace Qt::StringLiterals;

Taxe Taxe::read(json::Reader &r)
{
    Taxe t;
    t.id = r.required<qint64>("id"_L1);
    t.rate = r.required<QString>("rate"_L1);
    t.name = r.required<QString>("name"_L1);
    t.priority = r.required<qint64>("priority"_L1);
    return t;
}

std::optional<Taxe> Taxe::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &Taxe::read);
}

WooCommerceTaxSetting WooCommerceTaxSetting::read(json::Reader &r)
{
    WooCommerceTaxSetting s;
    s.id = r.required<QString>("id"_L1);
    s.value = r.required<QString>("value"_L1);
    return s;
}

std::optional<WooCommerceTaxSetting> WooCommerceTaxSetting::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &WooCommerceTaxSetting::read);
}
