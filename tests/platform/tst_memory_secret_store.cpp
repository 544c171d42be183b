/*
 * Checks an in-memory secret store whose reads and writes can be made to fail for a chosen account
 * or altogether.
 */
#include "platform/memory_secret_store.h"

#include <QTest>

class TestMemorySecretStore : public QObject {
    Q_OBJECT

private slots:
    void failuresAreChosenPerAccount()
    {
        MemorySecretStore store;
        const QString s = QStringLiteral("svc");
        QCOMPARE(store.read(s, QStringLiteral("a")).status, SecretResult::Status::NotFound);
        QVERIFY(!store.write(s, QStringLiteral("a"), "1").failed());
        QCOMPARE(store.read(s, QStringLiteral("a")).data, QByteArray("1"));
        QCOMPARE(store.read(QStringLiteral("other"), QStringLiteral("a")).status, SecretResult::Status::NotFound);

        store.failReadsOf(QStringLiteral("a"));
        QVERIFY(store.read(s, QStringLiteral("a")).failed());
        // Only reads of a fail; a write still goes through, which the last read proves by
        // returning 2.
        QVERIFY(!store.write(s, QStringLiteral("a"), "2").failed());
        store.failWritesOf(QStringLiteral("b"));
        QVERIFY(store.write(s, QStringLiteral("b"), "x").failed());
        QCOMPARE(store.value(s, QStringLiteral("b")), std::nullopt);
        // Lifts the read failure of a, without which the last read would still fail.
        store.clearFailures();
        store.failEverything(true);
        QVERIFY(store.read(s, QStringLiteral("c")).failed());
        store.failEverything(false);
        QCOMPARE(store.read(s, QStringLiteral("a")).data, QByteArray("2"));
        // Successful writes are listed in order with repeats: 1 and 2 both went to a, and the
        // refused write to b is absent.
        QCOMPARE(store.writtenAccounts(), (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    }
};

QTEST_GUILESS_MAIN(TestMemorySecretStore)
#include "tst_memory_secret_store.moc"
