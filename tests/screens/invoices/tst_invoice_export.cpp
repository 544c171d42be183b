// The Cogilog part of the invoice export against the test PostgreSQL: code
// resolution, client data, numbering, the written file (golden files) and
// the failures that stop an export.

#include "app/file_logger.h"
#include "platform/run.h"
#include "screens/invoices/cogilog_lookups.h"
#include "screens/invoices/invoice_export.h"
#include "screens/invoices/invoice_test_support.h"
#include "support/test_services.h"
#include "woocommerce/network_manager.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>

using namespace invoicetest;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, and these declarations
// make the optional types known to it. In the test tables an empty optional is itself an expected
// result: the code or number must not be found.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

const QString date1 = QStringLiteral("2024-03-05T10:15:00");
// One day after date1, so a newest-first sort puts the orders of date2 ahead of those of date1.
const QString date2 = QStringLiteral("2024-03-06T09:00:00");

// Customer 7 is matched to CLI001 by init(), so this order gets past the client lookup unless a
// test picks a schema or a password that breaks the reading. The export tests use it as the order
// that can be built.
StoreOrder oneOrder()
{
    return storeOrder(shopA(), orderJson(1201, date1, 7));
}

// Builds an order whose product and shipping lines replace those of orderJson():
// QJsonObject::insert overwrites a key that is already there. Without a shipping argument the
// order has an empty shipping list, not the default one. The callback runs last, so what it sets
// wins over the two lists.
StoreOrder orderWithLines(const WooStoreConfiguration &shop, qint64 id, const QString &date, qint64 customer,
                          const QJsonArray &lines, const QJsonArray &shipping = {},
                          const std::function<void(QJsonObject &)> &more = {})
{
    return storeOrder(shop, orderJson(id, date, customer, [&](QJsonObject &json) {
                          json.insert(QStringLiteral("line_items"), lines);
                          json.insert(QStringLiteral("shipping_lines"), shipping);
                          if (more)
                              more(json);
                      }));
}

// The client line of the client DIST30 (schema "factures_distinctes") for the
// order of distinctOrder(), column by column: the title of the header line and
// the content of the client line, written from the column list of the file.
struct ClientColumn {
    // UTF-8 text, decoded with QString::fromUtf8 before it is compared with the exported line.
    const char *title;
    // An empty string means that the column must be blank; such columns are left out of the check
    // that contents differ.
    const char *content;
};
// The position in this array is the column index, counted from 0, so an entry must not be moved or
// dropped. Titles cannot serve as keys: "Complément (adresse)" and "Vide" occur more than once.
// Many contents hold their own index to make a shift readable: "Complément 7" is column 7, "91.5"
// is column 91, and the mandate date "13/01/22" is column 113.
const ClientColumn distinctClientColumns[] = {
    {"#Catégorie", "Professionnels"},
    {"Code", "DIST30"},
    {"Préfixe", ""},
    {"Nom du client", "Domaine Distinct"},
    {"Numéro (adresse)", "48"},
    {"Voie (adresse)", "chemin des Vignes"},
    {"Complément (adresse)", "Inès Valdor"},
    {"Complément (adresse)", "Complément 7"},
    {"Code postal", "37500"},
    {"Ville", "Chinon"},
    {"Cedex", "CEDEX 10"},
    {"Pays", "BE"},
    {"Contact principal sexe", "F"},
    {"Contact principal civilité", "Civilité 13"},
    {"Contact principal nom", "Nom 14"},
    {"Contact principal prénom", "Prénom 15"},
    {"Contact principal fonction", "Fonction 16"},
    {"Téléphone 1", "02 47 00 00 17"},
    {"Téléphone 2", "06 00 00 00 18"},
    {"Fax", "02 00 00 00 19"},
    {"E-mail", "ines@distinct.example"},
    {"Préfixe intracom", "FR21000000021"},
    {"SIRET", "22222222200022"},
    {"Compte comptable", "411D23"},
    {"Préfixe (adresse facturation)", "Préfixe 24"},
    {"Nom (adresse facturation)", "Nom 25"},
    {"Complément 1 (adresse facturation)", "Complément 26"},
    {"Numéro (adresse facturation)", "Numéro 27"},
    {"Voie (adresse facturation)", "Voie 28"},
    {"Complément 2 (adresse facturation)", "Complément 29"},
    {"Code Postal (adresse facturation)", "CP 30"},
    {"Ville (adresse facturation)", "Ville 31"},
    {"Cedex (adresse facturation)", "Cedex 32"},
    {"Pays (adresse facturation)", "Pays 33"},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""}, // 34 to 39
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""}, // 40 to 45
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""},
    {"Vide", ""}, // 46 to 50
    {"Nom de la banque 1", ""},
    {"Code banque", "Banque 52"},
    {"Code guichet", ""},
    {"N° de compte banque", ""},
    {"Clé RIB", ""},
    {"Mode de facturation", "56"},
    {"Mode de paiement (texte)", "Paiement 57"},
    {"Remise type", "58"},
    {"Taux de remise générale", "59.5"},
    {"Délai", "60"},
    {"Nombre de jours", "61"},
    {"Paiement", "62"},
    {"Jour", "63"},
    {"Découvert autorisé", "64.25"},
    {"Avertir découvert", "true"},
    {"Relance 1", "66"},
    {"Relance 2", "67"},
    {"Relance 3", "68"},
    {"Relance 4", "69"},
    {"Nom du commercial", "*DEFAULT"},
    {"Prénom du commercial", "*DEFAULT"},
    {"Facture", "72"},
    {"Devis", "73"},
    {"Pro forma", "74"},
    {"Bon commande", "75"},
    {"Bon livraison", "76"},
    {"Conf. commande", "77"},
    {"Notation", "78"},
    {"Notes", "Notes 79"},
    {"Taux escompte", "80.125"},
    {"Nbre exemplaires factures", "81"},
    {"Texte 1", "Texte 82"},
    {"Texte 2", "Texte 83"},
    {"Texte 3", "Texte 84"},
    {"Texte 4", "Texte 85"},
    {"Texte 5", "Texte 86"},
    {"Texte 6", "Texte 87"},
    {"Texte 7", "Texte 88"},
    {"Texte 8", "Texte 89"},
    {"Texte 9", "Texte 90"},
    {"Nombre 1", "91.5"},
    {"Nombre 2", "92.5"},
    {"Nombre 3", "93.5"},
    {"Nombre 4", "94.5"},
    {"Nombre 5", "95.5"},
    {"Nombre 6", "96.5"},
    {"Nombre 7", "97.5"},
    {"Nombre 8", "98.5"},
    {"Nombre 9", "99.5"},
    {"Date 1", "01/01/21"},
    {"Date 2", "02/01/21"},
    {"Date 3", "03/01/21"},
    {"Date 4", "04/01/21"},
    {"Date 5", "05/01/21"},
    {"Date 6", "06/01/21"},
    {"Date 7", "07/01/21"},
    {"Date 8", "08/01/21"},
    {"Date 9", "09/01/21"},
    {"Pénalités", "false"},
    {"Client bloqué", "true"},
    {"IBAN 1", "IBAN 111"},
    {"BIC 1", "BIC 112"},
    {"Date mandat prélèvements 1", "13/01/22"},
    {"Dossier attaché", "Dossier 114"},
    {"Nom de la banque 2", "Banque 115"},
    {"IBAN 2", "IBAN 116"},
    {"BIC 2", "BIC 117"},
    {"Date mandat prélèvements 2", "18/01/22"},
    {"Nom de la banque 3", "Banque 119"},
    {"IBAN 3", "IBAN 120"},
    {"BIC 3", "BIC 121"},
    {"Date mandat prélèvements 3", "22/01/22"},
    {"Nom de la banque 4", "Banque 123"},
    {"IBAN 4", "IBAN 124"},
    {"BIC 4", "BIC 125"},
    {"Date mandat prélèvements 4", "26/01/22"},
    {"Nbre exemplaires devis", "127"},
    {"Nbre exemplaires factures pro forma", "128"},
    {"Nbre exemplaires bons de commande", "129"},
    {"Nbre exemplaires bons de livraison", "130"},
    {"Nbre exemplaires confirmations de commandes", "131"},
    {"RUM 1", "RUM 132"},
    {"RUM 2", "RUM 133"},
    {"RUM 3", "RUM 134"},
    {"RUM 4", "RUM 135"},
    {"Site web", "https://site-136.example"},
    {"Compte d'acompte", "Acompte 137"},
    {"Marqueur", "Marqueur 138"},
};

