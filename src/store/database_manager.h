#pragma once

#include "records/store_configuration.h"
#include "store/sqlite_database.h"
#include "store/store_activity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class FileLogger;
struct AppSettingsSnapshot;
class AppSettings;
struct ProduitsWoo;
struct WooCustomer;
struct ClientCorrespondanceRow;
struct ProductCorrespondanceRow;
class CogilogRowSource;
class Run;
struct AppSettingsSnapshot;
class InstanceLock;

// Names of the store's tables and columns.
namespace store_tables {
inline const QString clientsWooCommerce = QStringLiteral("clients_woocommerce");
inline const QString clientsCogilog = QStringLiteral("clients_cogilog");
inline const QString clientsRapproches = QStringLiteral("clients_rapproches");
inline const QString clientsRapprochesIgnores = QStringLiteral("clients_rapproches_ignores");
inline const QString produitsWooCommerce = QStringLiteral("produits_woocommerce");
inline const QString produitsCogilog = QStringLiteral("produits_cogilog");
inline const QString produitsRapproches = QStringLiteral("produits_rapproches");
inline const QString produitsRapprochesIgnores = QStringLiteral("produits_rapproches_ignores");
} // namespace store_tables

// One row of produits_woocommerce.
struct StoredProduitWoo {
    QString storeID;
    qint64 id = 0;
    QString nom;
    std::optional<QString> code;
    double prix = 0;
    double stockqte = 0;
    std::optional<QString> description;
    friend bool operator==(const StoredProduitWoo &, const StoredProduitWoo &) = default;
};

// One row of produits_cogilog.
struct StoredProduitCogilog {
    qint64 id = 0;
    QString nom;
    std::optional<QString> code;
    std::optional<qint64> idGtprod;
    // Nothing when Cogilog has none: the product is still known to the
    // diagnosis by its code and name.
    std::optional<double> prix;
    std::optional<double> stockqte;
    std::optional<QString> description;
    friend bool operator==(const StoredProduitCogilog &, const StoredProduitCogilog &) = default;
};

// The key of a match or exclusion row of either kind (products: id_woo,
// clients: id_woocommerce).
struct StoreMatchRow {
    QString storeID;
    qint64 wooID = 0;
    qint64 cogilogID = 0;
    friend bool operator==(const StoreMatchRow &, const StoreMatchRow &) = default;
};

// One row of produits_rapproches: both sides' name, code and price at match time.
struct StoredProductMatch {
    QString storeID;
    qint64 idWoo = 0;
    QString nomWoo;
    std::optional<QString> codeWoo;
    double prixWoo = 0;
    qint64 idCogilog = 0;
    QString nomCogilog;
    std::optional<QString> codeCogilog;
    double prixCogilog = 0;
    StoreMatchRow key() const { return {storeID, idWoo, idCogilog}; }
    friend bool operator==(const StoredProductMatch &, const StoredProductMatch &) = default;
};

// One row of clients_cogilog, code included.
struct StoredClientCogilog {
    qint64 id = 0;
    QString nom;
    std::optional<QString> email;
    std::optional<QString> telephone;
    std::optional<QString> adresse;
    QString code;
    friend bool operator==(const StoredClientCogilog &, const StoredClientCogilog &) = default;
};

// A customer entry as fetchClientsWoo and fetchClientsCogilog return them.
struct StoredClient {
    qint64 id = 0;
    QString nom;
    std::optional<QString> email;
    std::optional<QString> telephone;
    std::optional<QString> adresse;
    friend bool operator==(const StoredClient &, const StoredClient &) = default;
};

// Outcome of a Cogilog import. On failure the copy keeps the rows it held
// before the import.
struct CogilogImportResult {
    bool succeeded = false;
    qint64 rowsWritten = 0;
    qint64 rowsRejected = 0;
    QString error;
};

// What the store reads of the settings: the active shop and the shop list,
// each a copy taken (from any thread) when an operation needs it. Without
// them there is no active shop and no shop list.
struct StoreShops {
    std::function<std::optional<WooStoreConfiguration>()> activeShop;
    std::function<QList<WooStoreConfiguration>()> shops;

