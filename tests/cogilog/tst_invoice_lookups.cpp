/*
 * Runs the invoice export's Cogilog reads against a live PostgreSQL fixture and compares the
 * answers with rows known to be there. The tests of CogilogInvoiceLookups open a connection, build
 * the object on it and call its methods; the last two call free functions that take the settings
 * and connect for themselves. Expected codes, ids and texts are fixture data, so a change to those
 * rows has to be matched here.
 */
#include "cogilog/connexion.h"
#include "cogilog/invoice_lookups.h"
#include "cogilog/loaders.h"
#include "pg_test_env.h"
#include "platform/console.h"
#include "platform/run.h"

#include <QTest>

#include <functional>

using Lookup = std::function<std::optional<QString>(CogilogInvoiceLookups &)>;
// QTest keeps table cells in QVariant, so both types have to be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Lookup)
Q_DECLARE_METATYPE(std::optional<QString>)

// The Cogilog reads of the invoice export, on the fixture's public tables.
class TestInvoiceLookups : public QObject {
    Q_OBJECT

private:
    static pg::Connection open() { return connecterCogilog(pgtest::settings(), pgtest::logger()); }

    // QTest requires a cell's type to match its column exactly, so the expected text is wrapped in
    // the optional here; a bare QString in the row would stop the run.
    static std::optional<QString> text(const char *value) { return QString::fromUtf8(value); }

private slots:
    // Values go in as parameters: quotes, backslashes and an injection's
    // shape are only texts to compare; a NULL code is no code.
    void codes_data()
    {
        QTest::addColumn<Lookup>("lookup");
        QTest::addColumn<std::optional<QString>>("expected");
        // The closures run later, in codes(), after this function has returned, hence the captures
        // by value. The explicit Lookup gives the cell its column's type.
        const auto clientByID = [](qint64 id) { return Lookup([id](auto &l) { return l.codeClientParId(id); }); };
        // Only the pointer is captured; that holds because the callers pass string literals, which
        // live as long as the program.
        const auto client = [](const char *code) {
            return Lookup([code](auto &l) { return l.codeClientExistant(QString::fromUtf8(code)); });
        };
        const auto productByID = [](qint64 id) { return Lookup([id](auto &l) { return l.codeProduitParId(id); }); };
        const auto product = [](const char *code) {
            return Lookup([code](auto &l) { return l.codeProduitExistant(QString::fromUtf8(code)); });
        };
        QTest::newRow("client by id") << clientByID(1) << text("CLI001");
        QTest::newRow("client with a quote by id") << clientByID(3) << text("L'EPI");
        QTest::newRow("no client with that id") << clientByID(999) << std::optional<QString>();
        QTest::newRow("client code with quote and backslash") << client("DUR'AND;\\X") << text("DUR'AND;\\X");
        QTest::newRow("client code compared exactly") << client("cli001") << std::optional<QString>();
        QTest::newRow("injection shape") << client("CLI001' OR '1'='1") << std::optional<QString>();
        QTest::newRow("product by id") << productByID(7) << text("CONF'AB;\\1");
        QTest::newRow("product with a NULL code") << productByID(4) << std::optional<QString>();
        QTest::newRow("product code") << product("PORT") << text("PORT");
        // The trailing space is the only difference from the row above, and it is enough to find
        // nothing.
        QTest::newRow("no product with that code") << product("PORT ") << std::optional<QString>();
    }

