/*
 * Checks how the address of a PostgreSQL server is drawn from the output of a shell pipeline. The
 * parser is tested alone on raw bytes, the command by its exact text, and the launch with real
 * processes, including one that outlasts its time limit. Throughout, an empty optional means
 * failure, while an empty string is a valid result.
 */
#include "cogilog/server_detection.h"
#include "support/test_timing.h"

#include <QElapsedTimer>
#include <QTest>

class TestServerDetection : public QObject {
    Q_OBJECT

private slots:
    void parsing_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("address with port in brackets")
            << QByteArray("192.168.1.20(50512)\n") << true << QStringLiteral("192.168.1.20");
        QTest::newRow("open bracket only")
            << QByteArray("192.168.1.20(50512\n") << true << QStringLiteral("192.168.1.20(50512");
        // The cut is made at the opening bracket once a closing one exists anywhere, even before
        // it.
        QTest::newRow("brackets in any order") << QByteArray("a)b(c") << true << QStringLiteral("a)b");
        QTest::newRow("empty") << QByteArray() << true << QString();
        // Only line breaks are stripped from the ends; the spaces stay.
        QTest::newRow("blanks kept") << QByteArray("\n 10.0.0.5 \r\n") << true << QStringLiteral(" 10.0.0.5 ");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe") << false << QString();
    }
    void parsing()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        const auto result = parseDetectionOutput(output);
        QCOMPARE(result.has_value(), present);
        if (present)
            QCOMPARE(*result, expected);
    }

    void commandIsThePipeline()
    {
        QCOMPARE(
            detectionCommand(),
            QStringLiteral("ps aux | grep postgres | grep -v grep | awk '{print $14}' | head -n 1 | cut -d ':' -f 1"));
    }

    void launchRuns()
    {
        // On this machine the pipeline runs for real; whatever it finds is UTF-8 text
        // without surrounding line breaks.
        const auto result = detecterHotePostgres();
        QVERIFY(result.has_value());
        QVERIFY(!result->endsWith(QLatin1Char('\n')));
    }

    // A pipeline that never ends is stopped at the time-out and finds nothing.
    void hungPipelineTimesOut()
    {
        QElapsedTimer timer;
        timer.start();
        // The echo would yield a valid address if the sleep were waited out, so an empty result
        // shows the run was cut short.
        const auto result = executerDetection(QStringLiteral("sleep 30 2>/dev/null; echo 10.1.1.1"), 300);
        QVERIFY(!result.has_value());
        QVERIFY2(timer.elapsed() < test_timing::ms(5000), qPrintable(QString::number(timer.elapsed())));
    }

    void finishedPipelineIsRead()
    {
        // The quotes stop the shell from reading the brackets as syntax.
        const auto result = executerDetection(QStringLiteral("echo '10.2.3.4(5432)'"), 5000);
        QCOMPARE(result, std::optional<QString>(QStringLiteral("10.2.3.4")));
    }
};

QTEST_GUILESS_MAIN(TestServerDetection)
#include "tst_server_detection.moc"
