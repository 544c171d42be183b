/*
 * Checks how the matching store answers lookups, counts and deletions per shop, and what it gives
 * back when no shop is set or a statement fails. Match and exclusion rows are planted by SQL,
 * through productMatch, clientMatch or exec, so the manager's reads are tested apart from its own
 * writes. Before each test, init sets three shops with shop-a active, opens the store and empties
 * the match and exclusion tables. Two tests at the end leave the database aside and pin down the
 * string ordering and price parsing helpers.
 */
#include "platform/console.h"
#include "store/database_manager.h"
#include "store_test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace store_test;

// Exclusions, lookups, deletions and counts of the matching store.
class TestStoreRecords : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_store;
    const WooStoreConfiguration m_a = shop(QStringLiteral("shop-a"), QStringLiteral("https://www.alpha.example/"));
    const WooStoreConfiguration m_b = shop(QStringLiteral("shop-b"), QStringLiteral("https://beta.example"));
    const WooStoreConfiguration m_c = shop(QStringLiteral("shop-c"), QStringLiteral("https://alpha.example"));

    DatabaseManager &store() { return *m_store; }

    // Plants a match row directly. The values are positional: shop, shop product id, then the
    // Cogilog id in sixth place, with fixed fillers between and after. SQLite wants one value per
    // column, so a new column in the table means changing this statement too. The shop id is
    // pasted between quotes and must not contain one.
    void productMatch(const QString &storeID, qint64 woo, qint64 cogilog)
    {
        exec(store(),
             QStringLiteral("INSERT INTO produits_rapproches VALUES ('%1', %2, 'w', NULL, 1, %3, 'c', NULL, 1)")
                 .arg(storeID)
                 .arg(woo)
                 .arg(cogilog));
    }
    // Same approach for clients, whose table has just the shop and the two ids.
    void clientMatch(const QString &storeID, qint64 woo, qint64 cogilog)
    {
        exec(store(),
             QStringLiteral("INSERT INTO clients_rapproches VALUES ('%1', %2, %3)").arg(storeID).arg(woo).arg(cogilog));
    }

