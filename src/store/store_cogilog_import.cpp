/*
 * Fills the SQLite copies of the Cogilog products and clients from PostgreSQL queries, and reads
 * or empties those copies. An import connects, wraps the running query in a PostgresRowSource and
 * gives it to replaceCopy(), which pulls text rows in chunks, lets a lambda for the table check
 * and bind each one into a temporary staging table, then swaps the staged rows in. Cells stay text
 * or NULL until that lambda converts them. A bad row is reported, counted and left out, while a
 * failed read or a failing store ends the import with the old copy in place.
 */
#include "store/store_cogilog_import.h"

#include "app/app_settings.h"
#include "app/file_logger.h"
#include "cogilog/connexion.h"
#include "cogilog/requetes.h"
#include "platform/console.h"

#include <libpq-fe.h>

#include <atomic>

using sqlite::Statement;

// ---------------------------------------------------------------------------
// Reading the rows

PostgresRowSource::PostgresRowSource(pg_conn *connection, const QString &query)
    : m_connection(connection)
{
    // This only sends the query; the rows are fetched by next(). The connection is borrowed, so it
    // has to outlive this object.
    if (PQsendQuery(m_connection, query.toUtf8().constData()) != 1)
        throw CogilogReadError(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    // libpq accepts single-row mode only between sending the query and the first PQgetResult().
    // Without it the whole result would be gathered in memory before the first row came out. The
    // query is already under way here, and the destructor does not run when a constructor throws,
    // hence the explicit drain().
    if (PQsetSingleRowMode(m_connection) != 1) {
        drain();
        throw CogilogReadError(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    }
}

PostgresRowSource::~PostgresRowSource()
{
    // An import that stops early, for instance on a store error, leaves rows unread; they are
    // consumed here so that the connection is free again.
    drain();
}

void PostgresRowSource::drain()
{
    // Every result of the query must be read before the connection is used
    // again or closed cleanly.
    while (PGresult *result = PQgetResult(m_connection))
        PQclear(result);
    m_done = true;
}

// Waits for the next row and gives one entry per column, NULL as an empty optional, so that NULL
// and empty text stay distinct. Returns false at the end and on later calls, as m_done is then
// set. The server can fail after some rows were delivered, so what was read is complete only once
// false has come back.
bool PostgresRowSource::next(CogilogTextRow &row)
{
    if (m_done)
        return false;
    PGresult *result = PQgetResult(m_connection);
    if (!result) {
        m_done = true;
        return false;
    }
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_SINGLE_TUPLE) {
        const int columns = PQnfields(result);
        row.clear();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, 0, c))
                row.append(std::nullopt);
            else
                row.append(QString::fromUtf8(PQgetvalue(result, 0, c), PQgetlength(result, 0, c)));
        }
        PQclear(result);
        return true;
    }
    if (status == PGRES_TUPLES_OK) {
        // The end of the rows; the final empty result.
        PQclear(result);
        drain();
        return false;
    }
    // The text belongs to the result, so it is copied before PQclear() frees it. The connection's
    // own message stands in when the result has none.
    const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    drain();
    throw CogilogReadError(message.isEmpty() ? QString::fromUtf8(PQerrorMessage(m_connection)).trimmed() : message);
}

// ---------------------------------------------------------------------------
// Conversions

