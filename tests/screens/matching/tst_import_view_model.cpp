// The clients tab of the matching panel: its rules and texts, its run
// against the test Cogilog and a fake shop (accounts and guests, page after
// page), the mends (a shop that cannot be read keeps its customers and
// matches and is named; one run or reset at a time across windows), the
// reset, the exclusions and the client code file.

#include "client_screen_support.h"

#include "matching/correspondence_rows.h"
#include "platform/console.h"
#include "screens/matching/import_view_model.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/vue_clients_model.h"
#include "woocommerce/woocommerce_api.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>

// Lets a list of rows travel through QVariant, which is how addColumn and QFETCH pass test data.
// It has to stand at global scope, before the first use of the type.
Q_DECLARE_METATYPE(QList<ClientCorrespondanceRow>)

namespace {

// The rules under test look at the two codes, the number of sharing shops and the ignored mark, so
// those are the parameters and the rest is fixed. With shared at 2, the names are boutique0 and
// boutique1.
ClientCorrespondanceRow row(const QString &current, const QString &target, int shared = 0, bool ignored = false)
{
    ClientCorrespondanceRow r;
    r.storeID = QStringLiteral("s");
    r.wooID = 1;
    r.wooNom = QStringLiteral("Jean Dupont");
    r.cogilogID = 1;
    r.cogilogNom = QStringLiteral("Dupont Jean");
    r.currentCode = current;
    r.targetCode = target;
    for (int i = 0; i < shared; ++i)
        r.sharedStoreNames.append(QStringLiteral("boutique%1").arg(i));
    r.isIgnored = ignored;
    return r;
}

// A reader that answers pages from a script, without a shop.
// When a reader's pages came back and when the run let it go (its shop read),
// on the test's clock.
struct ReaderTimes {
    // A value of -1 means that the event has not happened; the pause test checks for it before
    // subtracting the two times.
    qint64 lastPageAt = -1;
    qint64 releasedAt = -1;
};

// The reader owns none of the pointers it is given: the page list, the clock and the times belong
// to the test and must outlive it. Each request is noted in the page list when it is made, so the
// list shows the order of asking and not of answering.
class ScriptedReader : public ShopCustomerReader {
public:
    // Times and clock go together: the destructor and the page answer both read the clock as soon
    // as times is set, so a caller passing the one must pass the other.
    explicit ScriptedReader(QList<CustomerPageResult::Status> answers, QList<int> *pages,
                            const QElapsedTimer *clock = nullptr, ReaderTimes *times = nullptr)
        : m_answers(std::move(answers))
        , m_pages(pages)
        , m_clock(clock)
        , m_times(times)
    { }
    // The run drops its reader when it has done with the shop, so the moment of destruction marks
    // the end of the pause without any hook in the model.
    ~ScriptedReader() override
    {
        if (m_times)
            m_times->releasedAt = m_clock->elapsed();
    }
    void fetchPage(int page, std::function<void(const CustomerPageResult &)> completion) override
    {
        m_pages->append(page);
        CustomerPageResult result;
        result.page = page;
        // Pages count from 1 and the script from 0. A page past the script's end answers LastPage,
        // so a script cannot run on for ever: with MorePages then LastPage, page 1 announces more,
        // page 2 ends the shop, and a page 3 would end it too.
        result.status = m_answers.value(page - 1, CustomerPageResult::Status::LastPage);
        if (result.failed())
            result.reason = QStringLiteral("Page %1 non lue.").arg(page);
        // The answer comes from the event loop, as a network reply would, and not from inside
        // fetchPage. The lambda copies what it needs and does not capture the reader, so the
        // reader may be gone by the time it runs.
        QTimer::singleShot(0, [completion, result, clock = m_clock, times = m_times] {
            // Stamped before the completion is called, because the completion may start the pause
            // that is being measured.
            if (times)
                times->lastPageAt = clock->elapsed();
            completion(result);
        });
    }

private:
    QList<CustomerPageResult::Status> m_answers;
    QList<int> *m_pages;
    const QElapsedTimer *m_clock;
    ReaderTimes *m_times;
};

} // namespace

// init and cleanup give every test, and every data row, its own services and fake shop. A run is
// followed in three steps: watch() on the model, then the start, then waitIdle(), which relies on
// the counter that watch() feeds. The tests on texts and layout work from rows and settings alone;
// the others run against the test Cogilog.
class TstImportViewModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resultMessage_data();
    void resultMessage();
    void rowTexts_data();
    void rowTexts();
    void noExportableMessage_data();
    void noExportableMessage();
    void layoutRules();

    void runReadsAccountsAndGuestsAndMatches();
    void runWithScriptedPagesRequestsEachPageThenPauses();
    void failingPageKeepsCustomersAndMatchesAndNamesShop();
    void oneRunOrResetAtATimeAcrossWindows();
    void severalShopsSumCountsAndSortRows();
    void resetKeepsCustomersAndShowsText();
    void exclusionAndFile();
    void fileWriteFailureIsShown();

    void leavingTheScreenLetsTheRunFinish();
    void incompleteShopKeepsItsCustomers();
    void progressFollowsTheShopPages();
    void conflictingCodesAreMarkedAndWritten();
    void readAheadKeepsThePageByPageRows();

private:
    bool waitIdle(ImportViewModel &model, int timeout = 30000);

    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<FakeShop> m_shop;
    // Counts the row loads since the last end of a run. There is one counter for the whole class,
    // so one model at a time can be followed.
    int m_loadsSeen = 0;
    // A load seen before the run's end does not count, since runFinished sets the counter back to
    // 0: load gives 1, the end gives 0, the load of the results gives 1. Without this call before
    // the run, waitIdle would wait until its timeout. The connections go with the model when it is
    // destroyed.
    void watch(ImportViewModel &model)
    {
        m_loadsSeen = 0;
        connect(&model, &ImportViewModel::rowsLoaded, this, [this] { ++m_loadsSeen; });
        connect(&model, &ImportViewModel::runFinished, this, [this] { m_loadsSeen = 0; });
    }
    // Gives the first row of that Cogilog client, or -1 if there is none. Most callers hand the
    // result straight to at(), so they ask for clients they know to be matched.
    static int indexOf(const ImportViewModel &model, qint64 cogilogID)
    {
        for (int i = 0; i < model.correspondances().size(); ++i)
            if (model.correspondances().at(i).cogilogID == cogilogID)
                return i;
        return -1;
    }
    // The set names the clients left in the file, not those left out. Selection is by Cogilog id,
    // so a client with two matches gives two lines, and the lines keep the order of the model's
    // rows.
    static QByteArray expectedFile(const ImportViewModel &model, const QSet<qint64> &left)
    {
        QByteArray out = "**Gestion\tRemplacer Code Client\n";
        for (const ClientCorrespondanceRow &r : model.correspondances())
            if (left.contains(r.cogilogID))
                out += (r.currentCode + QLatin1Char('\t') + r.targetCode + QLatin1Char('\n')).toUtf8();
        return out;
    }
};

