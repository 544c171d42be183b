/*
 * Decodes tax rates and shop settings from fixture answers, as single objects and as lists, and
 * checks what the readers refuse. Fixtures come in two sets: the project's own, and the public
 * documentation's examples, which are used when present. The reading-rule tests start from a
 * readable fixture, change one key with withKey(), and expect a refusal whose message begins with
 * that key, or success where the key does not matter.
 */
#include "record_fixtures.h"
#include "records/tax.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTaxRecords : public QObject {
    Q_OBJECT

private slots:
    void taxRateFixture()
    {
        QString error;
        const auto t = Taxe::fromJson(wooFixtureObject("tax.json"), &error);
        // QVERIFY2 leaves the test when it fails, so the value is dereferenced below just when
        // there is one, and the decoder's message is printed otherwise.
        QVERIFY2(t.has_value(), qPrintable(error));
        QCOMPARE(t->id, 3);
        // The rate stays text with its four decimals, as the shop sends it. Turning it into a
        // number would lose the trailing zeros compared here.
        QCOMPARE(t->rate, u"20.0000"_s);
        QCOMPARE(t->name, u"TVA"_s);
        QCOMPARE(t->priority, 1);
        // Builds a list body by joining two single-object fixtures with brackets and a comma. The
        // result must keep their order.
        const auto list = json::decodeArrayBody<Taxe>(
            "[" + wooFixtureBytes("tax.json") + "," + wooFixtureBytes("tax-reduced.json") + "]", &error);
        QVERIFY2(list.has_value(), qPrintable(error));
        // Checked before at() is used, because an index out of range there is an error rather than
        // an empty result.
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).rate, u"20.0000"_s);
        QCOMPARE(list->at(1).id, 4);
        QCOMPARE(list->at(1).rate, u"5.5000"_s);
        QCOMPARE(list->at(1).name, u"TVA réduite"_s);
    }

    void settingFixtures()
    {
        QString error;
        const auto currency = WooCommerceTaxSetting::fromJson(wooFixtureObject("setting.json"), &error);
        QVERIFY2(currency.has_value(), qPrintable(error));
        QCOMPARE(currency->id, u"woocommerce_currency"_s);
        QCOMPARE(currency->value, u"EUR"_s);
        // Sent on one line, as a shop does.
        const auto prices =
            json::decodeBody<WooCommerceTaxSetting>(wooFixtureBytes("setting-prices-include-tax.json"), &error);
        QVERIFY2(prices.has_value(), qPrintable(error));
        QCOMPARE(prices->id, u"woocommerce_prices_include_tax"_s);
        QCOMPARE(prices->value, u"yes"_s);
    }

    // The public documentation's examples, decoded as well when present.
    void publicTaxRate()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto t = Taxe::fromJson(wooFixtureObject("tax.json", Answers::Public), &error);
        QVERIFY2(t.has_value(), qPrintable(error));
        QCOMPARE(t->id, 72);
        QCOMPARE(t->rate, u"4.0000"_s);
        QCOMPARE(t->name, u"State Tax"_s);
        // Zero is a legitimate priority, unlike a missing one, which taxRateReadingRules() expects
        // to be refused.
        QCOMPARE(t->priority, 0);
        const auto list = json::decodeArrayBody<Taxe>("[" + wooFixtureBytes("tax.json", Answers::Public) + "]", &error);
        QVERIFY2(list.has_value(), qPrintable(error));
        QCOMPARE(list->at(0).rate, u"4.0000"_s);
    }

    void publicSettings()
    {
        SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        QString error;
        const auto countries =
            WooCommerceTaxSetting::fromJson(wooFixtureObject("setting.json", Answers::Public), &error);
        QVERIFY2(countries.has_value(), qPrintable(error));
        QCOMPARE(countries->id, u"woocommerce_allowed_countries"_s);
        QCOMPARE(countries->value, u"all"_s);
        const auto prices = json::decodeBody<WooCommerceTaxSetting>(
            wooFixtureBytes("setting-prices-include-tax.json", Answers::Public), &error);
        QVERIFY2(prices.has_value(), qPrintable(error));
        QCOMPARE(prices->id, u"woocommerce_prices_include_tax"_s);
        QCOMPARE(prices->value, u"yes"_s);
    }

    void taxRateReadingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("readable");
        // A JSON number is not converted to text, even when it is a plausible rate.
        QTest::newRow("rate as number") << u"rate"_s << QJsonValue(4.0) << false;
        // Undefined stands for an absent key: inserting it into a QJsonObject removes the entry.
        QTest::newRow("priority missing") << u"priority"_s << QJsonValue(QJsonValue::Undefined) << false;
        // A fraction is refused instead of being cut down to 1.
        QTest::newRow("priority fractional") << u"priority"_s << QJsonValue(1.5) << false;
        QTest::newRow("name null") << u"name"_s << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("id text") << u"id"_s << QJsonValue(u"3"_s) << false;
        // The one readable row: a key the record does not use has no effect on decoding.
        QTest::newRow("further keys") << u"compound"_s << QJsonValue(true) << true;
    }
    void taxRateReadingRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        QString error;
        const auto t = Taxe::fromJson(withKey(wooFixtureObject("tax.json"), key, value), &error);
        // Compares both outcomes with the row's expectation; the message is examined just for the
        // refused rows.
        QCOMPARE(t.has_value(), readable);
        if (!readable)
            QVERIFY2(error.startsWith(u"clé \""_s + key + u"\""_s), qPrintable(error));
    }

    void settingReadingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("value missing") << u"value"_s << QJsonValue(QJsonValue::Undefined);
        // Settings hold text, so even a natural-looking boolean is refused; the fixtures spell it
        // "yes".
        QTest::newRow("value boolean") << u"value"_s << QJsonValue(true);
        QTest::newRow("value null") << u"value"_s << QJsonValue(QJsonValue::Null);
        QTest::newRow("id number") << u"id"_s << QJsonValue(3);
    }
    void settingReadingRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QString error;
        QVERIFY(!WooCommerceTaxSetting::fromJson(withKey(wooFixtureObject("setting.json"), key, value), &error));
        // The key is expected in quotes right after "clé", so a refusal caused by some other key
        // would fail the test.
        QVERIFY2(error.startsWith(u"clé \""_s + key + u"\""_s), qPrintable(error));
    }

    void taxClassesAreNotTaxRates_data()
    {
        QTest::addColumn<Answers>("answers");
        QTest::newRow("own answers") << Answers::Own;
        // The second row exists just when the examples are there, so the table can be shorter on
        // some machines.
        if (woofixtures::havePublicExamples())
            QTest::newRow("public examples") << Answers::Public;
    }
    void taxClassesAreNotTaxRates()
    {
        QFETCH(Answers, answers);
        if (answers == Answers::Public)
            SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES();
        // The tax class list has neither ids nor rates.
        QString error;
        // One entry without an identifier makes the whole list unreadable, rather than giving
        // rates filled with defaults.
        QVERIFY(!json::decodeArrayBody<Taxe>(wooFixtureBytes("tax-classes.json", answers), &error).has_value());
        // Looks for the quoted key anywhere in the message, where the single-object tests require
        // it at the start.
        QVERIFY2(error.contains(u"\"id\""_s), qPrintable(error));
    }
};

WOO_FIXTURES_TEST_MAIN(TestTaxRecords)
#include "tst_tax_records.moc"