std::optional<qint64> cogilogInteger(const std::optional<QString> &value)
{
    // NULL and empty text both give nothing here; a caller that must tell them apart looks at the
    // value itself.
    if (!value || value->isEmpty())
        return std::nullopt;
    // Only ASCII digits after an optional sign get through. toLongLong() alone would also take
    // surrounding spaces, so " 12" is turned down here, as is "12.0".
    for (qsizetype i = 0; i < value->size(); ++i) {
        const QChar c = value->at(i);
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    // Catches what the character check lets by: a lone "-", and numbers outside 64 bits such as
    // 9223372036854775808.
    bool ok = false;
    const qint64 n = value->toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<double> cogilogReal(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return decimalFromText(*value);
}

QString cogilogAddress(const QList<std::optional<QString>> &parts)
{
    // Only NULL parts are skipped: "A", NULL, "B" gives "A, B", whereas an empty text keeps its
    // place, so "A", "", "B" gives "A, , B". With every part NULL the address is empty.
    QStringList present;
    for (const auto &p : parts)
        if (p)
            present.append(*p);
    return present.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Writing the copies

namespace {

const QString postgresErrorText = QStringLiteral("❌ Erreur PostgreSQL : ");

QString nullColumn(const char *column)
{
    return QStringLiteral("valeur NULL dans la colonne %1").arg(QLatin1String(column));
}

QString badValue(const char *column, const std::optional<QString> &value)
{
    // Both texts go through one arg() call, so a "%2" inside the value is printed as it is and not
    // taken for the column's place.
    return QStringLiteral("valeur « %1 » illisible dans la colonne %2")
        .arg(value.value_or(QString()), QLatin1String(column));
}

// A column the row cannot do without: its integer, or nothing with the
// problem set.
std::optional<qint64> requiredInteger(const std::optional<QString> &value, const char *column, QString &problem)
{
    // problem is written only on failure and tells a NULL from an unreadable text; empty text
    // counts as unreadable.
    const auto number = cogilogInteger(value);
    if (!number)
        problem = value ? badValue(column, value) : nullColumn(column);
    return number;
}

// A column the row may lack: nothing inside when it is NULL, nothing at all
// (with the problem set) when it holds something that is not a number.
std::optional<std::optional<double>> optionalReal(const std::optional<QString> &value, const char *column,
                                                  QString &problem)
{
    // The outer optional says whether the cell is acceptable, the inner one whether it holds a
    // number. NULL gives a set outer with an empty inner, which is stored as NULL; a text that
    // decimalFromText() cannot read gives an empty outer, and the row is rejected.
    if (!value)
        return std::optional<double>();
    const auto number = cogilogReal(value);
    if (!number) {
        problem = badValue(column, value);
        return std::nullopt;
    }
    return std::optional<double>(*number);
}

bool requiredText(const std::optional<QString> &value, const char *column, QString &problem)
{
    // Only NULL fails; an empty text is accepted.
    if (!value)
        problem = nullColumn(column);
    return value.has_value();
}

// What differs between the two imports apart from the binding. insert keeps a %1 for the staging
// table, whose name is known only once replaceCopy() runs, and rowError is the start of a line
// that the problem's text completes.
struct ImportTexts {
    QString table;
    QString insert;
    QString rowError;
    QString done;
    // The number of columns a row of the query has.
    qsizetype columns;
};

} // namespace

// Rows are read outside the store's lock, in chunks, into a staging table of
// the connection; the copy is then replaced in one transaction. A failed read
// leaves the copy as it was, readers never see a partly filled copy, and no
// store caller waits on the Cogilog server.
template <typename BindRow>
static CogilogImportResult replaceCopy(StoreFile &store, CogilogRowSource &source, const ImportTexts &texts,
                                       BindRow bindRow)
{
    constexpr int chunkSize = 2000;
    // Numbers the staging tables so that two imports of one table do not collide. A static in a
    // template exists once per instantiation, and each caller passes its own lambda type, so
    // products and clients count separately; the table's name inside the staging name keeps those
    // apart.
    static std::atomic<int> imports{0};
    const QString staging = QStringLiteral("temp.\"import_%1_%2\"").arg(texts.table).arg(++imports);
    CogilogImportResult result;

    // Some failure paths get here with their own access still in scope, so store.access() has to
    // allow nesting on one thread. Their transaction and statement are already gone by then, being
    // local to the try block that was left, so the DROP runs outside that transaction.
    const auto dropStaging = [&] {
        auto access = store.access();
        if (access.db()) {
            try {
                access.db()->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(staging));
            } catch (const sqlite::Error &) {
                // Temporary tables end with the connection anyway.
            }
        }
    };
    // The one way out once the staging table may exist. It reports 0 rows written whatever had
    // been staged, since none of it reached the copy, but keeps the count of rejected rows.
    const auto fail = [&](const QString &line, const QString &error) {
        dropStaging();
        store.reportFailure(line + error);
        return CogilogImportResult{false, 0, result.rowsRejected, error};
    };

    {
        auto access = store.access();
        if (!access.db()) {
            store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
            return CogilogImportResult{false, 0, 0, QStringLiteral("Base SQLite non disponible")};
        }
        try {
            // WHERE 0 takes the columns without any row. CREATE TABLE AS carries over no primary
            // key or other constraint, so two rows with one id can both be staged and are settled
            // in the final copy.
            access.db()->exec(
                QStringLiteral("CREATE TEMP TABLE %1 AS SELECT * FROM main.%2 WHERE 0").arg(staging, texts.table));
        } catch (const sqlite::Error &e) {
            return fail(texts.rowError, e.message());
        }
    }

    QList<CogilogTextRow> chunk;
    chunk.reserve(chunkSize);
    bool more = true;
    // The size is tested before next() is called; the other way round, a full chunk would fetch
    // one more row and lose it. With 4500 rows the passes hold 2000, 2000 and 500, and the last
    // one ends the loop because next() has set more to false.
    while (more) {
        chunk.clear();
        try {
            CogilogTextRow row;
            while (chunk.size() < chunkSize && (more = source.next(row)))
                chunk.append(row);
        } catch (const CogilogReadError &e) {
            return fail(postgresErrorText, e.message());
        }
        // Reached when the query gave no rows, or when their number is an exact multiple of the
        // chunk size: after 4000 rows, the third pass reads nothing.
        if (chunk.isEmpty())
            break;
        auto access = store.access();
        if (!access.db())
            return fail(texts.rowError, QStringLiteral("Base SQLite non disponible"));
        try {
            // One transaction per chunk spares a commit for each row. Chunks committed before a
            // later failure do no harm, as they are only in the staging table.
            sqlite::Transaction transaction(*access.db());
            sqlite::Statement insert(*access.db(), texts.insert.arg(staging));
            for (const CogilogTextRow &row : std::as_const(chunk)) {
                QString problem;
                // Checked before bindRow, which indexes the row without looking at its size. A
                // longer row is accepted and its extra cells are ignored.
                const bool complete = row.size() >= texts.columns;
                if (!complete)
                    problem = QStringLiteral("ligne incomplète");
                if (!complete || !bindRow(insert, row, problem)) {
                    store.reportFailure(texts.rowError + problem);
                    ++result.rowsRejected;
                    // The statement is reused for the next row. A rejected row leaves no values
                    // behind in it, because the lambdas bind only after all their checks have
                    // passed.
                    insert.reset();
                    continue;
                }
                // The staging table has no constraint: a failed insert is the
                // store failing (a full disk, a damaged file), which ends the
                // import with the copy as it was.
                insert.step();
                // Counts staged rows, so two rows with one id count as 2 although a single one
                // remains in the copy.
                ++result.rowsWritten;
                insert.reset();
            }
            transaction.commit();
        } catch (const sqlite::Error &e) {
            return fail(texts.rowError, e.message());
        }
    }

    {
        auto access = store.access();
        if (!access.db())
            return fail(texts.rowError, QStringLiteral("Base SQLite non disponible"));
        try {
            sqlite::Transaction transaction(*access.db());
            // Emptying and refilling share this transaction, so an error in between brings the old
            // rows back. Rows that are no longer in Cogilog disappear this way, and so do those
            // rejected above. A query that returned no rows leaves the copy empty and still counts
            // as a success.
            access.db()->exec(QStringLiteral("DELETE FROM main.%1").arg(texts.table));
            // In reading order, so that of two rows with one id the last one stays.
            access.db()->exec(QStringLiteral("INSERT OR REPLACE INTO main.%1 SELECT * FROM %2 ORDER BY rowid")
                                  .arg(texts.table, staging));
            access.db()->exec(QStringLiteral("DROP TABLE %1").arg(staging));
            transaction.commit();
        } catch (const sqlite::Error &e) {
            return fail(texts.rowError, e.message());
        }
    }
    // Rejected rows do not make the import fail: the caller finds them in rowsRejected, and the
    // log entry is raised to the error level.
    result.succeeded = true;
    console::print(texts.done);
    if (FileLogger *logger = store.logger())
        logger->log(result.rowsRejected == 0 ? LogLevel::Info : LogLevel::Error,
                    QStringLiteral("Copie Cogilog %1 : %2 lignes écrites, %3 ignorées")
                        .arg(texts.table)
                        .arg(result.rowsWritten)
                        .arg(result.rowsRejected));
    return result;
}

CogilogImportResult CogilogCopies::importProduitsCogilog(CogilogRowSource &source)
{
    // The last value, 7, is the number of cells the lambda below reads, row[0] to row[6]; it has
    // to grow with any further column.
    const ImportTexts texts{store_tables::produitsCogilog,
                            QStringLiteral("INSERT INTO %1 (id, nom, code, id_gtprod, prix, stockqte, description) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                            QStringLiteral("❌ Erreur d'insertion SQLite : "),
                            QStringLiteral("✅ Produits Cogilog importés en SQLite."), 7};
    // A product is known by its id; the diagnosis reads its code and name.
    // A NULL name is an empty one, and a product without price or stock is
    // kept without them.
    return replaceCopy(m_file, source, texts,
                       [](sqlite::Statement &insert, const CogilogTextRow &row, QString &problem) {
                           const auto id = requiredInteger(row[0], "id", problem);
                           if (!id)
                               return false;
                           // A NULL here is kept as NULL, but a text that is not an integer, the
                           // empty one included, rejects the whole row instead of losing the value
                           // unnoticed.
                           std::optional<qint64> gtprod;
                           if (row[3]) {
                               gtprod = cogilogInteger(row[3]);
                               if (!gtprod) {
                                   problem = badValue("id_gtprod", row[3]);
                                   return false;
                               }
                           }
                           // Tests the outer optional only: a NULL price passes and is bound below
                           // as NULL through *prix.
                           const auto prix = optionalReal(row[4], "prix", problem);
                           if (!prix)
                               return false;
                           const auto stock = optionalReal(row[5], "stockqte", problem);
                           if (!stock)
                               return false;
                           insert.bind(1, *id)
                               .bind(2, row[1].value_or(QString()))
                               .bind(3, row[2])
                               .bind(4, gtprod)
                               .bind(5, *prix)
                               .bind(6, *stock)
                               .bind(7, row[6]);
                           return true;
                       });
}

CogilogImportResult CogilogCopies::importClientsCogilog(CogilogRowSource &source)
{
    // The query's order is not the insert's: the code arrives second, in row[1], and is bound last
    // as ?6, while row[5] to row[9] are joined into the single address. Ten cells are therefore
    // needed for six columns.
    const ImportTexts texts{store_tables::clientsCogilog,
                            QStringLiteral("INSERT INTO %1 (id, nom, email, telephone, adresse, code) "
                                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                            QStringLiteral("❌ Erreur lors de l'extraction des valeurs : "),
                            QStringLiteral("✅ Clients Cogilog importés en SQLite avec le champ code."), 10};
    return replaceCopy(m_file, source, texts,
                       [](sqlite::Statement &insert, const CogilogTextRow &row, QString &problem) {
                           // A client is known by its id and its code; a NULL name is an empty one.
                           const auto id = requiredInteger(row[0], "id", problem);
                           if (!id || !requiredText(row[1], "code", problem))
                               return false;
                           const QString address = cogilogAddress({row[5], row[6], row[7], row[8], row[9]});
                           insert.bind(1, *id)
                               .bind(2, row[2].value_or(QString()))
                               .bind(3, row[3])
                               .bind(4, row[4])
                               .bind(5, address)
                               .bind(6, *row[1]);
                           return true;
                       });
}

void CogilogCopies::deleteAllProduitsCogilog()
{
    auto access = m_file.connection();
    if (!access)
        return;
    try {
        // changes() gives the count of the latest statement, so it is read before anything else
        // runs on this connection.
        access.db()->exec(QStringLiteral("DELETE FROM produits_cogilog"));
        console::print(QStringLiteral("🗑️ ") + QString::number(access.db()->changes())
                       + QStringLiteral(" produits Cogilog supprimés de la base SQLite."));
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("❌ Erreur lors de la suppression des produits Cogilog : ") + e.message());
    }
}

// ---------------------------------------------------------------------------
// From the Cogilog database

namespace {

// Connects like every other Cogilog read (the settings' server, TLS first)
// and streams the query's rows into the copy.
template <typename Import>
CogilogImportResult importFromCogilog(StoreFile &store, const AppSettingsSnapshot &cogilog, FileLogger &logger,
                                      const QString &query, Import import)
{
    // Failures are reported at the level where they occur: a refused connection in the outer
    // catch, a query that cannot be sent in the inner one, and errors while reading rows inside
    // replaceCopy(), which returns them as a failed result.
    try {
        pg::Connection connection = connecterCogilog(cogilog, logger);
        std::optional<PostgresRowSource> source;
        try {
            source.emplace(connection.handle(), query);
        } catch (const CogilogReadError &e) {
            store.reportFailure(postgresErrorText + e.message());
            return CogilogImportResult{false, 0, 0, e.message()};
        }
        CogilogImportResult result = import(*source);
        // The source goes first because its destructor still reads from the connection. On an
        // exception the order holds as well, since source is declared after connection and so
        // destroyed before it.
        source.reset();
        connection.close();
        return result;
    } catch (const ConnexionError &e) {
        store.reportFailure(postgresErrorText + e.message);
        return CogilogImportResult{false, 0, 0, e.message};
    }
}

} // namespace

CogilogImportResult CogilogCopies::importProduitsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger)
{
    console::print(QStringLiteral("🔍 Début de l'importation des produits Cogilog..."));
    // The lambda picks the overload that takes a row source; this one only supplies the query and
    // the connection.
    return importFromCogilog(m_file, cogilog, logger, requetes_cogilog::produits,
                             [this](CogilogRowSource &source) { return importProduitsCogilog(source); });
}

CogilogImportResult CogilogCopies::importClientsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger)
{
    return importFromCogilog(m_file, cogilog, logger, requetes_cogilog::clients,
                             [this](CogilogRowSource &source) { return importClientsCogilog(source); });
}

// ---------------------------------------------------------------------------
// Reading and emptying the copies

void CogilogCopies::deleteAllClientsCogilog()
{
    auto access = m_file.connection();
    if (!access)
        return;
    try {
        access.db()->exec(QStringLiteral("DELETE FROM clients_cogilog"));
        console::print(QStringLiteral("🗑️ ") + QString::number(access.db()->changes())
                       + QStringLiteral(" clients Cogilog supprimés de la base SQLite."));
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("Erreur lors de la suppression des clients Cogilog: ") + e.message());
    }
}

