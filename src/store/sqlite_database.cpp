/*
 * Wraps the sqlite3 C API so that failed calls become exceptions and handles are released by
 * destructors. Statement and exec pass their errors through Connection::failure, which records
 * damage and the first failure of an open transaction; ensureUsable reads that state and refuses
 * further work. Transaction counts nesting on the connection, so only the outermost guard sends
 * BEGIN, COMMIT or ROLLBACK. A Connection must outlive the Statements and Transactions that refer
 * to it, and nested guards must end in reverse order.
 */
#include "store/sqlite_database.h"

#include <QStringList>

#include <sqlite3.h>

namespace sqlite {

namespace {

// The connection's message describes its most recent call, so read it before another call on the
// same handle, closing included. Without a handle only the generic text of the code is available.
QString describe(sqlite3 *db, int code)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

Error::Error(int code, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_message(message)
{ }

bool Error::isDamage() const
{
    // Extended result codes keep the primary code in the low byte. For example, 267
    // (SQLITE_CORRUPT_VTAB) & 0xff is 11, which is SQLITE_CORRUPT.
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Connection::Connection(const QString &path)
{
    const QByteArray name = path.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, and a constructor that throws gets no
    // destructor call. Each failure path here therefore closes the handle itself.
    if (rc != SQLITE_OK) {
        const QString message = describe(m_db, rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw Error(rc, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // SQLite may fall back to read-only access on a write-protected file although READWRITE was
    // asked for, so a successful open does not prove that writing is possible.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw Error(SQLITE_READONLY, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
    }
    try {
        // Reading the schema tells a database from any other file, and a
        // database that another process holds locked.
        Statement probe(*this, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        probe.step();
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void Connection::exec(const QString &sql)
{
    ensureUsable();
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The text belongs to SQLite, so it is copied before being freed, and freed before the
        // throw. Freeing null does nothing.
        const QString text = message ? QString::fromUtf8(message) : describe(m_db, rc);
        sqlite3_free(message);
        throw failure(rc, text);
    }
}

Error Connection::failure(int code, const QString &message)
{
    Error error(code, message);
    // The flag is set before the handler runs, so a statement the handler tries on this connection
    // is refused and the handler cannot be entered twice.
    if (error.isDamage() && !m_damaged) {
        m_damaged = true;
        // Closing must not copy the log's pages into a damaged file: the
        // file stays as it was found, the log beside it.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (m_damageHandler)
            m_damageHandler(error);
    }
    // Only the first message is kept, so later refusals name the original cause. Outside a
    // Transaction nothing is recorded and the next statement may run.
    if (m_transactionDepth > 0 && !m_transactionFailure)
        m_transactionFailure = message;
    return error;
}

Error Connection::failure(int code)
{
    return failure(code, describe(m_db, code));
}

void Connection::ensureUsable()
{
    if (m_damaged)
        throw Error(SQLITE_CORRUPT,
                    QStringLiteral("fichier de base endommagé : aucune instruction n'y est plus exécutée"));
    if (m_transactionFailure)
        throw Error(
            SQLITE_ABORT,
            QStringLiteral("transaction abandonnée après l'échec d'une instruction (%1)").arg(*m_transactionFailure));
}

// Calls sqlite3_exec directly because exec() would refuse on a failed or damaged connection. The
// autocommit test skips the ROLLBACK when SQLite has already ended the transaction itself, and the
// result is ignored since this runs from a destructor.
void Connection::rollback()
{
    // Also on a damaged file: the journal brings back the pages as they were.
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::checkIntegrity(bool full)
{
    Statement check(*this, full ? QStringLiteral("PRAGMA integrity_check") : QStringLiteral("PRAGMA quick_check"));
    QStringList problems;
    // A sound file gives the single row "ok". The size is tested first, so with seven problem rows
    // the loop stops after five without another step.
    while (problems.size() < 5 && check.step()) {
        const QString line = check.text(0);
        if (line != QLatin1String("ok"))
            problems.append(line);
    }
    if (!problems.isEmpty())
        throw failure(SQLITE_CORRUPT, QStringLiteral("contrôle d'intégrité : ") + problems.join(QStringLiteral(" ; ")));
}

qint64 Connection::changes() const
{
    return sqlite3_changes64(m_db);
}
qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}
// Asks SQLite rather than the nesting count, so it can be false while a Transaction object is
// alive, after SQLite rolled back by itself.
bool Connection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(connection)
{
    connection.ensureUsable();
    const QByteArray bytes = sql.toUtf8();
    // Only the first statement of the text is compiled, as the tail pointer is not requested;
    // exec() is the way to run several.
    const int rc = sqlite3_prepare_v2(connection.handle(), bytes.constData(), int(bytes.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = describe(connection.handle(), rc);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw connection.failure(rc, message);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

namespace {
// A wrong parameter index, or binding after a step without reset(), also ends here and so fails an
// open transaction.
void check(Connection &connection, int rc)
{
    if (rc != SQLITE_OK)
        throw connection.failure(rc);
}
} // namespace

Statement &Statement::bind(int index, qint64 value)
{
    check(m_connection, sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(m_connection, sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because bytes dies on return. The
    // size counts UTF-8 bytes, not characters. A null QString is bound as empty text; use an empty
    // optional or bindNull for NULL.
    check(m_connection,
          sqlite3_bind_text64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind(int index, const std::optional<QString> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bind(int index, const std::optional<qint64> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bind(int index, const std::optional<double> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    check(m_connection, sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool Statement::step()
{
    // Checked on each step, so a SELECT already under way also stops once the connection is
    // damaged or its transaction has failed. After false, do not step again without reset():
    // SQLite would start the statement over.
    m_connection.ensureUsable();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw m_connection.failure(rc);
}

void Statement::run()
{
    while (step()) { }
}

void Statement::reset()
{
    // The return value only repeats the error of the last step, which step() has thrown already.
    // Resetting keeps old bindings, so they are cleared: a parameter left unbound becomes NULL,
    // not the previous row's value.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
bool Statement::isText(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_TEXT;
}
qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // The text call must come first: it may convert the value to UTF-8, and the byte count then
    // matches that form. The pointer does not outlive the next step, so the data is copied into
    // the QString.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QString::fromUtf8(data, size) : QString();
}

std::optional<QString> Statement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::optional<qint64> Statement::optionalInt64(int column) const
{
    // int64() reads NULL as 0, so the null test is what keeps a stored 0 apart from no value.
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

std::optional<double> Statement::optionalReal(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not midway through the work. The depth rises only afterwards: if BEGIN throws, no destructor
    // runs to lower it again.
    if (m_connection.m_transactionDepth == 0)
        m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_connection.ensureUsable();
    ++m_connection.m_transactionDepth;
}

Transaction::~Transaction()
{
    --m_connection.m_transactionDepth;
    if (m_connection.m_transactionDepth > 0) {
        // An inner part left without its commit: the whole must not commit.
        if (!m_done && !m_connection.m_transactionFailure)
            m_connection.m_transactionFailure = QStringLiteral("une partie de la transaction a échoué");
        return;
    }
    // Also reached when COMMIT itself threw, since m_done is set only after it. Clearing the
    // failure afterwards makes the connection usable for the next transaction; the damage mark
    // stays.
    if (!m_done)
        m_connection.rollback();
    m_connection.m_transactionFailure.reset();
}

void Transaction::commit()
{
    // Refused once any statement of the transaction failed: SQLite may have
    // rolled it back already, and what followed the failure must not stay.
    m_connection.ensureUsable();
    // At depth 2 or more this sends nothing and only marks the inner part as done; its changes
    // last only if the outermost guard commits.
    if (m_connection.m_transactionDepth == 1)
        m_connection.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace sqlite
