#pragma once

// A small owning layer over libpq: connections, statements with bound text
// parameters, row cursors and the column conversions the Cogilog readers use.
// Every failure is a pg::Error carrying a text description (libpq's own text
// for connection and statement failures).

#include "records/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace pg {

class Error : public std::exception {
public:
    explicit Error(QString description, QString sqlState = QString());
    const QString &description() const { return m_description; }
    // The server's SQLSTATE code as libpq reports it in the error's fields
    // (statement failures); empty when there is none, as for every failed
    // connection, whose errors libpq gives as text only.
    const QString &sqlState() const { return m_sqlState; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QString m_sqlState;
    QByteArray m_utf8;
};

// The settings of one connection attempt.
struct ConnectionParameters {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString applicationName;
    // Off: no TLS at all. On: TLS required, the server's certificate checked
    // against the trusted roots and its name against the host.
    bool tls = false;
    // Seconds before an attempt that gets no answer gives up (0: no limit).
    int connectTimeoutSeconds = 0;
};

// The root certificates a TLS connection trusts: the file named by the
// standard PGSSLROOTCERT variable, else the system's bundle.
QString trustedRootCertificatesFile();

// One value bound to a placeholder ($1, $2, ...), sent in text form.
class Parameter {
public:
    Parameter(const QString &text)
        : m_value(text.toUtf8())
    { }
    Parameter(const char *) = delete;
    Parameter(qint64 number)
        : m_value(QByteArray::number(number))
    { }
    Parameter(int number)
        : m_value(QByteArray::number(number))
    { }
    Parameter(std::nullopt_t) { }
    const std::optional<QByteArray> &value() const { return m_value; }

private:
    std::optional<QByteArray> m_value;
};

class Cursor;

// An open connection; closed when destroyed or by close().
class Connection {
public:
    Connection() = default;
    // Connects, or throws Error with libpq's description of the failure.
    static Connection open(const ConnectionParameters &parameters);
    ~Connection();
    Connection(Connection &&other) noexcept
        : m_conn(std::exchange(other.m_conn, nullptr))
    { }
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_conn != nullptr; }
    bool usesTLS() const;
    void close();

    // Runs a statement with its parameters and gives the cursor over its rows.
    Cursor execute(const QString &statement, const QList<Parameter> &parameters = {});

    PGconn *handle() const { return m_conn; }

private:
    explicit Connection(PGconn *conn)
        : m_conn(conn)
    { }
    PGconn *m_conn = nullptr;
};

// A statement's SQL text, prepared against one connection.
class Statement {
public:
    Statement(Connection &connection, QString sql)
        : m_connection(&connection)
        , m_sql(std::move(sql))
    { }
    Cursor execute(const QList<Parameter> &parameters = {});

private:
    Connection *m_connection;
    QString m_sql;
};

// One row of a cursor. Column indexes count from 0. Each conversion throws
// Error on NULL and on text that does not read as the asked type; the
// optional forms give nothing for NULL and still throw on unreadable text.
class Row {
public:
    int columnCount() const;
    bool isNull(int column) const;
    QString columnName(int column) const;
    // The value as the server wrote it, nothing for NULL.
    std::optional<QString> value(int column) const;

    QString text(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // A decimal number in its exact written form (sign, digits, optional
    // fraction), checked but not rounded.
    QString decimalText(int column) const;
    // The same number as an exact Decimal (1.50 equals 1.5).
    Decimal decimal(int column) const;
    bool boolean(int column) const;
    // "yyyy-MM-dd HH:mm:ss[.ffffff]" read in the workstation's time zone.
    QDateTime timestamp(int column) const;
    // "yyyy-MM-dd", midnight in the workstation's time zone.
    QDateTime date(int column) const;

    std::optional<QString> optionalText(int column) const;
    std::optional<qint64> optionalInteger(int column) const;
    std::optional<Decimal> optionalDecimal(int column) const;

private:
    friend class Cursor;
    Row(PGresult *result, int row)
        : m_result(result)
        , m_row(row)
    { }
    QByteArray raw(int column) const; // throws on NULL and on a missing column
    [[noreturn]] void unreadable(int column, const QString &kind) const;
    PGresult *m_result;
    int m_row;
};

// The rows of one executed statement, stepped in order.
class Cursor {
public:
    Cursor() = default;
    ~Cursor();
    Cursor(Cursor &&other) noexcept
        : m_result(std::exchange(other.m_result, nullptr))
        , m_next(other.m_next)
        , m_count(other.m_count)
    { }
    Cursor &operator=(Cursor &&other) noexcept;
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // The next row, or nothing at the end of the rows.
    std::optional<Row> next();
    int rowCount() const { return m_count; }
    void close();

private:
    friend class Connection;
    explicit Cursor(PGresult *result);
    PGresult *m_result = nullptr;
    int m_next = 0;
    int m_count = 0;
};

// The strict readings behind the conversions, for callers that hold text.
std::optional<qint64> parseInteger(const QByteArray &text);
std::optional<double> parseReal(const QByteArray &text);
bool isDecimalText(const QByteArray &text);
std::optional<bool> parseBoolean(const QByteArray &text);
std::optional<QDateTime> parseTimestamp(const QByteArray &text);
std::optional<QDateTime> parseDate(const QByteArray &text);

} // namespace pg
