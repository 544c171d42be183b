#pragma once

// The older customer matching screen: the active shop's paying customers not
// matched yet and the Cogilog clients not matched yet, side by side, matched
// by hand (one tap on each side, in either order) or by the pre-matching
// (pairs of names at most three edits apart, found off the GUI thread and
// added as they arrive); the matches of the active shop, kept in memory by
// the window's data holder, and their export as the client code-replacement
// file "correspondances-clients.txt".
//
// The Cogilog clients load through a run; the pre-matching runs through
// another and stops when the screen goes. Alerts go through the dialog seam.

#include "app/dialogs.h"
#include "platform/run.h"
#include "records/cogilog_rows.h"
#include "records/customer.h"
#include "records/matches.h"
#include "records/store_configuration.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct AppSettingsSnapshot;
class FileLogger;
class NetworkManager;
struct Services;

// One pair found by the pre-matching.
struct PreMatchedPair {
    ClientCogilog cogilog;
    Client woo;
};

// A match of the active shop with its place in the whole match list.
struct ActiveClientMatch {
    qsizetype position = 0;
    ClientMatch match;
};

// The WooCommerce column: one row per listed customer.
class VueClientsWooListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ClientIDRole = Qt::UserRole + 1, SelectedRole, FirstNameRole, LastNameRole, CompanyRole, CityRole };
    using QAbstractListModel::QAbstractListModel;
    void setClients(const QList<Client> &clients, qint64 selected);
    const QList<Client> &clients() const { return m_clients; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Client> m_clients;
    qint64 m_selected = 0;
};

// The Cogilog column: one row per available Cogilog client.
class VueClientsCogilogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CogilogIDRole = Qt::UserRole + 1, SelectedRole, WooLineRole, NomRole, AdresseRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<ClientMatchOptional> &rows, qint64 selected);
    const QList<ClientMatchOptional> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ClientMatchOptional> m_rows;
    qint64 m_selected = 0;
};

// The correspondences column: one row per match of the active shop.
class VueClientsMatchesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PositionRole = Qt::UserRole + 1, WooNameRole, CogilogNameRole, SharedLineRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<ActiveClientMatch> &rows, const QHash<qint64, QStringList> &shared);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ActiveClientMatch> m_rows;
    QHash<qint64, QStringList> m_shared;
};

class VueClientsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 clientSelectionne READ clientSelectionne NOTIFY changed)
    Q_PROPERTY(qint64 clientCogilogSelectionne READ clientCogilogSelectionne NOTIFY changed)
    Q_PROPERTY(
        QString textRechercheClientWoo READ textRechercheClientWoo WRITE setTextRechercheClientWoo NOTIFY changed)
    Q_PROPERTY(QString textRechercheClientCogilog READ textRechercheClientCogilog WRITE setTextRechercheClientCogilog
                   NOTIFY changed)
    Q_PROPERTY(bool afficheMessage READ afficheMessage NOTIFY changed)
    Q_PROPERTY(bool preAppariementEnProgression READ preAppariementEnProgression NOTIFY changed)

