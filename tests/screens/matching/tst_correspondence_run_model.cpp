// The correspondence run model over a made-up kind: what its description
// selects (the run's preparation and step count, the reset's shop steps, the
// texts of its notes and of a file not written, its store calls and their
// arguments) is what the run, the reset, the exclusions and the file use.

#include "screens/matching/correspondence_run_model.h"
#include "screens/matching/matching_screen_support.h"
#include "screens/matching/product_correspondances_model.h"
#include "support/test_services.h"

#include <QSignalSpy>
#include <QTest>

using namespace matching_screen_test;

namespace {

// Address, key and secret are all filled in, so the run has no missing setting to report and goes
// on to readStore for each shop.
WooStoreConfiguration shopNamed(const QString &id)
{
    WooStoreConfiguration shop;
    shop.id = id;
    shop.urlBoutique = QStringLiteral("https://%1.example").arg(id.toLower());
    shop.consumerKey = QStringLiteral("ck");
    shop.consumerSecret = QStringLiteral("cs");
    return shop;
}

// The current and target codes differ, so the row still has something to export as long as it is
// not ignored.
ProductCorrespondanceRow exportableRow(bool ignored)
{
    ProductCorrespondanceRow row;
    row.storeID = QStringLiteral("A");
    row.wooID = 7;
    row.cogilogID = 9;
    row.currentCode = QStringLiteral("ANCIEN");
    row.targetCode = QStringLiteral("7");
    row.isIgnored = ignored;
    return row;
}

// What the kind's calls saw, in order (they run on the store's queue, one at
// a time).
struct Calls {
    QStringList seen;
    // One entry per call of loadRows or fileRows, in call order, to show that the model hands on
    // its own useSKU() answer.
    QList<bool> skuChoices;
};

// The lambdas keep a reference to calls, so the record has to outlive the kind and the model; the
// tests declare it first. The texts are unlike real ones on purpose of comparison: a text fixed in
// the model instead of taken from the kind would show up at once.
CorrespondenceKind<ProductCorrespondanceRow> testKind(Calls &calls, bool showsResetShops)
{
    CorrespondenceKind<ProductCorrespondanceRow> kind;
    kind.cardIcon = QStringLiteral("icône");
    kind.cardTitle = QStringLiteral("Titre");
    kind.hintAllStores = QStringLiteral("Toutes");
    kind.runActivity = QStringLiteral("Essai");
    kind.resetActivity = QStringLiteral("Remise à zéro");
    kind.busyNote = QStringLiteral("occupé");
    kind.runFirstStep = QStringLiteral("Début de l'essai...");
    // Different from the reset's 2, so that the published total tells which of the two values was
    // used.
    kind.runTotalSteps = 5;
    kind.cogilogInterrupted = QStringLiteral("coupé");
    // The parenthesis stays open: the model adds the reason and closes it, giving "Copie non
    // actualisée (connexion refusée) : ...".
    kind.cogilogNotRefreshed = QStringLiteral("Copie non actualisée (");
    // The leading space belongs to the text, since it is joined straight after the last shop's
    // failure: "refusée." then " Rien n'est perdu.".
    kind.keptRowsNote = QStringLiteral(" Rien n'est perdu.");
    kind.resetFirstStep = QStringLiteral("Remise à zéro...");
    kind.resetTotalSteps = 2;
    kind.showsResetShops = showsResetShops;
    kind.fileInterrupted = QStringLiteral("coupé");
    kind.fileNotWrittenTail = QStringLiteral(" (fin)");
    // The step reported through the context has to come out among the published steps, between the
    // first step and the closing one.
    kind.prepareRun = [&calls](DatabaseManager &, const RunContext &context) {
        calls.seen.append(QStringLiteral("préparation"));
        context.report(0.5, QStringLiteral("Préparation..."));
    };
    kind.resetStore = [&calls](DatabaseManager &, const WooStoreConfiguration &shop) {
        calls.seen.append(QStringLiteral("remise ") + shop.id);
    };
    // One row, 3 matched and 4 in total come back, which resultMessage below turns into "1
    // ligne(s), 3 sur 4".
    kind.loadRows = [&calls](DatabaseManager &, const QList<WooStoreConfiguration> &shops, bool useSKU) {
        QStringList ids;
        for (const WooStoreConfiguration &shop : shops)
            ids.append(shop.id);
        calls.seen.append(QStringLiteral("lecture ") + ids.join(QLatin1Char(',')));
        calls.skuChoices.append(useSKU);
        return LoadedCorrespondences<ProductCorrespondanceRow>{{exportableRow(false)}, 3, 4};
    };
    // The file gets its rows from this call and not from those on screen, which is why it leaves a
    // mark of its own in the record.
    kind.fileRows = [&calls](DatabaseManager &, const QList<WooStoreConfiguration> &, bool useSKU) {
        calls.seen.append(QStringLiteral("lignes du fichier"));
        calls.skuChoices.append(useSKU);
        return QList<ProductCorrespondanceRow>{exportableRow(false)};
    };
    // Reports a failed write whatever it is given, so the file test can follow the error text into
    // the message and the alert.
    kind.writeFile = [&calls](const QList<ProductCorrespondanceRow> &, const QString &name) {
        calls.seen.append(QStringLiteral("écriture ") + name);
        CorrespondanceFileResult result;
        result.status = CorrespondanceFileResult::Status::WriteFailed;
        result.error = QStringLiteral("disque plein");
        return result;
    };
    kind.setIgnored = [&calls](DatabaseManager &, bool ignored, const ProductCorrespondanceRow &) {
        calls.seen.append(ignored ? QStringLiteral("exclue") : QStringLiteral("réincluse"));
    };
    kind.resultMessage = [](const QList<ProductCorrespondanceRow> &rows, qint64 matched, qint64 total) {
        return QStringLiteral("%1 ligne(s), %2 sur %3").arg(rows.size()).arg(matched).arg(total);
    };
    kind.noExportableRowsMessage = [](const QList<ProductCorrespondanceRow> &) { return QStringLiteral("rien"); };
    return kind;
}

// A kind whose shop read only records the shop, and fails the shops named.
class TestRunModel : public CorrespondenceRows<ProductCorrespondanceRow, ProductCorrespondancesModel> {
public:
    // The refresh is passed to the base, where the run calls it in place of a real Cogilog import.
    // An empty one is enough for tests that start no run.
    TestRunModel(Services &services, const CorrespondenceKind<ProductCorrespondanceRow> &kind, Calls &calls,
                 CogilogRefresh refresh)
        : CorrespondenceRows(services, kind, std::move(refresh))
        , m_calls(calls)
    { }

