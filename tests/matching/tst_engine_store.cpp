/*
 * Runs the product and client matchers against an SQLite file in a temporary directory and checks
 * the rows and console lines they leave. The helpers in the unnamed namespace write the source
 * rows and exclusions and read the matches back with plain SQL. A test fills the fresh store built
 * by init(), calls matchProducts() or matchClients(), then compares the stored matches, sorted by
 * shop-side id, with fixed values or with the reference matcher. The active shop list is set
 * through store_test rather than through the store object, so init() sets it again before each
 * test.
 */
#include "matching/client_matching.h"
#include "matching/product_matching.h"
#include "platform/console.h"
#include "platform/published_progress.h"
#include "platform/run.h"
#include "random_catalogue.h"
#include "reference_matcher.h"
#include "store/database_manager.h"
#include "store/store_test_support.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The row is tied to one shop by storeID, so a test can hold products of several shops side by
// side. An absent code goes in through the optional in p.code.
void addShopProduct(DatabaseManager &store, const QString &storeID, const MatchingProduct &p)
{
    // The access object is declared before the statement, so the statement is destroyed first and
    // does not outlive the handle it was prepared on. The other helpers keep the same order.
    auto access = store.file().access();
    sqlite::Statement s(*access.db(),
                        QStringLiteral("INSERT INTO produits_woocommerce (store_id, id, nom, code, prix, "
                                       "stockqte, description) VALUES (?1, ?2, ?3, ?4, ?5, 0, NULL)"));
    s.bind(1, storeID).bind(2, p.id).bind(3, p.nom).bind(4, p.code).bind(5, p.prix);
    s.run();
}

// Cogilog rows are written without a shop id: one copy of the Cogilog catalogue serves all shops,
// while exclusions and matches belong to a single shop.
void addCogilogProduct(DatabaseManager &store, const MatchingProduct &p)
{
    auto access = store.file().access();
    sqlite::Statement s(*access.db(),
                        QStringLiteral("INSERT INTO produits_cogilog (id, nom, code, id_gtprod, prix, "
                                       "stockqte, description) VALUES (?1, ?2, ?3, NULL, ?4, 0, NULL)"));
    s.bind(1, p.id).bind(2, p.nom).bind(3, p.code).bind(4, p.prix);
    s.run();
}

// Serves both exclusion tables. OR IGNORE turns a row that breaks a uniqueness constraint into a
// no-op instead of an error, so a generated list can be inserted as it is.
void addExclusion(DatabaseManager &store, const QString &table, const QString &storeID, const MatchPair &pair)
{
    auto access = store.file().access();
    // The shop-side column has a different name in the client and product tables, so it is derived
    // from the table name: clients_rapproches_ignores gives id_woocommerce,
    // produits_rapproches_ignores gives id_woo.
    const QString column =
        table.startsWith(QLatin1String("clients")) ? QStringLiteral("id_woocommerce") : QStringLiteral("id_woo");
    // SQLite cannot bind table or column names, so these two are substituted into the text while
    // the ids stay bound. The name becomes part of the SQL, which is why callers pass literals.
    sqlite::Statement s(*access.db(),
                        QStringLiteral("INSERT OR IGNORE INTO %1 (store_id, %2, id_cogilog) VALUES "
                                       "(?1, ?2, ?3)")
                            .arg(table, column));
    s.bind(1, storeID).bind(2, pair.wooID).bind(3, pair.cogilogID);
    s.run();
}

// storeID is used for clients_woocommerce alone, and callers pass {} for Cogilog clients. A table
// name other than clients_woocommerce ends up in the Cogilog branch.
void addClient(DatabaseManager &store, const QString &table, const QString &storeID, const MatchingClient &c)
{
    auto access = store.file().access();
    if (table == QLatin1String("clients_woocommerce")) {
        sqlite::Statement s(*access.db(),
                            QStringLiteral("INSERT INTO clients_woocommerce (store_id, id, nom, email, "
                                           "telephone, adresse) VALUES (?1, ?2, ?3, ?4, ?5, NULL)"));
        s.bind(1, storeID).bind(2, c.id).bind(3, c.nom).bind(4, c.email).bind(5, c.telephone);
        s.run();
    } else {
        sqlite::Statement s(*access.db(),
                            QStringLiteral("INSERT INTO clients_cogilog (id, nom, email, telephone, "
                                           "adresse, code) VALUES (?1, ?2, ?3, ?4, NULL, ?5)"));
        // The client code is built from the id, so distinct ids give distinct codes: client 5 gets
        // C5.
        s.bind(1, c.id).bind(2, c.nom).bind(3, c.email).bind(4, c.telephone).bind(5, QStringLiteral("C%1").arg(c.id));
        s.run();
    }
}

