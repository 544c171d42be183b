/*
 * Checks the pg layer from the bottom up: first the parsers that turn server text into values,
 * which need no server, then connections, statements, cursors and rows against the live fixture.
 * The two levels report bad input differently. A parser returns an empty optional, while a row
 * accessor throws a pg::Error, which failure() turns into text for the checks. Cursors come from
 * executing a statement on an open connection, and their rows are fetched one at a time with
 * next().
 */
#include "cogilog/connexion.h"
#include "cogilog/pg.h"
#include "pg_test_env.h"

#include <QTest>

class TestPg : public QObject {
    Q_OBJECT

private:
    static pg::Connection open() { return connecterCogilog(pgtest::settings(), pgtest::logger()); }

    // Runs one conversion expected to fail and gives its description.
    template <typename F>
    static QString failure(F &&conversion)
    {
        // Only pg::Error is caught; any other exception type passes through and fails the calling
        // test.
        try {
            conversion();
        } catch (const pg::Error &e) {
            return e.description();
        }
        // A marker instead of an empty text, so that an error with an empty description still
        // counts as a failure. Callers look either for a word that the marker lacks or for a text
        // that does not begin with "<no".
        return QStringLiteral("<no failure>");
    }

private slots:
    void integers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QByteArray("42") << true << qint64(42);
        QTest::newRow("plus") << QByteArray("+7") << true << qint64(7);
        QTest::newRow("minus") << QByteArray("-3") << true << qint64(-3);
        // The largest signed 64-bit value is accepted, and the next row, one higher, is refused
        // rather than wrapped round to a negative number.
        QTest::newRow("max") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("overflow") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("leading blank") << QByteArray(" 1") << false << qint64(0);
        QTest::newRow("trailing blank") << QByteArray("1 ") << false << qint64(0);
        QTest::newRow("fraction") << QByteArray("2.5") << false << qint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0);
        QTest::newRow("sign alone") << QByteArray("-") << false << qint64(0);
        QTest::newRow("two signs") << QByteArray("+-1") << false << qint64(0);
    }
    void integers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(qint64, value);
        const auto parsed = pg::parseInteger(text);
        QCOMPARE(parsed.has_value(), ok);
        // An empty optional must not be dereferenced, so the value column is unused for refused
        // texts and its 0 there means nothing.
        if (ok)
            QCOMPARE(*parsed, value);
    }

    void reals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << QByteArray("24") << true << 24.0;
        QTest::newRow("fraction") << QByteArray("12.5") << true << 12.5;
        QTest::newRow("exponent") << QByteArray("1e-3") << true << 0.001;
        QTest::newRow("signed") << QByteArray("+2.50") << true << 2.5;
        QTest::newRow("blank") << QByteArray(" 1") << false << 0.0;
        QTest::newRow("comma") << QByteArray("1,5") << false << 0.0;
        // Refused even though it is a valid floating-point text for the server, so a parsed real
        // is a number one can calculate with.
        QTest::newRow("nan") << QByteArray("NaN") << false << 0.0;
        QTest::newRow("letters") << QByteArray("abc") << false << 0.0;
    }
    void reals()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto parsed = pg::parseReal(text);
        QCOMPARE(parsed.has_value(), ok);
        if (ok)
            QCOMPARE(*parsed, value);
    }

    void otherReadings()
    {
        QVERIFY(pg::isDecimalText("12.50"));
        QVERIFY(pg::isDecimalText("-0.5"));
        // Stricter than parseReal, which accepts an exponent: 1e-3 is read as a real above.
        QVERIFY(!pg::isDecimalText("1e3"));
        QVERIFY(!pg::isDecimalText("12,50"));
        QCOMPARE(pg::parseBoolean("t"), std::optional<bool>(true));
        QCOMPARE(pg::parseBoolean("f"), std::optional<bool>(false));
        // Only the one-letter forms, in which the server sends booleans as text, are accepted.
        QVERIFY(!pg::parseBoolean("true"));
        // A date is delivered as a QDateTime at midnight.
        QCOMPARE(*pg::parseDate("2024-03-05"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        QVERIFY(!pg::parseDate("05/03/2024"));
        // The shape is right but the day does not exist, so the calendar is checked as well as the
        // format.
        QVERIFY(!pg::parseDate("2024-02-30"));
        // QDateTime counts in milliseconds, so of the six decimals .123456 only 123 is kept.
        QCOMPARE(*pg::parseTimestamp("2023-11-02 09:15:42.123456"),
                 QDateTime(QDate(2023, 11, 2), QTime(9, 15, 42, 123)));
        QCOMPARE(*pg::parseTimestamp("2024-03-05 14:30:00"), QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
        // A date alone is not taken for midnight here; the time part is required.
        QVERIFY(!pg::parseTimestamp("2024-03-05"));
        QVERIFY(!pg::parseTimestamp("2024-03-05 25:00:00"));
    }

    // Values as the server writes them, converted column by column.
    void conversionsOfServerText()
    {
        PGTEST_REQUIRE_SERVICE();
        pg::Connection connection = open();
        // One row with ten columns, indexes 0 to 9, whose casts fix the type of each. Columns 7, 8
        // and 9 (NULL, abc and 2.5) mainly serve the failures below. The doubled quote in the
        // first literal is SQL's way to write one apostrophe.
        pg::Cursor cursor = connection.execute(QStringLiteral(
            "select 'Épi d''Or'::text, 42::bigint, 24::double precision, 12.50::numeric, true, "
            "'2024-03-05 14:30:00'::timestamp, '2024-03-05'::date, NULL::text, 'abc'::text, 2.5::double precision"));
        auto row = cursor.next();
        QVERIFY(row);
        QCOMPARE(row->columnCount(), 10);
        QCOMPARE(row->text(0), QStringLiteral("Épi d'Or"));
        QCOMPARE(row->integer(1), qint64(42));
        QCOMPARE(row->integer(2), qint64(24)); // a whole double reads as an integer
        QCOMPARE(row->real(2), 24.0);
        // The text keeps the trailing zero of the numeric, whereas the Decimal comparison two
        // lines down goes by value: 12.50 equals 12.5.
        QCOMPARE(row->decimalText(3), QStringLiteral("12.50"));
        QCOMPARE(row->real(3), 12.5);
        QCOMPARE(row->decimal(3), *Decimal::fromString(u"12.5"));
        QCOMPARE(row->decimal(1).toString(), QStringLiteral("42"));
        QVERIFY(!row->optionalDecimal(7));
        QCOMPARE(row->boolean(4), true);
        QCOMPARE(row->timestamp(5), QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
        QCOMPARE(row->date(6), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        QVERIFY(row->isNull(7));
        // The optional accessors give an empty optional for NULL, where the plain ones below
        // throw.
        QVERIFY(!row->optionalText(7));
        QVERIFY(!row->optionalInteger(7));
        QCOMPARE(row->optionalText(0), std::optional<QString>(QStringLiteral("Épi d'Or")));

        QVERIFY(failure([&] { row->text(7); }).contains(QStringLiteral("NULL")));
        QVERIFY(failure([&] { row->integer(7); }).contains(QStringLiteral("NULL")));
        QVERIFY(failure([&] { row->boolean(7); }).contains(QStringLiteral("NULL")));
        const QString notInteger = failure([&] { row->integer(8); });
        QVERIFY2(notInteger.contains(QStringLiteral("« abc »")), qPrintable(notInteger));
        // The optional form excuses only NULL: a text that is not an integer is still an error.
        QVERIFY(!failure([&] { row->optionalInteger(8); }).startsWith(QStringLiteral("<no")));
        // 2.5 has a fraction and is refused, whereas the 24 of column 2, also a double, was read
        // as an integer.
        QVERIFY(!failure([&] { row->integer(9); }).startsWith(QStringLiteral("<no")));
        QVERIFY(!failure([&] { row->real(8); }).startsWith(QStringLiteral("<no")));
        QVERIFY(!failure([&] { row->decimalText(8); }).startsWith(QStringLiteral("<no")));
        QVERIFY(!failure([&] { row->decimal(8); }).startsWith(QStringLiteral("<no")));
        QVERIFY(failure([&] { row->decimal(7); }).contains(QStringLiteral("NULL")));
        QVERIFY(!failure([&] { row->timestamp(8); }).startsWith(QStringLiteral("<no")));
        QVERIFY(!failure([&] { row->date(8); }).startsWith(QStringLiteral("<no")));
        // Index 10 is one past the last column, and the error says the column is absent.
        QVERIFY(failure([&] { row->text(10); }).contains(QStringLiteral("absente")));
        QVERIFY(!cursor.next());
    }

    void statementFailureCarriesServerText()
    {
        PGTEST_REQUIRE_SERVICE();
        pg::Connection connection = open();
        // Built outside failure(), so the expected error has to come from execute(); one thrown by
        // the constructor would fail the test.
        pg::Statement statement(connection, QStringLiteral("SELECT nope FROM gprodu00001"));
        const QString description = failure([&] { statement.execute(); });
        QVERIFY2(description.contains(QStringLiteral("nope")), qPrintable(description));
        // The connection is still usable after a failed statement.
        QVERIFY(connection.execute(QStringLiteral("select 1")).next());
    }

    // A value that comes from outside travels as a bound parameter and never
    // changes the statement.
    void boundParameters_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rows");
        // The C++ escape stands for a single backslash; the code searched for is CONF'AB;\1, which
        // belongs to product 7.
        QTest::newRow("quote, semicolon, backslash") << QStringLiteral("CONF'AB;\\1") << 1;
        QTest::newRow("injection attempt") << QStringLiteral("x' OR '1'='1") << 0;
        QTest::newRow("statement break") << QStringLiteral("'; DROP TABLE gprodu00001; --") << 0;
    }
    void boundParameters()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(QString, code);
        QFETCH(int, rows);
        pg::Connection connection = open();
        pg::Statement statement(connection, QStringLiteral("SELECT id, code FROM gprodu00001 WHERE code = $1"));
        pg::Cursor cursor = statement.execute({code});
        QCOMPARE(cursor.rowCount(), rows);
        if (rows) {
            const auto row = cursor.next();
            QCOMPARE(row->integer(0), qint64(7));
            // The code comes back just as it was sent, with its quote, semicolon and backslash
            // intact.
            QCOMPARE(row->text(1), code);
        }
        // Runs for each data row, so finding product 8 after the "statement break" case also shows
        // that the table is still there.
        pg::Cursor byId = connection.execute(QStringLiteral("SELECT nom FROM gprodu00001 WHERE id = $1"), {qint64(8)});
        QCOMPARE(byId.next()->text(0), QStringLiteral("Frais de port"));
    }

    void closing()
    {
        PGTEST_REQUIRE_SERVICE();
        pg::Connection connection = open();
        pg::Cursor cursor = connection.execute(QStringLiteral("select 1"));
        cursor.close();
        // The single row had not been fetched yet; closing the cursor discards it, and next() then
        // reports the end instead of throwing.
        QVERIFY(!cursor.next());
        connection.close();
        QVERIFY(!connection.isOpen());
        // Executing on a closed connection, by contrast, throws, and the description says that it
        // is closed.
        QVERIFY(failure([&] { connection.execute(QStringLiteral("select 1")); }).contains(QStringLiteral("fermée")));
    }
};

QTEST_GUILESS_MAIN(TestPg)
#include "tst_pg.moc"
