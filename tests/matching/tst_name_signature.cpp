/*
 * Checks how product names become comparable signatures and how alike two signatures are. A name
 * is folded and reduced to plain letters, digits and blanks, then cut into tokens from which
 * materials, colours, diameters and weights are picked. Those sets decide whether two products may
 * match at all, and the tokens and the text then give the score. Table-driven cases pin exact
 * results, while seeded random cases hold the fast versions of normalisation, edit distance and
 * similarity against plain ones. Shop codes, which have their own normalisation, are tested in
 * between.
 */
#include "matching/name_signature.h"
#include "matching/similarity_kernel.h"
#include "records/helpers.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

QSet<QString> words(const QString &spaceSeparated)
{
    const QStringList list = spaceSeparated.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.cbegin(), list.cend());
}

QSet<qint64> numbers(std::initializer_list<qint64> values)
{
    return QSet<qint64>(values.begin(), values.end());
}

} // namespace

class TestNameSignature : public QObject {
    Q_OBJECT

private slots:
    void normalisation_data();
    void normalisation();
    void normalisationAgreesWithThePatternForm();
    void signature_data();
    void signature();
    void foldingIgnoresTheLocale();
    void wordTables();
    void compatibility_data();
    void compatibility();
    void similarity_data();
    void similarity();
    void candidateCodes_data();
    void candidateCodes();
    void codeNormalisation();
    void distancesAgreeWithTheFullTable();
    void fastSimilarityAgreesWithThePlainOne();
};

void TestNameSignature::normalisation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("decimal comma, dash, grams")
        << QString::fromUtf8("Filament PLA+ 1,75 mm Rouge – 750g") << QStringLiteral("filament pla 175 mm rouge 750g");
    QTest::newRow("decimal point glued to unit")
        << QStringLiteral("Bobine PETG 2.85mm 1kg Bleu") << QStringLiteral("bobine petg 285mm 1kg bleu");
    // The first match uses up 1.2 and gives 12; the second point then has no digit left before it,
    // so it becomes a blank and the result is 12 3 instead of 123.
    QTest::newRow("matches do not overlap") << QStringLiteral("1.2.3") << QStringLiteral("12 3");
    QTest::newRow("blanks around the separator") << QStringLiteral("2 , 85") << QStringLiteral("285");
    QTest::newRow("accents fold") << QString::fromUtf8("Résine ÉCO Crème") << QStringLiteral("resine eco creme");
    QTest::newRow("symbols and line breaks") << QString::fromUtf8("ABS®\n±0,02\tmm") << QStringLiteral("abs 002 mm");
    QTest::newRow("letters that do not fold") << QString::fromUtf8("Straße Ø") << QStringLiteral("stra e");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only punctuation") << QStringLiteral(" -- / ") << QString();
}

void TestNameSignature::normalisation()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(normalizeProductName(name), expected);
}

// The normalisation as three pattern replacements: the fast form must give
// the same text for any input.
void TestNameSignature::normalisationAgreesWithThePatternForm()
{
    // The order matters: digits are joined across a comma or point before other characters become
    // blanks. In the reverse order 1,75 would already be 1 75 and could no longer become 175.
    const auto byPatterns = [](const QString &name) {
        // Without the Unicode properties option \d matches only 0 to 9, so a digit such as U+0663
        // does not join with its neighbours and later becomes a blank.
        static const QRegularExpression decimal(QStringLiteral("(\\d)\\s*[,\\.]\\s*(\\d)"));
        static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QString s = foldCaseAndDiacritics(name).toLower();
        s.replace(decimal, QStringLiteral("\\1\\2"));
        s.replace(outside, QStringLiteral(" "));
        s.replace(blanks, QStringLiteral(" "));
        return s.trimmed();
    };
    const QStringList pieces{QStringLiteral("1"),    QStringLiteral("75"),   QStringLiteral(","),
                             QStringLiteral("."),    QStringLiteral(" "),    QStringLiteral("\t"),
                             QStringLiteral("\v"),   QStringLiteral("\n"),   QString(QChar(0x00A0)),
                             QString(QChar(0x0663)), QStringLiteral("PLA"),  QStringLiteral("mm"),
                             QString::fromUtf8("É"), QString::fromUtf8("ß"), QString::fromUtf8("e\u0301"),
                             QString::fromUtf8("😀"), QStringLiteral("-"),    QStringLiteral("+"),
                             QString::fromUtf8("İ"), QStringLiteral("kg"),   QStringLiteral("0")};
    QRandomGenerator random(17);
    for (int round = 0; round < 20000; ++round) {
        QString name;
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i)
            name += pieces.at(random.bounded(int(pieces.size())));
        QCOMPARE(normalizeProductName(name), byPatterns(name));
    }
}

