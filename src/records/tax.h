#pragma once

#include "records/json_reader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One tax rate of a shop's tax table. Every key is required.
struct Taxe {
    qint64 id = 0;
    QString rate; // percent, the shop's text
    QString name;
    qint64 priority = 0;

    static Taxe read(json::Reader &reader);
    static std::optional<Taxe> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// One rate of the shop's whole tax table as the product import reads it:
// both keys are required texts.
struct TaxRate {
    QString rate;
    QString taxClass;

    static TaxRate read(json::Reader &reader);
    static std::optional<TaxRate> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// One setting of a shop's tax settings. Both keys are required texts.
struct WooCommerceTaxSetting {
    QString id;
    QString value;

    static WooCommerceTaxSetting read(json::Reader &reader);
    static std::optional<WooCommerceTaxSetting> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// The tax rate of a product, one rule for every screen that converts a shop
// price: a product's prices carry tax only when its tax_status is "taxable"
// ("none" carries none; "shipping" taxes only its shipping); a taxable
// product takes the rate of its tax class, and a class without any rate row
// carries none (0 %), never the standard rate.
namespace taux_produit {

// Whether the prices of a product of this tax_status carry tax.
bool estTaxable(const QString &taxStatus);

// The key of a tax class in the shop's rates: "standard" for an absent or
// blank class, the class itself otherwise.
QString cleClasse(const std::optional<QString> &taxClass);

// The class whose rate the product takes, or nothing when its prices carry
// no tax (its rate is then 0).
std::optional<QString> classeATaxer(const QString &taxStatus, const std::optional<QString> &taxClass);

// The rate (percent) of a class from its rate rows as the shop lists them
// (the first row's rate; 0 without any row). Nothing when the first row's
// rate is not a plain number with "." as separator.
std::optional<double> tauxDeLaClasse(const QList<Taxe> &lignes);

} // namespace taux_produit
