#include "store/database_manager.h"

#include "store/staged_rows.h"

#include "app/app_settings.h"
#include "app/file_logger.h"
#include "platform/console.h"
#include "platform/instance_lock.h"
#include "platform/private_files.h"
#include "platform/run.h"
#include "records/decimal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using sqlite::Statement;

const QString initErrorText = QStringLiteral("Erreur lors de l'initialisation de la base SQLite: ");
const QString legacyScopeID = QStringLiteral("legacy-default");

struct Column {
    const char *name;
    const char *type;
    bool notNull;
    const char *extra = "";
};

QString createStatement(const QString &table, std::initializer_list<Column> columns)
{
    QStringList parts;
    for (const Column &c : columns) {
        QString part = QStringLiteral("\"%1\" %2").arg(QLatin1String(c.name), QLatin1String(c.type));
        if (c.extra[0] != '\0')
            part += QLatin1Char(' ') + QLatin1String(c.extra);
        if (c.notNull)
            part += QStringLiteral(" NOT NULL");
        parts.append(part);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(table, parts.join(QStringLiteral(", ")));
}

QString createClientsWooCommerce()
{
    return createStatement(store_tables::clientsWooCommerce,
                           {{"store_id", "TEXT", true},
                            {"id", "INTEGER", true},
                            {"nom", "TEXT", true},
                            {"email", "TEXT", false},
                            {"telephone", "TEXT", false},
                            {"adresse", "TEXT", false},
                            {"nom_cle_invite", "TEXT", false}});
}

QString createClientsCogilog()
{
    return createStatement(store_tables::clientsCogilog,
                           {{"id", "INTEGER", true, "PRIMARY KEY AUTOINCREMENT"},
                            {"nom", "TEXT", true},
                            {"email", "TEXT", false},
                            {"telephone", "TEXT", false},
                            {"adresse", "TEXT", false},
                            {"code", "TEXT", true}});
}

QString createMatchTable(const QString &table, const char *wooColumn)
{
    return createStatement(table,
                           {{"store_id", "TEXT", true}, {wooColumn, "INTEGER", true}, {"id_cogilog", "INTEGER", true}});
}

QString createProduitsWooCommerce()
{
    return createStatement(store_tables::produitsWooCommerce,
                           {{"store_id", "TEXT", true},
                            {"id", "INTEGER", true},
                            {"nom", "TEXT", true},
                            {"code", "TEXT", false},
                            {"prix", "REAL", true},
                            {"stockqte", "REAL", true},
                            {"description", "TEXT", false}});
}

QString createProduitsCogilog()
{
    return createStatement(store_tables::produitsCogilog,
                           {{"id", "INTEGER", true, "PRIMARY KEY"},
                            {"nom", "TEXT", true},
                            {"code", "TEXT", false},
                            {"id_gtprod", "INTEGER", false},
                            {"prix", "REAL", false},
                            {"stockqte", "REAL", false},
                            {"description", "TEXT", false}});
}

// Whether a column of the table refuses NULL (an older form of the table).
bool columnRefusesNull(sqlite::Connection &db, const QString &table, const QString &column)
{
    Statement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.step()) {
        if (info.columnCount() >= 4 && info.isText(1) && info.text(1) == column)
            return info.int64(3) != 0;
    }
    return false;
}

QString createProduitsRapproches()
{
    return createStatement(store_tables::produitsRapproches,
                           {{"store_id", "TEXT", true},
                            {"id_woo", "INTEGER", true},
                            {"nom_woo", "TEXT", true},
                            {"code_woo", "TEXT", false},
                            {"prix_woo", "REAL", true},
                            {"id_cogilog", "INTEGER", true},
                            {"nom_cogilog", "TEXT", true},
                            {"code_cogilog", "TEXT", false},
                            {"prix_cogilog", "REAL", true}});
}

const char *const indexStatements[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_woocommerce_store_id_id ON clients_woocommerce (store_id, id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_rapproches_store_id_id_woocommerce ON clients_rapproches "
    "(store_id, id_woocommerce)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_rapproches_ignores_store_woo_cogilog ON clients_rapproches_ignores "
    "(store_id, id_woocommerce, id_cogilog)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_produits_woocommerce_store_id_id ON produits_woocommerce (store_id, id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_produits_rapproches_store_id_id_woo ON produits_rapproches (store_id, "
    "id_woo)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_produits_rapproches_ignores_store_woo_cogilog ON "
    "produits_rapproches_ignores (store_id, id_woo, id_cogilog)",
};

// Of the indexes above.
constexpr int produitsWooCommerceIndex = 3;
constexpr int produitsRapprochesIndex = 4;

bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

QString migrationScopeID(const std::optional<WooStoreConfiguration> &active)
{
    if (!active || active->id.isEmpty())
        return legacyScopeID;
    return active->id;
}

} // namespace

// ---------------------------------------------------------------------------
// File location