void TstImportViewModel::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// This also runs before each data row. The output file is removed here so that a test which
// expects a file cannot be satisfied by that of the test before.
void TstImportViewModel::init()
{
    m_services = std::make_unique<TestServices>();
    pgtest::configureSettings(m_services->settings);
    m_shop = std::make_unique<FakeShop>();
    QVERIFY(m_shop->start());
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QFile::remove(clienttest::documentsFile(ImportViewModel::fileName));
}

// The models are locals of the tests and already gone here, so nothing still uses the shop or the
// services when they are freed. The shop stops serving before it is destroyed.
void TstImportViewModel::cleanup()
{
    m_shop->stop();
    m_shop.reset();
    m_services.reset();
}

// Not processing is not enough: that is also true before a start. The wait asks for the done mark
// and for a load after the end as well, so that correspondances() can be read at once. A second
// run on the same model works too, as its end clears the count left by the first.
bool TstImportViewModel::waitIdle(ImportViewModel &model, int timeout)
{
    // The rows of a run arrive after its end state.
    return QTest::qWaitFor([&] { return !model.isProcessing() && model.rapprochementEffectue() && m_loadsSeen > 0; },
                           timeout);
}

void TstImportViewModel::resultMessage_data()
{
    QTest::addColumn<QList<ClientCorrespondanceRow>>("rows");
    QTest::addColumn<qint64>("matched");
    QTest::addColumn<qint64>("customers");
    QTest::addColumn<QString>("message");
    // No row, no match and no customer: there is nothing to report on, which is a different case
    // from customers without a match.
    QTest::newRow("rien") << QList<ClientCorrespondanceRow>() << qint64(0) << qint64(0)
                          << QStringLiteral("Aucune correspondance trouvée");
    // Five customers and no match leave 5 - 0 = 5 without an automatic match, the second number in
    // the text.
    QTest::newRow("partiel") << QList<ClientCorrespondanceRow>() << qint64(0) << qint64(5)
                             << QStringLiteral(
                                    "Rapprochement partiel : 0 client(s) ont déjà un code aligné dans Cogilog, "
                                    "5 restent sans correspondance automatique.");
    // With 3 of 3 matched and an empty row list, there is no code left to change, and the text
    // says so instead of reporting that nothing was found.
    QTest::newRow("alignés") << QList<ClientCorrespondanceRow>() << qint64(3) << qint64(3)
                             << QStringLiteral(
                                    "Tous les clients rapprochés automatiquement sont déjà alignés dans Cogilog.");
    // A row that can be exported speaks for itself in the list, so the message stays empty.
    QTest::newRow("lignes simples") << QList<ClientCorrespondanceRow>{row(QStringLiteral("A"), QStringLiteral("B"))}
                                    << qint64(1) << qint64(1) << QString();
    // Two rows are shared and the third is ignored without being shared, so the counts are 2 and 1
    // with no overlap. The two sentences are joined by a space.
    QTest::newRow("partagés et ignorés")
        << QList<ClientCorrespondanceRow>{row(QStringLiteral("A"), QStringLiteral("B"), 2),
                                          row(QStringLiteral("C"), QStringLiteral("D"), 3),
                                          row(QStringLiteral("E"), QStringLiteral("F"), 0, true)}
        << qint64(3) << qint64(3)
        << QStringLiteral("2 client(s) partagé(s) seront exclus du fichier de correspondance. 1 client(s) marqués « Ne "
                          "pas rapprocher » seront exclus du fichier de correspondance.");
}

// The message is a static function of the rows and the two counts, so it is checked without a
// model or a run.
void TstImportViewModel::resultMessage()
{
    QFETCH(QList<ClientCorrespondanceRow>, rows);
    QFETCH(qint64, matched);
    QFETCH(qint64, customers);
    QFETCH(QString, message);
    QCOMPARE(ImportViewModel::clientMatchingResultMessage(rows, matched, customers), message);
}

// The cases fix the order of precedence of the marks: ignored comes before shared, and equal codes
// turn "À exporter" into "Déjà appliqué".
void TstImportViewModel::rowTexts_data()
{
    QTest::addColumn<int>("shared");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("button");
    QTest::newRow("à exporter") << 0 << false << "CLI001"
                                << "À exporter"
                                << "Code cible : boutique_11"
                                << "Ne pas rapprocher";
    // The limit lies between one name and two: a single shop in the list is the client's own and
    // does not make him shared.
    QTest::newRow("une boutique n'est pas un partage") << 1 << false << "CLI001"
                                                       << "À exporter"
                                                       << "Code cible : boutique_11"
                                                       << "Ne pas rapprocher";
    QTest::newRow("partagé") << 2 << false << "CLI001"
                             << "Client partagé"
                             << "Client partagé entre : boutique0, boutique1"
                             << "Ne pas rapprocher";
    // Both marks are set, and the ignored one decides the badge, the status line and the button,
    // which now offers to take the row back.
    QTest::newRow("ignoré et partagé")
        << 2 << true << "CLI001"
        << "Ignoré"
        << "Correspondance ignorée : elle sera exclue du fichier d'import et du mapping interne."
        << "Réinclure";
    // The current code already equals the target, so the badge changes while the status line still
    // shows the target code.
    QTest::newRow("déjà appliqué") << 0 << false << "boutique_11"
                                   << "Déjà appliqué"
                                   << "Code cible : boutique_11"
                                   << "Ne pas rapprocher";
}

void TstImportViewModel::rowTexts()
{
    QFETCH(int, shared);
    QFETCH(bool, ignored);
    QFETCH(QString, current);
    QFETCH(QString, badge);
    QFETCH(QString, status);
    QFETCH(QString, button);
    // The target is the same in every case, so the data rows reach "already applied" through the
    // current code alone.
    ClientCorrespondanceRow r = row(current, QStringLiteral("boutique_11"), shared, ignored);
    // With no e-mail the shop line keeps its parentheses, hence the "()" expected at the end of
    // it.
    r.wooEmail.clear();
    QCOMPARE(clientRowBadge(r), badge);
    QCOMPARE(clientRowStatusLine(r), status);
    QCOMPARE(clientIgnoreButtonLabel(r), button);
    QCOMPARE(clientRowWooLine(r), QStringLiteral("🛍️ WooCommerce: Jean Dupont ()"));
}

