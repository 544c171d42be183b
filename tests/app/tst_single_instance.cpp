/*
 * Starts the program a second time on a store file that is already held, once as another
 * TavelinApplication in this process and once as the real executable, and then starts it on a file
 * that is no database. What the operator is told is read from the recorded dialogs or from the
 * child's output. The two refusal tests also need a fixed order: insert a row, take the file's
 * bytes, make the second start, then compare row and bytes.
 */
#include "app/dialogs.h"
#include "app/windows/application.h"
#include "app/windows/main_window.h"
#include "app/windows/preferences_view.h"
#include "store/database_manager.h"
#include "store/sqlite_database.h"
#include "support/test_services.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives -1 when the store refuses access or the query has no row, so a failure can't pass for a
// count of 0. The access is declared before the statement and so outlives it.
qint64 count(DatabaseManager &store, const char *sql)
{
    auto access = store.file().access();
    if (!access)
        return -1;
    sqlite::Statement statement(*access.db(), QString::fromLatin1(sql));
    return statement.step() ? statement.int64(0) : -1;
}

// QVERIFY returns from the function it stands in: a refused access is recorded as a failure, but
// leaves this helper and not the calling test.
void run(DatabaseManager &store, const char *sql)
{
    auto access = store.file().access();
    QVERIFY(access);
    access.db()->exec(QString::fromLatin1(sql));
}

} // namespace

// A second start of the program on the store of a running one, and a start on
// a damaged store.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // The second start says so through the dialogs and starts nothing else;
    // the first one's data stay as they were.
    void secondStartIsRefused()
    {
        TestServices first;
        QVERIFY(first.store.isOpen());
        run(first.store, "INSERT INTO clients_cogilog VALUES (1, 'DUPONT', NULL, NULL, '', 'C1')");
        const QString path = first.store.databasePath();
        const QByteArray bytes = readAll(path);

        TestServices other;
        // A shop is there to be read, so the empty wooStores checked below shows that the start
        // stopped before the settings, not that there was nothing to find.
        other.secrets->put(QStringLiteral("TavelinTest"), AppSettings::wooStoresKey,
                           "[{\"id\":\"S1\",\"urlBoutique\":\"https://un.example.fr\",\"consumerKey\":\"ck_1\","
                           "\"consumerSecret\":\"cs_1\",\"codeNamespace\":\"un\",\"usesLegacyIdentifiers\":true}]");
        // Same path as the store that first still holds open; the other services come from a
        // separate set, so its dialogs record the second start alone.
        DatabaseManager second(path);
        MatchingRuns runs;
        Services services{other.settings, second, other.logger, other.dialogs, other.shop, runs, other.desktop};
        TavelinApplication application(services);
        application.start([] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });

        QVERIFY(application.windows().isEmpty());
        QCOMPARE(other.dialogs.shown().size(), 1);
        const DialogRequest &request = other.dialogs.shown().first().request;
        QCOMPARE(request.title, QStringLiteral("Tavelin est déjà ouvert"));
        QVERIFY(request.message.contains(path));
        QVERIFY(request.message.contains(QStringLiteral("menu « Fenêtre »")));
        // The settings were not read either.
        QVERIFY(other.settings.snapshot().wooStores.isEmpty());
        QCOMPARE(count(first.store, "SELECT COUNT(*) FROM clients_cogilog"), 1);
        QCOMPARE(readAll(path), bytes);
    }

    // The real program started while this process holds its store: it says
    // that Tavelin is already open and leaves the store alone.
    void secondProgramIsRefused()
    {
        DatabaseManager &store = DatabaseManager::shared();
        QVERIFY2(store.isOpen(), qPrintable(store.unavailableMessage()));
        // OR REPLACE lets the insert succeed when row 7 is already in the shared store.
        run(store, "INSERT OR REPLACE INTO clients_cogilog VALUES (7, 'MARTIN', NULL, NULL, '', 'C7')");
        const QByteArray bytes = readAll(store.databasePath());

        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(TAVELIN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QByteArray output;
        // Each read empties the process's buffer, so the pieces are added up until the whole
        // sentence has arrived; on a timeout the failure shows all that came.
        QTRY_VERIFY2_WITH_TIMEOUT((output += program.readAll()).contains("Tavelin est déjà ouvert"), output.constData(),
                                  30000);
        QVERIFY(output.contains(store.databasePath().toUtf8()));
        // It waits for the operator to close its message.
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished());

        QCOMPARE(count(store, "SELECT COUNT(*) FROM clients_cogilog WHERE id = 7"), 1);
        QCOMPARE(readAll(store.databasePath()), bytes);
    }

    // A damaged store: the window opens and the operator is told which file.
    void damagedStoreIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 100 times 20 bytes of text. An empty file would not do: SQLite takes one for a new,
        // empty database.
        file.write(QByteArray("pas une base SQLite\n").repeated(100));
        file.close();

        TestServices other;
        DatabaseManager damaged(path);
        MatchingRuns runs;
        Services services{other.settings, damaged, other.logger, other.dialogs, other.shop, runs, other.desktop};
        TavelinApplication application(services);
        application.start([] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });
        QCOMPARE(application.windows().size(), 1);
        QTRY_VERIFY(!other.dialogs.shown().isEmpty());
        const DialogRequest &request = other.dialogs.shown().first().request;
        QCOMPARE(request.title, QStringLiteral("Base locale indisponible"));
        QVERIFY(request.message.contains(QStringLiteral("« %1 » est endommagée").arg(path)));
        // The log is read back from disk, so pending lines have to be written first.
        other.logger.flush();
        QVERIFY(readAll(*other.logger.logPath()).contains("[ERROR] La base locale de Tavelin « " + path.toUtf8()));
        // The windows go while the application and the services they work with are still alive.
        for (MainWindow *w : application.windows())
            delete w;
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