std::optional<QString> DatabaseManager::databaseFolderURL(QString *error)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        if (error)
            *error = QStringLiteral("dossier des données de l'application introuvable");
        return std::nullopt;
    }
    const QString folder = QDir(base).filePath(QStringLiteral("Tavelin"));
    if (!private_files::makeFolder(folder)) {
        if (error)
            *error = QStringLiteral("impossible de créer le dossier %1").arg(folder);
        return std::nullopt;
    }
    return folder;
}

QString DatabaseManager::legacyDatabaseURL()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(QStringLiteral("tavelin.sqlite"));
}

std::optional<QString> DatabaseManager::databaseFileURL(QString *error)
{
    const auto folder = databaseFolderURL(error);
    if (!folder)
        return std::nullopt;
    const QString file = QDir(*folder).filePath(QStringLiteral("tavelin.sqlite"));
    const QString legacy = legacyDatabaseURL();
    if (QFileInfo::exists(legacy) && !QFileInfo::exists(file)) {
        QFile former(legacy);
        if (!former.rename(file)) {
            if (error)
                *error = QStringLiteral("impossible de déplacer %1 : %2").arg(legacy, former.errorString());
            return std::nullopt;
        }
        for (const QString &suffix : {QStringLiteral("-shm"), QStringLiteral("-wal")}) {
            if (QFileInfo::exists(legacy + suffix))
                QFile::rename(legacy + suffix, file + suffix); // a companion left behind is harmless
        }
    }
    return file;
}

// ---------------------------------------------------------------------------
// Life cycle

DatabaseManager &DatabaseManager::shared()
{
    static DatabaseManager *instance = [] {
        QString error;
        const auto path = databaseFileURL(&error);
        if (!path) {
            console::print(initErrorText + error);
            FileLogger::shared().error(initErrorText + error);
        }
        auto *manager =
            new DatabaseManager(path.value_or(QString()), &FileLogger::shared(), StoreShops::of(AppSettings::shared()));
        if (QCoreApplication::instance())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return *instance;
}

StoreShops StoreShops::of(const AppSettings &settings)
{
    const AppSettings *source = &settings;
    return StoreShops{[source] { return source->snapshot().activeStore(); },
                      [source] { return source->snapshot().wooStores; }};
}

DatabaseManager::DatabaseManager(const QString &databasePath, QObject *parent)
    : DatabaseManager(databasePath, nullptr, StoreShops{}, parent)
{ }

DatabaseManager::DatabaseManager(const QString &databasePath, FileLogger *logger, StoreShops shops, QObject *parent)
    : QObject(parent)
    , m_path(databasePath)
    , m_logger(logger)
    , m_shops(std::move(shops))
{
    if (!databasePath.isEmpty())
        open(databasePath);
}

DatabaseManager::~DatabaseManager()
{
    std::lock_guard lock(m_mutex);
    m_db.reset();
    releaseInstanceLock();
}

bool DatabaseManager::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_db != nullptr && !m_db->isDamaged();
}

bool DatabaseManager::isOpenElsewhere() const
{
    std::lock_guard lock(m_mutex);
    return m_openElsewhere;
}

bool DatabaseManager::isDamaged() const
{
    std::lock_guard lock(m_mutex);
    return m_damaged;
}

bool DatabaseManager::isReadOnly() const
{
    std::lock_guard lock(m_mutex);
    return m_readOnly;
}

QString DatabaseManager::unavailableMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_unavailableMessage;
}

DatabaseManager::Access DatabaseManager::access()
{
    Access access(m_mutex, nullptr);
    if (m_db && !m_db->isDamaged())
        access.m_db = m_db.get();
    return access;
}

namespace {

// The file behind a path that may be an SQLite URI ("file:...?mode=ro").
QString localFile(const QString &path)
{
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    return path;
}

QString damagedText(const QString &file)
{
    return QStringLiteral("La base locale de Tavelin « %1 » est endommagée. Tavelin ne l'utilise pas et la laisse "
                          "telle quelle, sans la modifier ni l'effacer. Fermez Tavelin, mettez ce fichier de côté "
                          "(ou remplacez-le par une sauvegarde), puis relancez Tavelin : une base vide sera créée.")
        .arg(QDir::toNativeSeparators(file));
}

QString openElsewhereText(const QString &file)
{
    return QStringLiteral("Tavelin est déjà ouvert et utilise sa base locale « %1 ». Continuez dans la fenêtre "
                          "déjà ouverte : son menu « Fenêtre » en ouvre une nouvelle.")
        .arg(QDir::toNativeSeparators(file));
}

} // namespace

QString DatabaseManager::instanceLockPath(const QString &databasePath)
{
    return localFile(databasePath) + QStringLiteral("-instance.lock");
}

