#pragma once

#include "records/store_configuration.h"
#include "store/sqlite_database.h"
#include "store/store_activity.h"
#include "store/store_cogilog_import.h"
#include "store/store_customers.h"
#include "store/store_file.h"
#include "store/store_matches.h"
#include "store/store_products.h"
#include "store/store_repository.h"
#include "store/store_rows.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FileLogger;
struct AppSettingsSnapshot;
struct ProduitsWoo;
struct WooCustomer;
struct ClientCorrespondanceRow;
struct ProductCorrespondanceRow;
class CogilogRowSource;

// The local matching store: shop records per shop, copies of the Cogilog
// product and client tables, accepted matches and excluded pairs.
//
// It owns the store's file (StoreFile: the lock of one running program per
// file, the check, the migrations, the one connection) and hands out one
// repository per table family, whose operations hold the file's lock while
// they run, so any thread may call. Operations that take an optional shop
// use the active shop of its StoreShops when none is given. Failures never
// reach the caller: they are printed on the console, logged as "ERROR" to the
// store's logger, and give the empty value. The operations below with the
// repositories' names hand the call to their repository.
//
// A store whose file another program holds, a read-only store file or folder,
// or a damaged file stays closed and leaves the file as it is;
// unavailableMessage() tells the operator.
class DatabaseManager : public QObject {
    Q_OBJECT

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

    bool isOpen() const { return m_file->isOpen(); }
    QString databasePath() const { return m_file->path(); }
    // The store file is held by another running program: nothing was opened.
    bool isOpenElsewhere() const { return m_file->isOpenElsewhere(); }
    // The store file was found damaged, at opening or later.
    bool isDamaged() const { return m_file->isDamaged(); }
    // The store file, or its folder, cannot be written: nothing was opened.
    bool isReadOnly() const { return m_file->isReadOnly(); }
    // For the operator, in French, naming the file: why the store is not
    // available (empty while it is, or when it was given no file).
    QString unavailableMessage() const { return m_file->unavailableMessage(); }
    static QString instanceLockPath(const QString &databasePath) { return StoreFile::instanceLockPath(databasePath); }
    static constexpr qint64 fullCheckMaxBytes = StoreFile::fullCheckMaxBytes;

    // The store's file and connection, for the store's own code.
    StoreFile &file() { return *m_file; }
    // The repositories.
    ShopCustomers &customers() { return m_customers; }
    ShopProducts &products() { return m_products; }
    StoreMatches &matches() { return m_matches; }
    CogilogCopies &cogilog() { return m_cogilog; }

    // The running mark of the matching runs and resets of every window, and
    // the queue of the screens' store work.
    StoreActivity &activity() { return m_activity; }

    // The shop an operation works on: the given one, else the active shop.
    Shop resolveShop(const Shop &shop) const { return m_shops.resolve(shop); }
    // The shops of the settings, as the store reads them.
    QList<WooStoreConfiguration> shops() const;
    // The label of a shop id: the display name of the first configured shop
    // with that id, else the id itself.
    QString storeDisplayName(const QString &storeID) const;
    // The labels of a set of shop ids, in the set's iteration order.
    QStringList storeDisplayNamesForIDs(const QSet<QString> &ids) const;

    // A failure of the store: printed on the console and logged as "ERROR".
    void reportFailure(const QString &line) const { m_file->reportFailure(line); }
    FileLogger *logger() const { return m_file->logger(); }

