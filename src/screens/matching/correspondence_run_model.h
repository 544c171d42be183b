#pragma once

// The one model behind the two correspondence tabs of the matching panel
// (products and clients): the matching run of the default shop or of every
// configured shop, the reset of the stored matches and exclusions after a
// confirmation, the correspondence rows with their exclusions, and the
// code-replacement file.
//
// What differs between the kinds is given by a description
// (CorrespondenceKind): the texts, the store calls and the row functions.
// The reading of one shop is the one step each kind writes itself
// (readStore): the products are read by one import, the customers page by
// page.
//
// A run refreshes the store's copy of the Cogilog records once, then reads
// each shop into the store under a staging id: a shop's stored records and
// matches are replaced only once its read has completed, and a shop that
// could not be read keeps them and is named, with the reason, in the result
// message. Runs and resets of every window (products and clients alike)
// share the store's running mark: one at a time, taken at once when the
// button is pressed.

#include "app/dialogs.h"
#include "matching/correspondence_files.h"
#include "platform/published_progress.h"
#include "platform/run.h"
#include "records/store_configuration.h"
#include "screens/matching/rapprochement_cards_model.h"
#include "store/database_manager.h"
#include "store/store_activity.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

struct AppSettingsSnapshot;
struct Services;

// A reset waiting for the operator's confirmation.
struct CorrespondenceResetAlertContext {
    QUuid id;
    QString title;
    QString message;
    QString confirmLabel;
    QList<WooStoreConfiguration> stores;
};

// One item of the options menu.
struct CorrespondenceResetMenuItem {
    QString text;
    bool allStores = false;
};

// A shop the last run could not read, and why.
struct CorrespondenceRunShopFailure {
    WooStoreConfiguration store;
    QString reason;
};

// The rows of a load with the two counts its result message compares.
template <typename Row>
struct LoadedCorrespondences {
    QList<Row> rows;
    qint64 matched = 0;
    qint64 total = 0; // the shops' records (products or customers)
};

// The texts and the row-independent store calls of one kind.
struct CorrespondenceTexts {
    // The default-shop card and the hint line.
    QString cardIcon;
    QString cardTitle;
    QString cardHintOneStore;
    QString cardHintStores;
    QString hintAllStores;
    // The store's running mark, and the console line when another holds it.
    QString runActivity;
    QString resetActivity;
    QString busyNote;
    // A run's first step and its step count (0: the store's is left as is);
    // the reason given when the Cogilog refresh did not end.
    QString runFirstStep;
    double runTotalSteps = 0;
    QString cogilogInterrupted;
    // The run notes: "<cogilogNotRefreshed><error><…>" and, after each shop
    // not read, "<reason><keptRowsNote>".
    QString cogilogNotRefreshed;
    QString keptRowsNote;
    // A reset's first step and step count; whether each shop reset is shown.
    QString resetFirstStep;
    double resetTotalSteps = 0;
    bool showsResetShops = false;
    // What is said when the file could not be written.
    QString fileInterrupted;
    QString fileNotWrittenTail;

    // Store calls, on the store's queue: before the Cogilog refresh of a run
    // (may be empty), and the reset of one shop's matches and exclusions.
    std::function<void(DatabaseManager &, const RunContext &)> prepareRun;
    std::function<void(DatabaseManager &, const WooStoreConfiguration &)> resetStore;
};

// One kind's description: its texts, and its rows' store calls and functions.
template <typename Row>
struct CorrespondenceKind : CorrespondenceTexts {
    // Store calls, on the store's queue. useSKU is the products' SKU choice.
    std::function<LoadedCorrespondences<Row>(DatabaseManager &, const QList<WooStoreConfiguration> &, bool useSKU)>
        loadRows;
    // The rows of the file, read afresh.
    std::function<QList<Row>(DatabaseManager &, const QList<WooStoreConfiguration> &, bool useSKU)> fileRows;
    std::function<CorrespondanceFileResult(const QList<Row> &, const QString &name)> writeFile;
    std::function<void(DatabaseManager &, bool ignored, const Row &)> setIgnored;
    // Row functions.
    std::function<QString(const QList<Row> &, qint64 matched, qint64 total)> resultMessage;
    std::function<QString(const QList<Row> &)> noExportableRowsMessage;
    // Console lines after a load (may be empty).
    std::function<void(const QList<Row> &)> announceRows;
};