namespace {

// The lock files this process holds: a second store of this process on the
// same file is refused like another program, also where the system's lock
// would not tell two locks of one process apart (a network file system).
std::mutex heldLocksMutex;
QSet<QString> heldLocks;

QString readOnlyText(const QString &file)
{
    return QStringLiteral("La base locale de Tavelin « %1 » est en lecture seule : Tavelin ne peut pas y écrire, "
                          "il ne l'utilise pas et n'y change rien. Rendez le fichier et son dossier modifiables, "
                          "puis relancez Tavelin.")
        .arg(QDir::toNativeSeparators(file));
}

// Whether the store file, when it exists, and its folder can be written: the
// owner's write right is set (the system lets an administrator write past
// it, the operator's choice of a read-only file still holds) and the system
// grants writing.
bool writable(const QString &file)
{
    const auto canWrite = [](const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info { };
        if (::stat(name.constData(), &info) != 0)
            return errno == ENOENT;
        return (info.st_mode & S_IWUSR) != 0 && ::access(name.constData(), W_OK) == 0;
    };
    return canWrite(QFileInfo(file).absolutePath()) && canWrite(file);
}

} // namespace

bool DatabaseManager::takeInstanceLock(const QString &file)
{
    const QString lockPath = QFileInfo(instanceLockPath(file)).absoluteFilePath();
    std::lock_guard held(heldLocksMutex);
    InstanceLock::Outcome outcome = InstanceLock::Outcome::HeldElsewhere;
    std::unique_ptr<InstanceLock> lock;
    if (!heldLocks.contains(lockPath))
        lock = InstanceLock::take(lockPath, &outcome);
    if (!lock) {
        if (outcome == InstanceLock::Outcome::HeldElsewhere) {
            m_openElsewhere = true;
            m_unavailableMessage = openElsewhereText(file);
        } else {
            m_unavailableMessage = QStringLiteral("Le fichier de verrou « %1 » de la base locale n'a pas pu être créé.")
                                       .arg(QDir::toNativeSeparators(lockPath));
        }
        console::print(initErrorText + m_unavailableMessage);
        return false;
    }
    private_files::restrictFile(lockPath);
    heldLocks.insert(lockPath);
    m_instanceLock = std::move(lock);
    return true;
}

void DatabaseManager::releaseInstanceLock()
{
    if (!m_instanceLock)
        return;
    const QString lockPath = m_instanceLock->fileName();
    m_instanceLock.reset();
    std::lock_guard held(heldLocksMutex);
    heldLocks.remove(lockPath);
}

void DatabaseManager::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    const QString file = localFile(path);
    // A file its owner made read-only is left as it is: neither its mode nor
    // its content change, and no lock file is written beside it.
    if (!path.startsWith(QLatin1String("file:")) && !writable(file)) {
        m_readOnly = true;
        m_unavailableMessage = readOnlyText(file);
        reportFailure(initErrorText + m_unavailableMessage);
        return;
    }
    // Before anything reads the file: the start-up steps below change it
    // (clients_cogilog is emptied), which must not happen under a running program.
    if (!takeInstanceLock(file))
        return;
    if (path.startsWith(QLatin1String("file:")))
        private_files::restrictFile(file);
    else
        private_files::makeFile(file);
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        private_files::restrictFile(file + suffix);
    try {
        m_db = std::make_unique<sqlite::Connection>(path);
        m_db->checkIntegrity(QFileInfo(file).size() <= fullCheckMaxBytes);
        // Write-ahead log: a commit appends to the log instead of copying
        // pages to a journal and back, and a reader never waits for a writer.
        m_db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        createTables();
        m_db->setDamageHandler([this](const sqlite::Error &error) { damaged(error); });
    } catch (const sqlite::Error &e) {
        // A file we cannot use (damaged, not a database, read-only, locked, a
        // schema step that failed) leaves the store closed for this run; the
        // file itself is left as it was.
        if (e.isDamage()) {
            m_damaged = true;
            m_unavailableMessage = damagedText(file);
            reportFailure(initErrorText + m_unavailableMessage + QStringLiteral(" (") + e.message()
                          + QStringLiteral(")"));
        } else {
            m_unavailableMessage = QStringLiteral("La base locale de Tavelin « %1 » n'a pas pu être ouverte : %2")
                                       .arg(QDir::toNativeSeparators(file), e.message());
            reportFailure(initErrorText + e.message());
        }
        m_db.reset();
    }
}

// Runs inside the statement that met the damage, under the store's lock: the
// connection refuses every statement from now on.
void DatabaseManager::damaged(const sqlite::Error &error)
{
    m_damaged = true;
    m_unavailableMessage = damagedText(localFile(m_path));
    console::print(QStringLiteral("❌ ") + m_unavailableMessage + QStringLiteral(" (") + error.message()
                   + QStringLiteral(")"));
    const QString message = m_unavailableMessage;
    QMetaObject::invokeMethod(
        this, [this, message] { emit becameUnavailable(message); }, Qt::QueuedConnection);
}