void TstImportViewModel::noExportableMessage_data()
{
    QTest::addColumn<QList<ClientCorrespondanceRow>>("rows");
    QTest::addColumn<QString>("message");
    // Codes X and X are equal: the row needs no change, so the reason given is alignment and not
    // an exclusion.
    QTest::newRow("alignés") << QList<ClientCorrespondanceRow>{row(QStringLiteral("X"), QStringLiteral("X"))}
                             << QStringLiteral(
                                    "Tous les clients rapprochés automatiquement sont déjà alignés dans Cogilog.");
    QTest::newRow("partagés") << QList<ClientCorrespondanceRow>{row(QStringLiteral("A"), QStringLiteral("B"), 2)}
                              << QStringLiteral(
                                     "Aucune ligne exportable : des clients partagés sont exclus du fichier.");
    // When both kinds of exclusion occur, they are named in one sentence instead of the first one
    // hiding the second.
    QTest::newRow("les deux")
        << QList<ClientCorrespondanceRow>{row(QStringLiteral("A"), QStringLiteral("B"), 2),
                                          row(QStringLiteral("C"), QStringLiteral("D"), 0, true)}
        << QStringLiteral("Aucune ligne exportable : des clients partagés et des clients marqués « Ne pas rapprocher » "
                          "sont exclus du fichier.");
}

void TstImportViewModel::noExportableMessage()
{
    QFETCH(QList<ClientCorrespondanceRow>, rows);
    QFETCH(QString, message);
    ImportViewModel model(m_services->services);
    watch(model);
    // The rows go straight into the list model, so the rule is tested without a run and without
    // the database.
    model.rowsModel()->setRows(rows, false, {});
    QCOMPARE(model.clientNoExportableRowsMessage(), message);
    // The message explains an empty export, so each data row must also leave nothing to export;
    // otherwise its case would not be a real one.
    QVERIFY(model.importViewExportableRows().isEmpty());
}

// One model goes through the states in turn: no shop, one incomplete shop, two shops. The settings
// change under it and it must follow without being built again.
void TstImportViewModel::layoutRules()
{
    ImportViewModel model(m_services->services);
    watch(model);
    // No shop at all.
    QVERIFY(!model.canRunDefaultStore());
    QVERIFY(!model.optionsMenuEnabled());
    QVERIFY(model.clientResetMenuItems().isEmpty());
    QVERIFY(!model.showsAllStoresButton());
    QCOMPARE(model.defaultStoreName(), QStringLiteral("Aucune boutique WooCommerce configurée"));
    // A refused start returns false and must leave the model idle, not stuck in its running state.
    QVERIFY(!model.runClientMatchingDefaultStore());
    QVERIFY(!model.isProcessing());

    // One incomplete shop still enables the run.
    WooStoreConfiguration incomplete = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    // A missing secret does not disable the button. The run is allowed to start and then names the
    // shop as not read, as incompleteShopKeepsItsCustomers shows.
    incomplete.consumerSecret.clear();
    m_services->setShops({incomplete});
    QVERIFY(model.canRunDefaultStore());
    QCOMPARE(model.hintLine(), QStringLiteral("Le rapprochement agit sur la boutique par défaut affichée ci-dessus."));
    QCOMPARE(model.defaultStoreHint(),
             QStringLiteral("Cette boutique est utilisée pour le rapprochement clients standard."));
    // With a single shop the entry for the shops together would do the same thing, so the menu
    // holds one item.
    QCOMPARE(model.clientResetMenuItems().size(), 1);
    QCOMPARE(model.clientResetMenuItems().first().text, QStringLiteral("Réinitialiser SQLite pour 127.0.0.1…"));

    // Two complete shops.
    m_services->setShops({clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha")),
                          clienttest::shopOf(*m_shop, QStringLiteral("b"), QStringLiteral("beta"))});
    QVERIFY(model.showsAllStoresButton());
    QCOMPARE(model.clientResetMenuItems().size(), 2);
    QCOMPARE(model.clientResetMenuItems().last().text,
             QStringLiteral("Réinitialiser SQLite pour toutes les boutiques…"));
    QVERIFY(model.hintLine().startsWith(QStringLiteral("Le bouton « Toutes les boutiques »")));
    // Two shops are configured, yet the target is still the default shop a until a run over the
    // shops together is asked for.
    QCOMPARE(model.importViewStores().size(), 1);
    QCOMPARE(model.importViewStores().first().id, QStringLiteral("a"));

    // The reset alert: cancelling changes nothing.
    model.requestClientResetAllStores();
    QVERIFY(model.resetAlertContext());
    QCOMPARE(model.resetAlertContext()->title, QStringLiteral("Réinitialiser SQLite pour toutes les boutiques ?"));
    QCOMPARE(model.resetAlertContext()->confirmLabel, QStringLiteral("Réinitialiser toutes les boutiques"));
    // The alert context drives the texts, and the dialog request is what the user gets; both are
    // checked so that they cannot drift apart.
    const DialogRequest *request = m_services->dialogs.lastRequest();
    QVERIFY(request);
    QCOMPARE(request->buttons.at(0).text, QStringLiteral("Réinitialiser toutes les boutiques"));
    QCOMPARE(request->buttons.at(0).role, DialogButton::Role::Destructive);
    // Enter cancels.
    QCOMPARE(request->buttons.at(request->defaultButton()).text, QStringLiteral("Annuler"));
    // Answering by the button's text runs the same path as a click. After it the context is gone
    // and neither a reset nor a result has appeared.
    QVERIFY(m_services->dialogs.answer(QStringLiteral("Annuler")));
    QVERIFY(!model.resetAlertContext());
    QVERIFY(!model.isProcessing());
    QVERIFY(!model.rapprochementEffectue());
}

