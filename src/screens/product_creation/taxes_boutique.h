#pragma once

// The two shop lookups of the product import file: whether the shop's REST
// prices include tax (the setting "woocommerce_prices_include_tax" of the tax
// settings group) and its tax rates by class. Both go through the shop
// request path, each bounded by its own time-out; their answers arrive on the
// client's thread.

#include "records/tax.h"
#include "screens/product_creation/import_produits.h"
#include "woocommerce/shop_api.h"

#include <functional>
#include <optional>

inline constexpr int delaiRechercheTaxesMs = 10000;

// The outcome of the tax setting lookup: the setting's value, or why it could
// not be read.
struct LectureReglageTaxes {
    std::optional<QString> valeur;
    QString erreur;
    bool ok() const { return valeur.has_value(); }
    // The prices of the shop include tax: the value is "yes".
    bool prixTTC() const { return valeur == QStringLiteral("yes"); }
};

// The outcome of the rates lookup: the first readable rate of each class.
struct LectureTauxTaxes {
    std::optional<TauxParClasse> taux;
    QString erreur;
    bool ok() const { return taux.has_value(); }
};

// The answer checks: status 200 exactly, then the records.
LectureReglageTaxes traiterReponseReglageTaxes(const ShopReply<WooCommerceTaxSetting> &reply);
LectureTauxTaxes traiterReponseTauxTaxes(const ShopReply<QList<TaxRate>> &reply);
// The rates of a decoded list of {"rate", "class"} elements: the empty class
// counts as "standard", the first readable rate of a class wins, a rate that
// is not a plain number is skipped.
std::optional<TauxParClasse> tauxDepuisJson(const QByteArray &body, QString *error = nullptr);

void lireReglagePrixTTC(ShopClient &client, const WooStoreConfiguration &shop,
                        std::function<void(const LectureReglageTaxes &)> completion,
                        int delaiMs = delaiRechercheTaxesMs);
void lireTauxTaxesBoutique(ShopClient &client, const WooStoreConfiguration &shop,
                           std::function<void(const LectureTauxTaxes &)> completion,
                           int delaiMs = delaiRechercheTaxesMs);