void DatabaseManager::createTables()
{
    if (!m_db)
        return;
    {
        sqlite::Transaction transaction(*m_db);
        m_db->exec(createClientsWooCommerce());
        m_db->exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(store_tables::clientsCogilog));
        m_db->exec(createClientsCogilog());
        m_db->exec(createMatchTable(store_tables::clientsRapproches, "id_woocommerce"));
        m_db->exec(createMatchTable(store_tables::clientsRapprochesIgnores, "id_woocommerce"));
        m_db->exec(createProduitsWooCommerce());
        m_db->exec(createProduitsCogilog());
        // Older files refused a Cogilog product without price or stock: the
        // copy is moved into the table that keeps them.
        if (columnRefusesNull(*m_db, store_tables::produitsCogilog, QStringLiteral("prix"))) {
            m_db->exec(QStringLiteral("ALTER TABLE produits_cogilog RENAME TO produits_cogilog_ancienne"));
            m_db->exec(createProduitsCogilog());
            m_db->exec(
                QStringLiteral("INSERT INTO produits_cogilog (id, nom, code, id_gtprod, prix, stockqte, description) "
                               "SELECT id, nom, code, id_gtprod, prix, stockqte, description "
                               "FROM produits_cogilog_ancienne"));
            m_db->exec(QStringLiteral("DROP TABLE produits_cogilog_ancienne"));
        }
        m_db->exec(createProduitsRapproches());
        m_db->exec(createMatchTable(store_tables::produitsRapprochesIgnores, "id_woo"));
        transaction.commit();
    }
    migrateToStoreScope();
    {
        sqlite::Transaction transaction(*m_db);
        createUniqueIndexes();
        transaction.commit();
    }
}

namespace {

// Runs one migration in a transaction; on failure the database is left as it
// was, the failure is logged and passed on.
template <typename Body>
void runMigration(sqlite::Connection &db, FileLogger *logger, const QString &table, const QString &infoLine, Body body)
{
    try {
        sqlite::Transaction transaction(db);
        body();
        transaction.commit();
    } catch (const sqlite::Error &e) {
        if (logger)
            logger->error(
                QStringLiteral("Migration multi-boutiques: échec pour la table %1, base laissée inchangée : %2")
                    .arg(table, e.message()));
        throw;
    }
    if (logger)
        logger->info(infoLine);
}

} // namespace

void DatabaseManager::migrateToStoreScope()
{
    if (!m_db)
        return;
    if (tableLacksStoreID(store_tables::clientsWooCommerce)) {
        runMigration(*m_db, m_logger, store_tables::clientsWooCommerce,
                     QStringLiteral("Migration multi-boutiques: réinitialisation de la table clients_woocommerce."),
                     [&] {
                         m_db->exec(QStringLiteral("DROP TABLE IF EXISTS clients_woocommerce"));
                         m_db->exec(createClientsWooCommerce());
                     });
    }
    if (tableLacksStoreID(store_tables::clientsRapproches)) {
        runMigration(*m_db, m_logger, store_tables::clientsRapproches,
                     QStringLiteral("Migration multi-boutiques: réinitialisation de la table clients_rapproches."),
                     [&] {
                         m_db->exec(QStringLiteral("DROP TABLE IF EXISTS clients_rapproches"));
                         m_db->exec(createMatchTable(store_tables::clientsRapproches, "id_woocommerce"));
                     });
    }
    if (tableLacksStoreID(store_tables::produitsWooCommerce))
        migrateProduitsWooToStoreScope();
    if (tableLacksStoreID(store_tables::produitsRapproches))
        migrateProduitsRapprochesToStoreScope();
    addGuestKeyNameColumn();
}

bool DatabaseManager::tableLacksStoreID(const QString &table)
{
    return tableLacksColumn(table, QStringLiteral("store_id"));
}

bool DatabaseManager::tableLacksColumn(const QString &table, const QString &column)
{
    if (!m_db)
        return false;
    Statement info(*m_db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.step()) {
        if (info.columnCount() >= 2 && info.isText(1) && info.text(1) == column)
            return false;
    }
    return true;
}

// A guest's invoice code is derived from the billing name of its orders (last
// name, else company, else the last word of the full name); the stored display
// name cannot always give it back, so the store keeps it beside the row. Older
// files get the column empty, and their rows fall back on the display name.
void DatabaseManager::addGuestKeyNameColumn()
{
    if (!m_db || !tableLacksColumn(store_tables::clientsWooCommerce, QStringLiteral("nom_cle_invite")))
        return;
    runMigration(*m_db, m_logger, store_tables::clientsWooCommerce,
                 QStringLiteral("Migration: colonne nom_cle_invite ajoutée à clients_woocommerce."),
                 [&] { m_db->exec(QStringLiteral("ALTER TABLE clients_woocommerce ADD COLUMN nom_cle_invite TEXT")); });
}

