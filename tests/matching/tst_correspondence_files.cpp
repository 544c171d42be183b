/*
 * Checks how lists of code replacements become tab-separated text files, from the choice of
 * exportable rows to the exact bytes, the console messages and the reported status. Content is
 * tested both in memory, through correspondanceFileContent, and on disk, through
 * writeCorrespondanceFile. One temporary folder serves all the tests, so tests that write use file
 * names of their own and do not depend on each other. The last test leaves files aside and covers
 * the grouping of match rows by Cogilog id and the shop labels derived from it.
 */
#include "matching/correspondence_files.h"
#include "platform/console.h"
#include "store/store_test_support.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace store_test;

namespace {

// The defaults describe a match held by one shop and not excluded. Such a row is exportable as
// long as its two codes differ, so a test spells out only what makes its row special.
CorrespondanceLine line(const QString &current, const QString &target, qsizetype shared = 1, bool ignored = false)
{
    return {current, target, shared, ignored};
}

} // namespace

// Lets the enum travel through QTest data columns and QFETCH. The macro has to stand outside any
// namespace, which is why it is not in the anonymous one above.
Q_DECLARE_METATYPE(CorrespondanceKind)

class TestCorrespondenceFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void exportableRowsOnlyByteExact_data()
    {
        QTest::addColumn<CorrespondanceKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("success");
        QTest::newRow("products") << CorrespondanceKind::Products << QStringLiteral("correspondances-produits.txt")
                                  << QByteArray("**Gestion\tRemplacer Code Produit\n")
                                  << QStringLiteral("✅ Fichier de correspondances produits généré avec succès : ");
        QTest::newRow("clients") << CorrespondanceKind::Clients << QStringLiteral("correspondances-clients.txt")
                                 << QByteArray("**Gestion\tRemplacer Code Client\n")
                                 << QStringLiteral("✅ Fichier généré : ");
    }
    void exportableRowsOnlyByteExact()
    {
        QFETCH(CorrespondanceKind, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, header);
        QFETCH(QString, success);
        // Guards the expected header itself: the product line is 33 bytes with its tab and line
        // feed, and the client line is one byte shorter because "Client" has one letter less than
        // "Produit".
        QCOMPARE(header.size(), kind == CorrespondanceKind::Products ? 33 : 32);
        // Three of the six rows survive: the first, the one without a current code and the
        // accented one. A share count of 2, the ignored flag and a target equal to the current
        // code each rule a row out. A count of 0 does not, as the fifth row shows.
        const QList<CorrespondanceLine> rows{
            line(QStringLiteral("VR-CDR75"), QStringLiteral("alpha_12")),
            line(QStringLiteral("SHARED"), QStringLiteral("alpha_13"), 2),    // shared by two shops
            line(QStringLiteral("IGN"), QStringLiteral("alpha_14"), 0, true), // excluded
            line(QStringLiteral("alpha_15"), QStringLiteral("alpha_15")),     // already applied
            line(QString(), QStringLiteral("alpha_16"), 0),                   // no current code
            line(QStringLiteral("Côte « é »"), QStringLiteral("alpha_17")),
        };
        console::Capture capture;
        const CorrespondanceFileResult result = writeCorrespondanceFile(kind, rows, m_dir.path(), name);
        QVERIFY(result.written());
        QCOMPARE(result.lines, 3);
        const QString path = m_dir.filePath(name);
        QCOMPARE(result.path, path);
        // Compared as raw bytes to pin the encoding: UTF-8 without a byte order mark, and bare
        // line feeds. The row without a current code still gives a line, which starts with the
        // tab.
        QCOMPARE(
            readFile(path),
            header + QByteArray("VR-CDR75\talpha_12\n\talpha_16\nC\xc3\xb4te \xc2\xab \xc3\xa9 \xc2\xbb\talpha_17\n"));
        // Exactly one message is printed, the text for the kind followed directly by the full
        // path.
        QCOMPARE(capture.lines(), QStringList({success + path}));

        // Writing again replaces the whole file.
        QVERIFY(writeCorrespondanceFile(kind, {line(QStringLiteral("A"), QStringLiteral("B"))}, m_dir.path(), name)
                    .written());
        QCOMPARE(readFile(path), header + QByteArray("A\tB\n"));
    }

    void nothingExportableWritesNoFile_data()
    {
        QTest::addColumn<CorrespondanceKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("products") << CorrespondanceKind::Products
                                  << QStringLiteral(
                                         "ℹ️ Aucun code produit exportable. Les produits partagés restent gérés "
                                         "par le mapping interne.");
        QTest::newRow("clients")
            << CorrespondanceKind::Clients
            << QStringLiteral("ℹ️ Aucun code client exportable. Les clients partagés restent gérés par "
                              "le mapping interne.");
    }
    void nothingExportableWritesNoFile()
    {
        QFETCH(CorrespondanceKind, kind);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("old.txt"));
        // An earlier file already sits under the requested name. With nothing to export it must be
        // neither emptied nor reduced to a header, which the last check of this test confirms.
        QVERIFY(writeFile(path, "ancien contenu\n"));
        console::Capture capture;
        // Both rows are refused, for different reasons: S is shared by three shops, and X already
        // has its target code.
        const CorrespondanceFileResult result = writeCorrespondanceFile(
            kind, {line(QStringLiteral("S"), QStringLiteral("T"), 3), line(QStringLiteral("X"), QStringLiteral("X"))},
            m_dir.path(), QStringLiteral("old.txt"));
        QCOMPARE(result.status, CorrespondanceFileResult::Status::NothingToExport);
        QCOMPARE(result.lines, 0);
        QCOMPARE(capture.lines(), QStringList({message}));
        QCOMPARE(readFile(path), QByteArray("ancien contenu\n"));
    }

    void failedWriteIsReportedAndKeepsTheOldFile()
    {
        // The name is taken by a folder: the write cannot succeed (whoever runs the test).
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("occupe.txt")));
        console::Capture capture;
        CorrespondanceFileResult result =
            writeCorrespondanceFile(CorrespondanceKind::Products, {line(QStringLiteral("A"), QStringLiteral("B"))},
                                    m_dir.path(), QStringLiteral("occupe.txt"));
        QCOMPARE(result.status, CorrespondanceFileResult::Status::WriteFailed);
        QCOMPARE(result.lines, 0);
        // The reason for the failure is kept in the result as well as printed, so a caller can
        // show it without reading the console.
        QVERIFY(!result.error.isEmpty());
        // A failure prints its error line alone, with no success message before or after it.
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(
            QStringLiteral("❌ Erreur lors de l'écriture du fichier de correspondances produits : ")));

        // A missing folder, client kind.
        capture.clear();
        result = writeCorrespondanceFile(CorrespondanceKind::Clients, {line(QStringLiteral("A"), QStringLiteral("B"))},
                                         m_dir.filePath(QStringLiteral("absent")), QStringLiteral("c.txt"));
        QCOMPARE(result.status, CorrespondanceFileResult::Status::WriteFailed);
        QVERIFY(capture.lines().first().startsWith(QStringLiteral("❌ Erreur lors de la génération du fichier : ")));
        // The missing folder is not created on the way: the call fails and leaves nothing behind.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("absent/c.txt"))));
    }

    // Tabs separate fields and line breaks separate records, so neither may get through from a
    // code. They are replaced one for one by spaces.
    void codesCannotBreakTheFile()
    {
        int written = 0;
        const QByteArray content = correspondanceFileContent(
            CorrespondanceKind::Clients, {line(QStringLiteral("A\tB\r\nC"), QStringLiteral("shop_1\t2"))}, &written);
        QCOMPARE(written, 1);
        // The tab gives one space, and the carriage return and line feed give one each, hence the
        // two spaces between B and C. The target is treated in the same way.
        QCOMPARE(content, QByteArray("**Gestion\tRemplacer Code Client\nA B  C\tshop_1 2\n"));
        QVERIFY(!content.contains('\r'));
    }

    // A shop name or code can bring slashes and dots into the proposed file name. Path separators
    // become underscores, so the name can no longer lead out of the chosen folder.
    void fileNameStaysInTheFolder()
    {
        QTemporaryDir outer;
        QVERIFY(QDir(outer.path()).mkpath(QStringLiteral("Documents")));
        const QString folder = outer.filePath(QStringLiteral("Documents"));
        console::Capture capture;
        const CorrespondanceFileResult result =
            writeCorrespondanceFile(CorrespondanceKind::Products, {line(QStringLiteral("A"), QStringLiteral("B"))},
                                    folder, QStringLiteral("../correspondances-Boutique/A-12.txt"));
        QVERIFY(result.written());
        // Both slashes are replaced, while the two leading dots stay as plain characters of the
        // name.
        QCOMPARE(result.path, QDir(folder).filePath(QStringLiteral(".._correspondances-Boutique_A-12.txt")));
        // The parent folder holds Documents and no file of its own, which shows that the "../" had
        // no effect.
        QCOMPARE(QDir(outer.path()).entryList(QDir::Files), QStringList());
    }

    // A conflict is one current code with several different targets among the exportable rows. It
    // is reported but not resolved: the lines are still written and the choice is left to the
    // user.
    void oneCodeWithSeveralTargetsGivesEveryLine()
    {
        console::Capture capture;
        int written = 0;
        QStringList conflicts;
        const QList<CorrespondanceLine> rows{
            line(QStringLiteral("P50"), QStringLiteral("alpha_1")),
            line(QStringLiteral("P60"), QStringLiteral("alpha_3")),
            line(QStringLiteral("P50"), QStringLiteral("alpha_2")),
            line(QStringLiteral("P60"), QStringLiteral("alpha_3")),    // the same rename handed over twice
            line(QStringLiteral("P50"), QStringLiteral("alpha_9"), 2), // shared: no line, no conflict
        };
        const QByteArray content = correspondanceFileContent(CorrespondanceKind::Products, rows, &written, &conflicts);
        // Every exportable row is a line, in row order.
        QCOMPARE(written, 4);
        QCOMPARE(content,
                 QByteArray("**Gestion\tRemplacer Code Produit\nP50\talpha_1\nP60\talpha_3\nP50\talpha_2\n"
                            "P60\talpha_3\n"));
        // P60 also appears twice, but with the same target, so it is not a conflict. P50 has
        // alpha_1 and alpha_2; its alpha_9 comes from a shared row and is not counted.
        QCOMPARE(conflicts, QStringList({QStringLiteral("P50")}));
        const auto targets = conflictingTargets(rows);
        QCOMPARE(targets.size(), 1);
        QCOMPARE(targets.value(QStringLiteral("P50")),
                 QStringList({QStringLiteral("alpha_1"), QStringLiteral("alpha_2")}));
        // A row's own target is taken out, so the list holds only its rivals.
        QCOMPARE(otherTargetsOf(targets, rows[0]), QStringList({QStringLiteral("alpha_2")}));
        QCOMPARE(otherTargetsOf(targets, rows[1]), QStringList());
        // This row also carries the code P50, yet it gets no rivals because a shared row is not
        // exported.
        QCOMPARE(otherTargetsOf(targets, rows[4]), QStringList());

        // Codes that only a tab tells apart become the same field in the file.
        QCOMPARE(conflictingCodes({line(QStringLiteral("A\tB"), QStringLiteral("s_1")),
                                   line(QStringLiteral("A B"), QStringLiteral("s_2"))}),
                 QStringList({QStringLiteral("A B")}));

        // The written file holds both lines and the console names the code.
        const CorrespondanceFileResult result = writeCorrespondanceFile(
            CorrespondanceKind::Products, {rows[0], rows[2]}, m_dir.path(), QStringLiteral("conflit.txt"));
        QVERIFY(result.written());
        QCOMPARE(result.lines, 2);
        QCOMPARE(result.conflictingCodes, QStringList({QStringLiteral("P50")}));
        QFile file(m_dir.filePath(QStringLiteral("conflit.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("**Gestion\tRemplacer Code Produit\nP50\talpha_1\nP50\talpha_2\n"));
        // The success line comes first and the warning about the conflict second. The written
        // status is unchanged by the conflict.
        QCOMPARE(capture.lines().size(), 2);
        QVERIFY(capture.lines().last().contains(QStringLiteral("« P50 »")));
        QVERIFY(capture.lines().last().contains(QStringLiteral("alpha_1, alpha_2")));
        QVERIFY(fileWrittenWithConflictsMessage(result).startsWith(
            QStringLiteral("Fichier écrit avec 2 ligne(s). 1 code(s) Cogilog visé(s) par plusieurs correspondances : "
                           "« P50 ».")));
    }

    void sharedStoreNames()
    {
        // The shops are listed with s-b first, so the sorted results below cannot come from the
        // configured order. Two of them differ in label only by the case of one letter.
        setShops({shop(QStringLiteral("s-b"), QStringLiteral("https://beta.example")),
                  shop(QStringLiteral("s-a"), QStringLiteral("https://www.Alpha.example")),
                  shop(QStringLiteral("s-a2"), QStringLiteral("https://alpha.example"))});
        const QList<StoreMatchRow> rows{{QStringLiteral("s-b"), 1, 10},
                                        {QStringLiteral("s-a"), 2, 10},
                                        {QStringLiteral("s-b"), 3, 10},
                                        {QStringLiteral("s-a"), 4, 20},
                                        {QStringLiteral("zz"), 5, 30}};
        const auto groups = groupMatchRowsByCogilogID(rows);
        // Rows of a group keep their order of arrival: shop s-b, then s-a, then s-b again.
        QCOMPARE(groups.value(10), (QList<StoreMatchRow>{rows[0], rows[1], rows[2]}));
        const auto ids = storeIDsByCogilogID(groups);
        // The ids, unlike the rows, are sorted and freed of duplicates: s-b occurs twice in the
        // group and once here.
        QCOMPARE(ids.value(10), QStringList({QStringLiteral("s-a"), QStringLiteral("s-b")}));
        QCOMPARE(ids.value(30), QStringList({QStringLiteral("zz")}));
        QCOMPARE(storeNamesForStoreIDArray(ids.value(10), settings().wooStores()),
                 QStringList({QStringLiteral("Alpha.example"), QStringLiteral("beta.example")}));
        // An unknown id names itself; two shops with one label give it twice; a repeated id once.
        QCOMPARE(storeNamesForStoreIDArray({QStringLiteral("zz"), QStringLiteral("s-a2"), QStringLiteral("s-a2")},
                                           settings().wooStores()),
                 QStringList({QStringLiteral("alpha.example"), QStringLiteral("zz")}));
        // Alpha.example and alpha.example both stay in the list, since shops are told apart by id
        // and not by label.
        QCOMPARE(storeNamesForStoreIDs({QStringLiteral("s-a"), QStringLiteral("s-a2"), QStringLiteral("s-b")},
                                       settings().wooStores())
                     .size(),
                 3);

        // Excludes one exact triple of shop, shop product and Cogilog record.
        const MatchExclusionTest excluded = [](const QString &store, qint64 woo, qint64 cogilog) {
            return store == QLatin1String("s-b") && woo == 1 && cogilog == 10;
        };
        QVERIFY(!matchRowIsNotIgnored(rows[0], excluded));
        // Same shop and same Cogilog record as the excluded row, but shop product 3 instead of 1:
        // all three parts must agree for an exclusion to apply.
        QVERIFY(matchRowIsNotIgnored(rows[2], excluded));
    }
};

QTEST_GUILESS_MAIN(TestCorrespondenceFiles)
#include "tst_correspondence_files.moc"
