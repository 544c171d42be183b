/*
 * Drives the program's shell from start-up to clicks in its toolbar, menus and preferences sheet,
 * with real settings and a real database file but with secrets in memory and with recorded dialogs
 * and desktop. Each test starts the program through startWith, which builds the services and waits
 * for the first window, and cleanup takes the windows, application and services down again. The
 * sheet's visibility lives in the settings and the current screen in the application's state, so
 * an action in one window is checked in the others too.
 */
#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "app/windows/application.h"
#include "app/windows/main_window.h"
#include "app/windows/preferences_view.h"
#include "app/windows/toolbar_view.h"
#include "app/windows/vue_principale.h"
#include "platform/memory_secret_store.h"
#include "platform/software_update.h"
#include "screens/matching/matching_runs.h"
#include "store/database_manager.h"
#include "support/queued_work.h"
#include "support/recording_desktop.h"
#include "widgets/shared_controls.h"
#include "woocommerce/shop_client.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

namespace {

// The secrets are filed under this name. The put in startWith, the settings and the checks on the
// store must use the same one, or they would not see each other's values.
const QString service = QStringLiteral("TavelinTest");
// One shop with its address and both keys filled in: a start with it leaves the preferences sheet
// closed.
const QByteArray completeShop = "[{\"id\":\"S1\",\"urlBoutique\":\"https://un.example.fr\",\"consumerKey\":\"ck_1\","
                                "\"consumerSecret\":\"cs_1\",\"codeNamespace\":\"un\",\"usesLegacyIdentifiers\":true}]";

} // namespace

class TestShellWindows : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySecretStore> store;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TavelinApplication> app;
    // Lives for the whole run, so the log folder and the database file carry over from one test to
    // the next.
    QTemporaryDir dir;
    std::unique_ptr<FileLogger> logger;
    std::unique_ptr<DatabaseManager> database;
    // Not rebuilt by startWith: requests recorded in one test are still there in the next unless
    // it clears them.
    RecordingDialogs dialogs;
    RecordingDesktop desktop;
    std::unique_ptr<ShopClient> shop;
    // Declared after app, so plain member destruction would take it away before the application
    // built on it; cleanup therefore resets app first by hand.
    std::unique_ptr<Services> services;
    std::unique_ptr<MatchingRuns> runs;

    // Builds everything in order of need: the settings take the logger, the database takes both,
    // and the application takes the finished services. It returns once the first window is
    // exposed. A failed check inside leaves this helper only, not the test that called it.
    void startWith(const QByteArray &stores, bool detectForReal = false)
    {
        store = std::make_shared<MemorySecretStore>();
        // A null array stands for a first start, where the key is absent altogether. An empty
        // array that is not null would still be put, as an empty value.
        if (!stores.isNull())
            store->put(service, AppSettings::wooStoresKey, stores);
        logger = std::make_unique<FileLogger>(dir.filePath(QStringLiteral("Logs")));
        database.reset(); // one store per file at a time: the new one takes the file's lock
        settings = std::make_unique<AppSettings>(logger.get());
        settings->setKeychainStorage(store, service);
        database = std::make_unique<DatabaseManager>(dir.filePath(QStringLiteral("tavelin.sqlite")), logger.get(),
                                                     StoreShops::of(*settings));
        shop = std::make_unique<ShopClient>();
        runs = std::make_unique<MatchingRuns>();
        services = std::make_unique<Services>(Services{*settings, *database, *logger, dialogs, *shop, *runs, desktop});
        app = std::make_unique<TavelinApplication>(*services);
        if (detectForReal) {
            // The detection runs on the start-up run: the call returns at
            // once, and the window follows when the detection ends.
            app->start();
            QVERIFY(app->startUpRun().isRunning());
            QVERIFY(app->windows().isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(app->windows().size(), 1, 15000);
        } else {
            app->start([] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });
        }
        QVERIFY(QTest::qWaitForWindowExposed(app->windows().first()));
    }

    // There may be no sheet object at all, or one that is hidden; both count as not shown.
    static bool sheetShown(MainWindow *w) { return w->preferencesSheet() && w->preferencesSheet()->isVisible(); }

