#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

struct pg_conn;

// One row of a Cogilog query as the PostgreSQL client hands it over: every
// value as text, absent for NULL.
using CogilogTextRow = QList<std::optional<QString>>;

// A failed read of the Cogilog rows (lost connection, failed query).
class CogilogReadError : public std::runtime_error {
public:
    explicit CogilogReadError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The rows an import writes into the store, one at a time.
class CogilogRowSource {
public:
    virtual ~CogilogRowSource() = default;
    // The next row, or false after the last one. Throws CogilogReadError.
    virtual bool next(CogilogTextRow &row) = 0;
};

// Streams the rows of one query on an open PostgreSQL connection, one row at
// a time (the whole table is never held in memory). The connection stays the
// caller's.
class PostgresRowSource : public CogilogRowSource {
public:
    // Sends the query; throws CogilogReadError when it cannot be sent.
    PostgresRowSource(pg_conn *connection, const QString &query);
    ~PostgresRowSource() override;
    PostgresRowSource(const PostgresRowSource &) = delete;
    PostgresRowSource &operator=(const PostgresRowSource &) = delete;

    bool next(CogilogTextRow &row) override;

private:
    void drain();
    pg_conn *m_connection;
    bool m_done = false;
};

// Conversions of the text values (the whole text must convert).
std::optional<qint64> cogilogInteger(const std::optional<QString> &value);
std::optional<double> cogilogReal(const std::optional<QString> &value);
// The client address: the parts that are present, joined with ", ".
QString cogilogAddress(const QList<std::optional<QString>> &parts);
