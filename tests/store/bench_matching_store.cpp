// Throughput of the matching store's batch writes, beside a bare sqlite3 loop
// inserting the same rows in one transaction.
//
//   bench_matching_store [rows]      (default 100000)
//
// Exits with 1 when a store path writes fewer than 100,000 rows per second.

#include "platform/console.h"
#include "records/product.h"
#include "store/database_manager.h"
#include "store/store_cogilog_import.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

// A path exactly at this rate still passes, so 100,000 rows may take one second at most.
constexpr double requiredRowsPerSecond = 100000;

struct Timing {
    double seconds = 0;
};

// Creates the table in a file of its own, inserts the rows with one prepared statement and returns
// the seconds from BEGIN to the end of COMMIT. Opening the file and creating the table are not
// timed. value() gives the text of a cell, and isNumber() tells which columns are bound as
// numbers.
double bareLoop(const QString &path, const char *create, const char *insert, int rows, int columns,
                const std::function<QByteArray(int row, int column)> &value,
                const std::function<bool(int column)> &isNumber)
{
    // The values are prepared before the clock starts.
    QList<QList<QByteArray>> data(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            data[r].append(value(r, c));
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, create, nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    // Without an explicit transaction SQLite would commit after each insert, and the loop would
    // measure commits instead of inserts.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Taken by reference on purpose: SQLITE_STATIC makes SQLite read these bytes in place,
            // so they must stay where they are until the row has been stepped.
            const QByteArray &v = data[r][c];
            // Columns count from 0 here but SQLite parameters from 1, so column 0 goes to ?1. Ids
            // are bound as doubles too; an INTEGER column turns 1.0 back into 1.
            if (isNumber(c))
                sqlite3_bind_double(stmt, c + 1, v.toDouble());
            else
                sqlite3_bind_text(stmt, c + 1, v.constData(), int(v.size()), SQLITE_STATIC);
        }
        sqlite3_step(stmt);
        // A stepped statement must be reset before it can take the values of the next row.
        sqlite3_reset(stmt);
    }
    // The statement has to be finalized before sqlite3_close(), which refuses to close a
    // connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the cost of making the transaction durable counts as well.
    const double seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    return seconds;
}

// Builds all its rows in the constructor, before the caller starts its clock, so the timed import
// only copies them out.
class GeneratedRows : public CogilogRowSource {
public:
    explicit GeneratedRows(int rows)
    {
        m_rows.reserve(rows);
        // Row 1000, for example, gets code CODE-1000, family 7 (1000 % 7 is 6, plus 1), price
        // 0.50, stock 0 and no description.
        for (int i = 1; i <= rows; ++i)
            m_rows.append({QString::number(i), QStringLiteral("Produit Cogilog numéro %1").arg(i),
                           QStringLiteral("CODE-%1").arg(i), QString::number(i % 7 + 1),
                           QString::number(i % 1000) + QStringLiteral(".50"), QString::number(i % 50), std::nullopt});
    }
    bool next(CogilogTextRow &row) override
    {
        // At the end the caller's row is left as it was; only the return value tells that there
        // are no more.
        if (m_next >= m_rows.size())
            return false;
        row = m_rows[m_next++];
        return true;
    }

private:
    QList<CogilogTextRow> m_rows;
    qsizetype m_next = 0;
};

