// The product matching tab without a window: its rules and texts, the run's
// steps and messages against fake shops, the shared running mark, the reset
// and its confirmation, the exclusions and the correspondence file.

#include "matching/correspondence_rows.h"
#include "screens/matching/import_view_produits_model.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/matching_screen_support.h"
#include "store/staged_product_import.h"
#include "support/test_services.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace matching_screen_test;

// Lets a Fault be stored in a QVariant, which the data table of failingShopKeepsItsRows() needs.
// The macro specialises a template at global scope, so it has to stay outside the anonymous
// namespace.
Q_DECLARE_METATYPE(FakeShop::Fault)

namespace {

// Builds a row by hand for the text tests, which need no run. The ids and names are fixed, so rows
// differ by their codes, their shop count and the exclusion. A row counts as shared from two shop
// names on: sharedShops 1 still gives "À exporter", 2 gives "Produit partagé".
ProductCorrespondanceRow row(const QString &current, const QString &target, int sharedShops, bool ignored)
{
    ProductCorrespondanceRow r;
    r.storeID = QStringLiteral("A");
    r.wooID = 7;
    r.wooNom = QStringLiteral("Produit");
    r.cogilogID = 9;
    r.cogilogNom = QStringLiteral("Article");
    r.currentCode = current;
    r.targetCode = target;
    // Numbers the names from 0, so sharedShops 2 gives the "boutique0, boutique1" that rowLines()
    // looks for in the status line.
    for (int i = 0; i < sharedShops; ++i)
        r.sharedStoreNames.append(QStringLiteral("boutique%1").arg(i));
    r.isIgnored = ignored;
    return r;
}

// Turns a fake server into a shop configuration under a chosen host name. The screen's texts name
// a shop by its host without the port, so two shops on the same machine need different hosts to be
// told apart.
WooStoreConfiguration shopOf(const FakeShop &fake, const QString &id, const QString &host)
{
    WooStoreConfiguration s = fake.storeConfiguration(id, id.toLower());
    // The port is asked of the fake at each call, so a() and b() are for use once init() has
    // started the servers.
    s.urlBoutique = QStringLiteral("http://%1:%2").arg(host).arg(fake.port());
    return s;
}

// The path where the model is expected to write. The tests read the file there, init() removes it,
// and fileWriteFailureIsShown() blocks it with a folder.
QString documentsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(ImportViewProduitsModel::fileName);
}

} // namespace

// Qt Test runs init() and cleanup() around every test and every data row, so each one starts with
// its own services, store and two filled shops. A test usually sets the shops, makes a model,
// starts a run and waits for a signal of the model, then compares the model, the store and the
// recorded steps.
class TestImportViewProduitsModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> services;
    // Held by pointer so that they can be rebuilt for each test. A fault, a latency or an extra
    // product set in one test would otherwise still be there in the next.
    std::unique_ptr<FakeShop> shopA;
    std::unique_ptr<FakeShop> shopB;

    // Gives a model on the shared services with its Cogilog refresh replaced by a fixed catalogue,
    // so the matching has known articles without a Cogilog connection. The caller owns it, and as
    // a local of the test it is gone before cleanup() drops the services. Two calls in one test
    // give two windows on the same store.
    std::unique_ptr<ImportViewProduitsModel> makeModel()
    {
        auto model = std::make_unique<ImportViewProduitsModel>(services->services);
        model->setCogilogRefresh([](DatabaseManager &store, const AppSettingsSnapshot &) {
            RowsSource source(cogilogCatalogue());
            return store.importProduitsCogilog(source);
        });
        return model;
    }

    // Built afresh at each call. Comparisons such as the one on processedStores() therefore work
    // by value, and a test may alter its copy without touching the next one.
    WooStoreConfiguration a() const { return shopOf(*shopA, QStringLiteral("A"), QStringLiteral("127.0.0.1")); }
    WooStoreConfiguration b() const { return shopOf(*shopB, QStringLiteral("B"), QStringLiteral("localhost")); }

    // Runs a matching on the given shops and returns once the rows are loaded. False means either
    // that the start was refused or that nothing came within 30 seconds. A shop that cannot be
    // read still gives true, since the run ends normally and reports it in its message.
    static bool runAndWait(ImportViewProduitsModel &model, const QList<WooStoreConfiguration> &shops)
    {
        // The spy is connected before the start, so the signal cannot be missed however soon it
        // comes.
        QSignalSpy loaded(&model, &ImportViewProduitsModel::rowsLoaded);
        if (!model.startProductMatching(shops))
            return false;
        return loaded.wait(30000);
    }

