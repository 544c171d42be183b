/*
 * Checks the Cogilog row types as values: how they compare and hash, how a client is decoded from
 * JSON, and that a fresh client info holds nothing. sampleClient and sampleClientJson describe the
 * same client in two forms, so a decoded row can be compared whole and a change to one must be
 * made in the other. The decoding table starts from that JSON and alters one key at a time.
 * Equality and qHash are checked together because a QSet relies on equal values hashing alike.
 */
#include "records/cogilog_rows.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
ClientCogilog sampleClient()
{
    return ClientCogilog{7,          u"Dupont"_s, u"SARL"_s, u"C0007"_s, u"Bât. B"_s, u"12"_s, u"rue des Lilas"_s,
                         u"75011"_s, u"Paris"_s,  u"Jean"_s, u"Dupont"_s};
}

QJsonObject sampleClientJson()
{
    return QJsonObject{{u"id"_s, 7},
                       {u"nom1"_s, u"Dupont"_s},
                       {u"nom2"_s, u"SARL"_s},
                       {u"code"_s, u"C0007"_s},
                       {u"compad1"_s, u"Bât. B"_s},
                       {u"num"_s, u"12"_s},
                       {u"voie"_s, u"rue des Lilas"_s},
                       {u"cp"_s, u"75011"_s},
                       {u"ville"_s, u"Paris"_s},
                       {u"cprenom"_s, u"Jean"_s},
                       {u"cnom"_s, u"Dupont"_s}};
}

// Taking text rather than a double lets a test choose how the number is written, as in 1.5 against
// 1.50. The text must parse, since the result is unwrapped without a test.
Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text)).value();
}
} // namespace

class TestCogilogRows : public QObject {
    Q_OBJECT

private slots:
    void productPriceComparedAsNumber()
    {
        const ProduitCogilog a{1, u"Bille"_s, u"B1"_s, 3, dec("1.5"), 10};
        const ProduitCogilog b{1, u"Bille"_s, u"B1"_s, 3, dec("1.50"), 10};
        QCOMPARE(a, b);
        // A hash taken from the digits as written would separate 1.5 from 1.50 although the rows
        // are equal.
        QCOMPARE(qHash(a), qHash(b));
        ProduitCogilog otherStock = b;
        otherStock.stock = 11;
        QVERIFY(a != otherStock);
        ProduitCogilog otherPrice = b;
        otherPrice.prix = dec("1.51");
        QVERIFY(a != otherPrice);
    }

    void clientsDifferingInOneFieldAreDistinctMembers()
    {
        const ClientCogilog a = sampleClient();
        ClientCogilog b = a;
        b.cnom = u"Durand"_s;
        // Both clients have id 7, so equality has to look beyond the id. The second a is a
        // duplicate and leaves two members.
        QSet<ClientCogilog> set{a, b, a};
        QCOMPARE(set.size(), 2);
        // A canonically equivalent text is the same text.
        ClientCogilog c = a;
        // An e followed by a combining accent, five code units in all, against four in d with the
        // single accented letter. A plain QString comparison would call them different.
        c.cprenom = u"Je\u0301an"_s;
        ClientCogilog d = a;
        d.cprenom = u"J\u00e9an"_s;
        QCOMPARE(c, d);
        QCOMPARE(QSet<ClientCogilog>({c, d}).size(), 1);
        QCOMPARE(qHash(c), qHash(d));
    }

    void clientDecoding_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("failingKey"); // empty: decodes
        QJsonObject full = sampleClientJson();
        QTest::newRow("all keys") << full << QString();
        QJsonObject extra = full;
        extra.insert(u"ignored"_s, u"x"_s);
        QTest::newRow("unknown key ignored") << extra << QString();
        QJsonObject noCnom = full;
        noCnom.remove(u"cnom"_s);
        QTest::newRow("missing cnom") << noCnom << u"cnom"_s;
        QJsonObject textId = full;
        // A number written as text is refused, not converted.
        textId.insert(u"id"_s, u"7"_s);
        QTest::newRow("id as text") << textId << u"id"_s;
        QJsonObject fractionalId = full;
        // Refused rather than cut down to 7.
        fractionalId.insert(u"id"_s, 7.5);
        QTest::newRow("fractional id") << fractionalId << u"id"_s;
        QJsonObject nullName = full;
        // Null is an error here and does not stand for an empty name.
        nullName.insert(u"nom1"_s, QJsonValue::Null);
        QTest::newRow("null nom1") << nullName << u"nom1"_s;
        QJsonObject numberCode = full;
        numberCode.insert(u"code"_s, 12);
        QTest::newRow("code as number") << numberCode << u"code"_s;
    }
    void clientDecoding()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QString, failingKey);
        QString error;
        const std::optional<ClientCogilog> client = ClientCogilog::fromJson(object, &error);
        if (failingKey.isEmpty()) {
            QVERIFY2(client.has_value(), qPrintable(error));
            QCOMPARE(*client, sampleClient());
        } else {
            QVERIFY(!client.has_value());
            // Only the quoted key is looked for, so the rest of the message may change freely.
            QVERIFY2(error.contains(u"\""_s + failingKey + u"\""_s), qPrintable(error));
        }
    }

    void clientIdPast2To53KeptExact()
    {
        QByteArray body = QJsonDocument(sampleClientJson()).toJson();
        // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. The digits
        // are put into the text to keep doubles out of the way, and the pattern relies on the
        // single space that the indented output writes after the colon.
        body.replace("\"id\": 7", "\"id\": 9007199254740993");
        QString error;
        const auto client = ClientCogilog::fromJson(QJsonDocument::fromJson(body).object(), &error);
        QVERIFY2(client.has_value(), qPrintable(error));
        QCOMPARE(client->id, 9007199254740993LL);
    }

    void emptyClientInfoHasEveryFieldAbsent()
    {
        const ClientInfo info;
        int count = 0;
        int present = 0;
// Applied to each entry of the field list, it counts the entry and tests the member of that name;
// kind is not used here.
#define CHECK_ABSENT(kind, name)                                                                                       \
    ++count;                                                                                                           \
    if (info.name.has_value())                                                                                         \
        ++present;
        // The expected count below has to follow when a field is added to or removed from this
        // list.
        TAVELIN_CLIENT_INFO_FIELDS(CHECK_ABSENT)
#undef CHECK_ABSENT
        QCOMPARE(count, 126);
        QCOMPARE(present, 0);
        // These members are also named directly, so renaming one of them breaks the build.
        QVERIFY(!info.archive.has_value());
        QVERIFY(!info.sepadatemandat4.has_value());
        QVERIFY(!info.pnb9.has_value());
    }

    void otherRowsAreBuiltWithAllFields()
    {
        const FamilleCogilog f{4, u"Billes"_s};
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        QCOMPARE(f, (FamilleCogilog{4, u"Billes"_s}));
        QVERIFY(f != (FamilleCogilog{4, u"Agates"_s}));
        QCOMPARE(qHash(f), qHash(FamilleCogilog{4, u"Billes"_s}));
        const CategorieClient cat{3, u"Revendeurs"_s};
        QCOMPARE(cat.identity(), 3);
        const CompteComptable compte{9, u"411000"_s};
        QCOMPARE(compte.identity(), 9);
        const TauxTVACogilog taux{2, 20.0};
        QCOMPARE(taux.taux, 20.0);
    }
};

QTEST_GUILESS_MAIN(TestCogilogRows)
#include "tst_cogilog_rows.moc"
