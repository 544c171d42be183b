/*
 * Checks JSON decoding from raw bytes up to typed records. parseDocument turns bytes into a
 * document or a Failure, a Reader takes keys out of an object under a Rule and remembers its first
 * failure, and the decode functions join both steps and report an error text. The small Sample
 * record stands at the end of that path. Tables cover missing, null and mistyped keys, the limits
 * of integers, broken bodies and the French wording of errors. Later slots follow the key path as
 * it grows through nested lists and records.
 */
#include "records/json_reader.h"

#include <QTest>

using namespace Qt::StringLiterals;
using json::FailureKind;
using json::Rule;

// The test tables carry values of these enums as metatypes. The macro belongs at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(json::Rule)
Q_DECLARE_METATYPE(json::FailureKind)

namespace {
// Gives the root object of a body that is expected to be valid. A body that cannot be read aborts
// the run, because QVERIFY returns without a value and so cannot be used in a function that
// returns one.
QJsonObject parse(const QByteArray &body)
{
    const auto document = json::parseDocument(body);
    if (!document)
        qFatal("unreadable test body");
    return document->object();
}

// The smallest record the decoders can build, with one required integer. read() works on a Reader
// that someone else owns, so it can also be handed to Reader::list; fromJson() wraps it for a
// single object.
struct Sample {
    qint64 id = 0;
    static Sample read(json::Reader &r)
    {
        Sample s;
        // A failed read does not leave this function: the reader holds the failure and a Sample is
        // returned all the same. The caller must ask the reader before using it.
        s.id = r.required<qint64>("id"_L1);
        return s;
    }
    static std::optional<Sample> fromJson(const QJsonObject &object, QString *error)
    {
        return json::decodeObject(object, error, &Sample::read);
    }
};
} // namespace

class TestJsonReader : public QObject {
    Q_OBJECT

private slots:
    // One text field read by each rule from each kind of input.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<bool>("readerOk");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<FailureKind>("kind");

