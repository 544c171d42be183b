#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A thin RAII layer over the sqlite3 C API: one connection, prepared
// statements with bind and step, and a transaction guard. Every failure is
// thrown as sqlite::Error carrying SQLite's own description.
namespace sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const QString &message);
    int code() const { return m_code; }
    QString message() const { return m_message; }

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
    QString lastError() const;

private:
    sqlite3 *m_db = nullptr;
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

private:
    Connection &m_connection;
    sqlite3_stmt *m_stmt = nullptr;
};

// Begins a transaction at construction; rolls it back at destruction unless
// commit() succeeded.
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