// The complete path over one shop: start state, page reading, matching, rows, texts, console
// lines, and what the store holds at the end.
void TstImportViewModel::runReadsAccountsAndGuestsAndMatches()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    // Created before the run, because it can collect just what is printed while it exists.
    console::Capture console;
    // The checks that follow come before the first wait, so they see the state set by this call
    // alone.
    QVERIFY(model.runClientMatchingDefaultStore());
    // The running mark and the start state are set within the action.
    QVERIFY(model.isProcessing());
    QVERIFY(model.storeBusy());
    QVERIFY(!model.rapprochementEffectue());
    QVERIFY(!model.canRunDefaultStore());
    QVERIFY(waitIdle(model));
    QVERIFY(!model.isProcessing());
    QVERIFY(!model.storeBusy());
    QVERIFY(model.rapprochementEffectue());

    const QList<ClientCorrespondanceRow> rows = model.correspondances();
    QCOMPARE(rows.size(), 3);
    // The target is cut at its first underscore, alpha_13 becoming alpha, because the guest's
    // number is derived and too awkward to write out here. The exact codes of the accounts are
    // checked further down.
    QStringList pairs;
    for (const ClientCorrespondanceRow &r : rows)
        pairs.append(r.cogilogNom + QStringLiteral(" ← ") + r.wooEmail + QStringLiteral(" : ") + r.currentCode
                     + QStringLiteral(" → ") + r.targetCode.section(QLatin1Char('_'), 0, 0));
    // Sorted so that this comparison does not depend on the display order. QStringList compares
    // code units, which puts É after D.
    pairs.sort();
    QCOMPARE(pairs,
             (QStringList{QStringLiteral("Doe John ← john.doe@example.com : 25 → alpha"),
                          QStringLiteral("Dupont Jean ← jean.dupont@example.fr : CLI001 → alpha"),
                          QStringLiteral("Éléonore Château ← eleonore@example.fr : CLI002 → alpha")}));
    QCOMPARE(rows.at(indexOf(model, 6)).targetCode, QStringLiteral("alpha_13"));
    QCOMPARE(rows.at(indexOf(model, 1)).targetCode, QStringLiteral("alpha_11"));
    // A guest has no account number, so he is stored under a negative id, which keeps him apart
    // from accounts, whose ids are positive.
    QVERIFY(rows.at(indexOf(model, 2)).wooID < 0);
    // Twenty characters follow the prefix, as many as a minus sign and 19 digits take.
    QVERIFY(rows.at(indexOf(model, 2)).targetCode.size() == QStringLiteral("alpha_").size() + 20);
    // One of the 4 stored customers has no match, but the message stays empty because there are
    // rows to export.
    QCOMPARE(model.rapprochementMessage(), QString());
    // Three accounts and one guest, the guest being known from his order alone.
    QCOMPARE(m_services->store.countClientsWoo(shop), 4);
    QCOMPARE(model.headerText(), QStringLiteral("3 correspondance(s) détectée(s)"));
    QVERIFY(model.sharedBadgeText().isEmpty());
    QVERIFY(model.showsGenerateButton());
    QVERIFY(console.contains(QStringLiteral("📊 Correspondances récupérées pour affichage : 3")));
    QVERIFY(console.contains(QStringLiteral("🔹 ID Woo: 13, Nom Woo: ")));
    QVERIFY(console.contains(
        QStringLiteral("🔹 ID Cogilog: 6, Nom Cogilog: Doe John, Email Cogilog: john.doe@example.com")));
    // Nothing is left under the staging id.
    const auto stored = m_services->store.readClientMatches(std::nullopt);
    // The matches are read without naming a shop, since a read limited to shop a would hide any
    // that were left under another id. The result is optional and is checked before the loop opens
    // it.
    QVERIFY(stored);
    for (const StoreMatchRow &match : *stored)
        QCOMPARE(match.storeID, QStringLiteral("a"));
}

// Scripted readers replace the network, so that what remains is the run's own behaviour: which
// pages it asks for, in what order, and how long it waits before matching.
void TstImportViewModel::runWithScriptedPagesRequestsEachPageThenPauses()
{
    PGTEST_REQUIRE_SERVICE();
    m_services->setShops({clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha")),
                          clienttest::shopOf(*m_shop, QStringLiteral("b"), QStringLiteral("beta"))});
    ImportViewModel model(m_services->services);
    watch(model);
    QList<int> pages;
    QElapsedTimer clock;
    clock.start();
    // One reader per shop, in turn.
    std::array<ReaderTimes, 2> times;
    // Counts the readers made and also picks the slot in times, so the first shop writes to slot 0
    // and the second to slot 1.
    int readers = 0;
    // The index is capped at 1: a third reader would share the last slot instead of going out of
    // range, and the count of readers checked later would then give it away.
    model.setShopCustomerReaderFactory([&](const WooStoreConfiguration &, DatabaseManager &, ShopClient &) {
        return std::make_unique<ScriptedReader>(QList<CustomerPageResult::Status>{CustomerPageResult::Status::MorePages,
                                                                                  CustomerPageResult::Status::LastPage},
                                                &pages, &clock, &times.at(std::min(readers++, 1)));
    });
    // The Cogilog side answers at once: no time of its own hides the pause.
    int refreshes = 0;
    // Counting the calls shows that Cogilog is refreshed once for the whole run and not once per
    // shop.
    model.setCogilogRefresh([&refreshes](DatabaseManager &, const AppSettingsSnapshot &) {
        ++refreshes;
        CogilogImportResult instant;
        instant.succeeded = true;
        return instant;
    });
    QSignalSpy finished(&model, &ImportViewModel::runFinished);
    QVERIFY(model.runClientMatchingAllStores());
    QVERIFY(finished.wait(20000));
    // Each shop starts again at page 1, no page is asked for twice, and no page 3 follows a last
    // page.
    QCOMPARE(pages, (QList<int>{1, 2, 1, 2}));
    QCOMPARE(readers, 2);
    QCOMPARE(refreshes, 1);
    // Each shop's matching waits the pause after its last page, and the next
    // shop is read only after it.
    for (const ReaderTimes &t : times) {
        // Both times must have been set, or the subtraction below would work on -1 and could pass
        // by accident.
        QVERIFY(t.lastPageAt >= 0 && t.releasedAt >= 0);
        QVERIFY2(t.releasedAt - t.lastPageAt >= ImportViewModel::pauseBeforeMatchingMs,
                 qPrintable(QStringLiteral("%1 ms").arg(t.releasedAt - t.lastPageAt)));
    }
    // The second shop's last page cannot have come before the first shop's reader was released,
    // which shows that the two shops did not overlap.
    QVERIFY(times.at(0).releasedAt <= times.at(1).lastPageAt);
    QVERIFY(waitIdle(model));
    // The scripted readers store no customers, so both counts are 0 and the text is that of an
    // empty result.
    QCOMPARE(model.rapprochementMessage(), QStringLiteral("Aucune correspondance trouvée"));
}

// A first run fills the store, then the same shop fails half way through a second one. Counts and
// rows must be those of the first run, with the failure named in the message.
void TstImportViewModel::failingPageKeepsCustomersAndMatchesAndNamesShop()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    // With ids 100 to 249 added, the accounts no longer fit on one page of 100, so there is a
    // second page to fail. The total is 150 + 4 = 154.
    clienttest::addNumberedCustomers(*m_shop, 150, 100, QStringLiteral("Client"), QStringLiteral("N"),
                                     QStringLiteral("n"));
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    {
        // The block destroys the first model before the second is made, so what the second one
        // shows can come from the store alone.
        ImportViewModel first(m_services->services);
        watch(first);
        QVERIFY(first.runClientMatchingDefaultStore());
        QVERIFY(waitIdle(first));
        QCOMPARE(first.correspondances().size(), 3);
        QVERIFY(first.lastRunFailures().isEmpty());
    }
    const qint64 customers = m_services->store.countClientsWoo(shop);
    QCOMPARE(customers, 154);
    QCOMPARE(m_services->store.countClientMatches(shop), 3);

    // Page 2 now fails: the shop keeps what it had.
    FakeShop::Fault fault;
    // The fault is tied to page 2. Page 1 is still answered, so the failure comes when part of the
    // shop has already been read, which is the case where stored customers could be lost.
    fault.path = QStringLiteral("/wp-json/wc/v3/customers");
    fault.query = {{QStringLiteral("page"), QStringLiteral("2")}};
    fault.status = 500;
    m_shop->addFault(fault);
    // This customer is new since the first run. The count must stay at 154, which shows that
    // nothing from the half-read shop replaced or joined the stored customers.
    m_shop->addCustomer(clienttest::customer(900, QStringLiteral("Nouveau"), QStringLiteral("Client"),
                                             QStringLiteral("nouveau@example.net")));
    ImportViewModel second(m_services->services);
    watch(second);
    QVERIFY(second.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(second));
    QCOMPARE(m_services->store.countClientsWoo(shop), customers);
    QCOMPARE(m_services->store.countClientMatches(shop), 3);
    QCOMPARE(second.correspondances().size(), 3);
    QCOMPARE(second.lastRunFailures().size(), 1);
    QVERIFY2(second.rapprochementMessage().startsWith(QStringLiteral("Boutique 127.0.0.1 non lue : ")),
             qPrintable(second.rapprochementMessage()));
    QVERIFY(second.rapprochementMessage().contains(
        QStringLiteral("Ses clients et correspondances déjà enregistrés sont conservés.")));
    // The reader's own reason has to reach the user, down to the page that failed.
    QVERIFY(second.rapprochementMessage().contains(QStringLiteral("Page 2")));
}

