#include "app/dialogs.h"

#include <QTest>

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void confirmationCallsTheChosenBranch_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("confirmed") << QStringLiteral("Supprimer") << QStringLiteral("oui");
        QTest::newRow("cancelled") << QStringLiteral("Annuler") << QStringLiteral("non");
    }
    void confirmationCallsTheChosenBranch()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        RecordingDialogs dialogs;
        QString outcome;
        dialogs.confirm(QStringLiteral("Réinitialiser"), QStringLiteral("Tout effacer ?"), QStringLiteral("Supprimer"),
                        QStringLiteral("Annuler"), [&] { outcome = QStringLiteral("oui"); },
                        [&] { outcome = QStringLiteral("non"); }, true);
        QCOMPARE(dialogs.pendingCount(), 1);
        QCOMPARE(dialogs.lastRequest()->buttons.at(0).role, DialogButton::Role::Destructive);
        QVERIFY(outcome.isEmpty());
        QVERIFY(dialogs.answer(button));
        QCOMPARE(outcome, expected);
        QCOMPARE(dialogs.pendingCount(), 0);
        // Answered once only.
        QVERIFY(!dialogs.answer(0));
    }

    void anAnswerMayShowTheNextDialog()
    {
        RecordingDialogs dialogs;
        int dismissed = 0;
        dialogs.alert(QStringLiteral("Erreur"), QStringLiteral("Première"), [&] {
            ++dismissed;
            dialogs.alert(QStringLiteral("Erreur"), QStringLiteral("Seconde"), [&] { ++dismissed; });
        });
        QVERIFY(dialogs.answer(QStringLiteral("OK")));
        QCOMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.lastRequest()->message, QStringLiteral("Seconde"));
        QVERIFY(dialogs.answer(0));
        QCOMPARE(dismissed, 2);
        QVERIFY(!dialogs.answer(QStringLiteral("Inconnu")));
    }

    void automaticAnswers()
    {
        RecordingDialogs dialogs;
        dialogs.setAutomaticAnswer(1);
        bool cancelled = false;
        dialogs.confirm(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Oui"), QStringLiteral("Non"), {},
                        [&] { cancelled = true; });
        QVERIFY(cancelled);
        QCOMPARE(dialogs.pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
