/*
 * Checks, against a real SQLite file, how stored matches between shop items and Cogilog records
 * become rows holding a current code, a target code and the names of the linked shops. Most tests
 * insert raw table rows, call a fetch, export or assessment function and compare the result with
 * the captured console lines. A new database and the same two shops are set up before each test,
 * so a test may empty the shop list or change tables freely. Target codes and the sort order are
 * also tested by themselves, with values built in memory.
 */
#include "matching/correspondence_rows.h"
#include "matching/creation_assessment.h"
#include "platform/console.h"
#include "records/guest_keys.h"
#include "records/woo_customer.h"
#include "store/database_manager.h"
#include "store/store_test_support.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>

namespace {

// Adds to the common test shop the two settings that decide the form of a target code: the
// namespace put before it, and the legacy flag that leaves it bare.
WooStoreConfiguration namedShop(const QString &id, const QString &url, const QString &ns = QString(),
                                bool legacy = false)
{
    WooStoreConfiguration s = store_test::shop(id, url);
    s.codeNamespace = ns;
    s.usesLegacyIdentifiers = legacy;
    return s;
}

void exec(DatabaseManager &store, const QString &sql)
{
    store_test::exec(store, sql);
}

// Fills the ids and names alone, which is what the sorting test varies. Codes, linked shops and
// the ignored flag stay as constructed.
ProductCorrespondanceRow productRow(const QString &storeID, qint64 wooID, const QString &wooNom, qint64 cogilogID,
                                    const QString &cogilogNom)
{
    ProductCorrespondanceRow r;
    r.storeID = storeID;
    r.wooID = wooID;
    r.wooNom = wooNom;
    r.cogilogID = cogilogID;
    r.cogilogNom = cogilogNom;
    return r;
}

// Reduces rows to their joined ids, such as "sa-42-8" for shop, shop product and Cogilog record,
// so that one comparison checks both content and order.
QStringList ids(const QList<ProductCorrespondanceRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out.append(r.id());
    return out;
}

} // namespace

class TestCorrespondenceRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void targetCodes_data();
    void targetCodes();
    void productRows();
    void productSortingIsTotal();
    void productExportRefusals();
    void directMatch();
    void clientRows();
    void guestTargetCodeFollowsTheInvoiceKey();
    void clientExport();
    void assessmentAgainstTheStore();

private:
    // Held by pointer so that init can build a new folder and database for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseManager> m_store;
    // Shop a wants codes such as alpha_42, while the legacy shop b wants the bare 42. The same
    // stored code can therefore be aligned in one shop and still to be changed in the other.
    WooStoreConfiguration m_a;
    WooStoreConfiguration m_b;
};

void TestCorrespondenceRows::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The exports tested here write into the Documents folder, so it has to exist first. mkpath
    // also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
}

void TestCorrespondenceRows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = store_test::openStore(m_dir->filePath(QStringLiteral("tavelin.sqlite")));
    QVERIFY(m_store->isOpen());
    m_a = namedShop(QStringLiteral("sa"), QStringLiteral("https://alpha.example"), QStringLiteral("alpha"));
    m_b = namedShop(QStringLiteral("sb"), QStringLiteral("https://beta.example"), QString(), true);
    // The configured list matters even where a test passes a single shop: the names of the other
    // shops linked to a record are looked up in it.
    store_test::setShops({m_a, m_b});
}

void TestCorrespondenceRows::cleanup()
{
    // The store goes before its folder, so that the database file is closed when the folder is
    // deleted.
    m_store.reset();
    m_dir.reset();
}

