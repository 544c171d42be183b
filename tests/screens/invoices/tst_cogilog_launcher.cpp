// The written invoice file handed to Cogilog through the desktop: the Cogilog
// application on macOS, elsewhere the file's folder and a word to the operator.

#include "app/dialogs.h"
#include "screens/invoices/cogilog_launcher.h"
#include "support/recording_desktop.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCogilogLauncher : public QObject {
    Q_OBJECT

private slots:
    void handsTheFileToCogilog()
    {
        RecordingDesktop desktop;
        RecordingDialogs dialogs;
        LanceurCogilogSysteme launcher(desktop, dialogs);
        launcher.openInCogilogGestion(u"/Users/compta/Documents/MesFactures.txt"_s);
#ifdef Q_OS_MACOS
        QCOMPARE(desktop.requests, QStringList{u"open /Users/compta/Documents/MesFactures.txt with COGILOG Gestion"_s});
        QVERIFY(dialogs.shown().isEmpty());
#else
        QCOMPARE(desktop.requests, QStringList{u"folder /Users/compta/Documents"_s});
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.lastRequest()->title, u"Fichier prêt pour Cogilog"_s);
        QCOMPARE(dialogs.lastRequest()->kind, DialogRequest::Kind::Information);
#endif
    }
};

QTEST_GUILESS_MAIN(TestCogilogLauncher)
#include "tst_cogilog_launcher.moc"
