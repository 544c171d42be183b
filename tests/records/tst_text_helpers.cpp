/*
 * Exercises the text and date helpers: trimming, counting characters as a reader sees them, edit
 * distance, leading digits, and dates read from text and written in French. The two edit-distance
 * functions are checked against fixed results and then against each other on generated texts.
 * Expected clock times suppose that the tests run in the Paris time zone. Failure messages of the
 * date conversion are read back through a console capture.
 */
#include "platform/console.h"
#include "records/helpers.h"
#include "records/text.h"

#include <QTest>
#include <QTimeZone>

class TestTextHelpers : public QObject {
    Q_OBJECT

private slots:
    void trimming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QStringLiteral(" \t a b \r\n") << QStringLiteral("a b");
        // Trimming follows the Unicode notion of white space, so no-break and ideographic spaces
        // go like ASCII ones.
        QTest::newRow("nbsp and ideographic space") << QStringLiteral("\u00A0x\u3000") << QStringLiteral("x");
        QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028x\u2029\u0085") << QStringLiteral("x");
        // U+200B is a format character and not white space in Unicode, so it must survive.
        QTest::newRow("zero width space is not whitespace") << QStringLiteral("\u200Bx") << QStringLiteral("\u200Bx");
    }
    void trimming()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(text::trimmed(input), expected);
    }

    void newlineTrimmingKeepsBlanks()
    {
        // Line-break characters go at both ends, but the blanks next to them stay.
        QCOMPARE(text::trimmedNewlines(QStringLiteral("\n  a  \r\n")), QStringLiteral("  a  "));
    }

    void graphemes()
    {
        // Four code units but three characters: "e" with its combining accent, "t", and the
        // precomposed "é". A prefix of one must therefore take two units, or the accent would be
        // lost.
        const QString decomposed = QStringLiteral("e\u0301t\u00E9");
        QCOMPARE(text::characterCount(decomposed), 3);
        QCOMPARE(text::stringPrefix(decomposed, 1), QStringLiteral("e\u0301"));
        // CR LF counts as a single character, giving "a", the line break and "b".
        QCOMPARE(text::characterCount(QStringLiteral("a\r\nb")), 3);
        // The thumb and its skin tone are two code points shown as one character; with "x" that
        // makes two.
        QCOMPARE(text::characterCount(QStringLiteral("👍🏽x")), 2);
        // A length beyond the end returns the whole text instead of failing.
        QCOMPARE(text::stringPrefix(QStringLiteral("abc"), 10), QStringLiteral("abc"));
        QCOMPARE(text::stringPrefix(QStringLiteral("abc"), 0), QString());
        QVERIFY(text::canonicallyEqual(QStringLiteral("\u00E9"), QStringLiteral("e\u0301")));
        QVERIFY(!text::canonicallyEqual(QStringLiteral("e"), QStringLiteral("\u00E9")));
    }

    void levenshtein_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        // "ch" is shared; then "a" becomes "i", "t" becomes "e", and "n" is added: three edits.
        QTest::newRow("chat chien") << QStringLiteral("chat") << QStringLiteral("chien") << 3;
        QTest::newRow("equal") << QStringLiteral("table") << QStringLiteral("table") << 0;
        QTest::newRow("both empty") << QString() << QString() << 0;
        QTest::newRow("one empty") << QStringLiteral("table") << QString() << 5;
        QTest::newRow("other empty") << QString() << QStringLiteral("chien") << 5;
        // Characters are compared by canonical equality, so the two spellings of "é" cost nothing.
        QTest::newRow("precomposed vs decomposed") << QStringLiteral("caf\u00E9") << QStringLiteral("cafe\u0301") << 0;
        QTest::newRow("accent counts once") << QStringLiteral("cafe\u0301") << QStringLiteral("cafe") << 1;
        QTest::newRow("kitten sitting") << QStringLiteral("kitten") << QStringLiteral("sitting") << 3;
    }
    void levenshtein()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QCOMPARE(levenshteinDistance(a, b), distance);
        QCOMPARE(levenshteinDistanceTwoRows(a, b), distance);
        // Swapping the arguments must not change the result, whichever text is the longer one.
        QCOMPARE(levenshteinDistanceTwoRows(b, a), distance);
    }

    void twoFormsAgreeOnRandomTexts()
    {
        // The bare accent U+0301 is drawn like a letter, so it can land after another character or
        // at the very start of a text.
        const QString alphabet = QStringLiteral("abé\u0301 c");
        // A fixed seed produces the same 300 pairs on every run, so a failure can be repeated.
        quint32 seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 30, since the low bits of such a generator repeat with short
            // periods. The unsigned multiplication may wrap, which is well defined.
            return (seed >> 16) & 0x7fff;
        };
        for (int round = 0; round < 300; ++round) {
            QString a, b;
            // The length is drawn once, from 0 to 8, so empty texts occur too.
            for (quint32 i = next() % 9; i > 0; --i)
                a.append(alphabet.at(qsizetype(next() % quint32(alphabet.size()))));
            for (quint32 i = next() % 9; i > 0; --i)
                b.append(alphabet.at(qsizetype(next() % quint32(alphabet.size()))));
            QCOMPARE(levenshteinDistanceTwoRows(a, b), levenshteinDistance(a, b));
        }
    }

    void leadingDigits_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("present");
        QTest::newRow("street") << QStringLiteral("12 rue des Lilas") << QStringLiteral("12") << true;
        // The digits come back as text, which is what keeps the zeros.
        QTest::newRow("zeros kept") << QStringLiteral("007B") << QStringLiteral("007") << true;
        QTest::newRow("not at start") << QStringLiteral("rue 12") << QString() << false;
        QTest::newRow("empty") << QString() << QString() << false;
        // QChar::isDigit() accepts these digits, so a test by that function alone would fail this
        // row.
        QTest::newRow("arabic-indic digits are not ASCII") << QStringLiteral("\u0661\u0662") << QString() << false;
    }
    void leadingDigits()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(bool, present);
        const auto result = ::leadingDigits(input);
        QCOMPARE(result.has_value(), present);
        if (present)
            QCOMPARE(*result, expected);
    }

    void dates()
    {
        QVERIFY(!dateFromYMD(std::nullopt));
        // Well-formed in shape but with month 13, so matching the pattern is not enough.
        QVERIFY(!dateFromYMD(QStringLiteral("2024-13-45")));
        QVERIFY(!dateFromYMD(QStringLiteral("hier")));
        const auto d = dateFromYMD(QStringLiteral("2024-03-05"));
        QVERIFY(d);
        QCOMPARE(d->date(), QDate(2024, 3, 5));
        QCOMPARE(d->time(), QTime(0, 0));
        QCOMPARE(formaterDateJJMMAAAA(*d), QStringLiteral("05/03/2024"));

        // The clock reading is kept and the zone replaced: 14:07 UTC becomes 14:07 local time, not
        // 15:07. The milliseconds survive as well.
        const QDateTime naive(QDate(2024, 3, 5), QTime(14, 7, 0, 250), QTimeZone::utc());
        const QDateTime local = dateFromEpochText(naive);
        QCOMPARE(local.date(), QDate(2024, 3, 5));
        QCOMPARE(local.time(), QTime(14, 7, 0, 250));
        QCOMPARE(local.offsetFromUtc(), 3600); // Paris in winter, as the tests run
    }

    void convertDate_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // 14:07 GMT is 15:07 in Paris in March, when the offset is one hour.
        QTest::newRow("no zone is GMT") << QStringLiteral("2024-03-05T14:07:00")
                                        << QStringLiteral("Mardi 5 Mars 2024 À 15h07");
        QTest::newRow("Z with fraction") << QStringLiteral("2024-03-05T14:07:00.000Z")
                                         << QStringLiteral("Mardi 5 Mars 2024 À 15h07");
        // 09:30 at +02:00 is 07:30 UTC, and Paris summer time brings it back to 09:30. A fraction
        // of a single digit is accepted.
        QTest::newRow("offset") << QStringLiteral("2024-08-01T09:30:00.5+02:00")
                                << QStringLiteral("Jeudi 1 Août 2024 À 09h30");
    }
    void convertDate()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(::convertDate(input), std::optional<QString>(expected));
    }

    void convertDateFailures()
    {
        // Must exist before the calls below, so that their messages are caught.
        console::Capture capture;
        QVERIFY(!::convertDate(std::nullopt));
        // This is the layout formaterDateJJMMAAAA() writes, yet convertDate() does not read it.
        QVERIFY(!::convertDate(QStringLiteral("05/03/2024")));
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("⛔️ convertDate: dateOrigine est nil"),
                              QStringLiteral("❌ convertDate: impossible de parser la date : 05/03/2024")}));
    }
};

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_text_helpers.moc"
