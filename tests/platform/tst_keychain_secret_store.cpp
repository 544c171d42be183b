/*
 * Tests the keychain-backed secret store against a running Secret Service, first by itself and
 * then as the storage beneath AppSettings. Items are addressed by service and account, and the run
 * uses one random service name set in initTestCase. The tests share that service and leave items
 * behind for each other, so their order matters, and cleanupTestCase removes them at the end.
 */
#include "app/app_settings.h"
#include "platform/keychain_secret_store.h"
#include "support/required_services.h"

#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <thread>

// Runs against the Secret Service of the test session bus.
class TestKeychainSecretStore : public QObject {
    Q_OBJECT

    KeychainSecretStore store;
    QString service;
    QStringList accounts{QStringLiteral("a"), QStringLiteral("b")};

    // Results are ignored, so items that were never written do not matter. Only the accounts named
    // here are removed; one that a test newly writes has to be added or it stays in the keyring.
    void removeAll()
    {
        for (const QString &a : accounts)
            store.remove(service, a);
        for (const QString &a :
             {QStringLiteral("wooStores"), QStringLiteral("selectedWooStoreID"), QStringLiteral("consumerKey"),
              QStringLiteral("consumerSecret"), QStringLiteral("urlBoutique"), QStringLiteral("mdp"),
              QStringLiteral("ipServeurAdresse"), QStringLiteral("selectedCategorieId"),
              QStringLiteral("selectedCompteComptable"), QStringLiteral("fraisPort")})
            store.remove(service, a);
    }

private slots:
    void initTestCase()
    {
        TAVELIN_REQUIRE_SERVICE(required_services::Service::Keyring);
        QStandardPaths::setTestModeEnabled(true);
        // A service of our own, so that concurrent runs never share items.
        service = QStringLiteral("TavelinTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void cleanupTestCase()
    {
        // The name is still empty if initTestCase ended before setting it; nothing was stored
        // then.
        if (!service.isEmpty())
            removeAll();
    }

    // Qt Test runs slots in declaration order, and this one needs to come before the tests that
    // write account a.
    void missingItemIsNotFound()
    {
        const SecretResult r = store.read(service, QStringLiteral("a"));
        QCOMPARE(r.status, SecretResult::Status::NotFound);
    }

    void writeReadUpdate_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("text") << QByteArray("motdepasse") << QByteArray("Réglé ✅");
        QTest::newRow("empty value") << QByteArray("x") << QByteArray("");
        // The explicit length 4 is needed because the third byte is zero and would otherwise end
        // the value after two bytes.
        QTest::newRow("bytes not UTF-8") << QByteArray("\xff\xfe\x00\x01", 4) << QByteArray("[]");
    }
    void writeReadUpdate()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QVERIFY(!store.write(service, QStringLiteral("a"), first).failed());
        SecretResult r = store.read(service, QStringLiteral("a"));
        QCOMPARE(r.status, SecretResult::Status::Success);
        QCOMPARE(r.data, first);
        // Update of the existing item, the other item untouched.
        QVERIFY(!store.write(service, QStringLiteral("b"), "autre").failed());
        QVERIFY(!store.write(service, QStringLiteral("a"), second).failed());
        r = store.read(service, QStringLiteral("a"));
        QCOMPARE(r.data, second);
        QCOMPARE(store.read(service, QStringLiteral("b")).data, QByteArray("autre"));
        // Items are per service.
        QCOMPARE(store.read(service + QStringLiteral("-autre"), QStringLiteral("a")).status,
                 SecretResult::Status::NotFound);
    }

    void callsFromSeveralThreads()
    {
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int i = 0; i < 4; ++i) {
            // Threads 0 and 2 share account a, 1 and 3 account b, so two writers meet on each. A
            // read may therefore see the other thread's number, which is why only its status is
            // checked. i is captured by value because the loop changes it.
            threads.emplace_back([&, i] {
                const QString account = accounts.at(i % 2);
                if (store.write(service, account, QByteArray::number(i)).failed())
                    ++failures;
                if (store.read(service, account).status != SecretResult::Status::Success)
                    ++failures;
            });
        }
        for (auto &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
    }

    // The settings written by one run are read back by the next.
    void settingsSurviveARestart()
    {
        removeAll();
        auto backend = std::make_shared<KeychainSecretStore>();
        {
            // The block destroys the first settings object before the second is made, so what the
            // second holds has to come from storage.
            AppSettings first;
            first.setKeychainStorage(backend, service);
            first.loadAtStartUp([] { return std::optional<QString>(); });
            QVERIFY(first.afficherPreferencesView());
            first.updateStores(
                {WooStoreConfiguration{QStringLiteral("S1"), QStringLiteral("https://boutique.example.fr/"),
                                       QStringLiteral("ck_x"), QStringLiteral("cs_x"), QString(), true}},
                QStringLiteral("S1"));
            first.setMdp(QStringLiteral("pw"));
            first.saveToKeychain(AppSettings::SaveOrigin::SettingsSheet);
            // The save has to be finished before the block ends, since the next object loads the
            // same items.
            QVERIFY(first.waitForSaves());
        }
        AppSettings second;
        second.setKeychainStorage(backend, service);
        second.loadAtStartUp([] { return std::optional<QString>(QStringLiteral("10.9.9.9")); });
        QVERIFY(!second.afficherPreferencesView());
        QCOMPARE(second.wooStores().size(), 1);
        // The address was given with a trailing slash and comes back without it.
        QCOMPARE(second.activeStore()->urlBoutique, QStringLiteral("https://boutique.example.fr"));
        QCOMPARE(second.consumerSecret(), QStringLiteral("cs_x"));
        QCOMPARE(second.mdp(), QStringLiteral("pw"));
        QCOMPARE(second.ipServeurAdresse(), QString()); // the stored (empty) address wins over the detected one
        QVERIFY(second.unreadAccounts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychain_secret_store.moc"