    // Exclusions and lookups (StoreMatches), with the shops' names.
    bool isClientMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID)
    {
        return m_matches.isClientMatchIgnored(storeID, wooID, cogilogID);
    }
    bool isProductMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID)
    {
        return m_matches.isProductMatchIgnored(storeID, wooID, cogilogID);
    }
    QStringList storeIDsLinkedToClientCogilog(qint64 cogilogID)
    {
        return m_matches.storeIDsLinkedToClientCogilog(cogilogID);
    }
    QStringList linkedStoreNamesForClientCogilog(qint64 cogilogID, const Shop &shop = std::nullopt);
    bool isClientCogilogShared(qint64 cogilogID, const Shop &shop = std::nullopt);
    QStringList storeIDsLinkedToProduitCogilog(qint64 cogilogID)
    {
        return m_matches.storeIDsLinkedToProduitCogilog(cogilogID);
    }
    void setClientMatchIgnored(bool ignored, const ClientCorrespondanceRow &row)
    {
        m_matches.setClientMatchIgnored(ignored, row);
    }
    void setProductMatchIgnored(bool ignored, const ProductCorrespondanceRow &row)
    {
        m_matches.setProductMatchIgnored(ignored, row);
    }
    void deleteClientIgnores(const Shop &shop = std::nullopt) { m_matches.deleteClientIgnores(shop); }
    void deleteProductIgnores(const Shop &shop = std::nullopt) { m_matches.deleteProductIgnores(shop); }
    void deleteProductMatches(const Shop &shop = std::nullopt) { m_matches.deleteProductMatches(shop); }

    // Shop products (ShopProducts) and matches.
    bool saveProduitWoo(const ProduitsWoo &product, const Shop &shop = std::nullopt)
    {
        return m_products.saveProduitWoo(product, shop);
    }
    bool saveProduitsWoo(const QList<ProduitsWoo> &products, const Shop &shop = std::nullopt)
    {
        return m_products.saveProduitsWoo(products, shop);
    }
    qint64 countClientMatches(const Shop &shop = std::nullopt) { return m_matches.countClientMatches(shop); }
    qint64 countClientsWoo(const Shop &shop = std::nullopt) { return m_customers.countClientsWoo(shop); }
    qint64 countProductMatches(const Shop &shop = std::nullopt) { return m_matches.countProductMatches(shop); }
    qint64 countProduitsWoo(const Shop &shop = std::nullopt) { return m_products.countProduitsWoo(shop); }
    std::optional<qint64> matchedClientCogilogID(qint64 wooID, const Shop &shop = std::nullopt)
    {
        return m_matches.matchedClientCogilogID(wooID, shop);
    }
    std::optional<qint64> matchedProduitCogilogID(qint64 wooID, const Shop &shop = std::nullopt)
    {
        return m_matches.matchedProduitCogilogID(wooID, shop);
    }
    void deleteProduitsWoo(const Shop &shop = std::nullopt) { m_products.deleteProduitsWoo(shop); }

    // Shop customers (ShopCustomers) and matches.
    std::optional<qint64> saveClientWoo(const WooCustomer &customer, const Shop &shop = std::nullopt)
    {
        return m_customers.saveClientWoo(customer, shop);
    }
    bool saveClientsWoo(const QList<WooCustomer> &customers, const Shop &shop = std::nullopt)
    {
        return m_customers.saveClientsWoo(customers, shop);
    }
    void addClientMatch(qint64 wooID, qint64 cogilogID, const Shop &shop = std::nullopt)
    {
        m_matches.addClientMatch(wooID, cogilogID, shop);
    }
    QList<StoredClient> fetchClientsWoo(const Shop &shop = std::nullopt) { return m_customers.fetchClientsWoo(shop); }
    QList<StoredClient> fetchClientsCogilog() { return m_cogilog.fetchClientsCogilog(); }
    void deleteClientsWoo(const Shop &shop = std::nullopt) { m_customers.deleteClientsWoo(shop); }
    void deleteAllClientsCogilog() { m_cogilog.deleteAllClientsCogilog(); }
    void deleteClientMatches(const Shop &shop = std::nullopt) { m_matches.deleteClientMatches(shop); }
    bool isClientWooMatched(qint64 wooID, const Shop &shop = std::nullopt)
    {
        return m_matches.isClientWooMatched(wooID, shop);
    }

    // Cogilog copies (CogilogCopies).
    void deleteAllProduitsCogilog() { m_cogilog.deleteAllProduitsCogilog(); }
    CogilogImportResult importProduitsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger)
    {
        return m_cogilog.importProduitsCogilog(cogilog, logger);
    }
    CogilogImportResult importClientsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger)
    {
        return m_cogilog.importClientsCogilog(cogilog, logger);
    }
    CogilogImportResult importProduitsCogilog(CogilogRowSource &source)
    {
        return m_cogilog.importProduitsCogilog(source);
    }
    CogilogImportResult importClientsCogilog(CogilogRowSource &source)
    {
        return m_cogilog.importClientsCogilog(source);
    }

    // Whole-table reads for the matching engine.
    std::optional<QList<StoredProduitWoo>> readProduitsWoo(const QString &storeID, QString *error = nullptr)
    {
        return m_products.readProduitsWoo(storeID, error);
    }
    std::optional<QList<StoredProduitCogilog>> readProduitsCogilog(QString *error = nullptr)
    {
        return m_cogilog.readProduitsCogilog(error);
    }
    std::optional<QList<StoredClientCogilog>> readClientsCogilog(QString *error = nullptr)
    {
        return m_cogilog.readClientsCogilog(error);
    }
    std::optional<QList<StoredProductMatch>> readProductMatches(const std::optional<QString> &storeID,
                                                                QString *error = nullptr)
    {
        return m_matches.readProductMatches(storeID, error);
    }
    std::optional<QList<StoreMatchRow>> readClientMatches(const std::optional<QString> &storeID,
                                                          QString *error = nullptr)
    {
        return m_matches.readClientMatches(storeID, error);
    }

signals:
    // The file was found damaged during the run (emitted once, on the object's
    // thread); the message is unavailableMessage().
    void becameUnavailable(const QString &message);

private:
    StoreShops m_shops;
    std::unique_ptr<StoreFile> m_file;
    ShopCustomers m_customers;
    ShopProducts m_products;
    StoreMatches m_matches;
    CogilogCopies m_cogilog;
    // After the file: destroyed first, once its queued work is done.
    StoreActivity m_activity;
};
