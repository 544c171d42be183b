/*
 * Drives the WooCommerce product screen's model from loading to the written Cogilog import file,
 * against a fake shop and a test Cogilog database. A load starts two things side by side, the
 * shop's product list and a refresh of the Cogilog catalogue copy, and the diagnosis of the
 * products follows once both have ended. The tests wrap the model's sources with gates and
 * counters, so they can hold a refresh or a diagnosis in mid-run and look at the state in between.
 * Later tests work on the table rows, the choices kept per shop, the creation file and the direct
 * match, answering the dialogs by their button text. Most waiting goes through waitLoaded, or
 * through drainQueuedWork when the point is that nothing more happens.
 */
#include "creation_test_support.h"
#include "golden_files.h"
#include "matching/correspondence_rows.h"
#include "screens/product_creation/produits_table_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_model.h"
#include "support/queued_work.h"
#include "woocommerce/network_manager.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace creationtest;
using State = ProductCreationAssessmentState;

namespace {

// Builds an assessment without running a diagnosis. Name and code are fixed, so the texts made
// from them are predictable; the similarity is set for a probable duplicate alone.
ProductCreationAssessment assessment(qint64 id, State state, std::optional<qint64> cogilogID = std::nullopt,
                                     QStringList linked = {})
{
    ProductCreationAssessment a;
    a.productID = id;
    a.state = state;
    a.cogilogID = cogilogID;
    a.cogilogName = u"Huile d'olive vierge extra 1 L"_s;
    a.cogilogCode = u"HUILE-1L"_s;
    a.linkedStoreNames = linked;
    if (state == State::probableDuplicate)
        a.similarity = 0.7;
    return a;
}

// The model's row methods take a position in this list, while the selection and the assessments go
// by product id. Returns -1 when the product is not loaded.
int rowOf(const VueLimiteeProduitsWooModel &model, qint64 id)
{
    const QList<ProduitsWoo> &list = model.networkManager().produitswoocommerce();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

} // namespace

// The model is built from the services held by t and talks to shop, so it must go before both.
// Tests call build() themselves, after changing settings or shops where the model has to start
// with them.
class TestVueLimiteeProduitsWooModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> t;
    std::unique_ptr<FakeShop> shop;
    std::unique_ptr<VueLimiteeProduitsWooModel> model;
    // Gates and counters are shared with the closures handed to the model. A worker may still be
    // running one of them, so each closure keeps its own reference.
    std::shared_ptr<Gate> refreshGate;
    std::shared_ptr<Gate> diagnosisGate;
    // Diagnoses started, counted before the gate: one that is held already shows here, but not yet
    // in diagnosesDone.
    std::shared_ptr<std::atomic<int>> diagnosisCalls;
    // Diagnoses whose computation has returned.
    std::shared_ptr<std::atomic<int>> diagnosesDone;

    // Creates the model and puts the gates and counters around its default sources, so the real
    // refresh and the real diagnosis still run behind them. The gates must exist already, as their
    // pointers are copied here; init sees to that.
    void build(bool gatedRefresh = false, bool gatedDiagnosis = false)
    {
        model = std::make_unique<VueLimiteeProduitsWooModel>(t->services);
        auto sources = model->sourcesParDefaut();
        auto refresh = sources.rafraichirCatalogue;
        auto compute = sources.calculerDiagnostics;
        // Local copies let the closures, which run on worker threads, capture the shared objects
        // themselves and not the test object.
        auto gateR = refreshGate;
        auto gateD = diagnosisGate;
        auto calls = diagnosisCalls;
        auto done = diagnosesDone;
        sources.rafraichirCatalogue = [refresh, gateR, gatedRefresh](const AppSettingsSnapshot &s) {
            // The gate comes before the real refresh: while it is held, the catalogue copy has not
            // been touched by this run.
            if (gatedRefresh)
                gateR->enter();
            refresh(s);
        };
        sources.calculerDiagnostics = [compute, gateD, calls, done, gatedDiagnosis](const QList<ProduitsWoo> &p,
                                                                                    const WooStoreConfiguration &s) {
            ++*calls;
            if (gatedDiagnosis)
                gateD->enter();
            auto result = compute(p, s);
            ++*done;
            return result;
        };
        model->setSources(sources);
    }

    // True once a load has gone all the way: products received, refresh ended, diagnosis ended and
    // applied. The count of assessments is needed besides the flags, since it tells a diagnosis
    // that has ended from one that has not begun. The count is what the shop really returns, not
    // what was asked for: asking its ten products for 20 still means 10.
    bool waitLoaded(int count = 10)
    {
        return QTest::qWaitFor(
            [&] {
                return model->networkManager().produitswoocommerce().size() == count
                    && !model->networkManager().estCharge() && !model->analyseCatalogueEnCours()
                    && !model->diagnosticProduitsEnCours() && model->productAssessments().size() == count;
            },
            20000);
    }

    // Chooses the first Cogilog family for a product and ticks it.
    void chooseAndTick(qint64 id)
    {
        // The families arrive by a run of their own, so they may come after the products. Entry 0
        // is the placeholder "Choisir une famille", which makes entry 1 the first real family.
        QTRY_VERIFY(model->famillesCogilog().size() > 1);
        model->choisirFamille(rowOf(*model, id), model->famillesCogilog().at(1).id);
        model->setSelectionProduit(id, true);
    }

private slots:
    void init()
    {
        PGTEST_REQUIRE_SERVICE();
        t = std::make_unique<TestServices>();
        useTestCogilog(*t);
        shop = std::make_unique<FakeShop>();
        QVERIFY(shop->start());
        addTenProducts(*shop);
        // The shop's name matters: family choices are stored under keys made from it and the
        // product id, such as "A#1".
        t->setShops({shop->storeConfiguration(u"A"_s)});
        refreshGate = std::make_shared<Gate>();
        diagnosisGate = std::make_shared<Gate>();
        diagnosisCalls = std::make_shared<std::atomic<int>>(0);
        diagnosesDone = std::make_shared<std::atomic<int>>(0);
    }

