/*
 * Checks the loaders that append Cogilog rows to a caller's list, and the functions that run a
 * statement and give back one value. A loader reports in several ways: the list itself, a returned
 * BilanChargement with rows read and ignored, a line in the log, and a console line when the
 * statement fails. The tests therefore start a console capture or take a log mark before the call
 * and inspect them after it. Expected rows and their order come from the fixture's tables, except
 * in the rounding test and the one that uses an unopened connection, which need no server.
 */
#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "pg_test_env.h"
#include "platform/console.h"

#include <QTest>

// Needed for the parameter lists to travel through the QVariant cells of the data tables below.
Q_DECLARE_METATYPE(QList<pg::Parameter>)

class TestLoaders : public QObject {
    Q_OBJECT

private:
    static pg::Connection open() { return connecterCogilog(pgtest::settings(), pgtest::logger()); }

    // The start of the console line a loader prints when its statement fails. The single-value
    // functions use a different wording, so scalar() spells out its own.
    static const QString &prefix()
    {
        static const QString p = QStringLiteral("Erreur lors de l'exécution de la requête : ");
        return p;
    }

private slots:
    // The nameless third family reads with an empty name; the rows load
    // after what the list already held, and the load writes its line.
    void familles()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        // Marks the present end of the log, so that logSince(mark) gives only what this load
        // writes and not the lines of earlier tests.
        const qint64 mark = pgtest::logMark();
        // The entry with id 99 is there to show that a load appends: it must stay at index 0, and
        // the four rows read bring the size to 5.
        QList<FamilleCogilog> familles = {{99, QStringLiteral("déjà là")}};
        const BilanChargement bilan = lireFamillesCogilog(open(), familles, pgtest::logger());
        QCOMPARE(familles.size(), 5);
        QCOMPARE(familles[0], (FamilleCogilog{99, QStringLiteral("déjà là")}));
        QCOMPARE(familles[1], (FamilleCogilog{1, QStringLiteral("Vins")}));
        QCOMPARE(familles[2], (FamilleCogilog{2, QStringLiteral("Épicerie fine")}));
        QCOMPARE(familles[3], (FamilleCogilog{3, QString()}));
        QCOMPARE(familles[4], (FamilleCogilog{4, QStringLiteral("Cadeaux & coffrets")}));
        QVERIFY(capture.lines().isEmpty());
        // Counts the rows of this load only, not the entry that was already in the list.
        QCOMPARE(bilan.lues, 4);
        QCOMPARE(bilan.ignorees(), 0);
        // With nothing ignored there is nothing to tell the user, so the message is empty.
        QCOMPARE(bilan.message(QStringLiteral("famille"), QStringLiteral("familles")), QString());
        // Counting, rather than searching, also catches a load that logs its line twice.
        QCOMPARE(pgtest::logSince(mark).count(
                     QStringLiteral("[INFO] Chargement Cogilog gtprod00001 : 4 lignes lues, 0 ignorées\n")),
                 1);
    }

    // Each appended row is written back at once through the binding.
    void bindingSeesEveryRow()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        QList<FamilleCogilog> owned;
        QList<int> sizes;
        // Both closures refer to owned and sizes, so these are declared first and outlive the
        // binding. The setter notes the list's size at each write, which makes the sequence of
        // writes visible afterwards.
        Binding<QList<FamilleCogilog>> binding([&] { return owned; },
                                               [&](const QList<FamilleCogilog> &v) {
                                                   owned = v;
                                                   sizes << int(v.size());
                                               });
        lireFamillesCogilog(open(), binding, pgtest::logger());
        // One write per row, each with one row more than the last; a single write at the end of
        // the load would give only 4.
        QCOMPARE(sizes, (QList<int>{1, 2, 3, 4}));
        lireFamillesCogilog(open(), binding, pgtest::logger());
        QCOMPARE(owned.size(), 8); // not emptied in between: doubled
        // The first load fills indexes 0 to 3, so index 4 is the first row of the second load,
        // family 1 again.
        QCOMPARE(owned[4].id, qint64(1));
    }

    void tauxTVA()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        const qint64 mark = pgtest::logMark();
        QList<TauxTVACogilog> taux;
        const BilanChargement bilan = lireTauxTVACogilog(open(), taux, pgtest::logger());
        QCOMPARE(taux.size(), 6);
        // Indexed by id minus one: the loop relies on the rates arriving as ids 1 to 6 without a
        // gap, so rate 4 is compared with 8.88.
        const QList<double> expected = {20.0, 5.5, 10.0, 8.88, 19.6, 2.1};
        for (int i = 0; i < taux.size(); ++i) {
            QCOMPARE(taux[i].id, qint64(i + 1));
            QCOMPARE(taux[i].taux, expected[i]);
        }
        // The rate without a value is left out and counted.
        QVERIFY(capture.lines().isEmpty());
        // Each reason is paired with the number of rows it applied to.
        QCOMPARE(bilan.raisons, (QList<QPair<QString, qsizetype>>{{QStringLiteral("taux absent"), 1}}));
        // The two arguments are the singular and plural nouns for the message; they are the same
        // here because "taux" does not change in the plural.
        QCOMPARE(bilan.message(QStringLiteral("taux de TVA Cogilog"), QStringLiteral("taux de TVA Cogilog")),
                 QStringLiteral("1 taux de TVA Cogilog illisible ignoré : taux absent (1)."));
        // The rows read are the six that were kept, with the ignored one counted beside them and
        // not among them. An ignored row also raises the line from INFO to ERROR. The log text is
        // passed along so that a failure shows what was really written.
        QVERIFY2(pgtest::logSince(mark).contains(QStringLiteral(
                     "[ERROR] Chargement Cogilog gtvacg00001 : 6 lignes lues, 1 ignorées (taux absent : 1)\n")),
                 qPrintable(pgtest::logSince(mark)));
    }

    void rounding_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("delivered");
        // 8.875 has an exact binary form, so this is a true half: 887.5 hundredths become 888,
        // which gives 8.88.
        QTest::newRow("half away from zero") << 8.875 << 8.88;
        // Halves move away from zero on this side too: -887.5 hundredths become -888. Adding a
        // half and taking the floor would give -887, hence -8.87.
        QTest::newRow("negative half") << -8.875 << -8.88;
        QTest::newRow("5.5") << 5.5 << 5.5;
        QTest::newRow("19.6") << 19.6 << 19.6;
        QTest::newRow("down") << 2.104 << 2.1;
    }
    void rounding()
    {
        QFETCH(double, stored);
        QFETCH(double, delivered);
        // QCOMPARE compares doubles with a small relative tolerance, so the last binary digits of
        // a value such as 19.6 do not matter.
        QCOMPARE(arrondirTauxTVA(stored), delivered);
    }

    // Ordered by nom2 (no name last); a NULL among the optional texts reads
    // as empty text, so every client with a code is listed.
    void clients()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        QList<ClientCogilog> liste;
        // Starts with a default client that is not among the rows. The comparison at the end holds
        // only if the load replaces the set's content instead of adding to it.
        QSet<ClientCogilog> ensemble = {ClientCogilog{}};
        const BilanChargement bilan = lireClientsCogilog(open(), liste, ensemble, pgtest::logger());
        QList<qint64> order;
        for (const ClientCogilog &c : liste)
            order << c.id;
        // The checks below pick clients by their position in this order: index 3 is client 1,
        // index 1 is client 3, index 5 is client 2, and index 6 is client 5, which has no nom2.
        QCOMPARE(order, (QList<qint64>{7, 3, 6, 1, 4, 2, 5}));
        QCOMPARE(bilan.lues, 7);
        QCOMPARE(bilan.ignorees(), 0);
        const ClientCogilog &dupont = liste[3];
        QCOMPARE(dupont.nom1, QStringLiteral("M."));
        QCOMPARE(dupont.nom2, QStringLiteral("Dupont Jean"));
        QCOMPARE(dupont.code, QStringLiteral("CLI001"));
        QCOMPARE(dupont.compad1, QStringLiteral("Bâtiment A"));
        QCOMPARE(dupont.num, QStringLiteral("12"));
        QCOMPARE(dupont.voie, QStringLiteral("rue de la Paix"));
        QCOMPARE(dupont.cp, QStringLiteral("75002"));
        QCOMPARE(dupont.ville, QStringLiteral("Paris"));
        QCOMPARE(dupont.cprenom, QStringLiteral("Jean"));
        QCOMPARE(dupont.cnom, QStringLiteral("Dupont"));
        QCOMPARE(liste[4].code, QStringLiteral("DUR'AND;\\X"));
        QCOMPARE(liste[2].nom1, QString(QLatin1String(""))); // empty text, not NULL
        // Street, address line and first name NULL: empty texts.
        const ClientCogilog &chateau = liste[5];
        QCOMPARE(chateau.code, QStringLiteral("CLI002"));
        QCOMPARE(chateau.voie, QString());
        QCOMPARE(chateau.num, QStringLiteral("3 bis"));
        const ClientCogilog &epi = liste[1];
        QCOMPARE(epi.code, QStringLiteral("L'EPI"));
        QCOMPARE(epi.compad1, QString());
        QCOMPARE(epi.cprenom, QStringLiteral("Anaïs"));
        const ClientCogilog &nameless = liste[6];
        QCOMPARE(nameless.code, QStringLiteral("CLI005"));
        QCOMPARE(nameless.nom2, QString());
        QCOMPARE(nameless.cprenom, QString());
        // The set must hold the same clients as the list, with nothing left of its earlier
        // content.
        QCOMPARE(ensemble, QSet<ClientCogilog>(liste.cbegin(), liste.cend()));
        QVERIFY(capture.lines().isEmpty());
    }

    // A failed statement still hands the set of whatever the list holds.
    void clientsSetAfterFailure()
    {
        console::Capture capture;
        ClientCogilog earlier;
        earlier.id = 5;
        earlier.cnom = QStringLiteral("Ancien");
        // The same client twice, so that the set built from the list has one element while the
        // list keeps two.
        QList<ClientCogilog> liste = {earlier, earlier};
        QSet<ClientCogilog> ensemble;
        // A default-constructed connection is not open, so the statement fails without any server;
        // that is why this test does not ask for the service.
        lireClientsCogilog(pg::Connection(), liste, ensemble, pgtest::logger());
        QCOMPARE(liste.size(), 2);
        QCOMPARE(ensemble, QSet<ClientCogilog>{earlier});
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(prefix()));
    }

    void categoriesAndAccounts()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        QList<CategorieClient> categories = {{0, QStringLiteral("Choisir une catégorie")}};
        chargerCategoriesClients(open(), categories, pgtest::logger());
        QCOMPARE(categories.size(), 4);
        // The prompt put in beforehand takes index 0, so here the index equals the id. The
        // accounts below start from an empty list, and id 3 is at index 2.
        QCOMPARE(categories[3].id, qint64(3));
        QCOMPARE(categories[3].nom, QStringLiteral("Revendeurs – export"));
        QVERIFY(capture.lines().isEmpty());

        QList<CompteComptable> comptes;
        const BilanChargement bilan = chargerComptesComptables(open(), comptes, pgtest::logger());
        QCOMPARE(comptes.size(), 3);
        QCOMPARE(comptes[2].id, qint64(3));
        QCOMPARE(comptes[2].compte, QStringLiteral("4110WEB"));
        // The account without a number is left out and counted.
        QVERIFY(capture.lines().isEmpty());
        QCOMPARE(bilan.message(QStringLiteral("compte Cogilog"), QStringLiteral("comptes Cogilog")),
                 QStringLiteral("1 compte Cogilog illisible ignoré : numéro de compte absent (1)."));
    }

    void scalar_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QList<pg::Parameter>>("parameters");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        // Tells whether a console line is expected. The returned text is empty for a missing row,
        // a NULL and a failure alike, so this column is what separates some of these cases.
        QTest::addColumn<bool>("printed");
        const QString byCode = QStringLiteral("SELECT id FROM gclien00001 WHERE code = $1");
        QTest::newRow("integer parameter")
            << QStringLiteral("SELECT nom FROM gprodu00001 WHERE id = $1") << QList<pg::Parameter>{qint64(8)} << 0
            << QStringLiteral("Frais de port") << false;
        QTest::newRow("quote, semicolon, backslash")
            << byCode << QList<pg::Parameter>{QStringLiteral("DUR'AND;\\X")} << 0 << QStringLiteral("4") << false;
        QTest::newRow("apostrophe") << byCode << QList<pg::Parameter>{QStringLiteral("L'EPI")} << 0
                                    << QStringLiteral("3") << false;
        QTest::newRow("injection finds nothing")
            << byCode << QList<pg::Parameter>{QStringLiteral("x' OR '1'='1")} << 0 << QString() << false;
        QTest::newRow("no row") << byCode << QList<pg::Parameter>{QStringLiteral("NOPE")} << 0 << QString() << false;
        // A NULL is reported on the console, unlike the missing row above, although both return an
        // empty text.
        QTest::newRow("NULL value") << QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1")
                                    << QList<pg::Parameter>{qint64(4)} << 0 << QString() << true;
        // The statement selects one column, so 0 is the only valid index; 1 and, in the next row,
        // -1 give an empty text without a message.
        QTest::newRow("column beyond the row") << QStringLiteral("SELECT nom FROM gprodu00001 WHERE id = $1")
                                               << QList<pg::Parameter>{qint64(8)} << 1 << QString() << false;
        QTest::newRow("negative column") << QStringLiteral("SELECT nom FROM gprodu00001 WHERE id = $1")
                                         << QList<pg::Parameter>{qint64(8)} << -1 << QString() << false;
        QTest::newRow("second column") << QStringLiteral("SELECT nom, code FROM gprodu00001 WHERE id = $1")
                                       << QList<pg::Parameter>{qint64(8)} << 1 << QStringLiteral("PORT") << false;
        // The statement is not limited to one row; only the first one in its order is used.
        QTest::newRow("first row") << QStringLiteral("select numero from gfactu00001 order by numero DESC")
                                   << QList<pg::Parameter>{} << 0 << QStringLiteral("1042") << false;
        QTest::newRow("failed statement")
            << QStringLiteral("SELECT nope FROM gprodu00001") << QList<pg::Parameter>{} << 0 << QString() << true;
        // A text is bound where the integer id is compared. This counts as a failed statement,
        // with its console line, and not as a row that was not found.
        QTest::newRow("a setting that is not an integer")
            << QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1") << QList<pg::Parameter>{QStringLiteral("")}
            << 0 << QString() << true;
    }
    void scalar()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(QString, statement);
        QFETCH(QList<pg::Parameter>, parameters);
        QFETCH(int, column);
        QFETCH(QString, expected);
        QFETCH(bool, printed);
        console::Capture capture;
        // This overload takes settings instead of a connection, and its plain QString result has
        // no room for a reason; the console is where a failure shows.
        QCOMPARE(executerRequeteScalaire(statement, parameters, column, pgtest::settings(), pgtest::logger()),
                 expected);
        if (printed) {
            QCOMPARE(capture.lines().size(), 1);
            QVERIFY2(capture.lines().first().startsWith(QStringLiteral("Erreur lors de l'exécution des requêtes: ")),
                     qPrintable(capture.lines().first()));
        } else {
            QVERIFY(capture.lines().isEmpty());
        }
    }

    void scalarWithoutConnection()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        const qint64 mark = pgtest::logMark();
        // The other host makes the connection fail before the statement can run. Unlike a failed
        // statement, this leaves the console empty and is reported in the log alone.
        const QString value = executerRequeteScalaire(QStringLiteral("select 1"), {}, 0,
                                                      pgtest::settings(QStringLiteral("127.0.0.2")), pgtest::logger());
        QCOMPARE(value, QString());
        QVERIFY(capture.lines().isEmpty());
        // The failed connection has logged its diagnosis.
        QVERIFY(pgtest::logSince(mark).contains(QStringLiteral("[ERROR] [CONN_FAILED]")));
    }

    // On a held connection, a failure is told apart from no row and NULL,
    // and the connection stays open for the next statement.
    void scalarOnAConnection_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QList<pg::Parameter>>("parameters");
        // The state is carried as an int, which QTest handles without a meta-type declaration for
        // the enum; the test casts the result in the same way.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("value") << QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1")
                               << QList<pg::Parameter>{qint64(8)} << int(ResultatRequeteScalaire::Etat::valeur)
                               << QStringLiteral("PORT");
        QTest::newRow("no row") << QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1")
                                << QList<pg::Parameter>{qint64(999)} << int(ResultatRequeteScalaire::Etat::aucuneLigne)
                                << QString();
        QTest::newRow("NULL") << QStringLiteral("SELECT code FROM gprodu00001 WHERE id = $1")
                              << QList<pg::Parameter>{qint64(4)} << int(ResultatRequeteScalaire::Etat::valeurNulle)
                              << QString();
        // The expected text is left empty because the test does not compare it in this case: the
        // server's wording is only searched for the unknown column's name.
        QTest::newRow("failed statement") << QStringLiteral("SELECT nope FROM gprodu00001") << QList<pg::Parameter>{}
                                          << int(ResultatRequeteScalaire::Etat::echec) << QString();
    }
    void scalarOnAConnection()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(QString, statement);
        QFETCH(QList<pg::Parameter>, parameters);
        QFETCH(int, state);
        QFETCH(QString, text);
        pg::Connection connection = open();
        const ResultatRequeteScalaire result = executerRequeteScalaire(connection, statement, parameters, 0);
        QCOMPARE(int(result.etat), state);
        // In the failed state texte holds the error description instead of a value, so it is
        // checked by what it contains. For a missing row or a NULL it is empty.
        if (result.etat == ResultatRequeteScalaire::Etat::echec)
            QVERIFY(result.texte.contains(QStringLiteral("nope")));
        else
            QCOMPARE(result.texte, text);
        QVERIFY(connection.isOpen());
        // Run after each case, the failed one included, to show that the connection still accepts
        // statements.
        QCOMPARE(executerRequeteScalaire(connection, QStringLiteral("SELECT 1"), {}, 0).valeur(),
                 std::optional<QString>(QStringLiteral("1")));
        // Never opened, so the call cannot reach a server. The failure comes back as a state of
        // the result and not as an exception.
        pg::Connection closed;
        QVERIFY(executerRequeteScalaire(closed, QStringLiteral("SELECT 1"), {}, 0).aEchoue());
    }
};

QTEST_GUILESS_MAIN(TestLoaders)
#include "tst_loaders.moc"
