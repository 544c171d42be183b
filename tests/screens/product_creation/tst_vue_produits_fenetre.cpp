// The product creation screen in a real window against the test PostgreSQL
// and a fake shop. With TAVELIN_SHOTS_DIR set, the window is also saved as
// PNG pictures at the main steps (run under a display to look at them).

#include "app/app_state.h"
#include "app/windows/vue_principale.h"
#include "creation_test_support.h"
#include "golden_files.h"
#include "screens/product_creation/produits_table_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_view.h"
#include "widgets/shared_controls.h"
#include "woocommerce/network_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace creationtest;

// Two separate scenarios play a user at the screen: synthetic events go to the widgets, then the
// model, the table and the recorded dialog and desktop requests are read back. The longer one is a
// chain of loading, choosing a family and a VAT rate, ticking, writing, matching and leaving,
// where later stages rely on the rows and choices left by earlier ones, so their order matters.
// The other starts with no shop and lets two appear while the view is on screen. Results that
// arrive after the event loop has run are awaited with the QTRY macros, not read straight after
// the click.
class TestVueProduitsFenetre : public QObject {
    Q_OBJECT

    void shot(QWidget *window, const QString &name)
    {
        const QString dir = qEnvironmentVariable("TAVELIN_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // Runs the event loop for a moment, so that pending layout and paint events are handled
        // before the grab.
        QTest::qWait(150);
        window->grab().save(dir + u"/"_s + name + u".png"_s);
    }

    // The point is in viewport coordinates, so clicks must go to table->viewport() and not to the
    // table itself. The callers scroll the row into view first, as the rectangle of a hidden row
    // can lie outside the viewport.
    static QPoint centre(QTableView *table, int row, int column)
    {
        return table->visualRect(table->model()->index(row, column)).center();
    }

private slots:
    // The windows of these tests come and go within one process; closing the last one must not ask
    // the application to quit while later steps still need the event loop.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void chooseTickWriteAndMatch()
    {
        PGTEST_REQUIRE_SERVICE();
        const bool shots = !qEnvironmentVariable("TAVELIN_SHOTS_DIR").isEmpty();
        TestServices t;
        useTestCogilog(t);
        FakeShop shop;
        QVERIFY(shop.start());
        addTenProducts(shop);
        setPricesIncludeTax(shop, u"yes"_s);
        addRate(shop, 1, u"20.0000"_s, QString());
        addRate(shop, 2, u"5.5000"_s, u"reduced-rate"_s);
        if (shots)
            shop.setLatency(700);
        t.setShops({shop.storeConfiguration(u"A"_s)});

        AppState state;
        state.setProduits(true);
        VuePrincipale window(t.services, state);
        window.resize(1400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VueLimiteeProduitsWoo *view = window.vueProduits();
        QVERIFY(view);
        VueLimiteeProduitsWooModel &model = view->model();
        // Only for pictures: together with the shop latency set above, this keeps the loading and
        // diagnosis states on screen long enough to be grabbed. Without it a run does not depend
        // on catching those short states.
        if (shots) {
            // Slow enough to be seen.
            auto sources = model.sourcesParDefaut();
            // The default function is copied before the member is replaced, so the wrapper calls
            // the original and not itself.
            auto compute = sources.calculerDiagnostics;
            sources.calculerDiagnostics = [compute](const QList<ProduitsWoo> &p, const WooStoreConfiguration &s) {
                QThread::msleep(1500);
                return compute(p, s);
            };
            model.setSources(sources);
        }
        QTableView *table = view->tableau();
        QCOMPARE(table->model()->rowCount(), 0);
        QVERIFY(!view->indicateurChargement()->isVisible());
        QCOMPARE(view->boutonsNombre().size(), 4);
        for (StyledButton *b : view->boutonsNombre())
            QVERIFY(b->isEnabled());
        QVERIFY(!view->boutonEmplacement()->isVisible());
        // Sums the column widths: in a window 1400 wide, the columns together must take exactly
        // 1370 pixels.
        int total = 0;
        for (int c = 0; c < ProduitsTableModel::ColumnCount; ++c)
            total += table->columnWidth(c);
        QCOMPARE(total, 1370);

        // Load 10 products.
        QTest::mouseClick(view->boutonsNombre().first(), Qt::LeftButton);
        // Checked straight after the click, with no wait: the indicator has to show before the
        // event loop delivers any answer from the shop.
        QVERIFY(view->indicateurChargement()->isVisible());
        if (shots) {
            QTRY_VERIFY_WITH_TIMEOUT(model.networkManager().estCharge(), 5000);
            shot(&window, u"1-chargement"_s);
            QTRY_VERIFY_WITH_TIMEOUT(view->banniere()->isVisible(), 15000);
            shot(&window, u"2-diagnostic-en-cours"_s);
        }
        // The four conditions are awaited together because rows can be there before their
        // diagnosis. Waiting on the row count alone would let the later steps start with fewer
        // than 10 assessments.
        QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() == 10 && !model.diagnosticProduitsEnCours()
                                     && !model.chargementVisible() && model.productAssessments().size() == 10,
                                 20000);
        QTRY_VERIFY(model.famillesCogilog().size() > 2);
        QVERIFY(!view->indicateurChargement()->isVisible());
        QVERIFY(!view->banniere()->isVisible());
        QVERIFY(table->isEnabled());
        shot(&window, u"3-diagnostique"_s);

        // The newest product first: 1010, then 1009 ...
        const auto rowOf = [&](qint64 id) {
            for (int r = 0; r < table->model()->rowCount(); ++r)
                if (table->model()->index(r, ProduitsTableModel::Id).data().toString() == QString::number(id))
                    return r;
            return -1;
        };
        const int r1 = rowOf(1001), r2 = rowOf(1002), r3 = rowOf(1003);
        QVERIFY(r1 >= 0 && r2 >= 0 && r3 >= 0);
        QCOMPARE(table->model()->index(r1, ProduitsTableModel::Nom).data().toString(), u"Filament test 1001"_s);
        // The name opens read-only, to be selected and copied.
        table->edit(table->model()->index(r1, ProduitsTableModel::Nom));
        QLineEdit *nameEdit = nullptr;
        // The editor is a child of the viewport, so that is where it is searched for; the
        // assignment inside the condition is retried until one turns up.
        QTRY_VERIFY((nameEdit = table->viewport()->findChild<QLineEdit *>()) != nullptr);
        QVERIFY(nameEdit->isReadOnly());
        QCOMPARE(nameEdit->text(), u"Filament test 1001"_s);
        // Taking the focus back closes the name editor. Its removal is awaited so that no open
        // editor is left when the family cells are edited.
        table->setFocus();
        QTRY_VERIFY(table->viewport()->findChildren<QLineEdit *>().isEmpty());

        // Family through the picker of the row.
        for (const int r : {r1, r2}) {
            const QModelIndex famille = table->model()->index(r, ProduitsTableModel::Famille);
            table->scrollTo(famille);
            table->edit(famille);
            QComboBox *combo = nullptr;
            QTRY_VERIFY((combo = table->viewport()->findChild<QComboBox *>()) != nullptr);
            QCOMPARE(combo->itemText(0), u"Choisir une famille"_s);
            QCOMPARE(combo->itemText(1), u"Vins"_s);
            combo->hidePopup();
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is emitted by hand to stand for the click on the second entry.
            combo->setCurrentIndex(1);
            emit combo->activated(1);
            // The model is asked by product id, not by row: r1 stands for 1001 and r2 for 1002.
            // Both must hold family 1, the entry shown as Vins.
            QTRY_COMPARE(model.familleChoisie(r == r1 ? 1001 : 1002), 1);
            // The closed editor goes away.
            QTRY_VERIFY(table->viewport()->findChildren<QComboBox *>().isEmpty());
        }

        // VAT rate through the menu of the row: 5.50 % for 1002.
        table->scrollTo(table->model()->index(r2, ProduitsTableModel::TVA));
        bool menuSeen = false;
        // Armed before the click, because a menu run with its own event loop would hold up
        // mouseClick until it closes; the timer still fires inside such a loop. If no menu is up
        // after 200 ms, menuSeen stays false and the check below fails.
        QTimer::singleShot(200, this, [&menuSeen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuSeen = true;
            const QList<QAction *> actions = menu->actions();
            for (QAction *a : actions)
                if (a->text() == u"5.50%"_s)
                    a->trigger();
            // Closes the menu even when no action carried the expected text, so a missing rate
            // ends in a failed check and not in a menu left open.
            menu->close();
        });
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre(table, r2, ProduitsTableModel::TVA));
        QTRY_VERIFY(menuSeen);
        // 2 is the id given to the 5.5000 rate when it was added to the shop; the cell shows the
        // same rate with two decimals.
        QTRY_COMPARE(model.tauxTVAChoisi(1002), 2);
        QCOMPARE(table->model()->index(r2, ProduitsTableModel::TVA).data().toString(), u"5.50%"_s);

        // Ticks.
        for (const int r : {r2, r1}) {
            table->scrollTo(table->model()->index(r, ProduitsTableModel::Creation));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre(table, r, ProduitsTableModel::Creation));
        }
        // A set is compared, so ticking r2 before r1 makes no difference.
        QTRY_COMPARE(model.selectedProd(), (QSet<qint64>{1001, 1002}));
        QTRY_VERIFY(view->boutonCreation()->isVisible());
        QCOMPARE(view->boutonCreation()->text(), u"Création des produits..."_s);

