#pragma once

// The "Clients" tab of the matching panel: the client matching run of the
// default shop or of every configured shop, the reset of the stored client
// matches and exclusions after a confirmation, the correspondence rows with
// their exclusions, and the client code-replacement file.
//
// The run reads each shop's customers into the store under a staging id, page
// after page: a shop's stored customers and matches are replaced only once
// its last page has been read, and a shop that could not be read keeps them
// and is named, with the reason, in the result message. Runs and resets of
// every window (products and clients alike) share the store's running mark:
// one at a time, taken at once when the button is pressed.

#include "app/dialogs.h"
#include "matching/correspondence_files.h"
#include "platform/run.h"
#include "records/matches.h"
#include "records/store_configuration.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/rapprochement_cards_model.h"
#include "store/database_manager.h"
#include "store/store_activity.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

struct AppSettingsSnapshot;
struct CustomerPageResult;
struct Services;
class ShopClient;

// The status of a client row, in the order the rules are tried.
enum class ClientRowStatus { Ignored, Shared, AlreadyApplied, ToExport };

ClientRowStatus clientRowStatus(const ClientCorrespondanceRow &row);
// "Ignoré", "Client partagé", "Déjà appliqué", "À exporter".
QString clientRowBadge(const ClientCorrespondanceRow &row);
// The row's caption line: the exclusion note, the shops sharing the client,
// or "Code cible : <code>".
QString clientRowStatusLine(const ClientCorrespondanceRow &row);
// Whether the status line is shown in orange (excluded or shared rows).
bool clientRowStatusLineIsWarning(const ClientCorrespondanceRow &row);
QString clientRowWooLine(const ClientCorrespondanceRow &row);
QString clientRowCogilogLine(const ClientCorrespondanceRow &row);
// "Réinclure" for an excluded row, "Ne pas rapprocher" otherwise.
QString clientIgnoreButtonLabel(const ClientCorrespondanceRow &row);

// The rows of the list, one per correspondence, with the texts a row shows.
class ClientCorrespondancesModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        StoreLineRole = Qt::UserRole + 1, // "Boutique : <label>", empty with one target shop
        WooLineRole,
        CogilogLineRole,
        StatusLineRole,
        StatusWarningRole, // bool: the status line in orange
        BadgeRole,
        ButtonLabelRole,
        IgnoredRole,
        RowIDRole,
        ConflictRole, // bool: its current code is renamed to other targets too
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<ClientCorrespondanceRow> &rows, bool showStore, const QList<WooStoreConfiguration> &shops);
    const QList<ClientCorrespondanceRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ClientCorrespondanceRow> m_rows;
    QHash<QString, QStringList> m_conflicts;
    bool m_showStore = false;
    QList<WooStoreConfiguration> m_shops;
};

// A reset waiting for the operator's confirmation.
struct ClientResetAlertContext {
    QUuid id;
    QString title;
    QString message;
    QString confirmLabel;
    QList<WooStoreConfiguration> stores;
};

struct ClientResetMenuItem {
    QString text;
    bool allStores = false;
};

// A shop the last run could not read, and why.
struct ClientRunShopFailure {
    WooStoreConfiguration store;
    QString reason;
};

// Reads one shop's customers page by page into the store, for the shop it
// was built for. A reader deleted while a page is on its way drops the
// page's completion.
class ShopCustomerReader {
public:
    virtual ~ShopCustomerReader() = default;
    virtual void fetchPage(int page, std::function<void(const CustomerPageResult &)> completion) = 0;
};

class ImportViewModel : public MatchingTabModel {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY changed)
    Q_PROPERTY(bool rapprochementEffectue READ rapprochementEffectue NOTIFY changed)
    Q_PROPERTY(bool fichierGenere READ fichierGenere NOTIFY changed)
    Q_PROPERTY(QString rapprochementMessage READ rapprochementMessage NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY progressChanged)

