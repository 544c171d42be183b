/*
 * Checks how the SQLite store opens, creates, migrates and locates its file, and how it behaves
 * when it can't. The tests prepare files through a raw connection, let the store open them, then
 * inspect the result with SQL, the captured console and the log. Several tests open the same file
 * repeatedly, since what a second start keeps or repeats matters as much as the first. The
 * configured shops are global to the tests and decide the scope given to migrated rows, so they
 * must be set before a store is opened.
 */
#include "app/file_logger.h"
#include "platform/console.h"
#include "platform/run.h"
#include "store/database_manager.h"
#include "store_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "records/woo_customer.h"

using namespace store_test;

namespace {

// A single-shop file: the WooCommerce and match tables have no store_id. Product 5 is matched
// twice, first with 50 and then with 51, and the order of those inserts decides which match the
// migration must keep. Product 6 has a NULL code and zero price and stock, so the copy has to tell
// missing from zero.
const char *legacyLayout = R"(
CREATE TABLE clients_woocommerce (id INTEGER PRIMARY KEY, nom TEXT NOT NULL, email TEXT, telephone TEXT, adresse TEXT);
INSERT INTO clients_woocommerce VALUES (1, 'Alice', 'a@example.com', NULL, NULL);
CREATE TABLE clients_rapproches (id_woocommerce INTEGER NOT NULL, id_cogilog INTEGER NOT NULL);
INSERT INTO clients_rapproches VALUES (1, 10);
CREATE TABLE clients_cogilog (id INTEGER PRIMARY KEY AUTOINCREMENT, nom TEXT NOT NULL, email TEXT, telephone TEXT, adresse TEXT, code TEXT NOT NULL);
INSERT INTO clients_cogilog VALUES (10, 'ALICE', NULL, NULL, NULL, 'C10');
CREATE TABLE produits_woocommerce (id INTEGER PRIMARY KEY, nom TEXT NOT NULL, code TEXT, prix REAL NOT NULL, stockqte REAL NOT NULL, description TEXT);
INSERT INTO produits_woocommerce VALUES (5, 'Tasse', 'TAS', 12.5, 3, 'bleue'), (6, 'Bol', NULL, 0, 0, NULL);
CREATE TABLE produits_rapproches (id_woo INTEGER NOT NULL, nom_woo TEXT NOT NULL, code_woo TEXT, prix_woo REAL NOT NULL, id_cogilog INTEGER NOT NULL, nom_cogilog TEXT NOT NULL, code_cogilog TEXT, prix_cogilog REAL NOT NULL);
INSERT INTO produits_rapproches VALUES (5, 'Tasse', 'TAS', 12.5, 50, 'TASSE', 'P50', 10.0), (6, 'Bol', NULL, 0, 52, 'BOL', NULL, 2.0), (5, 'Tasse', 'TAS', 12.5, 51, 'TASSE XL', 'P51', 11.0);
CREATE TABLE produits_cogilog (id INTEGER PRIMARY KEY, nom TEXT NOT NULL, code TEXT, id_gtprod INTEGER, prix REAL NOT NULL, stockqte REAL NOT NULL, description TEXT);
INSERT INTO produits_cogilog VALUES (50, 'TASSE', 'P50', NULL, 10.0, 4, NULL);
)";

// Returns the log lines that mention the shop migration, whatever their level. The logger is
// flushed first so that the file on disk holds what was just logged. The log goes on growing from
// one test to the next, so callers take a count beforehand and look at what was added.
QStringList logLines()
{
    store_test::logger().flush();
    const auto path = store_test::logger().logPath();
    if (!path)
        return {};
    QStringList out;
    const QString text = QString::fromUtf8(readFile(*path));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &l : lines)
        if (l.contains(QStringLiteral("Migration multi-boutiques")))
            out.append(l);
    return out;
}

