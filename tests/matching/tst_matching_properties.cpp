/*
 * Compares the matching functions with a reference implementation on randomly generated
 * catalogues, without a database. For each seed the same input goes to both sides, and results,
 * console lines and progress counts must agree as far as the function under test produces them.
 * Totals gathered over the seeds then show that the catalogues really led to matches or to each
 * kind of verdict, since two empty results would agree as well. A small table of name pairs pins
 * the similarity threshold for clients.
 */
#include "matching/client_matching.h"
#include "matching/creation_assessment.h"
#include "matching/product_matching.h"
#include "platform/console.h"
#include "random_catalogue.h"
#include "reference_matcher.h"

#include <QLocale>
#include <QTest>

namespace {

// Gives a compact text for failure messages, such as "10->1 12->2", with the shop id first.
QString describe(const QList<PendingProductMatch> &matches)
{
    QStringList parts;
    for (const PendingProductMatch &m : matches)
        parts.append(QStringLiteral("%1->%2").arg(m.woo.id).arg(m.cogilog.id));
    return parts.join(QLatin1Char(' '));
}

QString describe(const QList<MatchPair> &pairs)
{
    QStringList parts;
    for (const MatchPair &m : pairs)
        parts.append(QStringLiteral("%1->%2").arg(m.wooID).arg(m.cogilogID));
    return parts.join(QLatin1Char(' '));
}

// More seeds for a deeper run by hand: TAVELIN_PROPERTY_SEEDS=5000.
quint32 seedCount(quint32 usual)
{
    // The function returns 0 when the variable is unset or not a number, so these cases, like a
    // negative value, fall back to the usual count. The totals required after the loops are fixed,
    // so a count below the usual one may not reach them.
    const int asked = qEnvironmentVariableIntValue("TAVELIN_PROPERTY_SEEDS");
    return asked > 0 ? quint32(asked) : usual;
}

} // namespace

// The engine against the rules followed step by step, on random catalogues.
class TestMatchingProperties : public QObject {
    Q_OBJECT

private slots:
    void productsMatchTheReference();
    void clientsMatchTheReference();
    void clientNameThreshold_data();
    void clientNameThreshold();
    void assessmentsMatchTheReference();
};

void TestMatchingProperties::productsMatchTheReference()
{
    // Equality alone would also hold if neither side found anything. These totals guard against a
    // generator that has stopped producing matches.
    int matched = 0;
    int bySimilarity = 0;
    for (quint32 seed = 1; seed <= seedCount(150); ++seed) {
        QRandomGenerator random(seed);
        const WooStoreConfiguration store = catalogue::shopConfiguration(seed % 3 == 0);
        // bounded() excludes its upper limit and can return 0, so empty catalogues occur too. Each
        // tenth seed allows larger ones, up to 59 shop and 79 Cogilog products.
        const int shopCount = int(random.bounded(seed % 10 == 0 ? 60 : 25));
        const int cogilogCount = int(random.bounded(seed % 10 == 0 ? 80 : 30));
        const catalogue::Products p = catalogue::randomProducts(random, shopCount, cogilogCount, store);

        // One capture serves both runs: the reference's lines are saved and cleared before the
        // engine runs, so the later comparison sees the engine's lines alone.
        console::Capture referenceLines;
        const reference::ProductRun expected = reference::matchProducts(store, p.shop, p.cogilog, p.excluded);
        const QStringList expectedLines = referenceLines.lines();
        referenceLines.clear();

        QList<qint64> counts;
        const QList<PendingProductMatch> got =
            findProductMatches(store, p.shop, p.cogilog, catalogue::toSet(p.excluded), [&](qint64 count, qint64 total) {
                // The total is the number of pairs and stays the same through a run: 10 shop and
                // 20 Cogilog products give 200.
                QCOMPARE(total, qint64(p.shop.size()) * qint64(p.cogilog.size()));
                counts.append(count);
            });
        QVERIFY2(got == expected.matches,
                 qPrintable(QStringLiteral("seed %1\nengine    %2\nreference %3")
                                .arg(seed)
                                .arg(describe(got), describe(expected.matches))));
        QCOMPARE(referenceLines.lines(), expectedLines);
        // Progress must strictly rise. Starting at 1 lets a run with no update or a single one
        // pass.
        for (qsizetype i = 1; i < counts.size(); ++i)
            QVERIFY(counts.at(i) > counts.at(i - 1));
        // If the reference counted nothing, no update is required; otherwise the last one must
        // land exactly on its count.
        if (expected.counted > 0) {
            QVERIFY(!counts.isEmpty());
            QCOMPARE(counts.last(), expected.counted);
        }
        matched += int(got.size());
        // An exact match prints one line and a match by similarity none, so the difference counts
        // the latter: 3 matches with 1 line add 2.
        bySimilarity += int(got.size()) - int(expectedLines.size());
    }
    // The catalogues exercise both passes.
    QVERIFY(matched > 300);
    QVERIFY(bySimilarity > 100);
}

