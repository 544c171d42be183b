#include "platform/console.h"
#include "records/woo_customer.h"
#include "store/database_manager.h"
#include "store_test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace store_test;

namespace {

WooCustomer customer(qint64 id, const QString &first, const QString &last)
{
    WooCustomer c;
    c.id = id;
    c.first_name = first;
    c.last_name = last;
    return c;
}

} // namespace

// Shop customers, client matches and the Cogilog client copy in the store.
class TestStoreCustomers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseManager> m_store;
    const WooStoreConfiguration m_a = shop(QStringLiteral("shop-a"));
    const WooStoreConfiguration m_b = shop(QStringLiteral("shop-b"));

private slots:
    void init()
    {
        setShops({m_a, m_b});
        m_store = openTestStore(m_dir);
        QVERIFY(m_store->isOpen());
    }
    void cleanup() { m_store.reset(); }

    void storedRow_data()
    {
        QTest::addColumn<WooCustomer>("input");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<std::optional<QString>>("email");

        WooCustomer company = customer(1, QString(), QString());
        company.billing.company = QStringLiteral("  Épicerie fine \n");
        QTest::newRow("company when no name") << company << QStringLiteral("Épicerie fine") << std::optional<QString>();

        QTest::newRow("nothing at all") << customer(2, QString(), QString()) << QString() << std::optional<QString>();

        WooCustomer first = customer(3, QStringLiteral("Jean"), QString());
        first.billing.email = QStringLiteral("facturation@example.fr");
        QTest::newRow("first name alone, billing e-mail")
            << first << QStringLiteral("Jean") << std::optional<QString>(QStringLiteral("facturation@example.fr"));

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
        QVERIFY(!rows[0].nom.isNull());
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM clients_woocommerce WHERE nom IS NULL")), 0);
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT rowid FROM clients_woocommerce")), *rowID);
    }

    void replaceAndScopeByShop()
    {
        m_store->saveClientWoo(customer(5, QStringLiteral("A"), QStringLiteral("B")));
        m_store->saveClientWoo(customer(5, QStringLiteral("C"), QStringLiteral("D")));
        m_store->saveClientWoo(customer(5, QStringLiteral("E"), QStringLiteral("F")), m_b);
        m_store->saveClientWoo(customer(-123456, QStringLiteral("Invité"), QString()), m_b);
        QCOMPARE(m_store->countClientsWoo(), 1);
        QCOMPARE(m_store->fetchClientsWoo().first().nom, QStringLiteral("C D"));
        const QList<StoredClient> b = m_store->fetchClientsWoo(m_b);
        QCOMPARE(b.size(), 2);
        QCOMPARE(b[0].id, -123456); // in customer id order
        QCOMPARE(b[1].nom, QStringLiteral("E F"));

        console::Capture capture;
        m_store->deleteClientsWoo(m_b);
        m_store->deleteClientsWoo(m_b);
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("🗑️ 2 clients WooCommerce supprimés de la base SQLite pour shop-b."),
                         QStringLiteral("🗑️ 0 clients WooCommerce supprimés de la base SQLite pour shop-b.")}));
        QCOMPARE(m_store->countClientsWoo(m_a), 1);
    }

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
        console::Capture capture;
        QVERIFY(!m_store->saveClientsWoo(list, m_b));
        QCOMPARE(capture.lines(),
                 QStringList({QStringLiteral("Erreur lors de l'insertion du client WooCommerce: refus")}));
        QCOMPARE(m_store->countClientsWoo(m_b), 0);
        QVERIFY(!m_store->saveClientWoo(customer(250, QStringLiteral("X"), QString()), m_b));
        QCOMPARE(capture.lines().last(), QStringLiteral("Erreur lors de l'insertion du client WooCommerce: refus"));
    }

    void matchesAndExclusions()
    {
        console::Capture capture;
        m_store->addClientMatch(7, 70);
        QVERIFY(m_store->isClientWooMatched(7));
        QVERIFY(!m_store->isClientWooMatched(7, m_b));
        m_store->addClientMatch(7, 71); // replaces the Cogilog client of the match
        QCOMPARE(m_store->countClientMatches(), 1);
        QCOMPARE(m_store->matchedClientCogilogID(7), std::optional<qint64>(71));

        exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('shop-a', 7, 71)"));
        QVERIFY(!m_store->isClientWooMatched(7));
        exec(*m_store, QStringLiteral("DELETE FROM clients_rapproches_ignores"));
        QVERIFY(m_store->isClientWooMatched(7));

        m_store->addClientMatch(8, 70, m_b);
        exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('shop-a', 9, 90)"));
        m_store->deleteClientMatches(m_a);
        QCOMPARE(
            capture.lines(),
            QStringList({QStringLiteral("🗑️ 1 clients rapprochés supprimés de la base SQLite pour shop-a.")}));
        QCOMPARE(m_store->countClientMatches(m_b), 1);
        QCOMPARE(scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM clients_rapproches_ignores")),
                 1); // exclusions stay
    }

    void withoutShopOrDatabase()
    {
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
        QVERIFY(m_store->fetchClientsWoo().isEmpty());
        QVERIFY(!m_store->isClientWooMatched(1));
        QVERIFY(capture.lines().isEmpty());

        DatabaseManager closed{QString()};
        QVERIFY(!closed.saveClientWoo(customer(1, QStringLiteral("A"), QString()), m_a));
        closed.addClientMatch(1, 2, m_a);
        closed.deleteAllClientsCogilog();
        closed.deleteClientMatches(m_a);
        QVERIFY(!closed.isClientWooMatched(1, m_a));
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
        exec(*m_store,
             QStringLiteral(
                 "DROP TABLE clients_cogilog; DROP TABLE clients_rapproches; DROP TABLE clients_woocommerce"));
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
        for (int i = 0; i < 7; ++i)
            QVERIFY2(lines[i].startsWith(prefixes[i] + QStringLiteral("no such table")), qPrintable(lines[i]));
    }
};

QTEST_GUILESS_MAIN(TestStoreCustomers)
#include "tst_store_customers.moc"