void TstImportViewModel::oneRunOrResetAtATimeAcrossWindows()
{
    PGTEST_REQUIRE_SERVICE();
    // Slow answers keep the first run going while the second model is tried.
    m_shop->setLatency(300);
    clienttest::addMatchingCustomers(*m_shop);
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel first(m_services->services);
    watch(first);
    // Left unwatched on purpose of the shared counter: its loads would otherwise be counted as
    // those of the first model.
    ImportViewModel second(m_services->services);
    QVERIFY(first.runClientMatchingDefaultStore());
    // Two states are told apart here: storeBusy is shared by the models over the same services,
    // while isProcessing concerns the model's own work and stays false for the second one.
    QVERIFY(second.storeBusy());
    QVERIFY(!second.canRunDefaultStore());
    QVERIFY(!second.optionsMenuEnabled());
    QVERIFY(!second.runClientMatchingDefaultStore());
    QVERIFY(!second.confirmClientReset({shop}));
    QVERIFY(!second.isProcessing());
    QVERIFY(waitIdle(first));
    QVERIFY(!second.storeBusy());
    QVERIFY(second.confirmClientReset({shop}));
    // The same rule the other way round: a reset takes the store as soon as it is confirmed, and a
    // run from the other window is then refused.
    QVERIFY(!first.runClientMatchingDefaultStore());
    // The spy can be made after the start, because the end of the reset is delivered through the
    // event loop, which has not turned since.
    QSignalSpy reset(&second, &ImportViewModel::resetFinished);
    QVERIFY(reset.wait(10000));
    // Polled, as the store may be released slightly after resetFinished is emitted.
    QTRY_VERIFY(!first.storeBusy());
}

void TstImportViewModel::severalShopsSumCountsAndSortRows()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    FakeShop other;
    QVERIFY(other.start());
    // Same e-mail as the Jean Dupont of the first shop, so that one Cogilog client gets a match in
    // both. Customer 22 matches nobody and adds no row.
    other.addCustomer(clienttest::customer(21, QStringLiteral("Jean"), QStringLiteral("Dupont"),
                                           QStringLiteral("jean.dupont@example.fr")));
    other.addCustomer(
        clienttest::customer(22, QStringLiteral("Sans"), QStringLiteral("Pareil"), QStringLiteral("sans@example.net")));
    const WooStoreConfiguration a = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    WooStoreConfiguration b = clienttest::shopOf(other, QStringLiteral("b"), QStringLiteral("beta"));
    // Both fake shops use the loopback address, from which the displayed shop name is taken.
    // Writing localhost reaches the same server and gives the second shop a name of its own.
    b.urlBoutique.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    m_services->setShops({a, b});
    ImportViewModel model(m_services->services);
    watch(model);
    QVERIFY(model.runClientMatchingAllStores());
    QVERIFY(waitIdle(model));
    QCOMPARE(model.processedStores().size(), 2);
    const QList<ClientCorrespondanceRow> rows = model.correspondances();
    QStringList shown;
    QStringList expected;
    for (const ClientCorrespondanceRow &r : rows)
        shown.append(r.id());
    // The expected order comes from the shared function that sorts the rows over both shops, so
    // this fails if the model merely puts one shop's rows after the other's.
    for (const ClientCorrespondanceRow &r : fetchSortedClientCorrespondanceRows(m_services->store, {a, b}))
        expected.append(r.id());
    QCOMPARE(shown, expected);
    // Three rows come from the first shop and one from the second.
    QCOMPARE(rows.size(), 4);
    // Jean Dupont is linked to both shops.
    QCOMPARE(model.importViewSharedRows().size(), 2);
    QCOMPARE(model.sharedBadgeText(), QStringLiteral("2 partagé(s)"));
    // Ten characters are the length of the label itself; the shop's name after it is not checked.
    QCOMPARE(model.rowsModel()->index(0).data(ClientCorrespondancesModel::StoreLineRole).toString().left(10),
             QStringLiteral("Boutique :"));
    // The count is one of rows and not of people: the single shared client has a row in each shop,
    // so the text says 2.
    QCOMPARE(model.rapprochementMessage(),
             QStringLiteral("2 client(s) partagé(s) seront exclus du fichier de correspondance."));
    // cleanup stops the class's own shop, so this extra one is stopped here.
    other.stop();
}

// An exclusion is made first, so that the reset has matches and an ignored mark to remove, while
// the customers must stay.
void TstImportViewModel::resetKeepsCustomersAndShowsText()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));
    model.toggleClientRowIgnored(0);
    // Made after the toggle, which is early enough: the reload is reported through the event loop,
    // and that runs in the wait below.
    QSignalSpy loaded(&model, &ImportViewModel::rowsLoaded);
    QVERIFY(loaded.wait(10000));
    QVERIFY(model.correspondances().at(0).isIgnored);

    model.requestClientResetDefaultStore();
    QCOMPARE(model.resetAlertContext()->title, QStringLiteral("Réinitialiser SQLite pour 127.0.0.1 ?"));
    QSignalSpy reset(&model, &ImportViewModel::resetFinished);
    QVERIFY(m_services->dialogs.answer(QStringLiteral("Réinitialiser 127.0.0.1")));
    // The confirming answer starts the reset at once; no further call is needed from the test.
    QVERIFY(model.isProcessing());
    QVERIFY(reset.wait(10000));
    QCOMPARE(model.rapprochementMessage(),
             QStringLiteral("Réinitialisation SQLite terminée pour 127.0.0.1. Relancez un rapprochement automatique."));
    QVERIFY(model.correspondances().isEmpty());
    // The done mark is set although there are no rows, so that the screen has a result state in
    // which to show the reset's text.
    QVERIFY(model.rapprochementEffectue());
    // The reset removes the 3 matches and keeps the 4 customers, so what the shop gave is not
    // lost.
    QCOMPARE(m_services->store.countClientsWoo(shop), 4);
    QCOMPARE(m_services->store.countClientMatches(shop), 0);
    // The exclusion went with the reset: the next run matches the pair again.
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));
    // The pair that was excluded must come back as an ordinary match: no ignored row, and 3 rows
    // again.
    QCOMPARE(model.importViewIgnoredRows().size(), 0);
    QCOMPARE(model.correspondances().size(), 3);
}