// Returns one shop's matches by ascending shop product id, whatever order they were written in, so
// tests can check rows by position and compare whole lists.
QList<PendingProductMatch> storedProductMatches(DatabaseManager &store, const QString &storeID)
{
    QList<PendingProductMatch> rows;
    auto access = store.file().access();
    sqlite::Statement s(*access.db(),
                        QStringLiteral("SELECT id_woo, nom_woo, code_woo, prix_woo, id_cogilog, "
                                       "nom_cogilog, code_cogilog, prix_cogilog FROM produits_rapproches "
                                       "WHERE store_id = ?1 ORDER BY id_woo"));
    s.bind(1, storeID);
    while (s.step()) {
        // Column indexes start at 0 here, while the bind positions above start at 1. The two codes
        // are read as optionals, so a NULL code comes back as an empty optional.
        rows.append(PendingProductMatch{{s.int64(0), s.text(1), s.optionalText(2), s.real(3)},
                                        {s.int64(4), s.text(5), s.optionalText(6), s.real(7)}});
    }
    return rows;
}

// A client match is stored as ids alone, whereas a product match also holds the name, code and
// price of both sides. A client test can therefore recognise an old row just by the Cogilog id it
// points to.
QList<MatchPair> storedClientMatches(DatabaseManager &store, const QString &storeID)
{
    QList<MatchPair> rows;
    auto access = store.file().access();
    sqlite::Statement s(*access.db(),
                        QStringLiteral("SELECT id_woocommerce, id_cogilog FROM clients_rapproches WHERE "
                                       "store_id = ?1 ORDER BY id_woocommerce"));
    s.bind(1, storeID);
    while (s.step())
        rows.append({s.int64(0), s.int64(1)});
    return rows;
}

} // namespace

// Qt Test finds the private slots by itself and calls init() before and cleanup() after each test
// function, and around each data row. The slot ending in _data supplies the rows of the test with
// the same name and does not run as a test.
class TestEngineStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void productsWithoutStoreOrShop();
    void productMatchingRun();
    void productRowsEqualTheReference();
    void emptyCatalogues();
    void clientsWithoutShop();
    void clientMatchingRun();
    void emptyKeysMatchNothing();
    void clientRowsEqualTheReference();
    void aFailedWriteKeepsTheEarlierMatches_data();
    void canonicallyEquivalentKeysMatch();
    void aFailedWriteKeepsTheEarlierMatches();

private:
    // Declared before m_store, so that plain member destruction, which goes in reverse order, also
    // closes the store before the directory is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseManager> m_store;
    // Some tests insert rows with raw SQL that spells the shop id as 's1', so the id given in
    // init() must stay the same.
    WooStoreConfiguration m_shop;
};

// Besides Qt Test, the two reference tests call this directly to get an empty store for each seed.
void TestEngineStore::init()
{
    // The directory has to exist before the store opens its file inside it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = store_test::openStore(m_dir->filePath(QStringLiteral("tavelin.sqlite")));
    QVERIFY(m_store->isOpen());
    m_shop = store_test::shop(QStringLiteral("s1"));
    // With this namespace the code fil_12 designates shop product 12, and fil_ may also precede a
    // shop product's own code. Several expected matches depend on the prefix.
    m_shop.codeNamespace = QStringLiteral("fil");
    // Makes m_shop the active shop for the calls that pass no shop of their own.
    store_test::setShops({m_shop});
}

void TestEngineStore::cleanup()
{
    // The store goes first: its database file lies in the temporary directory, and some platforms
    // refuse to delete a file that is still open.
    m_store.reset();
    m_dir.reset();
}

// Checks the two preconditions of a product run separately, each with its own message and nothing
// else printed.
void TestEngineStore::productsWithoutStoreOrShop()
{
    // The shop set by init() is still active here, so the unavailable store alone accounts for the
    // first message.
    DatabaseManager closed{QString()};
    console::Capture lines;
    matchProducts(closed);
    QCOMPARE(lines.lines(), QStringList{QStringLiteral("❌ Erreur : Base SQLite non disponible")});
    lines.clear();
    // Now the store is open and the shop list is empty, which isolates the second message.
    store_test::setShops({});
    matchProducts(*m_store);
    QCOMPARE(lines.lines(),
             QStringList{QStringLiteral("❌ Impossible d'effectuer le rapprochement produits sans boutique active.")});
}

