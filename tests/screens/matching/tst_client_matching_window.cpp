// The client screens in real windows, against the test Cogilog and a fake
// shop with accounts and guests: the matching panel's clients tab runs, shows the matches,
// excludes one and writes the file; the older customer screen, shown by the
// main view for the clients flag, pairs two customers by taps and writes its
// file. With TAVELIN_SHOTS_DIR set, both windows are saved as pictures.

#include "client_screen_support.h"

#include "app/app_state.h"
#include "app/windows/vue_principale.h"
#include "screens/matching/import_view_model.h"
#include "screens/matching/import_view_view.h"
#include "screens/matching/rapprochement_cards.h"
#include "screens/matching/vue_clients_model.h"
#include "screens/matching/vue_clients_view.h"
#include "screens/matching/vue_rapprochement_model.h"
#include "screens/matching/vue_rapprochement_view.h"
#include "widgets/shared_controls.h"
#include "woocommerce/network_manager.h"

#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

namespace {

// An unset variable and an empty one both read as an empty string here, and either one skips the
// wait as well as the picture, so an ordinary run loses no time.
void shoot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVELIN_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    // Saving a pixmap does not create folders, so the path is made first; mkpath also accepts a
    // folder that is already there.
    QDir().mkpath(folder);
    // The event loop runs for 200 ms so that pending layouts and repaints are done before the
    // window is grabbed.
    QTest::qWait(200);
    window.grab().save(QDir(folder).filePath(name));
}

QPoint centre(const QRect &rect)
{
    return rect.center();
}

} // namespace

// The two tests share no objects: each builds its own services and fake shop, and the windows are
// locals that go before them. What they have in common is the Documents folder, so each removes
// its own output file first and reads back what its own clicks wrote.
class TstClientMatchingWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void clientsTabRunExcludeAndFile();
    void olderCustomerScreenPairsAndWritesFile();
};