        // Write the file.
        const QString name = u"produits-127-0-0-1.txt"_s;
        // Removes what an earlier run may have left, so that the text compared below can only come
        // from this one.
        removeDocument(name);
        QTest::mouseClick(view->boutonCreation(), Qt::LeftButton);
        QVERIFY(t.dialogs.lastRequest());
        QCOMPARE(t.dialogs.lastRequest()->title, u"Confirmer la création de produits"_s);
        QVERIFY(t.dialogs.answer(u"Créer"_s));
        // Both conditions matter: generation must have ended and its feedback must be there, as
        // the title is read through it on the next line. The same feedback member serves creation
        // files and direct matches.
        QTRY_VERIFY_WITH_TIMEOUT(!model.generationFichierEnCours() && model.directRapprochementFeedback(), 15000);
        QCOMPARE(model.directRapprochementFeedback()->title, u"Fichier de création généré"_s);
        QVERIFY(golden::matches(u"ecran-fenetre.txt"_s, readDocument(name)));
        QTRY_VERIFY(view->boutonEmplacement()->isVisible());
        QCOMPARE(view->boutonEmplacement()->text(),
                 u"Afficher l'emplacement du fichier produits-127-0-0-1.txt à importer dans Cogilog"_s);
        shot(&window, u"4-fichier-ecrit"_s);
        // Answers the feedback dialog before the next action. The match below waits on the same
        // feedback member, and a leftover from this step would satisfy that wait too early.
        QVERIFY(t.dialogs.answer(u"OK"_s));