    QStringList failingShops;
    bool sku = false;

protected:
    // A shop's read must end by calling processStore with the next index, after a failure too, or
    // the run would stop there. For shops A and B: readStore(0) leads to processStore(1),
    // readStore(1) to processStore(2), which is past the last shop and lets the run finish.
    void readStore(int index) override
    {
        const WooStoreConfiguration shop = runStores().at(index);
        m_calls.seen.append(QStringLiteral("boutique ") + shop.id);
        if (failingShops.contains(shop.id))
            recordFailure(shop, QStringLiteral("refusée."));
        processStore(index + 1);
    }
    bool useSKU() const override { return sku; }

private:
    Calls &m_calls;
};

} // namespace

// Every test makes fresh services, a fresh record and its own kind and model. The kind's lambdas
// stand in for the store calls, so the order and arguments of those calls can be compared as plain
// lists.
class TestCorrespondenceRunModel : public QObject {
    Q_OBJECT

private slots:
    void runFollowsTheDescription()
    {
        TestServices services;
        services.setShops({shopNamed(QStringLiteral("A")), shopNamed(QStringLiteral("B"))});
        Calls calls;
        const auto kind = testKind(calls, false);
        // The refresh fails with a reason, yet the run is expected to continue on the earlier copy
        // and mention it in the message.
        TestRunModel model(services.services, kind, calls, [&calls](DatabaseManager &, const AppSettingsSnapshot &) {
            calls.seen.append(QStringLiteral("Cogilog"));
            return CogilogImportResult{false, 0, 0, QStringLiteral("connexion refusée")};
        });
        model.failingShops = {QStringLiteral("B")};
        model.sku = true;
        StepRecorder rec(services.runs.progress());
        QSignalSpy loaded(&model, &CorrespondenceRunModel::rowsLoaded);
        QVERIFY(model.runAllStores());
        // The store is taken within runAllStores itself, before the first wait; it is released
        // again by the end of the test.
        QVERIFY(services.store.activity().isBusy());
        QCOMPARE(services.store.activity().activity(), QStringLiteral("Essai"));
        QVERIFY(loaded.wait(10000));
        // Preparation comes before the Cogilog refresh, and the shops are read in turn. The rows
        // are loaded once, for A and B together: B stays in the list although its read failed,
        // because its stored rows are kept.
        QCOMPARE(calls.seen,
                 (QStringList{QStringLiteral("préparation"), QStringLiteral("Cogilog"), QStringLiteral("boutique A"),
                              QStringLiteral("boutique B"), QStringLiteral("lecture A,B")}));
        QCOMPARE(calls.skuChoices, QList<bool>{true});
        QCOMPARE(services.runs.progress().totalSteps(), 5.0);
        QCOMPARE(StepRecorder::line(rec.steps),
                 StepRecorder::line({QStringLiteral("Début de l'essai..."), QStringLiteral("Préparation..."),
                                     QStringLiteral("✅ Rapprochement terminé !")}));
        // The parts follow a fixed order: the refresh failure, the shop not read with its reason,
        // the note on kept rows, then the kind's result text.
        QCOMPARE(model.rapprochementMessage(),
                 QStringLiteral("Copie non actualisée (connexion refusée) : la copie précédente a servi au "
                                "rapprochement. Boutique ")
                     + shopNamed(QStringLiteral("B")).displayName()
                     + QStringLiteral(" non lue : refusée. Rien n'est perdu. 1 ligne(s), 3 sur 4"));
        QCOMPARE(model.lastRunFailures().size(), qsizetype(1));
        QCOMPARE(model.rows().size(), qsizetype(1));
        QVERIFY(model.hasExportableRows());
        QVERIFY(!services.store.activity().isBusy());
    }

