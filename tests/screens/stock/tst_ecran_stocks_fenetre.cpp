// The stock screen through the real window, against the test PostgreSQL's
// fixture products and a fake shop. With TAVELIN_SHOTS_DIR set, the screen is
// also saved as pictures at each stage.

#include "app/app_state.h"
#include "app/preferences_model.h"
#include "app/typographie.h"
#include "app/windows/main_window.h"
#include "app/windows/preferences_view.h"
#include "app/windows/qt_dialogs.h"
#include "app/windows/vue_principale.h"
#include "screens/stock/chargeur_image.h"
#include "screens/stock/ecran_stocks_model.h"
#include "screens/stock/ecran_stocks_view.h"
#include "stock_test_support.h"
#include "widgets/shared_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace stocktest;

class TestEcranStocksFenetre : public QObject {
    Q_OBJECT

    QString m_shots;

    void photo(QWidget &window, const QString &name)
    {
        if (m_shots.isEmpty())
            return;
        QDir().mkpath(m_shots);
        QTest::qWait(300);
        QPixmap pixmap;
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            pixmap = window.screen()->grabWindow(0);
        else
            pixmap = window.grab();
        QVERIFY(pixmap.save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Clicks the name cell of the displayed product with that name.
    static bool cliquerProduit(EcranStocksView &vue, const QString &nom)
    {
        QTableView *table = vue.table();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            if (index.data().toString() != nom)
                continue;
            table->scrollTo(index);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
            return true;
        }
        return false;
    }

    // The window at its smallest size, on screen.
    static bool montrer(MainWindow &window)
    {
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    static QString espaces(QString text)
    {
        text.replace(QChar(0x00A0), QLatin1Char(' '));
        text.replace(QChar(0x202F), QLatin1Char(' '));
        return text;
    }

private slots:
    void initTestCase()
    {
        m_shots = qEnvironmentVariable("TAVELIN_SHOTS_DIR");
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void serveurCogilogInjoignable()
    {
        PGTEST_REQUIRE_SERVICE();
        FakeShop shop;
        QVERIFY(shop.start());
        remplirBoutique(shop);
        TestServices ts;
        configurer(ts, shop);
        ts.settings.setMdp(QStringLiteral("mauvais mot de passe"));
        AppState state;
        MainWindow window(ts.services, state);
        QVERIFY(montrer(window));
        EcranStocksView &vue = *window.vuePrincipale()->vueStocks();
        // The overlay goes at once and the alert tells why; the list stays empty.
        QTRY_VERIFY_WITH_TIMEOUT(!vue.overlay()->isVisible(), 30000);
        QTRY_VERIFY(ts.dialogs.lastRequest());
        QCOMPARE(ts.dialogs.lastRequest()->title, QStringLiteral("Connexion à la base de données"));
        QCOMPARE(vue.table()->model()->rowCount(), 0);
        QVERIFY(vue.invitation()->isVisible());
        if (!m_shots.isEmpty()) {
            QtDialogs dialogs([&window] { return &window; });
            dialogs.show(*ts.dialogs.lastRequest(), [](int) {});
            photo(window, QStringLiteral("0-vide-sans-connexion"));
        }
        QVERIFY(ts.dialogs.answer(QStringLiteral("OK")));
        QVERIFY(!vue.model().connAlertMessage());

        // The operator puts the right password in the settings and saves:
        // the list shown reads the products, without leaving the screen.
        PreferencesModel preferences(ts.settings);
        preferences.loadDraft();
        preferences.setMdp(pgtest::password());
        preferences.save();
        QTRY_VERIFY_WITH_TIMEOUT(vue.table()->model()->rowCount() > 0, 10000);
        QCOMPARE(window.vuePrincipale()->currentScreen(), AppState::Screen::Stocks);
        QVERIFY(!vue.model().connAlertMessage());
    }

    void selectionPousseeUniqueEtSynchronisationDesPrix()
    {
        PGTEST_REQUIRE_SERVICE();
        FakeShop shop;
        QVERIFY(shop.start());
        remplirBoutique(shop, QStringLiteral("no"));
        TestServices ts;
        configurer(ts, shop);
        AppState state;
        MainWindow window(ts.services, state);
        QVERIFY(montrer(window));
        EcranStocksView &vue = *window.vuePrincipale()->vueStocks();
        EcranStocksModel &model = vue.model();
        QVERIFY(vue.overlay()->isVisible());
        photo(window, QStringLiteral("1-vide"));

        // The fixture's available products arrive; the overlay goes 1.5 s later.
        QTRY_VERIFY_WITH_TIMEOUT(model.listeProduits()->rowCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!vue.overlay()->isVisible(), 5000);
        QTRY_VERIFY(model.inclutTaxe().has_value());
        QCOMPARE(*model.inclutTaxe(), false);
        QTRY_VERIFY(vue.familles()->count() > 1);
        QCOMPARE(vue.familles()->itemText(0), QStringLiteral("Choisir une famille"));
        photo(window, QStringLiteral("2-chargee"));

        // A product without counterpart: its code is looked up as a SKU.
        QVERIFY(cliquerProduit(vue, QStringLiteral("Huile d'olive vierge extra 1 L")));
        QTRY_VERIFY(!model.equivalenceProduit() && !model.estCharge());
        QVERIFY(vue.aucunEquivalent()->isVisible());
        QVERIFY(vue.invitation()->isVisible());
        photo(window, QStringLiteral("4-sans-correspondance"));

        // The product whose code is the shop id of a variation.
        vue.recherche()->setTexteCherche(QStringLiteral("woo"));
        QCOMPARE(vue.table()->model()->rowCount(), 1);
        QVERIFY(cliquerProduit(vue, QStringLiteral("Woo Single #1")));
        QTRY_VERIFY(vue.details()->isVisible() && !model.estCharge());
        QCOMPARE(vue.nomProduit()->text(), QStringLiteral("Woo Single #1"));
        QCOMPARE(model.idProduitVar(), 93);
        QCOMPARE(model.idProduitGeneral(), 90);
        QCOMPARE(model.descriptionTexte(), QStringLiteral("Le coffret parent & ses variantes"));
        QCOMPARE(vue.texteStock()->text(), QStringLiteral("Stock\u00A0: 3"));
        // The desktop cannot open the link: the panel says so, until the next product.
        ts.desktop.succeeds = false;
        QVERIFY(!vue.messageLien()->isVisible());
        QTest::mouseClick(vue.boutonAfficherProduit(), Qt::LeftButton);
        QTRY_VERIFY(vue.messageLien()->isVisible());
        QVERIFY(vue.messageLien()->text().startsWith(
            QStringLiteral("Le lien n’a pas pu être ouvert dans un navigateur\u00A0: http")));
        QCOMPARE(ts.desktop.requests.size(), 1);
        QVERIFY(ts.desktop.requests.first().startsWith(QStringLiteral("link http")));
        QVERIFY(vue.boutonMajStock()->isVisible());
        QVERIFY(!vue.aucunEquivalent()->isVisible());
        QTRY_COMPARE(model.image()->phase(), ChargeurImage::Phase::Chargee);
        QCOMPARE(model.image()->image().size(), QSize(300, 240));
        QCOMPARE(vue.table()->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
                 ProduitsStockModel::couleurSelection());
        photo(window, QStringLiteral("3-correspondance"));

        // Its stock is pushed after confirmation.
        QTest::mouseClick(vue.boutonMajStock(), Qt::LeftButton);
        QCOMPARE(ts.dialogs.lastRequest()->message,
                 QStringLiteral("Êtes-vous sûr de vouloir mettre à jour le stock de ce produit WooCommerce ?"));
        QVERIFY(ts.dialogs.answer(QStringLiteral("Oui, mise à jour")));
        QTRY_COMPARE(shop.variation(90, 93)->value(QStringLiteral("stock_quantity")).toInt(), 7);
        const QList<FakeShop::Request> puts =
            requetes(shop, QStringLiteral("PUT"), QStringLiteral("/wp-json/wc/v3/products/90/variations/93"));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(corps(puts.first()),
                 (QJsonObject{{QStringLiteral("stock_quantity"), 7}, {QStringLiteral("manage_stock"), true}}));
        QVERIFY(puts.first().authorization.startsWith("Basic "));
        QVERIFY(!vue.boutonMajStock()->isVisible());
        QCOMPARE(vue.texteStock()->text(), QStringLiteral("Stock\u00A0: 7"));

        // The shop now takes prices with tax; the screen reads it again when
        // it comes back into view.
        shop.addSetting(QStringLiteral("tax"), setting(QStringLiteral("yes")));
        state.setFactureWoo(true);
        QCOMPARE(window.vuePrincipale()->currentScreen(), AppState::Screen::FactureWoo);
        state.setFactureWoo(false);
        QTRY_VERIFY(model.inclutTaxe().value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(!vue.overlay()->isVisible(), 10000);
        // The search text survived the return.
        QCOMPARE(vue.recherche()->texteCherche(), QStringLiteral("woo"));

        // Bulk price run over the family "Vins": the variation 93 and a
        // product whose code is no shop id.
        vue.recherche()->setTexteCherche(QString());
        const int vins = vue.familles()->findData(qint64(1));
        QVERIFY(vins > 0);
        vue.familles()->setCurrentIndex(vins);
        emit vue.familles()->activated(vins);
        QCOMPARE(model.listeProduits()->produitsFiltres().size(), 2);
        shop.resetCounts();
        QTest::mouseClick(vue.boutonPrix(), Qt::LeftButton);
        QCOMPARE(ts.dialogs.lastRequest()->title, QStringLiteral("Êtes-vous sûr ?"));
        QVERIFY(ts.dialogs.answer(QStringLiteral("Mise à jour")));
        QVERIFY(!vue.boutonPrix()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(vue.boutonPrix()->isEnabled(), 10000);
        QTRY_COMPARE(ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour terminée"));
        QCOMPARE(ts.dialogs.lastRequest()->message,
                 QStringLiteral("La mise à jour des prix est terminée. 1 produits ont été mis à jour. Échecs : 1 "
                                "(détails dans le journal)."));
        // 3.00 without tax is 3.60 with 20 % VAT.
        QCOMPARE(shop.variation(90, 93)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("3.60"));
        QCOMPARE(requetes(shop, QStringLiteral("POST"), QStringLiteral("/wp-json/wc/v3/products/90/variations/batch"))
                     .size(),
                 1);
        QVERIFY(requetes(shop, QStringLiteral("PUT"), QStringLiteral("/wp-json/wc/v3/products/VR-CDR75")).isEmpty());
        // Besides the lines of the loads that left Cogilog rows out, one error.
        QStringList erreurs = journal(ts).filter(QStringLiteral("[ERROR]"));
        const QStringList chargements = erreurs.filter(QStringLiteral("[ERROR] Chargement Cogilog gprodu00001 : "));
        QVERIFY(!chargements.isEmpty());
        for (const QString &ligne : chargements)
            erreurs.removeOne(ligne);
        QCOMPARE(erreurs.size(), 1);
        QVERIFY(erreurs.first().contains(QStringLiteral("VR-CDR75")));
        if (!m_shots.isEmpty()) {
            QtDialogs dialogs([&window] { return &window; });
            dialogs.show(*ts.dialogs.lastRequest(), [](int) {});
            photo(window, QStringLiteral("5-synchro-terminee"));
        }
    }

    // A shop taking prices with tax: its untaxed product is compared and
    // written without tax; a code naming two shop products writes nothing
    // and the panel says why.
    void produitNonTaxableEtCodeAmbigu()
    {
        PGTEST_REQUIRE_SERVICE();
        FakeShop shop;
        QVERIFY(shop.start());
        remplirBoutique(shop, QStringLiteral("yes"));
        QJsonObject premium = *shop.product(794);
        premium.insert(QStringLiteral("tax_status"), QStringLiteral("none"));
        premium.insert(QStringLiteral("price"), QStringLiteral("10.00"));
        premium.insert(QStringLiteral("regular_price"), QStringLiteral("10.00"));
        shop.addProduct(premium);
        // Another product carries the SKU "93", the code of the variation 93.
        shop.addProduct(FakeShop::makeProduct(900, QStringLiteral("Coffret découverte"), QStringLiteral("simple"),
                                              QString(), QStringLiteral("93")));
        TestServices ts;
        configurer(ts, shop);
        AppState state;
        MainWindow window(ts.services, state);
        QVERIFY(montrer(window));
        EcranStocksView &vue = *window.vuePrincipale()->vueStocks();
        EcranStocksModel &model = vue.model();
        QTRY_VERIFY_WITH_TIMEOUT(model.listeProduits()->rowCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!vue.overlay()->isVisible(), 5000);
        QTRY_VERIFY(model.inclutTaxe().value_or(false));

        // The untaxed product: its shop price is 10.00 without tax, and the
        // Cogilog price is pushed as it is.
        vue.recherche()->setTexteCherche(QStringLiteral("Premium"));
        QVERIFY(cliquerProduit(vue, QStringLiteral("Premium Quality")));
        QTRY_VERIFY(vue.details()->isVisible() && !model.estCharge());
        QTRY_VERIFY(vue.textePrix()->isVisible());
        QCOMPARE(espaces(vue.textePrix()->text()), QStringLiteral("Prix : 10,00 € HT"));
        QVERIFY(vue.boutonMajPrix()->isVisible());
        QTest::mouseClick(vue.boutonMajPrix(), Qt::LeftButton);
        QVERIFY(ts.dialogs.answer(QStringLiteral("Oui, mise à jour")));
        QTRY_COMPARE(shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("21.99"));
        QVERIFY(requetes(shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes")).isEmpty());
        // The bulk price run writes the same value.
        shop.addProduct(premium);
        QTest::mouseClick(vue.boutonPrix(), Qt::LeftButton);
        QVERIFY(ts.dialogs.answer(QStringLiteral("Mise à jour")));
        QTRY_COMPARE_WITH_TIMEOUT(ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour terminée"), 10000);
        QCOMPARE(shop.product(794)->value(QStringLiteral("regular_price")).toString(), QStringLiteral("21.99"));
        QVERIFY(ts.dialogs.answer(QStringLiteral("OK")));

        // The ambiguous code: the panel names both products and offers nothing.
        vue.recherche()->setTexteCherche(QStringLiteral("woo"));
        QVERIFY(cliquerProduit(vue, QStringLiteral("Woo Single #1")));
        QTRY_VERIFY(!model.equivalenceProduit() && !model.estCharge());
        QVERIFY(vue.aucunEquivalent()->isVisible());
        QVERIFY(!vue.details()->isVisible());
        const QString texte = vue.texteAucunEquivalent()->text();
        QVERIFY2(texte.contains(QStringLiteral("variation 93 du produit 90")), qPrintable(texte));
        // Shown in French typography: the guillemets hold the name.
        QVERIFY2(texte.contains(typographie::francaise(QStringLiteral("« Coffret découverte » (produit 900, SKU 93)"))),
                 qPrintable(texte));
        photo(window, QStringLiteral("6-code-ambigu"));
        // The bulk stock run writes nothing for it, and counts it failed.
        shop.resetCounts();
        QTest::mouseClick(vue.boutonStocks(), Qt::LeftButton);
        QVERIFY(ts.dialogs.answer(QStringLiteral("Mise à jour")));
        QTRY_COMPARE_WITH_TIMEOUT(ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour terminée"), 10000);
        QCOMPARE(ts.dialogs.lastRequest()->message,
                 QStringLiteral("La mise à jour des stocks est terminée. 0 produits ont été mis à jour. Échecs : 1 "
                                "(détails dans le journal)."));
        for (const FakeShop::Request &req : shop.requests())
            QVERIFY2(req.method == QStringLiteral("GET"), qPrintable(req.method + QLatin1Char(' ') + req.path));
        QCOMPARE(shop.variation(90, 93)->value(QStringLiteral("stock_quantity")).toInt(), 3);
        const QStringList erreurs = journal(ts).filter(QStringLiteral("[ERROR]"));
        QVERIFY(!erreurs.isEmpty());
        QVERIFY2(erreurs.last().contains(QStringLiteral("désigne deux produits de la boutique")),
                 qPrintable(erreurs.last()));
    }
};

QTEST_MAIN(TestEcranStocksFenetre)
#include "tst_ecran_stocks_fenetre.moc"
