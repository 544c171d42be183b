/*
 * Pins down how a shop's connection settings turn into a display name, a code prefix, request
 * addresses and JSON. In the table-driven tests, Qt Test runs the slot ending in _data first, then
 * calls the slot of the same name once per row, where QFETCH finds the columns by name. Tests that
 * vary the address, identifier, namespace or legacy flag go through shop(), which holds the key
 * and secret constant; the others fill the structure themselves. Request addresses are built and
 * taken apart here, not fetched.
 */
#include "records/store_configuration.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

class TestStoreConfiguration : public QObject {
    Q_OBJECT

    static WooStoreConfiguration shop(const QString &url, const QString &id = QString(), const QString &ns = QString(),
                                      bool legacy = false)
    {
        // The values are matched to the fields by position: identifier, address, key, secret,
        // namespace, legacy flag. The first five are all strings, so reordering those fields in
        // the structure would still compile and quietly feed the wrong values to the tests.
        return WooStoreConfiguration{id, url, QStringLiteral("ck_1"), QStringLiteral("cs_1"), ns, legacy};
    }

private slots:
    void displayName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QStringLiteral("Nouvelle boutique");
        QTest::newRow("blank") << QStringLiteral("  \t ") << QStringLiteral("Nouvelle boutique");
        QTest::newRow("host") << QStringLiteral("https://boutique.example.fr/")
                              << QStringLiteral("boutique.example.fr");
        QTest::newRow("www removed") << QStringLiteral(" https://www.example.fr ") << QStringLiteral("example.fr");
        QTest::newRow("WWW kept") << QStringLiteral("https://WWW.Example.fr") << QStringLiteral("WWW.Example.fr");
        QTest::newRow("no scheme") << QStringLiteral("example.fr/") << QStringLiteral("example.fr");
        // With no scheme there is no host to extract, so the typed text itself is shown, less one
        // final slash: "example.fr//" becomes "example.fr/".
        QTest::newRow("two slashes, no host") << QStringLiteral("example.fr//") << QStringLiteral("example.fr/");
        QTest::newRow("port and user") << QStringLiteral("http://user@www.shop.test:8080/x")
                                       << QStringLiteral("shop.test");
        // Removing the one slash leaves nothing, so the label for an unnamed shop is used, as for
        // a blank address.
        QTest::newRow("only slash") << QStringLiteral("/") << QStringLiteral("Nouvelle boutique");
    }
    void displayName()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(shop(url).displayName(), expected);
    }

    void isComplete_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("complete");
        QTest::newRow("all") << QStringLiteral("https://a.fr") << QStringLiteral("k") << QStringLiteral("s") << true;
        QTest::newRow("blank url") << QStringLiteral("  ") << QStringLiteral("k") << QStringLiteral("s") << false;
        // Not blank as typed, but trimming and then dropping the slash leaves an empty address,
        // which counts as missing.
        QTest::newRow("slash url") << QStringLiteral(" / ") << QStringLiteral("k") << QStringLiteral("s") << false;
        QTest::newRow("blank key") << QStringLiteral("https://a.fr") << QStringLiteral(" \n") << QStringLiteral("s")
                                   << false;
        QTest::newRow("blank secret") << QStringLiteral("https://a.fr") << QStringLiteral("k") << QString() << false;
    }
    void isComplete()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(bool, complete);
        // The namespace is left empty in all rows, so the row expecting true also shows that a
        // shop is complete without one.
        WooStoreConfiguration s{QStringLiteral("id"), url, key, secret, QString(), false};
        QCOMPARE(s.isComplete(), complete);
    }

    void sanitizeNamespace_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("punctuation") << QStringLiteral("Ma Boutique!") << QStringLiteral("ma_boutique");
        // Accents are not folded to plain letters: "É" and "é" leave no "e" behind, so "Été"
        // contributes just "t".
        QTest::newRow("accent dropped") << QStringLiteral("Été Boutique") << QStringLiteral("t_boutique");
        // An empty result is what makes effectiveNamespace() fall back to the host and identifier,
        // see its last row.
        QTest::newRow("only underscores") << QStringLiteral("___") << QString();
        QTest::newRow("cut to 18") << QStringLiteral("abcdefghijklmnopqrstuvwxyz")
                                   << QStringLiteral("abcdefghijklmnopqr");
        // The cut to 18 comes after the ends are cleaned. The space after the 17 letters a to q
        // becomes the 18th character, an underscore, and it stays at the end of the result.
        QTest::newRow("cut leaves underscore")
            << QStringLiteral("abcdefghijklmnopq rst") << QStringLiteral("abcdefghijklmnopq_");
        // Turkish casing rules would lower "I" to a dotless letter outside a-z. The expected text
        // requires a plain "i" whatever the locale.
        QTest::newRow("dotless I stays out of a-z") << QStringLiteral("KIRI") << QStringLiteral("kiri");
    }
    void sanitizeNamespace()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The leading :: is needed: inside the class the bare name would find this slot, which
        // takes no argument, instead of the free function.
        QCOMPARE(::sanitizeNamespace(input), expected);
    }

    void effectiveNamespace_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ns");
        QTest::addColumn<QString>("expected");
        QTest::newRow("from host and id") << QStringLiteral("https://www.abcdefghij.fr") << QStringLiteral("3F-25AB-77")
                                          << QString() << QStringLiteral("abcdefghij_f_3f25");
        // Without an identifier the joining underscore is left out too.
        QTest::newRow("empty id") << QStringLiteral("https://www.abcdefghij.fr") << QString() << QString()
                                  << QStringLiteral("abcdefghij_f");
        // An address without a scheme yields no host, so "woo" takes its place here, although
        // displayName() would show the typed text.
        QTest::newRow("no scheme") << QStringLiteral("abcdefghij.fr/") << QStringLiteral("3F-25") << QString()
                                   << QStringLiteral("woo_3f25");
        QTest::newRow("own namespace") << QStringLiteral("https://a.fr") << QStringLiteral("x")
                                       << QStringLiteral("Ma Boutique!") << QStringLiteral("ma_boutique");
        // A namespace that cleans down to nothing is treated as not given: "a.fr" and "9-9" then
        // produce "a_fr" and "99".
        QTest::newRow("blank own namespace falls back") << QStringLiteral("https://a.fr") << QStringLiteral("9-9")
                                                        << QStringLiteral("___") << QStringLiteral("a_fr_99");
    }
    void effectiveNamespace()
    {
        QFETCH(QString, url);
        QFETCH(QString, id);
        QFETCH(QString, ns);
        QFETCH(QString, expected);
        QCOMPARE(shop(url, id, ns).effectiveNamespace(), expected);
    }

    void scopedCode_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("prefixed") << false << QStringLiteral(" 42 ") << QStringLiteral("ns_42");
        // A blank code stays empty rather than becoming the bare prefix "ns_", and the legacy flag
        // makes no difference to that.
        QTest::newRow("blank") << false << QStringLiteral("  ") << QString();
        QTest::newRow("blank legacy") << true << QStringLiteral(" \t") << QString();
        QTest::newRow("tab inside") << false << QStringLiteral("A\tB") << QStringLiteral("ns_A B");
        // Control characters are replaced one for one, so the pair CR LF leaves two spaces and the
        // code keeps its length.
        QTest::newRow("line breaks inside") << false << QStringLiteral("A\r\nB") << QStringLiteral("ns_A  B");
        QTest::newRow("legacy") << true << QStringLiteral(" SKU-1 ") << QStringLiteral("SKU-1");
    }
    void scopedCode()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(
            shop(QStringLiteral("https://a.fr"), QStringLiteral("id"), QStringLiteral("ns"), legacy).scopedCode(code),
            expected);
    }

    void requestAddresses()
    {
        // The outer spaces and double slash are deliberate input: trimming removes the spaces but
        // just one of the two slashes, which is why the paths below begin with "//".
        WooStoreConfiguration s{QStringLiteral("id"),
                                QStringLiteral(" https://shop.test// "),
                                QStringLiteral("ck_abc"),
                                QStringLiteral("cs_a&b+c=d"),
                                QString(),
                                false};
        const auto orders = s.ordersURL(20);
        QVERIFY(orders.has_value());
        QCOMPARE(orders->path(), QStringLiteral("//wp-json/wc/v3/orders"));
        const QUrlQuery q(*orders);
        QCOMPARE(q.queryItemValue(QStringLiteral("consumer_key"), QUrl::FullyDecoded), QStringLiteral("ck_abc"));
        // The secret holds "&", "+" and "=", which would split or alter the query if written raw.
        // FullyDecoded undoes the percent-encoding completely, so the comparison sees the secret
        // as it was given.
        QCOMPARE(q.queryItemValue(QStringLiteral("consumer_secret"), QUrl::FullyDecoded), QStringLiteral("cs_a&b+c=d"));
        QCOMPARE(q.queryItemValue(QStringLiteral("per_page")), QStringLiteral("20"));
        QCOMPARE(q.queryItemValue(QStringLiteral("orderby")), QStringLiteral("date"));
        QCOMPARE(q.queryItemValue(QStringLiteral("order")), QStringLiteral("desc"));

        const auto one = s.orderURL(727);
        QVERIFY(one.has_value());
        QCOMPARE(one->path(), QStringLiteral("//wp-json/wc/v3/orders/727"));
        QCOMPARE(QUrlQuery(*one).queryItemValue(QStringLiteral("consumer_secret"), QUrl::FullyDecoded),
                 QStringLiteral("cs_a&b+c=d"));
        // Plain WooCommerce keys travel unchanged.
        QVERIFY(one->toString(QUrl::FullyEncoded).contains(QStringLiteral("consumer_key=ck_abc&")));
    }

    void invalidAddressGivesNoUrl()
    {
        // A blank address, or one with a space inside the host, gives no value at all, so callers
        // must test the result before using it.
        QVERIFY(!shop(QStringLiteral("   ")).ordersURL(10).has_value());
        QVERIFY(!shop(QStringLiteral("http://exa mple.fr")).orderURL(1).has_value());
    }

    void jsonRoundTripAndStrictDecoding()
    {
        const WooStoreConfiguration s{QStringLiteral("u-1"), QStringLiteral("https://a.fr"),
                                      QStringLiteral("k"),   QString(),
                                      QStringLiteral("ns"),  true};
        const QJsonObject o = s.toJson();
        // Compares bytes, so the key order matters. QJsonObject sorts its keys and would put
        // "consumerKey" first, whereas the stored list starts with "id". An empty configuration
        // still writes all six keys.
        QCOMPARE(encodeShopList({s, WooStoreConfiguration{}}),
                 QByteArray(
                     "[{\"id\":\"u-1\",\"urlBoutique\":\"https://a.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"\","
                     "\"codeNamespace\":\"ns\",\"usesLegacyIdentifiers\":true},{\"id\":\"\",\"urlBoutique\":\"\","
                     "\"consumerKey\":\"\",\"consumerSecret\":\"\",\"codeNamespace\":\"\",\"usesLegacyIdentifiers\":"
                     "false}]"));
        QCOMPARE(WooStoreConfiguration::fromJson(o), std::optional<WooStoreConfiguration>(s));
        QCOMPARE(WooStoreConfiguration::fromJson(QJsonDocument::fromJson(s.toOrderedJson()).object()),
                 std::optional<WooStoreConfiguration>(s));

        QJsonObject missing = o;
        // A missing key is refused, not given a default, and the message starts with the key's
        // name.
        missing.remove(QStringLiteral("codeNamespace"));
        QString error;
        QVERIFY(!WooStoreConfiguration::fromJson(missing, &error));
        QVERIFY(error.startsWith(QStringLiteral("codeNamespace")));

        QJsonObject wrongType = o;
        // The text "true" does not pass for a boolean.
        wrongType.insert(QStringLiteral("usesLegacyIdentifiers"), QStringLiteral("true"));
        QVERIFY(!WooStoreConfiguration::fromJson(wrongType, &error));
        QVERIFY(error.startsWith(QStringLiteral("usesLegacyIdentifiers")));

        // Unknown keys are tolerated, so data carrying additional fields can still be read.
        QJsonObject extra = o;
        extra.insert(QStringLiteral("other"), 3);
        QVERIFY(WooStoreConfiguration::fromJson(extra));
    }

    void equalityIsCanonical()
    {
        // The two addresses look alike but differ in code units: "é" as one character, or as "e"
        // followed by U+0301.
        WooStoreConfiguration a = shop(QStringLiteral("https://été.fr"), QStringLiteral("1"));
        WooStoreConfiguration b = shop(QStringLiteral("https://e\u0301te\u0301.fr"), QStringLiteral("1"));
        QCOMPARE(a, b);
        // Values that compare equal must hash alike, or a QHash or QSet could hold the same shop
        // twice and miss it on lookup.
        QCOMPARE(qHash(a), qHash(b));
        b.usesLegacyIdentifiers = true;
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestStoreConfiguration)
#include "tst_store_configuration.moc"