void DatabaseManager::migrateProduitsWooToStoreScope()
{
    if (!m_db)
        return;
    const QString scope = migrationScopeID(resolveShop(std::nullopt));
    runMigration(*m_db, m_logger, store_tables::produitsWooCommerce,
                 QStringLiteral("Migration multi-boutiques: produits_woocommerce migree avec un scope boutique."), [&] {
                     m_db->exec(QStringLiteral("DROP TABLE IF EXISTS produits_woocommerce_legacy"));
                     m_db->exec(
                         QStringLiteral("ALTER TABLE produits_woocommerce RENAME TO produits_woocommerce_legacy"));
                     m_db->exec(createProduitsWooCommerce());
                     // With its unique key in place, an older table that held one
                     // product twice keeps the row stored last.
                     m_db->exec(QString::fromLatin1(indexStatements[produitsWooCommerceIndex]));
                     Statement copy(*m_db,
                                    QStringLiteral("INSERT OR REPLACE INTO produits_woocommerce (store_id, id, nom, "
                                                   "code, prix, stockqte, description)\nSELECT ?1, id, nom, code, "
                                                   "prix, stockqte, description\nFROM produits_woocommerce_legacy "
                                                   "ORDER BY rowid"));
                     copy.bind(1, scope).run();
                     m_db->exec(QStringLiteral("DROP TABLE produits_woocommerce_legacy"));
                 });
}

void DatabaseManager::migrateProduitsRapprochesToStoreScope()
{
    if (!m_db)
        return;
    const QString scope = migrationScopeID(resolveShop(std::nullopt));
    runMigration(*m_db, m_logger, store_tables::produitsRapproches,
                 QStringLiteral("Migration multi-boutiques: produits_rapproches migree avec un scope boutique."), [&] {
                     m_db->exec(QStringLiteral("DROP TABLE IF EXISTS produits_rapproches_legacy"));
                     m_db->exec(QStringLiteral("ALTER TABLE produits_rapproches RENAME TO produits_rapproches_legacy"));
                     m_db->exec(createProduitsRapproches());
                     m_db->exec(QString::fromLatin1(indexStatements[produitsRapprochesIndex]));
                     Statement copy(
                         *m_db,
                         QStringLiteral("INSERT OR REPLACE INTO produits_rapproches (store_id, id_woo, nom_woo, "
                                        "code_woo, prix_woo, id_cogilog, nom_cogilog, code_cogilog, prix_cogilog)\n"
                                        "SELECT ?1, id_woo, nom_woo, code_woo, prix_woo, id_cogilog, nom_cogilog, "
                                        "code_cogilog, prix_cogilog\nFROM produits_rapproches_legacy ORDER BY rowid"));
                     copy.bind(1, scope).run();
                     m_db->exec(QStringLiteral("DROP TABLE produits_rapproches_legacy"));
                 });
}

void DatabaseManager::createUniqueIndexes()
{
    if (!m_db)
        return;
    for (const char *statement : indexStatements)
        m_db->exec(QString::fromLatin1(statement));
}

// ---------------------------------------------------------------------------
// Published progress

void DatabaseManager::setProgress(double value)
{
    m_progress = value;
    emit progressChanged();
}

void DatabaseManager::setCurrentStep(const QString &value)
{
    m_currentStep = value;
    emit currentStepChanged();
}

void DatabaseManager::setTotalSteps(double value)
{
    m_totalSteps = value;
    emit totalStepsChanged();
}

void DatabaseManager::publishRun(const Run &run)
{
    connect(&run, &Run::progressChanged, this, [this, &run] { setProgress(run.progress()); });
    // A run starts with no step text; the published step keeps its text until
    // the work names one.
    connect(&run, &Run::stepChanged, this, [this, &run] {
        if (!run.step().isEmpty())
            setCurrentStep(run.step());
    });
}

// ---------------------------------------------------------------------------
// Shared helpers

DatabaseManager::Shop DatabaseManager::resolveShop(const Shop &shop) const
{
    if (shop)
        return shop;
    return m_shops.activeShop ? m_shops.activeShop() : std::nullopt;
}

QList<WooStoreConfiguration> DatabaseManager::shops() const
{
    return m_shops.shops ? m_shops.shops() : QList<WooStoreConfiguration>();
}

void DatabaseManager::reportFailure(const QString &line) const
{
    console::print(line);
    if (m_logger)
        m_logger->error(line);
}

void DatabaseManager::printError(const QString &text, const sqlite::Error &e) const
{
    reportFailure(text + e.message());
}

QStringList sortedStringSet(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), codePointLess);
    return list;
}

QString DatabaseManager::storeDisplayName(const QString &storeID) const
{
    const QList<WooStoreConfiguration> stores = shops();
    for (const WooStoreConfiguration &s : stores)
        if (s.id == storeID)
            return s.displayName();
    return storeID;
}

