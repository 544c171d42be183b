/*
 * Asks the shop for its tax setting and its tax rates, and turns each reply into a value or an
 * error text. The two request functions only start the call; the reply then passes through its
 * check function before reaching the caller's completion. Both checks rely on echecLecture, whose
 * empty result means that the reply may be read, and the rates are then reduced to one percentage
 * per class.
 */
#include "screens/product_creation/taxes_boutique.h"

#include "platform/console.h"
#include "records/tax.h"

namespace {

// Why a lookup gave nothing to read: a failed request, a status other than
// 200, an empty or unreadable answer. Empty when the records can be used.
template <typename T>
QString echecLecture(const ShopReply<T> &reply, const QString &transportLine, const QString &decodingLine)
{
    const std::optional<ShopError> &error = reply.error;
    // A body that arrived and could not be decoded is judged after the status.
    const bool illisible = error && error->kind == ShopError::Kind::Decoding && reply.status != 0;
    // Errors that leave no answer to judge end here. An undecodable body with status 500 goes on
    // to the status test instead, and is reported as HTTP 500 rather than as unreadable.
    if (error && error->kind != ShopError::Kind::HttpStatus && !illisible) {
        if (error->kind == ShopError::Kind::Transport || error->kind == ShopError::Kind::Timeout)
            console::print(transportLine + error->message());
        return error->message();
    }
    // Other success codes are refused too: a 204 gives the status message.
    if (reply.status != 200)
        return error && error->kind == ShopError::Kind::HttpStatus
            ? error->message()
            : QStringLiteral("La boutique a répondu par le statut HTTP %1.").arg(reply.status);
    if (illisible) {
        // An empty body has its own text, returned as it is and not logged.
        if (error->detail == shop_json::emptyBody())
            return error->detail;
        console::print(decodingLine + error->detail);
        return QStringLiteral("réponse illisible (%1)").arg(error->detail);
    }
    return QString();
}

TauxParClasse tauxParClasse(const QList<TaxRate> &list)
{
    TauxParClasse taux;
    for (const TaxRate &t : list) {
        const QString key = t.taxClass.isEmpty() ? QStringLiteral("standard") : t.taxClass;
        // Only a readable rate closes a class. With the rows "" / "abc", "" / "20" and "standard"
        // / "5.5", the first is skipped, the second sets "standard" to 20 and the third is
        // ignored.
        if (taux.contains(key))
            continue;
        if (const std::optional<double> rate = lireNombreDecimal(t.rate))
            taux.insert(key, *rate);
    }
    return taux;
}

} // namespace

LectureReglageTaxes traiterReponseReglageTaxes(const ShopReply<WooCommerceTaxSetting> &reply)
{
    LectureReglageTaxes lecture;
    lecture.erreur =
        echecLecture(reply, QStringLiteral("❌ Erreur lors de la recuperation du parametre TVA WooCommerce : "),
                     QStringLiteral("❌ Erreur de decodage des reglages TVA WooCommerce : "));
    // A reply without error or value leaves both members empty, so success must be tested with
    // ok(), not with an empty erreur.
    if (!lecture.erreur.isEmpty() || !reply.value)
        return lecture;
    // The value means something only if the shop answered for the setting that was asked.
    if (reply.value->id != shop_requests::pricesIncludeTaxSetting) {
        lecture.erreur = QStringLiteral("la boutique a donné le réglage « %1 »").arg(reply.value->id);
        return lecture;
    }
    lecture.valeur = reply.value->value;
    return lecture;
}

std::optional<TauxParClasse> tauxDepuisJson(const QByteArray &body, QString *error)
{
    const std::optional<QList<TaxRate>> list = shop_json::list<TaxRate>(body, error);
    if (!list)
        return std::nullopt;
    return tauxParClasse(*list);
}

LectureTauxTaxes traiterReponseTauxTaxes(const ShopReply<QList<TaxRate>> &reply)
{
    LectureTauxTaxes lecture;
    lecture.erreur = echecLecture(reply, QStringLiteral("❌ Erreur lors de la recuperation des taux WooCommerce : "),
                                  QStringLiteral("❌ Erreur de decodage des taux WooCommerce : "));
    // An empty list gives an empty map, which still counts as ok(): a shop without rates is not a
    // failed lookup.
    if (lecture.erreur.isEmpty() && reply.value)
        lecture.taux = tauxParClasse(*reply.value);
    return lecture;
}

void lireReglagePrixTTC(ShopClient &client, const WooStoreConfiguration &shop,
                        std::function<void(const LectureReglageTaxes &)> completion, int delaiMs)
{
    ShopApi api(client, shop);
    api.setTimeouts(delaiMs, delaiMs);
    // The completion is moved into the callback because the answer can arrive after this function
    // has returned.
    api.taxSetting([completion = std::move(completion)](const ShopReply<WooCommerceTaxSetting> &reply) {
        completion(traiterReponseReglageTaxes(reply));
    });
}

void lireTauxTaxesBoutique(ShopClient &client, const WooStoreConfiguration &shop,
                           std::function<void(const LectureTauxTaxes &)> completion, int delaiMs)
{
    ShopApi api(client, shop);
    api.setTimeouts(delaiMs, delaiMs);
    api.taxRates([completion = std::move(completion)](const ShopReply<QList<TaxRate>> &reply) {
        completion(traiterReponseTauxTaxes(reply));
    });
}
