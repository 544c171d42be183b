/*
 * Opens PostgreSQL connections through libpq, runs statements with text parameters and turns the
 * text of the result columns into Qt values. A Connection hands the result of a statement to a
 * Cursor, which owns it, and the Cursor gives out Rows that borrow it, so a Row must be read while
 * its Cursor is open. The number, boolean and date readings fetch the bytes through raw() and pass
 * them to strict checks; text that fails them becomes a pg::Error naming the column. Connection
 * and Cursor free their libpq object in close(), which their destructors also call.
 */
#include "cogilog/pg.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTime>
#include <QTimeZone>

#include <libpq-fe.h>

#include <charconv>
#include <limits>
#include <mutex>
#include <vector>

namespace pg {

// m_utf8 is built from the member m_description, since the parameter has already been moved from.
// This relies on m_description being declared before it in the class. what() points into m_utf8,
// so that text lives as long as the exception.
Error::Error(QString description, QString sqlState)
    : m_description(std::move(description))
    , m_sqlState(std::move(sqlState))
    , m_utf8(m_description.toUtf8())
{ }

namespace {

// libpq's messages end with a line feed; the callers place them inside lines.
QString describe(const char *message)
{
    QString text = QString::fromUtf8(message ? message : "");
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The system's roots as one PEM file: the usual bundle files, else the
// certificates Qt finds in the system store written once to a private file.
QString systemRootCertificatesFile()
{
    // The search runs once per process, and threads that connect at the same time wait for it to
    // finish. The path then stays fixed.
    static std::once_flag once;
    static QString path;
    std::call_once(once, [] {
        const char *candidates[] = {
            "/etc/ssl/certs/ca-certificates.crt", // Debian, Ubuntu
            "/etc/pki/tls/certs/ca-bundle.crt",   // Fedora, RHEL
            "/etc/ssl/ca-bundle.pem",             // openSUSE
            "/etc/ssl/cert.pem",                  // macOS, Alpine, BSD
        };
        for (const char *candidate : candidates) {
            if (QFile::exists(QString::fromUtf8(candidate))) {
                path = QString::fromUtf8(candidate);
                return;
            }
        }
        // Static because QTemporaryFile deletes its file when destroyed: the path must stay
        // readable for later connections. If the file can't be opened, path stays empty.
        static QTemporaryFile bundle;
        if (!bundle.open())
            return;
        for (const QSslCertificate &certificate : QSslConfiguration::systemCaCertificates())
            bundle.write(certificate.toPem());
        // libpq opens the file by its name, so bytes still held in Qt's buffer would be absent
        // from what it reads.
        bundle.flush();
        path = bundle.fileName();
    });
    return path;
}

} // namespace

QString trustedRootCertificatesFile()
{
    const QString fromEnvironment = qEnvironmentVariable("PGSSLROOTCERT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return systemRootCertificatesFile();
}

// ---------------------------------------------------------------- Connection

Connection Connection::open(const ConnectionParameters &p)
{
    // These byte arrays own the text that keys and values point to below, so settings must stay
    // alive and unchanged until PQconnectdbParams returns.
    std::vector<std::pair<QByteArray, QByteArray>> settings = {
        {"host", p.host.toUtf8()},
        {"port", QByteArray::number(p.port)},
        {"dbname", p.database.toUtf8()},
        {"user", p.user.toUtf8()},
        {"password", p.password.toUtf8()},
        {"application_name", p.applicationName.toUtf8()},
        {"client_encoding", "UTF8"},
        // Dates and times in the ISO form the conversions read, whatever the
        // server's own default.
        {"options", "-c datestyle=ISO"},
        {"connect_timeout", QByteArray::number(p.connectTimeoutSeconds)},
        {"sslmode", p.tls ? "verify-full" : "disable"},
        // Nothing from the environment's service files or password files.
        {"passfile", "/dev/null"},
        {"service", ""},
    };
    if (p.tls)
        settings.push_back({"sslrootcert", trustedRootCertificatesFile().toUtf8()});

    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &[key, value] : settings) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    // libpq takes no count: it reads the pairs up to a null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // The final 0 turns off dbname expansion, so a database name holding "=" or a URI is taken as
    // a plain name and can't override the other settings.
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn)
        throw Error(QStringLiteral("mémoire insuffisante pour la connexion"));
    // A failed attempt still returns a PGconn that must be freed. The message belongs to it, so it
    // is copied into the Error before PQfinish.
    if (PQstatus(conn) != CONNECTION_OK) {
        Error error(describe(PQerrorMessage(conn)));
        PQfinish(conn);
        throw error;
    }
    return Connection(conn);
}

Connection::~Connection()
{
    close();
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        // The connection held so far is closed first, or its PGconn would leak. The test above
        // keeps a self-move from closing the connection it is meant to keep.
        close();
        m_conn = std::exchange(other.m_conn, nullptr);
    }
    return *this;
}