QStringList DatabaseManager::storeDisplayNamesForIDs(const QSet<QString> &ids) const
{
    QStringList names;
    for (const QString &id : ids)
        names.append(storeDisplayName(id));
    return names;
}

std::optional<double> decimalFromText(const QString &text)
{
    // The records' one parser of decimal text; a value a double cannot hold
    // (beyond its range) counts as no number.
    const std::optional<Decimal> value = Decimal::fromString(text);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

double priceFromText(const QString &text)
{
    return decimalFromText(text).value_or(0);
}

// ---------------------------------------------------------------------------
// Exclusions and lookups

bool DatabaseManager::isMatchIgnored(const QString &table, const QString &wooColumn, const QString &storeID,
                                     qint64 wooID, qint64 cogilogID, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    try {
        Statement count(*m_db,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE store_id = ?1 AND %2 = ?2 AND id_cogilog = ?3")
                            .arg(table, wooColumn));
        count.bind(1, storeID).bind(2, wooID).bind(3, cogilogID);
        return count.step() && count.int64(0) > 0;
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
        return false;
    }
}

bool DatabaseManager::isClientMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID)
{
    return isMatchIgnored(store_tables::clientsRapprochesIgnores, QStringLiteral("id_woocommerce"), storeID, wooID,
                          cogilogID, QStringLiteral("❌ Erreur lors de la vérification d'un client ignoré : "));
}