void TestNameSignature::signature_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("significant");
    QTest::addColumn<QString>("materials");
    QTest::addColumn<QString>("colours");
    QTest::addColumn<QSet<qint64>>("diameters");
    QTest::addColumn<QSet<qint64>>("weights");
    // Tokens are cut at blanks, so 175 and mm are two words and no diameter is found, whereas 750g
    // carries its unit and gives 750. Filament is a stop word and is missing from the significant
    // tokens.
    QTest::newRow("unit apart from its number")
        << QString::fromUtf8("Filament PLA+ 1,75 mm Rouge – 750g") << QStringLiteral("pla 175 mm rouge 750g")
        << QStringLiteral("pla") << QStringLiteral("rouge") << numbers({}) << numbers({750});
    // The point is gone before the token is read, so 2.85mm arrives as 285mm and the diameter is
    // kept as the integer 285; 1kg is turned into 1000 grams.
    QTest::newRow("diameter and kilograms")
        << QStringLiteral("Bobine PETG 2.85mm 1kg Bleu") << QStringLiteral("petg 285mm 1kg bleu")
        << QStringLiteral("petg") << QStringLiteral("bleu") << numbers({285}) << numbers({1000});
    QTest::newRow("decimal kilograms") << QStringLiteral("ABS 1,5kg") << QStringLiteral("abs 15kg")
                                       << QStringLiteral("abs") << QString() << numbers({}) << numbers({15000});
    // 10kg also ends in g, so the kilogram ending has to take precedence; it gives 10 times 1000
    // grams.
    QTest::newRow("kg wins over g") << QStringLiteral("lot 10kg") << QStringLiteral("10kg") << QString() << QString()
                                    << numbers({}) << numbers({10000});
    QTest::newRow("gr and g") << QStringLiteral("TPU 250gr 500g") << QStringLiteral("tpu 250gr 500g")
                              << QStringLiteral("tpu") << QString() << numbers({}) << numbers({250, 500});
    QTest::newRow("xkg gives nothing") << QStringLiteral("xkg") << QStringLiteral("xkg") << QString() << QString()
                                       << numbers({}) << numbers({});
    QTest::newRow("mm, kg and g alone") << QStringLiteral("mm kg g") << QStringLiteral("mm kg g") << QString()
                                        << QString() << numbers({}) << numbers({});
    QTest::newRow("two-letter words") << QStringLiteral("PC PA PP or") << QStringLiteral("pc pa pp or")
                                      << QStringLiteral("pc pa pp") << QStringLiteral("or") << numbers({})
                                      << numbers({});
    QTest::newRow("only stop words") << QStringLiteral("Bobine filament") << QString() << QString() << QString()
                                     << numbers({}) << numbers({});
    QTest::newRow("empty") << QString() << QString() << QString() << QString() << numbers({}) << numbers({});
    // The number is the largest qint64, so it can be read, but multiplying it by 1000 would
    // overflow. The weight is left out and the token stays.
    QTest::newRow("too many kilograms are dropped")
        << QStringLiteral("9223372036854775807kg") << QStringLiteral("9223372036854775807kg") << QString() << QString()
        << numbers({}) << numbers({});
    QTest::newRow("a number too large is no number")
        << QStringLiteral("99999999999999999999mm") << QStringLiteral("99999999999999999999mm") << QString()
        << QString() << numbers({}) << numbers({});
}