public:
    static inline const QString fileName = QStringLiteral("correspondances-clients.txt");

    // The Cogilog clients read, and the sentence that tells how many rows
    // were left out (empty when none was).
    struct ClientsCogilogLus {
        ClientsCogilogLus(QList<ClientCogilog> list = {}, QString left = {})
            : clients(std::move(list))
            , ignores(std::move(left))
        { }
        QList<ClientCogilog> clients;
        QString ignores;
    };
    // Reads the Cogilog clients (a worker thread); throws ConnexionError
    // when Cogilog cannot be reached.
    using CogilogClientsReader = std::function<ClientsCogilogLus(const AppSettingsSnapshot &, FileLogger &)>;

    VueClientsModel(Services &services, NetworkManager &networkManager, QObject *parent = nullptr);
    ~VueClientsModel() override;

    NetworkManager &networkManager() const { return m_network; }

    // Screen state.
    qint64 clientSelectionne() const { return m_clientSelectionne; }
    qint64 clientCogilogSelectionne() const { return m_clientCogilogSelectionne; }
    const QList<ClientCogilog> &clientsCogilog() const { return m_clientsCogilog; }
    QString textRechercheClientWoo() const { return m_textRechercheClientWoo; }
    QString textRechercheClientCogilog() const { return m_textRechercheClientCogilog; }
    void setTextRechercheClientWoo(const QString &text);
    void setTextRechercheClientCogilog(const QString &text);
    std::optional<QString> createdFilePath() const { return m_createdFilePath; }
    bool afficheMessage() const { return m_afficheMessage; }
    // How many Cogilog clients the last load left out, and why; empty when
    // it left none out.
    QString clientsCogilogIgnores() const { return m_clientsCogilogIgnores; }
    bool preAppariementEnProgression() const { return m_preAppariementEnProgression; }
    const QList<PreMatchedPair> &clientsPreApparies() const { return m_clientsPreApparies; }
    int lastAddedIndex() const { return m_lastAddedIndex; }

    // Conventions of the screen.
    std::optional<WooStoreConfiguration> activeStore() const;
    QString activeShopID() const;
    QString newMatchShopName() const;
    QString expectedCode(const Client &client) const;
    QList<ActiveClientMatch> activeMatches() const;

    // The WooCommerce column.
    bool estClientWooAffichable(const Client &client, const QString &activeShopID,
                                const std::optional<WooStoreConfiguration> &activeStore) const;
    QList<Client> clientsWooAffiches() const;
    // The pre-matching's shop candidates.
    QList<Client> clientsWooNonRapproches() const;
    // The Cogilog column.
    QList<ClientCogilog> availableCogilogClients() const;
    QList<ClientMatchOptional> cogilogRows() const;
    // What the list shows: nothing while the search holds one or two characters.
    QList<ClientMatchOptional> cogilogListContent() const;
    QList<ClientMatchOptional> proposals() const;
    // The correspondences column.
    bool showsExportBlock() const { return !activeMatches().isEmpty(); }
    static inline const QString exportHelp = QStringLiteral(
        "Le code de chaque client Cogilog faisant partie des correspondances sera remplacé par le code attendu pour la "
        "boutique active, sauf si ce client est déjà lié à une autre boutique. Dans ce cas, Tavelin le marque comme "
        "client partagé et l'exclut du fichier de renommage.");
    QString fichierCreeAlertMessage() const;

    VueClientsWooListModel *wooModel() { return &m_wooModel; }
    VueClientsCogilogListModel *cogilogModel() { return &m_cogilogModel; }
    VueClientsMatchesListModel *matchesModel() { return &m_matchesModel; }

    // Actions.
    // The screen is displayed: loads the shop's customers and the Cogilog clients.
    void afficher();
    void chargerClientsCogilogPourVue();
    void selectionnerClientWoo(const Client &client);
    void accepterPairePreAppariee(const ClientMatchOptional &row);
    // Asks "Avertissement" through the dialog seam; "Oui" starts the pre-matching.
    void demanderPreAppariement();
    void preApparierClients();
    void ajouterPairesPreAppariees(const QList<ClientMatchOptional> &proposals);
    void supprimerClientMatch(qsizetype position);
    // Asks "Confirmation"; "Oui" writes the file.
    void demanderRapprochement();
    void confirmerRapprochementClients();
    void ecrireFichierCorrespondancesClients(const QString &name = fileName);
    void ouvrirDossierFichierCree();

    // The file's bytes for the given matches of the given shop; sharedCogilog
    // tells whether a Cogilog client is linked to another shop as well.
    static QByteArray contenuFichierCorrespondancesClients(const QList<ClientMatch> &matches,
                                                           const WooStoreConfiguration &shop,
                                                           const std::function<bool(qint64)> &sharedCogilog,
                                                           int *lines);

    // Seams.
    void setCogilogClientsReader(CogilogClientsReader reader) { m_cogilogReader = std::move(reader); }
    static CogilogClientsReader defaultCogilogClientsReader();
    // Refreshes the lists now instead of in the next turn (tests).
    void refreshNow();

signals:
    void changed();
    void listsChanged();
    void cogilogLoaded();
    // After the store's matches and shared marks of the active shop were read.
    void storeLookupsLoaded();
    void preMatchingFinished();
    void fileFinished();

private:
    struct PreMatchState;

    void scheduleRefresh();
    void refresh();
    void refreshShared();
    void drainPreMatches();
    void clearSelections();

    Services &m_services;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    NetworkManager &m_network;

    qint64 m_clientSelectionne = 0;
    qint64 m_clientCogilogSelectionne = 0;
    QList<ClientCogilog> m_clientsCogilog;
    // The Cogilog clients once each, in first-load order, and as a set.
    QList<ClientCogilog> m_ensembleOrder;
    QSet<ClientCogilog> m_ensembleClient;
    QSet<QString> m_cogilogCodes;
    QString m_textRechercheClientCogilog;
    QString m_textRechercheClientWoo;
    std::optional<QString> m_createdFilePath;
    bool m_afficheMessage = false;
    QString m_clientsCogilogIgnores;
    bool m_preAppariementEnProgression = false;
    QList<PreMatchedPair> m_clientsPreApparies;
    bool m_boutonPreAppariePresse = false;
    int m_lastAddedIndex = -1;

    // The proposals of the last display of the Cogilog list (none while the
    // list is not shown).
    std::optional<QList<ClientMatchOptional>> m_shownProposals;
    bool m_refreshQueued = false;
    QHash<qint64, QStringList> m_sharedNames;
    // The shop customers the store holds as matched (not excluded) in the active shop.
    std::shared_ptr<QSet<qint64>> m_storeMatched = std::make_shared<QSet<qint64>>();
    QTimer m_drain;

    VueClientsWooListModel m_wooModel;
    VueClientsCogilogListModel m_cogilogModel;
    VueClientsMatchesListModel m_matchesModel;

    std::shared_ptr<PreMatchState> m_preMatch;
    QList<ClientCogilog> m_preMatchCogilog;
    QList<Client> m_preMatchWoo;
    Run m_cogilogLoad;
    Run m_preMatchRun;
    Run m_sharedLoad;
    Run m_file;
    CogilogClientsReader m_cogilogReader;
};
