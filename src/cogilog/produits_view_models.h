#pragma once

// Observable holders of Cogilog product data for the screens. Their published
// fields change on the GUI thread only, through queued calls.

#include "app/app_settings.h"
#include "cogilog/pg.h"
#include "records/cogilog_rows.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One Cogilog product offered in the product chooser, identified by id.
struct ProduitsChoixCogilog {
    qint64 id = 0;
    QString name;
    QString code;

    qint64 identity() const { return id; }
    friend bool operator==(const ProduitsChoixCogilog &, const ProduitsChoixCogilog &) = default;
};

// The searchable list of Cogilog products behind the product chooser.
class ModeleVueProduitsCogilog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ProduitsChoixCogilog> lesProduitsCogilog READ lesProduitsCogilog NOTIFY lesProduitsCogilogChanged)
    Q_PROPERTY(QString textRecherche READ textRecherche WRITE setTextRecherche NOTIFY textRechercheChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QList<ProduitsChoixCogilog> produitsFiltres READ produitsFiltres NOTIFY produitsFiltresChanged)

public:
    explicit ModeleVueProduitsCogilog(QObject *parent = nullptr);

    QList<ProduitsChoixCogilog> lesProduitsCogilog() const { return m_produits; }
    QString textRecherche() const { return m_textRecherche; }
    void setTextRecherche(const QString &text);
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // The entries whose name holds the search text, ignoring case; all of them
    // while the search text is empty.
    QList<ProduitsChoixCogilog> produitsFiltres() const;

    // Connects and reads on the calling thread; the statement's select list is
    // name, id, code. The fields change afterwards, on the GUI thread.
    void chargerProduitsCogilog(const QString &statement);
    void chargerProduitsCogilog(const QString &statement, const AppSettingsSnapshot &settings);

signals:
    void lesProduitsCogilogChanged();
    void textRechercheChanged();
    void errorMessageChanged();
    void produitsFiltresChanged();

private:
    void publierProduits(const QList<ProduitsChoixCogilog> &produits);
    void publierErreur(const QString &message);

    QList<ProduitsChoixCogilog> m_produits;
    QString m_textRecherche;
    std::optional<QString> m_errorMessage;
};

// The Cogilog products behind the stock screen.
class ModeleProduitsTavelin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ProduitCogilog> produits READ produits NOTIFY produitsChanged)
    Q_PROPERTY(bool estChargeCogi READ estChargeCogi NOTIFY estChargeCogiChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> connAlertMessage READ connAlertMessage WRITE setConnAlertMessage NOTIFY connAlertMessageChanged)

public:
    static inline const QString requeteTousProduits =
        QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, ptexte6 FROM gprodu00001");
    static inline const QString requeteProduitsDisponibles =
        QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, ptexte6 FROM gprodu00001 WHERE indisponible = false");
    static constexpr int delaiChargeMs = 1500;

    explicit ModeleProduitsTavelin(QObject *parent = nullptr);

    QList<ProduitCogilog> produits() const { return m_produits; }
    bool estChargeCogi() const { return m_estChargeCogi; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> connAlertMessage() const { return m_connAlertMessage; }
    // The stock screen clears the alert when it is dismissed.
    void setConnAlertMessage(const std::optional<QString> &message);

    // Connects on the calling thread, then reads on the shared thread pool; the
    // rows arrive later on the GUI thread.
    void chargerProduits(bool inclureIndisponibles);
    void chargerProduits(bool inclureIndisponibles, const AppSettingsSnapshot &settings);

    // The statement the load sends.
    static QString requete(bool inclureIndisponibles);

signals:
    void produitsChanged();
    void estChargeCogiChanged();
    void errorMessageChanged();
    void connAlertMessageChanged();

private:
    void setEstChargeCogi(bool value);

    QList<ProduitCogilog> m_produits;
    bool m_estChargeCogi = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_connAlertMessage;
};

// Reads the products of the statement into the shared list, row by row. A row
// that does not convert is passed over with its console line; the description
// of a statement failure is returned.
std::optional<QString> executerRequeteProduits(pg::Connection connection, const QString &statement,
                                               const std::shared_ptr<QList<ProduitCogilog>> &produits);

// The Cogilog product family chosen in the product creation and stock screens.
class ProductsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 selectedFamilleId READ selectedFamilleId WRITE setSelectedFamilleId NOTIFY selectedFamilleIdChanged)

public:
    explicit ProductsViewModel(AppSettings &appSettings, QObject *parent = nullptr);

    qint64 selectedFamilleId() const { return m_selectedFamilleId; }
    void setSelectedFamilleId(qint64 id);
    AppSettings &appSettings() const { return m_appSettings; }

signals:
    void selectedFamilleIdChanged();

private:
    AppSettings &m_appSettings;
    qint64 m_selectedFamilleId = 0;
};