// One run covers a match by name, a match by namespaced id, an excluded code match that falls back
// to names, and a product without a new match whose earlier row must survive.
void TestEngineStore::productMatchingRun()
{
    addCogilogProduct(*m_store, {1, QStringLiteral("PLA Noir 1.75mm 1kg"), QStringLiteral("A-1"), 20});
    addCogilogProduct(*m_store, {2, QStringLiteral("PETG Bleu 1.75mm 1kg"), QStringLiteral("fil_12"), 25});
    addCogilogProduct(*m_store, {3, QStringLiteral("PETG Bleu 1.75mm 1kg"), QStringLiteral("B-2"), 26});
    // No code here, so the name has to pair it with Cogilog 1, despite the extra word, the
    // different case and the decimal comma.
    addShopProduct(*m_store, m_shop.id, {10, QStringLiteral("Filament PLA noir 1,75mm"), std::nullopt, 21});
    // Neither the name nor the code x leads anywhere. The namespace and the id 12 form fil_12, the
    // code of Cogilog 2, which makes this the one exact match of the run.
    addShopProduct(*m_store, m_shop.id, {12, QStringLiteral("Bobine"), QStringLiteral("x"), 9});
    // The code equals A-1 once the surrounding blanks and the case are set aside.
    addShopProduct(*m_store, m_shop.id, {13, QStringLiteral("PETG bleu 1.75mm 1kg"), QStringLiteral(" a-1 "), 30});
    addShopProduct(*m_store, m_shop.id, {14, QStringLiteral("ABS Rouge"), std::nullopt, 5});
    // 13 carries the code of product 1, but that pair is excluded: the names decide.
    addExclusion(*m_store, QStringLiteral("produits_rapproches_ignores"), m_shop.id, {13, 1});
    // An earlier match of 14 survives: nothing better is found for it.
    store_test::exec(*m_store,
                     QStringLiteral("INSERT INTO produits_rapproches VALUES ('s1', 14, 'ABS Rouge', NULL, "
                                    "5, 1, 'PLA Noir 1.75mm 1kg', 'A-1', 20)"));

    console::Capture lines;
    // Run as the screen runs it: on the run's thread, its progress shown as
    // the store's published progress.
    Run run;
    PublishedProgress published;
    // Attached before the start, so the progress and step read further down come from this run.
    published.publishRun(run);
    run.start<void>([this](const RunContext &context) { matchProducts(*m_store, std::nullopt, context); }, {});
    // The wait keeps processing events until the run has ended. The console lines and the table
    // must not be read earlier, since the run's thread is still producing them.
    QTRY_VERIFY(!run.isRunning());
    // Three matches but a single exact line: 10 and 13 are paired by name, which prints no line of
    // its own.
    QCOMPARE(lines.lines(),
             (QStringList{QStringLiteral("🔍 Début du rapprochement des produits..."),
                          QStringLiteral("📊 Nombre de produits WooCommerce à rapprocher : 4"),
                          QStringLiteral("📊 Nombre de produits Cogilog à comparer : 3"),
                          QStringLiteral("✅ Correspondance exacte trouvée : WooCommerce 12 ↔ Cogilog 2 (Code: fil_12)"),
                          QStringLiteral("✅ Nombre de correspondances trouvées avant insertion : 3"),
                          QStringLiteral("✅ Rapprochement des produits terminé. 3 correspondances trouvées.")}));
    const QList<PendingProductMatch> rows = storedProductMatches(*m_store, m_shop.id);
    // Three rows from this run plus the earlier row of 14, which a run that first emptied the
    // table would have lost.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).woo.id, 10);
    QCOMPARE(rows.at(0).cogilog.id, 1);
    // The shop product's own code x is stored, not the code fil_12 that produced the match.
    QCOMPARE(rows.at(1).woo.code, std::optional<QString>(QStringLiteral("x")));
    QCOMPARE(rows.at(1).cogilog.id, 2);
    // Price does not break the tie: 26 for Cogilog 3 is nearer to 30 than the 25 of Cogilog 2, yet
    // 2 is taken. It is also already matched to 12, so one Cogilog product can serve several shop
    // products.
    QCOMPARE(rows.at(2).woo.id, 13);
    QCOMPARE(rows.at(2).cogilog.id, 2); // equal best scores: the lower id
    QCOMPARE(rows.at(3).woo.id, 14);
    QCOMPARE(rows.at(3).cogilog.id, 1);
    QCOMPARE(rows.at(3).woo.code, std::optional<QString>());
    QCOMPARE(published.progress(), 1.0);
    QCOMPARE(published.currentStep(), QStringLiteral("✅ Rapprochement terminé !"));

    // A second run writes the same rows again.
    matchProducts(*m_store);
    // Comparing whole rows also catches duplicates: a run that added its rows beside the old ones
    // would return more than four.
    QCOMPARE(storedProductMatches(*m_store, m_shop.id), rows);
}