void TestCorrespondenceRows::targetCodes_data()
{
    QTest::addColumn<bool>("legacy");
    // An optional tells a product without any SKU from one whose SKU is blank. Both end up with
    // the id, but they reach the function as different values.
    QTest::addColumn<std::optional<QString>>("sku");
    QTest::addColumn<bool>("useSKU");
    QTest::addColumn<QString>("expected");
    // The outer space and tab must be trimmed, leaving AB-12.
    const std::optional<QString> messy(QStringLiteral(" AB-12\t"));
    QTest::newRow("id") << false << messy << false << QStringLiteral("boutique1_42");
    QTest::newRow("sku") << false << messy << true << QStringLiteral("boutique1_AB-12");
    // The shop keeps its namespace in the legacy rows too, which shows that the flag wins over it.
    QTest::newRow("legacy id") << true << messy << false << QStringLiteral("42");
    QTest::newRow("legacy sku") << true << messy << true << QStringLiteral("AB-12");
    // A SKU that is empty once trimmed falls back to the id; otherwise the code would be the
    // prefix with nothing after it.
    QTest::newRow("blank sku") << false << std::optional<QString>(QStringLiteral(" \t")) << true
                               << QStringLiteral("boutique1_42");
    QTest::newRow("no sku") << false << std::optional<QString>() << true << QStringLiteral("boutique1_42");
    // A tab inside the SKU cannot be trimmed away and becomes a space, because the exported file
    // uses tabs to separate its fields.
    QTest::newRow("inner tab") << false << std::optional<QString>(QStringLiteral("A\tB")) << true
                               << QStringLiteral("boutique1_A B");
}

void TestCorrespondenceRows::targetCodes()
{
    QFETCH(bool, legacy);
    QFETCH(std::optional<QString>, sku);
    QFETCH(bool, useSKU);
    QFETCH(QString, expected);
    const WooStoreConfiguration s =
        namedShop(QStringLiteral("x"), QStringLiteral("https://x.example"), QStringLiteral("boutique1"), legacy);
    QCOMPARE(productTargetCode(s, 42, sku, useSKU), expected);
}

// A row is returned when there is something to change or to know: its code differs from the
// target, its Cogilog record is shared between shops, or the match is excluded. An aligned match
// with none of these is left out.
void TestCorrespondenceRows::productRows()
{
    // Shop b (legacy): 42 aligned and alone, left out. Shop a: 42 -> alpha_42.
    exec(*m_store,
         QStringLiteral("INSERT INTO produits_rapproches VALUES ('sb', 42, 'w42', NULL, 1, 7, 'c7', '42', 1)"));
    // The second value is the shop product id, the sixth the Cogilog id and the eighth the current
    // code. The code 42 that suits the legacy shop is not yet right here.
    exec(*m_store,
         QStringLiteral("INSERT INTO produits_rapproches VALUES ('sa', 42, 'w42', NULL, 1, 8, 'c8', '42', 1)"));
    // Cogilog 9 is matched in both shops: returned even though aligned.
    exec(*m_store,
         QStringLiteral("INSERT INTO produits_rapproches VALUES ('sa', 5, 'w5', NULL, 1, 9, 'c9', 'alpha_5', 1)"));
    exec(*m_store, QStringLiteral("INSERT INTO produits_rapproches VALUES ('sb', 6, 'w6', NULL, 1, 9, 'c9', 'X', 1)"));
    // An excluded aligned match: returned, not counted as a link.
    exec(*m_store,
         QStringLiteral("INSERT INTO produits_rapproches VALUES ('sa', 3, 'w3', 'S', 1, 4, 'c4', 'alpha_3', 1)"));
    // An exclusion is stored apart from the match, under the same shop, shop product and Cogilog
    // ids, so the match itself stays in its table.
    exec(*m_store, QStringLiteral("INSERT INTO produits_rapproches_ignores VALUES ('sa', 3, 4)"));

    console::Capture lines;
    QVERIFY(fetchProductCorrespondanceRows(*m_store, m_b, false).size() == 1); // only the shared one
    QCOMPARE(lines.lines().last(), QStringLiteral("✅ 1 produits rapprochés récupérés."));
    const QList<ProductCorrespondanceRow> rows = fetchProductCorrespondanceRows(*m_store, m_a, false);
    // The rows were inserted as 42, 5 and 3 and come back as 3, 5 and 42, so the order does not
    // depend on insertion.
    QCOMPARE(ids(rows), (QStringList{QStringLiteral("sa-3-4"), QStringLiteral("sa-5-9"), QStringLiteral("sa-42-8")}));
    QVERIFY(rows.at(0).isIgnored);
    // The excluded match was the only link of record 4, so no shop name is left, not even that of
    // the row's own shop.
    QVERIFY(rows.at(0).sharedStoreNames.isEmpty());
    QCOMPARE(rows.at(0).wooCode, std::optional<QString>(QStringLiteral("S")));
    QCOMPARE(rows.at(1).sharedStoreNames,
             (QStringList{QStringLiteral("alpha.example"), QStringLiteral("beta.example")}));
    QCOMPARE(rows.at(2).targetCode, QStringLiteral("alpha_42"));
    QCOMPARE(rows.at(2).currentCode, QStringLiteral("42"));
    QCOMPARE(rows.at(2).sharedStoreNames, QStringList{QStringLiteral("alpha.example")});

    // A shop id no longer configured is shown as the id itself.
    exec(*m_store, QStringLiteral("INSERT INTO produits_rapproches VALUES ('gone', 1, 'w', NULL, 1, 8, 'c8', '', 1)"));
    QCOMPARE(fetchProductCorrespondanceRows(*m_store, m_a, false).at(2).sharedStoreNames,
             (QStringList{QStringLiteral("alpha.example"), QStringLiteral("gone")}));

    lines.clear();
    // Without an open database the fetch returns no rows and prints one error line, where a fetch
    // that works prints a count.
    DatabaseManager closed{QString()};
    QVERIFY(fetchProductCorrespondanceRows(closed, m_a, false).isEmpty());
    QCOMPARE(lines.lines(), QStringList{QStringLiteral("❌ Erreur : Base SQLite non disponible")});
}