bool DatabaseManager::isProductMatchIgnored(const QString &storeID, qint64 wooID, qint64 cogilogID)
{
    return isMatchIgnored(store_tables::produitsRapprochesIgnores, QStringLiteral("id_woo"), storeID, wooID, cogilogID,
                          QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : "));
}

QStringList DatabaseManager::storeIDsLinked(const QString &table, const QString &wooColumn, qint64 cogilogID,
                                            bool clients, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return {};
    try {
        Statement select(
            *m_db,
            QStringLiteral("SELECT store_id, %1, id_cogilog FROM %2 WHERE id_cogilog = ?1").arg(wooColumn, table));
        select.bind(1, cogilogID);
        QSet<QString> ids;
        while (select.step()) {
            const QString storeID = select.text(0);
            const qint64 wooID = select.int64(1);
            const qint64 cid = select.int64(2);
            const bool ignored =
                clients ? isClientMatchIgnored(storeID, wooID, cid) : isProductMatchIgnored(storeID, wooID, cid);
            if (!ignored)
                ids.insert(storeID);
        }
        return sortedStringSet(ids);
    } catch (const sqlite::Error &e) {
        reportFailure(errorText + QString::number(cogilogID) + QStringLiteral(" : ") + e.message());
        return {};
    }
}

QStringList DatabaseManager::storeIDsLinkedToClientCogilog(qint64 cogilogID)
{
    return storeIDsLinked(store_tables::clientsRapproches, QStringLiteral("id_woocommerce"), cogilogID, true,
                          QStringLiteral("❌ Erreur lors de la récupération des boutiques liées au client Cogilog "));
}

QStringList DatabaseManager::storeIDsLinkedToProduitCogilog(qint64 cogilogID)
{
    return storeIDsLinked(store_tables::produitsRapproches, QStringLiteral("id_woo"), cogilogID, false,
                          QStringLiteral("❌ Erreur lors de la récupération des boutiques liées au produit Cogilog "));
}

QStringList DatabaseManager::linkedStoreNamesForClientCogilog(qint64 cogilogID, const Shop &shop)
{
    const QStringList linked = storeIDsLinkedToClientCogilog(cogilogID);
    QSet<QString> ids(linked.begin(), linked.end());
    if (const Shop current = resolveShop(shop))
        ids.insert(current->id);
    QStringList names = storeDisplayNamesForIDs(ids);
    std::sort(names.begin(), names.end(), codePointLess);
    return names;
}

bool DatabaseManager::isClientCogilogShared(qint64 cogilogID, const Shop &shop)
{
    const QStringList linked = storeIDsLinkedToClientCogilog(cogilogID);
    const QSet<QString> ids(linked.begin(), linked.end());
    const Shop current = resolveShop(shop);
    if (!current)
        return ids.size() >= 2;
    for (const QString &id : ids)
        if (id != current->id)
            return true;
    return false;
}

void DatabaseManager::setMatchIgnored(const QString &table, const QString &wooColumn, bool ignored,
                                      const QString &storeID, qint64 wooID, qint64 cogilogID, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    try {
        const QString sql = ignored
            ? QStringLiteral("INSERT OR REPLACE INTO %1 (store_id, %2, id_cogilog) VALUES (?1, ?2, ?3)")
                  .arg(table, wooColumn)
            : QStringLiteral("DELETE FROM %1 WHERE store_id = ?1 AND %2 = ?2 AND id_cogilog = ?3")
                  .arg(table, wooColumn);
        Statement statement(*m_db, sql);
        statement.bind(1, storeID).bind(2, wooID).bind(3, cogilogID).run();
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
    }
}

void DatabaseManager::deleteShopRows(const QString &table, const Shop &shop, const QString &noShopText,
                                     const QString &successText, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    const Shop current = resolveShop(shop);
    if (!current) {
        reportFailure(noShopText);
        return;
    }
    try {
        Statement remove(*m_db, QStringLiteral("DELETE FROM %1 WHERE store_id = ?1").arg(table));
        remove.bind(1, current->id).run();
        console::print(QStringLiteral("🗑️ ") + QString::number(m_db->changes()) + successText
                       + staged_rows::shopIDOf(current->id) + QStringLiteral("."));
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
    }
}

void DatabaseManager::deleteClientIgnores(const Shop &shop)
{
    deleteShopRows(store_tables::clientsRapprochesIgnores, shop,
                   QStringLiteral("❌ Impossible de supprimer les clients ignorés sans boutique active."),
                   QStringLiteral(" exclusions de rapprochement clients supprimées de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des exclusions de rapprochement clients : "));
}

void DatabaseManager::deleteProductIgnores(const Shop &shop)
{
    deleteShopRows(store_tables::produitsRapprochesIgnores, shop,
                   QStringLiteral("❌ Impossible de supprimer les produits ignorés sans boutique active."),
                   QStringLiteral(" exclusions de rapprochement produits supprimées de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des exclusions de rapprochement produits : "));
}

void DatabaseManager::deleteProductMatches(const Shop &shop)
{
    deleteShopRows(store_tables::produitsRapproches, shop,
                   QStringLiteral("❌ Impossible de supprimer les produits rapprochés sans boutique active."),
                   QStringLiteral(" produits rapprochés supprimés de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des produits rapprochés : "));
}

void DatabaseManager::deleteProduitsWoo(const Shop &shop)
{
    deleteShopRows(store_tables::produitsWooCommerce, shop,
                   QStringLiteral("❌ Impossible de supprimer les produits WooCommerce sans boutique active."),
                   QStringLiteral(" produits WooCommerce supprimés de la base SQLite pour "),
                   QStringLiteral("❌ Erreur lors de la suppression des produits WooCommerce : "));
}

qint64 DatabaseManager::countShopRows(const QString &table, const Shop &shop, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    const Shop current = resolveShop(shop);
    if (!current)
        return 0;
    try {
        Statement count(*m_db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE store_id = ?1").arg(table));
        count.bind(1, current->id);
        return count.step() ? count.int64(0) : 0;
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
        return 0;
    }
}

qint64 DatabaseManager::countClientMatches(const Shop &shop)
{
    return countShopRows(store_tables::clientsRapproches, shop,
                         QStringLiteral("❌ Erreur lors du comptage des correspondances clients : "));
}

qint64 DatabaseManager::countClientsWoo(const Shop &shop)
{
    return countShopRows(store_tables::clientsWooCommerce, shop,
                         QStringLiteral("❌ Erreur lors du comptage des clients WooCommerce : "));
}

qint64 DatabaseManager::countProductMatches(const Shop &shop)
{
    return countShopRows(store_tables::produitsRapproches, shop,
                         QStringLiteral("❌ Erreur lors du comptage des correspondances produits : "));
}

qint64 DatabaseManager::countProduitsWoo(const Shop &shop)
{
    return countShopRows(store_tables::produitsWooCommerce, shop,
                         QStringLiteral("❌ Erreur lors du comptage des produits WooCommerce : "));
}

std::optional<qint64> DatabaseManager::matchedCogilogID(const QString &table, const QString &wooColumn, qint64 wooID,
                                                        const Shop &shop, bool clients, const QString &errorText)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return std::nullopt;
    const Shop current = resolveShop(shop);
    if (!current)
        return std::nullopt;
    qint64 rowWoo = 0;
    qint64 rowCogilog = 0;
    try {
        Statement select(*m_db,
                         QStringLiteral("SELECT %1, id_cogilog FROM %2 WHERE store_id = ?1 AND %1 = ?2 LIMIT 1")
                             .arg(wooColumn, table));
        select.bind(1, current->id).bind(2, wooID);
        if (!select.step())
            return std::nullopt;
        rowWoo = select.int64(0);
        rowCogilog = select.int64(1);
    } catch (const sqlite::Error &e) {
        printError(errorText, e);
        return std::nullopt;
    }
    const bool ignored = clients ? isClientMatchIgnored(current->id, rowWoo, rowCogilog)
                                 : isProductMatchIgnored(current->id, rowWoo, rowCogilog);
    if (ignored)
        return std::nullopt;
    return rowCogilog;
}

std::optional<qint64> DatabaseManager::matchedClientCogilogID(qint64 wooID, const Shop &shop)
{
    return matchedCogilogID(store_tables::clientsRapproches, QStringLiteral("id_woocommerce"), wooID, shop, true,
                            QStringLiteral("❌ Erreur lors de la récupération du client Cogilog rapproché : "));
}

std::optional<qint64> DatabaseManager::matchedProduitCogilogID(qint64 wooID, const Shop &shop)
{
    return matchedCogilogID(store_tables::produitsRapproches, QStringLiteral("id_woo"), wooID, shop, false,
                            QStringLiteral("❌ Erreur lors de la récupération du produit Cogilog rapproché : "));
}

// ---------------------------------------------------------------------------
// Whole-table reads

namespace {
const QString storeClosed = QStringLiteral("Base SQLite non disponible");

void bindNothing(Statement &) { }

// A match table's rows of one shop, or of every shop when storeID is absent.
QString shopRowsQuery(const QString &select, const std::optional<QString> &storeID, const QString &orderBy)
{
    QString sql = select;
    if (storeID)
        sql += QStringLiteral(" WHERE store_id = ?1");
    return sql + QStringLiteral(" ORDER BY ") + orderBy;
}

auto bindShopIfGiven(const std::optional<QString> &storeID)
{
    return [&storeID](Statement &select) {
        if (storeID)
            select.bind(1, *storeID);
    };
}
} // namespace

template <typename Row, typename Bind, typename Map>
std::optional<QList<Row>> DatabaseManager::readRows(const QString &sql, Bind bind, Map map, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        if (error)
            *error = storeClosed;
        return std::nullopt;
    }
    try {
        Statement select(*m_db, sql);
        bind(select);
        QList<Row> rows;
        while (select.step())
            rows.append(map(select));
        return rows;
    } catch (const sqlite::Error &e) {
        if (error)
            *error = e.message();
        return std::nullopt;
    }
}