// Checks the whole path from stored catalogues to stored matches against the reference matcher, on
// eight generated catalogues.
void TestEngineStore::productRowsEqualTheReference()
{
    for (quint32 seed = 1; seed <= 8; ++seed) {
        // Each seed needs an empty store, because leftover products, exclusions or matches would
        // change the result. The last store is left for Qt Test's own cleanup() call.
        cleanup();
        init();
        // Seeding with the loop counter makes the catalogue reproducible from the seed.
        QRandomGenerator random(seed);
        const catalogue::Products p = catalogue::randomProducts(random, 30, 40, m_shop);
        for (const MatchingProduct &c : p.cogilog)
            addCogilogProduct(*m_store, c);
        for (const MatchingProduct &w : p.shop)
            addShopProduct(*m_store, m_shop.id, w);
        for (const MatchPair &e : p.excluded)
            addExclusion(*m_store, QStringLiteral("produits_rapproches_ignores"), m_shop.id, e);
        // Exclusions of another shop are not this shop's.
        for (const MatchingProduct &w : p.shop)
            addExclusion(*m_store, QStringLiteral("produits_rapproches_ignores"), QStringLiteral("other"),
                         {w.id, p.cogilog.isEmpty() ? 0 : p.cogilog.first().id});
        console::Capture quiet;
        // The reference gets the shop products as the store returns them, in that order, so both
        // matchers work from the same sequence.
        QList<MatchingProduct> shopInStoreOrder;
        const auto storedShop = m_store->readProduitsWoo(m_shop.id);
        QVERIFY(storedShop);
        for (const StoredProduitWoo &w : *storedShop)
            shopInStoreOrder.append({w.id, w.nom, w.code, w.prix});
        QList<PendingProductMatch> expected =
            reference::matchProducts(m_shop, shopInStoreOrder, p.cogilog, p.excluded).matches;
        matchProducts(*m_store, m_shop);
        // The reference lists matches in its own order, while the table is read by shop id. The
        // store held no earlier match, so the sorted list is the full expected content.
        std::sort(expected.begin(), expected.end(),
                  [](const PendingProductMatch &a, const PendingProductMatch &b) { return a.woo.id < b.woo.id; });
        QCOMPARE(storedProductMatches(*m_store, m_shop.id), expected);
    }
}

// An empty run must still finish normally, and the match finder must cope with one side being
// empty.
void TestEngineStore::emptyCatalogues()
{
    console::Capture lines;
    Run run;
    PublishedProgress published;
    published.publishRun(run);
    run.start<void>([this](const RunContext &context) { matchProducts(*m_store, m_shop, context); }, {});
    QTRY_VERIFY(!run.isRunning());
    QCOMPARE(lines.lines().at(1), QStringLiteral("📊 Nombre de produits WooCommerce à rapprocher : 0"));
    QCOMPARE(lines.lines().at(2), QStringLiteral("📊 Nombre de produits Cogilog à comparer : 0"));
    QCOMPARE(lines.lines().last(), QStringLiteral("✅ Rapprochement des produits terminé. 0 correspondances trouvées."));
    // Progress reaches 1.0 although there was no pair to compare, so a progress display does not
    // stay stuck.
    QCOMPARE(published.progress(), 1.0);

    // Shop products but no Cogilog product: no progress update at all.
    addShopProduct(*m_store, m_shop.id, {1, QStringLiteral("PLA"), std::nullopt, 1});
    QList<qint64> updates;
    // Called without the store, to observe the callback directly. One shop product against no
    // Cogilog product makes 1 × 0 = 0 pairs, so there is no step to report.
    const QList<PendingProductMatch> found =
        findProductMatches(m_shop, {{1, QStringLiteral("PLA"), std::nullopt, 1}}, {}, {},
                           [&updates](qint64 count, qint64) { updates.append(count); });
    QVERIFY(found.isEmpty());
    QVERIFY(updates.isEmpty());
}