// Checks that the order is total: two different rows never compare as equal. Otherwise their
// places could change from one run to the next, since std::sort does not keep ties in order.
void TestCorrespondenceRows::productSortingIsTotal()
{
    const WooStoreConfiguration lower = namedShop(QStringLiteral("s1"), QStringLiteral("https://b.example"));
    // The labels of s2 and s3 differ only by case, so a comparison that ignores case needs a
    // further step to separate these shops.
    const WooStoreConfiguration upper = namedShop(QStringLiteral("s2"), QStringLiteral("https://A.example"));
    const WooStoreConfiguration upperTwin = namedShop(QStringLiteral("s3"), QStringLiteral("https://a.example"));
    const QList<WooStoreConfiguration> shops{lower, upper, upperTwin};
    const auto compare = [&shops](const ProductCorrespondanceRow &a, const ProductCorrespondanceRow &b) {
        return compareProductCorrespondanceRows(a, b, shops);
    };
    QList<ProductCorrespondanceRow> rows{
        productRow(QStringLiteral("s1"), 1, QStringLiteral("z"), 1, QStringLiteral("Beta")),
        productRow(QStringLiteral("s1"), 2, QStringLiteral("a"), 2, QStringLiteral("alpha")),
        productRow(QStringLiteral("s1"), 3, QStringLiteral("B"), 3, QStringLiteral("alpha")),
        productRow(QStringLiteral("s1"), 4, QStringLiteral("b"), 4, QStringLiteral("alpha")),
        productRow(QStringLiteral("s1"), 6, QStringLiteral("b"), 5, QStringLiteral("alpha")),
        productRow(QStringLiteral("s1"), 5, QStringLiteral("b"), 5, QStringLiteral("alpha")),
        productRow(QStringLiteral("s2"), 9, QStringLiteral("x"), 9, QStringLiteral("x")),
        productRow(QStringLiteral("s3"), 9, QStringLiteral("x"), 9, QStringLiteral("x")),
    };
    // Shops come first by label ignoring case, so both a.example shops precede b.example. Within
    // s1, alpha precedes Beta by Cogilog name, then a precedes both spellings of b by shop name.
    // The last two alpha rows share their names and Cogilog id 5, so shop product 5 goes before 6.
    const QStringList expected{QStringLiteral("s2-9-9"), QStringLiteral("s3-9-9"), QStringLiteral("s1-2-2"),
                               QStringLiteral("s1-3-3"), QStringLiteral("s1-4-4"), QStringLiteral("s1-5-5"),
                               QStringLiteral("s1-6-5"), QStringLiteral("s1-1-1")};
    std::mt19937 random(3);
    // Each round starts from another arrangement, so a result that depended on the input order
    // would show up.
    for (int round = 0; round < 30; ++round) {
        std::shuffle(rows.begin(), rows.end(), random);
        QList<ProductCorrespondanceRow> sorted = rows;
        sortProductCorrespondanceRows(sorted, shops);
        QCOMPARE(ids(sorted), expected);
        // The comparison function is exported by itself too, and must give the same order as the
        // ready-made sort.
        std::sort(sorted.begin(), sorted.end(), compare);
        QCOMPARE(ids(sorted), expected);
    }
    for (const auto &a : rows) {
        // No row may come before itself. std::sort requires this, and its behaviour is undefined
        // with a comparison that breaks it.
        QVERIFY(!compare(a, a));
        for (const auto &b : rows) {
            // For two different rows exactly one direction must hold: both false would be a tie,
            // and both true a contradiction.
            if (a.id() != b.id())
                QVERIFY(compare(a, b) != compare(b, a));
        }
    }
}