void TestNameSignature::signature()
{
    QFETCH(QString, name);
    QFETCH(QString, significant);
    QFETCH(QString, materials);
    QFETCH(QString, colours);
    QFETCH(QSet<qint64>, diameters);
    QFETCH(QSet<qint64>, weights);
    const ProductNameSignature s = makeProductNameSignature(name);
    QCOMPARE(s.normalizedName, normalizeProductName(name));
    QCOMPARE(s.significantTokens, words(significant));
    QCOMPARE(s.materialTokens, words(materials));
    QCOMPARE(s.colorTokens, words(colours));
    QCOMPARE(s.diametersMM, diameters);
    QCOMPARE(s.weightsGrams, weights);
}

void TestNameSignature::foldingIgnoresTheLocale()
{
    // Holds a copy of the current default locale, which is process-wide, so that it can be put
    // back for the following tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    QCOMPARE(normalizeProductName(QStringLiteral("PLA IVOIRE")), QStringLiteral("pla ivoire"));
    QCOMPARE(normalizeProductName(QString::fromUtf8("İNOX")), QStringLiteral("inox"));
    QCOMPARE(foldCaseAndDiacritics(QStringLiteral("INDIGO")), QStringLiteral("indigo"));
    QLocale::setDefault(previous);
}

// The sizes are pinned, so adding or removing a word must be matched here. The tables must not
// overlap: a word in two of them would have two roles, for instance a material that is also
// dropped as a stop word.
void TestNameSignature::wordTables()
{
    QCOMPARE(signatureStopWords().size(), 11);
    QCOMPARE(signatureMaterialWords().size(), 13);
    QCOMPARE(signatureColorWords().size(), 32);
    QVERIFY(!signatureStopWords().intersects(signatureMaterialWords()));
    QVERIFY(!signatureStopWords().intersects(signatureColorWords()));
    QVERIFY(!signatureMaterialWords().intersects(signatureColorWords()));
}

// Colours clash when both names state one and the two sets share none: noir against blanc fails,
// noir against nothing passes, and noir with blanc against blanc passes through the shared blanc.
void TestNameSignature::compatibility_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("compatible");
    QTest::newRow("different colours") << QStringLiteral("PLA Noir") << QStringLiteral("PLA Blanc") << false;
    QTest::newRow("colour on one side only") << QStringLiteral("PLA Noir") << QStringLiteral("PLA") << true;
    QTest::newRow("one shared colour") << QStringLiteral("PLA noir blanc") << QStringLiteral("PLA blanc") << true;
    QTest::newRow("different materials") << QStringLiteral("PLA") << QStringLiteral("PETG") << false;
    QTest::newRow("different diameters") << QStringLiteral("PLA 1.75mm") << QStringLiteral("PLA 2.85mm") << false;
    QTest::newRow("different weights") << QStringLiteral("PLA 1kg") << QStringLiteral("PLA 500g") << false;
    QTest::newRow("same weight, two spellings") << QStringLiteral("PLA 1kg") << QStringLiteral("PLA 1000g") << true;
}

void TestNameSignature::compatibility()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, compatible);
    QCOMPARE(signaturesCompatible(makeProductNameSignature(a), makeProductNameSignature(b)), compatible);
    // The check must not depend on which side comes first, unlike the similarity score, whose
    // coverage term looks at the first name.
    QCOMPARE(signaturesCompatible(makeProductNameSignature(b), makeProductNameSignature(a)), compatible);
}