std::optional<QList<StoredProduitWoo>> DatabaseManager::readProduitsWoo(const QString &storeID, QString *error)
{
    return readRows<StoredProduitWoo>(
        QStringLiteral("SELECT store_id, id, nom, code, prix, stockqte, description FROM "
                       "produits_woocommerce WHERE store_id = ?1 ORDER BY id"),
        [&storeID](Statement &select) { select.bind(1, storeID); },
        [](const Statement &row) {
            return StoredProduitWoo{row.text(0), row.int64(1), row.text(2),        row.optionalText(3),
                                    row.real(4), row.real(5),  row.optionalText(6)};
        },
        error);
}

std::optional<QList<StoredProduitCogilog>> DatabaseManager::readProduitsCogilog(QString *error)
{
    return readRows<StoredProduitCogilog>(
        QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, description FROM "
                       "produits_cogilog ORDER BY id"),
        bindNothing,
        [](const Statement &row) {
            return StoredProduitCogilog{row.int64(0),         row.text(1),         row.optionalText(2),
                                        row.optionalInt64(3), row.optionalReal(4), row.optionalReal(5),
                                        row.optionalText(6)};
        },
        error);
}

std::optional<QList<StoredClientCogilog>> DatabaseManager::readClientsCogilog(QString *error)
{
    return readRows<StoredClientCogilog>(
        QStringLiteral("SELECT id, nom, email, telephone, adresse, code FROM clients_cogilog ORDER BY id"), bindNothing,
        [](const Statement &row) {
            return StoredClientCogilog{row.int64(0),        row.text(1),         row.optionalText(2),
                                       row.optionalText(3), row.optionalText(4), row.text(5)};
        },
        error);
}

std::optional<QList<StoredProductMatch>> DatabaseManager::readProductMatches(const std::optional<QString> &storeID,
                                                                             QString *error)
{
    return readRows<StoredProductMatch>(
        shopRowsQuery(QStringLiteral("SELECT store_id, id_woo, nom_woo, code_woo, prix_woo, id_cogilog, nom_cogilog, "
                                     "code_cogilog, prix_cogilog FROM produits_rapproches"),
                      storeID, QStringLiteral("store_id, id_woo")),
        bindShopIfGiven(storeID),
        [](const Statement &row) {
            return StoredProductMatch{row.text(0),  row.int64(1), row.text(2),         row.optionalText(3), row.real(4),
                                      row.int64(5), row.text(6),  row.optionalText(7), row.real(8)};
        },
        error);
}

std::optional<QList<StoreMatchRow>> DatabaseManager::readClientMatches(const std::optional<QString> &storeID,
                                                                       QString *error)
{
    return readRows<StoreMatchRow>(
        shopRowsQuery(QStringLiteral("SELECT store_id, id_woocommerce, id_cogilog FROM clients_rapproches"), storeID,
                      QStringLiteral("store_id, id_woocommerce")),
        bindShopIfGiven(storeID),
        [](const Statement &row) {
            return StoreMatchRow{row.text(0), row.int64(1), row.int64(2)};
        },
        error);
}