void TstClientMatchingWindow::initTestCase()
{
    // Switched on before a path is asked for, because QStandardPaths answers from the mode in
    // force at the time of the call.
    QStandardPaths::setTestModeEnabled(true);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void TstClientMatchingWindow::clientsTabRunExcludeAndFile()
{
    PGTEST_REQUIRE_SERVICE();
    TestServices services;
    pgtest::configureSettings(services.settings);
    FakeShop shop;
    QVERIFY(shop.start());
    clienttest::addMatchingCustomers(shop);
    // Ids 200 to 319 are accounts that match nobody in Cogilog: they raise the customer count to
    // 124 while the list must still show 3 rows.
    for (int i = 0; i < 120; ++i)
        shop.addCustomer(clienttest::customer(200 + i, QStringLiteral("Client"), QStringLiteral("N%1").arg(i),
                                              QStringLiteral("n%1@example.net").arg(i)));
    const WooStoreConfiguration store = clienttest::shopOf(shop, QStringLiteral("a"), QStringLiteral("alpha"));
    services.setShops({store});
    // A file left by an earlier run could otherwise pass for the one this test expects to be
    // written.
    QFile::remove(clienttest::documentsFile(ImportViewModel::fileName));

    // The matching panel's "Clients" tab.
    VueRapprochement window(services.services);
    window.resize(1400, 800);
    window.show();
    // The clicks below use real widget positions, which are settled once the window has been laid
    // out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.tabButton(VueRapprochementModel::ClientsTab), Qt::LeftButton);
    // The cast gives null if the tab click led to another page, and the check after it stops the
    // test before the pointer is used.
    auto *view = qobject_cast<ImportView *>(window.currentPage());
    QVERIFY(view);
    QTRY_VERIFY(view->isVisible());
    ImportViewModel &model = view->model();
    QVERIFY(view->runButton()->isEnabled());
    QVERIFY(!view->allStoresButton()->isVisible());
    QVERIFY(!view->correspondancesCard()->isVisible());

    // The spy exists before the click, so the signal cannot slip by. It serves again for the
    // exclusion: wait() asks for a new emission, whatever was counted before.
    QSignalSpy loaded(&model, &ImportViewModel::rowsLoaded);
    QTest::mouseClick(view->runButton(), Qt::LeftButton);
    // Checked with no wait in between: the click handler itself must set the running state, before
    // the event loop turns again.
    QVERIFY(model.isProcessing());
    QVERIFY(view->processingCard()->isVisible());
    QVERIFY(!view->runButton()->isEnabled());
    QVERIFY(loaded.wait(30000));
    QVERIFY(!view->processingCard()->isVisible());
    QVERIFY(view->correspondancesCard()->isVisible());
    QCOMPARE(view->list()->model()->rowCount(), 3);
    QVERIFY(view->generateButton()->isVisible());
    // Two pages were read: 123 account customers and one guest.
    QCOMPARE(services.store.countClientsWoo(store), 124);
    shoot(window, QStringLiteral("onglet-clients.png"));

    // "Ne pas rapprocher" on John Doe's row.
    int doe = -1;
    // The row is found by its Cogilog id, as its position depends on the sort. A result of -1
    // means the match is missing, and the check below stops the test before at(-1).
    for (int i = 0; i < model.correspondances().size(); ++i)
        if (model.correspondances().at(i).cogilogID == 6)
            doe = i;
    QVERIFY(doe >= 0);
    const QModelIndex index = view->list()->model()->index(doe, 0);
    // The button is painted by the delegate and is no widget of its own. The option is filled with
    // the row's rectangle and the list's font so that buttonRect gives the place where the button
    // is drawn, and the click goes to the viewport at that point.
    QStyleOptionViewItem option;
    option.initFrom(view->list()->viewport());
    option.rect = view->list()->visualRect(index);
    option.font = view->list()->font();
    QCOMPARE(index.data(ClientCorrespondancesModel::ButtonLabelRole).toString(), QStringLiteral("Ne pas rapprocher"));
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                      centre(ClientCorrespondanceDelegate::buttonRect(option, index)));
    QVERIFY(loaded.wait(10000));
    // The index found before the reload is used again, so this also expects the exclusion to leave
    // the row in its place.
    QVERIFY(model.correspondances().at(doe).isIgnored);
    QCOMPARE(view->list()->model()->index(doe, 0).data(ClientCorrespondancesModel::BadgeRole).toString(),
             QStringLiteral("Ignoré"));

    QSignalSpy file(&model, &ImportViewModel::fileFinished);
    QTest::mouseClick(view->generateButton(), Qt::LeftButton);
    QVERIFY(file.wait(10000));
    QVERIFY(view->fileButton()->isVisible());
    // Built from the model's rows in their displayed order, so the comparison covers the order of
    // the lines as well as their content.
    QByteArray expected = "**Gestion\tRemplacer Code Client\n";
    for (const ClientCorrespondanceRow &row : model.correspondances())
        if (row.cogilogID != 6)
            expected += (row.currentCode + QLatin1Char('\t') + row.targetCode + QLatin1Char('\n')).toUtf8();
    const QByteArray written = clienttest::readFile(clienttest::documentsFile(ImportViewModel::fileName));
    QCOMPARE(written, expected);
    // A literal line, independent of the model: customer 11 of the shop with prefix alpha gives
    // alpha_11. It would catch an error that the rows and the file have in common.
    QVERIFY(written.contains("\nCLI001\talpha_11\n"));
    QVERIFY(!written.contains("alpha_13"));
    QTest::mouseClick(view->fileButton(), Qt::LeftButton);
    // Comparing with a list of one item also shows that nothing else was asked of the desktop
    // during the test.
    QCOMPARE(
        services.desktop.requests,
        QStringList{QStringLiteral("folder ") + QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)});
    shoot(window, QStringLiteral("onglet-clients-fichier.png"));
    shop.stop();
}

