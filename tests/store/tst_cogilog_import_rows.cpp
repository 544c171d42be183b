/*
 * Feeds the store's Cogilog imports with rows from memory and checks the copies they leave, the
 * counts in the result and the lines written to the console. Each test starts on a store whose
 * product and client copies hold one old row, id 99, which tells a replaced copy from a kept one.
 * The sources hand over one row per call to next(); they return false at the end, or throw to play
 * a lost connection. Checks on temp.sqlite_master make sure that no staging table stays behind.
 */
#include "platform/console.h"
#include "store/database_manager.h"
#include "store/store_cogilog_import.h"
#include "store_test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace store_test;

namespace {

// Gives a column that has a value. t("") is an empty text and not a missing one; the address tests
// rely on that difference.
std::optional<QString> t(const char *s)
{
    return QString::fromUtf8(s);
}
// A column without a value, as a database NULL would arrive.
const std::optional<QString> null;

// Rows handed over as the PostgreSQL client would; fails after failAfter rows
// when it is set.
class ListSource : public CogilogRowSource {
public:
    // With the default of -1 the source never fails and simply ends after its last row.
    ListSource(QList<CogilogTextRow> rows, int failAfter = -1)
        : m_rows(std::move(rows))
        , m_failAfter(failAfter)
    { }
    bool next(CogilogTextRow &row) override
    {
        // Checked before the end of the list, so failAfter may equal the number of rows: with one
        // row and failAfter 1, the first call gives the row and the second throws instead of
        // reporting the end.
        if (m_failAfter >= 0 && m_next == m_failAfter)
            throw CogilogReadError(QStringLiteral("server closed the connection unexpectedly"));
        if (m_next >= m_rows.size())
            return false;
        row = m_rows[m_next++];
        return true;
    }

private:
    QList<CogilogTextRow> m_rows;
    int m_failAfter;
    int m_next = 0;
};

// Builds a product row in the column order the import expects: id, name, code, family, price,
// stock, text. A null id pointer becomes a missing id.
CogilogTextRow product(const char *id, std::optional<QString> nom, std::optional<QString> code,
                       std::optional<QString> gtprod, std::optional<QString> prix, std::optional<QString> stock,
                       std::optional<QString> texte)
{
    return {id ? t(id) : std::nullopt, nom, code, gtprod, prix, stock, texte};
}

} // namespace

// The writing side of the Cogilog imports, fed without PostgreSQL.
class TestCogilogImportRows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Closed after each test and opened anew before the next. It is declared after the folder, so
    // it is also destroyed before the folder is removed.
    std::unique_ptr<DatabaseManager> m_store;