        const QByteArray text = R"({"k": "v", "other": 1})";
        const QByteArray missing = R"({"other": 1})";
        const QByteArray null = R"({"k": null})";
        const QByteArray number = R"({"k": 3})";
        // Three rules times four inputs give twelve rows. Missing and null are refused only by
        // Required, and a wrong type is accepted only by Lenient, which then gives no value.
        for (const auto &[name, rule] : {std::pair{"required", Rule::Required}, std::pair{"optional", Rule::Optional},
                                         std::pair{"lenient", Rule::Lenient}}) {
            const bool strictAboutMissing = rule == Rule::Required;
            const bool strictAboutType = rule != Rule::Lenient;
            // The kind is not compared when the reader stays ok, so the one given here only fills
            // the column.
            QTest::addRow("%s text", name) << text << rule << true << true << FailureKind::Missing;
            QTest::addRow("%s missing", name)
                << missing << rule << !strictAboutMissing << false << FailureKind::Missing;
            QTest::addRow("%s null", name) << null << rule << !strictAboutMissing << false << FailureKind::Null;
            QTest::addRow("%s mistyped", name) << number << rule << !strictAboutType << false << FailureKind::WrongType;
        }
    }
    void rules()
    {
        QFETCH(QByteArray, body);
        QFETCH(Rule, rule);
        QFETCH(bool, readerOk);
        QFETCH(bool, hasValue);
        QFETCH(FailureKind, kind);
        json::Reader reader(parse(body));
        const std::optional<QString> value = reader.read<QString>("k"_L1, rule);
        QCOMPARE(reader.ok(), readerOk);
        QCOMPARE(value.has_value(), hasValue);
        if (hasValue)
            QCOMPARE(*value, u"v"_s);
        if (!readerOk) {
            QCOMPARE(reader.failure()->key, u"k"_s);
            QCOMPARE(reader.failure()->kind, kind);
            QVERIFY(reader.failure()->message().startsWith(u"clé \"k\" : "_s));
        }
    }

    void firstFailureWinsAndLaterReadsGiveNothing()
    {
        json::Reader reader(parse(R"({"b": "x", "c": "y"})"));
        // The missing "a" is the first failure. From then on "b" gives nothing although it is a
        // readable text, and the mistyped "c" does not replace the failure already held.
        reader.required<QString>("a"_L1);
        QCOMPARE(reader.optional<QString>("b"_L1), std::nullopt);
        reader.required<qint64>("c"_L1);
        QCOMPARE(reader.failure()->key, u"a"_s);
        QCOMPARE(reader.failure()->kind, FailureKind::Missing);
    }

    void integers_data()
    {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("small") << QByteArray("42") << true << qint64(42);
        QTest::newRow("negative") << QByteArray("-7") << true << qint64(-7);
        // This is 2^53 + 1, the first whole number a double cannot hold; read through a double it
        // would come back as 9007199254740992.
        QTest::newRow("past 2^53") << QByteArray("9007199254740993") << true << qint64(9007199254740993LL);
        QTest::newRow("int64 max") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        // A literal with a fraction part is accepted as an integer as long as its value is whole.
        QTest::newRow("whole written with fraction") << QByteArray("3.0") << true << qint64(3);
        // One above the qint64 maximum: the value must be refused, not clamped or rounded to the
        // nearest limit.
        QTest::newRow("beyond int64") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("far beyond int64") << QByteArray("123456789012345678901234567890") << false << qint64(0);
        QTest::newRow("fractional") << QByteArray("3.5") << false << qint64(0);
        QTest::newRow("text") << QByteArray("\"42\"") << false << qint64(0);
        QTest::newRow("boolean") << QByteArray("true") << false << qint64(0);
    }
    void integers()
    {
        QFETCH(QByteArray, literal);
        QFETCH(bool, readable);
        QFETCH(qint64, expected);
        // The literal is pasted into the body as raw text, so the parser sees exactly the digits
        // of the row and not a number already converted by C++.
        json::Reader reader(parse("{\"id\": " + literal + "}"));
        const qint64 value = reader.required<qint64>("id"_L1);
        QCOMPARE(reader.ok(), readable);
        // The table does not say which of the two kinds a refused literal gives, so either one
        // passes.
        if (readable)
            QCOMPARE(value, expected);
        else
            QVERIFY(reader.failure()->kind == FailureKind::BadValue
                    || reader.failure()->kind == FailureKind::WrongType);
    }

    void badBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"id\": 12, \"name\": \"Bil");
        QTest::newRow("trailing garbage") << QByteArray(R"({"id": 12} x)");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"name\": \"\xff\xfe\"}");
        QTest::newRow("deep nesting") << QByteArray(100000, '[') + QByteArray(100000, ']');
        // The largest double is about 1.8e308, so this literal has no finite value.
        QTest::newRow("huge exponent") << QByteArray(R"({"id": 1e400})");
        // Doubles above 2^53 are two apart, so the half cannot be kept. The body is refused as a
        // whole, even though "id" has not been asked for yet.
        QTest::newRow("fraction past 2^53") << QByteArray(R"({"id": 9007199254740993.5})");
        // This value fits the range of a double but lies far beyond 2^53, so it is refused as
        // well.
        QTest::newRow("exponent past 2^53") << QByteArray(R"({"id": 1.5e300})");
        QTest::newRow("HTML page") << QByteArray("<html><body>502 Bad Gateway</body></html>");
    }
    void badBodies()
    {
        QFETCH(QByteArray, body);
        json::Failure failure;
        QVERIFY(!json::parseDocument(body, &failure).has_value());
        QVERIFY(!failure.message().isEmpty());
        QString error;
        // The same body goes through the typed decoders, which must pass the failure on as an
        // absent result with a text to show.
        QVERIFY(!json::decodeBody<Sample>(body, &error).has_value());
        QVERIFY(!error.isEmpty());
        QVERIFY(!json::decodeArrayBody<Sample>(body, &error).has_value());
    }

    // The reason of an unreadable text is French, with the byte where the
    // reading stopped; Qt's English text never shows.
    void syntaxReasonsAreFrench_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Qt's parser accepts 1024 nested levels, so the bracket at byte 1025 is the one that
        // stops it; the rest of the 2000 are not reached.
        QTest::newRow("deep nesting") << QByteArray(2000, '[')
                                      << u"JSON illisible (imbrication trop profonde à l'octet 1025)"_s;
        // The object itself takes ten bytes, so the reading stops just past it.
        QTest::newRow("trailing garbage")
            << QByteArray(R"({"id": 12} x)")
            << u"JSON illisible (caractères en trop après la fin du document à l'octet 11)"_s;
        // The value 1 is byte 7 and the quote that opens "b" is byte 9, where a comma or a closing
        // brace was due.
        QTest::newRow("missing comma") << QByteArray(R"({"a": 1 "b": 2})")
                                       << u"JSON illisible (objet non terminé à l'octet 9)"_s;
        QTest::newRow("HTML page") << QByteArray("<html></html>") << u"JSON illisible (valeur invalide à l'octet 1)"_s;
    }
    void syntaxReasonsAreFrench()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        json::Failure failure;
        QVERIFY(!json::parseDocument(body, &failure).has_value());
        QCOMPARE(failure.message(), message);
        // The body is parsed again by Qt alone, to get the English text that must not appear in
        // the message.
        QJsonParseError qt;
        QJsonDocument::fromJson(body, &qt);
        QVERIFY(!failure.message().contains(qt.errorString()));
    }

    void numbersInsideTextsAreNotNumbers()
    {
        // Digits, points and escaped quotes inside strings are not literals.
        const auto document = json::parseDocument("{\"a\": \"9007199254740993.5\", \"b\": \"x\\\"1e300\", \"id\": 5}");
        // The escaped quote in "b" matters: a scan that took it for the end of the string would
        // meet 1e300 as a bare number and refuse the document.
        QVERIFY(document.has_value());
        QCOMPARE(document->object().value(u"a"_s).toString(), u"9007199254740993.5"_s);
        // Small fractional numbers are fine.
        QVERIFY(json::parseDocument(R"({"price": 12.5, "rate": -0.25e2})").has_value());
    }

    void arrayBodies()
    {
        QString error;
        // The second element has a key that Sample does not read, and it is ignored.
        const auto values = json::decodeArrayBody<Sample>(R"([{"id": 1}, {"id": 2, "x": 3}])", &error);
        QVERIFY2(values.has_value(), qPrintable(error));
        QCOMPARE(values->size(), 2);
        QCOMPARE(values->at(1).id, 2);

        QVERIFY(!json::decodeArrayBody<Sample>(R"([{"id": 1}, {"id": "2"}])", &error).has_value());
        // Elements count from 0, so the bad second one is named "élément 1", together with the key
        // that failed in it.
        QVERIFY2(error.contains(u"élément 1"_s) && error.contains(u"\"id\""_s), qPrintable(error));
        QVERIFY(!json::decodeArrayBody<Sample>(R"([{"id": 1}, 7])", &error).has_value());
        // An error object where a list was expected (a refused request).
        QVERIFY(!json::decodeArrayBody<Sample>(R"({"code": "woocommerce_rest_cannot_view", "data": {"status": 401}})",
                                               &error)
                     .has_value());
        QVERIFY(!error.isEmpty());
        QVERIFY(!json::decodeBody<Sample>("[1]", &error).has_value());
    }

    void nestedPathsInMessages()
    {
        const QJsonObject object = parse(R"({"lines": [{"id": 1}, {"id": 2, "child": {"v": null}}]})");
        json::Reader reader(object);
        // The callback returns 0 only because the list needs an element value. The failure is what
        // counts: the list adds "lines[1]", the record "child", and the innermost read "v".
        reader.list("lines"_L1, Rule::Required, [](json::Reader &r) {
            r.required<qint64>("id"_L1);
            // Optional covers the absence of "child", as in the first line. Once the record is
            // there, its own required keys count, so the null "v" fails.
            r.record("child"_L1, Rule::Optional, [](json::Reader &c) { return c.required<QString>("v"_L1); });
            return 0;
        });
        QVERIFY(!reader.ok());
        QCOMPARE(reader.failure()->key, u"lines[1].child.v"_s);
        QCOMPARE(reader.failure()->kind, FailureKind::Null);
    }

    void lenientListsAreAbsentAsAWhole()
    {
        const QJsonObject object = parse(R"({"l": [{"id": 1}, {"name": "no id"}], "n": [1, "2"]})");
        json::Reader lenient(object);
        // One bad element makes the whole lenient list absent. The good first element is not
        // returned alone, and the reader stays ok.
        QVERIFY(!lenient.list("l"_L1, Rule::Lenient, &Sample::read).has_value());
        QVERIFY(!lenient.scalarList<qint64>("n"_L1, Rule::Lenient).has_value());
        QVERIFY(lenient.ok());
        json::Reader strict(object);
        // Optional forgives a missing list, not a bad element in a list that is present.
        QVERIFY(!strict.list("l"_L1, Rule::Optional, &Sample::read).has_value());
        QVERIFY(!strict.ok());
        QCOMPARE(strict.failure()->key, u"l[1].id"_s);
        // A new reader is needed, since the previous one has failed and would give nothing more.
        json::Reader scalars(object);
        QVERIFY(!scalars.scalarList<qint64>("n"_L1, Rule::Required).has_value());
        QCOMPARE(scalars.failure()->key, u"n[1]"_s);
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
