#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over the sqlite3 C API: one connection, prepared
// statements with bind and step, and a transaction guard. Every failure is
// thrown as sqlite::Error carrying SQLite's own description.
//
// Two rules hold for every statement of a connection:
// - inside a Transaction, the first failure ends the transaction's work: every
//   later statement and the commit are refused, and the transaction is rolled
//   back, even when the failing call was caught and the caller went on;
// - once SQLite reports the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB), the
//   connection refuses every statement: nothing more is read from or written
//   to that file.
namespace sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const QString &message);
    QString message() const { return m_message; }
    // The file is damaged or is not a database.
    bool isDamage() const;

private:
    int m_code;
    QString m_message;
};

class Connection {
public:
    // Opens (creating when missing) the file read-write; a file that the
    // system only lets us read is refused, as is a file that is not a
    // database. Throws Error.
    explicit Connection(const QString &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements without results.
    void exec(const QString &sql);

    qint64 changes() const;
    qint64 lastInsertRowId() const;
    bool inTransaction() const;

    // Reads the whole file through SQLite's own check (integrity_check when
    // full, else the quicker quick_check). A file that fails it is damaged:
    // throws Error with isDamage().
    void checkIntegrity(bool full);

    // True once SQLite reported the file damaged; every statement is then refused.
    bool isDamaged() const { return m_damaged; }
    // Runs once, on the calling thread, when the connection first meets damage.
    void setDamageHandler(std::function<void(const Error &)> handler) { m_damageHandler = std::move(handler); }

    // How long a statement waits for another connection's lock before failing.
    static constexpr int busyTimeoutMs = 10000;

    // For this layer's own classes: the error of a failed call, after noting
    // what it means for the connection (damage, a failed transaction).
    Error failure(int code, const QString &message);
    Error failure(int code);
    // Throws when no statement may run now (damaged file, failed transaction).
    void ensureUsable();

private:
    friend class Transaction;
    void rollback();

    sqlite3 *m_db = nullptr;
    bool m_damaged = false;
    int m_transactionDepth = 0;
    std::optional<QString> m_transactionFailure;
    std::function<void(const Error &)> m_damageHandler;
};

class Statement {
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are numbered from 1.
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const std::optional<QString> &value);
    Statement &bind(int index, const std::optional<qint64> &value);
    Statement &bind(int index, const std::optional<double> &value);
    Statement &bindNull(int index);

    // True when a row is available, false when the statement is done.
    bool step();
    // Steps a statement that returns no row (throws when it does).
    void run();
    // Makes the statement ready for new bindings and another run.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    bool isText(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::optional<qint64> optionalInt64(int column) const;
    std::optional<double> optionalReal(int column) const;

private:
    Connection &m_connection;
    sqlite3_stmt *m_stmt = nullptr;
};

// Begins a transaction at construction; rolls it back at destruction unless
// commit() succeeded. Inside another Transaction of the same connection it
// joins that one: the outer transaction commits or rolls back the whole, and
// a failure inside the inner one makes the outer commit fail as well.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

} // namespace sqlite