// The state, rules and actions that do not depend on the row type.
class CorrespondenceRunModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY changed)
    Q_PROPERTY(bool rapprochementEffectue READ rapprochementEffectue NOTIFY changed)
    Q_PROPERTY(bool fichierGenere READ fichierGenere NOTIFY changed)
    Q_PROPERTY(QString rapprochementMessage READ rapprochementMessage NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY progressChanged)

public:
    // Refreshes the store's copy of the Cogilog records (a worker thread).
    using CogilogRefresh = std::function<CogilogImportResult(DatabaseManager &, const AppSettingsSnapshot &)>;

    CorrespondenceRunModel(Services &services, const CorrespondenceTexts &texts, CogilogRefresh refresh,
                           QObject *parent = nullptr);
    ~CorrespondenceRunModel() override;

    // Screen state.
    bool isProcessing() const { return m_isProcessing; }
    bool rapprochementEffectue() const { return m_rapprochementEffectue; }
    bool fichierGenere() const { return m_fichierGenere; }
    QString rapprochementMessage() const { return m_rapprochementMessage; }
    QList<WooStoreConfiguration> processedStores() const { return m_processedStores; }
    std::optional<CorrespondenceResetAlertContext> resetAlertContext() const { return m_resetAlertContext; }
    // The shops the last run could not read (cleared by the next run or reset).
    QList<CorrespondenceRunShopFailure> lastRunFailures() const { return m_failures; }
    // The file written last (empty before any).
    QString lastFilePath() const { return m_lastFilePath; }
    bool isWritingFile() const { return m_file.isRunning(); }

    // Shops: the active shop, the configured shops, and the target shops (the
    // last run's or reset's, else the active shop alone, else none).
    std::optional<WooStoreConfiguration> defaultStore() const;
    QList<WooStoreConfiguration> configuredStores() const;
    QList<WooStoreConfiguration> targetStores() const;

    // Layout texts and rules.
    DefaultStoreCardContent defaultStoreCard() const;
    QString hintLine() const;
    bool showsAllStoresButton() const;
    // A run or reset of any window holds the store.
    bool storeBusy() const;
    bool canRunDefaultStore() const;
    bool canRunAllStores() const;
    bool optionsMenuEnabled() const;
    QList<CorrespondenceResetMenuItem> resetMenuItems() const;
    bool showsFileCard() const { return m_fichierGenere; }
    bool canGenerateFile() const;

    // Actions. A run or reset refused (no shop, the store busy) returns false.
    bool runDefaultStore();
    bool runAllStores();
    bool startMatching(const QList<WooStoreConfiguration> &stores);
    void requestResetDefaultStore();
    void requestResetAllStores();
    // Fills the alert context and asks the operator through the dialog seam.
    void makeResetAlertContext(const QList<WooStoreConfiguration> &stores);
    bool confirmReset(const QList<WooStoreConfiguration> &stores);
    virtual void loadCorrespondances(const std::optional<QList<WooStoreConfiguration>> &stores = std::nullopt) = 0;
    virtual void toggleRowIgnored(int row) = 0;
    virtual void generateCorrespondanceFile(const QString &name) = 0;
    void ouvrirDossierDocuments();

    // The runs' published progress (one for every window): the step of
    // the run under way, and during a shop's read its pages stored against
    // the pages it announces.
    double progress() const;
    QString currentStep() const;

    // The pages showing the tab are counted: when the last one goes while
    // nothing is under way, the state goes back to its start (a run or reset
    // under way goes on, and its result waits for the next page).
    void screenShown() { ++m_screens; }
    void screenLeft();
    // Nothing under way: no run, reset, load or file.
    bool isIdle() const;

    // Seam for tests and tools.
    void setCogilogRefresh(CogilogRefresh refresh) { m_cogilogRefresh = std::move(refresh); }