// Without an active shop a client run prints one error line. With a shop but a closed store it
// prints nothing, unlike a product run, which reports the unavailable store.
void TestEngineStore::clientsWithoutShop()
{
    store_test::setShops({});
    console::Capture lines;
    matchClients(*m_store);
    QCOMPARE(lines.lines(),
             QStringList{QStringLiteral("❌ Impossible d'effectuer le rapprochement clients sans boutique active.")});
    lines.clear();
    DatabaseManager closed{QString()};
    // The shop is passed explicitly because the active list is still empty. Without it the call
    // could stop at the missing shop and not reach the closed store.
    matchClients(closed, m_shop);
    QVERIFY(lines.lines().isEmpty());
}

// Each shop client is paired by a different route: 100 by e-mail, 101 by phone, 102 and 103 by
// name.
void TestEngineStore::clientMatchingRun()
{
    addClient(*m_store, QStringLiteral("clients_cogilog"), {},
              {1, QStringLiteral("Jean Martin"), QStringLiteral("jean@example.fr"), std::nullopt});
    addClient(*m_store, QStringLiteral("clients_cogilog"), {},
              {2, QStringLiteral("Jean Martin"), QStringLiteral("jean@example.fr"), QStringLiteral("06 11")});
    // The digits 33622 differ from the 0622 of shop client 102, and no phone match is printed for
    // it below, so the folded name is what pairs them.
    addClient(*m_store, QStringLiteral("clients_cogilog"), {},
              {3, QString::fromUtf8("Hélène Dubois"), std::nullopt, QStringLiteral("+33 6 22")});
    addClient(*m_store, QStringLiteral("clients_cogilog"), {},
              {4, QStringLiteral("Bernard"), std::nullopt, std::nullopt});
    const QString w = QStringLiteral("clients_woocommerce");
    addClient(*m_store, w, m_shop.id, {100, QStringLiteral("x"), QStringLiteral("jean@example.fr"), std::nullopt});
    // The capitals in JEAN keep the e-mail from matching, so the search moves on to the phone,
    // where 06-11 and 06 11 have the same digits.
    addClient(*m_store, w, m_shop.id,
              {101, QStringLiteral("x"), QStringLiteral("JEAN@example.fr"), QStringLiteral("06-11")});
    addClient(*m_store, w, m_shop.id, {102, QStringLiteral("helene dubois"), std::nullopt, QStringLiteral("06 22")});
    addClient(*m_store, w, m_shop.id, {103, QStringLiteral("Bernard"), std::nullopt, std::nullopt});
    // Cogilog 1 and 2 share the e-mail. With the pair 100 and 1 excluded, the search has to go on
    // to client 2 instead of giving up at the first hit.
    addExclusion(*m_store, QStringLiteral("clients_rapproches_ignores"), m_shop.id, {100, 1});

    console::Capture lines;
    matchClients(*m_store);
    // Matches by e-mail and by name leave no line, so 100, 102 and 103 do not appear here.
    QCOMPARE(lines.lines(),
             (QStringList{QStringLiteral("❌ Aucune correspondance par email pour JEAN@example.fr"),
                          QStringLiteral("✅ Correspondance trouvée par téléphone : WooCommerce 101 ↔ Cogilog 2"),
                          QStringLiteral("✅ Rapprochement terminé.")}));
    // Cogilog client 2 appears twice: a client already matched stays available to other shop
    // clients.
    QCOMPARE(storedClientMatches(*m_store, m_shop.id), (QList<MatchPair>{{100, 2}, {101, 2}, {102, 3}, {103, 4}}));
}

// Runs the test below once for products and once for clients, each time on a fresh store.
void TestEngineStore::aFailedWriteKeepsTheEarlierMatches_data()
{
    QTest::addColumn<bool>("products");
    QTest::newRow("products") << true;
    QTest::newRow("clients") << false;
}

