#pragma once

// The "Produits" tab of the matching panel: the product matching run of one
// shop or of every configured shop, the reset of the stored product matches
// after a confirmation, the SKU option, the correspondence rows with their
// exclusions, and the product code-replacement file.
//
// The run reads each shop into the store under a staging id: a shop's stored
// products and matches are replaced only once its read has completed, and a
// shop that could not be read keeps them and is named in the result message.
// Runs and resets of every window share the store's running mark: one at a
// time, taken at once when the button is pressed.

#include "app/dialogs.h"
#include "matching/correspondence_files.h"
#include "platform/run.h"
#include "records/matches.h"
#include "records/store_configuration.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/product_correspondances_model.h"
#include "screens/matching/rapprochement_cards_model.h"
#include "store/database_manager.h"
#include "store/store_activity.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

struct AppSettingsSnapshot;
struct ProductImportResult;
struct Services;
class ShopClient;

// A reset waiting for the operator's confirmation.
struct ProductResetAlertContext {
    QUuid id;
    QString title;
    QString message;
    QString confirmLabel;
    QList<WooStoreConfiguration> stores;
};

// One item of the options menu.
struct ProductResetMenuItem {
    QString text;
    bool allStores = false;
};

// A shop the last run could not read, and why.
struct ProductRunShopFailure {
    WooStoreConfiguration store;
    QString reason;
};

class ImportViewProduitsModel : public MatchingTabModel {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY changed)
    Q_PROPERTY(bool rapprochementEffectue READ rapprochementEffectue NOTIFY changed)
    Q_PROPERTY(bool fichierGenere READ fichierGenere NOTIFY changed)
    Q_PROPERTY(QString rapprochementMessage READ rapprochementMessage NOTIFY changed)
    Q_PROPERTY(bool utiliserSKU READ utiliserSKU WRITE setUtiliserSKU NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY progressChanged)

public:
    static inline const QString fileName = QStringLiteral("correspondances-produits.txt");

    // Reads one shop's products into the store (through the shop reader);
    // the completion runs once, on the GUI thread. The returned object is the
    // reader: deleting it abandons the read.
    using ShopProductImport =
        std::function<std::unique_ptr<QObject>(const WooStoreConfiguration &shop, DatabaseManager &store,
                                               std::function<void(const ProductImportResult &)> completion)>;
    // Refreshes the store's copy of the Cogilog products (a worker thread).
    using CogilogRefresh = std::function<CogilogImportResult(DatabaseManager &, const AppSettingsSnapshot &)>;

    explicit ImportViewProduitsModel(Services &services, QObject *parent = nullptr);
    ~ImportViewProduitsModel() override;

    // Screen state.
    bool isProcessing() const { return m_isProcessing; }
    bool rapprochementEffectue() const { return m_rapprochementEffectue; }
    bool fichierGenere() const { return m_fichierGenere; }
    QString rapprochementMessage() const { return m_rapprochementMessage; }
    bool utiliserSKU() const { return m_utiliserSKU; }
    void setUtiliserSKU(bool value);
    QList<WooStoreConfiguration> processedStores() const { return m_processedStores; }
    const QList<ProductCorrespondanceRow> &produitsRapproches() const { return m_rows.rows(); }
    ProductCorrespondancesModel *rowsModel() { return &m_rows; }
    std::optional<ProductResetAlertContext> resetAlertContext() const { return m_resetAlertContext; }
    // The shops the last run could not read (cleared by the next run or reset).
    QList<ProductRunShopFailure> lastRunFailures() const { return m_failures; }

    // Shops: the active shop, the configured shops, and the target shops (the
    // last run's or reset's, else the active shop alone, else none).
    std::optional<WooStoreConfiguration> defaultStore() const;
    QList<WooStoreConfiguration> configuredStores() const;
    QList<WooStoreConfiguration> importViewProduitsStores() const;

    // Layout texts and rules.
    DefaultStoreCardContent defaultStoreCard() const;
    QString hintLine() const;
    bool showsAllStoresButton() const;
    // A run or reset of any window holds the store.
    bool storeBusy() const;
    bool canRunDefaultStore() const;
    bool canRunAllStores() const;
    bool optionsMenuEnabled() const;
    QList<ProductResetMenuItem> productResetMenuItems() const;
    bool showsExplanation() const { return m_utiliserSKU; }
    bool showsCorrespondancesCard() const { return m_rapprochementEffectue; }
    bool showsFileCard() const { return m_fichierGenere; }
    bool canGenerateFile() const;
    bool hasExportableRows() const;
    bool isWritingFile() const { return m_file.isRunning(); }

    // Actions. A run or reset refused (no shop, the store busy) returns false.
    bool runProductMatchingDefaultStore();
    bool runProductMatchingAllStores();
    bool startProductMatching(const QList<WooStoreConfiguration> &stores);
    void requestProductResetDefaultStore();
    void requestProductResetAllStores();
    // Fills the alert context and asks the operator through the dialog seam.
    void makeProductResetAlertContext(const QList<WooStoreConfiguration> &stores);
    bool confirmProductReset(const QList<WooStoreConfiguration> &stores);
    void loadProductCorrespondances(const std::optional<QList<WooStoreConfiguration>> &stores = std::nullopt);
    void toggleProductRowIgnored(int row);
    void generateProductCorrespondanceFile(const QString &name = fileName);

    // Pages showing the screen: see MatchingTabModel.
    bool isIdle() const override;

    // Seams for tests and tools.
    void setShopProductImport(ShopProductImport import) { m_shopImport = std::move(import); }
    void setCogilogRefresh(CogilogRefresh refresh) { m_cogilogRefresh = std::move(refresh); }

    static ShopProductImport defaultShopProductImport(ShopClient &shop);
    static CogilogRefresh defaultCogilogRefresh(FileLogger &logger);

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

private:
    struct RunState;

    void setProcessingStarted(const QList<WooStoreConfiguration> &stores);
    void processProductStore(int index);
    void importStoreProducts(int index);
    void onStoreProductsImported(int index, const ProductImportResult &result);
    void finishProductStores();
    void applyProductFileResult(const CorrespondanceFileResult &result, const QString &name);
    QString runNotes() const;
    void setMessage(const QString &message);
    void resetScreenState() override;

    Services &m_services;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    DatabaseManager &m_store;

    bool m_isProcessing = false;
    bool m_rapprochementEffectue = false;
    bool m_fichierGenere = false;
    QString m_rapprochementMessage;
    bool m_utiliserSKU = false;
    QList<WooStoreConfiguration> m_processedStores;
    std::optional<ProductResetAlertContext> m_resetAlertContext;
    ProductCorrespondancesModel m_rows;

    // The run under way.
    StoreActivity::Hold m_hold;
    std::unique_ptr<RunState> m_run;
    std::unique_ptr<QObject> m_reader;
    QList<ProductRunShopFailure> m_failures;
    std::optional<QString> m_cogilogFailure;

    Run m_work;
    Run m_loads;
    Run m_file;

    ShopProductImport m_shopImport;
    CogilogRefresh m_cogilogRefresh;
};
