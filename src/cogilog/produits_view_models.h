#pragma once

// Observable holders of Cogilog product data for the screens. They connect
// and read through their run, off the GUI thread; their published fields
// change on the GUI thread only, when the run completes.

#include "app/app_settings.h"
#include "cogilog/loaders.h"
#include "cogilog/pg.h"
#include "platform/run.h"
#include "records/cogilog_rows.h"

#include <QList>
#include <QObject>

class FileLogger;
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
    // The statement of the shipping-cost product chooser: every product.
    static inline const QString requeteChoixProduits = QStringLiteral("SELECT nom, id, code FROM gprodu00001");

    // Reads the Cogilog address and password from the settings when it loads,
    // and logs a failed connection to the logger.
    ModeleVueProduitsCogilog(AppSettings &settings, FileLogger &logger, QObject *parent = nullptr);

    QList<ProduitsChoixCogilog> lesProduitsCogilog() const { return m_produits; }
    // How many Cogilog rows the last load left out, and why; empty when none.
    // Changes with lesProduitsCogilog.
    QString produitsIgnores() const { return m_produitsIgnores; }
    QString textRecherche() const { return m_textRecherche; }
    void setTextRecherche(const QString &text);
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // The entries whose name holds the search text, ignoring case; all of them
    // while the search text is empty.
    QList<ProduitsChoixCogilog> produitsFiltres() const;

    // Connects and reads on the run, off the calling thread; the statement's
    // select list is name, id, code. The fields change afterwards, on the GUI
    // thread; a newer load supersedes a running one. The second form connects
    // with the given copy of the settings.
    void chargerProduitsCogilog(const QString &statement);
    void chargerProduitsCogilog(const QString &statement, const AppSettingsSnapshot &settings);

    // The load's run: running while the Cogilog products are read.
    Run &run() { return m_run; }

signals:
    void lesProduitsCogilogChanged();
    void textRechercheChanged();
    void errorMessageChanged();
    void produitsFiltresChanged();

private:
    void publierProduits(const QList<ProduitsChoixCogilog> &produits);
    void publierErreur(const QString &message);

    AppSettings &m_settings;
    FileLogger &m_logger;
    Run m_run;
    QList<ProduitsChoixCogilog> m_produits;
    QString m_produitsIgnores;
    QString m_textRecherche;
    std::optional<QString> m_errorMessage;
};

// The Cogilog products behind the stock screen.
class ModeleProduitsTavelin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ProduitCogilog> produits READ produits NOTIFY produitsChanged)
    Q_PROPERTY(bool estChargeCogi READ estChargeCogi NOTIFY estChargeCogiChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> connAlertMessage READ connAlertMessage WRITE setConnAlertMessage NOTIFY
                   connAlertMessageChanged)

public:
    static constexpr int delaiChargeMs = 1500;

    // Reads the Cogilog address and password from the settings when it loads,
    // and logs a failed connection to the logger.
    ModeleProduitsTavelin(AppSettings &settings, FileLogger &logger, QObject *parent = nullptr);

    QList<ProduitCogilog> produits() const { return m_produits; }
    // How many Cogilog rows the last load left out, and why ("3 produits
    // Cogilog illisibles ignorés : …"); empty when none. Changes with produits.
    QString produitsIgnores() const { return m_produitsIgnores; }
    bool estChargeCogi() const { return m_estChargeCogi; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> connAlertMessage() const { return m_connAlertMessage; }
    // The stock screen clears the alert when it is dismissed.
    void setConnAlertMessage(const std::optional<QString> &message);

    // Connects and reads on the run, off the calling thread; the rows, the
    // alert or the error arrive later on the GUI thread. A newer load
    // supersedes a running one. The second form connects with the given copy
    // of the settings.
    void chargerProduits(bool inclureIndisponibles);
    void chargerProduits(bool inclureIndisponibles, const AppSettingsSnapshot &settings);

    // The load's run: running while the Cogilog products are read.
    Run &run() { return m_run; }

    // The statement the load sends.
    static QString requete(bool inclureIndisponibles);

signals:
    void produitsChanged();
    void estChargeCogiChanged();
    void errorMessageChanged();
    void connAlertMessageChanged();

private:
    void setEstChargeCogi(bool value);

    AppSettings &m_settings;
    FileLogger &m_logger;
    Run m_run;
    QList<ProduitCogilog> m_produits;
    QString m_produitsIgnores;
    bool m_estChargeCogi = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_connAlertMessage;
};

// Reads the products of the statement (id, nom, code, id_gtprod, prix,
// stockqte) into the shared list, row by row. A NULL name reads as empty and
// a NULL family as none (0); a row without id or code, or whose price or
// stock is missing or not what the list holds (a stock with a fraction), is
// passed over and counted in the given record, which the load's line goes
// to the log with. The description of a statement failure is returned.
std::optional<QString> executerRequeteProduits(pg::Connection connection, const QString &statement,
                                               const std::shared_ptr<QList<ProduitCogilog>> &produits,
                                               BilanChargement &bilan, FileLogger &journal);

// The Cogilog product family chosen in the product creation and stock screens.
class ProductsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        qint64 selectedFamilleId READ selectedFamilleId WRITE setSelectedFamilleId NOTIFY selectedFamilleIdChanged)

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