signals:
    // Any change of the screen state or of a rule derived from it.
    void changed();
    void progressChanged();
    // After the rows of a load have been applied.
    void rowsLoaded();
    // After a run, a reset or a file generation has ended.
    void runFinished();
    void resetFinished();
    void fileFinished();

protected:
    // Reads the shop at `index` of the run's shops (always within the list)
    // into the store under its staging id, then goes on with
    // processStore(index + 1).
    virtual void readStore(int index) = 0;
    // The next shop of the run, or its end after the last one.
    void processStore(int index);
    void recordFailure(const WooStoreConfiguration &shop, const QString &reason);
    // A shop without its address, key or secret: not read.
    void recordIncompleteShop(const WooStoreConfiguration &shop);
    // The products' SKU choice (false for the clients).
    virtual bool useSKU() const { return false; }
    virtual void clearRows() = 0;
    // The texts of the rows shown: their result message with the run notes.
    void applyRowsMessage(const QString &resultMessage);
    void applyFileResult(const CorrespondanceFileResult &result, const QString &name,
                         const QString &noExportableRowsMessage);
    virtual void resetScreenState();
    // Publishes a step of the run under way.
    void step(double progress, const QString &text);

    Services &services() const { return m_services; }
    DatabaseManager &store() const { return m_store; }
    PublishedProgress &publishedProgress() const { return m_published; }
    const StoreActivity::Hold &hold() const { return m_hold; }
    const QList<WooStoreConfiguration> &runStores() const { return m_runStores; }
    const CorrespondenceTexts &texts() const { return m_texts; }

    Run m_work;
    Run m_loads;
    Run m_file;

private:
    void setProcessingStarted(const QList<WooStoreConfiguration> &stores);
    void finishStores();
    QString runNotes() const;

    Services &m_services;
    const CorrespondenceTexts &m_texts;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    DatabaseManager &m_store;
    PublishedProgress &m_published;
    int m_screens = 0;

    bool m_isProcessing = false;
    bool m_rapprochementEffectue = false;
    bool m_fichierGenere = false;
    QString m_rapprochementMessage;
    QList<WooStoreConfiguration> m_processedStores;
    std::optional<CorrespondenceResetAlertContext> m_resetAlertContext;
    QString m_lastFilePath;

    // The run under way.
    StoreActivity::Hold m_hold;
    QList<WooStoreConfiguration> m_runStores;
    QList<CorrespondenceRunShopFailure> m_failures;
    std::optional<QString> m_cogilogFailure;

    CogilogRefresh m_cogilogRefresh;

    template <typename Row, typename RowsModel>
    friend class CorrespondenceRows;
};

// The rows of one kind: their list model, their load, their exclusions and
// their file.
template <typename Row, typename RowsModel>
class CorrespondenceRows : public CorrespondenceRunModel {
public:
    CorrespondenceRows(Services &services, const CorrespondenceKind<Row> &kind, CogilogRefresh refresh,
                       QObject *parent = nullptr)
        : CorrespondenceRunModel(services, kind, std::move(refresh), parent)
        , m_kind(kind)
    { }

    const QList<Row> &rows() const { return m_rows.rows(); }
    RowsModel *rowsModel() { return &m_rows; }
    bool hasExportableRows() const;

    void loadCorrespondances(const std::optional<QList<WooStoreConfiguration>> &stores = std::nullopt) override;
    void toggleRowIgnored(int row) override;
    void generateCorrespondanceFile(const QString &name) override;

protected:
    void clearRows() override;

private:
    void applyRows(const LoadedCorrespondences<Row> &loaded);

    const CorrespondenceKind<Row> &m_kind;
    RowsModel m_rows;
};
