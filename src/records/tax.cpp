/*
 * Decodes tax rows and tax settings from a shop's JSON and settles which rate a product's price
 * carries. Each record type has a read that takes its keys from a json::Reader and a fromJson that
 * passes this read to json::decodeObject. For a product, classeATaxer yields a class key or
 * nothing, and tauxDeLaClasse turns the rows listed for a class into a percentage.
 */
#include "records/tax.h"

#include "records/helpers.h"
#include "records/text.h"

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

TaxRate TaxRate::read(json::Reader &r)
{
    TaxRate t;
    t.rate = r.required<QString>("rate"_L1);
    t.taxClass = r.required<QString>("class"_L1);
    return t;
}

std::optional<TaxRate> TaxRate::fromJson(const QJsonObject &object, QString *error)
{
    return json::decodeObject(object, error, &TaxRate::read);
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

namespace taux_produit {

bool estTaxable(const QString &taxStatus)
{
    return taxStatus == QStringLiteral("taxable");
}

QString cleClasse(const std::optional<QString> &taxClass)
{
    // A class made of blanks counts as absent, but another class comes back untrimmed, so "
    // reduced" keeps its leading blank and is a different key from "reduced".
    if (!taxClass || text::trimmed(*taxClass).isEmpty())
        return QStringLiteral("standard");
    return *taxClass;
}

std::optional<QString> classeATaxer(const QString &taxStatus, const std::optional<QString> &taxClass)
{
    // The status is tested before the class: "shipping" with class "reduced" gives nothing, while
    // "taxable" without a class gives "standard".
    if (!estTaxable(taxStatus))
        return std::nullopt;
    return cleClasse(taxClass);
}

std::optional<double> tauxDeLaClasse(const QList<Taxe> &lignes)
{
    if (lignes.isEmpty())
        return 0.0;
    return lireNombreDecimal(lignes.first().rate);
}

} // namespace taux_produit