void TestCorrespondenceRows::productExportRefusals()
{
    console::Capture lines;
    // An empty shop list is refused outright: the count is 0, the console says why and no file
    // appears.
    QCOMPARE(exportProductCorrespondances(*m_store, QStringLiteral("correspondances-produits.txt"), {}, false), 0);
    QCOMPARE(lines.lines(),
             QStringList{
                 QStringLiteral("❌ Impossible d'exporter les correspondances produits sans boutiques configurées.")});
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(!QFile::exists(QDir(documents).filePath(QStringLiteral("correspondances-produits.txt"))));

    exec(*m_store,
         QStringLiteral("INSERT INTO produits_rapproches VALUES ('sa', 5, 'w5', NULL, 1, 9, 'c9', 'OLD', 1)"));
    // This export uses the same file name as the refusal above, so it has to come after the check
    // that the file is absent. The return value is the number of lines written.
    QCOMPARE(exportProductCorrespondances(*m_store, QStringLiteral("correspondances-produits.txt"), {m_a}, false), 1);
    QVERIFY(store_test::readFile(QDir(documents).filePath(QStringLiteral("correspondances-produits.txt")))
                .contains("OLD\talpha_5"));
}

// Follows the creation of a match by hand: first without the Cogilog record, then with it and an
// old exclusion in place, and last without any shop.
void TestCorrespondenceRows::directMatch()
{
    ProduitsWoo product;
    product.id = 77;
    // The decimal comma is deliberate: this price is stored as 0.0 in the match, as the check on
    // prix_woo shows. The name is left unset for the same kind of test.
    product.price = QStringLiteral("12,50");
    product.sku = QStringLiteral("SK-1");
    console::Capture lines;
    QVERIFY(!addDirectProductMatch(*m_store, product, 5, m_a, false));
    QCOMPARE(lines.lines().last(),
             QStringLiteral("❌ Produit Cogilog introuvable pour créer la correspondance directe."));
    // The shop product is saved before the Cogilog record is looked up, so it stays in the store
    // although the match was refused.
    QCOMPARE(m_store->countProduitsWoo(m_a), qint64(1));

    exec(*m_store, QStringLiteral("INSERT INTO produits_cogilog VALUES (5, 'PLA', 'alpha_77', NULL, 9.5, 0, NULL)"));
    // The pair about to be matched was excluded earlier. Matching it by hand must lift that
    // exclusion, or the new row would come back as ignored.
    exec(*m_store, QStringLiteral("INSERT INTO produits_rapproches_ignores VALUES ('sa', 77, 5)"));
    // Shop b is already linked to record 5, so the new match makes it a shared one.
    exec(*m_store, QStringLiteral("INSERT INTO produits_rapproches VALUES ('sb', 1, 'w', NULL, 1, 5, 'PLA', NULL, 1)"));
    const auto row = addDirectProductMatch(*m_store, product, 5, m_a, false);
    QVERIFY(row);
    // A product without a name gets a placeholder, both in the returned row and in the table.
    QCOMPARE(row->wooNom, QStringLiteral("Nom inconnu"));
    QCOMPARE(row->wooCode, std::optional<QString>(QStringLiteral("SK-1")));
    // The codes are already equal. The row is returned all the same, unlike in the fetch, which
    // leaves out an aligned match that is neither shared nor excluded.
    QCOMPARE(row->currentCode, QStringLiteral("alpha_77"));
    QCOMPARE(row->targetCode, QStringLiteral("alpha_77"));
    QVERIFY(!row->isIgnored);
    QCOMPARE(row->sharedStoreNames, (QStringList{QStringLiteral("alpha.example"), QStringLiteral("beta.example")}));
    QCOMPARE(store_test::scalar(*m_store, QStringLiteral("SELECT COUNT(*) FROM produits_rapproches_ignores")), 0);
    // In SQL, joining with a NULL gives NULL, so this one string also shows that none of the three
    // columns was left empty.
    QCOMPARE(store_test::column(*m_store,
                                QStringLiteral("SELECT prix_woo || '|' || nom_woo || '|' || code_woo FROM "
                                               "produits_rapproches WHERE store_id = 'sa'")),
             QStringList{QStringLiteral("0.0|Nom inconnu|SK-1")});

    // With no shop given and none configured there is nothing to attach the match to. The next
    // init puts the two shops back.
    store_test::setShops({});
    lines.clear();
    QVERIFY(!addDirectProductMatch(*m_store, product, 5, std::nullopt, false));
    QCOMPARE(lines.lines(),
             QStringList{QStringLiteral("❌ Impossible d'ajouter une correspondance produit sans boutique active.")});
}