// The file is written three times, with all the rows, with one excluded and with none left, and
// each is checked against the rows still wanted.
void TstImportViewModel::exclusionAndFile()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));

    // One spy serves the three exports, as each wait looks for a new signal.
    QSignalSpy file(&model, &ImportViewModel::fileFinished);
    model.generateClientCorrespondanceFile();
    QVERIFY(file.wait(10000));
    QVERIFY(model.fichierGenere());
    const QByteArray all = clienttest::readFile(clienttest::documentsFile(ImportViewModel::fileName));
    QCOMPARE(all, expectedFile(model, {1, 2, 6}));
    // Literal lines back up the computed comparison. The guest's line is checked up to its prefix
    // only, since the number after it is derived.
    QVERIFY(all.contains("\n25\talpha_13\n"));
    QVERIFY(all.contains("\nCLI001\talpha_11\n"));
    QVERIFY(all.contains("\nCLI002\talpha_"));

    // Excluding John Doe hides the file button and leaves him out.
    QSignalSpy loaded(&model, &ImportViewModel::rowsLoaded);
    model.toggleClientRowIgnored(indexOf(model, 6));
    // Checked before the reload: the file on disk no longer agrees with the choices as soon as one
    // changes, so its button must go at once.
    QVERIFY(!model.fichierGenere());
    QVERIFY(loaded.wait(10000));
    QCOMPARE(clientRowBadge(model.correspondances().at(indexOf(model, 6))), QStringLiteral("Ignoré"));
    QCOMPARE(model.ignoredNote(), QStringLiteral("1 correspondance(s) ignorée(s) seront exclues du fichier d'import."));
    QCOMPARE(model.rapprochementMessage(),
             QStringLiteral("1 client(s) marqués « Ne pas rapprocher » seront exclus du fichier de correspondance."));
    model.generateClientCorrespondanceFile();
    QVERIFY(file.wait(10000));
    // Comparing the whole file shows that the second export replaced the first and did not add to
    // it.
    QCOMPARE(clienttest::readFile(clienttest::documentsFile(ImportViewModel::fileName)), expectedFile(model, {1, 2}));

    // Every row excluded: nothing written, the reason shown.
    for (qint64 id : {1, 2}) {
        // The index is looked up again for each client, and the reload is awaited each time,
        // because the next lookup and toggle read the reloaded rows.
        model.toggleClientRowIgnored(indexOf(model, id));
        QVERIFY(loaded.wait(10000));
    }
    QVERIFY(!model.showsGenerateButton());
    model.generateClientCorrespondanceFile();
    // The signal also comes when nothing is written, so a waiting screen is released; the checks
    // after it tell the two outcomes apart.
    QVERIFY(file.wait(10000));
    QVERIFY(!model.fichierGenere());
    QCOMPARE(
        model.rapprochementMessage(),
        QStringLiteral("Aucune ligne exportable : des clients marqués « Ne pas rapprocher » sont exclus du fichier."));
}

void TstImportViewModel::fileWriteFailureIsShown()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));
    // A folder in the file's place: the file cannot be written.
    const QString path = clienttest::documentsFile(ImportViewModel::fileName);
    // mkpath makes a folder bearing the file's own name, and a folder cannot be opened for
    // writing. This fails in the same way whatever the user's permissions are.
    QVERIFY(QDir().mkpath(path));
    QSignalSpy file(&model, &ImportViewModel::fileFinished);
    // Cleared so that the last request found below can only come from the failed export.
    m_services->dialogs.clear();
    model.generateClientCorrespondanceFile();
    QVERIFY(file.wait(10000));
    // Done straight after the wait, ahead of the checks, because a failing check leaves the
    // function. The file removal in init does not remove a folder, so a leftover would spoil the
    // tests that follow.
    QDir(path).removeRecursively();
    QVERIFY(!model.fichierGenere());
    const DialogRequest *alert = m_services->dialogs.lastRequest();
    QVERIFY(alert);
    QCOMPARE(alert->title, QStringLiteral("Fichier non écrit"));
    QVERIFY(
        alert->message.startsWith(QStringLiteral("Le fichier correspondances-clients.txt n'a pas pu être écrit : ")));
    // The alert and the message line carry the same text, so the reason can still be read once the
    // alert is closed.
    QCOMPARE(model.rapprochementMessage(), alert->message);
}

void TstImportViewModel::leavingTheScreenLetsTheRunFinish()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    m_shop->setLatency(300);
    // The tab's state as the panel's pages see it, held for the program.
    ImportViewModel &model = m_services->runs.clients(m_services->services);
    // Asking twice gives the same object. That is what lets a page built later find the run
    // started by an earlier one.
    QCOMPARE(&m_services->runs.clients(m_services->services), &model);
    watch(model);
    model.screenShown();
    QVERIFY(model.runClientMatchingDefaultStore());
    // Waits until the shop has received a request, so that the page is left in the middle of the
    // read and not before it.
    QTRY_VERIFY_WITH_TIMEOUT(m_shop->requestCount() > 0, 10000);
    // The page goes while the shop is read: the run goes on.
    model.screenLeft();
    // Leaving must neither cancel the run nor clear its state while it is working.
    QVERIFY(model.isProcessing());
    QVERIFY(m_services->runs.isBusy());
    QVERIFY(waitIdle(model));
    QVERIFY(!m_services->runs.isBusy());
    // The store holds what a run left alone gives.
    QCOMPARE(m_services->store.countClientsWoo(shop), 4);
    QCOMPARE(m_services->store.countClientMatches(shop), 3);
    // A page built again shows the result, until it goes in its turn.
    model.screenShown();
    // The result survived the first leaving because a run was in progress then. The next leaving
    // happens with the model idle, and that one clears the rows, the done mark and the processed
    // shops.
    QVERIFY(model.rapprochementEffectue());
    QCOMPARE(model.correspondances().size(), 3);
    QCOMPARE(model.processedStores(), QList<WooStoreConfiguration>{shop});
    model.screenLeft();
    QVERIFY(!model.rapprochementEffectue());
    QVERIFY(model.correspondances().isEmpty());
    QVERIFY(model.processedStores().isEmpty());
}

