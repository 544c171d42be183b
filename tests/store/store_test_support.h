#pragma once

#include "app/app_settings.h"
#include "app/file_logger.h"
#include "records/store_configuration.h"
#include "store/database_manager.h"
#include "support/log_tail.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

namespace store_test {

inline WooStoreConfiguration shop(const QString &id, const QString &url = QString())
{
    WooStoreConfiguration s;
    s.id = id;
    s.urlBoutique = url.isEmpty() ? QStringLiteral("https://%1.example.com").arg(id) : url;
    s.consumerKey = QStringLiteral("ck_test");
    s.consumerSecret = QStringLiteral("cs_test");
    return s;
}

// The test's own log file, in a temporary folder of its own.
inline FileLogger &logger()
{
    static QTemporaryDir folder;
    static FileLogger instance(folder.filePath(QStringLiteral("Logs")));
    return instance;
}

// The test's own settings, whose shops the stores below read.
inline AppSettings &settings()
{
    static AppSettings instance(&logger());
    return instance;
}

// A store on the given file that logs to the test's log file and reads the
// shops of the test's settings.
inline std::unique_ptr<DatabaseManager> openStore(const QString &path)
{
    return std::make_unique<DatabaseManager>(path, &logger(), StoreShops::of(settings()));
}

// The same as an object of its own.
class TestStore : public DatabaseManager {
public:
    explicit TestStore(const QString &path)
        : DatabaseManager(path, &store_test::logger(), StoreShops::of(store_test::settings()))
    { }
};

// A store on a fresh file of the given folder, named after the running test
// function and data row.
inline std::unique_ptr<DatabaseManager> openTestStore(const QTemporaryDir &dir)
{
    return openStore(dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
                                  + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".sqlite")));
}

// Sets the shops of the test's settings; the first one becomes active.
inline void setShops(const QList<WooStoreConfiguration> &stores)
{
    settings().updateStores(stores, stores.isEmpty() ? std::nullopt : std::optional<QString>(stores.first().id));
}

// The log file's text written after a mark taken with logMark().
inline qint64 logMark()
{
    return log_tail::mark(logger());
}
inline QString logSince(qint64 mark)
{
    return log_tail::since(logger(), mark);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs SQL on the store's own connection (test set-up and inspection).
inline void exec(DatabaseManager &store, const QString &sql)
{
    auto access = store.file().access();
    QVERIFY(access.db());
    access.db()->exec(sql);
}

inline qint64 scalar(DatabaseManager &store, const QString &sql)
{
    auto access = store.file().access();
    if (!access.db())
        return -1;
    sqlite::Statement s(*access.db(), sql);
    return s.step() ? s.int64(0) : -1;
}

inline QStringList column(DatabaseManager &store, const QString &sql)
{
    auto access = store.file().access();
    QStringList out;
    if (!access.db())
        return out;
    sqlite::Statement s(*access.db(), sql);
    while (s.step())
        out.append(s.isNull(0) ? QStringLiteral("<NULL>") : s.text(0));
    return out;
}

// A second, independent connection on a file (the "other process").
class RawDatabase {
public:
    explicit RawDatabase(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace store_test