// An order of customer 77 (matched to DIST30) whose billing address fills
// the columns it gives with values of their own.
StoreOrder distinctOrder()
{
    return storeOrder(shopA(), orderJson(1301, date1, 77, [](QJsonObject &json) {
                          setBilling(json, QStringLiteral("company"), QStringLiteral("Domaine Distinct"));
                          setBilling(json, QStringLiteral("first_name"), QStringLiteral("Inès"));
                          setBilling(json, QStringLiteral("last_name"), QStringLiteral("Valdor"));
                          // The export splits this address: "48" is expected in column 4 and
                          // "chemin des Vignes" in column 5.
                          setBilling(json, QStringLiteral("address_1"), QStringLiteral("48 chemin des Vignes"));
                          // Column 7, the second address complement, must hold "Complément 7"
                          // instead of this text, so an export that copied address_2 there would
                          // fail the comparison.
                          setBilling(json, QStringLiteral("address_2"), QStringLiteral("Adresse 2 jamais écrite"));
                          setBilling(json, QStringLiteral("postcode"), QStringLiteral("37500"));
                          setBilling(json, QStringLiteral("city"), QStringLiteral("Chinon"));
                          setBilling(json, QStringLiteral("country"), QStringLiteral("BE"));
                          setBilling(json, QStringLiteral("phone"), QStringLiteral("02 47 00 00 17"));
                          setBilling(json, QStringLiteral("email"), QStringLiteral("ines@distinct.example"));
                      }));
}
} // namespace