private slots:
    void init()
    {
        setShops({m_a, m_b, m_c});
        m_store = openTestStore(m_dir);
        QVERIFY(store().isOpen());
        // m_dir is shared by all tests of the class, so rows left by an earlier one are removed
        // here. Product rows are not cleared.
        exec(store(),
             QStringLiteral("DELETE FROM produits_rapproches; DELETE FROM clients_rapproches; DELETE FROM "
                            "produits_rapproches_ignores; DELETE FROM clients_rapproches_ignores;"));
    }
    void cleanup() { m_store.reset(); }

    void exclusionsHideMatchesFromLookups()
    {
        productMatch(m_a.id, 1, 50);
        productMatch(m_b.id, 2, 50);
        clientMatch(m_a.id, 7, 70);
        QCOMPARE(store().matchedProduitCogilogID(1, m_a), std::optional<qint64>(50));
        QCOMPARE(store().matchedProduitCogilogID(1), std::optional<qint64>(50)); // active shop: shop-a
        QCOMPARE(store().matchedProduitCogilogID(1, m_b), std::nullopt);
        // Both shops are linked to Cogilog product 50, through different shop product ids (1 and
        // 2).
        QCOMPARE(store().storeIDsLinkedToProduitCogilog(50), QStringList({m_a.id, m_b.id}));
        QCOMPARE(store().matchedClientCogilogID(7), std::optional<qint64>(70));

        console::Capture capture;
        exec(store(),
             QStringLiteral("INSERT OR REPLACE INTO produits_rapproches_ignores VALUES ('shop-a', 1, 50);"
                            "INSERT OR REPLACE INTO clients_rapproches_ignores VALUES ('shop-a', 7, 70);"));
        QVERIFY(store().isProductMatchIgnored(m_a.id, 1, 50));
        // An exclusion belongs to one shop: the same pair of ids is not excluded in shop-b.
        QVERIFY(!store().isProductMatchIgnored(m_b.id, 1, 50));
        QVERIFY(store().isClientMatchIgnored(m_a.id, 7, 70));
        QCOMPARE(store().matchedProduitCogilogID(1, m_a), std::nullopt);
        // Only shop-a's link is excluded, so shop-b remains in the list. The client below has a
        // single link, so its list becomes empty.
        QCOMPARE(store().storeIDsLinkedToProduitCogilog(50), QStringList({m_b.id}));
        QCOMPARE(store().matchedClientCogilogID(7), std::nullopt);
        QVERIFY(store().storeIDsLinkedToClientCogilog(70).isEmpty());
        // Counts take every match row, excluded or not.
        QCOMPARE(store().countProductMatches(m_a), 1);
        QCOMPARE(store().countClientMatches(m_a), 1);

        // Removing the exclusions brings the matches back without planting them again, which shows
        // that an exclusion only hides a match row.
        exec(store(),
             QStringLiteral("DELETE FROM produits_rapproches_ignores; DELETE FROM clients_rapproches_ignores;"));
        QCOMPARE(store().matchedProduitCogilogID(1, m_a), std::optional<qint64>(50));
        QCOMPARE(store().storeIDsLinkedToClientCogilog(70), QStringList({m_a.id}));
        QVERIFY(capture.lines().isEmpty());
    }

    // Plants clients whose links cover no shop, one shop, two shops and another shop only, then
    // asks the same questions with and without a current shop.
    void sharedClientAndLinkedNames()
    {
        clientMatch(m_a.id, 1, 100); // one shop
        clientMatch(m_a.id, 2, 200); // two shops
        clientMatch(m_b.id, 3, 200);
        clientMatch(m_b.id, 4, 300); // another shop only

        // With the current shop given.
        QVERIFY(!store().isClientCogilogShared(100, m_a));
        // With a current shop, shared means linked to some other shop. Client 200 is linked to
        // both shops, and client 300 counts too although shop-b is its only link. Client 100 is
        // linked to shop-a alone and does not count.
        QVERIFY(store().isClientCogilogShared(200, m_a));
        QVERIFY(store().isClientCogilogShared(300, m_a));
        QVERIFY(!store().isClientCogilogShared(999, m_a));
        // Labels: display names, sorted; the current shop is always named.
        QCOMPARE(store().linkedStoreNamesForClientCogilog(999, m_b), QStringList({QStringLiteral("beta.example")}));
        QCOMPARE(store().linkedStoreNamesForClientCogilog(200, m_a),
                 QStringList({QStringLiteral("alpha.example"), QStringLiteral("beta.example")}));
        // Two shops with one label give it twice.
        clientMatch(m_c.id, 5, 100);
        // shop-a and shop-c are both linked to client 100 and share one label, so the label is not
        // merged: the list has one entry per shop id.
        QCOMPARE(store().linkedStoreNamesForClientCogilog(100, m_a),
                 QStringList({QStringLiteral("alpha.example"), QStringLiteral("alpha.example")}));

        // Without any shop at all.
        setShops({});
        // Without a current shop, two linked shops are needed. Client 300 has one, so the answer
        // turns from true to false, while client 200 stays shared.
        QVERIFY(!store().isClientCogilogShared(300));
        QVERIFY(store().isClientCogilogShared(200));
        QVERIFY(store().linkedStoreNamesForClientCogilog(999).isEmpty());
        // An id that no configured shop carries is named by itself.
        QCOMPARE(store().linkedStoreNamesForClientCogilog(300), QStringList({m_b.id}));
        QCOMPARE(store().storeDisplayName(QStringLiteral("inconnue")), QStringLiteral("inconnue"));
        // The shop list is read at each call.
        setShops({m_b});
        // The manager is the same object as before, so the display name can only come from a fresh
        // read of the shop list.
        QCOMPARE(store().storeDisplayName(m_b.id), m_b.displayName());
    }

    // Plants the same ids under shop-a and shop-b, then deletes for one shop at a time. Each
    // deletion must print the number of rows it removed and leave the other shops alone.
    void deletionsReportTheirCountAndKeepOtherShops()
    {
        productMatch(m_a.id, 1, 50);
        productMatch(m_a.id, 2, 51);
        productMatch(m_b.id, 1, 50);
        exec(store(),
             QStringLiteral("INSERT INTO produits_rapproches_ignores VALUES ('shop-a', 1, 50), ('shop-b', 1, 50);"
                            "INSERT INTO clients_rapproches_ignores VALUES ('shop-a', 1, 50);"
                            "INSERT INTO produits_woocommerce VALUES ('shop-a', 1, 'w', NULL, 1, 1, NULL);"));
        console::Capture capture;
        store().deleteProductMatches(m_a);
        store().deleteProductIgnores(m_a);
        // Without an argument the active shop is used, hence "shop-a" in the third line.
        store().deleteClientIgnores();
        // shop-c has no products. The deletion still prints its line, with a count of 0, and
        // shop-a's product survives, as the count further down confirms.
        store().deleteProduitsWoo(m_c);
        QCOMPARE(capture.lines(),
                 QStringList(
                     {QStringLiteral("🗑️ 2 produits rapprochés supprimés de la base SQLite pour shop-a."),
                      QStringLiteral(
                          "🗑️ 1 exclusions de rapprochement produits supprimées de la base SQLite pour shop-a."),
                      QStringLiteral(
                          "🗑️ 1 exclusions de rapprochement clients supprimées de la base SQLite pour shop-a."),
                      QStringLiteral("🗑️ 0 produits WooCommerce supprimés de la base SQLite pour shop-c.")}));
        QCOMPARE(store().countProductMatches(m_b), 1);
        QVERIFY(store().isProductMatchIgnored(m_b.id, 1, 50));
        QCOMPARE(store().countProduitsWoo(m_a), 1);
        store().deleteProduitsWoo();
        QCOMPARE(store().countProduitsWoo(m_a), 0);
    }

    // Without an active shop, deletions refuse with an error line, while counts and lookups return
    // 0 or no value silently.
    void withoutAnyShop()
    {
        productMatch(m_a.id, 1, 50);
        setShops({});
        console::Capture capture;
        store().deleteClientIgnores();
        store().deleteProductIgnores();
        store().deleteProductMatches();
        store().deleteProduitsWoo();
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("❌ Impossible de supprimer les clients ignorés sans boutique active."),
                         QStringLiteral("❌ Impossible de supprimer les produits ignorés sans boutique active."),
                         QStringLiteral("❌ Impossible de supprimer les produits rapprochés sans boutique active."),
                         QStringLiteral("❌ Impossible de supprimer les produits WooCommerce sans boutique active.")}));
        // Drops the four refusal lines so that the final emptiness check covers only the reads
        // that follow.
        capture.clear();
        QCOMPARE(store().countProductMatches(), 0);
        QCOMPARE(store().countClientMatches(), 0);
        QCOMPARE(store().countClientsWoo(), 0);
        QCOMPARE(store().countProduitsWoo(), 0);
        QCOMPARE(store().matchedProduitCogilogID(1), std::nullopt);
        QCOMPARE(store().matchedClientCogilogID(1), std::nullopt);
        QVERIFY(capture.lines().isEmpty());
        // The planted row is still there, so the refused deletion touched nothing and the count of
        // 0 above came from the missing shop, not from an empty table.
        QCOMPARE(scalar(store(), QStringLiteral("SELECT COUNT(*) FROM produits_rapproches")), 1);
    }

    // Each check of last() must directly follow the call it is about, since only the latest line
    // is examined. The lines are compared by prefix because they end with the database's own error
    // text.
    void statementFailuresPrintTheirLineAndGiveEmptyValues()
    {
        productMatch(m_a.id, 1, 50);
        clientMatch(m_a.id, 1, 50);
        // Tables gone behind the store's back: every statement fails.
        exec(store(),
             QStringLiteral("DROP TABLE produits_rapproches_ignores; DROP TABLE clients_rapproches;"
                            "DROP TABLE produits_woocommerce;"));
        console::Capture capture;
        QVERIFY(!store().isProductMatchIgnored(m_a.id, 1, 50));
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : no such table")));
        // The linked-shop list counts a failed exclusion test as not excluded.
        QCOMPARE(store().storeIDsLinkedToProduitCogilog(50), QStringList({m_a.id}));
        // The match table itself was kept; only the exclusion table is gone. The lookup therefore
        // still finds 50 and, like the list above, treats the failed exclusion test as not
        // excluded.
        QCOMPARE(store().matchedProduitCogilogID(1, m_a), std::optional<qint64>(50));
        QVERIFY(store().storeIDsLinkedToClientCogilog(50).isEmpty());
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors de la récupération des boutiques liées au client Cogilog 50 : ")));
        QCOMPARE(store().countClientMatches(m_a), 0);
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors du comptage des correspondances clients : ")));
        QCOMPARE(store().countProduitsWoo(m_a), 0);
        QVERIFY(
            capture.lines().last().startsWith(QStringLiteral("❌ Erreur lors du comptage des produits WooCommerce : ")));
        // This has the same result as a client without a match, so only the console line tells a
        // failure from an absent row.
        QCOMPARE(store().matchedClientCogilogID(1, m_a), std::nullopt);
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors de la récupération du client Cogilog rapproché : ")));
        store().deleteProduitsWoo(m_a);
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors de la suppression des produits WooCommerce : ")));
        store().deleteProductIgnores(m_a);
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors de la suppression des exclusions de rapprochement produits : ")));
    }

    void sortedStringSetIsCodePointOrder()
    {
        // The last two entries tell code point order from UTF-16 order. U+1F600 is stored as a
        // surrogate pair starting with D83D, which is below FFFD, so a plain QString comparison
        // would put it before U+FFFD. By code point it comes after.
        QCOMPARE(sortedStringSet({QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("é"), QStringLiteral("a"),
                                  QStringLiteral("\U0001F600"), QStringLiteral("\uFFFD")}),
                 QStringList({QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("é"),
                              QStringLiteral("\uFFFD"), QStringLiteral("\U0001F600")}));
    }

    // Each row runs priceText once, with init and cleanup around it. Text that is not entirely a
    // plain decimal number must give 0, never a partly read value.
    void priceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << QStringLiteral("12.50") << 12.5;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("comma") << QStringLiteral("12,50") << 0.0;
        QTest::newRow("leading blank") << QStringLiteral(" 12.5") << 0.0;
        QTest::newRow("leading tab") << QStringLiteral("\t12.5") << 0.0;
        QTest::newRow("trailing blank") << QStringLiteral("12.5 ") << 0.0;
        // Negative values pass through: -1.5 times 100 is -150, with no clamping at 0.
        QTest::newRow("sign and exponent") << QStringLiteral("-1.5e2") << -150.0;
        QTest::newRow("plus sign") << QStringLiteral("+3") << 3.0;
        QTest::newRow("word") << QStringLiteral("gratuit") << 0.0;
        QTest::newRow("non-ASCII digits") << QStringLiteral("١٢") << 0.0;
        // Qt's number conversion accepts "nan" and "inf", so these two rows make sure that no such
        // value comes out as a price.
        QTest::newRow("not a number") << QStringLiteral("nan") << 0.0;
        QTest::newRow("infinity") << QStringLiteral("inf") << 0.0;
        QTest::newRow("hexadecimal") << QStringLiteral("0x10") << 0.0;
        // The largest double is about 1.8e308, so this text overflows and must give 0 instead of
        // infinity.
        QTest::newRow("beyond a double") << QStringLiteral("1e400") << 0.0;
        QTest::newRow("point first") << QStringLiteral(".5") << 0.5;
    }
    void priceText()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE allows a tiny relative difference between doubles, but against 0.0 that
        // tolerance vanishes, so the rejected texts must give exactly zero.
        QCOMPARE(priceFromText(text), value);
    }
};

QTEST_GUILESS_MAIN(TestStoreRecords)
#include "tst_store_records.moc"
