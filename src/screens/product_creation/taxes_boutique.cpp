#include "screens/product_creation/taxes_boutique.h"

#include "platform/console.h"
#include "records/json_reader.h"
#include "records/tax.h"
#include "woocommerce/network_error.h"

using namespace Qt::StringLiterals;

namespace {

const QString reglagePrixTTC = QStringLiteral("woocommerce_prices_include_tax");

// One element of the tax rates list: both keys are required texts.
struct TauxTaxe {
    QString rate;
    QString taxClass;

    static TauxTaxe read(json::Reader &r)
    {
        TauxTaxe t;
        t.rate = r.required<QString>("rate"_L1);
        t.taxClass = r.required<QString>("class"_L1);
        return t;
    }
    static std::optional<TauxTaxe> fromJson(const QJsonObject &object, QString *error)
    {
        return json::decodeObject(object, error, &TauxTaxe::read);
    }
};

// The answer of a lookup, or why there is none to read: a failed request, or
// a status other than 200.
std::optional<QByteArray> corpsReponse(const ShopResult &result, const QString &transportLine, QString &erreur)
{
    if (result.error && result.error->kind != ShopError::Kind::HttpStatus) {
        erreur = result.error->message();
        if (result.error->kind == ShopError::Kind::Transport || result.error->kind == ShopError::Kind::Timeout)
            console::print(transportLine + erreur);
        return std::nullopt;
    }
    if (!result.answer) {
        erreur = QStringLiteral("aucune réponse de la boutique");
        return std::nullopt;
    }
    if (result.answer->status != 200) {
        erreur = result.error
            ? result.error->message()
            : QStringLiteral("La boutique a répondu par le statut HTTP %1.").arg(result.answer->status);
        return std::nullopt;
    }
    if (result.answer->body.isEmpty()) {
        erreur = QStringLiteral("réponse vide");
        return std::nullopt;
    }
    return result.answer->body;
}

} // namespace

LectureReglageTaxes traiterReponseReglageTaxes(const ShopResult &result)
{
    LectureReglageTaxes lecture;
    const std::optional<QByteArray> body = corpsReponse(
        result, QStringLiteral("❌ Erreur lors de la recuperation du parametre TVA WooCommerce : "), lecture.erreur);
    if (!body)
        return lecture;
    QString why;
    const std::optional<WooCommerceTaxSetting> setting = woo::decodeObject<WooCommerceTaxSetting>(
        *body, [](const QJsonObject &o, QString *e) { return WooCommerceTaxSetting::fromJson(o, e); }, &why);
    if (!setting) {
        lecture.erreur = QStringLiteral("réponse illisible (%1)").arg(why);
        console::print(QStringLiteral("❌ Erreur de decodage des reglages TVA WooCommerce : ") + why);
        return lecture;
    }
    if (setting->id != reglagePrixTTC) {
        lecture.erreur = QStringLiteral("la boutique a donné le réglage « %1 »").arg(setting->id);
        return lecture;
    }
    lecture.valeur = setting->value;
    return lecture;
}

std::optional<TauxParClasse> tauxDepuisJson(const QByteArray &body, QString *error)
{
    const std::optional<QList<TauxTaxe>> list = woo::decodeArray<TauxTaxe>(
        body, [](const QJsonObject &o, QString *e) { return TauxTaxe::fromJson(o, e); }, error);
    if (!list)
        return std::nullopt;
    TauxParClasse taux;
    for (const TauxTaxe &t : *list) {
        const QString key = t.taxClass.isEmpty() ? QStringLiteral("standard") : t.taxClass;
        if (taux.contains(key))
            continue;
        if (const std::optional<double> rate = lireNombreDecimal(t.rate))
            taux.insert(key, *rate);
    }
    return taux;
}

LectureTauxTaxes traiterReponseTauxTaxes(const ShopResult &result)
{
    LectureTauxTaxes lecture;
    const std::optional<QByteArray> body = corpsReponse(
        result, QStringLiteral("❌ Erreur lors de la recuperation des taux WooCommerce : "), lecture.erreur);
    if (!body)
        return lecture;
    QString why;
    lecture.taux = tauxDepuisJson(*body, &why);
    if (!lecture.taux) {
        lecture.erreur = QStringLiteral("réponse illisible (%1)").arg(why);
        console::print(QStringLiteral("❌ Erreur de decodage des taux WooCommerce : ") + why);
    }
    return lecture;
}

void lireReglagePrixTTC(ShopClient &client, const WooStoreConfiguration &shop,
                        std::function<void(const LectureReglageTaxes &)> completion, int delaiMs)
{
    ShopRequest request;
    request.path = QStringLiteral("settings/tax/") + reglagePrixTTC;
    request.transferTimeoutMs = delaiMs;
    request.deadlineMs = delaiMs;
    client.send(shop, request, [completion = std::move(completion)](const ShopResult &result) {
        completion(traiterReponseReglageTaxes(result));
    });
}

void lireTauxTaxesBoutique(ShopClient &client, const WooStoreConfiguration &shop,
                           std::function<void(const LectureTauxTaxes &)> completion, int delaiMs)
{
    ShopRequest request;
    request.path = QStringLiteral("taxes");
    request.query = {{QStringLiteral("per_page"), QStringLiteral("100")}};
    request.transferTimeoutMs = delaiMs;
    request.deadlineMs = delaiMs;
    client.send(shop, request, [completion = std::move(completion)](const ShopResult &result) {
        completion(traiterReponseTauxTaxes(result));
    });
}
