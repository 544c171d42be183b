/*
 * Drives a DatabaseManager over an SQLite store in a temporary directory and checks what it saves
 * for shop products, how exclusions hide matches, and what the two correspondence writers put on
 * disk. Before each test, init sets the shop list, with shop-a active, and opens a store that
 * cleanup drops again. Writes go through the manager, while exec and scalar reach the same tables
 * by plain SQL to plant rows, break the schema or look at raw columns. The manager reports
 * failures as console lines, so tests hold a console::Capture to compare those lines or to prove
 * silence.
 */
#include "matching/correspondence_files.h"
#include "platform/console.h"
#include "records/matches.h"
#include "records/product.h"
#include "store/database_manager.h"
#include "store_test_support.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using namespace store_test;

namespace {

// Sets only the id and the price text; the other fields keep their defaults, which shows what the
// store writes for a product without name, sku, stock or description.
ProduitsWoo product(qint64 id, const QString &price)
{
    ProduitsWoo p;
    p.id = id;
    p.price = price;
    return p;
}

} // namespace

// Shop products, exclusion switches and the typed file writers.
class TestStoreProducts : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_store;
    const WooStoreConfiguration m_a = shop(QStringLiteral("shop-a"));
    const WooStoreConfiguration m_b = shop(QStringLiteral("shop-b"));

    // Scans every product row of the shop for the id. A failed read and an absent id both give a
    // default-constructed row, so callers cannot tell the two apart.
    StoredProduitWoo stored(qint64 id, const WooStoreConfiguration &s)
    {
        const auto rows = m_store->readProduitsWoo(s.id);
        if (rows)
            for (const StoredProduitWoo &r : *rows)
                if (r.id == id)
                    return r;
        return {};
    }