    void cleanup()
    {
        // A worker held at a gate cannot finish by itself. Both gates are opened before the model
        // goes and before the pool is waited for, otherwise a test that failed with a gate closed
        // would block here.
        if (refreshGate)
            refreshGate->open();
        if (diagnosisGate)
            diagnosisGate->open();
        model.reset();
        // The screen's serial queue ends after its last work, before the store goes.
        QThreadPool::globalInstance()->waitForDone();
        shop.reset();
        t.reset();
    }

    // -- state, loading, diagnosis ----------------------------------------

    void initialStateRequestsNothing()
    {
        build();
        QCOMPARE(model->nombreDeProduits(), 10);
        QVERIFY(model->selectedProd().isEmpty());
        QVERIFY(!model->afficheBoutonCreatProd());
        QVERIFY(!model->afficheBoutonEmplacementFichier());
        QCOMPARE(model->lastGeneratedImportFileName(), std::nullopt);
        QVERIFY(!model->analyseCatalogueEnCours());
        QVERIFY(!model->diagnosticProduitsEnCours());
        QCOMPARE(model->nomBoutiqueActive(), u"A"_s);
        // Just the placeholder, as no family has been received yet.
        QCOMPARE(model->famillesCogilog().size(), 1);
        QCOMPARE(model->famillesCogilog().first().nom, u"Choisir une famille"_s);
        // Whatever the model started on its own has run: no request is on
        // its way, and the shop received none.
        QVERIFY(drainQueuedWork());
        QCOMPARE(t->shop.requestsInFlight(), 0);
        QVERIFY(shop->waitUntilAnswered());
        QCOMPARE(shop->requestCount(), 0);
    }

    void loadWithoutShopKeepsTheCount()
    {
        t->setShops({});
        build();
        // One product is put in by hand, so that the empty list checked below shows that the load
        // cleared it. The refused load also leaves the count at 10 instead of taking the 50 asked
        // for.
        model->networkManager().setProduitswoocommerce({ProduitsWoo()});
        model->afficherProduitsRecents(50);
        QCOMPARE(model->nombreDeProduits(), 10);
        QVERIFY(model->networkManager().produitswoocommerce().isEmpty());
        QVERIFY(!model->analyseCatalogueEnCours());
        QCOMPARE(model->nomBoutiqueActive(), QString());
        QCOMPARE(model->texteBoutique(), u"Aucune boutique WooCommerce configurée"_s);
        QCOMPARE(model->legendeDiagnostic(), QString());
    }

    void loadThenDiagnose()
    {
        build();
        model->afficherProduitsRecents(10);
        QCOMPARE(model->nombreDeProduits(), 10);
        // No event loop has run since the call, so the flag must be raised within the call itself.
        // The screen shows its progress from the first moment.
        QVERIFY(model->analyseCatalogueEnCours());
        QVERIFY(model->chargementVisible());
        QVERIFY(waitLoaded());
        // Two ends can trigger the diagnosis, that of the products and that of the refresh.
        // Exactly one of them may do so.
        QCOMPARE(diagnosisCalls->load(), 1);
        // Against the Cogilog copy: the product close to a Cogilog product.
        const ProductCreationAssessment a = model->productAssessments().value(1003);
        QVERIFY(a.state != State::newProduct);
        QCOMPARE(a.cogilogID, 2);
        QCOMPARE(model->productAssessments().value(1001).state, State::newProduct);
        QVERIFY(!model->chargementVisible());
        // The families came through their own run.
        QVERIFY(model->famillesCogilog().size() >= 3);
        QCOMPARE(model->famillesCogilog().at(1).nom, u"Vins"_s);
        QCOMPARE(model->famillesCogilog().at(2).nom, u"Épicerie fine"_s);
    }

    // A Cogilog VAT read that fails is told, and the table says why it is
    // empty; the next load starts afresh.
    void vatReadFailureIsTold()
    {
        // Kept so the second half of the test can put the right password back.
        const QString motDePasse = t->settings.mdp();
        t->settings.setMdp(u"mauvais mot de passe"_s);
        build();
        model->afficherProduitsRecents(10);
        QTRY_VERIFY_WITH_TIMEOUT(model->texteTableauVide().has_value(), 30000);
        // The expected text stops at the opening bracket, because what follows is the error's own
        // detail.
        QVERIFY2(model->texteTableauVide()->startsWith(
                     u"Aucun produit n'a été chargé : les taux de TVA de Cogilog n'ont pas pu être lus ("_s),
                 qPrintable(*model->texteTableauVide()));
        QTRY_VERIFY(t->dialogs.lastRequest() && t->dialogs.lastRequest()->title == u"Taux de TVA Cogilog illisibles"_s);
        QVERIFY(t->dialogs.lastRequest()->message.startsWith(u"Les taux de TVA de Cogilog n'ont pas pu être lus : "_s));
        QVERIFY(shop->waitUntilAnswered());
        // The Cogilog rates are read before the shop is asked. When they cannot be read the load
        // stops there, and the shop sees no request at all.
        QCOMPARE(shop->requestCount(), 0);
        QVERIFY(model->networkManager().produitswoocommerce().isEmpty());

        t->settings.setMdp(motDePasse);
        model->afficherProduitsRecents(10);
        // The explanation must go as soon as the new load starts, before any answer has come.
        QVERIFY(!model->texteTableauVide());
        QVERIFY(waitLoaded());
    }

    void productsFirstThenRefreshStartsTheDiagnosis()
    {
        // Holds the refresh, so the products are sure to arrive first.
        build(true);
        model->afficherProduitsRecents(10);
        QTRY_VERIFY_WITH_TIMEOUT(
            model->networkManager().produitswoocommerce().size() == 10 && !model->networkManager().estCharge(), 15000);
        // Everything but the held refresh (on the model's own serial pool) has
        // run: a diagnosis started by the products alone would be counted.
        QVERIFY(drainQueuedWork());
        QCOMPARE(refreshGate->entered(), 1);
        QVERIFY(model->analyseCatalogueEnCours());
        // A diagnosis is marked running as soon as it is started, even queued
        // behind the refresh.
        QVERIFY(!model->diagnosticProduitsEnCours());
        QCOMPARE(diagnosisCalls->load(), 0);
        QCOMPARE(model->texteChargement(), u"Analyse du catalogue Cogilog..."_s);
        // With the products already there, the end of the refresh is what starts the diagnosis.
        refreshGate->open();
        QVERIFY(waitLoaded());
        QCOMPARE(diagnosisCalls->load(), 1);
    }