private slots:
    void startUpDetectionRunsOffTheGuiThread()
    {
        startWith(completeShop, true);
        QVERIFY(!app->startUpRun().isRunning());
        QCOMPARE(settings->configuredStores().size(), 1);
    }

    // Qt Test calls this before the first test, wherever it stands among the slots. Test mode
    // sends the standard paths to separate folders, away from the user's own files.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Runs after each test, a failed one included. The windows go before the application, and the
    // services only after the thread pool is idle.
    void cleanup()
    {
        for (MainWindow *w : app->windows())
            delete w;
        app.reset();
        // Work the screens started (Cogilog reads) uses the services until it ends.
        QThreadPool::globalInstance()->waitForDone();
        services.reset();
        settings.reset();
    }

    void firstStartOpensTheSheet()
    {
        startWith(QByteArray());
        QCOMPARE(app->windows().size(), 1);
        MainWindow *w = app->windows().first();
        QCOMPARE(w->vuePrincipale()->currentScreen(), AppState::Screen::Stocks);
        // The sheet opens on a later turn of the event loop, so the check has to wait for it.
        QTRY_VERIFY(sheetShown(w));
        QVERIFY(settings->afficherPreferencesView());
        QCOMPARE(w->preferencesSheet()->shopList()->count(), 0);
        QVERIFY(!w->preferencesSheet()->button(QStringLiteral("Supprimer"))->isEnabled());
        QVERIFY(w->minimumSize().width() >= 1400 && w->minimumSize().height() >= 800);
        // Qt holds a resize to the minimum size, so asking for 800 by 600 must still leave at
        // least 1400 by 800.
        w->resize(800, 600);
        QVERIFY(w->width() >= 1400 && w->height() >= 800);
    }

    void completeShopNoSheet()
    {
        startWith(completeShop);
        MainWindow *w = app->windows().first();
        // The sheet is decided on a turn of the loop once the window shows:
        // let that queued work run out.
        QVERIFY(drainQueuedWork());
        // Checked only after the queue has run out: any earlier, a sheet still waiting to open
        // would pass for one that stays closed.
        QVERIFY(!settings->afficherPreferencesView());
        QVERIFY(!sheetShown(w));
        QCOMPARE(w->vuePrincipale()->currentScreen(), AppState::Screen::Stocks);
    }

    // Each button leaves its own flag set and clears the rest; Stocks has no flag of its own and
    // is the screen left when all four are false.
    void toolbarSwitchesEveryWindow_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<AppState::Screen>("screen");
        QTest::addColumn<QList<bool>>("flags"); // rapprochement, factureWoo, clients, produits
        QTest::newRow("Factures") << QStringLiteral("Factures") << AppState::Screen::FactureWoo
                                  << QList<bool>{false, true, false, false};
        QTest::newRow("Produits") << QStringLiteral("Produits") << AppState::Screen::Produits
                                  << QList<bool>{false, false, false, true};
        QTest::newRow("Rapprochement") << QStringLiteral("Rapprochement") << AppState::Screen::Rapprochement
                                       << QList<bool>{true, false, false, false};
        QTest::newRow("Stocks") << QStringLiteral("Stocks") << AppState::Screen::Stocks
                                << QList<bool>{false, false, false, false};
    }
    void toolbarSwitchesEveryWindow()
    {
        QFETCH(QString, label);
        QFETCH(AppState::Screen, screen);
        QFETCH(QList<bool>, flags);
        startWith(completeShop);
        MainWindow *second = app->openWindow();
        QCOMPARE(app->windows().size(), 2);
        // Start from another screen, with every flag set, so each button's writes show.
        app->state().setRapprochement(true);
        app->state().setFactureWoo(true);
        app->state().setClients(true);
        app->state().setProduits(true);
        QToolButton *button = second->toolbarView()->button(label);
        QVERIFY(button);
        QCOMPARE(button->iconSize(), QSize(20, 20));
        // The click is made in the second window alone, yet the loop below expects the new screen
        // in the first one as well.
        QTest::mouseClick(button, Qt::LeftButton);
        for (MainWindow *w : app->windows())
            QCOMPARE(w->vuePrincipale()->currentScreen(), screen);
        // Same order as the flags column. For Factures all four start as true and must end as
        // false, true, false, false, so the click has to clear three of them.
        const QList<bool> now{app->state().rapprochement(), app->state().factureWoo(), app->state().clients(),
                              app->state().produits()};
        QCOMPARE(now, flags);
    }

    void settingsButtonOpensTheSheetInEveryWindow()
    {
        startWith(completeShop);
        MainWindow *first = app->windows().first();
        MainWindow *second = app->openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QTest::mouseClick(first->toolbarView()->button(QStringLiteral("Réglages")), Qt::LeftButton);
        QTRY_VERIFY(sheetShown(first) && sheetShown(second));
        PreferencesView *sheet = first->preferencesSheet();
        // The value is already true. The sheet must stay the same object, since a rebuilt one
        // would lose what the operator has typed.
        settings->setAfficherPreferencesView(true); // pressing again changes nothing
        QCOMPARE(first->preferencesSheet(), sheet);
        // Cancelling in the first window clears the shared setting, which closes the second
        // window's sheet too.
        QTest::mouseClick(sheet->button(QStringLiteral("Annuler")), Qt::LeftButton);
        QTRY_VERIFY(!sheetShown(first) && !sheetShown(second));
        QVERIFY(!settings->afficherPreferencesView());
        // startWith has put the shop in the store by now, so a put does not count as a write; an
        // entry here would come from the settings.
        QVERIFY(store->writtenAccounts().isEmpty());
    }

    void shopEnteredInTheSheetIsSaved()
    {
        startWith(QByteArray());
        MainWindow *w = app->windows().first();
        QTRY_VERIFY(sheetShown(w));
        PreferencesView *sheet = w->preferencesSheet();
        QTest::mouseClick(sheet->button(QStringLiteral("Ajouter une boutique")), Qt::LeftButton);
        QCOMPARE(sheet->shopList()->count(), 1);
        // Typed with a final slash; the store is expected to hold the address without it.
        QTest::keyClicks(sheet->field(QStringLiteral("urlBoutique")), QStringLiteral("https://boutique.example.fr/"));
        QTest::keyClicks(sheet->field(QStringLiteral("consumerKey")), QStringLiteral("ck_abc"));
        QTest::keyClicks(sheet->field(QStringLiteral("consumerSecret")), QStringLiteral("cs_abc"));
        QTest::keyClicks(sheet->field(QStringLiteral("mdp")), QStringLiteral("pw"));
        QCOMPARE(sheet->field(QStringLiteral("consumerSecret"))->echoMode(), QLineEdit::Password);
        QCOMPARE(sheet->field(QStringLiteral("mdp"))->echoMode(), QLineEdit::Password);
        // A picture of the filled sheet when asked for.
        if (const QString shots = qEnvironmentVariable("TAVELIN_SHOTS_DIR"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(sheet->window()->grab().save(QDir(shots).filePath(QStringLiteral("reglages.png"))));
        }
        // Typing alone saves nothing: the store is written only after "Sauvegarder".
        QVERIFY(store->writtenAccounts().isEmpty());
        QTest::mouseClick(sheet->button(QStringLiteral("Sauvegarder")), Qt::LeftButton);
        QTRY_VERIFY(!sheetShown(w));
        QVERIFY(!settings->afficherPreferencesView());
        QCOMPARE(settings->configuredStores().size(), 1);
        // The sheet can close before the writes are finished, so the store is read only after this
        // wait.
        QVERIFY(settings->waitForSaves());
        QCOMPARE(store->value(service, QStringLiteral("urlBoutique")), QByteArray("https://boutique.example.fr"));
        QCOMPARE(store->value(service, QStringLiteral("consumerSecret")), QByteArray("cs_abc"));
        QCOMPARE(store->value(service, QStringLiteral("mdp")), QByteArray("pw"));
        QCOMPARE(store->value(service, QStringLiteral("ipServeurAdresse")), QByteArray("127.0.0.1"));

        // Closing the window writes nothing more.
        store->clearWrittenAccounts();
        // The list was emptied just before, so an entry found afterwards can only come from
        // closing the window.
        w->close();
        QVERIFY(settings->waitForSaves());
        QVERIFY(store->writtenAccounts().isEmpty());
    }

    void applicationMenu()
    {
        startWith(completeShop);
        MainWindow *w = app->windows().first();
        // Menus and items are found by position: the application menu comes first, with the About
        // item at 0 and the update check at 1, and the menu after it begins with "Nouvelle
        // fenêtre".
        const QList<QAction *> menus = w->menuBar()->actions();
        QVERIFY(!menus.isEmpty());
        const QList<QAction *> items = menus.first()->menu()->actions();
        QCOMPARE(items.at(0)->text(), QStringLiteral("À propos de Tavelin"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("Rechercher une mise à jour..."));
        QVERIFY(items.at(1)->isEnabled());
        QVERIFY(items.at(1)->shortcut().isEmpty());

        // The update check tells the operator that no updater exists here,
        // through the dialog seam.
        dialogs.clear();
        // The dialogs outlive the tests, so they are cleared before this trigger; the pending
        // count of 1 is then its request alone.
        items.at(1)->trigger();
        QCOMPARE(dialogs.pendingCount(), 1);
        const QString shown = dialogs.lastRequest()->message;
        QCOMPARE(dialogs.lastRequest()->title, QStringLiteral("Rechercher une mise à jour"));
        QCOMPARE(dialogs.lastRequest()->kind, DialogRequest::Kind::Information);
        QCOMPARE(shown, softwareUpdateUnavailableMessage());
        QVERIFY(shown.contains(QStringLiteral("mise à jour")));
        // Answers the pending request so that it does not stay open for the steps that follow.
        QVERIFY(dialogs.answer(0));

        // "Nouvelle fenêtre" opens a window sharing the state.
        QAction *newWindow = menus.at(1)->menu()->actions().first();
        QCOMPARE(newWindow->text(), QStringLiteral("Nouvelle fenêtre"));
        // Set before the window opens: a window with a state of its own would come up on Stocks
        // instead of FactureWoo.
        app->state().setFactureWoo(true);
        newWindow->trigger();
        QCOMPARE(app->windows().size(), 2);
        QCOMPARE(app->windows().last()->vuePrincipale()->currentScreen(), AppState::Screen::FactureWoo);
    }
};

QTEST_MAIN(TestShellWindows)
#include "tst_shell_windows.moc"
