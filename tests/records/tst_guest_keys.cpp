/*
 * Pins the keys derived for guests, who are known only by name, phone and e-mail, and the choice
 * of a display name from first name, last name and company. The expected hashes and ids are fixed
 * numbers, so a change in trimming, joining or hashing shows up here as a different key.
 */
#include "records/guest_keys.h"

#include <QTest>

class TestGuestKeys : public QObject {
    Q_OBJECT

private slots:
    void hashAndId_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("emailAbsent");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<qint64>("id");
        // The parts join to "abc", and the expected hash is the first 20 hex digits of its
        // SHA-256. The id is minus the number formed by the first 15 of those digits,
        // ba7816bf8f01cfe.
        QTest::newRow("abc") << QStringLiteral("a") << QStringLiteral("b") << QStringLiteral("c") << false
                             << QStringLiteral("ba7816bf8f01cfea4141") << qint64(-839782156265856254LL);
        // "ab" and "c" also join to "abc", and the absent e-mail adds nothing, so the key equals
        // that of the first row.
        QTest::newRow("joined without separator")
            << QStringLiteral("ab") << QStringLiteral("c") << QString() << true
            << QStringLiteral("ba7816bf8f01cfea4141") << qint64(-839782156265856254LL);
        QTest::newRow("parts trimmed") << QStringLiteral(" a ") << QStringLiteral("\tb") << QStringLiteral("c\n")
                                       << false << QStringLiteral("ba7816bf8f01cfea4141")
                                       << qint64(-839782156265856254LL);
    }
    void hashAndId()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(bool, emailAbsent);
        QFETCH(QString, hash);
        QFETCH(qint64, id);
        // The table column holds plain texts, so a separate flag tells an absent e-mail from an
        // empty one.
        const std::optional<QString> mail = emailAbsent ? std::nullopt : std::optional<QString>(email);
        QCOMPARE(guestClientHash(name, phone, mail), hash);
        QCOMPARE(guestClientID(name, phone, mail), id);
    }

    void idIsAlwaysNegative()
    {
        for (int i = 0; i < 200; ++i) {
            const qint64 id = guestClientID(QString::number(i), std::nullopt, std::nullopt);
            QVERIFY(id < 0);
            // Fifteen hex digits hold 60 bits, so the magnitude stays below 2^60.
            QVERIFY(id > -(qint64(1) << 60));
        }
    }

    void nomClient_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last name") << QStringLiteral("Jean") << QStringLiteral(" Dupont ") << QStringLiteral("ACME")
                                   << QStringLiteral("Dupont");
        // A last name made of blanks counts as missing, and the company comes next.
        QTest::newRow("company") << QStringLiteral("Jean") << QStringLiteral(" ") << QStringLiteral(" ACME SARL ")
                                 << QStringLiteral("ACME SARL");
        // With neither last name nor company, the last word of the first name is used: "Jean Paul"
        // gives "Paul".
        QTest::newRow("last word of first name")
            << QStringLiteral("Jean Paul") << QString() << QString() << QStringLiteral("Paul");
        QTest::newRow("all blank") << QStringLiteral(" ") << QStringLiteral("\t") << QString() << QString();
    }
    void nomClient()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, company);
        QFETCH(QString, expected);
        QCOMPARE(nomClientFrom(first, last, company), expected);
    }

    void lastWord()
    {
        // The leading :: is needed because this slot has the same name and hides the global
        // function.
        QCOMPARE(::lastWord(QStringLiteral("  Marie   Claire \t Durand  ")), QStringLiteral("Durand"));
        QCOMPARE(::lastWord(QStringLiteral(" \n ")), QString());
        QCOMPARE(::lastWord(QStringLiteral("Seul")), QStringLiteral("Seul"));
    }
};

QTEST_GUILESS_MAIN(TestGuestKeys)
#include "tst_guest_keys.moc"
