/*
 * Checks the log writer on real files: line format, rotation into numbered archives, writes from
 * many threads, file permissions and a folder that cannot be created. Tests usually prepare
 * app.log in a temporary folder, log through a FileLogger on that folder, call flush(), then read
 * the files back. The flush() has to come before the reading, as the lines are only expected on
 * disk after it. The last test alone uses the shared logger and its default folder.
 */
#include "app/file_logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <thread>
#include <vector>

class TestFileLogger : public QObject {
    Q_OBJECT

    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
    // Returns the permission bits alone, as the mask drops the file type, or -1 if stat() fails,
    // which matches no expected mode.
    static int mode(const QString &path)
    {
        struct stat info { };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }
    // A failed check here returns from this helper only; the calling test is marked as failed but
    // carries on. The file is closed on return, so its full size is on disk before a logger opens
    // it.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private slots:
    void lineFormat()
    {
        QTemporaryDir dir;
        // Neither of these two folder levels exists yet; the logger has to create both.
        const QString folder = dir.path() + QStringLiteral("/Vivazevevo Tavelin/Logs");
        FileLogger logger(folder);
        logger.log(QStringLiteral("INFO"), QStringLiteral("Connexion réussie ✅"));
        logger.log(QStringLiteral("ERROR"), QString());
        logger.log(QStringLiteral("INFO"), QStringLiteral("deux\nlignes"));
        logger.flush();
        const QString text = QString::fromUtf8(readAll(folder + QStringLiteral("/app.log")));
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Three calls give five parts: two plain lines, "deux" and "lignes" from the message with
        // a line end, and the empty part after the last line end.
        QCOMPARE(lines.size(), 5);
        // The time is in UTC, marked by Z, with three digits of milliseconds.
        const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z\\] "));
        QVERIFY2(stamp.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith(QStringLiteral("] [INFO] Connexion réussie ✅")));
        // An empty message still writes its line, ending in the blank after the level.
        QVERIFY(lines[1].endsWith(QStringLiteral("] [ERROR] ")));
        QVERIFY(lines[2].endsWith(QStringLiteral("] [INFO] deux")));
        // The second half of a message gets no stamp or level of its own.
        QCOMPARE(lines[3], QStringLiteral("lignes"));
        QCOMPARE(lines[4], QString());
    }

    // The levels write the same lines as their names.
    void levels()
    {
        QCOMPARE(logLevelName(LogLevel::Info), QStringLiteral("INFO"));
        QCOMPARE(logLevelName(LogLevel::Error), QStringLiteral("ERROR"));
        QTemporaryDir dir;
        FileLogger logger(dir.path());
        logger.info(QStringLiteral("un"));
        logger.error(QStringLiteral("deux"));
        logger.log(LogLevel::Info, QStringLiteral("trois"));
        logger.flush();
        // Skipping empty parts drops the one after the last line end, so the size equals the
        // number of calls.
        const QStringList lines = QString::fromUtf8(readAll(dir.path() + QStringLiteral("/app.log")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(QStringLiteral("] [INFO] un")));
        QVERIFY(lines[1].endsWith(QStringLiteral("] [ERROR] deux")));
        QVERIFY(lines[2].endsWith(QStringLiteral("] [INFO] trois")));
    }

    void rotationThreshold_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        // The casts give the values the exact type of the column, which QTest demands.
        QTest::newRow("exactly the limit") << qint64(FileLogger::maxSize) << true;
        QTest::newRow("one byte less") << qint64(FileLogger::maxSize - 1) << false;
    }
    void rotationThreshold()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        QTemporaryDir dir;
        QDir().mkpath(dir.path());
        const QString log = dir.path() + QStringLiteral("/app.log");
        // The size is weighed before the new line is added: a file already at the limit is
        // archived first, while one byte less still takes the line and grows past the limit.
        writeFile(log, QByteArray(size, 'x'));
        FileLogger logger(dir.path());
        logger.log(QStringLiteral("INFO"), QStringLiteral("après"));
        logger.flush();
        QCOMPARE(QFile::exists(log + QStringLiteral(".1")), rotates);
        if (rotates) {
            // The archive is the old file untouched, and the new app.log holds nothing of it.
            QCOMPARE(QFileInfo(log + QStringLiteral(".1")).size(), size);
            QVERIFY(readAll(log).endsWith("] [INFO] après\n"));
            QVERIFY(!readAll(log).contains('x'));
        } else {
            QVERIFY(QFileInfo(log).size() > size);
        }
    }

    void rotationShiftsArchives_data()
    {
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("all five") << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("only one") << QList<int>{1} << QList<int>{1, 2};
        // Each archive moves up by one and the current file becomes .1. So 1 and 3 become 2 and 4,
        // beside the new 1, and the gap is kept, not closed.
        QTest::newRow("gap") << QList<int>{1, 3} << QList<int>{1, 2, 4};
    }
    void rotationShiftsArchives()
    {
        QFETCH(QList<int>, present);
        QFETCH(QList<int>, after);
        QTemporaryDir dir;
        const QString log = dir.path() + QStringLiteral("/app.log");
        for (int n : present)
            writeFile(log + QLatin1Char('.') + QString::number(n), "archive " + QByteArray::number(n));
        // The prefix tells this file from the archives, and the filler alone reaches the limit, so
        // the first log() rotates.
        writeFile(log, "current" + QByteArray(qsizetype(FileLogger::maxSize), 'c'));
        FileLogger logger(dir.path());
        logger.log(QStringLiteral("INFO"), QStringLiteral("nouveau"));
        logger.flush();
        // Going up to 6 shows that five archives stay five: the oldest is dropped, not moved on.
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(QFile::exists(log + QLatin1Char('.') + QString::number(n)), after.contains(n));
        QVERIFY(readAll(log + QStringLiteral(".1")).startsWith("current"));
        for (int n : present) {
            // An archive at the last allowed number has no next place, so only lower ones are
            // looked for at n + 1.
            if (n < FileLogger::maxArchives)
                QCOMPARE(readAll(log + QLatin1Char('.') + QString::number(n + 1)), "archive " + QByteArray::number(n));
        }
        QVERIFY(readAll(log).endsWith("] [INFO] nouveau\n"));
    }

    void manyThreadsLoseAndSplitNothing()
    {
        QTemporaryDir dir;
        const QString log = dir.path() + QStringLiteral("/app.log");
        // Start near the limit so that rotations happen while the threads write.
        writeFile(log, QByteArray(qsizetype(FileLogger::maxSize) - 5000, 'p') + '\n');
        const int threads = 8;
        const int perThread = 2000;
        {
            FileLogger logger(dir.path());
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                // t is captured by value because the loop goes on changing it. perThread needs no
                // capture as it is a constant.
                workers.emplace_back([&logger, t] {
                    for (int i = 0; i < perThread; ++i)
                        logger.log(QStringLiteral("INFO"),
                                   QStringLiteral("t%1 l%2 ").arg(t).arg(i) + QString(300, QLatin1Char('z')));
                });
            }
            // The workers use the logger by reference, so they must end before the scope destroys
            // it.
            for (auto &w : workers)
                w.join();
            logger.flush();
        }
        QSet<QString> seen;
        int lines = 0;
        // A line cut by another thread or by a rotation would not have its stamp, its level and
        // exactly 300 z, and would fail to match.
        const QRegularExpression shape(QStringLiteral("^\\[[^\\]]+Z\\] \\[INFO\\] (t\\d+ l\\d+) z{300}$"));
        // These names allow for two rotations at most. More threads or longer lines could fill a
        // third archive, and its lines would then be missing from the count.
        for (const QString &name :
             {QStringLiteral("app.log"), QStringLiteral("app.log.1"), QStringLiteral("app.log.2")}) {
            const QList<QByteArray> rows = readAll(dir.path() + QLatin1Char('/') + name).split('\n');
            for (const QByteArray &row : rows) {
                // Skips the filler row and the empty part after the last line end.
                if (row.isEmpty() || row.startsWith('p'))
                    continue;
                const auto m = shape.match(QString::fromUtf8(row));
                QVERIFY2(m.hasMatch(), row.left(80).constData());
                seen.insert(m.captured(1));
                ++lines;
            }
        }
        // A lost line lowers both numbers, while a line written twice raises the first and leaves
        // the set unchanged, so both are compared.
        QCOMPARE(lines, threads * perThread);
        QCOMPARE(seen.size(), threads * perThread);
        QVERIFY(QFile::exists(log + QStringLiteral(".1")));
    }

    // The log names customers: only its owner may read it, new or left open
    // to others by an earlier version, archives and rotated files included.
    void filesArePrivate_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new") << false;
        QTest::newRow("left open by an earlier version") << true;
    }
    void filesArePrivate()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString parent = dir.path() + QStringLiteral("/Vivazevevo Tavelin");
        const QString folder = parent + QStringLiteral("/Logs");
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            // At the limit, so the single log() below rotates: app.log becomes .1 and the old .1
            // becomes .2. Both files opened to others are thus checked under their new names.
            writeFile(folder + QStringLiteral("/app.log"), QByteArray(FileLogger::maxSize, 'x'));
            writeFile(folder + QStringLiteral("/app.log.1"), "ancien");
            // The modes are set outright, since those given at creation depend on the umask of the
            // process.
            for (const QString &path : {parent, folder})
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
            for (const QString &path : {folder + QStringLiteral("/app.log"), folder + QStringLiteral("/app.log.1")})
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        FileLogger logger(folder);
        logger.log(QStringLiteral("INFO"), QStringLiteral("Client Dupont enregistré"));
        logger.flush();
        // The parent folder is closed as well, not just the one holding the logs.
        QCOMPARE(mode(parent), 0700);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(folder + QStringLiteral("/app.log")), 0600);
        if (existing) {
            // The full file went to the archives; the new one is private too.
            QCOMPARE(mode(folder + QStringLiteral("/app.log.1")), 0600);
            QCOMPARE(mode(folder + QStringLiteral("/app.log.2")), 0600);
            QVERIFY(readAll(folder + QStringLiteral("/app.log")).contains("Client Dupont"));
        }
    }

    void unwritableFolderIsSilent()
    {
        QTemporaryDir dir;
        // A regular file stands where a folder is needed, so nothing can be created beneath it,
        // whatever the user's rights. Logging and flushing must simply return.
        const QString blocker = dir.path() + QStringLiteral("/file");
        writeFile(blocker, "not a folder");
        FileLogger logger(blocker + QStringLiteral("/Logs"));
        logger.log(QStringLiteral("ERROR"), QStringLiteral("perdu"));
        logger.flush();
        QVERIFY(!QFile::exists(blocker + QStringLiteral("/Logs/app.log")));
    }

    void sharedLoggerLivesInApplicationData()
    {
        QVERIFY(FileLogger::defaultFolder().endsWith(QStringLiteral("/Vivazevevo Tavelin/Logs")));
        FileLogger::shared().log(QStringLiteral("INFO"), QStringLiteral("démarrage"));
        FileLogger::shared().flush();
        // This folder is not a temporary one and may hold lines from earlier runs, so the check
        // looks for the text anywhere in the file.
        QVERIFY(readAll(FileLogger::defaultFolder() + QStringLiteral("/app.log")).contains("[INFO] démarrage"));
    }
};

QTEST_GUILESS_MAIN(TestFileLogger)
#include "tst_file_logger.moc"
