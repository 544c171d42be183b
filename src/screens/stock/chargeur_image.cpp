#include "screens/stock/chargeur_image.h"

#include "screens/stock/stock_rules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

ChargeurImage::ChargeurImage(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

ChargeurImage::~ChargeurImage()
{
    abandonner();
}

void ChargeurImage::abandonner()
{
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_reply = nullptr;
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

    QNetworkRequest request(*url);
    request.setTransferTimeout(delaiMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    m_reply = reply;
    auto corps = std::make_shared<QByteArray>();
    connect(reply, &QIODevice::readyRead, this, [this, reply, corps] {
        corps->append(reply->readAll());
        if (corps->size() > tailleMax) {
            corps->clear();
            abandonner();
            setPhase(Phase::Echec);
        }
    });
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::finished, this, [this, reply, corps, generation] {
        reply->deleteLater();
        if (generation != m_generation)
            return;
        m_reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
            setPhase(Phase::Echec);
            return;
        }
        corps->append(reply->readAll());
        const QByteArray donnees = *corps;
        m_decodage.start<QImage>(
            [donnees](const RunContext &) {
                QImage image;
                image.loadFromData(donnees);
                return image;
            },
            [this, generation](const RunResult<QImage> &result) {
                if (generation != m_generation)
                    return;
                if (!result.ok() || result.value->isNull()) {
                    setPhase(Phase::Echec);
                    return;
                }
                m_image = *result.value;
                setPhase(Phase::Chargee);
            });
    });
}