bool Connection::usesTLS() const
{
    return m_conn && PQsslInUse(m_conn) == 1;
}

void Connection::close()
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

Cursor Connection::execute(const QString &statement, const QList<Parameter> &parameters)
{
    if (!m_conn)
        throw Error(QStringLiteral("connexion fermée"));
    const QByteArray sql = statement.toUtf8();
    // The pointers borrow from parameters, which outlives the call. A null pointer sends SQL NULL:
    // the parameters 5 and nullopt bind "5" to $1 and NULL to $2.
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const Parameter &parameter : parameters)
        values.push_back(parameter.value() ? parameter.value()->constData() : nullptr);

    // Null types let the server infer each placeholder's type, and lengths aren't needed for text
    // values. The last 0 asks for results in text form, which the parse functions depend on.
    PGresult *result = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr,
                                    values.empty() ? nullptr : values.data(), nullptr, nullptr, 0);
    // Without a result object, the connection is the one place that holds the message.
    if (!result)
        throw Error(describe(PQerrorMessage(m_conn)));
    const ExecStatusType status = PQresultStatus(result);
    // A command that returns no rows is a success and gives a cursor with a row count of 0. Other
    // statuses, an empty statement's included, become errors.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // Both texts belong to the result, so the Error copies them before PQclear. A missing
        // SQLSTATE field comes as a null pointer and gives an empty string.
        Error error(describe(PQresultErrorMessage(result)),
                    QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)));
        PQclear(result);
        throw error;
    }
    return Cursor(result);
}

// Sends the SQL text again at each call. The statement keeps a pointer to its Connection object,
// which must therefore outlive it and stay in place.
Cursor Statement::execute(const QList<Parameter> &parameters)
{
    return m_connection->execute(m_sql, parameters);
}

// -------------------------------------------------------------------- Cursor

Cursor::Cursor(PGresult *result)
    : m_result(result)
    , m_count(PQntuples(result))
{ }

Cursor::~Cursor()
{
    close();
}

Cursor &Cursor::operator=(Cursor &&other) noexcept
{
    if (this != &other) {
        close();
        m_result = std::exchange(other.m_result, nullptr);
        m_next = other.m_next;
        m_count = other.m_count;
    }
    return *this;
}

std::optional<Row> Cursor::next()
{
    // The null test also covers a closed or moved-from cursor.
    if (!m_result || m_next >= m_count)
        return std::nullopt;
    return Row(m_result, m_next++);
}

void Cursor::close()
{
    if (m_result) {
        PQclear(m_result);
        m_result = nullptr;
    }
    // With the counters at 0, rowCount() is 0 after closing and a second close() changes nothing.
    m_next = m_count = 0;
}

// ----------------------------------------------------------------------- Row

int Row::columnCount() const
{
    return PQnfields(m_result);
}

bool Row::isNull(int column) const
{
    // A column outside the row counts as NULL, and the range tests come first so that a bad index
    // never reaches PQgetisnull.
    return column < 0 || column >= columnCount() || PQgetisnull(m_result, m_row, column) == 1;
}

QString Row::columnName(int column) const
{
    const char *name = PQfname(m_result, column);
    return name ? QString::fromUtf8(name) : QString();
}