// Goes through the same rules as the product rows, with customers: client 1 is aligned and linked
// to shop a alone, while client 2 is linked to both shops and carries the code that the legacy
// shop expects.
void TestCorrespondenceRows::clientRows()
{
    exec(*m_store, QStringLiteral("INSERT INTO clients_cogilog VALUES (1, 'Martin', NULL, NULL, NULL, 'alpha_42')"));
    exec(*m_store, QStringLiteral("INSERT INTO clients_cogilog VALUES (2, 'Dubois', 'd@x.fr', NULL, NULL, '43')"));
    exec(*m_store,
         QStringLiteral("INSERT INTO clients_woocommerce (store_id, id, nom, email, telephone, adresse) VALUES ('sa', "
                        "42, 'Jean Martin', NULL, NULL, NULL)"));
    exec(*m_store,
         QStringLiteral("INSERT INTO clients_woocommerce (store_id, id, nom, email, telephone, adresse) VALUES ('sa', "
                        "43, 'Ann Dubois', 'a@x.fr', NULL, NULL)"));
    exec(*m_store,
         QStringLiteral("INSERT INTO clients_woocommerce (store_id, id, nom, email, telephone, adresse) VALUES ('sb', "
                        "43, 'Ann Dubois', NULL, NULL, NULL)"));
    // The values are the shop, the customer id and the Cogilog client id. Customer 43 exists in
    // both shops under the same number, so the shop is needed to tell the two apart.
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('sa', 42, 1)"));
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('sa', 43, 2)"));
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('sb', 43, 2)"));
    // A match whose customer is gone gives no row.
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('sa', 99, 1)"));

    QList<ClientCorrespondanceRow> rows = fetchClientCorrespondanceRows(*m_store, m_a);
    QCOMPARE(rows.size(), 1); // 42 is aligned and alone
    QCOMPARE(rows.at(0).wooID, 43);
    // The two e-mail addresses come from different tables and are kept apart, so a difference
    // between them stays visible.
    QCOMPARE(rows.at(0).wooEmail, QStringLiteral("a@x.fr"));
    QCOMPARE(rows.at(0).cogilogEmail, QStringLiteral("d@x.fr"));
    QCOMPARE(rows.at(0).targetCode, QStringLiteral("alpha_43"));
    QCOMPARE(rows.at(0).sharedStoreNames,
             (QStringList{QStringLiteral("alpha.example"), QStringLiteral("beta.example")}));
    // In the legacy shop the shared client is aligned but shared: kept.
    rows = fetchClientCorrespondanceRows(*m_store, m_b);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).targetCode, QStringLiteral("43"));
    // The address is NULL in the table and comes back as an empty string.
    QCOMPARE(rows.at(0).wooEmail, QString());

    // Excluding the pair in b leaves client 2 linked to shop a alone; b's row
    // stays, as excluded.
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('sb', 43, 2)"));
    rows = fetchClientCorrespondanceRows(*m_store, m_b);
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.at(0).isIgnored);
    QCOMPARE(rows.at(0).sharedStoreNames, QStringList{QStringLiteral("alpha.example")});
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('sa', 42, 1)"));
    // Customer 42 was left out as aligned; once excluded, its row is returned so that the
    // exclusion can be seen, and joins that of customer 43.
    QCOMPARE(fetchClientCorrespondanceRows(*m_store, m_a).size(), 2);

    console::Capture lines;
    // Several shops are read in one call: two rows from shop a and one from shop b. The
    // single-shop variant below logs another text.
    QCOMPARE(fetchSortedClientCorrespondanceRowsLogged(*m_store, {m_b, m_a}).size(), 3);
    QCOMPARE(lines.lines().last(),
             QStringLiteral("📊 Nombre de correspondances multi-boutiques récupérées avec détails : 3"));
    QCOMPARE(fetchClientCorrespondanceRowsLogged(*m_store, m_a).size(), 2);
    QCOMPARE(lines.lines().last(), QStringLiteral("📊 Nombre de correspondances récupérées avec détails : 2"));
}