void TestMatchingProperties::clientsMatchTheReference()
{
    // Adds up all client matches, whichever rule made them, not just those by name.
    int byName = 0;
    for (quint32 seed = 1; seed <= seedCount(200); ++seed) {
        QRandomGenerator random(seed);
        const int shopCount = int(random.bounded(30));
        const int cogilogCount = int(random.bounded(40));
        const catalogue::Clients c = catalogue::randomClients(random, shopCount, cogilogCount);

        console::Capture lines;
        const QList<MatchPair> expected = reference::matchClients(c.shop, c.cogilog, c.excluded, c.existing);
        const QStringList expectedLines = lines.lines();
        lines.clear();
        const QList<MatchPair> got = findClientMatches(c.shop, c.cogilog, catalogue::toSet(c.excluded), c.existing);
        QVERIFY2(got == expected,
                 qPrintable(QStringLiteral("seed %1\nengine    %2\nreference %3")
                                .arg(seed)
                                .arg(describe(got), describe(expected))));
        // The lines must agree in text and order, so a match reached by another route is noticed
        // even when the pair is the same.
        QCOMPARE(lines.lines(), expectedLines);
        byName += int(got.size());
    }
    QVERIFY(byName > 500);
}

// The first two rows enclose the limit: 4 of 5 letters give 0.8 and are refused, 5 of 6 give about
// 0.83 and are accepted.
void TestMatchingProperties::clientNameThreshold_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("cogilog");
    QTest::addColumn<bool>("matched");
    QTest::newRow("five letters, one differs: 0.8 is not enough")
        << QStringLiteral("abcde") << QStringLiteral("abcdx") << false;
    QTest::newRow("six letters, one differs") << QStringLiteral("abcdef") << QStringLiteral("abcdex") << true;
    QTest::newRow("accents, case and punctuation aside")
        << QString::fromUtf8("Hélène D'Arc") << QStringLiteral("HELENE DARC") << true;
    QTest::newRow("hyphen against blank: one character")
        << QStringLiteral("Anne-Marie") << QStringLiteral("Anne Marie") << true;
    // Both names consist of punctuation and fold to nothing. Two empty names must not count as
    // equal.
    QTest::newRow("empty folded name") << QStringLiteral("!!") << QStringLiteral("!") << false;
    QTest::newRow("turkish locale does not change I") << QStringLiteral("IRIS") << QStringLiteral("iris") << true;
}

void TestMatchingProperties::clientNameThreshold()
{
    QFETCH(QString, customer);
    QFETCH(QString, cogilog);
    QFETCH(bool, matched);
    // A default-constructed QLocale is the current default, kept here so it can be put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QList<MatchingClient> shop{{7, customer, std::nullopt, std::nullopt}};
    // Client 1 is a decoy unlike the customer names. Clients 2 and 3 share the same name, so the
    // expected 2 also fixes which one wins a tie.
    const QList<MatchingClient> clients{{1, QStringLiteral("zzzzzzzzzzzzzzzzzzzz"), std::nullopt, std::nullopt},
                                        {2, cogilog, std::nullopt, std::nullopt},
                                        {3, cogilog, std::nullopt, std::nullopt}};
    const QList<MatchPair> got = findClientMatches(shop, clients, {});
    // Restored before the checks, because a failing QCOMPARE leaves the function and would keep
    // the Turkish default for later tests.
    QLocale::setDefault(previous);
    QCOMPARE(got, (matched ? QList<MatchPair>{{7, 2}} : QList<MatchPair>{}));
    QCOMPARE(got, reference::matchClients(shop, clients, {}, {}));
}