void TstClientMatchingWindow::olderCustomerScreenPairsAndWritesFile()
{
    PGTEST_REQUIRE_SERVICE();
    TestServices services;
    pgtest::configureSettings(services.settings);
    FakeShop shop;
    QVERIFY(shop.start());
    shop.addCustomer(clienttest::customer(11, QStringLiteral("Jean"), QStringLiteral("Dupont"),
                                          QStringLiteral("jean.dupont@example.fr"), QStringLiteral("01"), true,
                                          QStringLiteral("Atelier Dupont"), QStringLiteral("Paris")));
    shop.addCustomer(clienttest::customer(12, QStringLiteral("Marie"), QStringLiteral("Martin"),
                                          QStringLiteral("marie@example.fr"), QStringLiteral("01"), true, QString(),
                                          QStringLiteral("Lyon")));
    // Customer 13 differs from the other two by the final false, and is expected to be left out:
    // three customers in the shop, 2 rows in the list.
    shop.addCustomer(clienttest::customer(13, QStringLiteral("Sans"), QStringLiteral("Achat"),
                                          QStringLiteral("sans@example.fr"), QStringLiteral("01"), false));
    const WooStoreConfiguration store = clienttest::shopOf(shop, QStringLiteral("a"), QStringLiteral("abc"));
    services.setShops({store});
    QFile::remove(clienttest::documentsFile(VueClientsModel::fileName));

    // The main view shows the screen for the clients flag.
    AppState state;
    // The state is declared before the main view and is therefore destroyed after it, which keeps
    // the view's reference valid to the end.
    VuePrincipale main(services.services, state);
    main.resize(1400, 800);
    state.setClients(true);
    QCOMPARE(main.currentScreen(), AppState::Screen::Clients);
    VueClients *view = main.findChild<VueClients *>();
    QVERIFY(view);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    VueClientsModel &model = view->model();
    // The fixture's clients as the loader reads them, ordered by nom2 (the
    // loader stops at the first row with a NULL column).
    QTRY_VERIFY_WITH_TIMEOUT(!model.clientsCogilog().isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(view->wooList()->model()->rowCount(), 2, 15000);
    // The town is entered as Paris and shown in capitals, and the company is named because
    // customer 11 has one.
    QCOMPARE(view->wooList()->model()->index(0, 0).data().toString(),
             QStringLiteral("Jean Dupont de la société Atelier Dupont (PARIS)"));
    QTRY_COMPARE(view->cogilogList()->model()->rowCount(), int(model.clientsCogilog().size()));
    shoot(main, QStringLiteral("vue-clients.png"));

    // Tap Jean Dupont, then the Cogilog client Dupont Jean.
    QTest::mouseClick(view->wooList()->viewport(), Qt::LeftButton, {},
                      view->wooList()->visualRect(view->wooList()->model()->index(0, 0)).center());
    // The first tap selects the customer by shop id. The second tap, on a Cogilog client, makes
    // the pair and puts the selection back to 0, so the next tap starts a new pair.
    QCOMPARE(model.clientSelectionne(), 11);
    int dupont = -1;
    for (int i = 0; i < view->cogilogList()->model()->rowCount(); ++i)
        if (view->cogilogList()->model()->index(i, 0).data(VueClientsCogilogListModel::CogilogIDRole).toLongLong() == 1)
            dupont = i;
    QVERIFY(dupont >= 0);
    QTest::mouseClick(view->cogilogList()->viewport(), Qt::LeftButton, {},
                      view->cogilogList()->visualRect(view->cogilogList()->model()->index(dupont, 0)).center());
    QCOMPARE(model.activeMatches().size(), 1);
    QCOMPARE(model.clientSelectionne(), 0);
    QTRY_COMPARE(view->matchesList()->model()->rowCount(), 1);
    // A paired customer leaves the list of those still to pair, which goes from 2 rows to 1.
    QTRY_COMPARE(view->wooList()->model()->rowCount(), 1);
    QVERIFY(view->exportButton()->isVisible());

    // Set before the click so that the confirmation raised by the export is answered with button
    // 0, with no user present.
    services.dialogs.setAutomaticAnswer(0);
    QSignalSpy file(&model, &VueClientsModel::fileFinished);
    QTest::mouseClick(view->exportButton(), Qt::LeftButton);
    QVERIFY(file.wait(10000));
    QCOMPARE(services.dialogs.shown().last().request.title, QStringLiteral("Confirmation"));
    QVERIFY(view->fileCreatedButton()->isVisible());
    QVERIFY(!view->exportButton()->isVisible());
    // The whole file is one header and one line: Cogilog code CLI001, a tab, then prefix abc
    // joined to customer id 11.
    QCOMPARE(clienttest::readFile(clienttest::documentsFile(VueClientsModel::fileName)),
             QByteArray("**Gestion\tRemplacer Code Client\nCLI001\tabc_11\n"));
    shoot(main, QStringLiteral("vue-clients-fichier.png"));
    shop.stop();
}

// The windows need a QApplication, which this macro creates. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstClientMatchingWindow)
#include "tst_client_matching_window.moc"
