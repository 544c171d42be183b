/*
 * Exercises how the store keeps shop customers, their matches with Cogilog clients and the Cogilog
 * client copy. Two shops are configured and the first is the active one, so calls without a shop
 * act on shop-a, and shop-b shows whether rows leak from one shop to the other. Failures are
 * provoked with SQL triggers, dropped tables and a store without a database, then judged by the
 * return value, the rows left behind and the exact console lines. Captures start after the setup
 * so that its messages don't mix in.
 */
#include "platform/console.h"
#include "records/woo_customer.h"
#include "store/database_manager.h"
#include "store_test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace store_test;

namespace {

// Leaves the e-mail and billing fields at their defaults; tests that need them fill them in
// afterwards.
WooCustomer customer(qint64 id, const QString &first, const QString &last)
{
    WooCustomer c;
    c.id = id;
    c.first_name = first;
    c.last_name = last;
    return c;
}

// Customer ids as the store's column reads give them.
QStringList ids(std::initializer_list<int> values)
{
    QStringList out;
    for (const int value : values)
        out.append(QString::number(value));
    return out;
}

} // namespace

// Shop customers, client matches and the Cogilog client copy in the store.
class TestStoreCustomers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed before the temporary directory it was opened with.
    std::unique_ptr<DatabaseManager> m_store;
    const WooStoreConfiguration m_a = shop(QStringLiteral("shop-a"));
    const WooStoreConfiguration m_b = shop(QStringLiteral("shop-b"));

