/*
 * Checks the models that load Cogilog products against a live test PostgreSQL server, from the
 * query to the published list, the messages and the log. A load returns at once and its outcome
 * comes through the event loop, so a test attaches its signal spies, starts the load, then waits
 * with the QTRY macros, which keep that loop turning. Most loads get their connection settings as
 * an argument, so one model can be sent to a working address and then to a failing one. Expected
 * ids and counts rest on the rows of gprodu00001 in the test database and must change with them.
 */
#include "cogilog/connexion.h"
#include "cogilog/produits_view_models.h"
#include "pg_test_env.h"
#include "platform/console.h"
#include "support/test_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>

class TestProduitsViewModels : public QObject {
    Q_OBJECT

private:
    // The models' own settings; the loads below pass their copy explicitly.
    AppSettings m_settings{&pgtest::logger()};

    // Keeps the list's order and any duplicates, so a comparison of ids also checks the order of
    // the rows.
    static QList<qint64> idsOf(const QList<ProduitsChoixCogilog> &list)
    {
        QList<qint64> out;
        for (const auto &p : list)
            out << p.id;
        return out;
    }
    static QList<qint64> idsOf(const QList<ProduitCogilog> &list)
    {
        QList<qint64> out;
        for (const auto &p : list)
            out << p.id;
        return out;
    }