// A run's matches are written in one transaction: when one row is refused,
// none of the new rows stay and the earlier ones are intact.
void TestEngineStore::aFailedWriteKeepsTheEarlierMatches()
{
    QFETCH(bool, products);
    const QString table = products ? QStringLiteral("produits_rapproches") : QStringLiteral("clients_rapproches");
    const QString wooColumn = products ? QStringLiteral("id_woo") : QStringLiteral("id_woocommerce");
    // In both branches shop id 10 has an earlier match with Cogilog 2, while the new run would
    // pair 10 with 1 and 11 with 2. A leftover new row for 10 is therefore visible in the result.
    if (products) {
        addCogilogProduct(*m_store, {1, QStringLiteral("PLA Noir 1.75mm 1kg"), QStringLiteral("A-1"), 20});
        addCogilogProduct(*m_store, {2, QStringLiteral("PETG Bleu 1.75mm 1kg"), QStringLiteral("B-2"), 25});
        addShopProduct(*m_store, m_shop.id, {10, QStringLiteral("PLA noir 1,75mm 1kg"), std::nullopt, 21});
        addShopProduct(*m_store, m_shop.id, {11, QStringLiteral("PETG bleu 1.75mm 1kg"), std::nullopt, 26});
        store_test::exec(*m_store,
                         QStringLiteral("INSERT INTO produits_rapproches VALUES ('s1', 10, 'Ancien', NULL, "
                                        "1, 2, 'PETG Bleu 1.75mm 1kg', 'B-2', 25)"));
    } else {
        addClient(*m_store, QStringLiteral("clients_cogilog"), {},
                  {1, QStringLiteral("Jean Martin"), QStringLiteral("jean@example.fr"), std::nullopt});
        addClient(*m_store, QStringLiteral("clients_cogilog"), {},
                  {2, QStringLiteral("Anne Petit"), QStringLiteral("anne@example.fr"), std::nullopt});
        const QString w = QStringLiteral("clients_woocommerce");
        addClient(*m_store, w, m_shop.id, {10, QStringLiteral("x"), QStringLiteral("jean@example.fr"), std::nullopt});
        addClient(*m_store, w, m_shop.id, {11, QStringLiteral("y"), QStringLiteral("anne@example.fr"), std::nullopt});
        store_test::exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('s1', 10, 2)"));
    }
    // The second new row is refused.
    store_test::exec(*m_store,
                     QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN NEW.%2 = 11 "
                                    "BEGIN SELECT RAISE(ABORT, 'refusé'); END")
                         .arg(table, wooColumn));
    console::Capture lines;
    if (products)
        matchProducts(*m_store);
    else
        matchClients(*m_store);
    // The database's own message must reach the console. On failure the captured lines are printed
    // to show what was reported instead.
    QVERIFY2(lines.contains(QStringLiteral("refusé")), qPrintable(lines.lines().join(QLatin1Char('\n'))));
    if (products) {
        const QList<PendingProductMatch> rows = storedProductMatches(*m_store, m_shop.id);
        // RAISE(ABORT) undoes just the refused statement and leaves earlier ones in the
        // transaction, so a single old row here shows that the whole transaction was rolled back.
        QCOMPARE(rows.size(), 1);
        // The name Ancien exists in the earlier row alone; a new row would hold "PLA noir 1,75mm
        // 1kg".
        QCOMPARE(rows.first().woo.nom, QStringLiteral("Ancien"));
        QCOMPARE(rows.first().cogilog.id, 2);
    } else {
        QCOMPARE(storedClientMatches(*m_store, m_shop.id), (QList<MatchPair>{{10, 2}}));
    }
}

