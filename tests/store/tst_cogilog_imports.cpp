/*
 * Runs the product and client imports from a PostgreSQL test server into a temporary SQLite store,
 * then reads the copies back through the store and compares them with the fixture rows. Before
 * each test, init() plants an outdated row with id 99 in both copies. The two successful imports
 * must make that row disappear, while the refused connection must leave it in place, so the same
 * row shows both replacement and preservation. Console output is captured around the imports, and
 * the failure test reads the log file as well.
 */
#include "cogilog/pg_test_env.h"
#include "platform/console.h"
#include "store/database_manager.h"
#include "store_test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace store_test;

// The Cogilog imports against the fixture database of the test server.
class TestCogilogImports : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir because members are destroyed in reverse order: the store goes before
    // the temporary directory it was opened with.
    std::unique_ptr<DatabaseManager> m_store;

private slots:
    void init()
    {
        PGTEST_REQUIRE_SERVICE();
        m_store = openTestStore(m_dir);
        QVERIFY(m_store->isOpen());
        // OR REPLACE lets the outdated rows be planted even when id 99 is already taken. The
        // statement names no columns, so its values must follow the column order of both tables.
        exec(*m_store,
             QStringLiteral("INSERT OR REPLACE INTO produits_cogilog VALUES (99, 'Ancien', 'OLD', NULL, 1, 1, NULL);"
                            "INSERT OR REPLACE INTO clients_cogilog VALUES (99, 'Ancien', NULL, NULL, '', 'OLD');"));
    }
    void cleanup() { m_store.reset(); }

    void productsFromTheConfiguredServer()
    {
        console::Capture capture;
        const CogilogImportResult result = m_store->importProduitsCogilog(pgtest::settings(), store_test::logger());
        QVERIFY2(result.succeeded, qPrintable(result.error));
        // Every product is known to the copy, the one without a price too.
        QCOMPARE(result.rowsWritten, 11);
        QCOMPARE(result.rowsRejected, 0);
        const QStringList lines = capture.lines();
        QCOMPARE(lines.first(), QStringLiteral("🔍 Début de l'importation des produits Cogilog..."));
        QCOMPARE(lines.last(), QStringLiteral("✅ Produits Cogilog importés en SQLite."));
        // A rejected row would print its own line with this prefix, so none may appear when
        // rowsRejected is 0.
        QCOMPARE(lines.filter(QStringLiteral("❌ Erreur d'insertion SQLite : ")).size(), 0);

        const auto rows = m_store->readProduitsCogilog();
        QVERIFY(rows);
        QCOMPARE(rows->size(), 11);
        QCOMPARE(rows->first(),
                 (StoredProduitCogilog{1, QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"), QStringLiteral("VR-CDR75"),
                                       1, 12.5, 24, QStringLiteral("Rouge fruité, 14 % vol.")}));
        QList<qint64> ids;
        for (const StoredProduitCogilog &p : *rows) {
            ids.append(p.id);
            // Product 4 has a price but no code, id_gtprod or description. Missing values must
            // come back as nullopt, not as an empty string or zero.
            if (p.id == 4) {
                QCOMPARE(p.code, std::nullopt);
                QCOMPARE(p.idGtprod, std::nullopt);
                QCOMPARE(p.description, std::nullopt);
                QCOMPARE(p.prix, std::optional<double>(7.5));
            }
            // A fractional quantity shows that the stock stays a real number; an integer
            // conversion would turn 2.5 into 2.
            if (p.id == 5)
                QCOMPARE(p.stockqte, std::optional<double>(2.5));
            if (p.id == 6) {
                QCOMPARE(p.code, std::optional<QString>(QStringLiteral("BON-CADEAU")));
                QCOMPARE(p.prix, std::nullopt);
            }
            // The code is CONF'AB;\1 once the C++ escape is resolved. The quote, semicolon and
            // backslash must reach SQLite as plain text.
            if (p.id == 7)
                QCOMPARE(p.code, std::optional<QString>(QStringLiteral("CONF'AB;\\1")));
        }
        QVERIFY(ids.contains(6));   // NULL price
        QVERIFY(!ids.contains(99)); // the old copy is replaced
    }

    void clientsFromTheConfiguredServer()
    {
        console::Capture capture;
        const CogilogImportResult result = m_store->importClientsCogilog(pgtest::settings(), store_test::logger());
        QVERIFY2(result.succeeded, qPrintable(result.error));
        // The client without nom2 is kept with an empty name.
        QCOMPARE(result.rowsRejected, 0);
        QCOMPARE(result.rowsWritten, 7);
        const QStringList lines = capture.lines();
        // The whole list is compared: unlike the product import, this one prints no opening line.
        QCOMPARE(lines, QStringList{QStringLiteral("✅ Clients Cogilog importés en SQLite avec le champ code.")});

        const auto rows = m_store->readClientsCogilog();
        QVERIFY(rows);
        QCOMPARE(rows->size(), result.rowsWritten);
        QHash<qint64, StoredClientCogilog> byID;
        for (const StoredClientCogilog &c : *rows)
            byID.insert(c.id, c);
        // Qt treats null and empty strings as equal here, so this checks that the name is empty,
        // not that it is null.
        QCOMPARE(byID[5].nom, QString());
        QVERIFY(!byID.contains(99));
        QCOMPARE(byID[1],
                 (StoredClientCogilog{1, QStringLiteral("Dupont Jean"), QStringLiteral("jean.dupont@example.fr"),
                                      QStringLiteral("01 23 45 67 89"),
                                      QStringLiteral("12, rue de la Paix, Bâtiment A, 75002, Paris"),
                                      QStringLiteral("CLI001")}));
        // An empty address part keeps its separators, hence the two commas in a row.
        QCOMPARE(byID[2].adresse, std::optional<QString>(QStringLiteral("3 bis, , 69001, Lyon")));
        QCOMPARE(byID[2].telephone, std::nullopt);
        // An optional holding an empty string differs from nullopt: client 3 has an empty address,
        // not a missing one.
        QCOMPARE(byID[3].adresse, std::optional<QString>(QString()));
        QCOMPARE(byID[4].code, QStringLiteral("DUR'AND;\\X"));
    }

    void failedConnectionKeepsTheCopies()
    {
        // The wrong password doubles as a marker: it is searched for below in the first error line
        // and in the log, where it must not appear.
        const AppSettingsSnapshot wrong = pgtest::settings(pgtest::host(), QStringLiteral("mauvais-mot-de-passe"));
        console::Capture capture;
        const qint64 mark = logMark();
        const CogilogImportResult products = m_store->importProduitsCogilog(wrong, store_test::logger());
        const CogilogImportResult clients = m_store->importClientsCogilog(wrong, store_test::logger());
        QVERIFY(!products.succeeded);
        QVERIFY(!clients.succeeded);
        const QStringList lines = capture.lines();
        // Three lines for two imports: the product import announces itself before it fails, the
        // client import prints just its error.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("🔍 Début de l'importation des produits Cogilog..."));
        QVERIFY(lines[1].startsWith(QStringLiteral("❌ Erreur PostgreSQL : ")));
        QVERIFY(lines[2].startsWith(QStringLiteral("❌ Erreur PostgreSQL : ")));
        QVERIFY(!lines[1].contains(QStringLiteral("mauvais-mot-de-passe")));
        // The connection's diagnosis and the store's failures reach the store's log.
        const QString log = logSince(mark);
        QVERIFY2(log.contains(QStringLiteral("[ERROR] [CONN_FAILED]")), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("[ERROR] ❌ Erreur PostgreSQL : ")), 2);
        QVERIFY(!log.contains(QStringLiteral("mauvais-mot-de-passe")));
        // Row 99 is still the sole content, so a failed connection must not have emptied the copy
        // beforehand.
        QCOMPARE(column(*m_store, QStringLiteral("SELECT id FROM produits_cogilog")),
                 QStringList({QStringLiteral("99")}));
        QCOMPARE(column(*m_store, QStringLiteral("SELECT id FROM clients_cogilog")),
                 QStringList({QStringLiteral("99")}));
    }
};

QTEST_GUILESS_MAIN(TestCogilogImports)
#include "tst_cogilog_imports.moc"