void TestNameSignature::similarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");
    // One shared token out of 2 and 1 gives a Dice value of 2 * 1 / (2 + 1) = 2/3. That beats the
    // coverage of the first name, 1/2, and the edit term, 1 - 5/8.
    QTest::newRow("dice wins") << QStringLiteral("PLA Noir") << QStringLiteral("PLA") << 2.0 / 3.0;
    // With the sides swapped, the one token of the first name is found in the second, so coverage
    // is 1/1 and the score 1. The score is therefore not symmetric.
    QTest::newRow("coverage against the first") << QStringLiteral("PLA") << QStringLiteral("PLA Noir") << 1.0;
    QTest::newRow("incompatible") << QStringLiteral("PLA Noir") << QStringLiteral("PLA Blanc") << 0.0;
    QTest::newRow("no significant token") << QStringLiteral("Bobine filament") << QStringLiteral("Bobine") << 0.0;
    QTest::newRow("empty second") << QStringLiteral("PLA") << QString() << 0.0;
    // No token is shared, so Dice and coverage are 0; one replaced letter in 8 gives 1 - 1/8 =
    // 0.875.
    QTest::newRow("edit term wins") << QStringLiteral("abcdefgh") << QStringLiteral("abcdefgx") << 1.0 - 1.0 / 8.0;
    // Filament is left out, so the first name has 2 tokens and both are found: 2/2 = 1. If it
    // counted, coverage would drop to 2/3.
    QTest::newRow("stop words do not count")
        << QStringLiteral("Filament PLA rouge") << QStringLiteral("PLA rouge promo") << 1.0;
}

void TestNameSignature::similarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    QCOMPARE(signatureSimilarity(makeProductNameSignature(a), makeProductNameSignature(b)), expected);
}

void TestNameSignature::candidateCodes_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QSet<QString>>("expected");
    using Codes = QSet<QString>;
    QTest::newRow("legacy, no code") << true << qint64(42) << std::optional<QString>() << Codes{QStringLiteral("42")};
    QTest::newRow("legacy, blank code") << true << qint64(42) << std::optional<QString>(QStringLiteral(" \t"))
                                        << Codes{QStringLiteral("42")};
    QTest::newRow("legacy, code") << true << qint64(42) << std::optional<QString>(QStringLiteral(" AB-1\t"))
                                  << Codes{QStringLiteral("42"), QStringLiteral("AB-1")};
    // Without legacy identifiers, the id and the code each get the store's code namespace and an
    // underscore in front: 7 becomes boutique1_7.
    QTest::newRow("namespaced") << false << qint64(7) << std::optional<QString>(QStringLiteral("X1"))
                                << Codes{QStringLiteral("boutique1_7"), QStringLiteral("boutique1_X1")};
    QTest::newRow("code equal to the id")
        << true << qint64(7) << std::optional<QString>(QStringLiteral("7")) << Codes{QStringLiteral("7")};
}

void TestNameSignature::candidateCodes()
{
    QFETCH(bool, legacy);
    QFETCH(qint64, id);
    QFETCH(std::optional<QString>, code);
    QFETCH(QSet<QString>, expected);
    WooStoreConfiguration store;
    store.id = QStringLiteral("s1");
    store.urlBoutique = QStringLiteral("https://shop.example");
    store.codeNamespace = QStringLiteral("boutique1");
    store.usesLegacyIdentifiers = legacy;
    QCOMPARE(candidateCodesForWooProduct(store, id, code), expected);
}