// A guest has no shop account number to build a code from, so the code comes from a hash of name,
// phone and e-mail. It has to equal the code used on invoices, or the two files would point to
// different clients.
void TestCorrespondenceRows::guestTargetCodeFollowsTheInvoiceKey()
{
    const QString phone = QStringLiteral("0611");
    const QString email = QStringLiteral("g@x.fr");
    // The expected code is built step by step: the name key, the hash over it, then the namespace
    // of shop a.
    const QString invoiceCode = m_a.scopedCode(
        guestClientHash(nomClientFrom(QStringLiteral("Yann"), QStringLiteral("Le Goff"), QString()), phone, email));
    exec(*m_store, QStringLiteral("INSERT INTO clients_cogilog VALUES (1, 'Le Goff', NULL, NULL, NULL, 'old')"));
    exec(*m_store,
         QStringLiteral("INSERT INTO clients_woocommerce (store_id, id, nom, email, telephone, adresse) VALUES ('sa', "
                        "-5, 'Yann Le Goff', 'g@x.fr', '0611', "
                        "NULL)"));
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('sa', -5, 1)"));
    // A row stored before the name key was kept: the last word of the name stands in.
    QCOMPARE(fetchClientCorrespondanceRows(*m_store, m_a).at(0).targetCode,
             m_a.scopedCode(guestClientHash(QStringLiteral("Goff"), phone, email)));
    // Stored by the shop reader, the guest keeps its billing name, and the code
    // is the one the invoice export gives its orders.
    WooCustomer guest;
    // The same id as the row inserted above, so saving updates that customer and the existing
    // match still applies.
    guest.id = -5;
    guest.first_name = QStringLiteral("Yann");
    guest.last_name = QStringLiteral("Le Goff");
    guest.email = email;
    guest.billing.phone = phone;
    guest.billing.email = email;
    // Saving from the full customer keeps the last name "Le Goff" whole. The stored full name
    // alone cannot tell where it starts, which is why "Goff" was used before.
    m_store->saveClientWoo(guest, m_a);
    QCOMPARE(fetchClientCorrespondanceRows(*m_store, m_a).at(0).targetCode, invoiceCode);
    // The fifth argument is the kept name key. When it is given it replaces the guess from the
    // full name, and the negative id itself does not enter the result.
    QCOMPARE(customerKey(-5, QStringLiteral("Yann Le Goff"), phone, email, QStringLiteral("Le Goff")),
             guestClientHash(QStringLiteral("Le Goff"), phone, email));
}