QList<StoredClient> CogilogCopies::fetchClientsCogilog()
{
    // An empty list can mean an empty table or a failure, which is only reported; an error halfway
    // also drops the rows already read. readClientsCogilog() returns an optional and can give an
    // error text instead.
    auto access = m_file.connection();
    if (!access) {
        reportFailure(QStringLiteral("❌ Erreur : Base de données non disponible"));
        return {};
    }
    try {
        Statement select(*access.db(),
                         QStringLiteral("SELECT id, nom, email, telephone, adresse FROM clients_cogilog ORDER BY id"));
        QList<StoredClient> rows;
        while (select.step())
            rows.append({select.int64(0), select.text(1), select.optionalText(2), select.optionalText(3),
                         select.optionalText(4)});
        return rows;
    } catch (const sqlite::Error &e) {
        reportFailure(QStringLiteral("❌ Erreur lors de la récupération des clients Cogilog : ") + e.message());
        return {};
    }
}

std::optional<QList<StoredProduitCogilog>> CogilogCopies::readProduitsCogilog(QString *error)
{
    // The column numbers in the second lambda follow the SELECT list, so the two change together.
    // The first lambda binds nothing, as the query has no parameter.
    return readRows<StoredProduitCogilog>(
        QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, description FROM "
                       "produits_cogilog ORDER BY id"),
        [](Statement &) {},
        [](const Statement &row) {
            return StoredProduitCogilog{row.int64(0),         row.text(1),         row.optionalText(2),
                                        row.optionalInt64(3), row.optionalReal(4), row.optionalReal(5),
                                        row.optionalText(6)};
        },
        error);
}

std::optional<QList<StoredClientCogilog>> CogilogCopies::readClientsCogilog(QString *error)
{
    return readRows<StoredClientCogilog>(
        QStringLiteral("SELECT id, nom, email, telephone, adresse, code FROM clients_cogilog ORDER BY id"),
        [](Statement &) {},
        [](const Statement &row) {
            // The code is read as plain text, not as an optional, because the import rejects
            // clients whose code is NULL. The other texts except the name may be NULL.
            return StoredClientCogilog{row.int64(0),        row.text(1),         row.optionalText(2),
                                       row.optionalText(3), row.optionalText(4), row.text(5)};
        },
        error);
}
