/*
 * Checks the dialog requests that the application builds and how an answer reaches its callback,
 * without opening a window. confirm() and alert() on RecordingDialogs store a request; answer(),
 * given a button's label or index, runs the matching callback and takes the request off the
 * pending count. With an automatic answer set beforehand, the callback runs inside confirm()
 * itself.
 */
#include "app/dialogs.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<DialogButton>)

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
        // The last argument marks the action as destructive, which gives button 0, the confirming
        // one, the Destructive role. Both callbacks write to locals by reference, so the answer
        // has to come before this function returns.
        dialogs.confirm(
            QStringLiteral("Réinitialiser"), QStringLiteral("Tout effacer ?"), QStringLiteral("Supprimer"),
            QStringLiteral("Annuler"), [&] { outcome = QStringLiteral("oui"); },
            [&] { outcome = QStringLiteral("non"); }, true);
        QCOMPARE(dialogs.pendingCount(), 1);
        QCOMPARE(dialogs.lastRequest()->buttons.at(0).role, DialogButton::Role::Destructive);
        // Showing the dialog must not run a callback; only answer() may.
        QVERIFY(outcome.isEmpty());
        QVERIFY(dialogs.answer(button));
        QCOMPARE(outcome, expected);
        QCOMPARE(dialogs.pendingCount(), 0);
        // Answered once only.
        QVERIFY(!dialogs.answer(0));
    }

    // The default is the button chosen when the user just confirms the dialog, so a destructive
    // one must not hold that place.
    void destructiveConfirmationDefaultsToCancel_data()
    {
        using Role = DialogButton::Role;
        QTest::addColumn<QList<DialogButton>>("buttons");
        QTest::addColumn<int>("expected");
        QTest::newRow("destructive first") << QList<DialogButton>{{QStringLiteral("Réinitialiser"), Role::Destructive},
                                                                  {QStringLiteral("Annuler"), Role::Cancel}}
                                           << 1;
        QTest::newRow("plain confirmation")
            << QList<DialogButton>{{QStringLiteral("Oui"), Role::Accept}, {QStringLiteral("Non"), Role::Cancel}} << 0;
        // Without a Cancel button the default still moves off the destructive button 0, to button
        // 1.
        QTest::newRow("no cancel button") << QList<DialogButton>{{QStringLiteral("Effacer"), Role::Destructive},
                                                                 {QStringLiteral("Garder"), Role::Accept}}
                                          << 1;
        QTest::newRow("alert") << QList<DialogButton>{{QStringLiteral("OK"), Role::Accept}} << 0;
    }
    void destructiveConfirmationDefaultsToCancel()
    {
        QFETCH(QList<DialogButton>, buttons);
        QFETCH(int, expected);
        DialogRequest request;
        request.buttons = buttons;
        QCOMPARE(request.defaultButton(), expected);

        // What confirm() builds for a destructive action.
        RecordingDialogs dialogs;
        // The confirming button comes first and the cancelling one second, hence the expected
        // index 1. Nothing is answered here, so the callbacks can stay empty.
        dialogs.confirm(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("Réinitialiser"),
                        QStringLiteral("Annuler"), {}, {}, true);
        QCOMPARE(dialogs.lastRequest()->defaultButton(), 1);
    }

    void anAnswerMayShowTheNextDialog()
    {
        RecordingDialogs dialogs;
        int dismissed = 0;
        // The callback shows a second alert while answer() is still handling the first, so the
        // recorder must cope with a request added in the middle of an answer.
        dialogs.alert(QStringLiteral("Erreur"), QStringLiteral("Première"), [&] {
            ++dismissed;
            dialogs.alert(QStringLiteral("Erreur"), QStringLiteral("Seconde"), [&] { ++dismissed; });
        });
        QVERIFY(dialogs.answer(QStringLiteral("OK")));
        // shown() keeps answered requests: the first alert is done and the second is pending, so
        // the size is 2 while dismissed is 1.
        QCOMPARE(dialogs.shown().size(), 2);
        QCOMPARE(dialogs.lastRequest()->message, QStringLiteral("Seconde"));
        QVERIFY(dialogs.answer(0));
        QCOMPARE(dismissed, 2);
        // Both alerts are answered by now, so nothing is left to take this label.
        QVERIFY(!dialogs.answer(QStringLiteral("Inconnu")));
    }

    void automaticAnswers()
    {
        RecordingDialogs dialogs;
        // Index 1 is the cancelling button. It must be set before confirm(), which then answers at
        // once and leaves nothing pending.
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