        QTest::mouseClick(view->boutonEmplacement(), Qt::LeftButton);
        // The whole list is compared, so this also proves that nothing else was asked of the
        // desktop before this click.
        QCOMPARE(t.desktop.requests, QStringList{u"folder "_s + documents()});

        // A direct match from the row's button writes its numbered file.
        QVERIFY(table->model()
                    ->index(r3, ProduitsTableModel::Diagnostic)
                    .data(ProduitsTableModel::RapprochableRole)
                    .toBool());
        const QString matchName = u"correspondances-produits-127-0-0-1-1003.txt"_s;
        removeDocument(matchName);
        const QModelIndex diag = table->model()->index(r3, ProduitsTableModel::Diagnostic);
        table->scrollTo(diag);
        const QRect cell = table->visualRect(diag);
        // The button sits near the right edge of the cell, so the click lands 50 pixels in from it
        // instead of at the centre.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 50, cell.center().y()));
        QTRY_VERIFY(model.directRapprochementRequest());
        QCOMPARE(t.dialogs.lastRequest()->title, u"Confirmer le rapprochement produit"_s);
        QVERIFY(t.dialogs.answer(u"Rapprocher"_s));
        QTRY_VERIFY_WITH_TIMEOUT(model.directRapprochementFeedback().has_value(), 15000);
        QCOMPARE(model.directRapprochementFeedback()->title, u"Fichier de rapprochement généré"_s);
        QVERIFY(!readDocument(matchName).isEmpty());
        QCOMPARE(
            view->boutonEmplacement()->text(),
            u"Afficher l'emplacement du fichier correspondances-produits-127-0-0-1-1003.txt à importer dans Cogilog"_s);
        QCOMPARE(table->model()->index(r3, ProduitsTableModel::Diagnostic).data().toString(),
                 u"Correspondance détectée"_s);
        shot(&window, u"5-rapprochement"_s);