// A complete shop is read once, then loses its secret. The run over it must fail without touching
// the network or the stored rows.
void TstImportViewModel::incompleteShopKeepsItsCustomers()
{
    PGTEST_REQUIRE_SERVICE();
    clienttest::addMatchingCustomers(*m_shop);
    WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    {
        ImportViewModel first(m_services->services);
        watch(first);
        QVERIFY(first.runClientMatchingDefaultStore());
        QVERIFY(waitIdle(first));
    }
    QCOMPARE(m_services->store.countClientsWoo(shop), 4);
    QCOMPARE(m_services->store.countClientMatches(shop), 3);

    // The id stays the same, so the customers and matches stored by the first run still belong to
    // this shop.
    shop.consumerSecret.clear();
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    // Noted before the run: an unchanged number afterwards proves that the missing secret was
    // noticed before a request was sent.
    const int requests = m_shop->requestCount();
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));
    QCOMPARE(m_shop->requestCount(), requests);
    QCOMPARE(m_services->store.countClientsWoo(shop), 4);
    QCOMPARE(m_services->store.countClientMatches(shop), 3);
    // The stored matches are still shown, so the user sees the earlier result together with the
    // reason why it was not renewed.
    QCOMPARE(model.correspondances().size(), 3);
    QCOMPARE(model.lastRunFailures().size(), 1);
    QVERIFY2(model.rapprochementMessage().startsWith(
                 QStringLiteral("Boutique 127.0.0.1 non lue : l'adresse, la clé ou le secret de la boutique manque")),
             qPrintable(model.rapprochementMessage()));
    QVERIFY(model.rapprochementMessage().contains(
        QStringLiteral("Ses clients et correspondances déjà enregistrés sont conservés.")));
}

void TstImportViewModel::progressFollowsTheShopPages()
{
    PGTEST_REQUIRE_SERVICE();
    // 250 customers: three pages of 100.
    clienttest::addNumberedCustomers(*m_shop, 250, 100, QStringLiteral("Client"), QStringLiteral("N"),
                                     QStringLiteral("n"));
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    QList<double> seen;
    QStringList steps;
    // The signal may come again with one of the two values unchanged, so each list takes a value
    // just when it differs from its last one. The lists then hold the sequence of changes and not
    // the number of signals.
    connect(&model, &ImportViewModel::progressChanged, this, [&] {
        if (seen.isEmpty() || seen.last() != model.progress())
            seen.append(model.progress());
        if (steps.isEmpty() || steps.last() != model.currentStep())
            steps.append(model.currentStep());
    });
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));
    QCOMPARE(m_services->store.countClientsWoo(shop), 250);
    // Three pages move the progress by a third each: 0, 1/3, 2/3, 1.
    const QList<double> expected{0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    // Only the first four values are compared, which leaves later stages free to publish their own
    // progress.
    QVERIFY2(seen.mid(0, 4) == expected, qPrintable(QString::number(seen.size())));
    // The steps are compared in full, so an extra, missing or misplaced one fails the test.
    QCOMPARE(steps,
             (QStringList{QStringLiteral("Préparation du traitement..."),
                          QStringLiteral("Actualisation des clients Cogilog..."),
                          QStringLiteral("Lecture des clients WooCommerce de 127.0.0.1..."),
                          QStringLiteral("Rapprochement des clients pour 127.0.0.1..."),
                          QStringLiteral("✅ Rapprochement terminé !")}));
}

void TstImportViewModel::conflictingCodesAreMarkedAndWritten()
{
    PGTEST_REQUIRE_SERVICE();
    // Jean Dupont has an account, and ordered once as a guest with another
    // phone: both are matched to the same Cogilog client by e-mail.
    clienttest::addMatchingCustomers(*m_shop);
    // Customer id 0 marks the order as a guest's. The phone differs from the account's, so the
    // guest is kept as a separate customer, while the shared e-mail leads both to the same Cogilog
    // client.
    m_shop->addOrder(
        clienttest::order(502, 0,
                          clienttest::billing(QStringLiteral("Jean"), QStringLiteral("Dupont"), QString(),
                                              QStringLiteral("jean.dupont@example.fr"), QStringLiteral("0611111111"))));
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    ImportViewModel model(m_services->services);
    watch(model);
    QVERIFY(model.runClientMatchingDefaultStore());
    QVERIFY(waitIdle(model));
    QList<int> dupont;
    for (int i = 0; i < model.correspondances().size(); ++i)
        if (model.correspondances().at(i).cogilogID == 1)
            dupont.append(i);
    QCOMPARE(dupont.size(), 2);
    // The two rows may come in either order, so the account is recognised by its positive id and
    // the other row is taken as the guest.
    const ClientCorrespondanceRow account = model.correspondances().at(dupont.at(0)).wooID > 0
        ? model.correspondances().at(dupont.at(0))
        : model.correspondances().at(dupont.at(1));
    const ClientCorrespondanceRow guest = model.correspondances().at(dupont.at(0)).wooID > 0
        ? model.correspondances().at(dupont.at(1))
        : model.correspondances().at(dupont.at(0));
    // Same current code with two different targets: this is the conflict, as one Cogilog code
    // cannot be replaced by both.
    QCOMPARE(account.currentCode, QStringLiteral("CLI001"));
    QCOMPARE(guest.currentCode, QStringLiteral("CLI001"));
    QVERIFY(guest.wooID < 0);

    // Both rows carry the mark and name the other target.
    for (const int i : dupont) {
        const QModelIndex index = model.rowsModel()->index(i);
        const ClientCorrespondanceRow &row = model.correspondances().at(i);
        // Each row has to name the target of the other one, so the expected text is crossed: the
        // account's row shows the guest's code and the reverse.
        const QString other = row.wooID > 0 ? guest.targetCode : account.targetCode;
        QVERIFY(index.data(ClientCorrespondancesModel::ConflictRole).toBool());
        QVERIFY(index.data(ClientCorrespondancesModel::StatusWarningRole).toBool());
        QCOMPARE(index.data(ClientCorrespondancesModel::StatusLineRole).toString(),
                 QStringLiteral("Code cible : ") + row.targetCode
                     + QStringLiteral(" — ⚠️ code Cogilog aussi visé par : ") + other);
        // The conflict is a warning and no exclusion: the badge still says that the row will be
        // exported.
        QCOMPARE(index.data(ClientCorrespondancesModel::BadgeRole).toString(), QStringLiteral("À exporter"));
    }
    // A row whose code is claimed once must stay unmarked, or the mark would say nothing.
    const QModelIndex doe = model.rowsModel()->index(indexOf(model, 6));
    QVERIFY(!doe.data(ClientCorrespondancesModel::ConflictRole).toBool());
    QVERIFY(model.rapprochementMessage().startsWith(
        QStringLiteral("1 code(s) Cogilog visé(s) par plusieurs correspondances : « CLI001 ».")));

    // The file holds every row, the conflicting ones included (5.107).
    QSignalSpy file(&model, &ImportViewModel::fileFinished);
    model.generateClientCorrespondanceFile();
    QVERIFY(file.wait(10000));
    QVERIFY(model.fichierGenere());
    const QByteArray written = clienttest::readFile(clienttest::documentsFile(ImportViewModel::fileName));
    QCOMPARE(written, expectedFile(model, {1, 2, 6}));
    // Both lines for CLI001 are present. With the lines for clients 2 and 6 that makes the 4 named
    // in the message below.
    QCOMPARE(written.count("CLI001\t"), 2);
    QVERIFY(
        model.rapprochementMessage().startsWith(QStringLiteral("Fichier écrit avec 4 ligne(s). 1 code(s) Cogilog")));

    // The older screen's writer follows the same rule: both lines.
    auto match = [&shop](const ClientCorrespondanceRow &row) {
        ClientMatch m;
        m.storeID = shop.id;
        m.clientWoo.id = row.wooID;
        m.clientCogilog.id = row.cogilogID;
        m.clientCogilog.code = row.currentCode;
        return m;
    };
    int lines = 0;
    // The predicate answers false for any id, so no match is treated as excluded; the number of
    // lines written comes back through the last argument.
    const QByteArray older = VueClientsModel::contenuFichierCorrespondancesClients(
        {match(account), match(guest)}, shop, [](qint64) { return false; }, &lines);
    QCOMPARE(lines, 2);
    QCOMPARE(older,
             QByteArray("**Gestion\tRemplacer Code Client\n") + "CLI001\t"
                 + shop.scopedCode(QString::number(account.wooID)).toUtf8() + "\nCLI001\t"
                 + shop.scopedCode(QString::number(guest.wooID)).toUtf8() + "\n");

    // Excluding the guest's match settles the code.
    QSignalSpy loaded(&model, &ImportViewModel::rowsLoaded);
    // The guest is found again by his shop id, since his Cogilog id is shared with the account and
    // would not tell the two rows apart.
    int guestRow = -1;
    for (int i = 0; i < model.correspondances().size(); ++i)
        if (model.correspondances().at(i).wooID == guest.wooID)
            guestRow = i;
    model.toggleClientRowIgnored(guestRow);
    QVERIFY(loaded.wait(10000));
    // With the guest excluded, CLI001 has one target left, so the mark must go from the remaining
    // row as well as from his.
    for (int i = 0; i < model.correspondances().size(); ++i)
        QVERIFY(!model.rowsModel()->index(i).data(ClientCorrespondancesModel::ConflictRole).toBool());
    QVERIFY(!model.rapprochementMessage().contains(QStringLiteral("visé(s) par plusieurs")));
}

