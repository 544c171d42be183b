#pragma once

#include "store/store_repository.h"
#include "store/store_rows.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

struct pg_conn;
struct AppSettingsSnapshot;
class FileLogger;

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

// The copies of the Cogilog product and client tables (produits_cogilog,
// clients_cogilog). Each import replaces the whole copy in one transaction:
// the old rows are deleted and the new ones written together, and a failed
// connection or read leaves the old rows in place. Callers therefore need not
// empty the copy first (doing so would lose it on a failed import).
class CogilogCopies : public StoreRepository {
public:
    CogilogCopies(StoreFile &file, const StoreShops &shops)
        : StoreRepository(file, shops)
    { }

    // Connect with the given copy of the settings (address, password), the
    // connection's diagnosis going to the logger.
    CogilogImportResult importProduitsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger);
    CogilogImportResult importClientsCogilog(const AppSettingsSnapshot &cogilog, FileLogger &logger);
    // The same from any source of rows in the column order of the Cogilog
    // queries (products: id, nom, code, id_gtprod, prix, stockqte, ptexte6;
    // clients: id, code, nom2, email, tel1, num, voie, compad1, cp, ville).
    CogilogImportResult importProduitsCogilog(CogilogRowSource &source);
    CogilogImportResult importClientsCogilog(CogilogRowSource &source);

    void deleteAllProduitsCogilog();
    void deleteAllClientsCogilog();
    QList<StoredClient> fetchClientsCogilog();
    // Whole copies in ascending id; nothing (and error set) when the store
    // is closed or the read fails.
    std::optional<QList<StoredProduitCogilog>> readProduitsCogilog(QString *error = nullptr);
    std::optional<QList<StoredClientCogilog>> readClientsCogilog(QString *error = nullptr);
};