// A code or an e-mail typed with a combining accent is the same text as its
// precomposed form.
void TestEngineStore::canonicallyEquivalentKeysMatch()
{
    const QString precomposed = QString::fromUtf8("CAF\u00C9-1");
    const QString decomposed = QString::fromUtf8("CAFE\u0301-1");
    // The strings differ as stored, 6 UTF-16 units against 7, so a plain comparison would not pair
    // them and the matchers have to normalise.
    QVERIFY(precomposed != decomposed);
    // The names have nothing in common, which leaves the code as the link: fil_ plus the shop
    // code, with the accent written in the other form.
    addCogilogProduct(*m_store, {1, QStringLiteral("Autre chose"), QStringLiteral("fil_") + precomposed, 20});
    addShopProduct(*m_store, m_shop.id, {10, QStringLiteral("Produit sans rapport"), decomposed, 21});
    const QString email = QString::fromUtf8("zo\u00E9@exemple.fr");
    const QString emailDecomposed = QString::fromUtf8("zoe\u0301@exemple.fr");
    // Here too the names differ, so the e-mail has to make the match.
    addClient(*m_store, QStringLiteral("clients_cogilog"), {}, {5, QStringLiteral("Zoé Martin"), email, std::nullopt});
    addClient(*m_store, QStringLiteral("clients_woocommerce"), m_shop.id,
              {50, QStringLiteral("Quelqu'un"), emailDecomposed, std::nullopt});
    console::Capture lines;
    matchProducts(*m_store);
    matchClients(*m_store);
    const QList<PendingProductMatch> products = storedProductMatches(*m_store, m_shop.id);
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first().cogilog.id, 1);
    QVERIFY(lines.contains(QStringLiteral("Correspondance exacte trouvée : WooCommerce 10")));
    QCOMPARE(storedClientMatches(*m_store, m_shop.id), (QList<MatchPair>{{50, 5}}));
}

// The names are chosen to be unlike one another, so a stored match could only come from the blank
// e-mails or the digitless phones.
void TestEngineStore::emptyKeysMatchNothing()
{
    // A blank e-mail and a phone without digits used to pair every such
    // customer with the first Cogilog client carrying the same empty key.
    addClient(*m_store, QStringLiteral("clients_cogilog"), {}, {1, QStringLiteral("Zzz"), QString(), QString()});
    addClient(*m_store, QStringLiteral("clients_cogilog"), {},
              {2, QStringLiteral("Autre"), QStringLiteral(" "), QStringLiteral("n/a")});
    const QString w = QStringLiteral("clients_woocommerce");
    addClient(*m_store, w, m_shop.id, {10, QStringLiteral("Jean Martin"), QString(), QString()});
    addClient(*m_store, w, m_shop.id, {11, QStringLiteral("Paul Petit"), QStringLiteral(" "), QStringLiteral("-")});
    console::Capture lines;
    matchClients(*m_store);
    // There is no "Aucune correspondance par email" line either: a blank e-mail is skipped, not
    // looked up and reported as missing.
    QCOMPARE(lines.lines(), QStringList{QStringLiteral("✅ Rapprochement terminé.")});
    QVERIFY(storedClientMatches(*m_store, m_shop.id).isEmpty());
}

// The client counterpart of the product comparison, with earlier matches already in the table
// before the run.
void TestEngineStore::clientRowsEqualTheReference()
{
    for (quint32 seed = 1; seed <= 8; ++seed) {
        cleanup();
        init();
        QRandomGenerator random(seed);
        const catalogue::Clients c = catalogue::randomClients(random, 30, 40);
        for (const MatchingClient &x : c.cogilog)
            addClient(*m_store, QStringLiteral("clients_cogilog"), {}, x);
        for (const MatchingClient &x : c.shop)
            addClient(*m_store, QStringLiteral("clients_woocommerce"), m_shop.id, x);
        for (const MatchPair &e : c.excluded)
            addExclusion(*m_store, QStringLiteral("clients_rapproches_ignores"), m_shop.id, e);
        for (auto it = c.existing.cbegin(); it != c.existing.cend(); ++it) {
            store_test::exec(*m_store,
                             QStringLiteral("INSERT OR REPLACE INTO clients_rapproches VALUES ('s1', %1, %2)")
                                 .arg(it.key())
                                 .arg(it.value()));
        }
        console::Capture quiet;
        // The table should end up as the earlier matches overlaid with the new ones: insert()
        // replaces the value of an id already present and leaves the other ids alone.
        QHash<qint64, qint64> stored = c.existing;
        for (const MatchPair &m : reference::matchClients(c.shop, c.cogilog, c.excluded, c.existing))
            stored.insert(m.wooID, m.cogilogID);
        QList<MatchPair> expected;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            expected.append({it.key(), it.value()});
        // QHash iterates in no defined order, so the list is sorted the way the table is read.
        std::sort(expected.begin(), expected.end(),
                  [](const MatchPair &a, const MatchPair &b) { return a.wooID < b.wooID; });
        matchClients(*m_store, m_shop);
        QCOMPARE(storedClientMatches(*m_store, m_shop.id), expected);
    }
}

// The guiless main creates a QCoreApplication, enough for the event processing in QTRY_VERIFY. The
// .moc include is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestEngineStore)
#include "tst_engine_store.moc"