// The same shop is read twice, one page at a time and then several together, and both runs must
// store the same customers and give the same rows in the same order.
void TstImportViewModel::readAheadKeepsThePageByPageRows()
{
    PGTEST_REQUIRE_SERVICE();
    // Accounts over four pages; orders over four pages, from guests and from
    // account customers whose order billing differs from their account (the
    // account must win, whichever page brings it).
    clienttest::addMatchingCustomers(*m_shop);
    clienttest::addNumberedCustomers(*m_shop, 340, 100, QStringLiteral("Compte"), QStringLiteral("C"),
                                     QStringLiteral("c"));
    // Two orders in three are from guests: 220 guest orders and 110 from accounts. The others
    // point to accounts 100 to 439, for example i = 3 gives 100 + 21 = 121. Guest details repeat
    // every 200 orders, so i = 2 and i = 202 are the same guest met on different pages.
    for (int i = 0; i < 330; ++i) {
        const bool guest = i % 3 != 0;
        const qint64 customer = guest ? 0 : 100 + (i * 7) % 340;
        m_shop->addOrder(
            clienttest::order(1000 + i, customer,
                              clienttest::billing(guest ? QStringLiteral("Invité") : QStringLiteral("Commande"),
                                                  QStringLiteral("G%1").arg(i % 200), QString(),
                                                  QStringLiteral("g%1@example.org").arg(i % 200),
                                                  QStringLiteral("07%1").arg(i % 200, 8, 10, QLatin1Char('0')))));
    }
    const WooStoreConfiguration shop = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("alpha"));
    m_services->setShops({shop});
    // Each answer takes a while, so that pages asked together overlap.
    m_shop->setLatency(50);
    // Does one full run with its own model and returns the stored customers. If the run is refused
    // or times out the list is empty, which the size check below then reports as a failure.
    auto runWith = [&](int ahead, QList<ClientCorrespondanceRow> *rows) {
        ImportViewModel model(m_services->services);
        watch(model);
        model.setPagesAhead(ahead);
        // The highest number of simultaneous requests must be that of this run and not of the one
        // before.
        m_shop->resetCounts();
        if (!model.runClientMatchingDefaultStore() || !waitIdle(model))
            return QList<StoredClient>();
        *rows = model.correspondances();
        QList<StoredClient> stored = m_services->store.fetchClientsWoo(shop);
        // Pages that arrive in another order may be stored in another order, so both lists are
        // sorted by id and then compared position by position.
        std::sort(stored.begin(), stored.end(),
                  [](const StoredClient &x, const StoredClient &y) { return x.id < y.id; });
        return stored;
    };
    QList<ClientCorrespondanceRow> oneByOneRows;
    const QList<StoredClient> oneByOne = runWith(1, &oneByOneRows);
    // This is the reference run. Its bound also shows that the higher figure required below comes
    // from reading ahead.
    QVERIFY(m_shop->maxConcurrentRequests() <= 2);
    QList<ClientCorrespondanceRow> aheadRows;
    const QList<StoredClient> ahead = runWith(ImportViewModel::maxPagesAhead, &aheadRows);
    // Pages were read together this time.
    QVERIFY(m_shop->maxConcurrentRequests() > 2);
    // The accounts and the guest set up first make 340 + 4 = 344; more than that proves that
    // guests from the added orders were stored too.
    QVERIFY(oneByOne.size() > 344);
    // Equal sizes are checked first, so that the loop can use one index for both lists.
    QCOMPARE(ahead.size(), oneByOne.size());
    for (qsizetype i = 0; i < ahead.size(); ++i)
        QVERIFY2(ahead.at(i) == oneByOne.at(i), qPrintable(QString::number(ahead.at(i).id)));
    QCOMPARE(aheadRows.size(), oneByOneRows.size());
    // The rows are compared by position without sorting, since the display order must not depend
    // on how the pages arrived.
    for (qsizetype i = 0; i < aheadRows.size(); ++i)
        QCOMPARE(aheadRows.at(i).id(), oneByOneRows.at(i).id());
    // An account that also ordered keeps its account name.
    for (const StoredClient &entry : ahead)
        if (entry.id >= 100 && entry.id < 440)
            QVERIFY2(entry.nom.startsWith(QStringLiteral("Compte")), qPrintable(entry.nom));
}

// Models, timers and the fake shop all need the event loop of the application made here. The moc
// file follows because the test class with its slots is declared in this source file.
QTEST_MAIN(TstImportViewModel)
#include "tst_import_view_model.moc"
