/*
 * Fetches a picture, decodes it and publishes the outcome as a phase, the decoding starting from
 * the callback of the transfer. A counter captured at the start of a load is compared in both
 * callbacks, so a superseded transfer or decoding changes neither the image nor the phase.
 */
#include "screens/stock/chargeur_image.h"

#include "screens/stock/stock_rules.h"

#include "woocommerce/shop_client.h"

#include <QNetworkReply>

#include <memory>

ChargeurImage::ChargeurImage(ShopClient &shop, QObject *parent)
    : QObject(parent)
    , m_shop(shop)
{ }

ChargeurImage::~ChargeurImage()
{
    abandonner();
}

void ChargeurImage::abandonner()
{
    // An answer still on its way is dropped by the generation check (the
    // abort may deliver it at once); the request itself is stopped.
    ++m_generation;
    // The member is cleared before the abort because the callback may run inside it; the guarded
    // copy also turns null if the reply is destroyed.
    QPointer<QNetworkReply> reply = m_reply;
    m_reply = nullptr;
    if (reply)
        reply->abort();
}

void ChargeurImage::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void ChargeurImage::charger(const QString &adresse)
{
    // Repeating an address does nothing while it loads or once it is shown; after a failure the
    // same address is tried again.
    if (adresse == m_adresse && m_phase != Phase::Echec && m_phase != Phase::Vide)
        return;
    abandonner();
    m_decodage.cancel();
    ++m_generation;
    m_adresse = adresse;
    m_image = QImage();
    if (adresse.isEmpty()) {
        setPhase(Phase::Vide);
        return;
    }
    const std::optional<QUrl> url = stock::urlPourNavigateur(adresse);
    if (!url) {
        setPhase(Phase::Echec);
        return;
    }
    setPhase(Phase::Chargement);

    const quint64 generation = m_generation;
    // The shop request path's bounds (TLS, redirects, time-outs, size),
    // without any credential: a picture is a public address.
    m_reply = m_shop.getPublic(*url, tailleMax, [this, generation](const ShopResult &result) {
        if (generation != m_generation)
            return;
        m_reply = nullptr;
        if (!result.ok() || !result.answer) {
            setPhase(Phase::Echec);
            return;
        }
        const QByteArray donnees = result.answer->body;
        m_decodage.start<QImage>(
            [donnees](const RunContext &) {
                QImage image;
                image.loadFromData(donnees);
                return image;
            },
            [this, generation](const RunResult<QImage> &decoded) {
                if (generation != m_generation)
                    return;
                // Bytes that are no readable picture leave a null QImage, which counts as a
                // failure.
                if (!decoded.ok() || decoded.value->isNull()) {
                    setPhase(Phase::Echec);
                    return;
                }
                m_image = *decoded.value;
                setPhase(Phase::Chargee);
            });
    });
}