    // The active shop and the shops of a settings object (its locked copy).
    static StoreShops of(const AppSettings &settings);
};

// The local matching store: shop records per shop, copies of the Cogilog
// product and client tables, accepted matches and excluded pairs.
//
// One SQLite connection; every operation holds the store's lock while it runs,
// so any thread may call. Operations that take an optional shop use the
// active shop of its StoreShops when none is given. Failures never reach the
// caller: they are printed on the console, logged as "ERROR" to the store's
// logger, and give the empty value.
//
// One running program per store: opening takes the system's lock of a file
// beside the store file, and a store whose file another program holds stays
// closed without reading or changing the file. A read-only store file or
// folder leaves the store closed as well, and nothing is written. The file is checked when it is opened; a
// damaged file, or one found damaged later in the run, is no longer used and
// is left as it is, and unavailableMessage() tells the operator.
class DatabaseManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(double totalSteps READ totalSteps NOTIFY totalStepsChanged)

public:
    using Shop = std::optional<WooStoreConfiguration>;

    // The program's store, opened on the file of databaseFileURL() at first
    // use, logging to the shared log file and reading the shared settings'
    // shops. Reached only where the program's services are built.
    static DatabaseManager &shared();

    // A store on the given file (tests, tools). An empty path leaves it closed.
    // Without a logger its failures reach the console only.
    explicit DatabaseManager(const QString &databasePath, QObject *parent = nullptr);
    DatabaseManager(const QString &databasePath, FileLogger *logger, StoreShops shops, QObject *parent = nullptr);
    ~DatabaseManager() override;

    // The store's file location; moves a file from the former location
    // (Documents) with its "-shm" and "-wal" companions first when needed.
    static std::optional<QString> databaseFolderURL(QString *error = nullptr);
    static QString legacyDatabaseURL();
    static std::optional<QString> databaseFileURL(QString *error = nullptr);

    bool isOpen() const;
    QString databasePath() const { return m_path; }

    // The store file is held by another running program: nothing was opened.
    bool isOpenElsewhere() const;
    // The store file was found damaged, at opening or later.
    bool isDamaged() const;
    // The store file, or its folder, cannot be written: nothing was opened.
    bool isReadOnly() const;
    // For the operator, in French, naming the file: why the store is not
    // available (empty while it is, or when it was given no file).
    QString unavailableMessage() const;
    // The lock file that marks a store file as in use by a running program.
    static QString instanceLockPath(const QString &databasePath);
    // Files up to this size are read whole by the check at opening; larger
    // ones get the quicker check.
    static constexpr qint64 fullCheckMaxBytes = 32 * 1024 * 1024;

    // The running mark of the matching runs and resets of every window, and
    // the queue of the screens' store work.
    StoreActivity &activity() { return m_activity; }

    // Published progress of the running product matching: one progress for
    // the whole application. Read and written on the GUI thread; work on
    // other threads reports through its run, whose GUI-thread side writes
    // these (see publishRun).
    double progress() const { return m_progress; }
    QString currentStep() const { return m_currentStep; }
    double totalSteps() const { return m_totalSteps; }
    void setProgress(double value);
    void setCurrentStep(const QString &value);
    void setTotalSteps(double value);

    // Locked access to the connection for the matching engine's own
    // statements. db() is null when the store is not open. Holding an Access
    // keeps every other caller waiting: keep it short.
    class Access {
    public:
        sqlite::Connection *db() const { return m_db; }
        explicit operator bool() const { return m_db != nullptr; }

    private:
        friend class DatabaseManager;
        Access(std::recursive_mutex &mutex, sqlite::Connection *db)
            : m_lock(mutex)
            , m_db(db)
        { }
        std::unique_lock<std::recursive_mutex> m_lock;
        sqlite::Connection *m_db;
    };
    Access access();

    // Mirrors a run's progress and step into the published fields while it
    // runs (GUI thread).
    void publishRun(const Run &run);

    // The shop an operation works on: the given one, else the active shop.
    Shop resolveShop(const Shop &shop) const;
    // The shops of the settings, as the store reads them.
    QList<WooStoreConfiguration> shops() const;
    // The label of a shop id: the display name of the first configured shop
    // with that id, else the id itself.
    QString storeDisplayName(const QString &storeID) const;
    // The labels of a set of shop ids, in the set's iteration order.
    QStringList storeDisplayNamesForIDs(const QSet<QString> &ids) const;

    // A failure of the store: printed on the console and logged as "ERROR".
    void reportFailure(const QString &line) const;
    FileLogger *logger() const { return m_logger; }

    // Exclusions and lookups.
    bool isClientMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID);
    bool isProductMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID);
    QStringList storeIDsLinkedToClientCogilog(qint64 cogilogID);
    QStringList linkedStoreNamesForClientCogilog(qint64 cogilogID, const Shop &shop = std::nullopt);
    bool isClientCogilogShared(qint64 cogilogID, const Shop &shop = std::nullopt);
    QStringList storeIDsLinkedToProduitCogilog(qint64 cogilogID);
    void setClientMatchIgnored(bool ignored, const ClientCorrespondanceRow &row);
    void setProductMatchIgnored(bool ignored, const ProductCorrespondanceRow &row);
    void deleteClientIgnores(const Shop &shop = std::nullopt);
    void deleteProductIgnores(const Shop &shop = std::nullopt);
    void deleteProductMatches(const Shop &shop = std::nullopt);

    // Shop products.
    // False (with its line printed) when the product was not stored.
    bool saveProduitWoo(const ProduitsWoo &product, const Shop &shop = std::nullopt);
    // Stores a list of products in one transaction: all or none. Returns
    // false (with the insertion error line) when nothing was stored.
    bool saveProduitsWoo(const QList<ProduitsWoo> &products, const Shop &shop = std::nullopt);
    qint64 countClientMatches(const Shop &shop = std::nullopt);
    qint64 countClientsWoo(const Shop &shop = std::nullopt);
    qint64 countProductMatches(const Shop &shop = std::nullopt);
    qint64 countProduitsWoo(const Shop &shop = std::nullopt);
    std::optional<qint64> matchedClientCogilogID(qint64 wooID, const Shop &shop = std::nullopt);
    std::optional<qint64> matchedProduitCogilogID(qint64 wooID, const Shop &shop = std::nullopt);
    void deleteProduitsWoo(const Shop &shop = std::nullopt);

    // Shop customers.
    std::optional<qint64> saveClientWoo(const WooCustomer &customer, const Shop &shop = std::nullopt);
    // Stores a list of customers in one transaction: all or none.
    bool saveClientsWoo(const QList<WooCustomer> &customers, const Shop &shop = std::nullopt);
    void addClientMatch(qint64 wooID, qint64 cogilogID, const Shop &shop = std::nullopt);
    QList<StoredClient> fetchClientsWoo(const Shop &shop = std::nullopt);
    QList<StoredClient> fetchClientsCogilog();
    void deleteClientsWoo(const Shop &shop = std::nullopt);
    void deleteAllClientsCogilog();
    void deleteClientMatches(const Shop &shop = std::nullopt);
    bool isClientWooMatched(qint64 wooID, const Shop &shop = std::nullopt);

    // Cogilog copies. Each import replaces the whole copy in one transaction:
    // the old rows are deleted and the new ones written together, and a failed
    // connection or read leaves the old rows in place. Callers therefore need
    // not empty the copy first (doing so would lose it on a failed import).
    void deleteAllProduitsCogilog();
    // Connect with the given copy of the settings (address, password), the
    // connection's diagnosis going to the logger.
    CogilogImportResult importProduitsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger);
    CogilogImportResult importClientsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger);
    // The same from any source of rows in the column order of the Cogilog
    // queries (products: id, nom, code, id_gtprod, prix, stockqte, ptexte6;
    // clients: id, code, nom2, email, tel1, num, voie, compad1, cp, ville).
    CogilogImportResult importProduitsCogilog(CogilogRowSource &source);
    CogilogImportResult importClientsCogilog(CogilogRowSource &source);

    // Whole-table reads for the matching engine. They return nothing (and
    // set error) when the store is closed or a statement fails. Full reads of
    // the Cogilog copies are in ascending id.
    std::optional<QList<StoredProduitWoo>> readProduitsWoo(const QString &storeID, QString *error = nullptr);
    std::optional<QList<StoredProduitCogilog>> readProduitsCogilog(QString *error = nullptr);
    std::optional<QList<StoredClientCogilog>> readClientsCogilog(QString *error = nullptr);
    // Match rows of one shop, or of every shop when storeID is absent.
    std::optional<QList<StoredProductMatch>> readProductMatches(const std::optional<QString> &storeID,
                                                                QString *error = nullptr);
    std::optional<QList<StoreMatchRow>> readClientMatches(const std::optional<QString> &storeID,
                                                          QString *error = nullptr);