    void codes()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(Lookup, lookup);
        QFETCH(std::optional<QString>, expected);
        pg::Connection connection = open();
        CogilogInvoiceLookups lookups(connection);
        QCOMPARE(lookup(lookups), expected);
    }

    // The client line's columns, each read on its own; NULL and a missing
    // client read as empty texts.
    void billingData()
    {
        PGTEST_REQUIRE_SERVICE();
        pg::Connection connection = open();
        CogilogInvoiceLookups lookups(connection);
        const DonneesFacturationClient dupont = lookups.donneesFacturationClient(QStringLiteral("CLI001"));
        QCOMPARE(dupont.siret, QStringLiteral("12345678900011"));
        QCOMPARE(dupont.compte, QStringLiteral("411DUP"));
        QCOMPARE(dupont.intracom, QStringLiteral("FR12345678901"));
        QCOMPARE(dupont.facturation, QStringLiteral("2"));
        const DonneesFacturationClient chateau = lookups.donneesFacturationClient(QStringLiteral("CLI002"));
        // QString compares null and empty as equal, so the checks against QString() accept either
        // form.
        QCOMPARE(chateau.siret, QString());
        QCOMPARE(chateau.compte, QStringLiteral("411CHA"));
        QCOMPARE(chateau.intracom, QString());
        QCOMPARE(chateau.facturation, QStringLiteral("1"));
        const DonneesFacturationClient none = lookups.donneesFacturationClient(QStringLiteral("NOBODY"));
        QVERIFY(none.siret.isEmpty() && none.compte.isEmpty() && none.intracom.isEmpty() && none.facturation.isEmpty());
    }

    // A category through the client's id_gtclie; a client without one, or
    // whose category is missing, has none; a missing client says so.
    void categoryAccountAndShipping()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        pg::Connection connection = open();
        CogilogInvoiceLookups lookups(connection);
        QCOMPARE(lookups.fetchCategorieClientNom(QStringLiteral("CLI002")), QStringLiteral("Professionnels"));
        QCOMPARE(lookups.fetchCategorieClientNom(QStringLiteral("L'EPI")), QString());
        QCOMPARE(lookups.fetchCategorieClientNom(QStringLiteral("CLI007")), QString());
        // Checked before the unknown client is asked for: the empty results so far came without a
        // message, and the next lookup adds the only line.
        QVERIFY(capture.lines().isEmpty());
        QCOMPARE(lookups.fetchCategorieClientNom(QStringLiteral("NOBODY")), QString());
        QCOMPARE(capture.lines(), QStringList{QStringLiteral("Erreur lors de la récupération de id_gtclie")});

        QCOMPARE(lookups.fetchCompteComptable(3), QStringLiteral("4110WEB"));
        QCOMPARE(lookups.fetchCompteComptable(4), QString());
        QCOMPARE(lookups.fetchCompteComptable(99), QString());

        // The id arrives as text and has to be a number as a whole: 8 gives PORT, but the later
        // text that merely begins with 8 gives nothing, as do an unknown id and a null text.
        QCOMPARE(lookups.shippingProductCode(QStringLiteral("8")), QStringLiteral("PORT"));
        QCOMPARE(lookups.shippingProductCode(QStringLiteral("99")), QString());
        QCOMPARE(lookups.shippingProductCode(QString()), QString());
        QCOMPARE(lookups.shippingProductCode(QStringLiteral("8; DROP TABLE gprodu00001")), QString());

        QStringList categories;
        // Id, name and order are compared in one go by joining each category into a text such as
        // "2 Professionnels"; entry 0 is the choice prompt that precedes the table's rows.
        for (const CategorieClient &category : lookups.chargerCategoriesClients())
            categories.append(QString::number(category.id) + QLatin1Char(' ') + category.nom);
        QCOMPARE(categories,
                 (QStringList{QStringLiteral("0 Choisir une catégorie"), QStringLiteral("1 Particuliers"),
                              QStringLiteral("2 Professionnels"), QStringLiteral("3 Revendeurs – export")}));
        QCOMPARE(lookups.dernierNumeroFacture(), 1042);
    }

    // A lookup that cannot run stops the export with its reason, naming
    // what was being read.
    void failedLookupsThrow()
    {
        PGTEST_REQUIRE_SERVICE();
        pg::Connection connection = open();
        CogilogInvoiceLookups lookups(connection);
        // Closed only after the lookups object is built, so the failure comes from the read
        // itself. It also shows that the object works on the caller's connection.
        connection.close();
        // Turns a RunFailure into its message. A lookup that does not throw gives an empty text,
        // which matches none of the expected messages; any other exception type passes through and
        // fails the test.
        const auto reason = [](const std::function<void()> &lookup) {
            try {
                lookup();
            } catch (const RunFailure &failure) {
                return failure.message();
            }
            return QString();
        };
        QCOMPARE(reason([&] { lookups.codeClientParId(1); }),
                 QStringLiteral("Lecture Cogilog impossible (code client) : connexion à Cogilog fermée"));
        QCOMPARE(reason([&] { lookups.codeProduitExistant(QStringLiteral("PORT")); }),
                 QStringLiteral("Lecture Cogilog impossible (code produit) : connexion à Cogilog fermée"));
        QCOMPARE(reason([&] { lookups.donneesFacturationClient(QStringLiteral("CLI001")); }),
                 QStringLiteral("Lecture Cogilog impossible (client CLI001) : connexion à Cogilog fermée"));
        QCOMPARE(reason([&] { lookups.shippingProductCode(QStringLiteral("8")); }),
                 QStringLiteral("Lecture Cogilog impossible (produit des frais de port) : connexion à Cogilog fermée"));
    }

    // The shipping product's name, on a connection of its own.
    void productName()
    {
        PGTEST_REQUIRE_SERVICE();
        QCOMPARE(nomProduitCogilog(1, pgtest::settings(), pgtest::logger()),
                 QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"));
        QCOMPARE(nomProduitCogilog(99, pgtest::settings(), pgtest::logger()), QString());
        // With these settings the answer is the same empty text as for the unknown id 99, so the
        // return value alone does not tell the two cases apart.
        QCOMPARE(nomProduitCogilog(1, pgtest::settings(pgtest::host(), QStringLiteral("faux")), pgtest::logger()),
                 QString());
    }

    // The VAT rates with their own connection: the rates, or why not.
    void vatRates()
    {
        PGTEST_REQUIRE_SERVICE();
        const LectureTauxTVA read = lireTauxTVA(pgtest::settings(), pgtest::logger());
        QVERIFY(read.taux);
        QVERIFY(read.erreur.isEmpty());
        QList<qint64> ids;
        for (const TauxTVACogilog &rate : *read.taux)
            ids.append(rate.id);
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(read.taux->at(1).taux, 5.5);

        // The opposite outcome: no list at all, rather than an empty one, and a text that gives
        // the reason.
        const LectureTauxTVA refused =
            lireTauxTVA(pgtest::settings(pgtest::host(), QStringLiteral("faux")), pgtest::logger());
        QVERIFY(!refused.taux);
        QVERIFY(!refused.erreur.isEmpty());
    }
};

// Supplies a main with a QCoreApplication, without a GUI. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestInvoiceLookups)
#include "tst_invoice_lookups.moc"