void TestCorrespondenceRows::clientExport()
{
    console::Capture lines;
    // As with products, an empty shop list gives 0 and one error line.
    QCOMPARE(exportClientCorrespondances(*m_store, QStringLiteral("correspondances-clients.txt"), {}), 0);
    QCOMPARE(
        lines.lines(),
        QStringList{QStringLiteral("❌ Impossible d'exporter les correspondances clients sans boutiques configurées.")});
    exec(*m_store, QStringLiteral("INSERT INTO clients_cogilog VALUES (1, 'Martin', NULL, NULL, NULL, 'C1')"));
    exec(*m_store,
         QStringLiteral("INSERT INTO clients_woocommerce (store_id, id, nom, email, telephone, adresse) VALUES ('sa', "
                        "42, 'Jean', NULL, NULL, NULL)"));
    exec(*m_store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('sa', 42, 1)"));
    // One line is due: C1 differs from alpha_42, and the client is linked to a single shop.
    QCOMPARE(exportClientCorrespondances(*m_store, QStringLiteral("correspondances-clients.txt"), {m_a}), 1);
}

// Products about to be created are compared with what the store already holds, first through
// existing matches and then by name. The four products cover a match, an equal name, no likeness
// and a name taken from the SKU.
void TestCorrespondenceRows::assessmentAgainstTheStore()
{
    exec(*m_store,
         QStringLiteral("INSERT INTO produits_cogilog VALUES (1, 'PLA Noir 1.75mm', 'alpha_10', NULL, 1, 0, NULL)"));
    // This record has no code and no match, so only its name can lead to it.
    exec(*m_store, QStringLiteral("INSERT INTO produits_cogilog VALUES (2, 'PETG Bleu', NULL, NULL, 1, 0, NULL)"));
    exec(*m_store,
         QStringLiteral("INSERT INTO produits_rapproches VALUES ('sa', 10, 'w', NULL, 1, 1, 'c', 'alpha_10', 1)"));
    exec(*m_store, QStringLiteral("INSERT INTO produits_rapproches VALUES ('sb', 3, 'w', NULL, 1, 1, 'c', 'x', 1)"));
    ProduitsWoo aligned;
    aligned.id = 10;
    // The name resembles no record on purpose: the state must come from the match and its code.
    aligned.name = QStringLiteral("Tout autre nom");
    ProduitsWoo byName;
    byName.id = 11;
    byName.name = QStringLiteral("petg bleu");
    ProduitsWoo fresh;
    fresh.id = 12;
    fresh.name = QStringLiteral("ABS Rouge");
    ProduitsWoo unnamedVariation;
    // A variation with a parent and no name of its own; its SKU repeats the name of record 2.
    unnamedVariation.id = 13;
    unnamedVariation.parent_id = 1;
    unnamedVariation.sku = QStringLiteral("PETG Bleu");

    const auto result = assessProductsToCreate(*m_store, {aligned, byName, fresh, unnamedVariation}, m_a);
    QCOMPARE(result.size(), 4);
    QCOMPARE(result.value(10).state, ProductCreationAssessmentState::alreadyAlignedCurrentStore);
    // The link of shop b to the same record is listed too, although only shop a is assessed.
    QCOMPARE(result.value(10).linkedStoreNames,
             (QStringList{QStringLiteral("alpha.example"), QStringLiteral("beta.example")}));
    QCOMPARE(result.value(11).state, ProductCreationAssessmentState::existingCogilogName);
    // Case is ignored in the comparison: "petg bleu" and "PETG Bleu" count as fully alike.
    QCOMPARE(result.value(11).similarity, std::optional<double>(1.0));
    // The optional is set but holds an empty string: a record was found, and it has no code.
    QCOMPARE(result.value(11).cogilogCode, std::optional<QString>(QString()));
    // No shop is matched to record 2, so the list holds just the shop being assessed.
    QCOMPARE(result.value(11).linkedStoreNames, QStringList{QStringLiteral("alpha.example")});
    QCOMPARE(result.value(12).state, ProductCreationAssessmentState::newProduct);
    QVERIFY(result.value(12).linkedStoreNames.isEmpty());
    // Assessed under its display name, the SKU of a variation.
    QCOMPARE(result.value(13).state, ProductCreationAssessmentState::existingCogilogName);

    // Without an open database the result is empty, so a product missing from it has not been
    // assessed and must not be taken for a new one.
    DatabaseManager closed{QString()};
    QVERIFY(assessProductsToCreate(closed, {fresh}, m_a).isEmpty());
    store_test::setShops({});
    // The shop argument is left out here, and with no shop configured there is none to fall back
    // on.
    QVERIFY(assessProductsToCreate(*m_store, {fresh}).isEmpty());
}

QTEST_GUILESS_MAIN(TestCorrespondenceRows)
#include "tst_correspondence_rows.moc"