    void refreshFirstThenProductsStartTheDiagnosis()
    {
        // The opposite order: each answer of the shop is delayed by 800 ms, so the refresh ends
        // while the products are still on their way.
        shop->setLatency(800);
        build();
        model->afficherProduitsRecents(10);
        QTRY_VERIFY_WITH_TIMEOUT(!model->analyseCatalogueEnCours(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(model->networkManager().estCharge(), 5000);
        QCOMPARE(model->texteChargement(), u"Chargement des produits WooCommerce..."_s);
        QCOMPARE(diagnosisCalls->load(), 0);
        QVERIFY(waitLoaded());
        QCOMPARE(diagnosisCalls->load(), 1);
    }

    void refreshesRunOneAtATimeAndOnlyTheLatestEndsTheAnalysis()
    {
        // Two loads follow each other while the first refresh is held. The products answer the
        // second load, but the analysis must go on until the second refresh ends too.
        build(true);
        model->afficherProduitsRecents(10);
        QTRY_COMPARE(refreshGate->entered(), 1);
        model->afficherProduitsRecents(20);
        QCOMPARE(model->nombreDeProduits(), 20);
        // The shop has ten products, so the list stops at 10 although 20 were asked for.
        QTRY_VERIFY_WITH_TIMEOUT(
            model->networkManager().produitswoocommerce().size() == 10 && !model->networkManager().estCharge(), 15000);
        // All but the held refresh has run: a second refresh not waiting for
        // the first would be at the gate too.
        QVERIFY(drainQueuedWork());
        // The second refresh waits for the first one.
        QCOMPARE(refreshGate->entered(), 1);
        // Lets one refresh through and leaves the gate closed for the next, which is then caught
        // at its entrance.
        refreshGate->releaseOne();
        QTRY_COMPARE(refreshGate->entered(), 2);
        // The first refresh's completion was posted before the second could
        // start; it, and whatever it would start, has been delivered.
        QVERIFY(drainQueuedWork());
        // The first refresh's end neither ends the analysis nor starts a diagnosis.
        QVERIFY(model->analyseCatalogueEnCours());
        QVERIFY(!model->diagnosticProduitsEnCours());
        QCOMPARE(diagnosisCalls->load(), 0);
        refreshGate->releaseOne();
        QVERIFY(waitLoaded());
        QCOMPARE(diagnosisCalls->load(), 1);
        // The highest number of refreshes seen inside the gate together: 1 proves that they never
        // overlapped.
        QCOMPARE(refreshGate->maxInside(), 1);
    }

    void resultOfAnEarlierRequestIsDropped()
    {
        build(false, true);
        model->afficherProduitsRecents(10);
        QTRY_VERIFY_WITH_TIMEOUT(diagnosisGate->entered() == 1, 20000);
        QVERIFY(model->diagnosticProduitsEnCours());
        QVERIFY(model->banniereVisible());
        // Each diagnosis belongs to a request id. The reset replaces the id, which is how a result
        // computed for the old one is recognised when it comes back.
        const QUuid before = model->diagnosticRequestID();
        model->reinitialiserEcranProduits();
        QVERIFY(model->diagnosticRequestID() != before);
        QVERIFY(!model->diagnosticProduitsEnCours());
        // Ticked after the reset. An applied result would drop this product or at least touch the
        // selection, so finding it still ticked at the end shows that the late result changed
        // nothing.
        model->setSelectionProduit(1001, true);
        // Created after the reset, so that signals sent by the reset itself are not counted.
        QSignalSpy applied(model.get(), &VueLimiteeProduitsWooModel::diagnosticsChanged);
        diagnosisGate->open();
        // The superseded diagnosis has ended and what it handed back has been
        // delivered.
        QTRY_COMPARE(diagnosesDone->load(), 1);
        QVERIFY(drainQueuedWork());
        QCOMPARE(diagnosisCalls->load(), 1);
        QCOMPARE(applied.count(), 0);
        QVERIFY(model->productAssessments().isEmpty());
        QVERIFY(model->selectedProd().contains(1001));
    }

    void resultForAnotherShopIsDroppedAndTheScreenStopsWaiting()
    {
        FakeShop other;
        QVERIFY(other.start());
        t->setShops({shop->storeConfiguration(u"A"_s), other.storeConfiguration(u"B"_s)});
        build(false, true);
        model->afficherProduitsRecents(10);
        QTRY_VERIFY_WITH_TIMEOUT(diagnosisGate->entered() == 1, 20000);
        // The shop is changed in the settings, not through choisirBoutique, while the diagnosis
        // for A is held. Its result must not be shown for B, yet its end must still lower the
        // running flag, or the screen would wait for ever.
        t->settings.selectActiveStore(u"B"_s);
        diagnosisGate->open();
        QTRY_VERIFY(!model->diagnosticProduitsEnCours());
        QVERIFY(model->productAssessments().isEmpty());
    }

    void selectionKeepsOnlyNewProducts()
    {
        build();
        // Both sources are replaced, not wrapped: the refresh does nothing and the diagnosis
        // returns fixed results. The products get three different fates: 1001 is new, 1002 is
        // known to Cogilog, 1003 is not in the result at all.
        auto sources = model->sourcesParDefaut();
        sources.rafraichirCatalogue = [](const AppSettingsSnapshot &) {};
        sources.calculerDiagnostics = [](const QList<ProduitsWoo> &, const WooStoreConfiguration &) {
            VueLimiteeProduitsWooModel::Diagnostics d;
            d.insert(1001, assessment(1001, State::newProduct));
            d.insert(1002, assessment(1002, State::existingCogilogName, 5));
            return d; // 1003 without an assessment
        };
        model->setSources(sources);
        ProduitsWoo a, b, c;
        a.id = 1001, b.id = 1002, c.id = 1003;
        model->networkManager().setProduitswoocommerce({a, b, c});
        // All three are ticked before the diagnosis. Afterwards 1001 alone may stay: 1002 exists
        // already, and 1003 has no assessment that calls it new.
        for (qint64 id : {1001, 1002, 1003})
            model->setSelectionProduit(id, true);
        QVERIFY(model->afficheBoutonCreatProd());
        model->lancerDiagnosticProduits();
        QTRY_VERIFY(!model->diagnosticProduitsEnCours());
        QCOMPARE(model->selectedProd(), QSet<qint64>{1001});
        QVERIFY(model->afficheBoutonCreatProd());
        // Before any diagnosis (or without one), a product reads as new.
        QCOMPARE(model->diagnosticPourProduit(c).state, State::newProduct);
        QCOMPARE(model->diagnosticPourProduit(c).productID, 1003);
    }

    void emptyListEndsTheDiagnosisAtOnce()
    {
        build();
        // With no product there is nothing to compute: the source is not called and the running
        // flag is down when the call returns.
        model->lancerDiagnosticProduits();
        QVERIFY(!model->diagnosticProduitsEnCours());
        QCOMPARE(diagnosisCalls->load(), 0);
    }

    void estChargeHandler()
    {
        build(true);
        model->afficherProduitsRecents(10);
        // The handler is called directly, as if the product list had just finished loading.
        // Because the refresh is still held, neither this nor the following start of a load may
        // begin a diagnosis.
        model->surChangementEstCharge(false); // refresh still running
        model->surChangementEstCharge(true);
        QVERIFY(drainQueuedWork());
        QVERIFY(!model->diagnosticProduitsEnCours());
        QCOMPARE(diagnosisCalls->load(), 0);
        refreshGate->open();
        QVERIFY(waitLoaded());
    }

    // -- rows: ticks, badges, choices ----------------------------------------

    void tickAndBadgeRules()
    {
        build();
        ProduitsWoo p[5];
        for (int i = 0; i < 5; ++i) {
            // Ids start at 1 and names at P0: row 0 shows "P0" and is product 1, which is why the
            // keys and ids below use 1 for row 0.
            p[i].id = 1 + i;
            p[i].name = u"P%1"_s.arg(i);
            p[i].parent_id = 0;
        }
        model->networkManager().setProduitswoocommerce({p[0], p[1], p[2], p[3], p[4]});
        ProduitsTableModel &rows = *model->lignes();
        QCOMPARE(rows.rowCount(), 5);
        const auto cell = [&](int r, int c) { return rows.index(r, c); };
        QCOMPARE(rows.data(cell(0, ProduitsTableModel::Nom)).toString(), u"P0"_s);
        QCOMPARE(rows.data(cell(0, ProduitsTableModel::Date)).toString(), u"Date non disponible"_s);
        QCOMPARE(rows.data(cell(0, ProduitsTableModel::Diagnostic)).toString(), u"Nouveau"_s);
        QVERIFY(!rows.data(cell(0, ProduitsTableModel::Diagnostic), ProduitsTableModel::RapprochableRole).toBool());
        // No family has been chosen, so the tick is refused in every way the view can ask: the
        // role, the item flags, the tooltip giving the reason, and setData itself.
        QVERIFY(!rows.data(cell(0, ProduitsTableModel::Creation), ProduitsTableModel::CochableRole).toBool());
        QVERIFY(!(rows.flags(cell(0, ProduitsTableModel::Creation)) & Qt::ItemIsEnabled));
        QCOMPARE(rows.data(cell(0, ProduitsTableModel::Creation), Qt::ToolTipRole).toString(),
                 u"Choisissez une famille Cogilog avant de sélectionner ce produit."_s);
        QCOMPARE(rows.data(cell(0, ProduitsTableModel::Famille)).toString(), u"Choisir une famille"_s);
        QVERIFY(!rows.setData(cell(0, ProduitsTableModel::Creation), Qt::Checked, Qt::CheckStateRole));

        // A family enables the tick; ticking shows the creation button.
        model->chargerFamilles();
        QTRY_VERIFY(model->famillesCogilog().size() > 1);
        // The value is a family id, not a position in the list. Id 1 is "Vins", whose name is
        // copied into the product while the id is stored under "A#1".
        QVERIFY(rows.setData(cell(0, ProduitsTableModel::Famille), 1, ProduitsTableModel::FamilleIdRole));
        QCOMPARE(model->networkManager().produitswoocommerce().at(0).famille, u"Vins"_s);
        QCOMPARE(model->familleChoisie(1), 1);
        QCOMPARE(model->networkManager().selectedFamillesForProducts().value(u"A#1"_s), 1);
        QVERIFY(rows.data(cell(0, ProduitsTableModel::Creation), ProduitsTableModel::CochableRole).toBool());
        QCOMPARE(rows.data(cell(0, ProduitsTableModel::Creation), Qt::ToolTipRole).toString(), QString());
        QVERIFY(rows.setData(cell(0, ProduitsTableModel::Creation), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model->selectedProd().contains(1));
        QVERIFY(model->afficheBoutonCreatProd());
        QCOMPARE(model->libelleBoutonCreationProduits(), u"Création du produit..."_s);
        // Product 2 has no family, yet this call accepts it: the family rule is enforced by the
        // Creation cell, not by setSelectionProduit. Two ticked products turn the button's label
        // to the plural.
        model->setSelectionProduit(2, true);
        QCOMPARE(model->libelleBoutonCreationProduits(), u"Création des produits..."_s);
        model->setSelectionProduit(2, false);

        // The placeholder again: no family, and the product leaves the selection.
        QVERIFY(rows.setData(cell(0, ProduitsTableModel::Famille), 0, ProduitsTableModel::FamilleIdRole));
        // The default of -1 tells a missing key from a stored 0. Going back to the placeholder
        // keeps the entry and sets it to 0; it does not remove it.
        QCOMPARE(model->networkManager().selectedFamillesForProducts().value(u"A#1"_s, -1), 0);
        QCOMPARE(model->networkManager().produitswoocommerce().at(0).famille, std::nullopt);
        QVERIFY(!model->selectedProd().contains(1));
        QVERIFY(!model->afficheBoutonCreatProd());
        QVERIFY(!rows.data(cell(0, ProduitsTableModel::Creation), ProduitsTableModel::CochableRole).toBool());
    }

    // A direct match needs a Cogilog target, and is not offered for a product shared by several
    // shops or already aligned. With target 2, a mapped product linked to A gets the button;
    // linked to A and B it gets another badge and no button. A probable duplicate keeps its badge
    // without a target but loses the button.
    void badges_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<std::optional<qint64>>("cogilogID");
        QTest::addColumn<QStringList>("linked");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("button");
        const auto none = std::optional<qint64>();
        const auto two = std::optional<qint64>(2);
        QTest::newRow("code, one shop") << int(State::existingCogilogCode) << two << QStringList{u"A"_s}
                                        << u"Déjà dans Cogilog"_s << true;
        QTest::newRow("name") << int(State::existingCogilogName) << two << QStringList() << u"Nom identique"_s << true;
        QTest::newRow("mapped, two shops") << int(State::mappedNeedsConfirmation) << two << QStringList{u"A"_s, u"B"_s}
                                           << u"Produit partagé"_s << false;
        QTest::newRow("mapped, one shop") << int(State::mappedNeedsConfirmation) << two << QStringList{u"A"_s}
                                          << u"Correspondance détectée"_s << true;
        QTest::newRow("aligned") << int(State::alreadyAlignedCurrentStore) << two << QStringList()
                                 << u"Déjà rapproché"_s << false;
        QTest::newRow("duplicate without target")
            << int(State::probableDuplicate) << none << QStringList() << u"Doublon probable"_s << false;
        QTest::newRow("duplicate") << int(State::probableDuplicate) << two << QStringList() << u"Doublon probable"_s
                                   << true;
    }
    void badges()
    {
        QFETCH(int, state);
        QFETCH(std::optional<qint64>, cogilogID);
        QFETCH(QStringList, linked);
        QFETCH(QString, badge);
        QFETCH(bool, button);
        const ProductCreationAssessment a = assessment(7, State(state), cogilogID, linked);
        QCOMPARE(a.badgeTitle(), badge);
        QCOMPARE(rapprochementDirectPossible(a), button);
    }

    void knownProductCannotBeTicked()
    {
        build();
        auto sources = model->sourcesParDefaut();
        // The diagnosis alone is replaced. It finds product 7 in Cogilog by its code, with target
        // 2 and one linked shop, a case where a match is possible but a creation is not.
        sources.calculerDiagnostics = [](const QList<ProduitsWoo> &, const WooStoreConfiguration &) {
            VueLimiteeProduitsWooModel::Diagnostics d;
            d.insert(7, assessment(7, State::existingCogilogCode, 2, {u"A"_s}));
            return d;
        };
        model->setSources(sources);
        ProduitsWoo p;
        p.id = 7;
        model->networkManager().setProduitswoocommerce({p});
        model->lancerDiagnosticProduits();
        QTRY_VERIFY(!model->diagnosticProduitsEnCours());
        ProduitsTableModel &rows = *model->lignes();
        const ProductCreationAssessment a = model->diagnosticPourProduit(p);
        QCOMPARE(rows.data(rows.index(0, ProduitsTableModel::Diagnostic)).toString(), u"Déjà dans Cogilog"_s);
        QVERIFY(
            rows.data(rows.index(0, ProduitsTableModel::Diagnostic), ProduitsTableModel::RapprochableRole).toBool());
        QVERIFY(!rows.data(rows.index(0, ProduitsTableModel::Creation), ProduitsTableModel::CochableRole).toBool());
        // For a known product the tooltip gives the diagnosis message, not the request to choose a
        // family, although no family has been chosen here either.
        QCOMPARE(rows.data(rows.index(0, ProduitsTableModel::Creation), Qt::ToolTipRole).toString(), a.message());
    }

    void accountFields()
    {
        build();
        ProduitsWoo p;
        p.id = 3;
        model->networkManager().setProduitswoocommerce({p});
        ProduitsTableModel &rows = *model->lignes();
        const QModelIndex sales = rows.index(0, ProduitsTableModel::CompteVentes);
        const QModelIndex purchase = rows.index(0, ProduitsTableModel::CompteAchats);
        QCOMPARE(rows.data(sales).toString(), u"701100"_s);
        QCOMPARE(rows.data(purchase).toString(), u"601100"_s);
        // The cell shows the default account, but the product itself holds none: the default is
        // applied on reading and is not written into the product.
        QCOMPARE(model->networkManager().produitswoocommerce().at(0).compteComptableVentes, std::nullopt);
        QVERIFY(rows.setData(sales, u"706000"_s));
        QCOMPARE(model->networkManager().produitswoocommerce().at(0).compteComptableVentes, u"706000"_s);
        QCOMPARE(rows.data(sales).toString(), u"706000"_s);
        // Cleared: the default applies again.
        QVERIFY(rows.setData(sales, QString()));
        // Clearing stores an empty string, not nullopt. Both read back as the default, so code
        // that uses the stored field directly has to handle the two.
        QCOMPARE(model->networkManager().produitswoocommerce().at(0).compteComptableVentes, QString());
        QCOMPARE(rows.data(sales).toString(), u"701100"_s);
        // The list has one row. Reading beyond it gives the default account, and writing beyond it
        // must leave everything as it was.
        QCOMPARE(model->compteVentes(5), u"701100"_s); // no such row
        model->setCompteAchats(5, u"600"_s);           // ignored
    }

    void vatChoice()
    {
        build();
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        ProduitsTableModel &rows = *model->lignes();
        const int r = rowOf(*model, 1001);
        const QModelIndex vat = rows.index(r, ProduitsTableModel::TVA);
        // The holder presets the first Cogilog rate (20 %, id 1).
        QCOMPARE(rows.data(vat).toString(), u"20.00%"_s);
        // The role takes a rate id: 2 is the 5.5 rate. The product stores the rate as "5.5" with
        // its id as text, while the cell shows it with two decimals, "5.50%".
        QVERIFY(rows.setData(vat, 2, ProduitsTableModel::TauxIdRole));
        QCOMPARE(model->tauxTVAChoisi(1001), 2);
        QCOMPARE(model->networkManager().produitswoocommerce().at(r).tauxTVA, u"5.5"_s);
        QCOMPARE(model->networkManager().produitswoocommerce().at(r).tauxTVAId, u"2"_s);
        QCOMPARE(rows.data(vat).toString(), u"5.50%"_s);
        // An id that is not among the Cogilog rates is refused.
        QVERIFY(!rows.setData(vat, 99, ProduitsTableModel::TauxIdRole));
        QCOMPARE(libelleTauxTVA(20), u"20.00%"_s);
        // The stored form has at least one decimal and no needless zeros: 20 gives "20.0", while
        // 8.875 keeps its three decimals.
        QCOMPARE(texteTauxTVA(20), u"20.0"_s);
        QCOMPARE(texteTauxTVA(5.5), u"5.5"_s);
        QCOMPARE(texteTauxTVA(8.875), u"8.875"_s);
    }

    void shopChoiceReloadsTheSameCount()
    {
        FakeShop other;
        QVERIFY(other.start());
        // Three products, 7001 to 7003, fewer than shop A has: the size of the list tells which
        // shop answered.
        for (int i = 1; i <= 3; ++i)
            other.addProduct(simpleProduct(7000 + i, u"Autre %1"_s.arg(i), u"AUT-%1"_s.arg(i), i));
        t->setShops({shop->storeConfiguration(u"A"_s), other.storeConfiguration(u"B"_s)});
        build();
        model->afficherProduitsRecents(20);
        QVERIFY(waitLoaded(10));
        model->setSelectionProduit(1001, true);
        model->choisirBoutique(u"B"_s);
        QCOMPARE(model->nomBoutiqueActive(), u"B"_s);
        QCOMPARE(model->nombreDeProduits(), 20);
        // The ticks belong to products of the previous shop, so they are dropped at once, before
        // the new list has come.
        QVERIFY(model->selectedProd().isEmpty());
        QVERIFY(waitLoaded(3));
        // The product added last comes first in the list.
        QCOMPARE(model->networkManager().produitswoocommerce().first().id, 7003);
        QCOMPARE(model->texteBoutique(), u"Boutique : 127.0.0.1"_s);
        // The second shop is local to this test and would end before cleanup runs. The model,
        // which now talks to it, has to go first.
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void choicesArePerShop()
    {
        build();
        ProduitsWoo p;
        p.id = 5;
        model->networkManager().setProduitswoocommerce({p});
        model->choisirFamille(0, 4);
        QCOMPARE(model->familleChoisie(5), 4);
        // The same server under another name: the name alone separates the choices. Product 5 has
        // no family under B, while the choice made under A stays stored under "A#5".
        t->setShops({shop->storeConfiguration(u"B"_s)});
        QCOMPARE(model->familleChoisie(5), 0);
        QCOMPARE(model->networkManager().selectedFamillesForProducts().value(u"A#5"_s), 4);
    }

    // -- the product import file -------------------------------------------

    void fileWithPricesIncludingTax()
    {
        // With prices including tax, the generation also needs the shop's own rates, so one is
        // declared next to the setting.
        setPricesIncludeTax(*shop, u"yes"_s);
        addRate(*shop, 1, u"20.0000"_s, QString());
        build();
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        chooseAndTick(1002);
        chooseAndTick(1001);
        // The two products are made to differ: 1002 takes the 5.5 rate, while 1001 keeps the
        // preset rate and has its sales account cleared, so that its default is used. The
        // reference file compared below covers both cases.
        model->choisirTauxTVA(rowOf(*model, 1002), 2, 5.5);
        model->setCompteVentes(rowOf(*model, 1001), QString());
        const QString name = u"produits-127-0-0-1.txt"_s;
        // Removed first, so that the file read later can only come from this run.
        removeDocument(name);
        model->demanderConfirmationCreation();
        QVERIFY(model->showCreationConfirmation());
        const DialogRequest *confirm = t->dialogs.lastRequest();
        QVERIFY(confirm);
        QCOMPARE(confirm->title, u"Confirmer la création de produits"_s);
        QCOMPARE(confirm->message, u"Le fichier d'import produits Cogilog sera généré dans Documents."_s);
        QVERIFY(t->dialogs.answer(u"Créer"_s));
        QVERIFY(!model->showCreationConfirmation());
        // The flag must already be up when answering the dialog returns. The button changes its
        // label with it.
        QVERIFY(model->generationFichierEnCours());
        QCOMPARE(model->libelleBoutonCreationProduits(), u"Génération du fichier..."_s);
        QTRY_VERIFY_WITH_TIMEOUT(!model->generationFichierEnCours(), 15000);
        QVERIFY(model->directRapprochementFeedback());
        QCOMPARE(model->directRapprochementFeedback()->title, u"Fichier de création généré"_s);
        QVERIFY(model->directRapprochementFeedback()->message.startsWith(
            u"Le fichier produits-127-0-0-1.txt a été généré ici : "_s));
        QCOMPARE(model->lastGeneratedImportFileName(), name);
        QVERIFY(model->afficheBoutonEmplacementFichier());
        QCOMPARE(model->libelleBoutonEmplacementFichier(),
                 u"Afficher l'emplacement du fichier produits-127-0-0-1.txt à importer dans Cogilog"_s);
        QVERIFY(golden::matches(u"ecran-prix-ttc.txt"_s, readDocument(name)));
        // The selection stays; "OK" clears the alert.
        QCOMPARE(model->selectedProd().size(), 2);
        QVERIFY(t->dialogs.answer(u"OK"_s));
        QVERIFY(!model->directRapprochementFeedback());
    }

    void familyComesFromTheChoiceAfterAReload()
    {
        // Prices are without tax here, and no shop rate is declared: the file can be made without
        // any.
        setPricesIncludeTax(*shop, u"no"_s);
        build();
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        QTRY_VERIFY(model->famillesCogilog().size() > 2);
        model->choisirFamille(rowOf(*model, 1004), 2);
        // The reload replaces the product objects, so the family name written into product 1004 is
        // lost. The choice, stored by shop and product id, survives, and the file must take its
        // family from there.
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        QCOMPARE(model->networkManager().produitswoocommerce().at(rowOf(*model, 1004)).famille, std::nullopt);
        QCOMPARE(model->familleChoisie(1004), 2);
        model->setSelectionProduit(1004, true);
        const QString name = u"produits-127-0-0-1.txt"_s;
        removeDocument(name);
        model->creerProduitsSelectionnes();
        QTRY_VERIFY_WITH_TIMEOUT(!model->generationFichierEnCours(), 15000);
        const QByteArray file = readDocument(name);
        // The two escaped bytes are "É" in UTF-8; the file is compared as raw bytes. The leading
        // line feed shows that the product's line comes after another one.
        QVERIFY(file.contains("\n\xc3\x89picerie fine\t1004\tFilament test 1004\tU\t48.00\t"));
    }

    void failedSettingLookupWritesNoFile()
    {
        // No tax settings group: the shop answers 404.
        build();
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        // The product is fit for creation, so the missing file can only be due to the failed
        // lookup.
        chooseAndTick(1001);
        const QString name = u"produits-127-0-0-1.txt"_s;
        removeDocument(name);
        model->creerProduitsSelectionnes();
        QTRY_VERIFY_WITH_TIMEOUT(!model->generationFichierEnCours(), 15000);
        QVERIFY(!QFile::exists(documents() + u"/"_s + name));
        QCOMPARE(model->directRapprochementFeedback()->title, u"Fichier non généré"_s);
        // The message names the setting that could not be read.
        QVERIFY(model->directRapprochementFeedback()->message.contains(u"woocommerce_prices_include_tax"_s));
        QVERIFY(!model->afficheBoutonEmplacementFichier());
    }

    void failedRatesLookupWritesNoFile()
    {
        // The setting is readable and says "yes", which makes the generation go on to the rates.
        // Their answer is the one that cannot be decoded.
        setPricesIncludeTax(*shop, u"yes"_s);
        FakeShop::Fault fault;
        fault.path = u"/wp-json/wc/v3/taxes"_s;
        fault.malformed = true;
        shop->addFault(fault);
        build();
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        chooseAndTick(1001);
        removeDocument(u"produits-127-0-0-1.txt"_s);
        model->creerProduitsSelectionnes();
        QTRY_VERIFY_WITH_TIMEOUT(!model->generationFichierEnCours(), 15000);
        QVERIFY(!QFile::exists(documents() + u"/produits-127-0-0-1.txt"_s));
        QCOMPARE(model->directRapprochementFeedback()->title, u"Fichier non généré"_s);
        QVERIFY(model->directRapprochementFeedback()->message.startsWith(
            u"Les taux de taxe de la boutique n'ont pas pu être lus"_s));
    }

    void refusals()
    {
        build();
        model->creerProduitsSelectionnes();
        QCOMPARE(model->directRapprochementFeedback()->title, u"Aucun produit exportable"_s);
        QCOMPARE(model->directRapprochementFeedback()->message,
                 u"Aucun produit sélectionné ne peut être exporté pour la création dans Cogilog."_s);
        // Nothing is ticked in this second attempt either, yet the message is about the shop: the
        // shop is checked before the selection.
        t->setShops({});
        model->creerProduitsSelectionnes();
        QCOMPARE(model->directRapprochementFeedback()->title, u"Création impossible"_s);
        QCOMPARE(model->directRapprochementFeedback()->message,
                 u"Aucune boutique WooCommerce active n'est sélectionnée."_s);
        // Without a shop there is no host to put into the file name, so the bare name is used.
        QCOMPARE(model->nomFichierCreationProduits(), u"produits.txt"_s);
    }

    // -- direct match ---------------------------------------------------------

    void confirmationTexts()
    {
        // Each text is the assessment's own message plus an explanation. A match by code needs no
        // warning; one by name or by likeness adds a request to check the proposed product. A
        // product already mapped gets a text of its own, since its file is merely made again.
        const ProductCreationAssessment code = assessment(1, State::existingCogilogCode, 2);
        const QString check = u"\n\nVérifiez bien que le produit Cogilog proposé est le bon avant de confirmer."_s;
        const QString record =
            u"\n\nCette action enregistrera immédiatement la correspondance interne puis générera un fichier d'import pour ce produit."_s;
        QCOMPARE(texteConfirmationRapprochement(code), code.message() + record);
        const ProductCreationAssessment name = assessment(1, State::existingCogilogName, 2);
        QCOMPARE(texteConfirmationRapprochement(name), name.message() + record + check);
        const ProductCreationAssessment duplicate = assessment(1, State::probableDuplicate, 2);
        QCOMPARE(texteConfirmationRapprochement(duplicate), duplicate.message() + record + check);
        const ProductCreationAssessment mapped = assessment(1, State::mappedNeedsConfirmation, 2);
        QCOMPARE(
            texteConfirmationRapprochement(mapped),
            mapped.message()
                + u"\n\nCette action régénérera immédiatement un fichier d'import pour ce produit, sans relancer tout le rapprochement automatique."_s);
    }

    void outcomeTexts()
    {
        ProductCorrespondanceRow row;
        // The second argument tells whether a file was written. Without one, the reason depends on
        // the row: two shop names mean a shared product, whose code is not renamed, and a single
        // name means that Cogilog is already aligned.
        row.sharedStoreNames = {u"A"_s, u"B"_s};
        QCOMPARE(retourRapprochementEnregistre(row, false).title, u"Correspondance enregistrée"_s);
        QCOMPARE(
            retourRapprochementEnregistre(row, false).message,
            u"La correspondance a été enregistrée. Ce produit est partagé entre plusieurs boutiques ; aucun renommage de code ne sera exporté."_s);
        row.sharedStoreNames = {u"A"_s};
        QCOMPARE(retourRapprochementEnregistre(row, true).title, u"Fichier de rapprochement généré"_s);
        QCOMPARE(retourRapprochementEnregistre(row, true).message,
                 u"La correspondance a été préparée et un fichier d'import produit a été généré pour ce produit."_s);
        QCOMPARE(
            retourRapprochementEnregistre(row, false).message,
            u"La correspondance a été enregistrée et le produit est déjà aligné dans Cogilog. Aucun fichier supplémentaire n'était nécessaire."_s);
    }

    void matchWithoutTargetIsRefused()
    {
        build();
        ProduitsWoo p;
        p.id = 9;
        // The assessment has no Cogilog id. The refusal comes at once as feedback, and no request
        // is left waiting for a confirmation.
        model->demanderRapprochementDirect(p, assessment(9, State::probableDuplicate));
        QVERIFY(!model->directRapprochementRequest());
        QCOMPARE(model->directRapprochementFeedback()->title, u"Rapprochement impossible"_s);
        QCOMPARE(model->directRapprochementFeedback()->message,
                 u"Aucun produit Cogilog cible n'a été déterminé pour ce produit WooCommerce."_s);
    }

    void cancelClearsTheRequest()
    {
        build();
        ProduitsWoo p;
        p.id = 9;
        // Here a target exists, so the request is kept until the dialog is answered. Cancelling
        // must clear it, or it would still stand for a match nobody confirmed.
        model->demanderRapprochementDirect(p, assessment(9, State::existingCogilogName, 2));
        QVERIFY(model->directRapprochementRequest());
        QCOMPARE(t->dialogs.lastRequest()->title, u"Confirmer le rapprochement produit"_s);
        QVERIFY(t->dialogs.answer(u"Annuler"_s));
        QVERIFY(!model->directRapprochementRequest());
    }

    void directMatchWritesItsNumberedFile()
    {
        build();
        model->afficherProduitsRecents(10);
        QVERIFY(waitLoaded());
        const int r = rowOf(*model, 1003);
        // A copy, not a reference into the list: the same product is used again after the match
        // has been recorded.
        const ProduitsWoo p = *model->produitA(r);
        const ProductCreationAssessment a = model->diagnosticPourProduit(p);
        QVERIFY(rapprochementDirectPossible(a));
        QCOMPARE(a.cogilogID, 2);
        // Ticked for creation beforehand, to show below that a matched product leaves the
        // selection and takes the creation button with it.
        model->setSelectionProduit(1003, true);
        const QString name = u"correspondances-produits-127-0-0-1-1003.txt"_s;
        removeDocument(name);
        // Goes through the table, as a click in the row does. The request has to carry the same
        // assessment as the one read above, which the dialog's text confirms.
        model->lignes()->rapprocher(r);
        QVERIFY(model->directRapprochementRequest());
        QCOMPARE(t->dialogs.lastRequest()->message, texteConfirmationRapprochement(a));
        QVERIFY(t->dialogs.answer(u"Rapprocher"_s));
        QVERIFY(!model->directRapprochementRequest());
        QTRY_VERIFY_WITH_TIMEOUT(model->directRapprochementFeedback().has_value(), 15000);
        QCOMPARE(model->directRapprochementFeedback()->title, u"Fichier de rapprochement généré"_s);
        QCOMPARE(model->lastGeneratedImportFileName(), name);
        QVERIFY(model->afficheBoutonEmplacementFichier());
        const QByteArray file = readDocument(name);
        QVERIFY(!file.isEmpty());
        QVERIFY(file.contains("HUILE-1L\t"));
        // The new state must be readable as soon as the feedback is there, without the test asking
        // for another diagnosis. The target is still product 2.
        const ProductCreationAssessment after = model->diagnosticPourProduit(p);
        QCOMPARE(after.state, State::mappedNeedsConfirmation);
        QCOMPARE(after.cogilogID, 2);
        QVERIFY(!model->selectedProd().contains(1003));
        QVERIFY(!model->afficheBoutonCreatProd());

        // Matching it again regenerates its file from the recorded row.
        QVERIFY(t->dialogs.answer(u"OK"_s));
        // The alert had to be dismissed above: with the old feedback still set, the wait below
        // would succeed at once. Removing the file likewise makes sure that the one read at the
        // end has been written again.
        removeDocument(name);
        model->demanderRapprochementDirect(p, after);
        QVERIFY(t->dialogs.answer(u"Rapprocher"_s));
        QTRY_VERIFY_WITH_TIMEOUT(model->directRapprochementFeedback().has_value(), 15000);
        QCOMPARE(model->directRapprochementFeedback()->title, u"Fichier de rapprochement généré"_s);
        QVERIFY(!readDocument(name).isEmpty());
    }

    // The Cogilog gift card has no price: the catalogue copy knows it all the
    // same, so the shop's gift card is no new product.
    void productWithoutPriceIsKnown()
    {
        WooStoreConfiguration legacy = shop->storeConfiguration(u"L"_s);
        legacy.usesLegacyIdentifiers = true;
        t->setShops({legacy});
        build();
        // Added after build(), which is early enough because the model asks the shop for nothing
        // until a load is requested. It makes eleven products, hence the 11 awaited below.
        shop->addProduct(simpleProduct(500, u"Bon cadeau"_s, u"BON-CADEAU"_s, 31));
        model->afficherProduitsRecents(20);
        QVERIFY(waitLoaded(11));
        const ProductCreationAssessment a = model->productAssessments().value(500);
        QCOMPARE(a.state, State::existingCogilogCode);
        QCOMPARE(a.cogilogID, 6);
        QCOMPARE(a.cogilogCode, u"BON-CADEAU"_s);
    }

    void alignedMatchWritesNoFile()
    {
        // A shop whose codes are its ids: the Cogilog product coded "93" is product 93 already.
        WooStoreConfiguration legacy = shop->storeConfiguration(u"L"_s);
        legacy.usesLegacyIdentifiers = true;
        t->setShops({legacy});
        build();
        // The code equals the id, as this kind of shop expects. The product is therefore found by
        // its code and has nothing to rename.
        QJsonObject p93 = simpleProduct(93, u"Woo Single"_s, u"93"_s, 30);
        shop->addProduct(p93);
        model->afficherProduitsRecents(20);
        QVERIFY(waitLoaded(11));
        const int r = rowOf(*model, 93);
        const ProduitsWoo p = *model->produitA(r);
        ProductCreationAssessment a = model->diagnosticPourProduit(p);
        QCOMPARE(a.state, State::existingCogilogCode);
        model->demanderRapprochementDirect(p, a);
        QVERIFY(t->dialogs.answer(u"Rapprocher"_s));
        QTRY_VERIFY_WITH_TIMEOUT(model->directRapprochementFeedback().has_value(), 15000);
        // The match is recorded and the product becomes aligned, but as there is nothing to import
        // no file name is kept and the button that shows the file's location stays hidden.
        QCOMPARE(model->directRapprochementFeedback()->title, u"Correspondance enregistrée"_s);
        QCOMPARE(model->diagnosticPourProduit(p).state, State::alreadyAlignedCurrentStore);
        QCOMPARE(model->lastGeneratedImportFileName(), std::nullopt);
        QVERIFY(!model->afficheBoutonEmplacementFichier());
    }
};

QTEST_MAIN(TestVueLimiteeProduitsWooModel)
#include "tst_vue_limitee_produits_woo_model.moc"
