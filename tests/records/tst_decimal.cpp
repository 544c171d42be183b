/*
 * Feeds texts, integers and doubles to Decimal and checks what comes back as text, as a hash or
 * from the comparison operators. The parsing table pairs an input with whether it is readable and
 * with its canonical text. The other slots mostly dereference the parsed optional at once, so they
 * do that only with inputs the parser accepts. No slot leaves state behind for another.
 */
#include "records/decimal.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDecimal : public QObject {
    Q_OBJECT

private slots:
    void parsing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("whole") << u"12"_s << true << u"12"_s;
        QTest::newRow("trailing zeros") << u"1.50"_s << true << u"1.5"_s;
        QTest::newRow("leading zeros") << u"007.250"_s << true << u"7.25"_s;
        QTest::newRow("negative") << u"-0.05"_s << true << u"-0.05"_s;
        // Zero has no sign in the canonical form, so -0.000 and 0 end up as the same text.
        QTest::newRow("negative zero") << u"-0.000"_s << true << u"0"_s;
        QTest::newRow("plus sign") << u"+3"_s << true << u"3"_s;
        QTest::newRow("exponent") << u"1.5e3"_s << true << u"1500"_s;
        QTest::newRow("negative exponent") << u"15E-3"_s << true << u"0.015"_s;
        QTest::newRow("point only fraction") << u".5"_s << true << u"0.5"_s;
        QTest::newRow("point after digits") << u"5."_s << true << u"5"_s;
        // This number has 29 significant digits, while a double keeps about 17, so a parser that
        // went through double would fail here.
        QTest::newRow("beyond double precision")
            << u"12345678901234567890.123456789"_s << true << u"12345678901234567890.123456789"_s;
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("blank around") << u" 1.5"_s << false << QString();
        QTest::newRow("comma") << u"1,5"_s << false << QString();
        QTest::newRow("two points") << u"1.5.2"_s << false << QString();
        QTest::newRow("sign only") << u"-"_s << false << QString();
        QTest::newRow("NaN") << u"NaN"_s << false << QString();
        QTest::newRow("exponent without digits") << u"1e"_s << false << QString();
        QTest::newRow("exponent too large") << u"1e5000"_s << false << QString();
        // QChar::isDigit() accepts these characters, so a parser relying on it would read this
        // row.
        QTest::newRow("non-ASCII digits") << u"\u0661\u0662"_s << false << QString();
    }
    void parsing()
    {
        QFETCH(QString, input);
        QFETCH(bool, readable);
        QFETCH(QString, canonical);
        const std::optional<Decimal> value = Decimal::fromString(input);
        QCOMPARE(value.has_value(), readable);
        // Unreadable rows stop here, since dereferencing an empty optional is undefined.
        if (readable)
            QCOMPARE(value->toString(), canonical);
    }

    void equalityIgnoresWrittenForm()
    {
        const Decimal a = *Decimal::fromString(u"1.5"_s);
        const Decimal b = *Decimal::fromString(u"1.50"_s);
        QCOMPARE(a, b);
        // Equal values must hash alike, or a QSet could hold 1.5 and 1.50 side by side.
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(*Decimal::fromString(u"0"_s), Decimal());
        QCOMPARE(*Decimal::fromString(u"100"_s), Decimal::fromInteger(100));
        QVERIFY(*Decimal::fromString(u"1.5"_s) != *Decimal::fromString(u"1.05"_s));
    }

    void ordering()
    {
        const auto d = [](const char *t) { return *Decimal::fromString(QString::fromLatin1(t)); };
        QVERIFY(d("1.5") < d("1.51"));
        QVERIFY(d("-2") < d("-1.5"));
        QVERIFY(d("-0.1") < d("0"));
        // Compared as plain text, 99.99 would sort after 100.
        QVERIFY(d("99.99") < d("100"));
        QVERIFY(d("0.001") < d("0.01"));
        QVERIFY(d("10") > d("9.999"));
    }

    void conversions()
    {
        QCOMPARE(Decimal::fromString(u"19.99"_s)->toDouble(), 19.99);
        // The double nearest to 0.1 is not exactly 0.1; the short text is expected, not the long
        // binary expansion.
        QCOMPARE(Decimal::fromDouble(0.1)->toString(), u"0.1"_s);
        QVERIFY(!Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
        // The magnitude of this value is one above the qint64 maximum, so negating it as a qint64
        // would overflow.
        QCOMPARE(Decimal::fromInteger(std::numeric_limits<qint64>::min()).toString(), u"-9223372036854775808"_s);
    }
};

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
