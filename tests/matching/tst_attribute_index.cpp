/*
 * Draws random product names from fixed word tables and checks that an index over compact
 * signatures selects the same records as a direct test of each pair. A record name is turned into
 * two forms, a full signature for the direct test and a compact one for the index, held in vectors
 * that share their positions. Each shop name drawn then goes through both routes, and the two
 * lists of record positions must agree. The seeds are fixed, so a failing case comes back with the
 * same draws.
 */
#include "matching/name_signature.h"
#include "matching/similarity_kernel.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// Names stating any number of materials, colours, diameters and weights
// (none, one or several of each, negative and huge numbers included), or
// only stop words: many attribute combinations, empty sets among them.
QString randomName(QRandomGenerator &random)
{
    static const QStringList materials{QStringLiteral("pla"), QStringLiteral("PETG"), QStringLiteral("abs"),
                                       QStringLiteral("pc"),  QStringLiteral("pa"),   QStringLiteral("Résine"),
                                       QStringLiteral("tpu"), QStringLiteral("pp")};
    static const QStringList colours{QStringLiteral("noir"), QStringLiteral("Black"),      QStringLiteral("blanc"),
                                     QStringLiteral("or"),   QStringLiteral("rouge"),      QStringLiteral("bleu"),
                                     QStringLiteral("gris"), QStringLiteral("transparent")};
    static const QStringList diameters{QStringLiteral("1.75mm"),       QStringLiteral("2,85mm"), QStringLiteral("3mm"),
                                       QStringLiteral("175mm"),        QStringLiteral("-2mm"),   QStringLiteral("0mm"),
                                       QStringLiteral("99999999999mm")};
    static const QStringList weights{QStringLiteral("1kg"),   QStringLiteral("1000g"), QStringLiteral("750g"),
                                     QStringLiteral("250gr"), QStringLiteral("2kg"),   QStringLiteral("5g"),
                                     QStringLiteral("-1kg")};
    static const QStringList fillers{QStringLiteral("bobine"),  QStringLiteral("filament"), QStringLiteral("silk"),
                                     QStringLiteral("mat"),     QStringLiteral("pro"),      QStringLiteral("lot"),
                                     QStringLiteral("1.75 mm"), QStringLiteral("mm"),       QStringLiteral("g")};
    QStringList words;
    // The smaller threshold is tested first, so the chances nest. With 70 and 20, a roll of 0 to
    // 19 gives two or three words, 20 to 69 gives one and 70 to 99 none. Words are drawn with
    // replacement, so a name can hold the same word twice.
    const auto some = [&](const QStringList &table, int percentOfOne, int percentOfTwo) {
        const int roll = int(random.bounded(100));
        const int count = roll < percentOfTwo ? 2 + int(random.bounded(2)) : roll < percentOfOne ? 1 : 0;
        for (int i = 0; i < count; ++i)
            words.append(table.at(int(random.bounded(int(table.size())))));
    };
    some(fillers, 70, 20);
    if (!random.bounded(12))
        return words.join(QLatin1Char(' ')); // stop words at most
    some(materials, 60, 15);
    some(colours, 60, 15);
    some(diameters, 50, 12);
    some(weights, 50, 12);
    // Mixes the groups, so that no attribute is tied to a place in the name.
    std::shuffle(words.begin(), words.end(), random);
    return words.join(QLatin1Char(' '));
}

} // namespace

// The attribute index against the plain scan: for every shop name, the
// Cogilog records it lets the search read are exactly those the plain
// signature test keeps (both sides with significant tokens, compatible
// attributes), each once, in ascending index within each run.
class TestAttributeIndex : public QObject {
    Q_OBJECT

private slots:
    void keepsTheCompatibleRecords_data();
    void keepsTheCompatibleRecords();
};

void TestAttributeIndex::keepsTheCompatibleRecords_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("cogilogCount");
    QTest::newRow("empty Cogilog side") << 1u << 0;
    QTest::newRow("one record") << 2u << 1;
    QTest::newRow("small") << 3u << 40;
    QTest::newRow("many combinations") << 4u << 1500;
    QTest::newRow("many combinations, other draw") << 5u << 1500;
}