        // Leaving the screen destroys it; coming back starts afresh.
        state.setProduits(false);
        QVERIFY(!window.vueProduits());
        state.setProduits(true);
        QVERIFY(window.vueProduits());
        QCOMPARE(window.vueProduits()->tableau()->model()->rowCount(), 0);
        state.setProduits(false);
        // Lets background jobs on the global pool finish before the local services, shop and
        // window are destroyed.
        QThreadPool::globalInstance()->waitForDone();
    }

    void shopRow()
    {
        PGTEST_REQUIRE_SERVICE();
        TestServices t;
        useTestCogilog(t);
        FakeShop a, b;
        QVERIFY(a.start() && b.start());
        b.addProduct(simpleProduct(8001, u"Produit B"_s, u"B-1"_s, 1));
        {
            // The view lives in an inner block so that it is gone before the pool is drained
            // below, while the services and both shops outlive it.
            VueLimiteeProduitsWoo view(t.services);
            view.resize(1400, 800);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // No shop: nothing can be loaded.
            QVERIFY(!view.selecteurBoutique()->isVisible());
            for (StyledButton *button : view.boutonsNombre())
                QVERIFY(!button->isEnabled());
            QCOMPARE(view.model().texteBoutique(), u"Aucune boutique WooCommerce configurée"_s);

            WooStoreConfiguration second = b.storeConfiguration(u"B"_s);
            // The shops are set after the view is shown, so the selector and the buttons have to
            // follow the change without a new view.
            t.setShops({a.storeConfiguration(u"A"_s), second});
            QTRY_VERIFY(view.selecteurBoutique()->isVisible());
            QCOMPARE(view.selecteurBoutique()->count(), 2);
            QCOMPARE(view.selecteurBoutique()->currentIndex(), 0);
            QCOMPARE(view.selecteurBoutique()->width(), 260);
            for (StyledButton *button : view.boutonsNombre())
                QVERIFY(button->isEnabled());
            // Only the signal is sent; the index of the selector is not touched. Finding index 1
            // at the end therefore shows that the view moved it to follow the model.
            emit view.selecteurBoutique()->activated(1);
            QCOMPARE(view.model().nomBoutiqueActive(), u"B"_s);
            // No load button is clicked: choosing the shop is enough to load it. The single row
            // can only be product 8001, as shop A was given none.
            QTRY_VERIFY_WITH_TIMEOUT(view.tableau()->model()->rowCount() == 1 && !view.model().chargementVisible()
                                         && !view.model().diagnosticProduitsEnCours(),
                                     20000);
            QCOMPARE(view.selecteurBoutique()->currentIndex(), 1);
        }
        QThreadPool::globalInstance()->waitForDone();
    }
};

QTEST_MAIN(TestVueProduitsFenetre)
#include "tst_vue_produits_fenetre.moc"