// Prints both timings and tells whether the store was fast enough. The ratio is store time over
// bare time: 0.5 s against 0.25 s prints 2.00, and 100,000 rows in 0.5 s are 200,000 rows/s, which
// passes.
bool report(const char *what, int rows, double store, double bare)
{
    const double rate = rows / store;
    std::printf("%-34s %8d rows  store %.3f s (%.0f rows/s)  bare sqlite3 %.3f s (%.0f rows/s)  ratio %.2f\n", what,
                rows, store, rate, bare, rows / bare, store / bare);
    return rate >= requiredRowsPerSecond;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A text that atoi cannot read gives 0, which is raised to 1, so there is at least one row to
    // time.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    WooStoreConfiguration shop;
    shop.id = QStringLiteral("bench-shop");
    bool ok = true;

    // Shop products.
    {
        QList<ProduitsWoo> products;
        products.reserve(rows);
        for (int i = 1; i <= rows; ++i) {
            ProduitsWoo p;
            p.id = i;
            p.name = QStringLiteral("Produit de la boutique numéro %1").arg(i);
            p.sku = QStringLiteral("SKU-%1").arg(i);
            p.price = QString::number(i % 1000) + QStringLiteral(".90");
            p.stock_quantity = i % 40;
            products.append(p);
        }
        // Both statements in the create text are run by one sqlite3_exec. The unique index is what
        // lets INSERT OR REPLACE recognise a row it already has, and its upkeep is part of the
        // bare time.
        const double bare = bareLoop(
            dir.filePath(QStringLiteral("bare-products.sqlite")),
            "CREATE TABLE produits_woocommerce (store_id TEXT NOT NULL, id INTEGER NOT NULL, nom TEXT NOT NULL, code "
            "TEXT, "
            "prix REAL NOT NULL, stockqte REAL NOT NULL, description TEXT);"
            "CREATE UNIQUE INDEX idx ON produits_woocommerce (store_id, id);",
            "INSERT OR REPLACE INTO produits_woocommerce VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL)", rows, 6,
            [&](int r, int c) -> QByteArray {
                const ProduitsWoo &p = products[r];
                switch (c) {
                case 0:
                    return shop.id.toUtf8();
                case 1:
                    return QByteArray::number(p.id);
                case 2:
                    return p.name->toUtf8();
                case 3:
                    return p.sku->toUtf8();
                case 4:
                    return p.price.toUtf8();
                default:
                    // Column 5, the stock. The optional can be dereferenced because the loop above
                    // gave each product a quantity.
                    return QByteArray::number(*p.stock_quantity);
                }
            },
            [](int c) { return c == 1 || c >= 4; });
        // The store is opened on its own file before the clock starts, so the time to set it up is
        // left out.
        DatabaseManager store(dir.filePath(QStringLiteral("store-products.sqlite")));
        QElapsedTimer timer;
        timer.start();
        const bool saved = store.saveProduitsWoo(products, shop);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // A failed save or a wrong row count skips the report and fails the run. The earlier ok
        // comes last, so a failure in another part does not keep this report from being printed.
        ok = saved && store.countProduitsWoo(shop) == rows
            && report("shop products (saveProduitsWoo)", rows, seconds, bare) && ok;
    }

    // Cogilog products.
    {
        GeneratedRows source(rows);
        const double bare = bareLoop(
            dir.filePath(QStringLiteral("bare-cogilog.sqlite")),
            "CREATE TABLE produits_cogilog (id INTEGER NOT NULL PRIMARY KEY, nom TEXT NOT NULL, code TEXT, id_gtprod "
            "INTEGER, prix REAL NOT NULL, stockqte REAL NOT NULL, description TEXT);",
            "INSERT OR REPLACE INTO produits_cogilog VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL)", rows, 6,
            [](int r, int c) -> QByteArray {
                // The loop counts rows from 0 while GeneratedRows numbers from 1, so row 0 becomes
                // product 1 and both sides write the same values.
                const int i = r + 1;
                switch (c) {
                case 0:
                    return QByteArray::number(i);
                case 1:
                    return QStringLiteral("Produit Cogilog numéro %1").arg(i).toUtf8();
                case 2:
                    return "CODE-" + QByteArray::number(i);
                case 3:
                    return QByteArray::number(i % 7 + 1);
                case 4:
                    return QByteArray::number(i % 1000) + ".50";
                default:
                    return QByteArray::number(i % 50);
                }
            },
            [](int c) { return c == 0 || c >= 3; });
        DatabaseManager store(dir.filePath(QStringLiteral("store-cogilog.sqlite")));
        // Collects the lines the import writes to the console, so they do not mix with the report.
        console::Capture quiet;
        QElapsedTimer timer;
        timer.start();
        const CogilogImportResult result = store.importProduitsCogilog(source);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The generated ids are all different and well formed, so a single refused row makes the
        // counts differ and fails the run.
        ok = result.succeeded && result.rowsWritten == rows
            && report("Cogilog products (import path)", rows, seconds, bare) && ok;
    }
    return ok ? 0 : 1;
}