void TestAttributeIndex::keepsTheCompatibleRecords()
{
    QFETCH(quint32, seed);
    QFETCH(int, cogilogCount);
    QRandomGenerator random(seed);
    similarity::TokenDictionary dictionary;

    std::vector<ProductNameSignature> cogilog;
    std::vector<similarity::CompactSignature> compact;
    for (int i = 0; i < cogilogCount; ++i) {
        const QString name = randomName(random);
        // Both vectors grow together: position i is the same record in each, which lets the
        // positions given by the index be compared with those of the direct test.
        cogilog.push_back(makeProductNameSignature(name));
        compact.push_back(similarity::compact(readProductNameParts(name), dictionary));
    }
    const similarity::AttributeIndex index(compact);
    // The runs handed out below are ranges in this order, whose values are record positions.
    const std::vector<int> &order = index.order();

    int kept = 0;
    int passedOver = 0;
    for (int s = 0; s < 300; ++s) {
        const QString name = randomName(random);
        const ProductNameSignature shop = makeProductNameSignature(name);
        const similarity::CompactSignature shopCompact = similarity::compact(readProductNameParts(name), dictionary);

        std::vector<int> expected;
        for (int i = 0; i < cogilogCount; ++i) {
            if (!cogilog[size_t(i)].significantTokens.isEmpty() && signaturesCompatible(shop, cogilog[size_t(i)]))
                expected.push_back(i);
        }
        std::vector<int> got;
        int sameRuns = 0;
        bool sameIsSame = true;
        // Results are gathered in outer variables because a failed QVERIFY in the callback leaves
        // the callback, not the test function around it.
        index.forEachCompatible(shopCompact, [&](int begin, int end, bool same) {
            QVERIFY(begin < end);
            if (same) {
                ++sameRuns;
                // The first record speaks for its run; the check above has made sure that the run
                // holds at least one.
                const similarity::CompactSignature &b = compact[size_t(order[size_t(begin)])];
                sameIsSame = std::tie(b.materials, b.colors, b.diameters, b.weights)
                    == std::tie(shopCompact.materials, shopCompact.colors, shopCompact.diameters, shopCompact.weights);
            }
            for (int p = begin; p < end; ++p) {
                got.push_back(order[size_t(p)]);
                // The comparison is strict, so a record given twice in a row within a run fails
                // here too.
                if (p > begin)
                    QVERIFY(order[size_t(p)] > order[size_t(p) - 1]);
            }
        });
        const auto key = [](const similarity::CompactSignature &c) {
            return std::tie(c.materials, c.colors, c.diameters, c.weights);
        };
        // A run flagged as same is due only when a record with tokens has all four attribute sets
        // equal to the shop's, and then there must be exactly one. Records without tokens do not
        // count.
        const bool sameExists = std::any_of(compact.begin(), compact.end(), [&](const similarity::CompactSignature &c) {
            return !c.tokens.empty() && key(c) == key(shopCompact);
        });
        QCOMPARE(sameRuns, sameExists ? 1 : 0);
        QVERIFY2(sameIsSame, qPrintable(name));
        // Order is required within a run but not between runs, so the positions are sorted before
        // the comparison. Sorting also brings a position given by two runs side by side, where
        // adjacent_find sees it.
        std::sort(got.begin(), got.end());
        QVERIFY2(std::adjacent_find(got.begin(), got.end()) == got.end(), qPrintable(name));
        QVERIFY2(got == expected,
                 qPrintable(QStringLiteral("seed %1, shop name \"%2\": %3 kept, %4 expected")
                                .arg(seed)
                                .arg(name)
                                .arg(got.size())
                                .arg(expected.size())));
        kept += int(expected.size());
        passedOver += cogilogCount - int(expected.size());
    }
    // The draws exercise both sides of the test.
    if (cogilogCount >= 40) {
        QVERIFY(kept > 0);
        // With 40 records and 300 shop names there are 12000 pairs, so fewer than 6000 may be
        // kept. The empty and one-record cases are left out, since so few pairs need not show both
        // outcomes.
        QVERIFY(passedOver > kept);
    }
}

QTEST_GUILESS_MAIN(TestAttributeIndex)
#include "tst_attribute_index.moc"