private slots:
    // With test mode off, QStandardPaths gives its regular locations, to documentsFile() as to the
    // code under test.
    void initTestCase() { QStandardPaths::setTestModeEnabled(false); }

    // Starts both servers before filling them. Each then holds the same three products, which is
    // where the counts of 3 per shop, and of 6 for two shops, come from.
    void init()
    {
        services = std::make_unique<TestServices>();
        shopA = std::make_unique<FakeShop>();
        shopB = std::make_unique<FakeShop>();
        QVERIFY(shopA->start());
        QVERIFY(shopB->start());
        fillShop(*shopA);
        fillShop(*shopB);
        // Removes a file written by an earlier test, so that what a test reads is what its own
        // model wrote. QFile::remove() does not take away a folder.
        QFile::remove(documentsFile());
    }

    // The services go first, while the servers whose addresses they were given still exist. This
    // also ends the model that services->runs holds in leavingTheScreenLetsTheRunFinish().
    void cleanup()
    {
        services.reset();
        shopA.reset();
        shopB.reset();
    }

    // --- Rules and texts of the screen ---------------------------------------

    void layoutRules_data()
    {
        // Qt Test calls a data function before init(), when shopA and shopB do not exist yet. The
        // table therefore carries a number of shops and a flag, and layoutRules() builds the
        // configurations itself.
        QTest::addColumn<int>("shops");
        QTest::addColumn<bool>("incompleteDefault");
        QTest::addColumn<bool>("allStoresButton");
        QTest::addColumn<bool>("canRun");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("cardHint");
        const QString oneHint = QStringLiteral("Le rapprochement agit sur la boutique par défaut affichée ci-dessus.");
        const QString twoHint =
            QStringLiteral("Le bouton « Toutes les boutiques » traite les boutiques configurées "
                           "l'une après l'autre et exclut les produits partagés du fichier global.");
        const QString oneCard = QStringLiteral("Cette boutique est utilisée pour le rapprochement produits standard.");
        const QString twoCard = QStringLiteral("Le bouton principal agit sur cette boutique par défaut. Vous pouvez en "
                                               "changer dans Réglages.");
        // Without a shop nothing can be run and the menu is empty, but the two hints are the same
        // as for a single shop.
        QTest::newRow("aucune boutique") << 0 << false << false << false << QStringList() << oneHint << oneCard;
        QTest::newRow("une boutique") << 1 << false << false << true
                                      << QStringList{QStringLiteral("Réinitialiser SQLite pour 127.0.0.1…")} << oneHint
                                      << oneCard;
        // The second shop is what brings the button for all shops, the second menu entry and the
        // other wording of both hints.
        QTest::newRow("deux boutiques") << 2 << false << true << true
                                        << QStringList{QStringLiteral("Réinitialiser SQLite pour 127.0.0.1…"),
                                                       QStringLiteral(
                                                           "Réinitialiser SQLite pour toutes les boutiques…")}
                                        << twoHint << twoCard;
        // A default shop without its secret can still be started from the screen. It is during the
        // run that such a shop is turned down, as incompleteShopKeepsItsRows() shows for a missing
        // key.
        QTest::newRow("boutique par défaut incomplète")
            << 1 << true << false << true << QStringList{QStringLiteral("Réinitialiser SQLite pour 127.0.0.1…")}
            << oneHint << oneCard;
    }

    // Checks the state of a screen on which nothing has run yet. The shop put first in the list
    // acts as the default one, which is why the menu names 127.0.0.1.
    void layoutRules()
    {
        QFETCH(int, shops);
        QFETCH(bool, incompleteDefault);
        QList<WooStoreConfiguration> list;
        if (shops >= 1) {
            WooStoreConfiguration first = a();
            if (incompleteDefault)
                first.consumerSecret.clear();
            list.append(first);
        }
        if (shops >= 2)
            list.append(b());
        // Set before the model is made, so the model finds the shops in place when its rules are
        // asked.
        services->setShops(list);
        auto model = makeModel();
        QFETCH(bool, allStoresButton);
        QFETCH(bool, canRun);
        QFETCH(QStringList, menu);
        QCOMPARE(model->showsAllStoresButton(), allStoresButton);
        QCOMPARE(model->canRunDefaultStore(), canRun);
        // The options menu follows the same condition as the run button: at least one shop, and no
        // work under way.
        QCOMPARE(model->optionsMenuEnabled(), canRun);
        QStringList items;
        for (const ProductResetMenuItem &item : model->productResetMenuItems())
            items.append(item.text);
        QCOMPARE(items, menu);
        QFETCH(QString, hint);
        QCOMPARE(model->hintLine(), hint);
        QFETCH(QString, cardHint);
        QCOMPARE(model->defaultStoreCard().hint, cardHint);
        // Before a run there is no result, so the result card, the file card and the explanation
        // must all stay hidden.
        QVERIFY(!model->isProcessing());
        QVERIFY(!model->showsCorrespondancesCard());
        QVERIFY(!model->showsFileCard());
        QVERIFY(!model->showsExplanation());
        // The SKU option before any run changes nothing but the explanation.
        model->setUtiliserSKU(true);
        // The explanation appears with the option alone, while the screen must still say that no
        // matching has been done.
        QVERIFY(model->showsExplanation());
        QVERIFY(!model->rapprochementEffectue());
    }

    // Both ways to start are tried with no shop configured. A refused start must leave neither the
    // model nor the shared store marked busy, because that mark would block every later run.
    void runWithoutShop()
    {
        auto model = makeModel();
        QVERIFY(!model->startProductMatching({}));
        QVERIFY(!model->runProductMatchingDefaultStore());
        QVERIFY(!model->isProcessing());
        QVERIFY(!model->rapprochementEffectue());
        QVERIFY(!services->store.activity().isBusy());
    }

    // --- The run ------------------------------------------------------------

    void runOneShop()
    {
        // Follows one run from the start to the stored result, with the exact order of its
        // messages.
        services->setShops({a()});
        auto model = makeModel();
        // Connected before the start, since the first step and the value 0.0 belong to what is
        // compared.
        StepRecorder rec(services->runs.progress());
        QSignalSpy loaded(model.get(), &ImportViewProduitsModel::rowsLoaded);
        QVERIFY(model->runProductMatchingDefaultStore());
        // Marked running at once, before any step reached the GUI thread.
        QVERIFY(model->isProcessing());
        // The model's own mark and the store's shared one are separate. The shared one is what
        // makes another window refuse to start, so it has to be set just as early.
        QVERIFY(services->store.activity().isBusy());
        // wait() turns the event loop, which is what lets the steps and the result of the run
        // reach this thread.
        QVERIFY(loaded.wait(30000));
        QVERIFY(!model->isProcessing());
        QVERIFY(model->rapprochementEffectue());
        QVERIFY(!services->store.activity().isBusy());
        // The host alone, as the texts show it, without the port that stands in the shop's
        // address.
        const QString name = QStringLiteral("127.0.0.1");
        // Every step and value, in order: the run's own, the shop's import (its
        // one page read of one), the shop's matching (its own steps and
        // progress from 0), the run's end.
        QCOMPARE(
            StepRecorder::line(rec.steps),
            StepRecorder::line(
                {QStringLiteral("Préparation du traitement..."), QStringLiteral("Nettoyage des anciennes données..."),
                 QStringLiteral("Nettoyage des données WooCommerce pour ") + name + QStringLiteral("..."),
                 QStringLiteral("Importation WooCommerce pour ") + name + QStringLiteral("..."),
                 QStringLiteral("Importation des produits WooCommerce..."),
                 QStringLiteral("✅ Importation WooCommerce terminée."),
                 QStringLiteral("Rapprochement des produits pour ") + name + QStringLiteral("..."),
                 QStringLiteral("Rapprochement des produits en cours..."), QStringLiteral("✅ Rapprochement terminé !"),
                 QStringLiteral("✅ Rapprochement terminé !")}));
        // The values are not steadily rising. The run gives 0.0 to 0.3, the import then counts
        // from 0.0 to 1.0 by itself, 1/3 and 0.8 follow, the matching counts from 0.0 to 1.0
        // again, and the last 1.0 is the run's end. A bar fed by them goes back several times.
        QCOMPARE(StepRecorder::line(rec.progress),
                 StepRecorder::line(QList<double>{0.0, 0.1, 0.2, 0.3, 0.0, 1.0, 1.0 / 3.0, 0.8, 0.0, 1.0, 1.0}));
        QCOMPARE(services->runs.progress().progress(), 1.0);
        QCOMPARE(model->processedStores(), QList<WooStoreConfiguration>{a()});
        QCOMPARE(services->store.countProduitsWoo(a()), 3);
        // All three products of the shop found a Cogilog article.
        QCOMPARE(model->produitsRapproches().size(), qsizetype(3));
        // A single shop: no row names its shop.
        const QModelIndex first = model->rowsModel()->index(0);
        QCOMPARE(first.data(ProductCorrespondancesModel::StoreLineRole).toString(), QString());
        // The current code differs from the target and one shop alone uses the article, so the row
        // can go into the file.
        QCOMPARE(first.data(ProductCorrespondancesModel::BadgeRole).toString(), QStringLiteral("À exporter"));
        // With nothing shared, excluded or failed there is nothing to tell, and the message stays
        // empty.
        QCOMPARE(model->rapprochementMessage(), QString());
        // Nothing staged is left behind.
        const auto rows = services->store.readProduitsWoo(staged_products::stagingShop(a()).id);
        // The result is tested before it is used, so that a read that failed cannot pass for an
        // empty staging shop.
        QVERIFY(rows && rows->isEmpty());
    }

    // Checks that shops are treated one after the other, not side by side: the steps of the second
    // begin after the matching of the first has ended.
    void runTwoShops()
    {
        services->setShops({a(), b()});
        auto model = makeModel();
        StepRecorder rec(services->runs.progress());
        QVERIFY(model->runProductMatchingAllStores());
        // The spy can be made after the start because the result is delivered through the event
        // loop, which does not turn before wait().
        QVERIFY(QSignalSpy(model.get(), &ImportViewProduitsModel::rowsLoaded).wait(30000));
        // Each shop in turn, imported then matched, and the run's end once.
        QStringList expected{QStringLiteral("Préparation du traitement..."),
                             QStringLiteral("Nettoyage des anciennes données...")};
        // The two opening values belong to the run and come once, whatever the number of shops.
        QList<double> values{0.0, 0.1};
        for (const QString &name : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
            expected << QStringLiteral("Nettoyage des données WooCommerce pour ") + name + QStringLiteral("...")
                     << QStringLiteral("Importation WooCommerce pour ") + name + QStringLiteral("...")
                     << QStringLiteral("Importation des produits WooCommerce...")
                     << QStringLiteral("✅ Importation WooCommerce terminée.")
                     << QStringLiteral("Rapprochement des produits pour ") + name + QStringLiteral("...")
                     << QStringLiteral("Rapprochement des produits en cours...")
                     << QStringLiteral("✅ Rapprochement terminé !");
            // The same eight values for each shop as in runOneShop(). They are not scaled to the
            // number of shops, so two shops give 2 + 2 × 8 + 1 = 19 values.
            values << 0.2 << 0.3 << 0.0 << 1.0 << 1.0 / 3.0 << 0.8 << 0.0 << 1.0;
        }
        // The matching of the last shop already ended with this text, so it stands twice in a row.
        // The second one is the end of the whole run.
        expected << QStringLiteral("✅ Rapprochement terminé !");
        values << 1.0;
        QCOMPARE(StepRecorder::line(rec.steps), StepRecorder::line(expected));
        QCOMPARE(StepRecorder::line(rec.progress), StepRecorder::line(values));
        // Both shops matched the same Cogilog products: every row is shared.
        QCOMPARE(model->produitsRapproches().size(), qsizetype(6));
        // The ids are compared in order, so this checks the sorting of the model as well as its
        // content.
        QStringList shown;
        for (const ProductCorrespondanceRow &r : model->produitsRapproches())
            shown.append(r.id());
        QStringList sorted;
        for (const ProductCorrespondanceRow &r :
             fetchSortedProductCorrespondanceRows(services->store, {a(), b()}, false))
            sorted.append(r.id());
        QCOMPARE(shown, sorted);
        // With two shops processed, a row has to say which one it belongs to, unlike in
        // runOneShop().
        const QModelIndex first = model->rowsModel()->index(0);
        QVERIFY(first.data(ProductCorrespondancesModel::StoreLineRole)
                    .toString()
                    .startsWith(QStringLiteral("Boutique : ")));
        QCOMPARE(first.data(ProductCorrespondancesModel::BadgeRole).toString(), QStringLiteral("Produit partagé"));
        // Three articles matched in two shops make six rows, and the message counts rows, not
        // articles.
        QCOMPARE(model->rapprochementMessage(),
                 QStringLiteral("6 produit(s) partagé(s) seront exclus du fichier de correspondance."));
        // A shared article would need a different code for each shop, so none of the six rows may
        // be exported.
        QVERIFY(!model->hasExportableRows());
    }

    // A shop that cannot be read must lose nothing. A first complete run fills the store, then the
    // same shop is run again without its key.
    void incompleteShopKeepsItsRows()
    {
        WooStoreConfiguration broken = a();
        services->setShops({broken});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {broken}));
        // The number of matches is taken from the first run, and checked to be above zero, or the
        // comparison after the second run would prove nothing.
        const qint64 matches = services->store.countProductMatches(broken);
        QVERIFY(matches > 0);
        // The id stays "A", so the second run and the counts below still concern the rows stored
        // by the first.
        broken.consumerKey.clear();
        services->setShops({broken});
        StepRecorder rec(services->runs.progress());
        // The start is not refused: the run goes to its end, loads the rows and reports the shop
        // as a failure.
        QVERIFY(runAndWait(*model, {broken}));
        // The shop cannot be read: no import and no matching, only the end.
        QCOMPARE(StepRecorder::line(rec.steps),
                 StepRecorder::line({QStringLiteral("Préparation du traitement..."),
                                     QStringLiteral("Nettoyage des anciennes données..."),
                                     QStringLiteral("Nettoyage des données WooCommerce pour 127.0.0.1..."),
                                     QStringLiteral("Importation WooCommerce pour 127.0.0.1..."),
                                     QStringLiteral("✅ Rapprochement terminé !")}));
        // After 0.3, the announcement of the import, the next value is already the end. None of
        // the import's or the matching's own values may appear.
        QCOMPARE(StepRecorder::line(rec.progress), StepRecorder::line(QList<double>{0.0, 0.1, 0.2, 0.3, 1.0}));
        // The step "Nettoyage des données WooCommerce" was shown for this shop, yet its three
        // products are still stored. The step's text does not mean that rows have been erased.
        QCOMPARE(services->store.countProduitsWoo(broken), 3);
        QCOMPARE(services->store.countProductMatches(broken), matches);
        QVERIFY2(
            model->rapprochementMessage().startsWith(QStringLiteral("Boutique 127.0.0.1 non lue : l'adresse, la clé "
                                                                    "ou le secret de la boutique manque")),
            qPrintable(model->rapprochementMessage()));
        QCOMPARE(model->lastRunFailures().size(), qsizetype(1));
        // The rows kept from the first run are listed although this run read nothing from the
        // shop.
        QCOMPARE(model->produitsRapproches().size(), qsizetype(3));
    }

    void failingShopKeepsItsRows_data()
    {
        QTest::addColumn<FakeShop::Fault>("fault");
        // A fragment that the message must contain, so that the user learns why the shop was not
        // read and not just that it failed.
        QTest::addColumn<QString>("reason");
        FakeShop::Fault refused;
        refused.path = QStringLiteral("/wp-json/wc/v3/products");
        // A refused request: the HTTP status has to show up in the message.
        refused.status = 401;
        QTest::newRow("401") << refused << QStringLiteral("401");
        FakeShop::Fault page;
        page.path = QStringLiteral("/wp-json/wc/v3/products");
        page.query = {{QStringLiteral("page"), QStringLiteral("1")}};
        // The server fails on the first page, and the message must name the page.
        page.status = 500;
        QTest::newRow("page en échec") << page << QStringLiteral("page 1");
        FakeShop::Fault malformed;
        malformed.path = QStringLiteral("/wp-json/wc/v3/products");
        malformed.query = {{QStringLiteral("page"), QStringLiteral("1")}};
        // Here the reply itself cannot be parsed. No error status is set in this fault, so the
        // failure has to be noticed from the content.
        malformed.malformed = true;
        QTest::newRow("page illisible") << malformed << QStringLiteral("illisible");
    }

    // Two runs over the same two shops, with a fault put into the first shop in between. It shows
    // that a failure neither erases the failing shop's rows nor stops the shop that follows it.
    void failingShopKeepsItsRows()
    {
        QFETCH(FakeShop::Fault, fault);
        QFETCH(QString, reason);
        services->setShops({a(), b()});
        auto model = makeModel();
        // This run has no fault and stores three products for each shop, the state that the second
        // run starts from.
        QVERIFY(runAndWait(*model, {a(), b()}));
        const qint64 matchesA = services->store.countProductMatches(a());
        QCOMPARE(services->store.countProduitsWoo(a()), 3);
        // Shop A fails; shop B has lost a product, which the run must drop.
        shopA->addFault(fault);
        // Shop B goes from three products to one. If a run merely added what it reads, the store
        // would still hold 3 for B; the 1 expected below proves that old rows are replaced.
        shopB->clear();
        shopB->addProduct(FakeShop::makeProduct(101, QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl")));
        QVERIFY(runAndWait(*model, {a(), b()}));
        QCOMPARE(services->store.countProduitsWoo(a()), 3);
        QCOMPARE(services->store.countProductMatches(a()), matchesA);
        QCOMPARE(services->store.countProduitsWoo(b()), 1);
        // One message has to carry the shop's name, the reason and the assurance that its data is
        // kept, and it must not blame shop B.
        const QString message = model->rapprochementMessage();
        QVERIFY2(message.startsWith(QStringLiteral("Boutique 127.0.0.1 non lue : ")), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("Ses produits et correspondances déjà enregistrés sont conservés.")));
        QVERIFY(!message.contains(QStringLiteral("localhost non lue")));
        // The rows of the kept shop are still listed.
        int rowsOfA = 0;
        // The comparison gives true or false, added as 1 or 0, so this counts the rows of shop A.
        for (const ProductCorrespondanceRow &r : model->produitsRapproches())
            rowsOfA += r.storeID == QStringLiteral("A");
        QCOMPARE(rowsOfA, 3);
    }

    // A failed Cogilog refresh does not stop the run: the rows are still loaded, and the message
    // opens with the reason given by the refresh.
    void cogilogFailureIsNamed()
    {
        services->setShops({a()});
        auto model = makeModel();
        // Replaces the refresh set by makeModel(). The first field says that it failed, and the
        // text is the one that must come back in brackets in the message.
        model->setCogilogRefresh([](DatabaseManager &, const AppSettingsSnapshot &) {
            return CogilogImportResult{false, 0, 0, QStringLiteral("connexion refusée")};
        });
        QVERIFY(runAndWait(*model, {a()}));
        QVERIFY(model->rapprochementMessage().startsWith(
            QStringLiteral("Produits Cogilog non actualisés (connexion refusée) : la copie précédente a servi au "
                           "rapprochement.")));
    }

    // Two models share one store, like two windows. While the first runs, any other run or reset
    // must be refused, whichever model asks for it.
    void secondStartIsRefused()
    {
        services->setShops({a()});
        // Slows the shop's replies, so that the first run is still going while the refusals are
        // checked.
        shopA->setLatency(150);
        auto first = makeModel();
        auto second = makeModel(); // another window on the same store
        QSignalSpy busy(&services->store.activity(), &StoreActivity::busyChanged);
        QSignalSpy loaded(first.get(), &ImportViewProduitsModel::rowsLoaded);
        QVERIFY(first->runProductMatchingDefaultStore());
        QVERIFY(!first->runProductMatchingDefaultStore());
        QVERIFY(!second->runProductMatchingDefaultStore());
        // A reset counts as work on the store too, so it is refused by the same shared mark as a
        // run.
        QVERIFY(!second->confirmProductReset({a()}));
        // isProcessing() speaks of the model's own work and stays false here, while the buttons of
        // the second window follow the store's mark and are disabled.
        QVERIFY(!second->isProcessing());
        QVERIFY(!second->canRunDefaultStore());
        QVERIFY(!second->optionsMenuEnabled());
        QVERIFY(!second->canGenerateFile());
        QVERIFY(loaded.wait(30000));
        // The second model is free again without being rebuilt, as soon as the first has finished.
        QVERIFY(second->canRunDefaultStore());
        QSignalSpy secondLoaded(second.get(), &ImportViewProduitsModel::rowsLoaded);
        QVERIFY(second->runProductMatchingDefaultStore());
        QVERIFY(secondLoaded.wait(30000));
    }

    // Destroys the model in the middle of a run. The store must stay marked busy until the
    // background work has really ended, then be released although no model is left to do it.
    void screenGoneMidRunKeepsTheMarkUntilItsWorkEnds()
    {
        services->setShops({a()});
        shopA->setLatency(200);
        auto model = makeModel();
        QVERIFY(model->runProductMatchingDefaultStore());
        // Waits for the step that reads the shop, so that the model is destroyed during the import
        // and not before it or after it.
        QTRY_COMPARE_WITH_TIMEOUT(services->runs.progress().currentStep(),
                                  QStringLiteral("Importation des produits WooCommerce..."), 10000);
        // Destroys the model while its import is still waiting for the shop.
        model.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!services->store.activity().isBusy(), 10000);
        // The next run drops what the abandoned read had staged.
        auto next = makeModel();
        // The next run has no need for the delay, which served to catch the first one in the
        // middle.
        shopA->setLatency(0);
        QVERIFY(runAndWait(*next, {a()}));
        // Exactly the three products of the shop: nothing doubled by what the abandoned run had
        // read.
        QCOMPARE(services->store.countProduitsWoo(a()), 3);
    }

    // --- Messages, badges and lines ----------------------------------------

    void resultMessage_data()
    {
        // The message depends on three inputs: the rows left to treat, the number of matched
        // products and the number of products in all. The two numbers matter when the list of rows
        // is empty.
        QTest::addColumn<QList<ProductCorrespondanceRow>>("rows");
        QTest::addColumn<qint64>("matched");
        QTest::addColumn<qint64>("products");
        QTest::addColumn<QString>("message");
        // With no row and fewer matches than products, the rest is given by subtraction: 5 - 0 = 5
        // without a match.
        QTest::newRow("aucune correspondance")
            << QList<ProductCorrespondanceRow>() << qint64(0) << qint64(5)
            << QStringLiteral("Rapprochement partiel : 0 produit(s) ont déjà un code "
                              "aligné dans Cogilog, 5 restent sans correspondance "
                              "automatique.");
        // Nothing matched out of nothing also has equal numbers, like the next case, but must not
        // be announced as everything being aligned.
        QTest::newRow("rien du tout") << QList<ProductCorrespondanceRow>() << qint64(0) << qint64(0)
                                      << QStringLiteral("Aucune correspondance trouvée");
        QTest::newRow("tous alignés") << QList<ProductCorrespondanceRow>() << qint64(4) << qint64(4)
                                      << QStringLiteral("Tous les produits rapprochés automatiquement sont déjà "
                                                        "alignés dans Cogilog.");
        // 5 products less 3 matched leaves the 2 of the text.
        QTest::newRow("partiel") << QList<ProductCorrespondanceRow>() << qint64(3) << qint64(5)
                                 << QStringLiteral("Rapprochement partiel : 3 produit(s) ont déjà un code aligné dans "
                                                   "Cogilog, 2 restent sans correspondance automatique.");
        // X is shared by two shops and not excluded, which makes 1 shared. Y and Z are excluded,
        // which makes 2, and Z with its single shop is not shared. The two sentences are joined by
        // a space, the shared one first.
        QTest::newRow("partagés et exclus")
            << QList<ProductCorrespondanceRow>{row(QStringLiteral("X"), QStringLiteral("a_1"), 2, false),
                                               row(QStringLiteral("Y"), QStringLiteral("a_2"), 0, true),
                                               row(QStringLiteral("Z"), QStringLiteral("a_3"), 1, true)}
            << qint64(3) << qint64(3)
            << QStringLiteral("1 produit(s) partagé(s) seront exclus du fichier de correspondance. 2 produit(s) "
                              "marqués « Ne pas rapprocher » seront exclus du fichier de correspondance.");
        // A single shop name does not make a row shared, so this ordinary exportable row calls for
        // no message.
        QTest::newRow("ni partagés ni exclus")
            << QList<ProductCorrespondanceRow>{row(QStringLiteral("X"), QStringLiteral("a_1"), 1, false)} << qint64(1)
            << qint64(1) << QString();
    }

    void resultMessage()
    {
        QFETCH(QList<ProductCorrespondanceRow>, rows);
        QFETCH(qint64, matched);
        QFETCH(qint64, products);
        QFETCH(QString, message);
        QCOMPARE(productMatchingResultMessage(rows, matched, products), message);
    }

    // The expected notice is a list: first the reason why there is no file, then the advice, which
    // is added where a row is shared and not excluded.
    void noExportableMessage_data()
    {
        QTest::addColumn<QList<ProductCorrespondanceRow>>("rows");
        QTest::addColumn<QStringList>("notice");
        const QString advice = QStringLiteral(
            "Sur les produits indiqués 'Produit partagé' vérifiez si le rapprochement est opportun. Si ce n'est pas le "
            "cas, cliquez sur le bouton 'Ne pas rapprocher', Tavelin conservera vos souhaits");
        // The current code already equals the target, so there is nothing to rename.
        QTest::newRow("tous alignés")
            << QList<ProductCorrespondanceRow>{row(QStringLiteral("a_1"), QStringLiteral("a_1"), 1, false)}
            << QStringList{
                   QStringLiteral("Tous les produits rapprochés automatiquement sont déjà alignés dans Cogilog.")};
        QTest::newRow("partagés")
            << QList<ProductCorrespondanceRow>{row(QStringLiteral("X"), QStringLiteral("a_1"), 2, false)}
            << QStringList{QStringLiteral("Aucun fichier à générer : tous les produits restants sont partagés entre "
                                          "plusieurs boutiques. Ils resteront gérés par le mapping interne SQLite lors "
                                          "de la facturation."),
                           advice};
        // An exclusion is the user's own choice, so the advice to check the match is left out.
        QTest::newRow("exclus")
            << QList<ProductCorrespondanceRow>{row(QStringLiteral("X"), QStringLiteral("a_1"), 0, true)}
            << QStringList{QStringLiteral("Aucune ligne exportable : des produits marqués « Ne pas rapprocher » sont "
                                          "exclus du fichier. Les produits partagés restent gérés par le mapping "
                                          "interne SQLite lors de la facturation.")};
        // With both kinds of rows the reason names both, and the shared row brings the advice
        // back.
        QTest::newRow("partagés et exclus")
            << QList<ProductCorrespondanceRow>{row(QStringLiteral("X"), QStringLiteral("a_1"), 2, false),
                                               row(QStringLiteral("Y"), QStringLiteral("a_2"), 0, true)}
            << QStringList{
                   QStringLiteral("Aucune ligne exportable : des produits partagés et des produits marqués « Ne "
                                  "pas rapprocher » sont exclus du fichier. Les produits partagés restent "
                                  "gérés par le mapping interne SQLite lors de la facturation."),
                   advice};
    }

    void noExportableMessage()
    {
        QFETCH(QList<ProductCorrespondanceRow>, rows);
        QFETCH(QStringList, notice);
        // The short message must be the first entry of the longer warning, so the two functions
        // cannot drift apart.
        QCOMPARE(productNoExportableRowsMessage(rows), notice.first());
        QCOMPARE(sharedProductsWarning(rows), notice);
        // Confirms that each table row really is a case without anything to export, the situation
        // in which these texts are meant to be shown.
        QVERIFY(importViewProduitsExportableRows(rows).isEmpty());
    }

    void rowLines_data()
    {
        // Each case gives one row and the texts that the list derives from it.
        QTest::addColumn<ProductCorrespondanceRow>("r");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("cogilogLine");
        QTest::addColumn<QString>("statusLine");
        QTest::newRow("à exporter") << row(QStringLiteral("VR"), QStringLiteral("a_7"), 1, false)
                                    << QStringLiteral("À exporter") << QStringLiteral("Ne pas rapprocher")
                                    << QStringLiteral("🏢 Cogilog: Article (code VR)")
                                    << QStringLiteral("Code cible : a_7");
        // Same code on both sides: the badge changes, but the row can still be excluded with the
        // same button.
        QTest::newRow("déjà appliqué") << row(QStringLiteral("a_7"), QStringLiteral("a_7"), 1, false)
                                       << QStringLiteral("Déjà appliqué") << QStringLiteral("Ne pas rapprocher")
                                       << QStringLiteral("🏢 Cogilog: Article (code a_7)")
                                       << QStringLiteral("Code cible : a_7");
        // An article without a code loses the "(code …)" part of its line, and still has to be
        // exported since its empty code differs from the target.
        QTest::newRow("code vide") << row(QString(), QStringLiteral("a_7"), 0, false) << QStringLiteral("À exporter")
                                   << QStringLiteral("Ne pas rapprocher") << QStringLiteral("🏢 Cogilog: Article")
                                   << QStringLiteral("Code cible : a_7");
        // For a shared row the status line gives the names of the shops in place of the target
        // code.
        QTest::newRow("partagé") << row(QStringLiteral("VR"), QStringLiteral("a_7"), 2, false)
                                 << QStringLiteral("Produit partagé") << QStringLiteral("Ne pas rapprocher")
                                 << QStringLiteral("🏢 Cogilog: Article (code VR)")
                                 << QStringLiteral("Produit partagé entre : boutique0, boutique1");
        // The exclusion wins over sharing: badge, button and status line all speak of the
        // exclusion and the shop names are not shown.
        QTest::newRow("exclu et partagé")
            << row(QStringLiteral("VR"), QStringLiteral("a_7"), 2, true) << QStringLiteral("Ignoré")
            << QStringLiteral("Réinclure") << QStringLiteral("🏢 Cogilog: Article (code VR)")
            << QStringLiteral("Correspondance ignorée : elle sera exclue du fichier d'import et du mapping interne.");
    }

    void rowLines()
    {
        QFETCH(ProductCorrespondanceRow, r);
        QFETCH(QString, badge);
        QFETCH(QString, button);
        QFETCH(QString, cogilogLine);
        QFETCH(QString, statusLine);
        // The list model is used alone and given its row directly, with an empty list of shops.
        ProductCorrespondancesModel model;
        model.setRows({r}, true, {});
        const QModelIndex i = model.index(0);
        QCOMPARE(i.data(ProductCorrespondancesModel::BadgeRole).toString(), badge);
        QCOMPARE(i.data(ProductCorrespondancesModel::ButtonLabelRole).toString(), button);
        QCOMPARE(i.data(ProductCorrespondancesModel::WooLineRole).toString(),
                 QStringLiteral("🛍️ WooCommerce: Produit"));
        QCOMPARE(i.data(ProductCorrespondancesModel::CogilogLineRole).toString(), cogilogLine);
        QCOMPARE(i.data(ProductCorrespondancesModel::StatusLineRole).toString(), statusLine);
        // No shop has the row's id: the label is the id itself.
        QCOMPARE(i.data(ProductCorrespondancesModel::StoreLineRole).toString(), QStringLiteral("Boutique : A"));
        // Ties the badge to the export rule: a row says "À exporter" exactly when it would go into
        // the file.
        QCOMPARE(isExportableProductRow(r), badge == QStringLiteral("À exporter"));
    }

    void countsAndHeights()
    {
        // X is shared and excluded, Y is shared, Z is excluded. The header counts all 3 rows, the
        // badge 2 shared (X and Y) and the note 2 excluded (X and Z), so X counts in both.
        const QList<ProductCorrespondanceRow> rows{row(QStringLiteral("X"), QStringLiteral("a_1"), 2, true),
                                                   row(QStringLiteral("Y"), QStringLiteral("a_2"), 2, false),
                                                   row(QStringLiteral("Z"), QStringLiteral("a_3"), 0, true)};
        QCOMPARE(productCorrespondancesHeaderText(rows), QStringLiteral("3 produit(s) à mettre à jour"));
        QCOMPARE(productSharedBadgeText(rows), QStringLiteral("2 partagé(s)"));
        QCOMPARE(productIgnoredNote(rows), QStringLiteral("2 produit(s) ignoré(s) seront exclus du fichier d'import."));
        // Without a shared row the badge text is empty, not "0 partagé(s)".
        QCOMPARE(productSharedBadgeText({}), QString());
        // Two rows take 96 each. Four take 360, less than 4 × 96 = 384, so the height does not
        // simply grow with the number of rows.
        QCOMPARE(productCorrespondancesListHeight(2), 192);
        QCOMPARE(productCorrespondancesListHeight(4), 360);
    }

    // --- Reset --------------------------------------------------------------

    void resetAlertContexts()
    {
        services->setShops({a(), b()});
        auto model = makeModel();
        // The request does not reset anything. It keeps a context in the model and asks for
        // confirmation, and the work begins with the answer.
        model->requestProductResetDefaultStore();
        QVERIFY(model->resetAlertContext());
        QCOMPARE(model->resetAlertContext()->title, QStringLiteral("Réinitialiser SQLite pour 127.0.0.1 ?"));
        QCOMPARE(model->resetAlertContext()->confirmLabel, QStringLiteral("Réinitialiser 127.0.0.1"));
        const DialogRequest *asked = services->dialogs.lastRequest();
        QVERIFY(asked);
        QCOMPARE(asked->title, QStringLiteral("Réinitialiser SQLite pour 127.0.0.1 ?"));
        QCOMPARE(asked->message,
                 QStringLiteral("Cette opération supprime uniquement les rapprochements et les "
                                "exclusions « Ne pas rapprocher » enregistrés dans la base SQLite "
                                "locale de Tavelin. Les données WooCommerce et Cogilog ne sont pas "
                                "modifiées."));
        QCOMPARE(asked->buttons.size(), qsizetype(2));
        QCOMPARE(asked->buttons.at(0).text, QStringLiteral("Réinitialiser 127.0.0.1"));
        QCOMPARE(asked->buttons.at(0).role, DialogButton::Role::Destructive);
        QCOMPARE(asked->buttons.at(1).text, QStringLiteral("Annuler"));
        // Enter cancels.
        QCOMPARE(asked->defaultButton(), 1);
        // The dialog is answered through the text of a button. Cancelling must drop the context
        // and start no work.
        QVERIFY(services->dialogs.answer(QStringLiteral("Annuler")));
        QVERIFY(!model->resetAlertContext());
        QVERIFY(!model->isProcessing());

        model->requestProductResetAllStores();
        QCOMPARE(model->resetAlertContext()->title, QStringLiteral("Réinitialiser SQLite pour toutes les boutiques ?"));
        QCOMPARE(model->resetAlertContext()->confirmLabel, QStringLiteral("Réinitialiser toutes les boutiques"));
        // The extra parentheses keep the comma between a() and b() from being taken for a macro
        // argument separator.
        QCOMPARE(model->resetAlertContext()->stores, (QList<WooStoreConfiguration>{a(), b()}));
        // Copied before the answer, because the context disappears with it. Asking the same
        // question again must give a new id.
        const QUuid first = model->resetAlertContext()->id;
        QVERIFY(services->dialogs.answer(QStringLiteral("Annuler")));
        model->requestProductResetAllStores();
        QVERIFY(model->resetAlertContext()->id != first);
    }

    // A reset must remove the matches and exclusions of the shops it names, and leave the imported
    // products and the other shops alone.
    void resetTwoShops()
    {
        services->setShops({a(), b()});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {a(), b()}));
        // An exclusion in a shop outside the reset stays.
        WooStoreConfiguration other = a();
        other.id = QStringLiteral("C");
        // A copy of a real row with another shop id. The two exclusions stored next are for the
        // same pair of products and differ by their shop.
        ProductCorrespondanceRow kept = model->produitsRapproches().first();
        kept.storeID = other.id;
        services->store.setProductMatchIgnored(true, kept);
        services->store.setProductMatchIgnored(true, model->produitsRapproches().first());

        // Made after the first run, so that it records the steps of the reset alone.
        StepRecorder rec(services->runs.progress());
        QSignalSpy done(model.get(), &ImportViewProduitsModel::resetFinished);
        model->requestProductResetAllStores();
        QVERIFY(services->dialogs.answer(QStringLiteral("Réinitialiser toutes les boutiques")));
        // Confirming marks the model as working at once, before the event loop has turned.
        QVERIFY(model->isProcessing());
        QVERIFY(done.wait(10000));
        QCOMPARE(StepRecorder::line(rec.steps),
                 StepRecorder::line({QStringLiteral("Réinitialisation des rapprochements produits..."),
                                     QStringLiteral("Réinitialisation SQLite pour 127.0.0.1..."),
                                     QStringLiteral("Réinitialisation SQLite pour localhost..."),
                                     QStringLiteral("✅ Réinitialisation terminée !")}));
        // Half after each shop, then the end.
        QCOMPARE(StepRecorder::line(rec.progress), StepRecorder::line(QList<double>{0.0, 0.5, 1.0, 1.0}));
        // The flag stays true with an empty list of rows, so the screen still has a result to
        // show: the message checked below.
        QVERIFY(model->rapprochementEffectue());
        QVERIFY(model->produitsRapproches().isEmpty());
        QCOMPARE(model->rapprochementMessage(),
                 QStringLiteral("Réinitialisation SQLite terminée pour toutes les boutiques configurées. Relancez un "
                                "rapprochement automatique."));
        QCOMPARE(services->store.countProductMatches(a()), 0);
        // The three imported products remain. The reset takes the matches, not the copy of the
        // shop.
        QCOMPARE(services->store.countProduitsWoo(a()), 3);
        QVERIFY(services->store.isProductMatchIgnored(other.id, kept.wooID, kept.cogilogID));
        QVERIFY(!services->store.isProductMatchIgnored(QStringLiteral("A"), kept.wooID, kept.cogilogID));
    }

    void resetOneShopNamesIt()
    {
        services->setShops({a()});
        auto model = makeModel();
        QSignalSpy done(model.get(), &ImportViewProduitsModel::resetFinished);
        // Goes straight to the confirmed action without a dialog. No run came before, so this also
        // covers a reset that finds no match to remove.
        QVERIFY(model->confirmProductReset({a()}));
        QVERIFY(done.wait(10000));
        QCOMPARE(model->rapprochementMessage(),
                 QStringLiteral("Réinitialisation SQLite terminée pour 127.0.0.1. "
                                "Relancez un rapprochement automatique."));
    }

    // --- Exclusions, SKU and the file ----------------------------------------

    void exclusionToggles()
    {
        services->setShops({a()});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {a()}));
        // A file is written first, so that there is one for the exclusion to make out of date.
        QSignalSpy file(model.get(), &ImportViewProduitsModel::fileFinished);
        model->generateProductCorrespondanceFile();
        QVERIFY(file.wait(10000));
        QVERIFY(model->fichierGenere());

        QSignalSpy loaded(model.get(), &ImportViewProduitsModel::rowsLoaded);
        model->toggleProductRowIgnored(0);
        // Checked before waiting: the file no longer agrees with the choices as soon as the row is
        // toggled, not once the rows have been reloaded.
        QVERIFY(!model->fichierGenere());
        QVERIFY(loaded.wait(10000));
        // The toggled row is looked for at the same place, so an exclusion must not move it in the
        // list.
        const QModelIndex first = model->rowsModel()->index(0);
        QCOMPARE(first.data(ProductCorrespondancesModel::BadgeRole).toString(), QStringLiteral("Ignoré"));
        QCOMPARE(first.data(ProductCorrespondancesModel::ButtonLabelRole).toString(), QStringLiteral("Réinclure"));
        QCOMPARE(model->rapprochementMessage(),
                 QStringLiteral("1 produit(s) marqués « Ne pas rapprocher » seront "
                                "exclus du fichier de correspondance."));
        model->toggleProductRowIgnored(0);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(model->rowsModel()->index(0).data(ProductCorrespondancesModel::BadgeRole).toString(),
                 QStringLiteral("À exporter"));
    }

    // Once there is a result, changing the option reloads the rows without a new run, and at least
    // one target is then built from a SKU: "a_VIN-75", where fileGeneration() finds product
    // numbers such as "a_101".
    void skuChoiceReloadsRows()
    {
        services->setShops({a()});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {a()}));
        QSignalSpy loaded(model.get(), &ImportViewProduitsModel::rowsLoaded);
        model->setUtiliserSKU(true);
        QVERIFY(loaded.wait(10000));
        QStringList targets;
        for (const ProductCorrespondanceRow &r : model->produitsRapproches())
            targets.append(r.targetCode);
        QVERIFY2(targets.contains(QStringLiteral("a_VIN-75")), qPrintable(targets.join(QLatin1Char(','))));
    }

    void fileGeneration()
    {
        services->setShops({a()});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {a()}));
        QSignalSpy file(model.get(), &ImportViewProduitsModel::fileFinished);
        model->generateProductCorrespondanceFile();
        QVERIFY(file.wait(10000));
        QVERIFY(model->fichierGenere());
        QFile written(documentsFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file is read as bytes and cut at line feeds. A line is the current Cogilog code, a
        // tab and the target code.
        const QList<QByteArray> lines = written.readAll().split('\n');
        QVERIFY(lines.contains("VR-CDR75\ta_101"));
        QVERIFY(lines.contains("HUILE-1L\ta_102"));

        // Every row excluded: nothing to export.
        for (const ProductCorrespondanceRow &r : model->produitsRapproches())
            services->store.setProductMatchIgnored(true, r);
        // The exclusions were written to the store behind the model's back and its rows were not
        // reloaded. The generation must therefore read the store again and not rely on the rows on
        // screen.
        model->generateProductCorrespondanceFile();
        QVERIFY(file.wait(10000));
        QVERIFY(!model->fichierGenere());
        QCOMPARE(model->rapprochementMessage(),
                 QStringLiteral("Tous les produits rapprochés automatiquement sont déjà alignés dans Cogilog."));
        // Having nothing to write is told by the message of the screen, without a dialog.
        QCOMPARE(services->dialogs.shown().size(), qsizetype(0));
    }

    void fileWriteFailureIsShown()
    {
        services->setShops({a()});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {a()}));
        // A folder where the file should go: it cannot be written.
        QVERIFY(QDir().mkpath(documentsFile()));
        QSignalSpy file(model.get(), &ImportViewProduitsModel::fileFinished);
        model->generateProductCorrespondanceFile();
        QVERIFY(file.wait(10000));
        // Removed before the result is checked, because a failed check leaves the function at
        // once. A folder left here would block the files of the tests that follow, and init()
        // would not remove it.
        QDir(documentsFile()).removeRecursively();
        QVERIFY(!model->fichierGenere());
        QVERIFY2(model->rapprochementMessage().startsWith(
                     QStringLiteral("Le fichier correspondances-produits.txt n'a pas pu être écrit : ")),
                 qPrintable(model->rapprochementMessage()));
        // A failed write is shown twice, in the message of the screen and in one critical dialog.
        QCOMPARE(services->dialogs.shown().size(), qsizetype(1));
        QCOMPARE(services->dialogs.lastRequest()->title, QStringLiteral("Fichier non écrit"));
        QCOMPARE(services->dialogs.lastRequest()->kind, DialogRequest::Kind::Critical);
    }

    // --- The tab left, the bar, codes with several targets -------------------

    void leavingTheScreenLetsTheRunFinish()
    {
        services->setShops({a()});
        shopA->setLatency(200);
        // The tab's state as the panel's pages see it, held for the program.
        ImportViewProduitsModel &model = services->runs.products(services->services);
        // Asking again must give the same object, since this is how a page built anew finds the
        // run and its result.
        QCOMPARE(&services->runs.products(services->services), &model);
        model.setCogilogRefresh([](DatabaseManager &store, const AppSettingsSnapshot &) {
            RowsSource source(cogilogCatalogue());
            return store.importProduitsCogilog(source);
        });
        // Tells the model that a page shows it. The rest of the test turns on the difference
        // between leaving during a run and leaving after it.
        model.screenShown();
        QSignalSpy loaded(&model, &ImportViewProduitsModel::rowsLoaded);
        QVERIFY(model.runProductMatchingDefaultStore());
        QTRY_COMPARE_WITH_TIMEOUT(services->runs.progress().currentStep(),
                                  QStringLiteral("Importation des produits WooCommerce..."), 10000);
        // The page goes while the shop is read: the run goes on.
        model.screenLeft();
        // Leaving during the run cancels nothing and clears nothing, and the shared mark stays set
        // until the rows are loaded.
        QVERIFY(model.isProcessing());
        QVERIFY(services->runs.isBusy());
        QVERIFY(loaded.wait(30000));
        QVERIFY(!services->runs.isBusy());
        // The store holds what a run left alone gives.
        QCOMPARE(services->store.countProduitsWoo(a()), 3);
        QCOMPARE(services->store.countProductMatches(a()), 3);
        QCOMPARE(services->runs.progress().currentStep(), QStringLiteral("✅ Rapprochement terminé !"));
        // A page built again shows the result, until it goes in its turn.
        model.screenShown();
        QVERIFY(model.showsCorrespondancesCard());
        QCOMPARE(model.produitsRapproches().size(), qsizetype(3));
        // The same call with no run under way behaves differently: the result is dropped, with its
        // rows and its list of processed shops.
        model.screenLeft();
        QVERIFY(!model.showsCorrespondancesCard());
        QVERIFY(model.produitsRapproches().isEmpty());
        QVERIFY(model.processedStores().isEmpty());
    }

    // Checks the import's progress with a shop of several pages. The 247 added products and the 3
    // already there make 250, so the values go up by thirds.
    void progressFollowsTheShopPages()
    {
        // 250 products: three pages of 100.
        for (int i = 0; i < 247; ++i)
            shopA->addProduct(FakeShop::makeProduct(200 + i, QStringLiteral("Article de test %1").arg(i)));
        services->setShops({a()});
        auto model = makeModel();
        StepRecorder rec(services->runs.progress());
        QVERIFY(runAndWait(*model, {a()}));
        QCOMPARE(services->store.countProduitsWoo(a()), 250);
        // The pages read against the page count, between the import's start
        // and its end.
        // The matching that follows reports its own progress as its chunks
        // end, as often as the machine's speed makes it: only its start and
        // its end are fixed.
        QList<double> seen = rec.progress;
        // Position of the matching's first value: four values of the run (0 to 3), the import's
        // 0.0, 1/3, 2/3 and 1.0 (4 to 7), then 1/3 and 0.8 (8 and 9). The import's thirds come
        // before it and are kept.
        const qsizetype matchingStart = 10;
        // Goes backwards because removing an entry shifts those after it, and these have already
        // been looked at.
        for (qsizetype i = seen.size() - 1; i > matchingStart; --i)
            if (seen.at(i) > 0.0 && seen.at(i) < 1.0)
                seen.removeAt(i);
        QCOMPARE(StepRecorder::line(seen),
                 StepRecorder::line(
                     QList<double>{0.0, 0.1, 0.2, 0.3, 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 1.0 / 3.0, 0.8, 0.0, 1.0, 1.0}));
    }

    // Two products of one shop match the same article, so the file asks for two new names for one
    // code. This is flagged but not blocked, and it is for the user to settle by excluding one
    // row.
    void conflictingCodesAreMarkedAndWritten()
    {
        // A second shop product named like the wine: both rename VR-CDR75.
        shopA->addProduct(FakeShop::makeProduct(104, QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"),
                                                QStringLiteral("simple"), QString(), QStringLiteral("VIN-75-B")));
        services->setShops({a()});
        auto model = makeModel();
        QVERIFY(runAndWait(*model, {a()}));
        // The two rows are found by their current code, so the test does not depend on the order
        // of the list.
        QList<int> wine;
        for (int i = 0; i < model->produitsRapproches().size(); ++i)
            if (model->produitsRapproches().at(i).currentCode == QStringLiteral("VR-CDR75"))
                wine.append(i);
        QCOMPARE(wine.size(), 2);
        for (const int i : wine) {
            const QModelIndex index = model->rowsModel()->index(i);
            const ProductCorrespondanceRow &row = model->produitsRapproches().at(i);
            // With two rows in conflict, the other one is the last when this is the first, and the
            // reverse. Each must name the target of its rival.
            const QString other =
                model->produitsRapproches().at(i == wine.first() ? wine.last() : wine.first()).targetCode;
            QVERIFY(index.data(ProductCorrespondancesModel::ConflictRole).toBool());
            QCOMPARE(index.data(ProductCorrespondancesModel::StatusLineRole).toString(),
                     QStringLiteral("Code cible : ") + row.targetCode
                         + QStringLiteral(" — ⚠️ code Cogilog aussi visé par : ") + other);
            // The role carries the tone as a plain integer, hence the conversion back to the enum.
            QCOMPARE(CardTone(index.data(ProductCorrespondancesModel::StatusToneRole).toInt()), CardTone::Orange);
            // A conflict warns but does not exclude: both rows stay exportable.
            QCOMPARE(index.data(ProductCorrespondancesModel::BadgeRole).toString(), QStringLiteral("À exporter"));
        }
        QVERIFY(model->hasExportableRows());
        QVERIFY2(model->rapprochementMessage().startsWith(
                     QStringLiteral("1 code(s) Cogilog visé(s) par plusieurs correspondances : « VR-CDR75 ».")),
                 qPrintable(model->rapprochementMessage()));

        // The file holds every row (5.107): both renames of VR-CDR75.
        QSignalSpy file(model.get(), &ImportViewProduitsModel::fileFinished);
        model->generateProductCorrespondanceFile();
        QVERIFY(file.wait(10000));
        QVERIFY(model->fichierGenere());
        QFile written(documentsFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = written.readAll().split('\n');
        QVERIFY(lines.contains("VR-CDR75\ta_101"));
        QVERIFY(lines.contains("VR-CDR75\ta_104"));
        // Four rows and two more pieces. split() gives an empty last piece when the text ends with
        // a line feed, which accounts for one of them.
        QCOMPARE(lines.size(), qsizetype(1 + 4 + 1));
        // The warning about the code is repeated after the line count, so that it is still seen
        // once the file is written.
        QVERIFY2(model->rapprochementMessage().startsWith(QStringLiteral("Fichier écrit avec 4 ligne(s). 1 code(s)")),
                 qPrintable(model->rapprochementMessage()));

        // "Ne pas rapprocher" on the second one settles the code.
        QSignalSpy loaded(model.get(), &ImportViewProduitsModel::rowsLoaded);
        // Looked up by the product's id, as its place in the list is not known beforehand.
        int second = -1;
        for (int i = 0; i < model->produitsRapproches().size(); ++i)
            if (model->produitsRapproches().at(i).wooID == 104)
                second = i;
        model->toggleProductRowIgnored(second);
        QVERIFY(loaded.wait(10000));
        // Neither row may keep the mark: an excluded row no longer competes for the code, so the
        // remaining one has it to itself.
        for (int i = 0; i < model->produitsRapproches().size(); ++i)
            QVERIFY(!model->rowsModel()->index(i).data(ProductCorrespondancesModel::ConflictRole).toBool());
        QVERIFY(!model->rapprochementMessage().contains(QStringLiteral("visé(s) par plusieurs")));
    }
};

// Provides the main() with the application object, whose event loop the spies need. The .moc file
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestImportViewProduitsModel)
#include "tst_import_view_produits_model.moc"