// The raw connection goes out of scope on return, before the caller opens the file through the
// store.
bool makeLegacyDatabase(const QString &path)
{
    RawDatabase raw(path);
    return raw.exec(legacyLayout);
}

} // namespace

class TestDatabaseManager : public QObject {
    Q_OBJECT

private slots:
    // The shop list outlives a test, so it is emptied first; tests that need a shop set their own.
    void init() { setShops({}); }

    void freshFileGetsEveryTableAndIndex()
    {
        QTemporaryDir dir;
        TestStore store(dir.filePath(QStringLiteral("t.sqlite")));
        QVERIFY(store.isOpen());
        // The filter leaves out SQLite's internal tables, such as sqlite_sequence, which appears
        // as soon as a table uses AUTOINCREMENT.
        QCOMPARE(column(store,
                        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%' ORDER BY name")),
                 QStringList({QStringLiteral("clients_cogilog"), QStringLiteral("clients_rapproches"),
                              QStringLiteral("clients_rapproches_ignores"), QStringLiteral("clients_woocommerce"),
                              QStringLiteral("produits_cogilog"), QStringLiteral("produits_rapproches"),
                              QStringLiteral("produits_rapproches_ignores"), QStringLiteral("produits_woocommerce")}));
        // Indexes that SQLite creates itself for keys are named sqlite_autoindex_..., so the idx_
        // prefix selects the ones declared by the store.
        QCOMPARE(column(store,
                        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' "
                                       "ORDER BY name")),
                 QStringList({QStringLiteral("idx_clients_rapproches_ignores_store_woo_cogilog"),
                              QStringLiteral("idx_clients_rapproches_store_id_id_woocommerce"),
                              QStringLiteral("idx_clients_woocommerce_store_id_id"),
                              QStringLiteral("idx_produits_rapproches_ignores_store_woo_cogilog"),
                              QStringLiteral("idx_produits_rapproches_store_id_id_woo"),
                              QStringLiteral("idx_produits_woocommerce_store_id_id")}));
        // Column order, types and NOT NULL of one table of each shape.
        QCOMPARE(column(store,
                        QStringLiteral("SELECT name || ' ' || type || ' ' || \"notnull\" FROM "
                                       "pragma_table_info('produits_rapproches')")),
                 QStringList({QStringLiteral("store_id TEXT 1"), QStringLiteral("id_woo INTEGER 1"),
                              QStringLiteral("nom_woo TEXT 1"), QStringLiteral("code_woo TEXT 0"),
                              QStringLiteral("prix_woo REAL 1"), QStringLiteral("id_cogilog INTEGER 1"),
                              QStringLiteral("nom_cogilog TEXT 1"), QStringLiteral("code_cogilog TEXT 0"),
                              QStringLiteral("prix_cogilog REAL 1")}));
        // prix and stockqte accept NULL here, although the older layout declared them NOT NULL.
        // The product import relies on this to keep a product without a price. The last number of
        // each entry is the primary key position.
        QCOMPARE(column(store,
                        QStringLiteral("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM "
                                       "pragma_table_info('produits_cogilog')")),
                 QStringList({QStringLiteral("id INTEGER 1 1"), QStringLiteral("nom TEXT 1 0"),
                              QStringLiteral("code TEXT 0 0"), QStringLiteral("id_gtprod INTEGER 0 0"),
                              QStringLiteral("prix REAL 0 0"), QStringLiteral("stockqte REAL 0 0"),
                              QStringLiteral("description TEXT 0 0")}));
    }