std::optional<QString> Row::value(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

QByteArray Row::raw(int column) const
{
    // Unlike isNull(), tells a missing column from a NULL one, so that the error says whether the
    // select list or the data is at fault.
    if (column < 0 || column >= columnCount())
        throw Error(QStringLiteral("colonne %1 absente (la ligne en compte %2)").arg(column).arg(columnCount()));
    if (PQgetisnull(m_result, m_row, column) == 1)
        throw Error(QStringLiteral("valeur NULL dans la colonne %1 (%2)").arg(column).arg(columnName(column)));
    return QByteArray(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

void Row::unreadable(int column, const QString &kind) const
{
    // The callers have already read this cell through raw(), so the column exists and is not NULL
    // here.
    const QString shown = QString::fromUtf8(PQgetvalue(m_result, m_row, column));
    throw Error(QStringLiteral("la valeur « %1 » de la colonne %2 (%3) n'est pas %4")
                    .arg(shown)
                    .arg(column)
                    .arg(columnName(column), kind));
}

QString Row::text(int column) const
{
    return QString::fromUtf8(raw(column));
}

qint64 Row::integer(int column) const
{
    if (auto v = parseInteger(raw(column)))
        return *v;
    unreadable(column, QStringLiteral("un nombre entier"));
}

double Row::real(int column) const
{
    if (auto v = parseReal(raw(column)))
        return *v;
    unreadable(column, QStringLiteral("un nombre"));
}

QString Row::decimalText(int column) const
{
    const QByteArray text = raw(column);
    if (isDecimalText(text))
        return QString::fromLatin1(text);
    unreadable(column, QStringLiteral("un nombre décimal"));
}

Decimal Row::decimal(int column) const
{
    const QByteArray text = raw(column);
    // The syntax check comes first, so "1e3" or "NaN" is refused whatever Decimal::fromString
    // would accept. A number that Decimal itself refuses ends in the same error.
    if (isDecimalText(text)) {
        if (auto v = Decimal::fromString(QString::fromLatin1(text)))
            return *v;
    }
    unreadable(column, QStringLiteral("un nombre décimal"));
}

bool Row::boolean(int column) const
{
    if (auto v = parseBoolean(raw(column)))
        return *v;
    unreadable(column, QStringLiteral("un booléen"));
}

QDateTime Row::timestamp(int column) const
{
    if (auto v = parseTimestamp(raw(column)))
        return *v;
    unreadable(column, QStringLiteral("un horodatage"));
}

QDateTime Row::date(int column) const
{
    if (auto v = parseDate(raw(column)))
        return *v;
    unreadable(column, QStringLiteral("une date"));
}

std::optional<QString> Row::optionalText(int column) const
{
    // isNull() is also true for a missing column, so the range is tested again: column 7 of a
    // 3-column row goes on to text(), which throws, instead of passing for a NULL.
    if (isNull(column) && column >= 0 && column < columnCount())
        return std::nullopt;
    return text(column);
}

std::optional<qint64> Row::optionalInteger(int column) const
{
    if (isNull(column) && column >= 0 && column < columnCount())
        return std::nullopt;
    return integer(column);
}

std::optional<Decimal> Row::optionalDecimal(int column) const
{
    if (isNull(column) && column >= 0 && column < columnCount())
        return std::nullopt;
    return decimal(column);
}

// ------------------------------------------------------------ strict readings

std::optional<qint64> parseInteger(const QByteArray &text)
{
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // std::from_chars refuses a leading plus, so it is skipped here. The minus test stops "+-5"
    // from then being read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be used: "12a" stops before the end and gives nothing. So do empty text
    // and a number beyond 64 bits, such as 9223372036854775808.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseReal(const QByteArray &text)
{
    // Shuts out "NaN" and "Infinity", which PostgreSQL can write and std::from_chars would accept.
    // It also refuses empty text, so *begin below is a real character.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number outside the range of a double, such as 1e999, has the right form but gives nothing.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

bool isDecimalText(const QByteArray &text)
{
    // "1.50", "12." and ".5" pass; a lone "." and the exponent form "1e3" don't.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}

std::optional<bool> parseBoolean(const QByteArray &text)
{
    // PostgreSQL writes booleans as "t" and "f" in text results; other spellings, "true" included,
    // give nothing.
    if (text == "t")
        return true;
    if (text == "f")
        return false;
    return std::nullopt;
}

std::optional<QDateTime> parseTimestamp(const QByteArray &text)
{
    // No zone offset is accepted: "2024-01-02 03:04:05+01" gives nothing rather than a time read
    // in the wrong zone.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})[ T]([0-9]{2}):([0-9]{2}):([0-9]{2})(\\.([0-9]{1,6}))?$"));
    const auto match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    int milliseconds = 0;
    // Padding on the right gives the digits their place value: "5" becomes "5000000" and then 500
    // ms. Finer digits are cut, not rounded, so "123956" gives 123 ms.
    if (match.hasCaptured(8))
        milliseconds = (match.captured(8) + QStringLiteral("000000")).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
    // The pattern checks digits alone; this refuses February 30 or hour 24.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(day, time, Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

std::optional<QDateTime> parseDate(const QByteArray &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const auto match = pattern.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    // The day's first instant, which is later than 00:00 where a clock change skips midnight.
    return day.startOfDay();
}

} // namespace pg