signals:
    void progressChanged();
    void currentStepChanged();
    void totalStepsChanged();
    // The file was found damaged during the run (emitted once, on the object's
    // thread); the message is unavailableMessage().
    void becameUnavailable(const QString &message);

private:
    void open(const QString &path);
    bool takeInstanceLock(const QString &file);
    void releaseInstanceLock();
    void damaged(const sqlite::Error &error);
    void createTables();
    void migrateToStoreScope();
    bool tableLacksStoreID(const QString &table);
    bool tableLacksColumn(const QString &table, const QString &column);
    void addGuestKeyNameColumn();
    void migrateProduitsWooToStoreScope();
    void migrateProduitsRapprochesToStoreScope();
    void createUniqueIndexes();

    bool isMatchIgnored(const QString &table, const QString &wooColumn, const QString &storeID, qint64 wooID,
                        qint64 cogilogID, const QString &errorText);
    QStringList storeIDsLinked(const QString &table, const QString &wooColumn, qint64 cogilogID, bool clients,
                               const QString &errorText);
    void setMatchIgnored(const QString &table, const QString &wooColumn, bool ignored, const QString &storeID,
                         qint64 wooID, qint64 cogilogID, const QString &errorText);
    void deleteShopRows(const QString &table, const Shop &shop, const QString &noShopText, const QString &successText,
                        const QString &errorText);
    qint64 countShopRows(const QString &table, const Shop &shop, const QString &errorText);
    std::optional<qint64> matchedCogilogID(const QString &table, const QString &wooColumn, qint64 wooID,
                                           const Shop &shop, bool clients, const QString &errorText);
    void insertProduitWoo(sqlite::Statement &insert, const ProduitsWoo &product, const QString &storeID);
    qint64 insertClientWoo(sqlite::Statement &insert, const WooCustomer &customer, const QString &storeID);
    // Every row of sql, with its parameters set by bind(Statement &) and each row
    // turned into a Row by map(const Statement &). Nothing (and error set) when
    // the store is closed or the statement fails.
    template <typename Row, typename Bind, typename Map>
    std::optional<QList<Row>> readRows(const QString &sql, Bind bind, Map map, QString *error);

    void printError(const QString &text, const sqlite::Error &e) const;

    mutable std::recursive_mutex m_mutex;
    // Released after the connection is closed.
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<sqlite::Connection> m_db;
    QString m_path;
    FileLogger *m_logger = nullptr;
    StoreShops m_shops;
    // After the connection: destroyed first, once its queued work is done.
    StoreActivity m_activity;
    bool m_openElsewhere = false;
    bool m_damaged = false;
    bool m_readOnly = false;
    QString m_unavailableMessage;

    double m_progress = 0;
    QString m_currentStep = QStringLiteral("Préparation du traitement...");
    double m_totalSteps = 1.0;
};

// The texts of a set in ascending order, compared code point by code point.
QStringList sortedStringSet(const QSet<QString> &set);

// A text read whole as a decimal number by the records' parser (Decimal:
// point, optional sign and exponent); nothing for an empty text, blanks, a
// text that is not such a number ("nan", "inf", "0x10") or a value beyond the
// range of a double.
std::optional<double> decimalFromText(const QString &text);
// The number of a shop's price text, or 0.
double priceFromText(const QString &text);
