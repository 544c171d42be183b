// The program's alerts: window-modal over the window of the screen that
// asked, and gone with that screen.

#include "app/dialogs.h"
#include "app/windows/qt_dialogs.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace {

QList<QMessageBox *> boxes()
{
    QList<QMessageBox *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            found.append(box);
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && !found.contains(box))
            found.append(box);
    return found;
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT

private slots:
    // Two windows, the second one active: the first window's screen (a view
    // and its model) asks, and its alert goes over the first window.
    void alertGoesOverTheWindowOfItsScreen()
    {
        QMainWindow first;
        auto *screen = new QWidget(&first);
        first.setCentralWidget(screen);
        auto *model = new QObject(screen);
        first.show();
        QMainWindow second;
        second.show();
        second.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&second));

        QtDialogs program;
        ScreenDialogs dialogs(program, model);
        int answered = -1;
        dialogs.alert(QStringLiteral("Fichier non généré"), QStringLiteral("Le dossier est introuvable."),
                      [&answered] { answered = 1; });
        QTRY_COMPARE(boxes().size(), 1);
        QPointer<QMessageBox> box = boxes().first();
        QCOMPARE(box->parentWidget(), &first);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QStringLiteral("Fichier non généré"));

        // The screen goes (the window shows another one): so does its alert,
        // unanswered.
        delete screen;
        QTRY_VERIFY(box.isNull());
        QCOMPARE(answered, -1);
    }

    // An alert of the application itself, or of an object outside every
    // window, goes over the window the parent function gives.
    void alertWithoutScreenUsesTheGivenWindow()
    {
        QMainWindow window;
        window.show();
        QObject outside;
        QtDialogs program([&window] { return &window; });
        for (QObject *owner : {static_cast<QObject *>(nullptr), &outside}) {
            DialogRequest request;
            request.title = QStringLiteral("Titre");
            request.owner = owner;
            int answer = -1;
            program.show(request, [&answer](int index) { answer = index; });
            QTRY_COMPARE(boxes().size(), 1);
            QMessageBox *box = boxes().first();
            QCOMPARE(box->parentWidget(), &window);
            QCOMPARE(box->windowModality(), Qt::WindowModal);
            box->buttons().first()->click();
            QTRY_COMPARE(answer, 0);
            QTRY_VERIFY(boxes().isEmpty());
        }
    }

    // The screen's dialogs name it in every request; one that names its
    // owner already keeps it.
    void screenDialogsNameTheirScreen()
    {
        RecordingDialogs recording;
        QObject screen;
        QObject other;
        ScreenDialogs dialogs(recording, &screen);
        dialogs.alert(QStringLiteral("A"), QString());
        QCOMPARE(recording.lastRequest()->owner.data(), &screen);
        DialogRequest request;
        request.owner = &other;
        dialogs.show(request, {});
        QCOMPARE(recording.lastRequest()->owner.data(), &other);
    }
};

QTEST_MAIN(TestQtDialogs)
#include "tst_qt_dialogs.moc"
