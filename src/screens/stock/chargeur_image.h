#pragma once

// Loads one product image from its address without blocking the GUI thread:
// the transfer on the event loop (no credentials, bounded size and time), the
// decoding on the thread pool through the run object. A new address
// supersedes the previous one, whose answer is dropped.

#include "platform/run.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;
class ShopClient;

class ChargeurImage : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)

public:
    enum class Phase { Vide, Chargement, Chargee, Echec };
    Q_ENUM(Phase)

    static constexpr qint64 tailleMax = 16LL * 1024 * 1024;

    explicit ChargeurImage(ShopClient &shop, QObject *parent = nullptr);
    ~ChargeurImage() override;

    Phase phase() const { return m_phase; }
    QImage image() const { return m_image; }
    QString adresse() const { return m_adresse; }

    // Loads the image at this address (http or https); an empty address
    // clears the image.
    void charger(const QString &adresse);

signals:
    void phaseChanged();

private:
    void setPhase(Phase phase);
    void abandonner();

    ShopClient &m_shop;
    QPointer<QNetworkReply> m_reply;
    Run m_decodage;
    Phase m_phase = Phase::Vide;
    QImage m_image;
    QString m_adresse;
    quint64 m_generation = 0;
};