// Builds shop products, recorded matches and exclusions at random and compares the verdict for
// each product id with the reference.
void TestMatchingProperties::assessmentsMatchTheReference()
{
    QHash<CreationVerdictState, int> seen;
    for (quint32 seed = 1; seed <= seedCount(150); ++seed) {
        // The multiplier gives this test other random sequences than the tests above use for the
        // same small seeds.
        QRandomGenerator random(seed * 7919);
        const WooStoreConfiguration store = catalogue::shopConfiguration(seed % 4 == 0);
        const catalogue::Products p =
            catalogue::randomProducts(random, int(random.bounded(25)), int(random.bounded(40)), store);
        QList<AssessedProduct> products;
        for (const MatchingProduct &w : p.shop)
            products.append({w.id, w.nom, w.code});
        // In about half of the seeds with products, the first id comes a second time with another
        // name and no code, so both sides must resolve a repeated id alike.
        if (!products.isEmpty() && random.bounded(2))
            products.append({products.first().id, catalogue::randomProductName(random), std::nullopt});
        QList<RecordedProductMatch> recorded;
        for (const MatchingProduct &w : p.shop) {
            // About one shop product in three gets a recorded match. The empty check comes first,
            // as there would be no Cogilog product to pick below.
            if (p.cogilog.isEmpty() || random.bounded(3) != 0)
                continue;
            const MatchingProduct &c = p.cogilog.at(int(random.bounded(int(p.cogilog.size()))));
            std::optional<QString> code = c.code;
            // In a third of the recorded matches the code becomes the one the shop derives from
            // the product id, instead of the code in the Cogilog copy.
            if (random.bounded(3) == 0)
                code = store.scopedCode(QString::number(w.id));
            // Some recorded Cogilog products are no longer in the copy.
            recorded.append({w.id, random.bounded(5) == 0 ? c.id + 100000 : c.id, code});
        }
        const auto expected = reference::assessProducts(store, products, p.cogilog, recorded, p.excluded);
        const auto got = assessProducts(store, products, p.cogilog, recorded, catalogue::toSet(p.excluded));
        // Equal sizes, together with each expected id being found below, mean that the engine
        // returned no extra ids.
        QCOMPARE(got.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Checked before the value, since value() returns a default-constructed verdict for a
            // missing id, which could hide the absence.
            QVERIFY2(got.contains(it.key()), qPrintable(QStringLiteral("seed %1 id %2").arg(seed).arg(it.key())));
            QVERIFY2(got.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("seed %1 id %2 state %3/%4")
                                    .arg(seed)
                                    .arg(it.key())
                                    .arg(int(got.value(it.key()).state))
                                    .arg(int(it.value().state))));
            // operator[] starts a state not yet seen at 0. The tally, checked after the loop,
            // requires each of the six listed states at least four times, so a state the
            // catalogues hardly reach fails the test.
            ++seen[it.value().state];
        }
    }
    for (CreationVerdictState s :
         {CreationVerdictState::newProduct, CreationVerdictState::mappedNeedsConfirmation,
          CreationVerdictState::alreadyAlignedCurrentStore, CreationVerdictState::existingCogilogCode,
          CreationVerdictState::existingCogilogName, CreationVerdictState::probableDuplicate})
        QVERIFY2(seen.value(s) > 3,
                 qPrintable(QStringLiteral("state %1 seen %2 times").arg(int(s)).arg(seen.value(s))));
}

QTEST_GUILESS_MAIN(TestMatchingProperties)
#include "tst_matching_properties.moc"
