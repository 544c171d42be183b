// The invoice screen end to end: the real window (offscreen) against two fake
// shops and the test PostgreSQL. With TAVELIN_SHOTS_DIR set, also saves
// pictures of the screen and its alerts there.

#include "app/file_logger.h"
#include "app/windows/qt_dialogs.h"
#include "screens/invoices/invoice_test_support.h"
#include "screens/invoices/order_table_model.h"
#include "screens/invoices/recording_launcher.h"
#include "screens/invoices/vue_factures_woo_model.h"
#include "screens/invoices/vue_factures_woo_view.h"
#include "support/test_services.h"
#include "widgets/shared_controls.h"
#include "woocommerce/network_manager.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTest>

using namespace invoicetest;

// Each test starts from the state init builds: fresh services, two running shops and three orders,
// two of shop A and one of shop B. A test then builds its own screen, clicks a count button and
// waits for ordersChanged before it touches the table, since rows and tick boxes exist only once
// orders are loaded. Ticks are real mouse clicks on the table's viewport, and their effect is read
// back from the model's selected orders and the creation button. The export test answers dialogs
// through the test services, while the picture test swaps in real message boxes.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestVueFacturesWooView : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> m_services;
    // Both shops are replaced before each test, so orders a test adds, or a latency it sets, do
    // not reach the next one.
    std::unique_ptr<FakeShop> m_shopA;
    std::unique_ptr<FakeShop> m_shopB;

    // Clicks the tick box of a row at a point of the drawn box: its centre
    // unless told.
    static void clickTick(const VueFacturesWoo &view, int row, QPoint (*where)(const QRect &) = nullptr)
    {
        // The click goes to the viewport, so tickBoxRect has to give viewport coordinates, not
        // those of the whole screen.
        const QRect box = view.tickBoxRect(row);
        QTest::mouseClick(view.table()->viewport(), Qt::LeftButton, {}, where ? where(box) : box.center());
    }

    // Finds the row of an order by its key, the shop's id and the order's number, as in
    // "shop-a-100". The index in the model's list is used as the table row, so the two must keep
    // the same order. Returns -1 when the order is not listed.
    static int rowOf(const VueFacturesWoo &view, const QString &key)
    {
        const QList<StoreOrder> &orders = view.model().orderTable()->orders();
        for (int i = 0; i < orders.size(); ++i) {
            if (orders.at(i).id() == key)
                return i;
        }
        return -1;
    }

    // Pictures are saved only when TAVELIN_SHOTS_DIR names a folder.
    static bool takingShots() { return !qEnvironmentVariableIsEmpty("TAVELIN_SHOTS_DIR"); }
    static void save(QWidget *widget, const QString &name)
    {
        if (!takingShots())
            return;
        const QString dir = qEnvironmentVariable("TAVELIN_SHOTS_DIR");
        QDir().mkpath(dir);
        widget->grab().save(QDir(dir).filePath(name));
    }
    // Lets a picture show what is on its way (a loading state, a repaint).
    static void settleForPicture(int ms)
    {
        // Without pictures there is no wait, so no check may rely on this pause.
        if (takingShots())
            QTest::qWait(ms);
    }

