// The stock screen's model without a window: the list model, the Cogilog load
// against the test PostgreSQL, the counterpart lookup, the panel's
// predicates and the single pushes against a fake shop.

#include "platform/console.h"
#include "screens/stock/ecran_stocks_model.h"
#include "screens/stock/stock_rules.h"
#include "stock_test_support.h"
#include "support/test_timing.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace stocktest;

namespace {

// The defaults make a product with no stock, a zero price and family 0, so each test spells out
// just the values it depends on.
ProduitCogilog produit(qint64 id, const QString &nom, const QString &code, qint64 stockQte = 0,
                       const QString &prix = QStringLiteral("0"), qint64 famille = 0)
{
    ProduitCogilog p;
    p.id = id;
    p.nom = nom;
    p.code = code;
    p.stock = stockQte;
    // The parsed value is dereferenced unchecked: prix must be valid decimal text with a point,
    // such as "12.5".
    p.prix = *Decimal::fromString(prix);
    p.idfamille = famille;
    return p;
}

// Keeps the order of the list, which is what the sorting checks compare.
QStringList noms(const QList<ProduitCogilog> &list)
{
    QStringList out;
    for (const ProduitCogilog &p : list)
        out.append(p.nom);
    return out;
}

// The model with a shop, not yet shown.
struct Banc {
    // The order of these members matters: they are destroyed in reverse, so the model goes first,
    // while the services and the shop it works with still exist.
    FakeShop shop;
    TestServices ts;
    std::unique_ptr<EcranStocksModel> model;

    // The steps build on each other: the shop starts before it is filled because the photo's
    // address needs its url(), and the model is created last, on services that are already
    // configured. With legacy false the tests use codes carrying the prefix "ns_", such as
    // "ns_794".
    explicit Banc(const QString &prixTTC = QStringLiteral("no"), bool legacy = true)
    {
        shop.start();
        remplirBoutique(shop, prixTTC);
        configurer(ts, shop, legacy, QStringLiteral("ns"));
        model = std::make_unique<EcranStocksModel>(ts.services);
        // Fixes the price format, so that "12,50 €" is expected whatever the locale of the
        // machine.
        model->setLocale(QLocale(QLocale::French, QLocale::France));
    }

    // Starts reading the tax setting and waits up to 5 s for a value. A read that fails also ends
    // the wait, because the model then settles on false; true therefore means that a value is set,
    // not that the shop gave one.
    bool attendreTaxe()
    {
        model->chercherPrixInclutTaxe();
        return QTest::qWaitFor([this] { return model->inclutTaxe().has_value(); }, 5000);
    }

    // Call it right after a selection: the model raises its loading flag within
    // selectionnerProduitCogilog(), so the wait cannot end before the lookup has begun. Returns
    // false if the lookup is still running after 5 s.
    bool attendreRecherche()
    {
        return QTest::qWaitFor([this] { return !model->estCharge(); }, 5000);
    }
};

} // namespace

// Each test builds its own Banc, so no shop content, log or dialog carries over to the next. The
// two Cogilog load tests need the PostgreSQL service; the others put products straight into the
// list or select one built by produit(), and do without the database.
class TestEcranStocksModel : public QObject {
    Q_OBJECT

private slots:
    // ---- The list

