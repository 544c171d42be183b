// The matching panel in a real main window (offscreen), against the test
// Cogilog database and a fake shop: the Infos tab loads its pickers, the
// product tab runs the matching, lists the rows, excludes one, writes the
// file; then the shop fails and a new run keeps the rows and names the shop.
// With TAVELIN_SHOTS_DIR set, the window is saved as pictures on the way.

#include "../../cogilog/pg_test_env.h"
#include "app/app_state.h"
#include "app/windows/main_window.h"
#include "app/windows/preferences_view.h"
#include "app/windows/vue_principale.h"
#include "screens/matching/default_pickers_view.h"
#include "screens/matching/import_view_produits_view.h"
#include "screens/matching/import_view_view.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/matching_screen_support.h"
#include "screens/matching/rapprochement_cards.h"
#include "screens/matching/vue_rapprochement_view.h"
#include "support/test_services.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace matching_screen_test;

class TestMatchingPanelWindow : public QObject {
    Q_OBJECT

    void shoot(QWidget *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("TAVELIN_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        QVERIFY(window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    // The fake shop filled with the fixture products, as the only shop, and
    // the test Cogilog server.
    static WooStoreConfiguration useFilledShop(TestServices &services, FakeShop &fake)
    {
        fillShop(fake);
        const WooStoreConfiguration shop = fake.storeConfiguration(QStringLiteral("A"), QStringLiteral("a"));
        services.setShops({shop});
        services.settings.setIpServeurAdresse(pgtest::host());
        services.settings.setMdp(pgtest::password());
        return shop;
    }

    static void clickRowButton(ImportViewProduits *screen, int row)
    {
        QListView *view = screen->rowsView();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        const QString label = index.data(ProductCorrespondancesModel::ButtonLabelRole).toString();
        const QRect button =
            screen->rowsDelegate()->buttonRect(screen->rowsDelegate()->rowRect(rect), view->font(), label);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    }

    static int rowOf(ImportViewProduits *screen, qint64 wooID)
    {
        const auto &rows = screen->model().produitsRapproches();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).wooID == wooID)
                return i;
        return -1;
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void matchExcludeWriteThenShopFails()
    {
        PGTEST_REQUIRE_SERVICE();
        TestServices services;
        FakeShop fake;
        QVERIFY(fake.start());
        const WooStoreConfiguration shop = useFilledShop(services, fake);
        services.settings.setFraisPort(QStringLiteral("8"));
        const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("correspondances-produits.txt"));
        QFile::remove(file);

        AppState state;
        state.setRapprochement(true);
        MainWindow window(services.services, state);
        window.resize(1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = window.vuePrincipale()->findChild<RapprochementPage *>();
        QVERIFY(page);
        QTRY_VERIFY(page->panel());
        VueRapprochement *panel = page->panel();

        // Infos: the pickers fill from Cogilog, the name of product 8 shows.
        const auto pickers = panel->findChildren<CogilogDefaultPickerView *>();
        QCOMPARE(pickers.size(), qsizetype(2));
        QTRY_COMPARE_WITH_TIMEOUT(pickers.at(0)->comboBox()->count(), 4, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(pickers.at(1)->comboBox()->count(), 4, 15000);
        QCOMPARE(pickers.at(0)->comboBox()->currentText(), QStringLiteral("Choisir une catégorie"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->fraisPortName()->fullText(), QStringLiteral("Frais de port"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(panel->productChooser()->listView()->model()->rowCount() > 5, 15000);
        // The product without code is not offered, and the chooser says so.
        QCOMPARE(panel->productChooser()->ignoredLabel()->text(),
                 QStringLiteral("1 produit Cogilog illisible ignoré\u00A0: code absent (1)."));
        QVERIFY(!panel->productChooser()->ignoredLabel()->isHidden());
        QCOMPARE(panel->infosStoreCard()->storeNameText(), QStringLiteral("127.0.0.1"));
        QCOMPARE(panel->infosStoreCard()->badgeText(), QStringLiteral("Préfixe a"));
        shoot(&window, QStringLiteral("1-infos"));

        // Products tab, idle.
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ProduitsTab), Qt::LeftButton);
        ImportViewProduits *screen = panel->productsScreen();
        QVERIFY(screen);
        QVERIFY(screen->runDefaultButton()->isEnabled());
        QVERIFY(!screen->runAllButton()->isVisibleTo(screen));
        QVERIFY(!screen->progressCard()->isVisibleTo(screen));
        QVERIFY(!screen->correspondancesCard()->isVisibleTo(screen));
        shoot(&window, QStringLiteral("2-produits-repos"));

        // Run; while it goes, the buttons are disabled and the progress shows.
        fake.setLatency(400);
        QSignalSpy loaded(&screen->model(), &ImportViewProduitsModel::rowsLoaded);
        QTest::mouseClick(screen->runDefaultButton(), Qt::LeftButton);
        QVERIFY(screen->progressCard()->isVisibleTo(screen));
        QVERIFY(!screen->runDefaultButton()->isEnabled());
        QVERIFY(!screen->optionsButton()->isEnabled());
        QVERIFY(screen->skuToggle()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(screen->stepText(), QStringLiteral("Importation des produits WooCommerce..."), 15000);
        shoot(&window, QStringLiteral("3-produits-en-cours"));
        // A second window on the same store: its run buttons wait too.
        QPointer<MainWindow> other = new MainWindow(services.services, state);
        other->resize(1400, 800);
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other));
        auto *otherPage = other->vuePrincipale()->findChild<RapprochementPage *>();
        QTRY_VERIFY(otherPage->panel());
        QTest::mouseClick(otherPage->panel()->tabButton(VueRapprochementModel::ProduitsTab), Qt::LeftButton);
        ImportViewProduits *otherScreen = otherPage->panel()->productsScreen();
        QVERIFY(otherScreen);
        QVERIFY(!otherScreen->runDefaultButton()->isEnabled());
        QVERIFY(!otherScreen->optionsButton()->isEnabled());
        QVERIFY(loaded.wait(30000));
        QTRY_VERIFY(otherScreen->runDefaultButton()->isEnabled());
        delete other.data();
        fake.setLatency(0);
        QVERIFY(!screen->progressCard()->isVisibleTo(screen));
        QVERIFY(screen->correspondancesCard()->isVisibleTo(screen));
        QCOMPARE(screen->rowsView()->model()->rowCount(), 3);
        QVERIFY(screen->generateButton()->isVisibleTo(screen));
        QVERIFY(screen->runDefaultButton()->isEnabled());
        shoot(&window, QStringLiteral("4-produits-resultat"));

        // "Ne pas rapprocher" on the wine.
        const int wine = rowOf(screen, 101);
        QVERIFY(wine >= 0);
        loaded.clear();
        clickRowButton(screen, wine);
        QVERIFY(loaded.wait(10000));
        const int wineAfter = rowOf(screen, 101);
        const QModelIndex wineIndex = screen->rowsView()->model()->index(wineAfter, 0);
        QCOMPARE(wineIndex.data(ProductCorrespondancesModel::BadgeRole).toString(), QStringLiteral("Ignoré"));
        QCOMPARE(wineIndex.data(ProductCorrespondancesModel::ButtonLabelRole).toString(), QStringLiteral("Réinclure"));

        // The file: header, then the rows left to export.
        QSignalSpy written(&screen->model(), &ImportViewProduitsModel::fileFinished);
        QTest::mouseClick(screen->generateButton(), Qt::LeftButton);
        QVERIFY(written.wait(10000));
        QVERIFY(screen->fileCard()->isVisibleTo(screen));
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QCOMPARE(bytes.readAll(), QByteArray("**Gestion\tRemplacer Code Produit\nHUILE-1L\ta_102\n\ta_103\n"));
        bytes.close();

        // The shop now refuses the key: the rows stay, the shop is named.
        fake.addFault({QStringLiteral("*"), {}, 0, 401, {}, false, false, -1});
        loaded.clear();
        QTest::mouseClick(screen->runDefaultButton(), Qt::LeftButton);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(screen->rowsView()->model()->rowCount(), 3);
        QVERIFY2(screen->messageText().startsWith(QStringLiteral("Boutique 127.0.0.1 non lue : ")),
                 qPrintable(screen->messageText()));
        QVERIFY(screen->messageText().contains(QStringLiteral("401")));
        QCOMPARE(services.store.countProduitsWoo(shop), 3);

        // Every row excluded: the notice replaces the file button.
        for (const qint64 id : {qint64(102), qint64(103)}) {
            const int r = rowOf(screen, id);
            if (r < 0 || screen->model().produitsRapproches().at(r).isIgnored)
                continue;
            loaded.clear();
            clickRowButton(screen, r);
            QVERIFY(loaded.wait(10000));
        }
        QVERIFY(!screen->generateButton()->isVisibleTo(screen));
        QCoreApplication::processEvents();
        screen->verticalScrollBar()->setValue(screen->verticalScrollBar()->maximum());
        shoot(&window, QStringLiteral("5-produits-rien-a-exporter"));

        // Away to the stock screen and back: a fresh panel on its Infos tab.
        QPointer<VueRapprochement> former = panel;
        state.setRapprochement(false);
        QTRY_VERIFY(!former);
        state.setRapprochement(true);
        QTRY_VERIFY(page->panel());
        QCOMPARE(page->panel()->model().selectedTab(), int(VueRapprochementModel::InfosTab));
        QVERIFY(!page->panel()->productsScreen());
    }

    // A run goes on when its tab is left, and the tab shows it when chosen
    // again: running with its bar, then its result. Closing the last window
    // meanwhile asks first.
    void switchingTabsLetsTheRunFinish()
    {
        PGTEST_REQUIRE_SERVICE();
        TestServices services;
        FakeShop fake;
        QVERIFY(fake.start());
        const WooStoreConfiguration shop = useFilledShop(services, fake);

        AppState state;
        state.setRapprochement(true);
        MainWindow window(services.services, state);
        window.resize(1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = window.vuePrincipale()->findChild<RapprochementPage *>();
        QTRY_VERIFY(page && page->panel());
        VueRapprochement *panel = page->panel();

        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ProduitsTab), Qt::LeftButton);
        QPointer<ImportViewProduits> screen = panel->productsScreen();
        QVERIFY(screen);
        ImportViewProduitsModel &model = services.runs.products(services.services);
        QCOMPARE(&screen->model(), &model);
        fake.setLatency(400);
        QSignalSpy loaded(&model, &ImportViewProduitsModel::rowsLoaded);
        QTest::mouseClick(screen->runDefaultButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(services.runs.progress().currentStep(),
                                  QStringLiteral("Importation des produits WooCommerce..."), 15000);

        // Away to the clients tab: the products page goes, the run does not.
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ClientsTab), Qt::LeftButton);
        QTRY_VERIFY(!screen);
        QVERIFY(panel->findChild<ImportView *>());
        QVERIFY(model.isProcessing());

        // Closing the window now asks; continuing keeps it open.
        QVERIFY(window.closingAbandonsRun());
        services.dialogs.clear();
        window.close();
        QVERIFY(window.isVisible());
        QCOMPARE(services.dialogs.pendingCount(), qsizetype(1));
        const DialogRequest *asked = services.dialogs.lastRequest();
        QCOMPARE(asked->title, QStringLiteral("Rapprochement en cours"));
        QCOMPARE(asked->buttons.at(asked->defaultButton()).text, QStringLiteral("Continuer le traitement"));
        QVERIFY(services.dialogs.answer(QStringLiteral("Continuer le traitement")));
        QVERIFY(window.isVisible());

        // Back on the products tab while it runs: running, with its bar.
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ProduitsTab), Qt::LeftButton);
        screen = panel->productsScreen();
        QVERIFY(screen);
        if (model.isProcessing()) {
            QVERIFY(screen->progressCard()->isVisibleTo(screen));
            QVERIFY(!screen->runDefaultButton()->isEnabled());
        }
        // Away again until it ends, then back: its result is shown.
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::InfosTab), Qt::LeftButton);
        QTRY_VERIFY(!screen);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(services.store.countProductMatches(shop), 3);
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ProduitsTab), Qt::LeftButton);
        screen = panel->productsScreen();
        QVERIFY(screen);
        QVERIFY(!screen->progressCard()->isVisibleTo(screen));
        QVERIFY(screen->correspondancesCard()->isVisibleTo(screen));
        QCOMPARE(screen->rowsView()->model()->rowCount(), 3);
        QVERIFY(screen->runDefaultButton()->isEnabled());
        QVERIFY(!window.closingAbandonsRun());

        // Once shown and left, the tab starts afresh.
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ClientsTab), Qt::LeftButton);
        QTRY_VERIFY(!screen);
        QTest::mouseClick(panel->tabButton(VueRapprochementModel::ProduitsTab), Qt::LeftButton);
        screen = panel->productsScreen();
        QVERIFY(screen);
        QVERIFY(!screen->correspondancesCard()->isVisibleTo(screen));
    }
};

QTEST_MAIN(TestMatchingPanelWindow)
#include "tst_matching_panel_window.moc"
