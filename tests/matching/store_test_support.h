/*
 * Sets up shops, database files and queries for tests that need a real SQLite store. The query
 * helpers go through the store's own connection and hold its access object until they return,
 * while RawDatabase opens a separate connection to the same kind of file.
 */
#pragma once

#include "app/app_settings.h"
#include "matching/database_manager.h"
#include "records/store_configuration.h"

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

// Sets the shops of the shared settings; the first one becomes active.
// A store on a fresh file of the given folder, named after the running test
// function and data row.
inline std::unique_ptr<DatabaseManager> openTestStore(const QTemporaryDir &dir)
{
    // Without a data row the tag is null and adds nothing to the name. Calls with the same folder
    // in one function and row give the same path, which lets a test reopen its file. The folder
    // must outlive the store.
    return std::make_unique<DatabaseManager>(dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
                                                          + QString::fromLatin1(QTest::currentDataTag())
                                                          + QStringLiteral(".sqlite")));
}

inline void setShops(const QList<WooStoreConfiguration> &stores)
{
    // An empty list passes no active shop, since there is no first id to take.
    AppSettings::shared().updateStores(stores, stores.isEmpty() ? std::nullopt : std::optional<QString>(stores.first().id));
}

// An unreadable file and an empty one both give an empty array.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Replaces any earlier content, and a partial write counts as failure.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs SQL on the store's own connection (test set-up and inspection).
inline void exec(DatabaseManager &store, const QString &sql)
{
    auto access = store.access();
    // On failure QVERIFY returns from this helper only, so the calling test function goes on
    // running.
    QVERIFY(access.db());
    access.db()->exec(sql);
}

inline qint64 scalar(DatabaseManager &store, const QString &sql)
{
    auto access = store.access();
    if (!access.db())
        return -1;
    // Declared after access, so the statement is destroyed before the access object is released. A
    // result of -1 can also mean no row or no database.
    sqlite::Statement s(*access.db(), sql);
    return s.step() ? s.int64(0) : -1;
}

inline QStringList column(DatabaseManager &store, const QString &sql)
{
    auto access = store.access();
    QStringList out;
    if (!access.db())
        return out;
    sqlite::Statement s(*access.db(), sql);
    // Reads the first column only, and marks NULL so that it differs from empty text.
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
    // Copying is disabled because two objects would close the same handle.
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace store_test