    void resetFollowsTheDescription_data()
    {
        QTest::addColumn<bool>("showsShops");
        QTest::newRow("étapes par boutique") << true;
        QTest::newRow("sans étapes par boutique") << false;
    }

    void resetFollowsTheDescription()
    {
        QFETCH(bool, showsShops);
        TestServices services;
        const QList<WooStoreConfiguration> shops{shopNamed(QStringLiteral("A")), shopNamed(QStringLiteral("B"))};
        services.setShops(shops);
        Calls calls;
        const auto kind = testKind(calls, showsShops);
        // No refresh is given, because a reset does not go through the Cogilog import.
        TestRunModel model(services.services, kind, calls, {});
        StepRecorder rec(services.runs.progress());
        QSignalSpy reset(&model, &CorrespondenceRunModel::resetFinished);
        QVERIFY(model.confirmReset(shops));
        QCOMPARE(services.store.activity().activity(), QStringLiteral("Remise à zéro"));
        QVERIFY(reset.wait(10000));
        // The flag changes the published steps and not the work: both data rows expect one reset
        // per shop, in the order given.
        QCOMPARE(calls.seen, (QStringList{QStringLiteral("remise A"), QStringLiteral("remise B")}));
        QCOMPARE(services.runs.progress().totalSteps(), 2.0);
        // With the flag set four steps are expected, the first, one for A, one for B and the last;
        // without it, just the first and the last.
        QStringList steps{QStringLiteral("Remise à zéro...")};
        if (showsShops)
            for (const WooStoreConfiguration &shop : shops)
                steps << QStringLiteral("Réinitialisation SQLite pour ") + shop.displayName() + QStringLiteral("...");
        steps << QStringLiteral("✅ Réinitialisation terminée !");
        QCOMPARE(StepRecorder::line(rec.steps), StepRecorder::line(steps));
        QCOMPARE(model.rapprochementMessage(),
                 QStringLiteral("Réinitialisation SQLite terminée pour toutes les boutiques configurées. Relancez un "
                                "rapprochement automatique."));
        QVERIFY(model.rows().isEmpty());
    }

    void exclusionThenFile()
    {
        TestServices services;
        services.setShops({shopNamed(QStringLiteral("A"))});
        Calls calls;
        const auto kind = testKind(calls, false);
        TestRunModel model(services.services, kind, calls, {});
        QSignalSpy loaded(&model, &CorrespondenceRunModel::rowsLoaded);
        // Loads stored rows without a run, so that the exclusion below has a row 0 to act on.
        model.loadCorrespondances();
        QVERIFY(loaded.wait(10000));
        // The exclusion is written, then the target shops read again.
        calls.seen.clear();
        // The loaded row is not ignored, so toggling it must pass true to setIgnored, which the
        // record shows as "exclue".
        model.toggleRowIgnored(0);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(calls.seen, (QStringList{QStringLiteral("exclue"), QStringLiteral("lecture A")}));
        // A file that cannot be written: the kind's name and tail, a critical
        // alert, no file card.
        calls.seen.clear();
        // Changed after the rows were loaded with false: the file must ask for the choice again
        // instead of reusing the earlier one.
        model.sku = true;
        QSignalSpy file(&model, &CorrespondenceRunModel::fileFinished);
        model.generateCorrespondanceFile(QStringLiteral("essai.txt"));
        QVERIFY(file.wait(10000));
        QCOMPARE(calls.seen, (QStringList{QStringLiteral("lignes du fichier"), QStringLiteral("écriture essai.txt")}));
        QCOMPARE(calls.skuChoices.last(), true);
        QCOMPARE(model.rapprochementMessage(),
                 QStringLiteral("Le fichier essai.txt n'a pas pu être écrit : disque plein (fin)"));
        QVERIFY(!model.fichierGenere());
        QCOMPARE(services.dialogs.lastRequest()->title, QStringLiteral("Fichier non écrit"));
        QCOMPARE(services.dialogs.lastRequest()->kind, DialogRequest::Kind::Critical);
    }
};

// The dialogs and models of the screens are used without a window, but they still run inside the
// application object and event loop made here.
QTEST_MAIN(TestCorrespondenceRunModel)
#include "tst_correspondence_run_model.moc"