private slots:
    void init()
    {
        // The first shop listed becomes the active one, so calls without a shop argument act on
        // shop-a.
        setShops({m_a, m_b});
        m_store = openTestStore(m_dir);
        QVERIFY(m_store->isOpen());
    }
    // Destroys the manager before the next init opens another one on the same m_dir, which lives
    // as long as the test object.
    void cleanup() { m_store.reset(); }

    void storedColumns()
    {
        ProduitsWoo full = product(10, QStringLiteral("12.50"));
        full.name = QStringLiteral("Tasse « bleue »");
        // The sku is set here, but to a null string. It must be stored as '' and not as NULL,
        // which is kept for a sku that was never set, as with product 11.
        full.sku = QString();
        full.stock_quantity = 4;
        full.description = QStringLiteral("<p>Grès</p>");
        console::Capture capture;
        m_store->saveProduitWoo(full, m_a);
        // No shop is given, so the row lands in shop-a. The comma makes "12,50" unreadable as a
        // price: 0 is stored, not 12, and no console line is printed.
        m_store->saveProduitWoo(product(11, QStringLiteral("12,50")));
        QVERIFY(capture.lines().isEmpty());
        QCOMPARE(stored(10, m_a),
                 (StoredProduitWoo{m_a.id, 10, QStringLiteral("Tasse « bleue »"), QString(), 12.5, 4,
                                   QStringLiteral("<p>Grès</p>")}));
        QCOMPARE(stored(11, m_a),
                 (StoredProduitWoo{m_a.id, 11, QStringLiteral("Nom inconnu"), std::nullopt, 0, 0, std::nullopt}));
        // In SQL, code = '' is never true for NULL, so a count of 1 proves that the column holds
        // an empty string.
        QCOMPARE(
            scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM produits_woocommerce WHERE id = 10 AND code = ''")),
            1);
    }

    void replaceAndScopeByShop()
    {
        m_store->saveProduitWoo(product(1, QStringLiteral("1")), m_a);
        // Same shop and same id: the second save replaces the first, leaving one row with price 2.
        // The same id under shop-b is a row of its own.
        m_store->saveProduitWoo(product(1, QStringLiteral("2")), m_a);
        m_store->saveProduitWoo(product(1, QStringLiteral("3")), m_b);
        QCOMPARE(m_store->countProduitsWoo(m_a), 1);
        QCOMPARE(stored(1, m_a).prix, 2.0);
        QCOMPARE(m_store->countProduitsWoo(m_b), 1);
    }

    void batchIsAllOrNothing()
    {
        QList<ProduitsWoo> list;
        for (int i = 1; i <= 300; ++i)
            list.append(product(i, QString::number(i)));
        QVERIFY(m_store->saveProduitsWoo(list, m_a));
        QCOMPARE(m_store->countProduitsWoo(m_a), 300);
        // Created after shop-a's batch is stored, so only later inserts of id 150 are refused. In
        // the shop-b batch that product follows 149 others, which must vanish with it for the
        // count to be 0.
        exec(*m_store,
             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON produits_woocommerce WHEN NEW.id = 150 "
                            "BEGIN SELECT RAISE(ABORT, 'disque plein'); END;"));
        console::Capture capture;
        QVERIFY(!m_store->saveProduitsWoo(list, m_b));
        // One refused row gives one line for the whole batch, carrying the text raised by the
        // trigger.
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral(
                     "❌ Erreur lors de l'insertion du produit WooCommerce dans SQLite : disque plein")}));
        QCOMPARE(m_store->countProduitsWoo(m_b), 0);
        // A single save meets the same trigger. It returns nothing to check, so the second console
        // line is the only sign of failure besides the missing row.
        m_store->saveProduitWoo(product(150, QStringLiteral("1")), m_b);
        QCOMPARE(capture.lines().size(), 2);
        QCOMPARE(m_store->countProduitsWoo(m_b), 0);
    }

    void callersOnSeveralThreads()
    {
        // Batches and single writes from several threads at once: each batch
        // stays whole and no statement lands inside another caller's batch.
        QList<ProduitsWoo> batch;
        for (int i = 1; i <= 2000; ++i)
            batch.append(product(i, QStringLiteral("1.5")));
        console::Capture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop changes it while the threads run. Each
            // thread writes under its own shop id, so the final counts do not depend on
            // scheduling.
            threads.emplace_back([&, t] {
                const WooStoreConfiguration s = shop(QStringLiteral("batch-%1").arg(t));
                // The three rounds rewrite the same 2000 ids, so the expected count stays 2000 and
                // not 6000. The result is not tested inside the thread; a failure shows up in the
                // captured lines.
                for (int round = 0; round < 3; ++round)
                    m_store->saveProduitsWoo(batch, s);
            });
            threads.emplace_back([&, t] {
                const WooStoreConfiguration s = shop(QStringLiteral("single-%1").arg(t));
                for (int i = 1; i <= 300; ++i) {
                    m_store->saveProduitWoo(product(i, QStringLiteral("2")), s);
                    m_store->countProduitsWoo(s);
                }
            });
        }
        // All threads are joined before the first check, because a failing QVERIFY2 returns from
        // the function and destroying a joinable std::thread ends the process.
        for (auto &th : threads)
            th.join();
        QVERIFY2(capture.lines().isEmpty(), qPrintable(capture.lines().join(QLatin1Char('\n'))));
        for (int t = 0; t < 4; ++t) {
            QCOMPARE(m_store->countProduitsWoo(shop(QStringLiteral("batch-%1").arg(t))), 2000);
            QCOMPARE(m_store->countProduitsWoo(shop(QStringLiteral("single-%1").arg(t))), 300);
        }
    }

    void withoutShopOrDatabase()
    {
        setShops({});
        console::Capture capture;
        m_store->saveProduitWoo(product(1, QStringLiteral("1")));
        QVERIFY(!m_store->saveProduitsWoo({product(1, QStringLiteral("1"))}));
        // Braces are needed: with parentheses this would declare a function. The save below names
        // a shop, so it passes the shop check and fails on the database instead, giving the third
        // line.
        DatabaseManager closed{QString()};
        closed.saveProduitWoo(product(1, QStringLiteral("1")), m_a);
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("❌ Impossible de sauvegarder le produit WooCommerce sans boutique active."),
                         QStringLiteral("❌ Impossible de sauvegarder le produit WooCommerce sans boutique active."),
                         QStringLiteral("❌ Erreur : Base SQLite non disponible")}));
        // Counts the table across all shops, so it needs a store that starts without product rows,
        // even though earlier tests wrote some.
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM produits_woocommerce")), 0);
    }

    void exclusionSwitches()
    {
        ProductCorrespondanceRow p;
        p.storeID = m_a.id;
        p.wooID = 1;
        p.cogilogID = 50;
        ClientCorrespondanceRow c;
        c.storeID = m_b.id;
        c.wooID = 7;
        c.cogilogID = 70;
        exec(*m_store,
             QStringLiteral("INSERT INTO produits_rapproches VALUES ('shop-a', 1, 'w', NULL, 1, 50, 'c', NULL, 1);"
                            "INSERT INTO clients_rapproches VALUES ('shop-b', 7, 70);"));
        console::Capture capture;
        m_store->setProductMatchIgnored(true, p);
        m_store->setProductMatchIgnored(true, p); // already set: still one row
        m_store->setClientMatchIgnored(true, c);
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM produits_rapproches_ignores")), 1);
        QVERIFY(m_store->isProductMatchIgnored(m_a.id, 1, 50));
        QVERIFY(m_store->isClientMatchIgnored(m_b.id, 7, 70));
        // The match 1 to 50 still exists but is excluded, so the lookup gives no value.
        QCOMPARE(m_store->matchedProduitCogilogID(1, m_a), std::nullopt);
        QCOMPARE(m_store->countProductMatches(m_a), 1); // the match row is never touched
        m_store->setProductMatchIgnored(false, p);
        m_store->setProductMatchIgnored(false, p); // not set: nothing happens
        m_store->setClientMatchIgnored(false, c);
        QVERIFY(!m_store->isProductMatchIgnored(m_a.id, 1, 50));
        QVERIFY(m_store->isClientWooMatched(7, m_b));
        QVERIFY(capture.lines().isEmpty());

        // With the exclusion table gone the next switch must fail. The lines were empty until
        // here, so last() can only see that failure; only the prefix is compared because the rest
        // depends on the cause.
        exec(*m_store, QStringLiteral("DROP TABLE clients_rapproches_ignores"));
        m_store->setClientMatchIgnored(true, c);
        QVERIFY(capture.lines().last().startsWith(
            QStringLiteral("❌ Erreur lors de la mise à jour de l'état ignoré client : ")));
    }

    void typedWritersGoToDocuments()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The folder may not exist yet on the machine that runs the test.
        QVERIFY(QDir().mkpath(documents));
        console::Capture capture;
        ProductCorrespondanceRow exported;
        exported.currentCode = QStringLiteral("VR-CDR75");
        exported.targetCode = QStringLiteral("alpha_12");
        exported.sharedStoreNames = {QStringLiteral("alpha.example")};
        ProductCorrespondanceRow shared = exported;
        shared.currentCode = QStringLiteral("P2");
        shared.sharedStoreNames = {QStringLiteral("alpha.example"), QStringLiteral("beta.example")};
        // The row shared by two shops comes first and is left out, so the single line written is
        // chosen by the shop names and not by position. The header is not part of the line count.
        const CorrespondanceFileResult products =
            writeProductCorrespondanceFile({shared, exported}, QStringLiteral("correspondances-produits.txt"));
        QCOMPARE(products.lines, 1);
        QCOMPARE(readFile(QDir(documents).filePath(QStringLiteral("correspondances-produits.txt"))),
                 QByteArray("**Gestion\tRemplacer Code Produit\nVR-CDR75\talpha_12\n"));

        ClientCorrespondanceRow client;
        client.currentCode = QStringLiteral("CLI001");
        client.targetCode = QStringLiteral("alpha_5");
        ClientCorrespondanceRow ignored = client;
        // Differs from client only in its code and the ignored flag, and that flag alone keeps it
        // out of the file.
        ignored.currentCode = QStringLiteral("CLI002");
        ignored.isIgnored = true;
        const CorrespondanceFileResult clients =
            writeClientCorrespondanceFile({client, ignored}, QStringLiteral("correspondances-clients.txt"));
        QCOMPARE(clients.lines, 1);
        QCOMPARE(readFile(QDir(documents).filePath(QStringLiteral("correspondances-clients.txt"))),
                 QByteArray("**Gestion\tRemplacer Code Client\nCLI001\talpha_5\n"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it. No GUI application is needed.
QTEST_GUILESS_MAIN(TestStoreProducts)
#include "tst_store_products.moc"
