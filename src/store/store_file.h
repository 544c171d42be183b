#pragma once

#include "store/sqlite_database.h"
#include "store/store_schema.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class FileLogger;
class InstanceLock;

// The store's file: the system's lock that keeps one running program per
// file, the check at opening, the schema and its migrations, and the one
// SQLite connection, used under the file's lock from any thread.
//
// A file another program holds, a read-only file or folder, a damaged file or
// one that fails to open leaves the file closed, unchanged, with a message for
// the operator. A file found damaged later in the run is no longer used.
class StoreFile {
public:
    // Called once, under the file's lock on the thread that met the damage,
    // with the operator's message.
    using DamageHandler = std::function<void(const QString &message)>;

    // Opens the file at once; an empty path leaves it closed. Failures are
    // printed and logged as "ERROR" to the logger, when there is one.
    StoreFile(const QString &path, FileLogger *logger, const store_schema::ActiveShop &activeShop,
              DamageHandler onDamage);
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    QString path() const { return m_path; }
    bool isOpen() const;
    bool isOpenElsewhere() const;
    bool isDamaged() const;
    bool isReadOnly() const;
    QString unavailableMessage() const;

    // The lock file that marks a store file as in use by a running program.
    static QString instanceLockPath(const QString &databasePath);
    // Files up to this size are read whole by the check at opening; larger
    // ones get the quicker check.
    static constexpr qint64 fullCheckMaxBytes = 32 * 1024 * 1024;

    // Locked access to the connection, for the store's own statements. db()
    // is null when the file is not open. Holding an Access keeps every other
    // caller waiting: keep it short.
    class Access {
    public:
        sqlite::Connection *db() const { return m_db; }
        explicit operator bool() const { return m_db != nullptr; }

    private:
        friend class StoreFile;
        Access(std::recursive_mutex &mutex, sqlite::Connection *db)
            : m_lock(mutex)
            , m_db(db)
        { }
        std::unique_lock<std::recursive_mutex> m_lock;
        sqlite::Connection *m_db;
    };
    Access access();
    // The same, with the connection also when the file was found damaged
    // during the run (its statements then fail with SQLite's own message).
    Access connection();

    // A failure of the store: printed on the console and logged as "ERROR".
    void reportFailure(const QString &line) const;
    FileLogger *logger() const { return m_logger; }

private:
    void open(const store_schema::ActiveShop &activeShop);
    bool takeInstanceLock(const QString &file);
    void releaseInstanceLock();
    void damaged(const sqlite::Error &error);

    mutable std::recursive_mutex m_mutex;
    // Released after the connection is closed.
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<sqlite::Connection> m_db;
    QString m_path;
    FileLogger *m_logger = nullptr;
    DamageHandler m_onDamage;
    bool m_openElsewhere = false;
    bool m_damaged = false;
    bool m_readOnly = false;
    QString m_unavailableMessage;
};