void TestNameSignature::codeNormalisation()
{
    const QSet<QString> codes{QStringLiteral(" AB-1\t"), QStringLiteral("ab\t1")};
    QStringList normalised = normalizeCodeSet(codes);
    // A QSet has no fixed order, so the list is sorted before comparing; a blank sorts before a
    // hyphen, which puts ab 1 first.
    normalised.sort();
    QCOMPARE(normalised, (QStringList{QStringLiteral("ab 1"), QStringLiteral("ab-1")}));
    // Two codes that differ only in case give two equal texts.
    QCOMPARE(normalizeCodeSet({QStringLiteral("X"), QStringLiteral("x")}),
             (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
    // Codes keep their accents, unlike product names; here only the case changes and the
    // surrounding blanks go, the no-break space included.
    QCOMPARE(normalizeCode(QString::fromUtf8("\u00a0ÉTÉ\r\n")), QString::fromUtf8("été"));
    // Canonically equivalent codes give one text.
    QCOMPARE(normalizeCode(QString::fromUtf8("CAFE\u0301-1")), normalizeCode(QString::fromUtf8("CAF\u00C9-1")));
}

void TestNameSignature::distancesAgreeWithTheFullTable()
{
    QRandomGenerator random(7);
    const QString alphabet = QStringLiteral("ab1 c");
    const auto randomText = [&](int maxLength) {
        QString s;
        const int n = int(random.bounded(maxLength + 1));
        for (int i = 0; i < n; ++i)
            s.append(alphabet.at(int(random.bounded(alphabet.size()))));
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const int maxLength = round % 3 == 0 ? 150 : 20;
        const QString a = randomText(maxLength);
        // Every fifth round puts up to 4 characters into the middle of a, which keeps the distance
        // at 4 or less and exercises the small limits.
        const QString b =
            round % 5 == 0 ? a.left(a.size() / 2) + randomText(4) + a.mid(a.size() / 2) : randomText(maxLength);
        const int expected = int(levenshteinDistance(a, b));
        const similarity::Pattern pattern = similarity::Pattern::from(a);
        const similarity::PlainText target = similarity::PlainText::from(b);
        // The count bound may be too low but must not be too high; if it exceeded the true
        // distance, a pair within the limit could be rejected by it.
        QVERIFY(similarity::countBound(pattern.text, target) <= expected);
        // Up to the limit the distance has to be exact; beyond it any value above the limit will
        // do. With 200, more than the length of either text, the exact distance is required in
        // each round.
        for (int limit : {0, 1, 3, 10, 200}) {
            const int d = similarity::distanceAtMost(pattern, target, limit);
            if (expected <= limit)
                QCOMPARE(d, expected);
            else
                QVERIFY2(d > limit, qPrintable(a + QStringLiteral(" / ") + b));
        }
    }
}

void TestNameSignature::fastSimilarityAgreesWithThePlainOne()
{
    QRandomGenerator random(11);
    const QStringList vocabulary{QStringLiteral("pla"),    QStringLiteral("petg"),   QStringLiteral("noir"),
                                 QStringLiteral("rouge"),  QStringLiteral("1.75mm"), QStringLiteral("1kg"),
                                 QStringLiteral("500g"),   QStringLiteral("silk"),   QStringLiteral("silq"),
                                 QStringLiteral("bobine"), QStringLiteral("x"),      QStringLiteral("matte")};
    // Names have 0 to 5 vocabulary words. The long prefix has 62 characters of its own and 66 with
    // pla after it, so names fall on both sides of the 64 border.
    const auto randomName = [&] {
        QStringList parts;
        const int n = int(random.bounded(6));
        for (int i = 0; i < n; ++i)
            parts.append(vocabulary.at(int(random.bounded(vocabulary.size()))));
        // Names longer than 64 letters take the banded distance.
        if (random.bounded(3) == 0)
            parts.prepend(QStringLiteral("galaxy premium edition collector series imprimante tres longue"));
        return parts.join(QLatin1Char(' '));
    };
    similarity::TokenDictionary dictionary;
    for (int round = 0; round < 4000; ++round) {
        const ProductNameSignature a = makeProductNameSignature(randomName());
        const ProductNameSignature b = makeProductNameSignature(randomName());
        const double expected = signatureSimilarity(a, b);
        const similarity::CompactPattern pa = similarity::compactPattern(a, dictionary);
        const similarity::CompactSignature cb = similarity::compact(b, dictionary);
        // The last threshold is the expected score itself, the border case: a non-strict search
        // must return it and a strict one must not. A score of 0 is replaced by 0.5.
        for (double need : {0.35, 0.6, 0.75, expected > 0 ? expected : 0.5}) {
            for (bool strict : {false, true}) {
                const std::optional<double> got = similarity::similarityReaching(pa, cb, need, strict);
                const bool reaches = strict ? expected > need : expected >= need;
                QCOMPARE(got.has_value(), reaches);
                // Compared with == since QCOMPARE would forgive small rounding differences; the
                // fast score must be the identical double.
                if (got)
                    QVERIFY(*got == expected);
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestNameSignature)
#include "tst_name_signature.moc"