    // The chooser reads its columns by position: name, id, code. There is no ORDER BY, so the ids
    // expected below follow the order in which the server returns the rows.
    static const QString &chooserStatement()
    {
        static const QString s = QStringLiteral("SELECT nom, id, code FROM gprodu00001");
        return s;
    }

private slots:
    // The row with a NULL code is left out and counted; the published list
    // changes only after the call, on the GUI thread.
    void chooserLoads()
    {
        PGTEST_REQUIRE_SERVICE();
        console::Capture capture;
        ModeleVueProduitsCogilog model(m_settings, pgtest::logger());
        QSignalSpy changed(&model, &ModeleVueProduitsCogilog::lesProduitsCogilogChanged);
        model.chargerProduitsCogilog(chooserStatement(), pgtest::settings());
        // No event loop has run since the call, so even a load that has already finished cannot
        // have published yet.
        QCOMPARE(changed.count(), 0);
        QVERIFY(model.lesProduitsCogilog().isEmpty());
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(idsOf(model.lesProduitsCogilog()), (QList<qint64>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11}));
        // Index 5 holds id 7 because id 4 was left out (1, 2, 3, 5, 6, 7). The quote, the
        // semicolon and the single backslash of the code must come through unchanged.
        QCOMPARE(
            model.lesProduitsCogilog()[5],
            (ProduitsChoixCogilog{7, QStringLiteral("Confiture d'abricot « maison »"), QStringLiteral("CONF'AB;\\1")}));
        QVERIFY(!model.errorMessage());
        QVERIFY(capture.lines().isEmpty());
        QCOMPARE(model.produitsIgnores(), QStringLiteral("1 produit Cogilog illisible ignoré : code absent (1)."));
    }

    // Case is ignored but accents count: "NOËL" finds id 3 while "noel" finds nothing. "ab" finds
    // id 7 through "d'abricot" in its name.
    void chooserFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty: everything in order") << QString() << QList<qint64>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11};
        QTest::newRow("case ignored") << QStringLiteral("VIN") << QList<qint64>{1, 9};
        QTest::newRow("ab in a name") << QStringLiteral("ab") << QList<qint64>{7};
        QTest::newRow("code not searched") << QStringLiteral("noel") << QList<qint64>{};
        QTest::newRow("accented") << QStringLiteral("NOËL") << QList<qint64>{3};
    }
    void chooserFilter()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(QString, search);
        QFETCH(QList<qint64>, ids);
        ModeleVueProduitsCogilog model(m_settings, pgtest::logger());
        QSignalSpy filtered(&model, &ModeleVueProduitsCogilog::produitsFiltresChanged);
        model.chargerProduitsCogilog(chooserStatement(), pgtest::settings());
        // The list must be in place before the search is set, otherwise the filtered ids would be
        // compared against a list still empty.
        QTRY_COMPARE(model.lesProduitsCogilog().size(), 10);
        model.setTextRecherche(search);
        QCOMPARE(model.property("textRecherche").toString(), search);
        // One load and one search add up to two notifications, and the empty search is held to the
        // same count.
        QCOMPARE(filtered.count(), 2);
        QCOMPARE(idsOf(model.produitsFiltres()), ids);
    }

    // An id that does not convert costs only its own row: the load goes on and publishes the two
    // rows whose codes are whole numbers.
    void chooserSkipsIdsThatAreNotIntegers()
    {
        PGTEST_REQUIRE_SERVICE();
        ModeleVueProduitsCogilog model(m_settings, pgtest::logger());
        // The code stands where the id should: only the numeric codes pass.
        model.chargerProduitsCogilog(QStringLiteral("SELECT nom, code, id FROM gprodu00001"), pgtest::settings());
        QTRY_COMPARE(model.lesProduitsCogilog().size(), 2);
        QCOMPARE(idsOf(model.lesProduitsCogilog()), (QList<qint64>{93, 794}));
    }

    void chooserStatementFails()
    {
        PGTEST_REQUIRE_SERVICE();
        ModeleVueProduitsCogilog model(m_settings, pgtest::logger());
        QSignalSpy error(&model, &ModeleVueProduitsCogilog::errorMessageChanged);
        QSignalSpy changed(&model, &ModeleVueProduitsCogilog::lesProduitsCogilogChanged);
        model.chargerProduitsCogilog(QStringLiteral("SELECT nom, id, code FROM nothere"), pgtest::settings());
        // A failed statement still publishes, with an empty list, so this signal marks the end of
        // the load. The error has to be set by then, as it is checked without further waiting.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(error.count(), 1);
        // QVERIFY leaves the test when it fails, so the optional is not dereferenced empty on the
        // next lines.
        QVERIFY(model.errorMessage());
        QVERIFY2(model.errorMessage()->startsWith(QStringLiteral("Erreur lors de l'exécution des requêtes: ")),
                 qPrintable(*model.errorMessage()));
        QVERIFY(model.errorMessage()->contains(QStringLiteral("nothere")));
        QVERIFY(model.lesProduitsCogilog().isEmpty());
        // A later successful load leaves the message as it was.
        model.chargerProduitsCogilog(chooserStatement(), pgtest::settings());
        QTRY_COMPARE(model.lesProduitsCogilog().size(), 10);
        QVERIFY(model.errorMessage()->contains(QStringLiteral("nothere")));
    }

    // The first load fills the list so that the second can be seen to empty it. The stock list
    // behaves differently: it keeps its products when the connection fails.
    void chooserConnectionFails()
    {
        PGTEST_REQUIRE_SERVICE();
        ModeleVueProduitsCogilog model(m_settings, pgtest::logger());
        model.chargerProduitsCogilog(chooserStatement(), pgtest::settings());
        QTRY_COMPARE(model.lesProduitsCogilog().size(), 10);
        model.chargerProduitsCogilog(chooserStatement(), pgtest::settings(QStringLiteral("127.0.0.2")));
        QTRY_VERIFY(model.lesProduitsCogilog().isEmpty());
        QCOMPARE(model.errorMessage(),
                 std::optional<QString>(QStringLiteral("Impossible de se connecter à la base de données de Cogilog.")));
    }

    // Unavailable products only with the toggle. A NULL family reads as none;
    // rows the list cannot hold (a NULL code or price, a fractional stock)
    // are left out and counted by reason, and the rows after them still load.
    void stockList_data()
    {
        QTest::addColumn<bool>("inclureIndisponibles");
        QTest::addColumn<QList<qint64>>("ids");
        // The toggle adds ids 3 and 9, taking the list from six rows to eight. Ids 4, 5 and 6 are
        // missing either way because they cannot be read.
        QTest::newRow("available only") << false << QList<qint64>{1, 2, 7, 8, 10, 11};
        QTest::newRow("with unavailable") << true << QList<qint64>{1, 2, 3, 7, 8, 9, 10, 11};
    }
    void stockList()
    {
        PGTEST_REQUIRE_SERVICE();
        QFETCH(bool, inclureIndisponibles);
        QFETCH(QList<qint64>, ids);
        console::Capture capture;
        // Taken before the load, so that the log check at the end sees only what was written from
        // here on.
        const qint64 mark = pgtest::logMark();
        ModeleProduitsTavelin model(m_settings, pgtest::logger());
        QSignalSpy published(&model, &ModeleProduitsTavelin::produitsChanged);
        QSignalSpy loaded(&model, &ModeleProduitsTavelin::estChargeCogiChanged);
        model.chargerProduits(inclureIndisponibles, pgtest::settings());
        QTRY_COMPARE(published.count(), 1);
        // Starts when the wait notices the publication, a little after the signal itself, so the
        // time measured can fall slightly short of the model's real delay before it reports the
        // load as done.
        QElapsedTimer sincePublished;
        sincePublished.start();
        QCOMPARE(idsOf(model.produits()), ids);
        QVERIFY(!model.estChargeCogi());
        QCOMPARE(loaded.count(), 1); // set false when the load started
        QTRY_VERIFY_WITH_TIMEOUT(model.estChargeCogi(), 5000);
        QVERIFY2(sincePublished.elapsed() >= 1400, qPrintable(QString::number(sincePublished.elapsed())));
        QVERIFY(!model.errorMessage());
        QVERIFY(!model.connAlertMessage());

        const ProduitCogilog vin = model.produits().first();
        QCOMPARE(vin.nom, QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"));
        QCOMPARE(vin.code, QStringLiteral("VR-CDR75"));
        QCOMPARE(vin.idfamille, qint64(1));
        QCOMPARE(vin.prix, *Decimal::fromString(u"12.5"));
        QCOMPARE(vin.stock, qint64(24));
        // Index 2 is id 3 at 45 with the unavailable products, and id 7 at 6.35 without them.
        QCOMPARE(model.produits()[2].prix.toString(),
                 inclureIndisponibles ? QStringLiteral("45") : QStringLiteral("6.35"));

        // Both indexes lead to id 8: fifth in 1, 2, 3, 7, 8 and fourth in 1, 2, 7, 8. Its missing
        // family reads as 0.
        const ProduitCogilog port = model.produits()[inclureIndisponibles ? 4 : 3];
        QCOMPARE(port.nom, QStringLiteral("Frais de port"));
        QCOMPARE(port.idfamille, qint64(0));

        // Ids 4, 5 and 6, told to the screen and the log.
        QVERIFY(capture.lines().isEmpty());
        QCOMPARE(model.produitsIgnores(),
                 QStringLiteral("3 produits Cogilog illisibles ignorés : code absent (1), "
                                "stock non entier (1), prix absent (1)."));
        // The count of rows read covers only the rows kept: 6 or 8, with the 3 ignored ones coming
        // on top. Those 3 are the same for both toggles, so the filter on availability does not
        // remove them.
        QVERIFY(
            pgtest::logSince(mark).contains(QStringLiteral("[ERROR] Chargement Cogilog gprodu00001 : %1 lignes lues, 3 "
                                                           "ignorées (code absent : 1, stock non entier : 1, "
                                                           "prix absent : 1)\n")
                                                .arg(ids.size())));
    }

    // Compares the exact text and needs no server. The two statements differ only in the WHERE
    // clause.
    void statementTexts()
    {
        QCOMPARE(ModeleProduitsTavelin::requete(true),
                 QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, ptexte6 FROM gprodu00001"));
        QCOMPARE(ModeleProduitsTavelin::requete(false),
                 QStringLiteral("SELECT id, nom, code, id_gtprod, prix, stockqte, ptexte6 FROM gprodu00001 WHERE "
                                "indisponible = false"));
    }

    // A failed connection keeps the products, raises the alert and ends the
    // loading state at once.
    void stockListConnectionFails()
    {
        PGTEST_REQUIRE_SERVICE();
        ModeleProduitsTavelin model(m_settings, pgtest::logger());
        model.chargerProduits(false, pgtest::settings());
        // Waits for the first load to end completely, so that its late change of state cannot be
        // mistaken for the end of the failed load below.
        QTRY_VERIFY_WITH_TIMEOUT(model.estChargeCogi(), 5000);
        const QList<ProduitCogilog> before = model.produits();
        QCOMPARE(before.size(), 6);

        model.chargerProduits(false, pgtest::settings(QStringLiteral("127.0.0.2")));
        QElapsedTimer timer;
        timer.start();
        QTRY_VERIFY(model.connAlertMessage());
        QVERIFY(model.estChargeCogi());
        // A successful load holds its loading state for well over a second after publishing; a
        // failed one must not add that pause.
        QVERIFY(timer.elapsed() < test_timing::ms(1000));
        QVERIFY(model.connAlertMessage()->startsWith(
            QStringLiteral("Impossible de se connecter à la base de données de COGILOG.\n")));
        QVERIFY(
            model.connAlertMessage()->contains(QStringLiteral("Hôte: 127.0.0.2  Port: %1").arg(portServeurCogilog())));
        QCOMPARE(model.produits(), before);
        model.setConnAlertMessage(std::nullopt);
        QVERIFY(!model.connAlertMessage());
    }

    // The models read their settings object when no copy is given.
    void settingsObjectIsRead()
    {
        PGTEST_REQUIRE_SERVICE();
        // Declared before the models that are given it, so it is destroyed after them.
        AppSettings settings(&pgtest::logger());
        pgtest::configureSettings(settings);
        ModeleVueProduitsCogilog chooser(settings, pgtest::logger());
        chooser.chargerProduitsCogilog(chooserStatement());
        QTRY_COMPARE(chooser.lesProduitsCogilog().size(), 10);
        ModeleProduitsTavelin stock(settings, pgtest::logger());
        stock.chargerProduits(false);
        QTRY_COMPARE(stock.produits().size(), 6);
    }

    // A server that accepts and never answers does not hold the caller: the
    // load returns at once with its run going; the alert comes later.
    void loadDoesNotBlockTheCallingThread()
    {
        PGTEST_REQUIRE_SERVICE();
        // Listening is enough for the system to complete the TCP connection, and nothing here ever
        // replies, so a client is left waiting. It is on the heap so that it can be closed in the
        // middle of the test.
        auto *silent = new QTcpServer;
        QString address;
        for (int last = 3; last < 250 && address.isEmpty(); ++last) {
            const QString candidate =
                QStringLiteral("127.0.%1.%2").arg(QCoreApplication::applicationPid() % 200 + 10).arg(last);
            if (silent->listen(QHostAddress(candidate), quint16(portServeurCogilog())))
                address = candidate;
        }
        QVERIFY2(!address.isEmpty(), qPrintable(silent->errorString()));
        ModeleProduitsTavelin stock(m_settings, pgtest::logger());
        ModeleVueProduitsCogilog chooser(m_settings, pgtest::logger());
        QElapsedTimer timer;
        timer.start();
        stock.chargerProduits(false, pgtest::settings(address, QStringLiteral("x")));
        chooser.chargerProduitsCogilog(chooserStatement(), pgtest::settings(address, QStringLiteral("x")));
        // The bound covers both calls together; a load that connected on this thread would sit
        // here waiting for the silent server.
        QVERIFY2(timer.elapsed() < test_timing::ms(500), qPrintable(QString::number(timer.elapsed())));
        QVERIFY(stock.run().isRunning());
        QVERIFY(chooser.run().isRunning());
        QVERIFY(!stock.connAlertMessage());
        // The server goes away: the attempts end, and the failure arrives.
        delete silent;
        QTRY_VERIFY_WITH_TIMEOUT(stock.connAlertMessage().has_value(), 30000);
        QVERIFY(stock.estChargeCogi());
        QTRY_VERIFY_WITH_TIMEOUT(chooser.errorMessage().has_value(), 30000);
        QVERIFY(!stock.run().isRunning());
    }

    // Loads of models destroyed by the tests may still be connecting: the
    // program ends only once their connections are closed.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    // A model destroyed while its load runs gets nothing afterwards.
    void destroyedWhileLoading()
    {
        PGTEST_REQUIRE_SERVICE();
        auto *model = new ModeleProduitsTavelin(m_settings, pgtest::logger());
        QSignalSpy published(model, &ModeleProduitsTavelin::produitsChanged);
        model->chargerProduits(true, pgtest::settings());
        // The load must still be going when the model is deleted, or the test would show nothing
        // about a late result.
        QVERIFY(model->run().isRunning());
        delete model;
        // A later load of another model completes; the destroyed one's never arrives.
        ModeleProduitsTavelin other(m_settings, pgtest::logger());
        other.chargerProduits(true, pgtest::settings());
        // Waiting for this second load also turns the event loop, which gives a result of the
        // deleted model the occasion to arrive.
        QTRY_COMPARE(other.produits().size(), 8);
        QCOMPARE(published.count(), 0);
    }

    // Calls the reader directly, without a model: it works on the calling thread, so the failure
    // text and the untouched list can be checked as soon as it returns.
    void productReaderStatementFails()
    {
        PGTEST_REQUIRE_SERVICE();
        auto produits = std::make_shared<QList<ProduitCogilog>>();
        BilanChargement bilan;
        const auto failure =
            executerRequeteProduits(connecterCogilog(pgtest::settings(), pgtest::logger()),
                                    QStringLiteral("SELECT id FROM nothere"), produits, bilan, pgtest::logger());
        QVERIFY(failure);
        QVERIFY(failure->contains(QStringLiteral("nothere")));
        QVERIFY(produits->isEmpty());
    }

    void familyChoice()
    {
        AppSettings settings;
        ProductsViewModel model(settings);
        QCOMPARE(model.selectedFamilleId(), qint64(0));
        // Compares addresses: the model refers to the caller's settings object and holds no copy,
        // so that object must outlive it.
        QCOMPARE(&model.appSettings(), &settings);
        QSignalSpy changed(&model, &ProductsViewModel::selectedFamilleIdChanged);
        model.setProperty("selectedFamilleId", qint64(4));
        QCOMPARE(model.selectedFamilleId(), qint64(4));
        QCOMPARE(changed.count(), 1);
        // A second model on the same settings starts again at 0, so the choice belongs to one
        // model and is not kept in the settings.
        QCOMPARE(ProductsViewModel(settings).selectedFamilleId(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestProduitsViewModels)
#include "tst_produits_view_models.moc"