// Tests the export at three depths. The code tests call CogilogLookups directly, the client data
// tests go through InvoiceBlockBuilder, mostly by way of build(), and the file tests run a whole
// InvoiceExportJob made by job(). The local store with the recorded matches and the documents
// folder are shared through the two members, which init() replaces before each test function and
// each data row. The schema name given to opener() chooses which set of PostgreSQL tables a test
// reads; an empty name keeps the usual one.
class TestInvoiceExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> m_services;
    // Takes the place of the user's Documents folder. Replacing the pointer deletes the previous
    // folder with its files, so an export written by one row cannot be mistaken for the result of
    // the next.
    std::unique_ptr<QTemporaryDir> m_documents;

    // Prepares an export that a test may still adjust before calling run(). The job holds plain
    // pointers to the store and logger of m_services, so it must not outlive the current test row.
    InvoiceExportJob job(const QString &schemas = QString()) const
    {
        InvoiceExportJob j;
        j.settings = pgtest::settings();
        j.settings.fraisPort = QStringLiteral("8");
        j.store = &m_services->store;
        j.logger = &m_services->logger;
        // A fixed day keeps the output independent of the date on which the tests run, which the
        // golden files need.
        j.today = QDate(2024, 6, 15);
        j.documentsFolder = m_documents->path();
        j.opener = opener(schemas);
        return j;
    }

    // The path the job is expected to write to; goldenFiles() compares it with the path that the
    // outcome reports.
    QString filePath() const { return QDir(m_documents->path()).filePath(QStringLiteral("MesFactures.txt")); }

    // Runs the builder on one order with its own connection.
    std::optional<QString> build(const StoreOrder &order, QString *error, InvoiceClientData *data = nullptr,
                                 const AppSettingsSnapshot &settings = pgtest::settings(),
                                 const QString &schemas = QString())
    {
        // The connection and the lookups are local and must outlive the builder that uses them.
        // Anything a test wants from the builder therefore has to be copied out before the return.
        pg::Connection connection = opener(schemas)(settings, pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        InvoiceBlockBuilder builder(lookups, m_services->logger, settings, QDate(2024, 6, 15));
        const std::optional<QString> text = builder.buildInvoiceExport(order, 1, error);
        // Copied on failure as well as on success: unresolvedRegisteredCustomer() checks what the
        // client data holds after a refused order.
        if (data)
            *data = builder.clientData();
        return text;
    }

private slots:
    // QtTest calls this before each test function and again for each data row. New services and a
    // new folder mean that a match added or ignored by one test does not reach another.
    void init()
    {
        PGTEST_REQUIRE_SERVICE();
        m_services = std::make_unique<TestServices>();
        m_documents = std::make_unique<QTemporaryDir>();
        DatabaseManager &store = m_services->store;
        // The arguments are the WooCommerce customer, the id of the Cogilog client and the shop.
        // Customers 42, 999 and 31337 get no match here, so they exercise the later steps of the
        // resolution.
        store.addClientMatch(7, 1, shopA());                          // CLI001
        store.addClientMatch(8, 2, shopA());                          // CLI002
        store.addClientMatch(9, 23, shopA());                         // no such client: falls through
        recordProductMatch(store, QStringLiteral("shop-a"), 1000, 1); // VR-CDR75
        recordProductMatch(store, QStringLiteral("shop-a"), 501, 23); // a blank code: falls through
    }

    // The rows follow the order in which a code is looked for. A recorded match to an existing
    // client comes first. Next is the code generated from the shop and the customer, such as
    // "boutiquea_42", if Cogilog has it. In the legacy shop B the bare customer number serves as
    // the code. Otherwise there is no code.
    void clientCodes_data()
    {
        QTest::addColumn<WooStoreConfiguration>("shop");
        QTest::addColumn<qint64>("customer");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("recorded match") << shopA() << qint64(7) << std::optional<QString>(QStringLiteral("CLI001"));
        QTest::newRow("match to a missing client, generated code")
            << shopA() << qint64(42) << std::optional<QString>(QStringLiteral("boutiquea_42"));
        QTest::newRow("match to a missing client, nothing") << shopA() << qint64(9) << std::optional<QString>();
        QTest::newRow("generated code") << shopA() << qint64(42)
                                        << std::optional<QString>(QStringLiteral("boutiquea_42"));
        QTest::newRow("legacy identifier found")
            << shopB() << qint64(25) << std::optional<QString>(QStringLiteral("25"));
        // A legacy shop gives the customer number back even when Cogilog has no such client. The
        // same customer 999 in shop A gives nothing, as the row "unresolved" shows.
        QTest::newRow("legacy identifier, not in Cogilog")
            << shopB() << qint64(999) << std::optional<QString>(QStringLiteral("999"));
        QTest::newRow("unresolved") << shopA() << qint64(999) << std::optional<QString>();
        // Customer 0 is a guest. The legacy rule must not turn it into a client code "0".
        QTest::newRow("guest in a legacy shop") << shopB() << qint64(0) << std::optional<QString>();
    }
    void clientCodes()
    {
        QFETCH(WooStoreConfiguration, shop);
        QFETCH(qint64, customer);
        QFETCH(std::optional<QString>, code);
        pg::Connection connection = opener()(pgtest::settings(), pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        // The order number and date are filler: the shop and the customer are what vary between
        // the rows.
        QCOMPARE(lookups.resolveClientCodeCogilog(storeOrder(shop, orderJson(1, date1, customer))), code);
    }

    // An ignored match is no match: the generated code is tried next.
    void ignoredClientMatch()
    {
        // Left active, this match would resolve customer 42 to client 1, that is CLI001. The
        // expected "boutiquea_42" therefore proves that the ignore entry was taken into account.
        m_services->store.addClientMatch(42, 1, shopA());
        {
            // The inner block ends this access to the store before the lookups read the same
            // store.
            StoreFile::Access access = m_services->store.file().access();
            // The values are given by position: shop, customer, client. They name the very pair
            // recorded just above.
            access.db()->exec(QStringLiteral("INSERT INTO clients_rapproches_ignores VALUES ('shop-a', 42, 1)"));
        }
        pg::Connection connection = opener()(pgtest::settings(), pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        QCOMPARE(lookups.resolveClientCodeCogilog(storeOrder(shopA(), orderJson(1, date1, 42))),
                 std::optional<QString>(QStringLiteral("boutiquea_42")));
    }

    // For products a recorded match comes first, provided its code is not blank. Then come codes
    // generated from the shop and the SKU, or from the shop and an id, where the variation id
    // takes the place of the product id. The legacy shop uses the bare SKU or id, without the
    // "boutiquea_" kind of prefix.
    void productCodes_data()
    {
        QTest::addColumn<WooStoreConfiguration>("shop");
        QTest::addColumn<qint64>("product");
        QTest::addColumn<qint64>("variation");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("recorded match") << shopA() << qint64(1000) << qint64(0) << QString()
                                        << std::optional<QString>(QStringLiteral("VR-CDR75"));
        // The match recorded in init() for product 501 leads to a product with a blank code. It
        // must be passed over and not returned as an empty code, which leaves "boutiquea_501".
        QTest::newRow("match with a blank code, generated id code")
            << shopA() << qint64(501) << qint64(0) << QString()
            << std::optional<QString>(QStringLiteral("boutiquea_501"));
        // The spaces around the SKU are trimmed before the code is generated; kept, they would
        // give a code that Cogilog does not have.
        QTest::newRow("generated SKU code") << shopA() << qint64(600) << qint64(0) << QStringLiteral(" TSHIRT-ROUGE-M ")
                                            << std::optional<QString>(QStringLiteral("boutiquea_TSHIRT-ROUGE-M"));
        // A line for a variation sells the variation, so 777 and not the parent product 700 goes
        // into the code.
        QTest::newRow("variation id") << shopA() << qint64(700) << qint64(777) << QString()
                                      << std::optional<QString>(QStringLiteral("boutiquea_777"));
        // A SKU made of spaces counts as no SKU. Product 600 resolves through its SKU in an
        // earlier row, so without one nothing is found.
        QTest::newRow("blank SKU") << shopA() << qint64(600) << qint64(0) << QStringLiteral("  ")
                                   << std::optional<QString>();
        // The apostrophe, semicolon and backslash have a meaning in SQL text. The SKU must come
        // back exactly as it was given.
        QTest::newRow("legacy SKU with an apostrophe")
            << shopB() << qint64(5555) << qint64(0) << QStringLiteral("CONF'AB;\\1")
            << std::optional<QString>(QStringLiteral("CONF'AB;\\1"));
        QTest::newRow("legacy id found") << shopB() << qint64(93) << qint64(0) << QString()
                                         << std::optional<QString>(QStringLiteral("93"));
        // The legacy shop falls back on the bare id even without a product found for it, and here
        // too the variation 34 is preferred to the product 12.
        QTest::newRow("legacy fallback, variation id")
            << shopB() << qint64(12) << qint64(34) << QString() << std::optional<QString>(QStringLiteral("34"));
        QTest::newRow("unresolved") << shopA() << qint64(9999) << qint64(0) << QStringLiteral("NOPE")
                                    << std::optional<QString>();
    }
    void productCodes()
    {
        QFETCH(WooStoreConfiguration, shop);
        QFETCH(qint64, product);
        QFETCH(qint64, variation);
        QFETCH(QString, sku);
        QFETCH(std::optional<QString>, code);
        // The resolver takes a single order line and the shop, so an order with one line is
        // enough.
        const StoreOrder order =
            orderWithLines(shop, 1, date1, 7, {lineItem(1, QStringLiteral("P"), product, variation, 1, 1, sku)});
        pg::Connection connection = opener()(pgtest::settings(), pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        QCOMPARE(lookups.resolveProductCodeCogilog(order.order.line_items.first(), shop), code);
    }

    // Product 1000 has no SKU here and no generated code to fall back on. Once its match is
    // ignored the result is empty, where the row "recorded match" of productCodes() gives
    // VR-CDR75.
    void ignoredProductMatch()
    {
        ignoreProductMatch(m_services->store, QStringLiteral("shop-a"), 1000, 1);
        const StoreOrder order =
            orderWithLines(shopA(), 1, date1, 7, {lineItem(1, QStringLiteral("P"), 1000, 0, 1, 1)});
        pg::Connection connection = opener()(pgtest::settings(), pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        QCOMPARE(lookups.resolveProductCodeCogilog(order.order.line_items.first(), shopA()), std::optional<QString>());
    }

    void unresolvedMessages()
    {
        QString error;
        // Customer 7 resolves, so the failure can only come from the product. The line also has a
        // variation, 31, but the message must name the product 9999, the id of the parent.
        const StoreOrder product =
            orderWithLines(shopA(), 1, date1, 7, {lineItem(1, QStringLiteral("Bougie « Ambre »"), 9999, 31, 1, 1)});
        QVERIFY(!build(product, &error));
        QCOMPARE(
            error,
            QStringLiteral("Aucun produit Cogilog n'a pu etre resolu pour \"Bougie « Ambre »\" (Woo 9999) dans "
                           "la boutique boutique-a.example. Lancez un rapprochement Produits pour cette boutique."));
        // Same variable as above: the client message must replace the product message, not be
        // added to it. The exact comparison includes the unaccented "pu etre resolu" of both
        // messages.
        QVERIFY(!build(storeOrder(shopA(), orderJson(1, date1, 999)), &error));
        QCOMPARE(error,
                 QStringLiteral("Aucun client Cogilog n'a pu etre resolu pour le client WooCommerce 999 dans la "
                                "boutique boutique-a.example. Lancez un rapprochement Clients pour cette boutique."));
    }

    // Checks both levels of the result: the fields that the builder derives for the invoice and
    // the ClientInfo record they come from. Optional fields are compared with a filled optional,
    // so a flag that is false is told apart from one that was not read.
    void foundClientData()
    {
        QString error;
        InvoiceClientData data;
        QVERIFY(build(oneOrder(), &error, &data));
        QCOMPARE(data.idClientCalcule, QStringLiteral("CLI001"));
        QCOMPARE(data.categorieClient, QStringLiteral("Particuliers"));
        QCOMPARE(data.numSIRET, QStringLiteral("12345678900011"));
        QCOMPARE(data.compteComptable, QStringLiteral("411DUP"));
        QCOMPARE(data.intracom, QStringLiteral("FR12345678901"));
        QCOMPARE(data.modePaiement, QStringLiteral("2"));
        const ClientInfo &info = data.clientInfo;
        QCOMPARE(info.id, std::optional<qint64>(1));
        QCOMPARE(info.code, std::optional<QString>(QStringLiteral("CLI001")));
        QCOMPARE(info.tauxremise, std::optional<double>(12.5));
        QCOMPARE(info.avertirdecouvert, std::optional<bool>(true));
        QCOMPARE(info.cmmme, std::optional<bool>(false));
        QCOMPARE(info.id_usermod, std::optional<qint64>(8)); // after the creation timestamp, not read
        // A date column is read as a date and time at midnight.
        QCOMPARE(info.pdate1, std::optional<QDateTime>(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
        QCOMPARE(info.appliquerpenalite, std::optional<bool>(true));
        QCOMPARE(info.sepapremier, std::optional<bool>(false));
        QCOMPARE(info.pnb9, std::optional<double>(-1.5));
        QCOMPARE(info.invoicing_pays, std::optional<QString>(QStringLiteral("France")));
        QVERIFY(info.sepadatemandat.has_value());
    }

    // A client without account number gets 411000; an unknown category is empty.
    void foundClientDefaults()
    {
        // init() gives customer 10 no match, so this one has to be recorded before the order is
        // built.
        m_services->store.addClientMatch(10, 7, shopA()); // CLI007
        QString error;
        InvoiceClientData data;
        QVERIFY(build(storeOrder(shopA(), orderJson(1, date1, 10)), &error, &data));
        QCOMPARE(data.compteComptable, QStringLiteral("411000"));
        // For a client found in Cogilog an unknown category stays empty. The text "Choisir une
        // catégorie" is expected for guests, see guestClientData_data().
        QCOMPARE(data.categorieClient, QString());
        // The two NULL flags are read differently: this one becomes false, while the next keeps
        // the absence of a value. Code that uses the record must not treat them alike.
        QCOMPARE(data.clientInfo.avertirdecouvert, std::optional<bool>(false)); // NULL
        QCOMPARE(data.clientInfo.appliquerpenalite, std::optional<bool>());     // NULL
    }

    // A guest has no Cogilog record, so the category and the account come from the ids chosen in
    // the settings. An id of 0 and an id that does not exist, such as 77, both lead to the default
    // texts. The two are resolved separately: in the last row category 1 is found while account 4,
    // which has no number, falls back to 411000.
    void guestClientData_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("categoryName");
        QTest::addColumn<QString>("accountNumber");
        QTest::newRow("chosen") << qint64(2) << qint64(3) << QStringLiteral("Professionnels")
                                << QStringLiteral("4110WEB");
        QTest::newRow("none chosen") << qint64(0) << qint64(0) << QStringLiteral("Choisir une catégorie")
                                     << QStringLiteral("411000");
        QTest::newRow("unknown ids") << qint64(77) << qint64(77) << QStringLiteral("Choisir une catégorie")
                                     << QStringLiteral("411000");
        QTest::newRow("account without number")
            << qint64(1) << qint64(4) << QStringLiteral("Particuliers") << QStringLiteral("411000");
    }
    void guestClientData()
    {
        QFETCH(qint64, category);
        QFETCH(qint64, account);
        QFETCH(QString, categoryName);
        QFETCH(QString, accountNumber);
        AppSettingsSnapshot settings = pgtest::settings();
        settings.selectedCategorieId = category;
        settings.selectedCompteComptable = account;
        const StoreOrder guest = storeOrder(shopA(), orderJson(1, date1, 0));
        pg::Connection connection = opener()(settings, pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        // build() is not used here because the same builder has to handle two orders in a row.
        InvoiceBlockBuilder builder(lookups, m_services->logger, settings, QDate(2024, 6, 15));
        QString error;
        // A found client first: nothing of it may reach the guest.
        QVERIFY(builder.buildInvoiceExport(oneOrder(), 1, &error));
        QVERIFY(builder.buildInvoiceExport(guest, 2, &error));
        const InvoiceClientData &data = builder.clientData();
        // A guest's code is made by the shop configuration from the order itself; it is not looked
        // up in Cogilog.
        QCOMPARE(data.idClientCalcule, shopA().clientCodeForOrder(guest.order));
        QVERIFY(data.idClientCalcule.startsWith(QStringLiteral("boutiquea_")));
        QCOMPARE(data.categorieClient, categoryName);
        QCOMPARE(data.compteComptable, accountNumber);
        // The client before, CLI001, has values in these three fields, as foundClientData() shows.
        // Empty strings here prove that they were reset.
        QCOMPARE(data.numSIRET, QString());
        QCOMPARE(data.intracom, QString());
        QCOMPARE(data.modePaiement, QString());
        QCOMPARE(data.clientInfo.code, std::optional<QString>());
        QCOMPARE(builder.categoriesClients().size(), 4);
    }

    // Customer 31337 has an account in the shop and is not a guest, so no code may be invented for
    // it: the order is refused and the client record stays empty.
    void unresolvedRegisteredCustomer()
    {
        QString error;
        InvoiceClientData data;
        QVERIFY(!build(storeOrder(shopA(), orderJson(1, date1, 31337)), &error, &data));
        QVERIFY(error.startsWith(
            QStringLiteral("Aucun client Cogilog n'a pu etre resolu pour le client WooCommerce 31337")));
        QCOMPARE(data.clientInfo.code, std::optional<QString>());
    }

    // The client record is read by column name: another column order gives
    // the same record.
    void clientColumnsByName()
    {
        QString error;
        // Customer 42 resolves through its generated code, so no match has to be recorded for
        // either schema.
        const StoreOrder order = storeOrder(shopA(), orderJson(1, date1, 42));
        const std::optional<QString> usual = build(order, &error);
        QVERIFY2(usual, qPrintable(error));
        const std::optional<QString> shuffled =
            build(order, &error, nullptr, pgtest::settings(), QStringLiteral("factures_desordre"));
        QVERIFY2(shuffled, qPrintable(error));
        QCOMPARE(*shuffled, *usual);
        // The tabs at both ends show that the note is one single column. The two spaces before
        // "Portail" must both be kept.
        QVERIFY(usual->contains(QStringLiteral("\tLivraison le matin Sonner deux fois merci  Portail vert\t")));
    }

    // An empty optional marks the rows in which the reading must fail. An empty table gives 0, but
    // a table with nothing but NULL is an error: taken as 0, it would start the numbering again at
    // 1. In the text column numbers must be compared as numbers, since as text "999" sorts after
    // "1000".
    void lastInvoiceNumber_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::newRow("largest") << QString() << std::optional<qint64>(1042);
        QTest::newRow("empty table") << QStringLiteral("factures_vide") << std::optional<qint64>(0);
        QTest::newRow("text column, numeric order") << QStringLiteral("factures_texte") << std::optional<qint64>(1000);
        QTest::newRow("not a number") << QStringLiteral("factures_illisible") << std::optional<qint64>();
        QTest::newRow("only NULL") << QStringLiteral("factures_nulle") << std::optional<qint64>();
        QTest::newRow("fraction") << QStringLiteral("factures_decimale") << std::optional<qint64>();
    }
    void lastInvoiceNumber()
    {
        QFETCH(QString, schema);
        QFETCH(std::optional<qint64>, number);
        pg::Connection connection = opener(schema)(pgtest::settings(), pgtest::logger());
        CogilogLookups lookups(connection, m_services->store);
        try {
            const qint64 last = lookups.dernierNumeroFacture();
            // Reached when the reading did not throw, which is a failure for the rows without an
            // expected number. The check also has to come before number is dereferenced.
            QVERIFY2(number, "la lecture aurait dû échouer");
            QCOMPARE(last, *number);
        } catch (const RunFailure &failure) {
            // The opposite case: an exception is a failure for the rows that expect a number, and
            // its message is shown as the reason.
            QVERIFY2(!number, qPrintable(failure.message()));
            QVERIFY(failure.message().startsWith(
                QStringLiteral("Le dernier numéro de facture de Cogilog n'a pas pu être lu : ")));
        }
    }

    // Only an empty invoice table starts the numbering at 1.
    void emptyInvoiceTableStartsAtOne()
    {
        // The last number read from the empty table is 0, so the first invoice gets 0 + 1 = 1.
        const InvoiceExportOutcome outcome = job(QStringLiteral("factures_vide")).run({oneOrder()});
        QVERIFY2(outcome.path, qPrintable(outcome.error.value_or(QString())));
        const QStringList lines = QString::fromUtf8(readFile(filePath())).split(u'\n');
        QCOMPARE(lines.at(6).split(u'\t').at(99), QStringLiteral("1"));
    }

    // The schema rows fail at different moments: one when the last invoice number is read, the
    // other when the data of a client already resolved to CLI001 is read. The last row fails
    // earlier still, on the connection.
    void failuresStopTheExport_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("start");
        QTest::newRow("unreadable last number")
            << QStringLiteral("factures_illisible") << QString()
            << QStringLiteral("Le dernier numéro de facture de Cogilog n'a pas pu être lu : ");
        QTest::newRow("failed lookup of a found client")
            << QStringLiteral("factures_sans_siret") << QString()
            << QStringLiteral("Lecture Cogilog impossible (client CLI001) : ");
        QTest::newRow("no connection") << QString() << QStringLiteral("mauvais-mot-de-passe") << QString();
    }
    void failuresStopTheExport()
    {
        QFETCH(QString, schema);
        QFETCH(QString, password);
        QFETCH(QString, start);
        // An export from an earlier run is put in place first. The job must not open or empty the
        // target before the new content is complete, or the operator would lose the earlier file.
        QFile earlier(filePath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("ancien fichier");
        earlier.close();
        InvoiceExportJob j = job(schema);
        if (!password.isEmpty()) {
            j.settings.mdp = password;
            // Without the opener of the tests the job has to connect by itself from its settings,
            // which now hold the wrong password.
            j.opener = {};
        }
        const InvoiceExportOutcome outcome = j.run({oneOrder()});
        QVERIFY(!outcome.path);
        QVERIFY(outcome.error);
        QVERIFY2(outcome.error->startsWith(start), qPrintable(*outcome.error));
        // The error is shown to the operator, so the password must not appear in it.
        QVERIFY(!outcome.error->contains(QStringLiteral("mauvais-mot-de-passe")));
        QCOMPARE(readFile(filePath()), QByteArray("ancien fichier"));
    }

    // The second order of three cannot be built: nothing is written.
    void unbuildableOrderWritesNothing()
    {
        // The orders on either side can be built, so the job already has text for the first one
        // when the second fails. It must give up the whole export rather than write a part of it.
        const InvoiceExportOutcome outcome =
            job().run({oneOrder(), storeOrder(shopA(), orderJson(1300, date1, 31337)), oneOrder()});
        QVERIFY(!outcome.path);
        QVERIFY(outcome.error->contains(QStringLiteral("31337")));
        QVERIFY(!QFile::exists(filePath()));
        // The log must not announce a file that does not exist.
        QVERIFY(!logText(m_services->logger).contains(QStringLiteral("Export écrit")));
    }

    void missingDocumentsFolder()
    {
        InvoiceExportJob j = job();
        // A path that is never created: the job must report the missing folder, not make it.
        j.documentsFolder = m_documents->filePath(QStringLiteral("absent"));
        const InvoiceExportOutcome outcome = j.run({oneOrder()});
        QVERIFY(!outcome.path);
        // The flag tells the caller that the error is already in the log, which the last check of
        // this test confirms.
        QVERIFY(outcome.errorLogged);
        QCOMPARE(*outcome.error, QStringLiteral("Échec écriture export: le dossier Documents est introuvable."));
        QVERIFY(logText(m_services->logger).contains(QStringLiteral("Échec écriture export: ")));
    }

    void feeLinesAreLoggedAsLeftOut()
    {
        // A fee does not stop the export. The invoice is written without it, and the log names the
        // order, the shop, the fee and its amount, so that the operator can add it by hand.
        const StoreOrder order = storeOrder(
            shopA(), orderJson(1250, date1, 7, [](QJsonObject &json) {
                json.insert(QStringLiteral("fee_lines"),
                            QJsonArray{feeLine(1, QStringLiteral("Frais de dossier"), QStringLiteral("2.50"))});
            }));
        const InvoiceExportOutcome outcome = job().run({order});
        QVERIFY(outcome.path);
        QVERIFY(!QString::fromUtf8(readFile(filePath())).contains(QStringLiteral("Frais de dossier")));
        const QString log = logText(m_services->logger);
        QVERIFY2(log.contains(QStringLiteral("commande 1250 [boutique-a.example] : frais non repris dans la facture "
                                             "Cogilog : Frais de dossier (2.50)")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Export écrit: ") + filePath()));
    }

    // Every column of the client line against the column list: two columns
    // swapped, shifted or left at their default show here.
    void clientLineColumnByColumn()
    {
        constexpr int columns = int(std::size(distinctClientColumns));
        // Guards the table itself: an entry lost or added would shift the comparisons that follow.
        QCOMPARE(columns, 139);
        // The scenario tells the columns apart: no two contents are the same
        // but for the two constant "*DEFAULT" and the flags, which have two
        // values for three columns (each holds the one that is not its default).
        QHash<QString, QList<int>> seen;
        // Groups the column indexes by content. Blank columns are skipped because many columns are
        // blank.
        for (int c = 0; c < columns; ++c)
            if (*distinctClientColumns[c].content)
                seen[QString::fromUtf8(distinctClientColumns[c].content)].append(c);
        // Two contents may repeat: "*DEFAULT" in columns 70 and 71, and "true" in columns 65 and
        // 110. Any other repetition would let two swapped columns go unnoticed.
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value().size() > 1)
                QVERIFY2(it.key() == u"*DEFAULT" || it.key() == u"true", qPrintable(it.key()));

        // Customer 77 has to be matched to client 30 before the build; the schema given below
        // holds that client, DIST30.
        m_services->store.addClientMatch(77, 30, shopA());
        QString error;
        const std::optional<QString> text =
            build(distinctOrder(), &error, nullptr, pgtest::settings(), QStringLiteral("factures_distinctes"));
        QVERIFY2(text, qPrintable(error));
        const QStringList lines = text->split(QLatin1Char('\n'));
        // Makes sure that the line indexes used below exist, since QStringList::at() does not
        // accept an index out of range.
        QVERIFY(lines.size() > 3);
        QCOMPARE(lines.at(0), QStringLiteral("**Gestion\tClients\t**Modifier"));
        const QStringList header = lines.at(1).split(QLatin1Char('\t'));
        const QStringList client = lines.at(2).split(QLatin1Char('\t'));
        // Splitting keeps empty parts, so the tab that ends the header gives one more, empty
        // field: 139 + 1 = 140.
        QCOMPARE(header.size(), columns + 1);
        // The client line is longer than its header: 139 + 17 = 156 fields. The 17 extra ones, 139
        // to 155, must be empty.
        QCOMPARE(client.size(), columns + 17);
        for (int c = 0; c < columns; ++c) {
            const QString title = QString::fromUtf8(distinctClientColumns[c].title);
            const QString content = QString::fromUtf8(distinctClientColumns[c].content);
            // In the message the number is filled in first, then both texts in a single arg()
            // call, so that a "%1" inside a text is not taken for a placeholder.
            QVERIFY2(header.at(c) == title,
                     qPrintable(QStringLiteral("titre de la colonne %1 : « %2 » au lieu de « %3 »")
                                    .arg(c)
                                    .arg(header.at(c), title)));
            QVERIFY2(client.at(c) == content,
                     qPrintable(QStringLiteral("colonne %1 (%2) : « %3 » au lieu de « %4 »")
                                    .arg(c)
                                    .arg(title, client.at(c), content)));
        }
        QCOMPARE(header.at(columns), QString());
        for (int c = columns; c < client.size(); ++c)
            QVERIFY2(client.at(c).isEmpty(), qPrintable(QString::number(c)));
    }

    // Each row gives a golden file, the orders in no particular order, and the fraisPort setting.
    // The orders reuse the customers and products of the code tests, so a failure there usually
    // explains one here.
    void goldenFiles_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QList<StoreOrder>>("orders");
        QTest::addColumn<QString>("fraisPort");

        QTest::newRow("one order") << QStringLiteral("one_order.txt") << QList<StoreOrder>{oneOrder()}
                                   << QStringLiteral("8");

        // Customer 8 is CLI002. Product 501 takes the way round the blank match and comes out as
        // "boutiquea_501".
        const StoreOrder second = orderWithLines(
            shopA(), 1202, date2, 8, {lineItem(1, QStringLiteral("Café moulu"), 501, 0, 2, QStringLiteral("4.50"))},
            {shippingLine(1, QStringLiteral("Lettre suivie"), QStringLiteral("2.10"))});
        // Shop B is the legacy shop, so its client and product codes are bare ids, "25" and "93",
        // next to the prefixed codes of shop A in the same file.
        const StoreOrder legacy =
            orderWithLines(shopB(), 88, date2, 25,
                           {lineItem(1, QStringLiteral("Woo Single #1"), 93, 0, 3, 3),
                            lineItem(2, QStringLiteral("Premium Quality"), 794, 0, 1, QStringLiteral("21.99"))});
        // Sorted newest first; the same date: the higher number first.
        QTest::newRow("several orders and shops")
            << QStringLiteral("several_orders.txt") << QList<StoreOrder>{oneOrder(), legacy, second}
            << QStringLiteral("8");

        // Customer 0, with a product resolved through its SKU.
        const StoreOrder guest = orderWithLines(shopA(), 1203, date1, 0,
                                                {lineItem(1, QStringLiteral("T-shirt rouge"), 600, 0, 1,
                                                          QStringLiteral("15"), QStringLiteral("TSHIRT-ROUGE-M"))},
                                                {shippingLine(1, QStringLiteral("Colissimo"), QStringLiteral("4.90"))});
        QTest::newRow("guest") << QStringLiteral("guest.txt") << QList<StoreOrder>{guest} << QStringLiteral("8");

        const StoreOrder variation = orderWithLines(
            shopA(), 1204, date1, 7, {lineItem(1, QStringLiteral("Carte cadeau - 50 €"), 700, 777, 1, 50)});
        QTest::newRow("variation line") << QStringLiteral("variation.txt") << QList<StoreOrder>{variation}
                                        << QStringLiteral("8");

        // The amounts arrive as text, with a decimal comma in "12,5" and a decimal point in
        // "4.90", and both must be understood within one order. This is also the row that leaves
        // fraisPort empty, with two shipping lines to place.
        const StoreOrder shipping = orderWithLines(
            shopA(), 1205, date1, 7, {lineItem(1, QStringLiteral("Vin"), 1000, 0, 6, QStringLiteral("12,5"))},
            {shippingLine(1, QStringLiteral("Colissimo"), QStringLiteral("4.90")),
             shippingLine(2, QStringLiteral("Emballage cadeau"), QStringLiteral("12,5"))});
        QTest::newRow("shipping lines") << QStringLiteral("shipping_lines.txt") << QList<StoreOrder>{shipping}
                                        << QString();

        const StoreOrder accents = orderWithLines(
            shopA(), 1206, date1, 8,
            {lineItem(1, QStringLiteral("Crème brûlée à l'ancienne"), 1000, 0, 2, QStringLiteral("7.95"))},
            {shippingLine(1, QStringLiteral("Livraison à domicile"), QStringLiteral("5"))}, [](QJsonObject &json) {
                setBilling(json, QStringLiteral("first_name"), QStringLiteral("Élodie"));
                setBilling(json, QStringLiteral("last_name"), QStringLiteral("Fräulein-Ñúñez"));
                // Ō does not exist in Latin-1, unlike the other accented letters of this order, so
                // a file written in that encoding would lose it.
                setBilling(json, QStringLiteral("company"), QStringLiteral("Café Ōsaka & Cie"));
                // The number has a suffix here, a harder case for the address split than "48
                // chemin des Vignes".
                setBilling(json, QStringLiteral("address_1"), QStringLiteral("3 bis rue de l'Église"));
                setBilling(json, QStringLiteral("city"), QStringLiteral("Saint-Étienne"));
            });
        QTest::newRow("accents") << QStringLiteral("accents.txt") << QList<StoreOrder>{accents} << QStringLiteral("8");

        const StoreOrder note = orderWithLines(
            shopA(), 1207, date1, 42, {lineItem(1, QStringLiteral("Café"), 501, 0, 1, QStringLiteral("4.50"))}, {},
            [](QJsonObject &json) {
                // In the file a tab separates columns and a line feed ends a line. Copied as they
                // are, these characters would shift the columns after the address or cut the line
                // in two. The carriage return in the city below is of the same kind.
                setBilling(json, QStringLiteral("address_1"), QStringLiteral("5 rue\tdu Port\nBâtiment B"));
                setBilling(json, QStringLiteral("city"), QStringLiteral("Strasbourg\r"));
            });
        QTest::newRow("multi-line note") << QStringLiteral("multiline_note.txt") << QList<StoreOrder>{note}
                                         << QStringLiteral("8");

        // Quantity, price and shipping are all negative, as for a refund, and the signs must come
        // out as in the golden file.
        const StoreOrder negative = orderWithLines(
            shopA(), 1208, date1, 42, {lineItem(1, QStringLiteral("Avoir café"), 501, 0, -1, QStringLiteral("-5.00"))},
            {shippingLine(1, QStringLiteral("Remboursement port"), QStringLiteral("-1.50"))});
        QTest::newRow("negative amount") << QStringLiteral("negative_amount.txt") << QList<StoreOrder>{negative}
                                         << QStringLiteral("8");
    }
    void goldenFiles()
    {
        QFETCH(QString, golden);
        QFETCH(QList<StoreOrder>, orders);
        QFETCH(QString, fraisPort);
        InvoiceExportJob j = job();
        j.settings.fraisPort = fraisPort;
        // These ids are the "Professionnels" category and the "4110WEB" account of
        // guestClientData_data(). They supply the client data of the guest order.
        j.settings.selectedCategorieId = 2;
        j.settings.selectedCompteComptable = 3;
        QList<StoreOrder> sorted = orders;
        // Sorts in place before the export, which receives the list in its final order. In
        // "several orders and shops" the orders 1201, 88 and 1202 become 1202, 88, 1201: the two
        // of 6 March first, the higher number leading.
        NetworkManager::trierCommandesParDate(sorted);
        const InvoiceExportOutcome outcome = j.run(sorted);
        QVERIFY2(outcome.path, qPrintable(outcome.error.value_or(QString())));
        QCOMPARE(*outcome.path, filePath());
        QString why;
        QVERIFY2(matchesGolden(readFile(filePath()), golden, &why), qPrintable(why));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file included below is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestInvoiceExport)
#include "tst_invoice_export.moc"