private slots:
    void init()
    {
        // The file is named after the running test function and data row, so tests sharing the
        // folder do not meet each other's rows.
        m_store = openTestStore(m_dir);
        QVERIFY(m_store->isOpen());
        // The row with id 99 in both copies. A successful import must remove it, a failed one must
        // leave it, and the deletion test counts it.
        exec(*m_store,
             QStringLiteral("INSERT OR REPLACE INTO produits_cogilog VALUES (99, 'Ancien', 'OLD', NULL, 1, 1, NULL);"
                            "INSERT INTO clients_cogilog VALUES (99, 'Ancien', NULL, NULL, '', 'OLD');"));
    }
    void cleanup() { m_store.reset(); }

    void productRowsReplaceTheCopy()
    {
        ListSource source({
            product("1", t("Vin"), t("VR"), t("1"), t("12.50"), t("24"), t("Rouge")),
            product("4", t("Tire-bouchon"), null, null, t("7.5"), t("15"), null),
            product("6", t("Bon cadeau"), t("BON"), t("4"), null, t("1"), null),     // no price: kept
            product("7", t("Sel"), t("SEL"), t("2"), t("4,20"), t("2.5"), null),     // unreadable price
            product("8", null, t("X"), null, t("1"), null, null),                    // no name, no stock: kept
            product(nullptr, t("Sans id"), t("Y"), null, t("1"), t("1"), null),      // no id
            product("1", t("Vin rouge"), t("VR2"), t("1"), t("13"), t("2.5"), null), // same id: the last one stays
        });
        // Must exist before the import runs, since the lines are written during that call.
        console::Capture capture;
        const CogilogImportResult result = m_store->importProduitsCogilog(source);
        QVERIFY(result.succeeded);
        // Seven rows go in and two are refused. Both rows with id 1 count as written although the
        // second replaces the first, which is why five writes leave only four products below.
        QCOMPARE(result.rowsWritten, 5);
        QCOMPARE(result.rowsRejected, 2);
        const QStringList lines = capture.lines();
        // One line for each refused row, in the order of the source, and then the closing line.
        // Refused rows do not stop the import from succeeding.
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(lines[i].startsWith(QStringLiteral("❌ Erreur d'insertion SQLite : ")), qPrintable(lines[i]));
        // The message names the column at fault: the price "4,20" of product 7 comes first, the
        // missing id second.
        QVERIFY(lines[0].contains(QStringLiteral("prix")));
        QVERIFY(lines[1].contains(QStringLiteral("id")));
        QCOMPARE(lines[2], QStringLiteral("✅ Produits Cogilog importés en SQLite."));

        const auto rows = m_store->readProduitsCogilog();
        QVERIFY(rows);
        QCOMPARE(rows->size(), 4);
        // Name, code, price and stock all come from the second row with id 1, and its missing text
        // replaces "Rouge". Nothing of the first row is merged in.
        QCOMPARE(
            rows->at(0),
            (StoredProduitCogilog{1, QStringLiteral("Vin rouge"), QStringLiteral("VR2"), 1, 13, 2.5, std::nullopt}));
        QCOMPARE(rows->at(1),
                 (StoredProduitCogilog{4, QStringLiteral("Tire-bouchon"), std::nullopt, std::nullopt, 7.5, 15,
                                       std::nullopt}));
        QCOMPARE(rows->at(2),
                 (StoredProduitCogilog{6, QStringLiteral("Bon cadeau"), QStringLiteral("BON"), 4, std::nullopt, 1,
                                       std::nullopt}));
        // A missing name is stored as an empty text, while a missing stock stays missing and does
        // not become 0.
        QCOMPARE(
            rows->at(3),
            (StoredProduitCogilog{8, QString(), QStringLiteral("X"), std::nullopt, 1, std::nullopt, std::nullopt}));
    }

    // A store file of an older version, whose copy refused a product without
    // price, takes one once opened again; the rows it held stay.
    void olderCopyTakesProductsWithoutPrice()
    {
        const QString path = m_dir.filePath(QStringLiteral("ancienne.sqlite"));
        {
            // The inner block closes this store before the file is opened again. The table is
            // swapped behind its back, so only a new opening can find the old layout.
            auto older = openStore(path);
            exec(*older,
                 QStringLiteral("DROP TABLE produits_cogilog;"
                                "CREATE TABLE produits_cogilog (id INTEGER NOT NULL PRIMARY KEY, nom TEXT NOT NULL, "
                                "code TEXT, id_gtprod INTEGER, prix REAL NOT NULL, stockqte REAL NOT NULL, "
                                "description TEXT);"
                                "INSERT INTO produits_cogilog VALUES (3, 'Coffret', 'COF', 4, 45, 3, 'Noël');"));
        }
        auto store = openStore(path);
        QVERIFY(store->isOpen());
        ListSource source({product("6", t("Bon cadeau"), t("BON"), t("4"), null, t("1"), null)});
        // Looked at before the import, because the import replaces the copy and would hide a row
        // lost while opening.
        QCOMPARE(column(*store, QStringLiteral("SELECT nom FROM produits_cogilog")),
                 QStringList{QStringLiteral("Coffret")});
        const CogilogImportResult result = store->importProduitsCogilog(source);
        QVERIFY(result.succeeded);
        // The product has no price, so the old table with its NOT NULL price would have refused
        // it.
        QCOMPARE(result.rowsWritten, 1);
        QCOMPARE(column(*store, QStringLiteral("SELECT code FROM produits_cogilog")),
                 QStringList{QStringLiteral("BON")});
    }

    void failedReadKeepsTheOldCopy_data()
    {
        QTest::addColumn<bool>("clients");
        QTest::newRow("products") << false;
        QTest::newRow("clients") << true;
    }
    // One good row arrives and then the source throws, so the import has already accepted data
    // when it fails. The old copy must survive whole for products and clients alike.
    void failedReadKeepsTheOldCopy()
    {
        QFETCH(bool, clients);
        // A client row has ten columns, a product row seven. The 1 after the list makes the second
        // call to next() throw.
        ListSource source(
            clients ? QList<CogilogTextRow>{{t("1"), t("C1"), t("Nom"), null, null, null, null, null, null, null}}
                    : QList<CogilogTextRow>{product("1", t("Vin"), t("VR"), t("1"), t("12.50"), t("24"), null)},
            1);
        console::Capture capture;
        const CogilogImportResult result =
            clients ? m_store->importClientsCogilog(source) : m_store->importProduitsCogilog(source);
        QVERIFY(!result.succeeded);
        // The text of the exception reaches the caller unchanged in the result, and the console
        // gets it once behind its prefix.
        QCOMPARE(result.error, QStringLiteral("server closed the connection unexpectedly"));
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("❌ Erreur PostgreSQL : server closed the connection unexpectedly")}));
        const QString table = clients ? QStringLiteral("clients_cogilog") : QStringLiteral("produits_cogilog");
        // Only the old row is there: the row with id 1 that was read before the failure must not
        // show up in the copy.
        QCOMPARE(column(*m_store, QStringLiteral("SELECT id FROM %1").arg(table)), QStringList({QStringLiteral("99")}));
        // An empty temporary schema shows that the failed import has removed its staging table
        // too.
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master")), 0);
    }

    // Columns run id, code, name, e-mail, phone, then the five parts of the address: number,
    // street, complement, postcode and city. The import joins those parts into one text.
    void clientRowsAndAddresses()
    {
        ListSource source({
            {t("1"), t("CLI001"), t("Dupont Jean"), t("j@example.fr"), t("01 23"), t("12"), t("rue de la Paix"),
             t("Bât A"), t("75002"), t("Paris")},
            {t("2"), t("CLI002"), t("Éléonore"), null, null, t("3 bis"), null, t(""), t("69001"), t("Lyon")},
            {t("3"), t("L'EPI"), t("Boulangerie"), null, null, null, null, null, null, null},
            {t("5"), t("CLI005"), null, null, null, null, null, null, null, null}, // no name
            {t("6"), null, t("Sans code"), null, null, null, null, null, null, null},
            {t("x7"), t("CLI007"), t("Id illisible"), null, null, null, null, null, null, null},
        });
        console::Capture capture;
        const CogilogImportResult result = m_store->importClientsCogilog(source);
        QVERIFY(result.succeeded);
        // Of six rows, the one without a code and the one whose id is "x7" are refused. A missing
        // name is accepted.
        QCOMPARE(result.rowsWritten, 4);
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 3); // no opening line
        for (int i = 0; i < 2; ++i)
            QVERIFY(lines[i].startsWith(QStringLiteral("❌ Erreur lors de l'extraction des valeurs : ")));
        QCOMPARE(lines[2], QStringLiteral("✅ Clients Cogilog importés en SQLite avec le champ code."));
        const auto rows = m_store->readClientsCogilog();
        QVERIFY(rows);
        QCOMPARE(rows->size(), 4);
        QCOMPARE(rows->at(0),
                 (StoredClientCogilog{
                     1, QStringLiteral("Dupont Jean"), QStringLiteral("j@example.fr"), QStringLiteral("01 23"),
                     QStringLiteral("12, rue de la Paix, Bât A, 75002, Paris"), QStringLiteral("CLI001")}));
        // Missing parts are left out, but empty ones keep their place. Here the street is missing
        // and the complement is empty, so "3 bis", "", "69001" and "Lyon" join to "3 bis, , 69001,
        // Lyon".
        QCOMPARE(rows->at(1).adresse, std::optional<QString>(QStringLiteral("3 bis, , 69001, Lyon")));
        QCOMPARE(rows->at(2).adresse, std::optional<QString>(QString()));
        // Client 3 has no address part at all and must get an empty text. The table itself is
        // asked, so the answer does not depend on how the reading methods present a NULL.
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM clients_cogilog WHERE adresse IS NULL")), 0);
        // fetchClientsCogilog gives the same rows without the code.
        QCOMPARE(rows->at(3).id, 5); // no name: an empty one
        QCOMPARE(rows->at(3).nom, QString());
        const QList<StoredClient> entries = m_store->fetchClientsCogilog();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.at(0).nom, QStringLiteral("Dupont Jean"));
    }

    void shortRowIsRejected_data()
    {
        QTest::addColumn<bool>("clients");
        QTest::newRow("products") << false;
        QTest::newRow("clients") << true;
    }
    void shortRowIsRejected()
    {
        // A row with a column missing is refused alone; the full row after it is written.
        QFETCH(bool, clients);
        // The first client row has nine columns instead of ten, the first product row six instead
        // of seven. Leaving a column out differs from passing null, which still fills its place.
        const QList<CogilogTextRow> rows = clients
            ? QList<CogilogTextRow>{{t("1"), t("C1"), t("Nom"), null, null, null, null, null, null},
                                    {t("2"), t("C2"), t("Nom"), null, null, null, null, null, null, null}}
            : QList<CogilogTextRow>{{t("1"), t("Vin"), t("VR"), t("1"), t("12.50"), t("24")},
                                    product("2", t("Vin"), t("VR"), t("1"), t("12.50"), t("24"), null)};
        ListSource source(rows);
        console::Capture capture;
        const CogilogImportResult result =
            clients ? m_store->importClientsCogilog(source) : m_store->importProduitsCogilog(source);
        QVERIFY(result.succeeded);
        QCOMPARE(result.rowsWritten, 1);
        QCOMPARE(result.rowsRejected, 1);
        const QString rowError = clients ? QStringLiteral("❌ Erreur lors de l'extraction des valeurs : ")
                                         : QStringLiteral("❌ Erreur d'insertion SQLite : ");
        // value(0) gives an empty text when nothing was captured, so the comparison fails cleanly
        // instead of reading past the list.
        QCOMPARE(capture.lines().value(0), rowError + QStringLiteral("ligne incomplète"));
        const QString table = clients ? QStringLiteral("clients_cogilog") : QStringLiteral("produits_cogilog");
        // Id 2 alone means that the short row was not written in part and that the old row 99 was
        // replaced as in any successful import.
        QCOMPARE(column(*m_store, QStringLiteral("SELECT id FROM %1").arg(table)), QStringList({QStringLiteral("2")}));
    }

    void otherCallersSeeTheOldCopyWhileRowsArrive()
    {
        // While the source waits for rows, another thread reads the store: it
        // is not kept waiting and sees the previous copy whole.
        class SlowSource : public CogilogRowSource {
        public:
            explicit SlowSource(DatabaseManager &store)
                : m_store(store)
            { }
            bool next(CogilogTextRow &row) override
            {
                // By now 4500 rows have been handed over and the import is waiting inside this
                // call. The join keeps it waiting until the reader is done, so an import that
                // locked the store while fetching rows would hang here.
                if (m_next == 4500) {
                    std::thread reader([this] { m_seen = m_store.readProduitsCogilog(); });
                    reader.join();
                }
                if (m_next >= 5000)
                    return false;
                // Raised before it is used as the id, so the ids run from 1 to 5000 without a gap
                // or a duplicate.
                ++m_next;
                row = product("1", t("Vin"), t("VR"), null, t("1"), t("1"), null);
                // product() takes its id as a C string; the placeholder "1" is replaced by the
                // running number.
                row[0] = QString::number(m_next);
                return true;
            }
            // Written by the reader thread and looked at only after that thread has been joined,
            // so it needs no lock.
            std::optional<QList<StoredProduitCogilog>> m_seen;

        private:
            DatabaseManager &m_store;
            int m_next = 0;
        };
        SlowSource source(*m_store);
        console::Capture capture;
        QVERIFY(m_store->importProduitsCogilog(source).succeeded);
        QVERIFY(source.m_seen);
        // The reader must see exactly the old row, with none of the 4500 rows already handed over.
        QCOMPARE(source.m_seen->size(), 1);
        QCOMPARE(source.m_seen->first().id, 99);
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM produits_cogilog")), 5000);
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master")), 0); // staging gone
    }

    void closedStoreReportsFailure()
    {
        DatabaseManager closed{QString()};
        ListSource source({product("1", t("Vin"), t("VR"), t("1"), t("12.50"), t("24"), null)});
        console::Capture capture;
        // A store without an open database reports the failure in the result and with a single
        // console line; the import does not throw.
        const CogilogImportResult result = closed.importProduitsCogilog(source);
        QVERIFY(!result.succeeded);
        QCOMPARE(capture.lines(), QStringList({QStringLiteral("❌ Erreur : Base SQLite non disponible")}));
    }

    void deleteAllProduitsCogilogReportsItsCount()
    {
        console::Capture capture;
        // The first call removes the row added by init(), the second finds nothing. Both write a
        // line, so an empty copy is reported with 0 and not passed over in silence.
        m_store->deleteAllProduitsCogilog();
        m_store->deleteAllProduitsCogilog();
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("🗑️ 1 produits Cogilog supprimés de la base SQLite."),
                              QStringLiteral("🗑️ 0 produits Cogilog supprimés de la base SQLite.")}));
    }

    // The whole text has to be a number: a leading blank or a decimal comma is refused by both
    // conversions. "1e3" reads only as a real, and twenty nines exceed a 64-bit integer, whose
    // limit is about 9.2e18, but still fit a double.
    void conversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isInteger");
        QTest::addColumn<bool>("isReal");
        QTest::newRow("integer") << QStringLiteral("42") << true << true;
        QTest::newRow("negative") << QStringLiteral("-7") << true << true;
        QTest::newRow("decimal") << QStringLiteral("4.20") << false << true;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << true;
        QTest::newRow("comma") << QStringLiteral("4,20") << false << false;
        QTest::newRow("blank before") << QStringLiteral(" 4") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("too big") << QStringLiteral("99999999999999999999") << false << true;
    }
    void conversions()
    {
        QFETCH(QString, text);
        QFETCH(bool, isInteger);
        QFETCH(bool, isReal);
        // Only whether a value comes out is compared, not the value itself.
        QCOMPARE(cogilogInteger(text).has_value(), isInteger);
        QCOMPARE(cogilogReal(text).has_value(), isReal);
        // A missing column must give no value instead of 0, which would pass for a real number.
        QVERIFY(!cogilogInteger(std::nullopt));
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCogilogImportRows)
#include "tst_cogilog_import_rows.moc"