private slots:
    // Qt Test runs this before each data row as well. storedRow counts on it, as it expects to
    // find its own customer and no other.
    void init()
    {
        // The order matters: the first shop is the one used when a call names none.
        setShops({m_a, m_b});
        m_store = openTestStore(m_dir);
        QVERIFY(m_store->isOpen());
    }
    void cleanup() { m_store.reset(); }

    // The rows pin down how the stored name and e-mail are chosen from the several fields a
    // customer may have.
    void storedRow_data()
    {
        QTest::addColumn<WooCustomer>("input");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<std::optional<QString>>("email");

        // With no first or last name the billing company takes their place, trimmed of the
        // surrounding spaces and the line break.
        WooCustomer company = customer(1, QString(), QString());
        company.billing.company = QStringLiteral("  Épicerie fine \n");
        QTest::newRow("company when no name") << company << QStringLiteral("Épicerie fine") << std::optional<QString>();

        QTest::newRow("nothing at all") << customer(2, QString(), QString()) << QString() << std::optional<QString>();

        // A lone first name is stored without a trailing space, and the billing e-mail is used
        // because the customer's own is not set.
        WooCustomer first = customer(3, QStringLiteral("Jean"), QString());
        first.billing.email = QStringLiteral("facturation@example.fr");
        QTest::newRow("first name alone, billing e-mail")
            << first << QStringLiteral("Jean") << std::optional<QString>(QStringLiteral("facturation@example.fr"));

        // The own e-mail is set but empty, and it still wins: the fallback depends on whether a
        // value is present, not on whether it has text.
        WooCustomer own = customer(4, QStringLiteral("Ana"), QStringLiteral("Lima"));
        own.email = QString();
        own.billing.email = QStringLiteral("facturation@example.fr");
        QTest::newRow("own empty e-mail wins")
            << own << QStringLiteral("Ana Lima") << std::optional<QString>(QString());
    }
    void storedRow()
    {
        QFETCH(WooCustomer, input);
        QFETCH(QString, nom);
        QFETCH(std::optional<QString>, email);
        // The phone and address keep their outer spaces in the expected row, unlike the company
        // name, which is trimmed.
        input.billing.phone = QStringLiteral(" 06 12 ");
        input.billing.address_1 = QStringLiteral("1 rue Haute ");
        console::Capture capture;
        const auto rowID = m_store->saveClientWoo(input, m_a);
        QVERIFY(rowID);
        QVERIFY(capture.lines().isEmpty());
        const QList<StoredClient> rows = m_store->fetchClientsWoo(m_a);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0],
                 (StoredClient{input.id, nom, email, QStringLiteral(" 06 12 "), QStringLiteral("1 rue Haute ")}));
        // QCOMPARE regards null and empty strings as equal, so the customer with no name at all
        // needs this separate check. The next line checks the same in the database, where NULL and
        // '' are different.
        QVERIFY(!rows[0].nom.isNull());
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM clients_woocommerce WHERE nom IS NULL")), 0);
        // The value returned by the save is SQLite's rowid for the row, which is not the customer
        // id.
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT rowid FROM clients_woocommerce")), *rowID);
    }

    void replaceAndScopeByShop()
    {
        // Id 5 is saved twice for shop-a, so "C D" replaces "A B". The same id under shop-b is a
        // separate row, as rows are identified by shop and id together.
        m_store->saveClientWoo(customer(5, QStringLiteral("A"), QStringLiteral("B")));
        m_store->saveClientWoo(customer(5, QStringLiteral("C"), QStringLiteral("D")));
        m_store->saveClientWoo(customer(5, QStringLiteral("E"), QStringLiteral("F")), m_b);
        // Guests have negative ids and are stored next to accounts; sorting by id puts them first.
        m_store->saveClientWoo(customer(-123456, QStringLiteral("Invité"), QString()), m_b);
        QCOMPARE(m_store->countClientsWoo(), 1);
        QCOMPARE(m_store->fetchClientsWoo().first().nom, QStringLiteral("C D"));
        const QList<StoredClient> b = m_store->fetchClientsWoo(m_b);
        QCOMPARE(b.size(), 2);
        QCOMPARE(b[0].id, -123456); // in customer id order
        QCOMPARE(b[1].nom, QStringLiteral("E F"));

        console::Capture capture;
        m_store->deleteClientsWoo(m_b);
        // Deleting again finds nothing, which is reported as 0 removed and not as an error.
        m_store->deleteClientsWoo(m_b);
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("🗑️ 2 clients WooCommerce supprimés de la base SQLite pour shop-b."),
                         QStringLiteral("🗑️ 0 clients WooCommerce supprimés de la base SQLite pour shop-b.")}));
        QCOMPARE(m_store->countClientsWoo(m_a), 1);
    }

    // Saves 500 customers in one call, then repeats the call for another shop with a write that
    // fails half-way.
    void batchIsAllOrNothing()
    {
        QList<WooCustomer> list;
        for (int i = 1; i <= 500; ++i)
            list.append(customer(i, QStringLiteral("Client"), QString::number(i)));
        QVERIFY(m_store->saveClientsWoo(list, m_a));
        QCOMPARE(m_store->countClientsWoo(m_a), 500);

        // A failing write in the middle: nothing of the batch stays.
        exec(*m_store,
             QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON clients_woocommerce WHEN NEW.id = 250 "
                            "BEGIN SELECT RAISE(ABORT, 'refus'); END;"));
        // RAISE(ABORT) undoes just the statement that failed. The 249 customers inserted before id
        // 250 would stay if the batch were not rolled back as a whole.
        console::Capture capture;
        QVERIFY(!m_store->saveClientsWoo(list, m_b));
        // A single message shows that the batch stops at the first refused customer.
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("Erreur lors de l'insertion du client WooCommerce: refus")}));
        QCOMPARE(m_store->countClientsWoo(m_b), 0);
        // A single save meets the same trigger and reports failure with an empty result.
        QVERIFY(!m_store->saveClientWoo(customer(250, QStringLiteral("X"), QString()), m_b));
        QCOMPARE(capture.lines().last(), QStringLiteral("Erreur lors de l'insertion du client WooCommerce: refus"));
    }

    // One page of a shop's customers is one repository call and one
    // transaction: the first page of a read replaces what the shop had, a
    // later page adds to it, and a page that fails half-way leaves the shop's
    // rows as they were before the call.
    void replacePage_data()
    {
        // replaceStored tells a first page from a later one. A refusedID of 0 means that no write
        // is made to fail; otherwise it is the id the trigger rejects.
        QTest::addColumn<bool>("replaceStored");
        QTest::addColumn<qint64>("refusedID");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("lines");

        using Status = ShopCustomers::PageSaving::Status;
        const QString saved = QStringLiteral("✅ Clients WooCommerce sauvegardés dans SQLite.");
        // The count of 2 comes from customers 10 and 11, which the test stores in shop-a
        // beforehand.
        const QString removed =
            QStringLiteral("🗑️ 2 clients WooCommerce supprimés de la base SQLite pour shop-a.");
        const QString refused = QStringLiteral("Erreur lors de l'insertion du client WooCommerce: refus");
        QTest::newRow("first page replaces")
            << true << qint64(0) << int(Status::Saved) << ids({1, 2, 3}) << QStringList{removed, saved};
        QTest::newRow("later page adds") << false << qint64(0) << int(Status::Saved) << ids({1, 2, 3, 10, 11})
                                         << QStringList{saved};
        // The removal is printed as soon as it is done, before the insert of customer 2 fails. The
        // line therefore appears even though the rollback brings 10 and 11 back.
        QTest::newRow("first page failing half-way keeps the old rows")
            << true << qint64(2) << int(Status::NotSaved) << ids({10, 11}) << QStringList{removed, refused};
        // Customer 1 has already been written when 2 is refused, so finding 10 and 11 alone shows
        // that it was taken out again.
        QTest::newRow("later page failing half-way adds nothing")
            << false << qint64(2) << int(Status::NotSaved) << ids({10, 11}) << QStringList{refused};
    }
    void replacePage()
    {
        QFETCH(bool, replaceStored);
        QFETCH(qint64, refusedID);
        QFETCH(int, status);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, lines);
        // The rows that the page replaces or joins. They are saved before the trigger exists, and
        // before the capture starts.
        QVERIFY(m_store->saveClientsWoo({customer(10, QStringLiteral("Ancien"), QStringLiteral("Un")),
                                         customer(11, QStringLiteral("Ancien"), QStringLiteral("Deux"))},
                                        m_a));
        QVERIFY(m_store->saveClientWoo(customer(20, QStringLiteral("Autre"), QStringLiteral("Boutique")), m_b));
        if (refusedID != 0)
            exec(*m_store,
                 QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON clients_woocommerce WHEN NEW.id = %1 "
                                "BEGIN SELECT RAISE(ABORT, 'refus'); END;")
                     .arg(refusedID));
        const QList<WooCustomer> page{customer(1, QStringLiteral("Ana"), QStringLiteral("Lima")),
                                      customer(2, QStringLiteral("Jean"), QStringLiteral("Roux")),
                                      customer(3, QStringLiteral("Zoé"), QStringLiteral("Blanc"))};
        console::Capture capture;
        const ShopCustomers::PageSaving saving = m_store->customers().replacePage(page, m_a, replaceStored);
        QCOMPARE(int(saving.status), status);
        // Holds for Saved and NotSaved alike. An insert failure has already printed its own line;
        // the message is used when the transaction itself fails.
        QVERIFY(saving.message.isEmpty());
        QCOMPARE(capture.lines(), lines);
        QCOMPARE(column(*m_store,
                        QStringLiteral("SELECT id FROM clients_woocommerce WHERE store_id = 'shop-a' ORDER BY id")),
                 stored);
        // The other shop's rows are never touched.
        QCOMPARE(m_store->countClientsWoo(m_b), 1);
    }

    // Covers the two statuses missing from the table above: Unavailable when there is no database,
    // and Failed when the transaction can't be committed.
    void replacePageOnClosedOrFailingStore()
    {
        using Status = ShopCustomers::PageSaving::Status;
        DatabaseManager closed{QString()};
        QCOMPARE(int(closed.customers().replacePage({customer(1, QStringLiteral("A"), QString())}, m_a, true).status),
                 int(Status::Unavailable));

        // A commit the file refuses: the transaction's own failure, with
        // SQLite's message, and the shop keeps its rows.
        QVERIFY(m_store->saveClientWoo(customer(10, QStringLiteral("Ancien"), QString()), m_a));
        exec(*m_store,
             QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA defer_foreign_keys = ON; "
                            "CREATE TABLE parent (id INTEGER PRIMARY KEY); "
                            "CREATE TABLE enfant (id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY "
                            "DEFERRED); CREATE TRIGGER orphelin AFTER INSERT ON clients_woocommerce "
                            "BEGIN INSERT INTO enfant VALUES (99); END;"));
        console::Capture capture;
        const ShopCustomers::PageSaving saving =
            m_store->customers().replacePage({customer(1, QStringLiteral("Ana"), QString())}, m_a, true);
        QCOMPARE(int(saving.status), int(Status::Failed));
        QVERIFY(!saving.message.isEmpty());
        // The caller receives the same SQLite text that the console shows after the prefix.
        QCOMPARE(capture.lines().last(),
                 QStringLiteral("❌ Erreur lors de l'enregistrement des clients WooCommerce : ") + saving.message);
        // The deletion of customer 10 belongs to the failed transaction, so it is undone together
        // with the insert of customer 1.
        QCOMPARE(column(*m_store, QStringLiteral("SELECT id FROM clients_woocommerce WHERE store_id = 'shop-a'")),
                 ids({10}));
    }

    // A customer counts as matched when a match exists and is not excluded. Exclusions live in a
    // table of their own and are handled here by direct SQL.
    void matchesAndExclusions()
    {
        console::Capture capture;
        m_store->addClientMatch(7, 70);
        QVERIFY(m_store->isClientWooMatched(7));
        QVERIFY(!m_store->isClientWooMatched(7, m_b));
        m_store->addClientMatch(7, 71); // replaces the Cogilog client of the match
        QCOMPARE(m_store->countClientMatches(), 1);
        QCOMPARE(m_store->matchedClientCogilogID(7), std::optional<qint64>(71));

        // The exclusion names the shop, the customer and the Cogilog client. It hides the match
        // without deleting it, which is why the match is back once the exclusion is removed.
        exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('shop-a', 7, 71)"));
        QVERIFY(!m_store->isClientWooMatched(7));
        exec(*m_store, QStringLiteral("DELETE FROM clients_rapproches_ignores"));
        QVERIFY(m_store->isClientWooMatched(7));

        // Uses Cogilog client 70 under the other shop, to show that clearing shop-a's matches
        // doesn't reach shop-b.
        m_store->addClientMatch(8, 70, m_b);
        exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('shop-a', 9, 90)"));
        m_store->deleteClientMatches(m_a);
        // The one line is from the deletion; successful matches print nothing. The count is 1
        // because the second match of customer 7 replaced the first.
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("🗑️ 1 clients rapprochés supprimés de la base SQLite pour shop-a.")}));
        QCOMPARE(m_store->countClientMatches(m_b), 1);
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM clients_rapproches_ignores")),
                 1); // exclusions stay
    }

    // Separates two refusals: no shop to attribute the rows to, and no database to hold them.
    void withoutShopOrDatabase()
    {
        // Undoes the shop list set by init(), so the calls below that name no shop have none to
        // fall back on.
        setShops({});
        console::Capture capture;
        QVERIFY(!m_store->saveClientWoo(customer(1, QStringLiteral("A"), QString())));
        QVERIFY(!m_store->saveClientsWoo({customer(1, QStringLiteral("A"), QString())}));
        m_store->addClientMatch(1, 2);
        m_store->deleteClientsWoo();
        m_store->deleteClientMatches();
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("❌ Impossible de sauvegarder le client WooCommerce sans boutique active."),
                         QStringLiteral("❌ Impossible de sauvegarder le client WooCommerce sans boutique active."),
                         QStringLiteral("❌ Impossible d'ajouter une correspondance sans boutique active."),
                         QStringLiteral("❌ Impossible de supprimer les clients WooCommerce sans boutique active."),
                         QStringLiteral("❌ Impossible de supprimer les clients rapprochés sans boutique active.")}));
        capture.clear();
        // Reads without a shop give empty answers in silence, whereas the writes above each print
        // a refusal.
        QVERIFY(m_store->fetchClientsWoo().isEmpty());
        QVERIFY(!m_store->isClientWooMatched(1));
        QVERIFY(capture.lines().isEmpty());

        // The shop is passed explicitly from here on, so that the missing database is what the
        // calls run into.
        DatabaseManager closed{QString()};
        QVERIFY(!closed.saveClientWoo(customer(1, QStringLiteral("A"), QString()), m_a));
        closed.addClientMatch(1, 2, m_a);
        closed.deleteAllClientsCogilog();
        closed.deleteClientMatches(m_a);
        QVERIFY(!closed.isClientWooMatched(1, m_a));
        // Saving, matching and clearing matches are silent without a database. The two reads and
        // the customer deletion that follow do print, and the deletion uses a different wording.
        QVERIFY(capture.lines().isEmpty());
        QVERIFY(closed.fetchClientsWoo(m_a).isEmpty());
        QVERIFY(closed.fetchClientsCogilog().isEmpty());
        closed.deleteClientsWoo(m_a);
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("❌ Erreur : Base de données non disponible"),
                              QStringLiteral("❌ Erreur : Base de données non disponible"),
                              QStringLiteral("❌ Erreur : Base SQLite non disponible")}));
    }

    void cogilogCopyAndStatementFailures()
    {
        // Inserted with 3 before 1, while the read below returns client 1 first. The code K1 has
        // no place in StoredClient and is not part of the comparison.
        exec(*m_store,
             QStringLiteral("INSERT INTO clients_cogilog VALUES (3, 'C', NULL, NULL, '', 'K3'), (1, 'A', 'a@x', "
                            "'01', '1 rue', 'K1')"));
        const QList<StoredClient> copy = m_store->fetchClientsCogilog();
        QCOMPARE(copy.size(), 2);
        QCOMPARE(copy[0],
                 (StoredClient{1, QStringLiteral("A"), QStringLiteral("a@x"), QStringLiteral("01"),
                               QStringLiteral("1 rue")}));
        console::Capture capture;
        m_store->deleteAllClientsCogilog();
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("🗑️ 2 clients Cogilog supprimés de la base SQLite.")}));

        capture.clear();
        // Dropping the three tables makes each of the calls below fail in SQLite itself, with the
        // store still open.
        exec(*m_store,
             QStringLiteral(
                 "DROP TABLE clients_cogilog; DROP TABLE clients_rapproches; DROP TABLE clients_woocommerce"));
        // The order of these seven calls is the order of the prefixes below, so a call added or
        // moved here needs the same change there.
        QVERIFY(m_store->fetchClientsCogilog().isEmpty());
        QVERIFY(m_store->fetchClientsWoo().isEmpty());
        QVERIFY(!m_store->isClientWooMatched(1));
        m_store->addClientMatch(1, 2);
        m_store->deleteAllClientsCogilog();
        m_store->deleteClientMatches();
        m_store->deleteClientsWoo();
        const QStringList lines = capture.lines();
        QCOMPARE(lines.size(), 7);
        const QStringList prefixes{QStringLiteral("❌ Erreur lors de la récupération des clients Cogilog : "),
                                   QStringLiteral("❌ Erreur lors de la récupération des clients WooCommerce : "),
                                   QStringLiteral("❌ Erreur lors de la vérification d'une correspondance : "),
                                   QStringLiteral("❌ Erreur lors de l'ajout de la correspondance : "),
                                   QStringLiteral("Erreur lors de la suppression des clients Cogilog: "),
                                   QStringLiteral("Erreur lors de la suppression des clients rapprochés: "),
                                   QStringLiteral("❌ Erreur lors de la suppression des clients WooCommerce : ")};
        // After the store's own prefix comes SQLite's message, so the cause is visible in each
        // line. Some prefixes start with a symbol and some don't; they are matched exactly as
        // printed.
        for (int i = 0; i < 7; ++i)
            QVERIFY2(lines[i].startsWith(prefixes[i] + QStringLiteral("no such table")), qPrintable(lines[i]));
    }
};

QTEST_GUILESS_MAIN(TestStoreCustomers)
#include "tst_store_customers.moc"