    // The inner block destroys the first store, so the second opening is a real restart on the
    // same file. The Cogilog clients are gone after it, while the Cogilog products and the shop
    // products are still there.
    void everyStartEmptiesClientCopyAndKeepsProductCopy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.sqlite"));
        {
            TestStore store(path);
            exec(store, QStringLiteral("INSERT INTO clients_cogilog VALUES (1, 'A', NULL, NULL, '', 'C1')"));
            exec(store, QStringLiteral("INSERT INTO produits_cogilog VALUES (1, 'P', NULL, NULL, 1, 1, NULL)"));
            exec(store, QStringLiteral("INSERT INTO produits_woocommerce VALUES ('s', 1, 'W', NULL, 1, 1, NULL)"));
        }
        TestStore again(path);
        QCOMPARE(scalar(again, QStringLiteral("SELECT COUNT(*) FROM clients_cogilog")), 0);
        QCOMPARE(scalar(again, QStringLiteral("SELECT COUNT(*) FROM produits_cogilog")), 1);
        QCOMPARE(scalar(again, QStringLiteral("SELECT COUNT(*) FROM produits_woocommerce")), 1);
    }

    // The scope column is the store_id that migrated products and matches must carry. With no shop
    // to attribute them to, they go under legacy-default.
    void migrationFromSingleShopLayout_data()
    {
        QTest::addColumn<QList<WooStoreConfiguration>>("stores");
        QTest::addColumn<QString>("scope");
        QTest::newRow("active shop") << QList<WooStoreConfiguration>{shop(QStringLiteral("shop-1"))}
                                     << QStringLiteral("shop-1");
        QTest::newRow("no shop") << QList<WooStoreConfiguration>{} << QStringLiteral("legacy-default");
        // The quote would end an SQL literal early if the id were pasted unescaped into the
        // migration's statements.
        QTest::newRow("quote in id") << QList<WooStoreConfiguration>{shop(QStringLiteral("bou'tique"))}
                                     << QStringLiteral("bou'tique");
        // A configured shop with an empty id counts as no shop: its rows must not be stored under
        // an empty scope.
        QTest::newRow("empty id") << QList<WooStoreConfiguration>{shop(QString(), QStringLiteral("https://a.example"))}
                                  << QStringLiteral("legacy-default");
    }

    // Opens a single-shop file once to migrate it and once more to show that the migration doesn't
    // repeat. Client rows and client matches are dropped, whereas products and product matches are
    // carried over under the expected scope.
    void migrationFromSingleShopLayout()
    {
        QFETCH(QList<WooStoreConfiguration>, stores);
        QFETCH(QString, scope);
        setShops(stores);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.sqlite"));
        QVERIFY(makeLegacyDatabase(path));
        // Taken before the store opens, because earlier data rows have already written migration
        // lines to the same log.
        const qsizetype before = logLines().size();

        {
            TestStore store(path);
            QVERIFY(store.isOpen());
            // The older file holds one row in each of these two tables, so zero means they were
            // emptied, not that there was nothing to copy.
            QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM clients_woocommerce")), 0);
            QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM clients_rapproches")), 0);
            // In SQL, joining text with NULL gives NULL for the whole row, so nullable columns go
            // through ifnull. REAL columns print with a decimal part: the stock of 3 reads as 3.0.
            QCOMPARE(column(store,
                            QStringLiteral("SELECT store_id || '|' || id || '|' || nom || '|' || "
                                           "ifnull(code, 'NULL') || '|' || prix || '|' || stockqte || '|' || "
                                           "ifnull(description, 'NULL') FROM produits_woocommerce ORDER BY id")),
                     QStringList({scope + QStringLiteral("|5|Tasse|TAS|12.5|3.0|bleue"),
                                  scope + QStringLiteral("|6|Bol|NULL|0.0|0.0|NULL")}));
            // One shop product matched twice in the older layout keeps its later match.
            QCOMPARE(column(store,
                            QStringLiteral("SELECT store_id || '|' || id_woo || '|' || id_cogilog || '|' || "
                                           "ifnull(code_cogilog, 'NULL') FROM produits_rapproches ORDER BY id_woo")),
                     QStringList({scope + QStringLiteral("|5|51|P51"), scope + QStringLiteral("|6|52|NULL")}));
            QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM produits_cogilog")), 1);
            // The migration must not leave behind any table or index with a name ending in
            // _legacy.
            QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_legacy'")), 0);
            QCOMPARE(scalar(store,
                            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE "
                                           "'idx_%'")),
                     6);
        }
        // Skips the lines counted earlier and keeps those of this opening. Their order is checked
        // too: the two client tables are reset before the two product tables are migrated.
        const QStringList lines = logLines().mid(before);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].endsWith(
            QStringLiteral("[INFO] Migration multi-boutiques: réinitialisation de la table clients_woocommerce.")));
        QVERIFY(lines[1].endsWith(
            QStringLiteral("[INFO] Migration multi-boutiques: réinitialisation de la table clients_rapproches.")));
        QVERIFY(lines[2].endsWith(
            QStringLiteral("[INFO] Migration multi-boutiques: produits_woocommerce migree avec un scope boutique.")));
        QVERIFY(lines[3].endsWith(
            QStringLiteral("[INFO] Migration multi-boutiques: produits_rapproches migree avec un scope boutique.")));

        // A second start finds the shop-scoped layout and migrates nothing.
        {
            TestStore store(path);
            QVERIFY(store.isOpen());
            QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM produits_woocommerce")), 2);
        }
        // Still four more than before the first start, so the second opening logged no migration.
        QCOMPARE(logLines().size(), before + 4);
    }

    // Covers a file that already has store_id but lacks nom_cle_invite. The column must be added
    // in place without losing rows, and then filled when a guest is saved.
    void guestKeyColumnAddedToShopScopedFile()
    {
        // A shop-scoped file from before the guests' invoice name was kept.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("scoped.sqlite"));
        {
            RawDatabase raw(path);
            QVERIFY(
                raw.exec("CREATE TABLE clients_woocommerce (store_id TEXT NOT NULL, id INTEGER NOT NULL, nom TEXT NOT "
                         "NULL, email TEXT, telephone TEXT, adresse TEXT);"
                         "INSERT INTO clients_woocommerce VALUES ('s', -7, 'Yann Le Goff', 'g@x.fr', '06', NULL);"));
        }
        // The first pass adds the missing column; the second opens a file that already has it and
        // must neither fail nor change the row. The old guest keeps NULL, as its key was not
        // recorded when it was saved.
        for (int start = 0; start < 2; ++start) {
            TestStore store(path);
            QVERIFY(store.isOpen());
            QCOMPARE(column(store,
                            QStringLiteral("SELECT id || '|' || nom || '|' || ifnull(nom_cle_invite, 'NULL') FROM "
                                           "clients_woocommerce")),
                     QStringList{QStringLiteral("-7|Yann Le Goff|NULL")});
        }
        TestStore store(path);
        WooCustomer guest;
        guest.id = -8;
        guest.first_name = QStringLiteral("Anne");
        guest.last_name = QStringLiteral(" ");
        guest.billing.company = QStringLiteral("Ateliers Réunis");
        // Both customers carry the same names and company and differ just in their id, so the
        // different outcomes below come from the id: -8 is a guest, 8 an account.
        WooCustomer account = guest;
        account.id = 8;
        store.saveClientWoo(guest, shop(QStringLiteral("s")));
        store.saveClientWoo(account, shop(QStringLiteral("s")));
        // The last name is a lone space, and the key stored for guest -8 is the billing company.
        // Account 8 gets NULL, and row -7 is not filled in by saving other customers.
        QCOMPARE(
            column(store,
                   QStringLiteral("SELECT id || '|' || ifnull(nom_cle_invite, 'NULL') FROM clients_woocommerce "
                                  "ORDER BY id")),
            QStringList({QStringLiteral("-8|Ateliers Réunis"), QStringLiteral("-7|NULL"), QStringLiteral("8|NULL")}));
    }

    // Makes the migration fail part-way and checks that the file ends up as it began, with its
    // row, its name and its old columns.
    void failedMigrationLeavesTheDatabaseAsItWas()
    {
        // An older products table without the description column: its copy
        // fails. The table must keep its rows under its own name.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.sqlite"));
        {
            RawDatabase raw(path);
            QVERIFY(raw.exec("CREATE TABLE produits_woocommerce (id INTEGER PRIMARY KEY, nom TEXT NOT NULL, code TEXT, "
                             "prix REAL NOT NULL, stockqte REAL NOT NULL);"
                             "INSERT INTO produits_woocommerce VALUES (7, 'Vase', 'V', 3, 1);"));
        }
        // Started before the store is built, because the message is printed while the constructor
        // runs.
        console::Capture capture;
        const qsizetype before = logLines().size();
        TestStore store(path);
        QVERIFY(!store.isOpen());
        QVERIFY(capture.contains(QStringLiteral("Erreur lors de l'initialisation de la base SQLite: ")));
        // The flush makes the error line readable from the file before it is searched.
        store_test::logger().flush();
        const QString log = QString::fromUtf8(readFile(*store_test::logger().logPath()));
        QVERIFY(log.contains(
            QStringLiteral("[ERROR] Migration multi-boutiques: échec pour la table produits_woocommerce")));
        QCOMPARE(logLines().size(), before + 1); // the ERROR line only: no INFO line for the failed copy

        // The store has no usable connection after the failure, so the file is inspected through a
        // separate one.
        RawDatabase raw(path);
        sqlite3_stmt *stmt = nullptr;
        // One query gives three counts. The row of product 7 must remain (1), no renamed table may
        // be left (0), and the table must not have gained a store_id column (0).
        QCOMPARE(sqlite3_prepare_v2(raw.handle(),
                                    "SELECT (SELECT COUNT(*) FROM produits_woocommerce), (SELECT COUNT(*) FROM "
                                    "sqlite_master WHERE name LIKE '%legacy%'), (SELECT COUNT(*) FROM "
                                    "pragma_table_info('produits_woocommerce') WHERE name = 'store_id')",
                                    -1, &stmt, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(stmt, 0), 1);
        QCOMPARE(sqlite3_column_int(stmt, 1), 0);
        QCOMPARE(sqlite3_column_int(stmt, 2), 0);
        // SQLite refuses to close a connection that still has unfinalized statements, so this
        // comes before the raw connection goes out of scope.
        sqlite3_finalize(stmt);
    }

    // Three ways for an opening to fail: content that isn't SQLite, a file that can't be written,
    // and a file held by another connection.
    void unusableFileLeavesStoreAbsent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("read-only") << QStringLiteral("readonly");
        QTest::newRow("locked by another connection") << QStringLiteral("locked");
    }

    // Whatever the cause, the store must report itself closed, print one line, leave the file's
    // bytes unchanged and still answer calls without failing.
    void unusableFileLeavesStoreAbsent()
    {
        QFETCH(QString, kind);
        // A shop is active so that the calls below meet a closed store, not the separate refusal
        // for a missing shop.
        setShops({shop(QStringLiteral("s1"))});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.sqlite"));
        QString openPath = path;
        // Declared outside the branches because the lock must last until after the store has tried
        // to open the file.
        std::unique_ptr<RawDatabase> holder;
        if (kind == QLatin1String("garbage")) {
            // The text is 39 bytes long and repeated 200 times, 7800 bytes in all. That is well
            // beyond SQLite's 100-byte file header, so the file is rejected for its content and
            // not for being too short.
            QVERIFY(writeFile(path, QByteArray("this is not a database, just some text\n").repeated(200)));
        } else {
            // The single-shop layout calls for a migration, so an opening that can't write has
            // work it is unable to do.
            QVERIFY(makeLegacyDatabase(path));
            if (kind == QLatin1String("readonly")) {
                // A file the system only lets us read (the tests may run as
                // root, whom file modes do not stop).
                openPath = QStringLiteral("file:%1?mode=ro").arg(path);
            } else {
                holder = std::make_unique<RawDatabase>(path);
                // The transaction is left open on purpose: it holds the exclusive lock, and its
                // insert is not meant to be kept.
                QVERIFY(holder->exec(
                    "BEGIN EXCLUSIVE; INSERT INTO produits_cogilog VALUES (51, 'X', NULL, NULL, 1, 1, NULL);"));
            }
        }
        // The reference for the comparison further down, taken before the store touches the file.
        const QByteArray bytes = readFile(path);

        console::Capture capture;
        TestStore store(openPath);
        QVERIFY(!store.isOpen());
        QVERIFY(capture.lines().size() == 1);
        QVERIFY(
            capture.lines().first().startsWith(QStringLiteral("Erreur lors de l'initialisation de la base SQLite: ")));
        // Closing the connection rolls back its uncommitted insert, so the file can be compared
        // with the bytes read earlier.
        holder.reset();
        QCOMPARE(readFile(path), bytes);

        // The closed store answers with empty values and fails nobody.
        capture.clear();
        // In the read-only and locked cases the file does hold a match for product 5 with Cogilog
        // product 50. The empty answers therefore come from the store being closed, not from
        // missing rows.
        QCOMPARE(store.countProduitsWoo(), 0);
        QCOMPARE(store.countClientMatches(), 0);
        QVERIFY(!store.matchedProduitCogilogID(5));
        QVERIFY(!store.isProductMatchIgnored(QStringLiteral("s1"), 1, 2));
        QVERIFY(store.storeIDsLinkedToProduitCogilog(50).isEmpty());
        // With no database these deletions do nothing and print nothing, as the empty capture
        // below confirms.
        store.deleteProduitsWoo();
        store.deleteProductMatches();
        store.deleteClientIgnores();
        QVERIFY(capture.lines().isEmpty());
    }

    // Walks through the three situations in turn: just the former file, both files, and neither.
    // Each step depends on the files left by the one before.
    void fileLocationTakesOverTheFormerFile()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        const QString former = QDir(documents).filePath(QStringLiteral("tavelin.sqlite"));
        QCOMPARE(DatabaseManager::legacyDatabaseURL(), former);
        // Different contents for the three files show that each lands under its own suffix. The
        // -wal file can hold committed changes not yet in the main file, so a move that left it
        // behind could lose data.
        QVERIFY(writeFile(former, "main"));
        QVERIFY(writeFile(former + QStringLiteral("-wal"), "wal"));
        QVERIFY(writeFile(former + QStringLiteral("-shm"), "shm"));

        QString error;
        const auto file = DatabaseManager::databaseFileURL(&error);
        QVERIFY2(file, qPrintable(error));
        const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                     .filePath(QStringLiteral("Tavelin/tavelin.sqlite"));
        QCOMPARE(*file, expected);
        QCOMPARE(readFile(expected), QByteArray("main"));
        QCOMPARE(readFile(expected + QStringLiteral("-wal")), QByteArray("wal"));
        QCOMPARE(readFile(expected + QStringLiteral("-shm")), QByteArray("shm"));
        // The former file has to be gone: it is moved, not copied. Otherwise the next call would
        // find two databases.
        QVERIFY(!QFileInfo::exists(former));
        QVERIFY(!QFileInfo::exists(former + QStringLiteral("-wal")));

        // Both present: the new one is used, the former one left alone.
        QVERIFY(writeFile(former, "other"));
        const auto again = DatabaseManager::databaseFileURL(&error);
        QCOMPARE(*again, expected);
        QCOMPARE(readFile(expected), QByteArray("main"));
        QCOMPARE(readFile(former), QByteArray("other"));
        // Clears both places for the last case. It also matters to the next test, which opens a
        // real database at this location and could not use a file containing the text "main".
        QFile::remove(former);
        QVERIFY(QFile::remove(expected));
        QFile::remove(expected + QStringLiteral("-wal"));
        QFile::remove(expected + QStringLiteral("-shm"));

        // Nothing anywhere: the new location, no file yet.
        const auto fresh = DatabaseManager::databaseFileURL(&error);
        QCOMPARE(*fresh, expected);
        // The call settles the path and makes sure its folder exists, but creates no database
        // file; that is left to the opening.
        QVERIFY(!QFileInfo::exists(expected));
        QVERIFY(QFileInfo(expected).dir().exists());
    }

    // Eight threads ask for the shared store at once and must all receive the same object,
    // whichever of them gets there first.
    void sharedInstanceIsOneStoreInTheDataFolder()
    {
        std::vector<std::thread> threads;
        // Sized in advance so that each thread writes to its own element: nothing is reallocated
        // and no lock is needed.
        std::vector<DatabaseManager *> seen(8, nullptr);
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&seen, i] { seen[size_t(i)] = &DatabaseManager::shared(); });
        // Joining comes before the reads, since it guarantees that the pointers written by the
        // threads are visible here.
        for (auto &t : threads)
            t.join();
        for (DatabaseManager *m : seen)
            QCOMPARE(m, seen.front());
        DatabaseManager &store = DatabaseManager::shared();
        QVERIFY(store.isOpen());
        // A QObject belongs to the thread that creates it unless it is moved. The store must
        // belong to the application's main thread even if a worker asked for it first, because
        // that worker has already ended.
        QCOMPARE(store.thread(), QCoreApplication::instance()->thread());
        QCOMPARE(store.databasePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                     .filePath(QStringLiteral("Tavelin/tavelin.sqlite")));
        QVERIFY(QFileInfo::exists(store.databasePath()));
    }

    // Store failures reach the console and the store's log file as "ERROR".
    void failuresAreLoggedAsErrors()
    {
        setShops({});
        QTemporaryDir dir;
        TestStore store(dir.filePath(QStringLiteral("e.sqlite")));
        // Marks the current end of the log, so that logSince() returns what these calls add and
        // not the output of earlier tests.
        const qint64 mark = logMark();
        console::Capture capture;
        store.deleteProduitsWoo(); // no active shop
        // With the table gone, the count below meets a genuine SQL error.
        exec(store, QStringLiteral("DROP TABLE produits_woocommerce"));
        // The shop is passed explicitly because none is active; without it the call would not get
        // as far as the query. A failed count answers 0.
        QCOMPARE(store.countProduitsWoo(shop(QStringLiteral("s1"))), 0);
        const QString line1 =
            QStringLiteral("❌ Impossible de supprimer les produits WooCommerce sans boutique active.");
        QCOMPARE(capture.lines().size(), 2);
        QCOMPARE(capture.lines().at(0), line1);
        QVERIFY(
            capture.lines().at(1).startsWith(QStringLiteral("❌ Erreur lors du comptage des produits WooCommerce : ")));
        const QString log = logSince(mark);
        // The closing newline in the search makes sure the log holds the complete console line and
        // not just its beginning.
        QVERIFY2(log.contains(QStringLiteral("[ERROR] ") + line1 + QLatin1Char('\n')), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("[ERROR] ") + capture.lines().at(1) + QLatin1Char('\n')));
        // Without a logger, the console alone.
        DatabaseManager quiet(dir.filePath(QStringLiteral("q.sqlite")));
        // Cleared so that the list compared below contains the output of the second store alone.
        capture.clear();
        const qint64 second = logMark();
        quiet.deleteProduitsWoo();
        QCOMPARE(capture.lines(), QStringList{line1});
        // The same failure that the first store logged adds nothing to the log here, although the
        // console line is identical.
        QCOMPARE(logSince(second), QString());
    }
};

QTEST_GUILESS_MAIN(TestDatabaseManager)
#include "tst_database_manager.moc"