    void listeFiltreTriEtEntetes()
    {
        // The rows are handed straight to the list model, so their order and values are known
        // exactly: three products share the stock 5 and two belong to family 12.
        Banc banc;
        EcranStocksModel &m = *banc.model;
        m.listeProduits()->setProduits(
            {produit(1, QStringLiteral("abricot"), QStringLiteral("1"), 5, QStringLiteral("3"), 12),
             produit(2, QStringLiteral("Zèbre"), QStringLiteral("2"), 5, QStringLiteral("1.5")),
             produit(3, QStringLiteral("Abricot"), QStringLiteral("3"), 0, QStringLiteral("2"), 12),
             produit(4, QStringLiteral("éclair"), QStringLiteral("4"), 5, QStringLiteral("12.5"))});
        ProduitsStockModel &liste = *m.listeProduits();
        // The initial order is by name and by character code: capitals come before small letters
        // and "é" after "z", hence "Zèbre" ahead of "abricot".
        QCOMPARE(noms(liste.produitsAffiches()),
                 (QStringList{QStringLiteral("Abricot"), QStringLiteral("Zèbre"), QStringLiteral("abricot"),
                              QStringLiteral("éclair")}));
        // A new column starts ascending; the same column again inverts it.
        m.trierParColonne(stock::colonneStock);
        QCOMPARE(m.colonneDeTri(), stock::colonneStock);
        QVERIFY(m.ordreDeTri());
        // The stock of 0 comes first; the three products with 5 follow in the order they were
        // loaded: 1, 2, 4.
        QCOMPARE(noms(liste.produitsAffiches()),
                 (QStringList{QStringLiteral("Abricot"), QStringLiteral("abricot"), QStringLiteral("Zèbre"),
                              QStringLiteral("éclair")}));
        // Index 1 is the stock column, already the sort column, so this call inverts the order
        // just as naming the column again would.
        m.trierParColonneIndex(1);
        QVERIFY(!m.ordreDeTri());
        // Equal stocks keep the model's order in both directions.
        QCOMPARE(noms(liste.produitsAffiches()),
                 (QStringList{QStringLiteral("abricot"), QStringLiteral("Zèbre"), QStringLiteral("éclair"),
                              QStringLiteral("Abricot")}));
        // The descending order of the previous column is not carried over. Prices compare as
        // numbers: 1.5, 2, 3, 12.5, where a comparison of texts would put 12.5 before 2.
        m.trierParColonne(stock::colonnePrix);
        QVERIFY(m.ordreDeTri());
        QCOMPARE(noms(liste.produitsAffiches()),
                 (QStringList{QStringLiteral("Zèbre"), QStringLiteral("Abricot"), QStringLiteral("abricot"),
                              QStringLiteral("éclair")}));

        // Search and family; the bulk runs take the model's order.
        m.setTextRecherche(QStringLiteral("ABR"));
        // The search ignores case. The displayed rows keep the price order (2 before 3), while
        // produitsFiltres() gives the same two products in loading order, 1 then 3.
        QCOMPARE(noms(liste.produitsAffiches()), (QStringList{QStringLiteral("Abricot"), QStringLiteral("abricot")}));
        QCOMPARE(noms(liste.produitsFiltres()), (QStringList{QStringLiteral("abricot"), QStringLiteral("Abricot")}));
        m.setTextRecherche(QString());
        m.choisirFamille(12);
        QCOMPARE(liste.rowCount(), 2);
        // Family 0 lifts the filter: all four rows return, not just products 2 and 4, whose own
        // family is 0.
        m.choisirFamille(0);
        QCOMPARE(liste.rowCount(), 4);

        // Cells: stock text, red below 1, price in the locale's currency.
        const int rowAbricot = *liste.ligneDuProduit(3);
        QCOMPARE(liste.index(rowAbricot, 1).data().toString(), QStringLiteral("Stock: 0"));
        QVERIFY(liste.index(rowAbricot, 1).data(ProduitsStockModel::StockBasRole).toBool());
        QVERIFY(!liste.index(*liste.ligneDuProduit(1), 1).data(ProduitsStockModel::StockBasRole).toBool());
        QString prix = liste.index(*liste.ligneDuProduit(4), 2).data().toString();
        // French formatting puts a no-break space, narrow or normal, before the euro sign. Both
        // become plain spaces so that the comparison doesn't depend on which one the locale data
        // uses.
        prix.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
        QCOMPARE(prix, QStringLiteral("12,50 €"));
        QCOMPARE(liste.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Désignation du produit"));
    }

    void selectionSurligneeMemeCacheeParLeFiltre()
    {
        Banc banc;
        EcranStocksModel &m = *banc.model;
        ProduitsStockModel &liste = *m.listeProduits();
        liste.setProduits({produit(1, QStringLiteral("Bureau"), QStringLiteral("x1")),
                           produit(2, QStringLiteral("Chaise"), QStringLiteral("x2"))});
        m.selectionnerLigne(*liste.ligneDuProduit(1));
        // The value is the product's id and not its row: "Bureau" sorts first and is shown in row
        // 0.
        QCOMPARE(m.selectedProduitIndex().value_or(0), 1);
        QVERIFY(liste.index(*liste.ligneDuProduit(1), 0).data(ProduitsStockModel::EstSelectionneRole).toBool());
        m.selectionnerLigne(*liste.ligneDuProduit(2));
        // One product is highlighted at a time: selecting "Chaise" takes the highlight off
        // "Bureau".
        QVERIFY(!liste.index(*liste.ligneDuProduit(1), 0).data(ProduitsStockModel::EstSelectionneRole).toBool());
        QCOMPARE(liste.index(*liste.ligneDuProduit(2), 0).data(Qt::BackgroundRole).value<QColor>(),
                 ProduitsStockModel::couleurSelection());
        m.setTextRecherche(QStringLiteral("bur"));
        // A product hidden by the filter has no row, so ligneDuProduit() is empty here and must
        // not be dereferenced until the search is cleared.
        QVERIFY(!liste.ligneDuProduit(2));
        m.setTextRecherche(QString());
        // The selection is kept apart from the filtered rows: the product is highlighted again
        // without a new click.
        QVERIFY(liste.index(*liste.ligneDuProduit(2), 0).data(ProduitsStockModel::EstSelectionneRole).toBool());
    }

    // ---- The Cogilog load

    void chargementDesProduitsEtDuBasculement()
    {
        PGTEST_REQUIRE_SERVICE();
        Banc banc;
        EcranStocksModel &m = *banc.model;
        QVERIFY(!m.estChargeCogi());
        m.chargerEcranStocks();
        QTRY_VERIFY_WITH_TIMEOUT(m.listeProduits()->rowCount() > 0, 10000);
        // Loaded flag 1.5 s after the rows.
        QVERIFY(!m.estChargeCogi());
        // This flag, and not the arrival of rows, marks the end of a load, so the next load starts
        // from a finished one.
        QTRY_VERIFY_WITH_TIMEOUT(m.estChargeCogi(), 5000);
        // Kept as the baseline for the second load, which must show more rows than this one.
        const int disponibles = m.listeProduits()->rowCount();
        QVERIFY(!noms(m.listeProduits()->produits()).contains(QStringLiteral("Coffret dégustation Noël")));
        // The first entry is the "Choisir une famille" prompt, so more than one entry means that
        // real families have arrived.
        QTRY_VERIFY(m.famillesCogilog().size() > 1);
        QCOMPARE(m.famillesCogilog().first().nom, QStringLiteral("Choisir une famille"));
        QCOMPARE(m.famillesCogilog().at(1).nom, QStringLiteral("Vins"));

        m.basculerProduitsIndisponibles(true);
        // The flag falls as soon as the switch is made, before the new rows arrive.
        QVERIFY(!m.estChargeCogi());
        // Waiting for more rows than before, rather than for any rows, keeps the old list from
        // passing for the new one.
        QTRY_VERIFY_WITH_TIMEOUT(m.listeProduits()->rowCount() > disponibles, 10000);
        QVERIFY(noms(m.listeProduits()->produits()).contains(QStringLiteral("Coffret dégustation Noël")));
        QVERIFY(!banc.ts.dialogs.lastRequest());
    }

    void serveurInjoignableAlerteEtEffacement()
    {
        PGTEST_REQUIRE_SERVICE();
        Banc banc;
        // The server stays reachable and just the password is wrong, so the load fails when it
        // logs in.
        banc.ts.settings.setMdp(QStringLiteral("mauvais mot de passe"));
        EcranStocksModel &m = *banc.model;
        m.chargerProduits(false);
        // A failed load has to raise the loaded flag too, otherwise the screen would wait for
        // ever; the long limit leaves time for the connection attempt to fail.
        QTRY_VERIFY_WITH_TIMEOUT(m.estChargeCogi(), 30000);
        QVERIFY(m.connAlertMessage().has_value());
        QCOMPARE(banc.ts.dialogs.lastRequest()->title, QStringLiteral("Connexion à la base de données"));
        // The dialog and the model carry the same text, and answering the dialog clears it from
        // the model.
        QCOMPARE(banc.ts.dialogs.lastRequest()->message, *m.connAlertMessage());
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("OK")));
        QVERIFY(!m.connAlertMessage().has_value());
        QCOMPARE(m.listeProduits()->rowCount(), 0);
    }

    // ---- The lookup

    void rechercheParIdPuisParSKU()
    {
        Banc banc;
        EcranStocksModel &m = *banc.model;
        // Opened before the selection, so that the lines printed by both lookups are captured.
        console::Capture capture;
        // 42 is neither a shop id nor a SKU: both lookups find nothing.
        m.selectionnerProduitCogilog(produit(1, QStringLiteral("Quarante-deux"), QStringLiteral("42"), 3));
        // The flag is up before the call returns; attendreRecherche() relies on this.
        QVERIFY(m.estCharge());
        QTRY_VERIFY(!m.equivalenceProduit());
        QVERIFY(banc.attendreRecherche());
        QVERIFY(!m.equivalenceProduit());
        QVERIFY(!m.wooEstAffiche());
        // A numeric code is tried as a shop id first, with one request on the product's own path,
        // and then as a SKU.
        const QList<FakeShop::Request> parId =
            requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products/42"));
        QCOMPARE(parId.size(), 1);
        QCOMPARE(parId.first().queryValue(QStringLiteral("consumer_key")), banc.shop.consumerKey());
        const QList<FakeShop::Request> parSKU =
            requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products"));
        // One request exactly: the lookup by id has a longer path and is not counted here.
        QCOMPARE(parSKU.size(), 1);
        QCOMPARE(parSKU.first().queryValue(QStringLiteral("sku")), QStringLiteral("42"));
        QVERIFY(capture.contains(QStringLiteral("⚠️ Aucun produit trouvé avec l'ID 42")));
        // Both lookups were answered and found nothing, so the general text is shown. A lookup
        // that fails gives its reason instead, as rechercheEchoueeDitPourquoi() checks.
        QCOMPARE(m.texteSansEquivalent(),
                 QStringLiteral("Ce produit n'a aucun équivalent dans votre boutique WooCommerce "
                                "(Ou bien il n'a pas encore été rapproché)"));
        QVERIFY(capture.contains(QStringLiteral("❌ Aucun produit trouvé avec le SKU : 42")));

        // A SKU with characters of a query is sent encoded and found.
        m.selectionnerProduitCogilog(
            produit(2, QStringLiteral("Premium"), QStringLiteral("PQ-794"), 40, QStringLiteral("21.99")));
        QVERIFY(banc.attendreRecherche());
        QVERIFY(m.equivalenceProduit());
        // The code was a SKU, but the model keeps the shop id of the product found; the edit link
        // below is built from it.
        QCOMPARE(m.idProduitVar(), 794);
        // 0 stands for "no parent": this is a simple product.
        QCOMPARE(m.idProduitGeneral(), 0);
        QCOMPARE(m.productName().value_or(QString()), QStringLiteral("Premium Quality"));
        QCOMPARE(m.descriptionTexte(), QStringLiteral("Qualité supérieure"));
        QCOMPARE(m.lienModificationProduit().value_or(QString()),
                 banc.shop.url() + QStringLiteral("/wp-admin/post.php?post=794&action=edit"));
        // Cogilog and the shop both hold 40, so there is nothing to update.
        QVERIFY(!m.boutonMajStockVisible());
    }

    // Follows a code that is the id of a variation. The shop's variation 93 gives the name and the
    // stock, while the description comes from its parent 90; a simple product selected next must
    // not keep that parent.
    void variationEtParent()
    {
        Banc banc;
        EcranStocksModel &m = *banc.model;
        m.selectionnerProduitCogilog(
            produit(10, QStringLiteral("Woo Single #1"), QStringLiteral("93"), 7, QStringLiteral("3")));
        QVERIFY(banc.attendreRecherche());
        QCOMPARE(m.idProduitVar(), 93);
        QCOMPARE(m.idProduitGeneral(), 90);
        // For a variation idProduit() is the parent's id, and for a simple product its own, 794
        // below.
        QCOMPARE(m.idProduit(), 90);
        QCOMPARE(m.descriptionTexte(), QStringLiteral("Le coffret parent & ses variantes"));
        QCOMPARE(m.stock().value_or(-1), 3);
        // 7 in Cogilog against 3 in the shop: the stocks differ, so the update is offered.
        QVERIFY(m.boutonMajStockVisible());
        QCOMPARE(m.texteStockWoo(), QStringLiteral("Stock: 3"));
        // A simple product afterwards has no parent.
        m.selectionnerProduitCogilog(
            produit(11, QStringLiteral("Premium"), QStringLiteral("794"), 40, QStringLiteral("21.99")));
        QVERIFY(banc.attendreRecherche());
        QCOMPARE(m.idProduitGeneral(), 0);
        QCOMPARE(m.idProduit(), 794);
    }

    // A lookup that fails says so, with its reason, and offers no push.
    void rechercheEchoueeDitPourquoi_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("coupure");
        QTest::addColumn<bool>("lenteur");
        QTest::addColumn<QString>("attendu");
        // Each row has a single cause. The first two get an HTTP error from the shop; the last two
        // leave the status at 0, because no answer arrives at all or none in time.
        QTest::newRow("clés refusées") << 401 << false << false << QStringLiteral("HTTP 401");
        QTest::newRow("erreur du serveur") << 500 << false << false << QStringLiteral("HTTP 500");
        QTest::newRow("connexion coupée") << 0 << true << false << QStringLiteral("n’a pas pu être jointe");
        QTest::newRow("délai dépassé") << 0 << false << true << QStringLiteral("n’a pas répondu à temps");
    }

    // Places the fault of the data row on the lookup by id, then checks that the panel gives the
    // cause and offers no update. Product 794 does exist in the shop, so saying that it has no
    // counterpart would be false.
    void rechercheEchoueeDitPourquoi()
    {
        QFETCH(int, status);
        QFETCH(bool, coupure);
        QFETCH(bool, lenteur);
        QFETCH(QString, attendu);
        Banc banc;
        EcranStocksModel &m = *banc.model;
        FakeShop::Fault panne;
        panne.path = QStringLiteral("/wp-json/wc/v3/products/794");
        panne.status = status;
        panne.drop = coupure;
        if (lenteur) {
            // The answer takes 1500 against a deadline of 300, so the deadline runs out well
            // before it comes.
            panne.latencyMs = test_timing::ms(1500);
            banc.ts.shop.setDeadline(test_timing::ms(300));
        }
        banc.shop.addFault(panne);
        m.selectionnerProduitCogilog(
            produit(2, QStringLiteral("Premium"), QStringLiteral("794"), 3, QStringLiteral("21.99")));
        // Waits up to 10 s instead of the 5 s of attendreRecherche(), to leave room for the slow
        // failures.
        QVERIFY(QTest::qWaitFor([&] { return !m.estCharge(); }, 10000));
        QVERIFY(!m.equivalenceProduit());
        QVERIFY(!m.afficheDetails());
        // A reason being present is what separates a failed lookup from one that found nothing.
        QVERIFY(m.raisonSansEquivalent().has_value());
        const QString texte = m.texteSansEquivalent();
        QVERIFY2(
            texte.startsWith(QStringLiteral("La recherche de ce produit dans la boutique WooCommerce a échoué : ")),
            qPrintable(texte));
        QVERIFY2(texte.contains(attendu), qPrintable(texte));
        QVERIFY(!texte.contains(QStringLiteral("aucun équivalent")));
        // All three must stay hidden although the Cogilog stock, 3, differs from the shop's 40:
        // without a known counterpart there is nothing to write to.
        QVERIFY(!m.boutonMajStockVisible());
        QVERIFY(!m.boutonMajPrixVisible());
        QVERIFY(!m.boutMajEstAffiche());
    }

    // A code whose id and SKU name two products designates neither.
    void codeAmbiguNeProposeRien()
    {
        Banc banc;
        EcranStocksModel &m = *banc.model;
        // Product 900 now has the SKU "794" while another product has the id 794, so each of the
        // two lookups finds a different product.
        banc.shop.addProduct(FakeShop::makeProduct(900, QStringLiteral("Autre produit"), QStringLiteral("simple"),
                                                   QString(), QStringLiteral("794")));
        m.selectionnerProduitCogilog(
            produit(2, QStringLiteral("Premium"), QStringLiteral("794"), 3, QStringLiteral("21.99")));
        QVERIFY(banc.attendreRecherche());
        QVERIFY(!m.equivalenceProduit());
        QVERIFY(!m.boutonMajStockVisible());
        const QString texte = m.texteSansEquivalent();
        // The message names each product with its id and SKU, which lets the operator see where
        // the clash comes from.
        QVERIFY2(texte.contains(QStringLiteral("« Premium Quality » (produit 794, SKU PQ-794)")), qPrintable(texte));
        QVERIFY2(texte.contains(QStringLiteral("« Autre produit » (produit 900, SKU 794)")), qPrintable(texte));
    }

    // A namespaced shop: the SKU is asked without the prefix; the loose
    // answers of a shop are not taken for the product.
    void codesDUneBoutiqueAEspaceDeNoms()
    {
        // With legacy identifiers off, the codes carry the shop's prefix: "ns_PQ-794" stands for
        // the SKU "PQ-794".
        Banc banc(QStringLiteral("no"), false);
        EcranStocksModel &m = *banc.model;
        m.selectionnerProduitCogilog(
            produit(2, QStringLiteral("Premium"), QStringLiteral("ns_PQ-794"), 3, QStringLiteral("21.99")));
        QVERIFY(banc.attendreRecherche());
        QVERIFY(m.equivalenceProduit());
        QCOMPARE(m.idProduitVar(), 794);
        const QList<FakeShop::Request> parSKU =
            requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products"));
        QCOMPARE(parSKU.size(), 1);
        QCOMPARE(parSKU.first().queryValue(QStringLiteral("sku")), QStringLiteral("PQ-794"));

        FakeShop::Fault approximative;
        approximative.path = QStringLiteral("/wp-json/wc/v3/products");
        // Limits the fault to the request for the SKU "1"; other product searches get their normal
        // answer.
        approximative.query = {{QStringLiteral("sku"), QStringLiteral("1")}};
        approximative.malformed = true;
        // The answer to "1" is a product whose SKU is "SKU-1". It contains the text asked for but
        // is not equal to it, so the model must turn it down.
        QJsonObject autre = FakeShop::makeProduct(1000, QStringLiteral("Mille"), QStringLiteral("simple"), QString(),
                                                  QStringLiteral("SKU-1"));
        approximative.body = QJsonDocument(QJsonArray{autre}).toJson(QJsonDocument::Compact);
        banc.shop.addFault(approximative);
        m.selectionnerProduitCogilog(produit(3, QStringLiteral("Un"), QStringLiteral("ns_1"), 3, QStringLiteral("1")));
        QVERIFY(banc.attendreRecherche());
        QVERIFY(!m.equivalenceProduit());
        // No reason is given: the shop did answer, so the product counts as not found and the
        // lookup as not failed.
        QVERIFY(!m.raisonSansEquivalent());
        QVERIFY(!m.boutonMajStockVisible());
    }

    // Two selections in quick succession, where the first answer arrives last. The panel must keep
    // showing the second product, otherwise an update could go to a product the operator is no
    // longer looking at.
    void reponseDUneSelectionAnterieureIgnoree()
    {
        Banc banc;
        EcranStocksModel &m = *banc.model;
        FakeShop::Fault lent;
        lent.path = QStringLiteral("/wp-json/wc/v3/products/794");
        // Long enough for the lookup of 93 to finish while the answer for 794 is still on its way.
        lent.latencyMs = 600;
        banc.shop.addFault(lent);
        // The answers as they come in (before the screen handles them).
        QStringList recues;
        // Watching the network manager proves that the late answer came in; without this, the
        // checks at the end could pass before it had arrived.
        connect(banc.ts.shop.network(), &QNetworkAccessManager::finished, this,
                [&recues](QNetworkReply *reply) { recues.append(reply->url().path()); });
        m.selectionnerProduitCogilog(produit(11, QStringLiteral("Premium"), QStringLiteral("794"), 1));
        // The operator selects another product before the first answer.
        m.selectionnerProduitCogilog(produit(10, QStringLiteral("Woo Single #1"), QStringLiteral("93"), 7));
        // The loading flag follows the latest selection, so it falls while the first request is
        // still pending.
        QVERIFY(banc.attendreRecherche());
        QCOMPARE(m.idProduitVar(), 93);
        // The late answer arrives, and changes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(recues.contains(QStringLiteral("/wp-json/wc/v3/products/794")), 5000);
        // Lets the model handle whatever the late answer has queued before the values are checked
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(m.idProduitVar(), 93);
        QCOMPARE(m.idProduitGeneral(), 90);
        QCOMPARE(m.stockCogilog(), 7);
        QCOMPARE(m.productName().value_or(QString()), QStringLiteral("Woo Single #1"));
    }

    // The prefix is taken off before the lookup by id as well: "ns_794" asks for product 794, with
    // one request.
    void codePrefixeRechercheParId()
    {
        Banc banc(QStringLiteral("no"), false);
        EcranStocksModel &m = *banc.model;
        m.selectionnerProduitCogilog(produit(11, QStringLiteral("Premium"), QStringLiteral("ns_794"), 40));
        QVERIFY(banc.attendreRecherche());
        QVERIFY(m.equivalenceProduit());
        QCOMPARE(m.idProduitVar(), 794);
        QCOMPARE(requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/products/794")).size(), 1);
    }

    // Just the exact text "yes" means prices with tax; "Yes" is read as without tax, like "no".
    void reglageTaxeEtTaux_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<bool>("ttc");
        QTest::newRow("yes") << QStringLiteral("yes") << true;
        QTest::newRow("Yes") << QStringLiteral("Yes") << false;
        QTest::newRow("no") << QStringLiteral("no") << false;
    }

    // Runs the setting through to the price button, with the same product in each row: 21.99 in
    // Cogilog and 26.39 in the shop. The two agree when the shop's price includes the 20 % tax and
    // differ when it does not.
    void reglageTaxeEtTaux()
    {
        QFETCH(QString, valeur);
        QFETCH(bool, ttc);
        Banc banc(valeur);
        EcranStocksModel &m = *banc.model;
        console::Capture capture;
        QVERIFY(banc.attendreTaxe());
        QCOMPARE(*m.inclutTaxe(), ttc);
        QVERIFY(capture.contains(QStringLiteral("✅ Valeur récupérée : ")
                                 + (ttc ? QStringLiteral("TTC") : QStringLiteral("HT"))));
        m.selectionnerProduitCogilog(
            produit(11, QStringLiteral("Premium"), QStringLiteral("794"), 40, QStringLiteral("21.99")));
        QVERIFY(banc.attendreRecherche());
        // The rate comes from a request of its own and may arrive after the lookup has ended,
        // hence a separate wait.
        QTRY_VERIFY(m.tauxTVAProduit().has_value());
        // The shop sends "20.0000"; the comparison is between decimal values, so the extra zeros
        // don't matter.
        QCOMPARE(*m.tauxTVAProduit(), *Decimal::fromString(u"20"));
        QCOMPARE(requetes(banc.shop, QStringLiteral("GET"), QStringLiteral("/wp-json/wc/v3/taxes"))
                     .first()
                     .queryValue(QStringLiteral("class")),
                 QStringLiteral("standard"));
        // 26.39 with tax is 21.99 without: no price button; unchanged it differs.
        QCOMPARE(m.boutonMajPrixVisible(), !ttc);
        // The price section is shown in both modes; what depends on the setting is the button.
        QVERIFY(m.sectionPrixVisible());
    }

    // A setting that cannot be read must not leave the screen waiting: the model falls back to
    // "without tax". pousseeDuPrixSansReglageLu() shows that this fallback is not enough to push a
    // price.
    void reglageTaxeIllisible()
    {
        Banc banc;
        FakeShop::Fault panne;
        panne.path = QStringLiteral("/wp-json/wc/v3/settings/tax/woocommerce_prices_include_tax");
        panne.status = 500;
        banc.shop.addFault(panne);
        QVERIFY(banc.attendreTaxe());
        QCOMPARE(*banc.model->inclutTaxe(), false);
    }

    // ---- Single pushes

    void pousseeDuStockEtEchec()
    {
        // Takes one product through a cancelled push, an accepted one and a refused one. Its
        // Cogilog stock is -3, to see what is sent for a negative quantity.
        Banc banc;
        EcranStocksModel &m = *banc.model;
        m.selectionnerProduitCogilog(produit(11, QStringLiteral("Premium"), QStringLiteral("794"), -3));
        QVERIFY(banc.attendreRecherche());
        QVERIFY(m.boutonMajStockVisible());
        // "Annuler" sends nothing.
        m.demanderMajStock();
        // The flag is up while the question is open and falls with the answer, here without any
        // push.
        QVERIFY(m.isShowingConfirmation());
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("Annuler")));
        QVERIFY(!m.isShowingConfirmation());
        QVERIFY(!m.isStockMaj());
        m.demanderMajStock();
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("Oui, mise à jour")));
        // The push counts as done as soon as it is confirmed, before the shop answers, which hides
        // the button and prevents a second click.
        QVERIFY(m.isStockMaj());
        QVERIFY(!m.boutonMajStockVisible());
        // The shop's 40 becomes 0: a negative Cogilog stock is sent as zero.
        QTRY_COMPARE(banc.shop.product(794)->value(QStringLiteral("stock_quantity")).toInt(), 0);

        // A refused push brings the button back, with an alert and a log line.
        banc.shop.addItemError(794, QStringLiteral("woocommerce_rest_invalid_product"),
                               QStringLiteral("Produit verrouillé."));
        // Asks through the model directly, since the button is hidden after the first push.
        m.demanderMajStock();
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("Oui, mise à jour")));
        // The flag is still up from the accepted push, so its fall shows that the refusal has been
        // handled.
        QTRY_VERIFY(!m.isStockMaj());
        QCOMPARE(banc.ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour du stock"));
        // The failure names the product, then its id.
        QVERIFY(m.productName() && !m.productName()->isEmpty());
        QVERIFY2(banc.ts.dialogs.lastRequest()->message.startsWith(
                     QStringLiteral("Le stock du produit WooCommerce « %1 » (794) n’a pas été mis à jour : ")
                         .arg(*m.productName())),
                 qPrintable(banc.ts.dialogs.lastRequest()->message));
        const QStringList erreurs = journal(banc.ts).filter(QStringLiteral("[ERROR]"));
        // One line in all: neither the cancelled push nor the accepted one logs an error.
        QCOMPARE(erreurs.size(), 1);
        QVERIFY(erreurs.first().contains(QStringLiteral("794")));
        // A new lookup clears the flags.
        m.selectionnerProduitCogilog(produit(11, QStringLiteral("Premium"), QStringLiteral("794"), -3));
        QVERIFY(!m.isStockMaj() && !m.isTarifMaj());
    }

    // The shop takes prices with tax, so the Cogilog price is converted before it is sent: 2.75 x
    // 1.20 = 3.30.
    void pousseeDuPrixTTC()
    {
        Banc banc(QStringLiteral("yes"));
        EcranStocksModel &m = *banc.model;
        QVERIFY(banc.attendreTaxe());
        m.selectionnerProduitCogilog(
            produit(10, QStringLiteral("Woo Single #1"), QStringLiteral("93"), 7, QStringLiteral("2.75")));
        QVERIFY(banc.attendreRecherche());
        // The conversion needs the product's rate, so the push waits until it is known.
        QTRY_VERIFY(m.tauxTVAProduit().has_value());
        // The shop sells at 3.00 and the converted price is 3.30, so an update is offered.
        QVERIFY(m.boutonMajPrixVisible());
        m.demanderMajPrix();
        QCOMPARE(banc.ts.dialogs.lastRequest()->message,
                 QStringLiteral("Êtes-vous sûr de vouloir mettre à jour le tarif de ce produit WooCommerce ?"));
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("Oui, mise à jour")));
        QVERIFY(m.isTarifMaj());
        QTRY_COMPARE(banc.shop.variation(90, 93)->value(QStringLiteral("regular_price")).toString(),
                     QStringLiteral("3.30"));
        const auto puts =
            requetes(banc.shop, QStringLiteral("PUT"), QStringLiteral("/wp-json/wc/v3/products/90/variations/93"));
        // The price alone is sent, as text with two decimals; the stock fields stay out, so a
        // price push cannot change the stock.
        QCOMPARE(corps(puts.last()), (QJsonObject{{QStringLiteral("regular_price"), QStringLiteral("3.30")}}));
    }

    // The shop takes prices with tax but its setting cannot be read. Pushing on the fallback
    // "without tax" would write 20 where 24 is due (20 x 1.20), so the push has to be refused.
    void pousseeDuPrixSansReglageLu()
    {
        Banc banc(QStringLiteral("yes"));
        FakeShop::Fault panne;
        panne.path = QStringLiteral("/wp-json/wc/v3/settings/tax/woocommerce_prices_include_tax");
        panne.status = 500;
        banc.shop.addFault(panne);
        EcranStocksModel &m = *banc.model;
        // Passes although the read fails, because the fallback counts as a value.
        QVERIFY(banc.attendreTaxe());
        m.selectionnerProduitCogilog(
            produit(11, QStringLiteral("Premium"), QStringLiteral("794"), 40, QStringLiteral("20")));
        QVERIFY(banc.attendreRecherche());
        m.demanderMajPrix();
        QVERIFY(banc.ts.dialogs.answer(QStringLiteral("Oui, mise à jour")));
        // Checked without waiting: the refusal comes with the answer to the dialog, before any
        // exchange with the shop.
        QVERIFY(!m.isTarifMaj());
        QCOMPARE(banc.ts.dialogs.lastRequest()->title, QStringLiteral("Mise à jour du tarif"));
        QVERIFY(requetes(banc.shop, QStringLiteral("PUT"), QStringLiteral("/wp-json/wc/v3/products/794")).isEmpty());
        // The whole run leaves a single error line in the log.
        QCOMPARE(journal(banc.ts).filter(QStringLiteral("[ERROR]")).size(), 1);
    }

    void ouvertureDesLiens()
    {
        Banc banc;
        EcranStocksModel &m = *banc.model;
        const QString nonOuvert = QStringLiteral("Le lien n’a pas pu être ouvert dans un navigateur : ");
        // Text that is not a web address is turned down before it reaches the desktop, and the
        // message quotes it.
        m.ouvrirDansNavigateur(QStringLiteral("pas une adresse"));
        QVERIFY(banc.ts.desktop.requests.isEmpty());
        QCOMPARE(m.messageLien(), nonOuvert + QStringLiteral("pas une adresse"));

        m.ouvrirDansNavigateur(QStringLiteral("https://boutique.example/produit/93/"));
        QCOMPARE(banc.ts.desktop.requests, QStringList{QStringLiteral("link https://boutique.example/produit/93/")});
        // A link that opens clears the message left by the previous one.
        QVERIFY(m.messageLien().isEmpty());

        // The desktop could not open it: said in the panel.
        banc.ts.desktop.succeeds = false;
        m.ouvrirDansNavigateur(QStringLiteral("http://boutique.example/produit/94/"));
        // Unlike the first text, this link did reach the desktop, which then failed to open it;
        // both cases end in the same message.
        QCOMPARE(banc.ts.desktop.requests.size(), 2);
        QCOMPARE(m.messageLien(), nonOuvert + QStringLiteral("http://boutique.example/produit/94/"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestEcranStocksModel)
#include "tst_ecran_stocks_model.moc"