private slots:
    // Qt Test runs this before each test function. The shops must be started before their
    // configurations are taken and handed to the services.
    void init()
    {
        PGTEST_REQUIRE_SERVICE();
        m_services = std::make_unique<TestServices>();
        m_shopA = std::make_unique<FakeShop>();
        m_shopB = std::make_unique<FakeShop>();
        QVERIFY(m_shopA->start());
        QVERIFY(m_shopB->start());
        m_services->settings.setIpServeurAdresse(pgtest::host());
        m_services->settings.setMdp(pgtest::password());
        m_services->settings.setFraisPort(QStringLiteral("8"));
        const WooStoreConfiguration a =
            m_shopA->storeConfiguration(QStringLiteral("shop-a"), QStringLiteral("boutiquea"));
        // Shop B gets no code prefix and uses the legacy identifiers, so the two ways of
        // identifying a shop's records meet in one export.
        WooStoreConfiguration b = m_shopB->storeConfiguration(QStringLiteral("shop-b"));
        b.usesLegacyIdentifiers = true;
        m_services->setShops({a, b});
        // Only shop A gets recorded matches here: the 7 is the number its orders 100 and 101 carry
        // too. Order 200 of shop B carries 25, for which nothing is recorded.
        m_services->store.addClientMatch(7, 1, a);
        recordProductMatch(m_services->store, QStringLiteral("shop-a"), 1000, 1);

        m_shopA->addOrder(orderJson(100, QStringLiteral("2024-03-05T10:00:00"), 7));
        // A cancelled order, listed like the others but refused by the tick box.
        m_shopA->addOrder(orderJson(101, QStringLiteral("2024-03-07T16:45:00"), 7, [](QJsonObject &json) {
            json.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
            json.insert(QStringLiteral("payment_method_title"), QStringLiteral("Virement Bancaire"));
        }));
        // Two lines, and a billing address whose first and last names are emptied so that only the
        // company names the customer. The accents and the ampersand travel through to the export.
        m_shopB->addOrder(orderJson(200, QStringLiteral("2024-03-06T09:30:00"), 25, [](QJsonObject &json) {
            json.insert(QStringLiteral("line_items"),
                        QJsonArray{lineItem(1, QStringLiteral("Woo Single #1"), 93, 0, 2, QStringLiteral("3.00")),
                                   lineItem(2, QStringLiteral("Premium Quality"), 794, 0, 1, QStringLiteral("21.99"))});
            json.insert(QStringLiteral("payment_method_title"), QStringLiteral("Paiement par Chèque"));
            setBilling(json, QStringLiteral("first_name"), QString());
            setBilling(json, QStringLiteral("last_name"), QString());
            setBilling(json, QStringLiteral("company"), QStringLiteral("Épicerie Doe & fils"));
        }));
    }

    void cleanup()
    {
        m_shopA->stop();
        m_shopB->stop();
    }

    void exportOrdersOfTwoShops()
    {
        auto launcher = std::make_shared<RecordingLauncher>();
        VueFacturesWoo view(m_services->services, launcher);
        // A fixed day keeps whatever depends on the model's current date the same on each run, as
        // the comparison with a stored file needs.
        view.model().setToday(QDate(2024, 6, 15));
        view.resize(1400, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.creationButton()->isVisible());

        QSignalSpy loaded(&view.model().networkManager(), &NetworkManager::ordersChanged);
        QTest::mouseClick(view.countButton(10), Qt::LeftButton);
        QVERIFY(loaded.wait(10000));
        // Two orders from shop A and one from shop B: the signal must come when both shops have
        // been read.
        QCOMPARE(view.table()->model()->rowCount(), 3);

        clickTick(view, rowOf(view, QStringLiteral("shop-a-100")));
        QCOMPARE(view.model().selectedOrders(), QSet<QString>{QStringLiteral("shop-a-100")});
        QVERIFY(view.creationButton()->isVisible());
        QCOMPARE(view.creationButton()->text(), QStringLiteral("Création de la facture..."));
        clickTick(view, rowOf(view, QStringLiteral("shop-b-200")));
        clickTick(view, rowOf(view, QStringLiteral("shop-a-101"))); // cancelled: not tickable
        // Still 2 after three clicks, because the one on the cancelled order changed nothing.
        QCOMPARE(view.model().selectedOrders().size(), 2);
        QCOMPARE(view.creationButton()->text(), QStringLiteral("Création des factures..."));

        QSignalSpy finished(&view.model(), &VueFacturesWooModel::exportFinished);
        QTest::mouseClick(view.creationButton(), Qt::LeftButton);
        // Read right after the click without waiting, so the warning about several shops has to be
        // raised within the click itself.
        const DialogRequest *warning = m_services->dialogs.lastRequest();
        QVERIFY(warning);
        QCOMPARE(warning->title, QStringLiteral("Export multi-boutiques"));
        QVERIFY(m_services->dialogs.answer(QStringLiteral("Continuer")));
        QVERIFY(finished.wait(15000));

        const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath(QStringLiteral("MesFactures.txt"));
        // Retried because the file may be opened a little after exportFinished. The list must hold
        // exactly this path, so opening it twice fails too.
        QTRY_COMPARE(launcher->opened, QStringList{path});
        QString why;
        QVERIFY2(matchesGolden(readFile(path), QStringLiteral("end_to_end.txt"), &why), qPrintable(why));
        // No further alert may be left waiting after the one answered above.
        QCOMPARE(m_services->dialogs.pendingCount(), 0);
        QVERIFY(logText(m_services->logger).contains(QStringLiteral("Export écrit: ") + path));
    }

    // A click on any edge of the drawn box toggles it, a click beside it does
    // not; the rows stay where they were when the creation button appears
    // and goes.
    void tickBoxTakesClicksOnItsWholeBox()
    {
        VueFacturesWoo view(m_services->services, std::make_shared<RecordingLauncher>());
        view.resize(1400, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy loaded(&view.model().networkManager(), &NetworkManager::ordersChanged);
        QTest::mouseClick(view.countButton(10), Qt::LeftButton);
        QVERIFY(loaded.wait(10000));
        const int row = rowOf(view, QStringLiteral("shop-a-100"));
        QVERIFY(row >= 0);
        const QString key = QStringLiteral("shop-a-100");

        // The row's top in the screen's coordinates, not the viewport's: this also catches the
        // whole table being pushed down when the button appears, which viewport coordinates would
        // hide.
        const auto rowTop = [&] {
            return view.table()->viewport()->mapTo(
                &view, view.table()->visualRect(view.table()->model()->index(row, 0)).topLeft());
        };
        const QPoint before = rowTop();
        const QRect boxBefore = view.tickBoxRect(row);

        // QRect::right() is the last column inside the box. For a box from x = 10 with width 16 it
        // is 25, so this clicks at 24, while right() + 1 further down clicks at 26, the first
        // column outside.
        clickTick(view, row, [](const QRect &box) { return QPoint(box.right() - 1, box.center().y()); });
        QCOMPARE(view.model().selectedOrders(), QSet<QString>{key});
        QVERIFY(view.creationButton()->isVisible());
        QCOMPARE(rowTop(), before);
        QCOMPARE(view.tickBoxRect(row), boxBefore);

        clickTick(view, row, [](const QRect &box) { return QPoint(box.left() + 1, box.bottom() - 1); });
        QVERIFY(view.model().selectedOrders().isEmpty());
        QTRY_VERIFY(!view.creationButton()->isVisible());
        QCOMPARE(rowTop(), before);

        clickTick(view, row, [](const QRect &box) { return QPoint(box.right() + 1, box.top() + 1); });
        clickTick(view, row, [](const QRect &box) { return QPoint(box.center().x(), box.top() - 2); });
        QVERIFY(view.model().selectedOrders().isEmpty());
    }

    // The screen's states and its alerts, one after another in the real
    // window, saved as pictures when asked for.
    void screenshots()
    {
        // Orders 300 to 313, dated 10 to 23 February; starting at 10 keeps the day at two digits,
        // as the ISO date needs.
        for (int i = 0; i < 14; ++i)
            m_shopA->addOrder(orderJson(300 + i, QStringLiteral("2024-02-%1T08:05:00").arg(i + 10), 7));
        QWidget window;
        window.resize(1400, 800);
        // The message boxes get this window as parent, which is what lets findChild find them
        // below.
        QtDialogs dialogs([&window] { return &window; });
        // The same services as in the other tests, except that dialogs are real message boxes
        // instead of recorded requests.
        Services services{m_services->settings, m_services->store, m_services->logger, dialogs,
                          m_services->shop,     m_services->runs,  m_services->desktop};
        auto launcher = std::make_shared<RecordingLauncher>();
        auto *view = new VueFacturesWoo(services, launcher, &window);
        view->resize(1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        save(&window, QStringLiteral("factures-vide.png"));
        QSignalSpy loaded(&view->model().networkManager(), &NetworkManager::ordersChanged);
        // Longer than the 200 ms pause before the next picture, so that the loading state is still
        // on screen when it is taken.
        m_shopA->setLatency(600);
        QTest::mouseClick(view->countButton(20), Qt::LeftButton);
        settleForPicture(200);
        save(&window, QStringLiteral("factures-chargement.png"));
        QVERIFY(loaded.wait(10000));
        clickTick(*view, 0);
        clickTick(*view, 1);
        clickTick(*view, 2);
        settleForPicture(50);
        save(&window, QStringLiteral("factures-liste.png"));
        // Waits for the box to show, saves it and closes it with Cancel. The last wait matters:
        // the next call would otherwise find the old box again.
        const auto grabBox = [&](const QString &name) {
            QMessageBox *box = nullptr;
            QTRY_VERIFY((box = window.findChild<QMessageBox *>()) != nullptr && box->isVisible());
            settleForPicture(50);
            save(box, name);
            box->done(QMessageBox::Cancel);
            QTRY_VERIFY(window.findChild<QMessageBox *>() == nullptr);
        };
        QTest::mouseClick(view->creationButton(), Qt::LeftButton);
        grabBox(QStringLiteral("alerte-multi-boutiques.png"));
        // Set directly on the model, so these two alerts can be pictured without an export that
        // leads to them.
        view->model().setActiveAlert(FactureAlert::confirm());
        grabBox(QStringLiteral("alerte-confirmation.png"));
        view->model().setActiveAlert(FactureAlert::error(QStringLiteral(
            "Commande 312 [127.0.0.1] : Erreur HTTP 404\nCommande 305 [127.0.0.1] : Réponse illisible")));
        grabBox(QStringLiteral("alerte-erreur.png"));
    }
};

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestVueFacturesWooView)
#include "tst_vue_factures_woo_view.moc"