public:
    static inline const QString fileName = QStringLiteral("correspondances-clients.txt");
    // Pause between a shop's last page and its matching.
    static constexpr int pauseBeforeMatchingMs = 200;
    // Once a shop's page count is known, pages asked beyond the last one
    // stored.
    static constexpr int maxPagesAhead = 6;

    // Builds the reader of one shop, writing to the given store under the
    // given shop (the staging shop of a run).
    using ShopCustomerReaderFactory = std::function<std::unique_ptr<ShopCustomerReader>(
        const WooStoreConfiguration &shop, DatabaseManager &store, ShopClient &client)>;
    // Refreshes the store's copy of the Cogilog clients (a worker thread).
    using CogilogRefresh = std::function<CogilogImportResult(DatabaseManager &, const AppSettingsSnapshot &)>;

    explicit ImportViewModel(Services &services, QObject *parent = nullptr);
    ~ImportViewModel() override;

    // Screen state.
    bool isProcessing() const { return m_isProcessing; }
    bool rapprochementEffectue() const { return m_rapprochementEffectue; }
    bool fichierGenere() const { return m_fichierGenere; }
    QString rapprochementMessage() const { return m_rapprochementMessage; }
    QList<WooStoreConfiguration> processedStores() const { return m_processedStores; }
    const QList<ClientCorrespondanceRow> &correspondances() const { return m_rows.rows(); }
    ClientCorrespondancesModel *rowsModel() { return &m_rows; }
    std::optional<ClientResetAlertContext> resetAlertContext() const { return m_resetAlertContext; }
    QList<ClientRunShopFailure> lastRunFailures() const { return m_failures; }
    // The file written last (empty before any).
    QString lastFilePath() const { return m_lastFilePath; }

    // Shops: the active shop, the configured shops, the target shops.
    std::optional<WooStoreConfiguration> defaultStore() const;
    QList<WooStoreConfiguration> configuredStores() const;
    QList<WooStoreConfiguration> importViewStores() const;

    // Derived lists.
    QList<ClientCorrespondanceRow> importViewExportableRows() const;
    QList<ClientCorrespondanceRow> importViewSharedRows() const;
    QList<ClientCorrespondanceRow> importViewIgnoredRows() const;

    // Layout texts and rules.
    static inline const QString cardTitle = QStringLiteral("Boutique par défaut pour le rapprochement clients");
    QString defaultStoreName() const;
    QString defaultStoreHint() const;
    DefaultStoreCardContent defaultStoreCard() const;
    QString hintLine() const;
    bool showsAllStoresButton() const;
    bool storeBusy() const;
    bool canRunDefaultStore() const;
    bool canRunAllStores() const;
    bool optionsMenuEnabled() const;
    QList<ClientResetMenuItem> clientResetMenuItems() const;
    bool showsProcessingCard() const { return m_isProcessing; }
    bool showsCorrespondancesSection() const { return m_rapprochementEffectue; }
    bool showsFileCard() const { return m_fichierGenere; }
    bool showsGenerateButton() const { return !importViewExportableRows().isEmpty(); }
    bool canGenerateFile() const { return !m_isProcessing && !m_file.isRunning(); }
    // "<n> correspondance(s) détectée(s)"
    QString headerText() const;
    // "<n> partagé(s)", empty without shared rows.
    QString sharedBadgeText() const;
    // The note on ignored rows, empty without any.
    QString ignoredNote() const;

    static QString clientMatchingResultMessage(const QList<ClientCorrespondanceRow> &rows, qint64 matched,
                                               qint64 customers);
    QString clientNoExportableRowsMessage() const;

    // Actions. A run or reset refused (no shop, the store busy) returns false.
    bool runClientMatchingDefaultStore();
    bool runClientMatchingAllStores();
    bool startClientMatching(const QList<WooStoreConfiguration> &stores);
    void requestClientResetDefaultStore();
    void requestClientResetAllStores();
    // Fills the alert context and asks the operator through the dialog seam.
    void makeClientResetAlertContext(const QList<WooStoreConfiguration> &stores);
    bool confirmClientReset(const QList<WooStoreConfiguration> &stores);
    void loadClientCorrespondances(const std::optional<QList<WooStoreConfiguration>> &stores = std::nullopt);
    void toggleClientRowIgnored(int row);
    void generateClientCorrespondanceFile(const QString &name = fileName);
    void ouvrirDossierDocuments();

    // Pages showing the screen: see MatchingTabModel.
    bool isIdle() const override;

    // Seams for tests and tools.
    void setShopCustomerReaderFactory(ShopCustomerReaderFactory factory) { m_readerFactory = std::move(factory); }
    void setCogilogRefresh(CogilogRefresh refresh) { m_cogilogRefresh = std::move(refresh); }
    // Pages asked beyond the last one stored (1: one page after the other).
    void setPagesAhead(int pages) { m_pagesAhead = std::max(1, pages); }
    static ShopCustomerReaderFactory defaultShopCustomerReaderFactory();
    static CogilogRefresh defaultCogilogRefresh(FileLogger &logger);

signals:
    void changed();
    void progressChanged();
    void rowsLoaded();
    void runFinished();
    void resetFinished();
    void fileFinished();

private:
    void setProcessingStarted(const QList<WooStoreConfiguration> &stores);
    void processClientStore(int index);
    void requestCustomerPage(int index, int page);
    void readCustomerPagesAhead(int index);
    void nextCustomerPageOrFinish(int index, const CustomerPageResult &result);
    void matchClientStoreThenNext(int index);
    void finishClientStores();
    void applyClientCorrespondances(const QList<ClientCorrespondanceRow> &rows, qint64 matched, qint64 customers);
    void applyClientFileResult(const CorrespondanceFileResult &result);
    QString runNotes() const;
    void resetScreenState() override;

    Services &m_services;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    DatabaseManager &m_store;

    bool m_isProcessing = false;
    bool m_rapprochementEffectue = false;
    bool m_fichierGenere = false;
    QString m_rapprochementMessage;
    QList<WooStoreConfiguration> m_processedStores;
    std::optional<ClientResetAlertContext> m_resetAlertContext;
    ClientCorrespondancesModel m_rows;
    QString m_lastFilePath;

    // The run under way.
    StoreActivity::Hold m_hold;
    QList<WooStoreConfiguration> m_runStores;
    std::unique_ptr<ShopCustomerReader> m_reader;
    int m_page = 0;          // the last page stored
    int m_requestedPage = 0; // the last page asked
    int m_totalPages = 0;    // as the shop's first page announced them
    bool m_readDone = true;
    int m_pagesAhead = maxPagesAhead;
    QList<ClientRunShopFailure> m_failures;
    std::optional<QString> m_cogilogFailure;

    Run m_work;
    Run m_loads;
    Run m_file;

    ShopCustomerReaderFactory m_readerFactory;
    CogilogRefresh m_cogilogRefresh;
};
