// The older customer screen: which shop customers are listed, pairing by
// hand in either order, the pre-matching (its texts, the same pairs as the
// plain loop, its speed, the rule that turns proposals into matches, its
// warning), the correspondences column and the bytes of its code file.

#include "client_screen_support.h"
#include "support/test_timing.h"

#include "matching/customer_prematching.h"
#include "records/helpers.h"
#include "records/woo_customer.h"
#include "screens/matching/vue_clients_model.h"
#include "woocommerce/network_manager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks the customer screen's model, and the matching functions under it, against records built
// by hand, a fake shop and an injected Cogilog reader. The text, distance and pair tests call the
// prematching functions directly; the screen tests first put customers in the fake shop, then call
// screen(), which waits until the lists are loaded. Matches live in the NetworkManager, so tests
// add foreign or ready-made ones there and read back there what the model did. Slow steps end in a
// signal, and its spy has to exist before the step starts. The fixture is rebuilt around each
// test, so no match or dialog carries over.
ClientCogilog cogilog(qint64 id, const QString &nom2, const QString &code, const QString &cprenom = QString(),
                      const QString &cnom = QString(), const QString &compad1 = QString())
{
    ClientCogilog c;
    c.id = id;
    c.nom2 = nom2;
    c.code = code;
    c.cprenom = cprenom;
    c.cnom = cnom;
    c.compad1 = compad1;
    return c;
}

// The names go both into the account and into its billing address, because wooText can read
// either; texts() then changes one side to tell them apart. Paying is the default since the screen
// leaves out customers who are not.
Client shopClient(qint64 id, const QString &first, const QString &last, const QString &company = QString(),
                  bool paying = true)
{
    Client c;
    c.id = id;
    c.first_name = first;
    c.last_name = last;
    c.billing.firstname = first;
    c.billing.lastname = last;
    c.billing.company = company;
    c.is_paying_customer = paying;
    return c;
}

// The store text serves as both identifier and name. A match belongs to the shop under test when
// it is "a", the identifier given to shopOf in init; "autre" makes a match of another shop.
ClientMatch match(const QString &store, qint64 wooID, const ClientCogilog &c)
{
    return ClientMatch{store, store, shopClient(wooID, QStringLiteral("P"), QStringLiteral("N")), c};
}

// Joins one to four pieces, so names are short and share many beginnings, which gives both close
// and distant pairs. The pieces include a precomposed É, an e followed by a combining accent, and
// a blank, so a name may also consist of blanks alone.
QString randomName(QRandomGenerator &random)
{
    static const QStringList pieces{QStringLiteral("Mar"),     QStringLiteral("tin"), QStringLiteral("Du"),
                                    QStringLiteral("pont"),    QStringLiteral("É"),   QStringLiteral("lo"),
                                    QStringLiteral("ise"),     QStringLiteral("Ber"), QStringLiteral("nard"),
                                    QStringLiteral("e\u0301"), QStringLiteral(" ")};
    QString out;
    const int count = 1 + random.bounded(4);
    for (int i = 0; i < count; ++i)
        out += pieces.at(random.bounded(int(pieces.size())));
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init before and cleanup
// after each test. A new test must be declared here as a slot to be run.
class TstVueClientsModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void texts();
    void boundedDistanceAgreesWithFullDistance();
    void pairsAreThoseOfThePlainLoop();
    void prematchingIsFast();
    void listedCustomers();
    void pairingInEitherOrder();
    void proposalsRule();
    void preMatchingThroughTheScreen();
    void leavingTheScreenStopsThePreMatching();
    void fileBytes();
    void fileThroughTheScreen();

private:
    // A screen on the fake shop's customers and the given Cogilog clients.
    std::unique_ptr<VueClientsModel> screen(const QList<ClientCogilog> &clients);

    // NetworkManager is built on these services, so it is declared after them and would also be
    // destroyed before them if cleanup did not run.
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<FakeShop> m_shop;
    std::unique_ptr<NetworkManager> m_network;
    // Identifier "a", prefix "abc": the code expected for customer 42 is therefore abc_42. Tests
    // that need another setting change a copy.
    WooStoreConfiguration m_shopConfiguration;
};

void TstVueClientsModel::initTestCase()
{
    // Qt's test mode moves the settings, data and cache folders. The Documents folder is not among
    // them, so the code file there has to be removed by name in init.
    QStandardPaths::setTestModeEnabled(true);
}

void TstVueClientsModel::init()
{
    m_services = std::make_unique<TestServices>();
    m_shop = std::make_unique<FakeShop>();
    // QVERIFY returns from init on failure, leaving m_network null; cleanup copes with that, as
    // resetting an empty pointer does nothing.
    QVERIFY(m_shop->start());
    m_shopConfiguration = clienttest::shopOf(*m_shop, QStringLiteral("a"), QStringLiteral("abc"));
    m_services->setShops({m_shopConfiguration});
    m_network = std::make_unique<NetworkManager>(m_services->services);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // A code file left by an earlier run would break the check that nothing is written when there
    // is nothing to export.
    QFile::remove(clienttest::documentsFile(VueClientsModel::fileName));
}

// Takes the fixture down in reverse: the network manager first, while the services it was built on
// still exist, then the shop, then the services. The models are local to the tests, so they are
// already gone by now.
void TstVueClientsModel::cleanup()
{
    m_network.reset();
    m_shop->stop();
    m_shop.reset();
    m_services.reset();
}

// Returns a model whose three loads have ended: Cogilog clients, store lookups and shop customers.
// A load that takes over ten seconds gives a warning and not a failure here, because QVERIFY
// cannot be used in a function that returns a value; the caller's own checks then fail. Shop
// customers and stored matches must be in place before the call.
std::unique_ptr<VueClientsModel> TstVueClientsModel::screen(const QList<ClientCogilog> &clients)
{
    auto model = std::make_unique<VueClientsModel>(m_services->services, *m_network);
    // The list is captured by value, so the reader stays valid whenever the model calls it, even
    // after the caller's temporary list is gone.
    model->setCogilogClientsReader([clients](const AppSettingsSnapshot &, FileLogger &) { return clients; });
    // Both spies are connected before afficher starts the loads; a signal sent earlier than its
    // spy would be missed and the wait would run to its limit.
    QSignalSpy loaded(model.get(), &VueClientsModel::cogilogLoaded);
    QSignalSpy lookups(model.get(), &VueClientsModel::storeLookupsLoaded);
    model->afficher();
    if (!loaded.wait(10000))
        qWarning("Cogilog clients not loaded");
    // wait() counts only signals that arrive after it is called. The lookups may have ended while
    // the clients were awaited, so what the spy already holds is looked at first.
    if (lookups.isEmpty() && !lookups.wait(10000))
        qWarning("store lookups not loaded");
    if (!QTest::qWaitFor([&] { return !m_network->clientWooCharge(); }, 10000))
        qWarning("shop customers not loaded");
    // Brings the lists up to date here, so that callers can read rows at once.
    model->refreshNow();
    return model;
}

// Pins the exact blanks of the compared texts, since each blank counts in the edit distance. An
// empty field keeps its separator: without compad1 and nom2, "Marie Martin" is followed by two
// blanks on the Cogilog side, and by one on the shop side without a company.
void TstVueClientsModel::texts()
{
    // nom2 equal to cnom is left out: the text ends with the blank after compad1.
    QCOMPARE(prematching::cogilogText(
                 cogilog(1, QStringLiteral("Martin"), QString(), QStringLiteral("Marie"), QStringLiteral("Martin"))),
             QStringLiteral("Marie Martin  "));
    QCOMPARE(prematching::cogilogText(cogilog(1, QStringLiteral("SARL Nord"), QString(), QStringLiteral("Marie"),
                                              QStringLiteral("Martin"), QStringLiteral("Bât A"))),
             QStringLiteral("Marie Martin Bât A SARL Nord"));
    QCOMPARE(prematching::wooText(shopClient(1, QStringLiteral("Marie"), QStringLiteral("Martin"))),
             QStringLiteral("Marie Martin "));
    Client account = shopClient(2, QStringLiteral("Jean"), QStringLiteral("Dupont"), QStringLiteral("Atelier"));
    QCOMPARE(prematching::wooText(account), QStringLiteral("Jean Dupont Atelier"));
    // One missing billing name is enough to drop both: the billing first name is still Jean, yet
    // the expected text takes Jo and Du from the account. The company still comes from billing.
    account.billing.lastname.clear();
    account.first_name = QStringLiteral("Jo");
    account.last_name = QStringLiteral("Du");
    QCOMPARE(prematching::wooText(account), QStringLiteral("Jo Du Atelier"));
}

void TstVueClientsModel::boundedDistanceAgreesWithFullDistance()
{
    // A fixed seed repeats the same draws on each run, so a failure can be reproduced.
    QRandomGenerator random(7);
    // Both texts of a pair are encoded by the same table, so that equal characters get equal
    // codes.
    prematching::CharacterTable table;
    for (int i = 0; i < 3000; ++i) {
        const QString a = randomName(random);
        const QString b = randomName(random);
        const int full = int(levenshteinDistance(a, b));
        const int bounded = prematching::boundedDistance(table.encode(a), table.encode(b), 3);
        // The bounded version is exact up to its limit of 3 and answers 4 for anything beyond: a
        // full distance of 2 stays 2, a full distance of 7 becomes 4.
        QCOMPARE(bounded, full <= 3 ? full : 4);
    }
    // Canonically equivalent characters are equal; case is not.
    QCOMPARE(prematching::boundedDistance(table.encode(QStringLiteral("Élise")),
                                          table.encode(QStringLiteral("E\u0301lise")), 3),
             0);
    // Five of the six letters differ in case, so the full distance is 5 and the bounded answer is
    // 4.
    QCOMPARE(
        prematching::boundedDistance(table.encode(QStringLiteral("MARTIN")), table.encode(QStringLiteral("Martin")), 3),
        4);
}

// Compares findPairs with a double loop over the full distance. The lists are compared with their
// order, so findPairs must report pairs by rising Cogilog index, then by rising shop index, and
// report each pair once.
void TstVueClientsModel::pairsAreThoseOfThePlainLoop()
{
    QRandomGenerator random(11);
    for (int round = 0; round < 5; ++round) {
        QList<ClientCogilog> cogilogClients;
        QList<Client> shopClients;
        // C++ leaves the order in which arguments are evaluated open, so the same seed can give
        // other names with another compiler. The check still holds, because both methods work on
        // the same two lists.
        for (int i = 0; i < 40; ++i)
            cogilogClients.append(
                cogilog(i + 1, randomName(random), QString(), randomName(random), randomName(random)));
        for (int i = 0; i < 40; ++i)
            shopClients.append(shopClient(i + 1, randomName(random), randomName(random),
                                          random.bounded(3) == 0 ? randomName(random) : QString()));
        // This customer's text is made of blanks alone. The plain loop skips such texts, so
        // findPairs has to skip them too; otherwise a very short Cogilog text could be proposed
        // for a customer without a name.
        shopClients.append(shopClient(99, QStringLiteral(" "), QStringLiteral(" ")));
        QList<QPair<int, int>> literal;
        for (int c = 0; c < cogilogClients.size(); ++c) {
            const QString left = prematching::cogilogText(cogilogClients.at(c));
            for (int w = 0; w < shopClients.size(); ++w) {
                const QString right = prematching::wooText(shopClients.at(w));
                if (right.trimmed().isEmpty())
                    continue;
                // Below 4 is the same rule as the limit of 3 in the bounded distance.
                if (levenshteinDistance(left, right) < 4)
                    literal.append({c, w});
            }
        }
        QList<QPair<int, int>> found;
        prematching::findPairs(cogilogClients, shopClients, [&found](int c, int w) { found.append({c, w}); });
        QCOMPARE(found, literal);
    }
    // Exactly 3 apart is proposed, 4 is not.
    QList<QPair<int, int>> found;
    prematching::findPairs(
        {cogilog(1, QStringLiteral("X"), QString(), QStringLiteral("Marie"), QStringLiteral("Martin"))},
        {shopClient(1, QStringLiteral("Marie"), QStringLiteral("Martinez")),
         shopClient(2, QStringLiteral("Marie"), QStringLiteral("Martinezz"))},
        [&found](int c, int w) {
            found.append({c, w});
        });
    // "Marie Martin  X" against "Marie Martinez ": 3; against "Marie Martinezz ": 4.
    QCOMPARE(found, (QList<QPair<int, int>>{{0, 0}}));
}

// Times ten million comparisons, 5000 clients by 2000 customers. The lists are built before the
// clock starts, so only findPairs is measured.
void TstVueClientsModel::prematchingIsFast()
{
    QRandomGenerator random(3);
    static const QStringList firsts{QStringLiteral("Marie"), QStringLiteral("Jean"),  QStringLiteral("Élodie"),
                                    QStringLiteral("Luc"),   QStringLiteral("Chloé"), QStringLiteral("Paul")};
    const auto last = [&random] {
        QString s;
        // Five to ten letters, drawn from a to z.
        const int n = 5 + random.bounded(6);
        for (int i = 0; i < n; ++i)
            s += QChar(u'a' + random.bounded(26));
        return s;
    };
    QList<ClientCogilog> cogilogClients;
    QList<Client> shopClients;
    for (int i = 0; i < 5000; ++i) {
        const QString first = firsts.at(random.bounded(int(firsts.size())));
        const QString name = last();
        // The same name goes into nom2 and cnom, so it appears once in the compared text.
        cogilogClients.append(cogilog(i + 1, name, QString(), first, name));
    }
    for (int i = 0; i < 2000; ++i)
        shopClients.append(shopClient(i + 1, firsts.at(random.bounded(int(firsts.size()))), last()));
    // A few that are close.
    for (int i = 0; i < 20; ++i)
        shopClients[i * 50] =
            shopClient(i * 50 + 1, cogilogClients.at(i).cprenom, cogilogClients.at(i).cnom + QStringLiteral("x"));
    QElapsedTimer clock;
    clock.start();
    // The exact count depends on the random names. The twenty planted customers are certain pairs:
    // for a client named abcde, "Marie abcde  " against "Marie abcdex " differs by one character.
    // Others may be close by chance, hence the test for at least twenty.
    int pairs = 0;
    prematching::findPairs(cogilogClients, shopClients, [&pairs](int, int) { ++pairs; });
    const qint64 elapsed = clock.elapsed();
    qInfo("pré-appariement 5000 × 2000 : %lld ms, %d paires", elapsed, pairs);
    QVERIFY(pairs >= 20);
    QVERIFY2(elapsed < test_timing::ms(20000), qPrintable(QString::number(elapsed)));
}

// Six customers, each with one reason to be listed or not. The screen should keep those who pay,
// have no match in the store and whose expected code is not already carried by a Cogilog client.
void TstVueClientsModel::listedCustomers()
{
    QJsonObject paying =
        clienttest::customer(1, QStringLiteral("Marie"), QStringLiteral("MARTIN"), QStringLiteral("m@example.fr"));
    QJsonObject company =
        clienttest::customer(2, QStringLiteral("Paul"), QStringLiteral("Durand"), QStringLiteral("p@example.fr"),
                             QStringLiteral("01"), true, QStringLiteral("Atelier Martin"));
    QJsonObject firstOnly =
        clienttest::customer(3, QStringLiteral("Martin"), QStringLiteral("Leroy"), QStringLiteral("l@example.fr"));
    QJsonObject notPaying = clienttest::customer(4, QStringLiteral("Zoé"), QStringLiteral("Martinez"),
                                                 QStringLiteral("z@example.fr"), QStringLiteral("01"), false);
    QJsonObject coded =
        clienttest::customer(5, QStringLiteral("Éric"), QStringLiteral("Code"), QStringLiteral("e@example.fr"));
    QJsonObject stored =
        clienttest::customer(6, QStringLiteral("Ana"), QStringLiteral("Stockée"), QStringLiteral("a@example.fr"));
    for (const QJsonObject &c : {paying, company, firstOnly, notPaying, coded, stored})
        m_shop->addCustomer(c);
    // Customer 6 is matched in the store.
    WooCustomer six;
    six.id = 6;
    // The customer is saved, then matched, before screen() reads the store. Cogilog client 77 is
    // not in the list given to the screen, so customer 6 has to disappear because of the stored
    // match itself.
    m_services->store.saveClientWoo(six, m_shopConfiguration);
    m_services->store.addClientMatch(6, 77, m_shopConfiguration);

    auto model = screen({cogilog(10, QStringLiteral("Code Éric"), QStringLiteral("abc_5"))});
    QList<qint64> ids;
    for (const Client &c : model->clientsWooAffiches())
        ids.append(c.id);
    // Customer 4 is out as not paying, 5 because a Cogilog client already has the code abc_5, and
    // 6 through its stored match.
    QCOMPARE(ids, (QList<qint64>{1, 2, 3}));
    model->setTextRechercheClientWoo(QStringLiteral("martin"));
    ids.clear();
    for (const Client &c : model->clientsWooAffiches())
        ids.append(c.id);
    // The search ignores case, as MARTIN is found, and covers the last name and the company.
    // Customer 3 has Martin as a first name and is not found.
    QCOMPARE(ids, (QList<qint64>{1, 2}));
    model->refreshNow();
    QCOMPARE(model->wooModel()->rowCount(), 2);
    QCOMPARE(model->wooModel()->index(1).data().toString(),
             QStringLiteral("Paul Durand de la société Atelier Martin (NANTES)"));

    // With legacy identifiers the expected code of customer 42 is 42.
    WooStoreConfiguration legacy = m_shopConfiguration;
    legacy.usesLegacyIdentifiers = true;
    // The shops are replaced after the model was built, so expectedCode has to follow the current
    // settings.
    m_services->setShops({legacy});
    Client c42 = shopClient(42, QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(model->expectedCode(c42), QStringLiteral("42"));
}

// A match is made as soon as one client is selected on each side, whichever came first, and both
// selections then return to 0, which stands for none.
void TstVueClientsModel::pairingInEitherOrder()
{
    m_shop->addCustomer(
        clienttest::customer(1, QStringLiteral("Marie"), QStringLiteral("Martin"), QStringLiteral("m@example.fr")));
    m_shop->addCustomer(
        clienttest::customer(2, QStringLiteral("Paul"), QStringLiteral("Durand"), QStringLiteral("p@example.fr")));
    auto model = screen({cogilog(10, QStringLiteral("Martin Marie"), QStringLiteral("C10")),
                         cogilog(20, QStringLiteral("Durand Paul"), QStringLiteral("C20"))});
    QCOMPARE(model->cogilogRows().size(), 2);
    const Client marie = model->clientsWooAffiches().at(0);
    // WooCommerce first: highlighted only, and stays selected.
    model->selectionnerClientWoo(marie);
    QCOMPARE(model->clientSelectionne(), 1);
    // A second selection of the same customer must not act as a toggle.
    model->selectionnerClientWoo(marie);
    QCOMPARE(model->clientSelectionne(), 1);
    QVERIFY(m_network->clientMatches().isEmpty());
    // Marie is still selected, so accepting the first Cogilog row completes the pair at once
    // instead of only selecting client 10.
    model->accepterPairePreAppariee(model->cogilogRows().at(0));
    QCOMPARE(m_network->clientMatches().size(), 1);
    QCOMPARE(model->clientSelectionne(), 0);
    QCOMPARE(model->clientCogilogSelectionne(), 0);
    // Cogilog first.
    model->accepterPairePreAppariee(model->cogilogRows().at(0));
    // Client 10 left the column with its match, so row 0 is now client 20. Nothing is selected on
    // the shop side, so this call only selects.
    QCOMPARE(model->clientCogilogSelectionne(), 20);
    model->selectionnerClientWoo(model->clientsWooAffiches().at(0));
    QCOMPARE(m_network->clientMatches().size(), 2);
    const ClientMatch second = m_network->clientMatches().at(1);
    QCOMPARE(second.storeID, QStringLiteral("a"));
    QCOMPARE(second.storeName, QStringLiteral("127.0.0.1"));
    QCOMPARE(second.clientWoo.id, 2);
    QCOMPARE(second.clientCogilog.id, 20);
    // Both pairs left both columns.
    QVERIFY(model->clientsWooAffiches().isEmpty());
    QVERIFY(model->cogilogRows().isEmpty());
    QCOMPARE(model->activeMatches().size(), 2);
    // A match of another shop between them: deleting removes the right one.
    m_network->appendClientMatch(
        match(QStringLiteral("autre"), 9, cogilog(30, QStringLiteral("X"), QStringLiteral("C30"))));
    m_network->appendClientMatch(
        match(QStringLiteral("a"), 3, cogilog(40, QStringLiteral("Y"), QStringLiteral("C40"))));
    QCOMPARE(model->activeMatches().size(), 3);
    // position is the index in the full list of matches, not among those of this shop. The full
    // list holds a, a, autre, a: the third active match is at 3, and deleting at 2 would remove
    // the other shop's match.
    QCOMPARE(model->activeMatches().at(2).position, 3);
    model->supprimerClientMatch(3);
    QCOMPARE(m_network->clientMatches().size(), 3);
    QCOMPARE(m_network->clientMatches().at(2).storeID, QStringLiteral("autre"));
    // The search of one or two characters shows no Cogilog list.
    model->supprimerClientMatch(0);
    // Deleting match 0 has just given client 10 back to the column, so there is one client to
    // find. Two characters empty the displayed list but not the rows behind it; the third
    // character brings the client up.
    model->setTextRechercheClientCogilog(QStringLiteral("ma"));
    QVERIFY(model->cogilogListContent().isEmpty());
    QCOMPARE(model->cogilogRows().size(), 1);
    model->setTextRechercheClientCogilog(QStringLiteral("mar"));
    QCOMPARE(model->cogilogListContent().size(), 1);
}

// The list passed in is read by position: entries up to lastAddedIndex count as handled, and
// adding resumes just after it. Three proposals give matches 0 to 2, and a later list of one entry
// adds nothing.
void TstVueClientsModel::proposalsRule()
{
    auto model = screen({});
    const auto proposal = [](qint64 cogilogID, qint64 wooID) {
        // ClientMatchOptional takes the Cogilog client before the shop customer, the reverse of
        // ClientMatch.
        return ClientMatchOptional{QStringLiteral("a"), QStringLiteral("a"),
                                   cogilog(cogilogID, QStringLiteral("N"), QStringLiteral("C")),
                                   shopClient(wooID, QStringLiteral("P"), QStringLiteral("N"))};
    };
    model->ajouterPairesPreAppariees({proposal(1, 1), proposal(2, 2), proposal(3, 3)});
    QCOMPARE(m_network->clientMatches().size(), 3);
    QCOMPARE(model->lastAddedIndex(), 2);
    model->ajouterPairesPreAppariees({proposal(4, 4)});
    QCOMPARE(m_network->clientMatches().size(), 3);
    QCOMPARE(model->lastAddedIndex(), 2);
    // With lastAddedIndex at 2, positions 0 to 2 are passed over and positions 3 and 4 are added,
    // that is clients 7 and 8. This is why five entries add two matches and client 7 is at index
    // 3.
    model->ajouterPairesPreAppariees({proposal(4, 4), proposal(5, 5), proposal(6, 6), proposal(7, 7), proposal(8, 8)});
    QCOMPARE(m_network->clientMatches().size(), 5);
    QCOMPARE(m_network->clientMatches().at(3).clientCogilog.id, 7);
    QCOMPARE(model->lastAddedIndex(), 4);
    // A match already there (same identity) is not added twice.
    model->ajouterPairesPreAppariees(
        {proposal(1, 1), proposal(1, 1), proposal(1, 1), proposal(1, 1), proposal(1, 1), proposal(1, 1)});
    // Six entries are needed above: lastAddedIndex is 4, so only position 5 is considered, and it
    // repeats the match of client 1.
    QCOMPARE(m_network->clientMatches().size(), 5);
}

// Goes from the warning to the finished matches. The run must not start before the dialog is
// answered with Oui.
void TstVueClientsModel::preMatchingThroughTheScreen()
{
    m_shop->addCustomer(
        clienttest::customer(1, QStringLiteral("Marie"), QStringLiteral("Martin"), QStringLiteral("m@example.fr")));
    m_shop->addCustomer(
        clienttest::customer(2, QStringLiteral("Mario"), QStringLiteral("Martin"), QStringLiteral("o@example.fr")));
    m_shop->addCustomer(
        clienttest::customer(3, QStringLiteral("Paul"), QStringLiteral("Durand"), QStringLiteral("p@example.fr")));
    auto model = screen({cogilog(10, QStringLiteral("Martin"), QStringLiteral("C10"), QStringLiteral("Marie"),
                                 QStringLiteral("Martin")),
                         cogilog(20, QStringLiteral("Autre"), QStringLiteral("C20"), QStringLiteral("Zoé"),
                                 QStringLiteral("Zébulon"))});
    model->demanderPreAppariement();
    const DialogRequest *warning = m_services->dialogs.lastRequest();
    QVERIFY(warning);
    QCOMPARE(warning->title, QStringLiteral("Avertissement"));
    QCOMPARE(warning->message,
             QStringLiteral("Voulez-vous vraiment pré-apparier les clients? Ce processus peut prendre "
                            "plusieurs minutes, en fonction de la quantité de clients"));
    // Connected before the answer, since the answer starts the run.
    QSignalSpy finished(model.get(), &VueClientsModel::preMatchingFinished);
    QVERIFY(m_services->dialogs.answer(QStringLiteral("Oui")));
    QVERIFY(model->preAppariementEnProgression());
    QVERIFY(finished.wait(10000));
    QVERIFY(!model->preAppariementEnProgression());
    // Marie and Mario Martin are both within three edits of Marie Martin.
    QCOMPARE(model->clientsPreApparies().size(), 2);
    // The matches and the emptying of the proposals are polled, so the test does not depend on
    // their being done when the finished signal arrives.
    QTRY_COMPARE(m_network->clientMatches().size(), 2);
    QCOMPARE(m_network->clientMatches().at(0).clientWoo.id, 1);
    QCOMPARE(m_network->clientMatches().at(1).clientWoo.id, 2);
    // Both customers are matched to the same Cogilog client 10: a pre-matched client is not
    // reserved for its first customer.
    QCOMPARE(m_network->clientMatches().at(1).clientCogilog.id, 10);
    QTRY_VERIFY(model->proposals().isEmpty());
    QCOMPARE(model->lastAddedIndex(), 1);
    // Client 10 has left the column; client 20, close to no customer, remains.
    QCOMPARE(model->cogilogRows().size(), 1);
}

// Twelve million comparisons, 20000 clients by 600 customers, keep the run busy while the model is
// destroyed under it.
void TstVueClientsModel::leavingTheScreenStopsThePreMatching()
{
    for (int i = 0; i < 600; ++i)
        m_shop->addCustomer(clienttest::customer(i + 1, QStringLiteral("Prénom%1").arg(i),
                                                 QStringLiteral("Nom%1").arg(i),
                                                 QStringLiteral("c%1@example.fr").arg(i)));
    QList<ClientCogilog> many;
    // nom2 and cnom differ by seven, so both stay in the compared text: client 1 reads "Prénom0
    // Nom7  Nom0".
    for (int i = 0; i < 20000; ++i)
        many.append(cogilog(i + 1, QStringLiteral("Nom%1").arg(i), QStringLiteral("X%1").arg(i),
                            QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i + 7)));
    auto model = screen(many);
    // Starts the run directly, without the warning dialog.
    model->preApparierClients();
    QVERIFY(model->preAppariementEnProgression());
    QElapsedTimer clock;
    clock.start();
    // The clock covers the destructor and whatever the global thread pool still has to finish.
    // Waiting for the pool shows that the worker stops early, and also keeps it from running on
    // into cleanup.
    model.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(clock.elapsed() < test_timing::ms(5000));
}

// One match for each rule of the file. The match of another shop is left out, as is one whose code
// is already the expected abc_8, and one whose Cogilog client the callback picks out by its
// identifier, here 5. An empty code keeps its line with an empty first column.
void TstVueClientsModel::fileBytes()
{
    WooStoreConfiguration shop = m_shopConfiguration;
    const ClientCogilog c42 = cogilog(1, QStringLiteral("A"), QStringLiteral("C00042"));
    const QList<ClientMatch> matches{
        match(QStringLiteral("a"), 42, c42),
        match(QStringLiteral("autre"), 7, cogilog(2, QStringLiteral("B"), QStringLiteral("C7"))),
        match(QStringLiteral("a"), 8, cogilog(3, QStringLiteral("C"), QStringLiteral("abc_8"))),
        match(QStringLiteral("a"), 9, cogilog(4, QStringLiteral("D"), QString())),
        match(QStringLiteral("a"), 10, cogilog(5, QStringLiteral("E"), QStringLiteral("SHARED"))),
        match(QStringLiteral("a"), 43, c42),
        match(QStringLiteral("a"), 11, cogilog(6, QStringLiteral("F"), QStringLiteral("A\tB"))),
    };
    int lines = 0;
    const QByteArray bytes = VueClientsModel::contenuFichierCorrespondancesClients(
        matches, shop, [](qint64 id) { return id == 5; }, &lines);
    // C00042 appears twice because two customers share that client; repeated codes are not merged.
    // The tab inside "A\tB" becomes a blank, as a tab separates the two columns.
    QCOMPARE(bytes,
             QByteArray("**Gestion\tRemplacer Code Client\nC00042\tabc_42\n\tabc_9\nC00042\tabc_43\nA B\tabc_11\n"));
    // The header is not counted.
    QCOMPARE(lines, 4);
    // With nothing to export the content is the header alone and the count is set back to 0 rather
    // than added to. The callback may be empty.
    QCOMPARE(VueClientsModel::contenuFichierCorrespondancesClients({matches.at(2)}, shop, {}, &lines),
             QByteArray("**Gestion\tRemplacer Code Client\n"));
    QCOMPARE(lines, 0);
}

void TstVueClientsModel::fileThroughTheScreen()
{
    auto model = screen({});
    QVERIFY(!model->showsExportBlock());
    // Nothing to write: no file, no message.
    m_network->appendClientMatch(
        match(QStringLiteral("a"), 8, cogilog(3, QStringLiteral("C"), QStringLiteral("abc_8"))));
    // Any match of the shop shows the export block, even one that will give no line.
    QVERIFY(model->showsExportBlock());
    QSignalSpy written(model.get(), &VueClientsModel::fileFinished);
    model->demanderRapprochement();
    QCOMPARE(m_services->dialogs.lastRequest()->title, QStringLiteral("Confirmation"));
    QVERIFY(m_services->dialogs.answer(QStringLiteral("Oui")));
    // The finished signal is sent when nothing was written as well, so the absence of a file can
    // be checked after it.
    QVERIFY(written.wait(10000));
    QVERIFY(!model->afficheMessage());
    QVERIFY(!model->createdFilePath());
    QVERIFY(!QFile::exists(clienttest::documentsFile(VueClientsModel::fileName)));

    m_network->appendClientMatch(
        match(QStringLiteral("a"), 42, cogilog(1, QStringLiteral("A"), QStringLiteral("C00042"))));
    // Goes straight to the writing, past the confirmation dialog. The abc_8 match is still in the
    // list and still gives no line.
    model->confirmerRapprochementClients();
    QVERIFY(written.wait(10000));
    QVERIFY(model->afficheMessage());
    QCOMPARE(*model->createdFilePath(), clienttest::documentsFile(VueClientsModel::fileName));
    QCOMPARE(model->fichierCreeAlertMessage(),
             QStringLiteral("Le fichier a été créé à l'emplacement suivant : ") + *model->createdFilePath());
    QCOMPARE(clienttest::readFile(*model->createdFilePath()),
             QByteArray("**Gestion\tRemplacer Code Client\nC00042\tabc_42\n"));
    // Its folder is opened on the desktop, and the message goes.
    model->ouvrirDossierFichierCree();
    // The fake desktop records the request instead of opening a folder.
    QCOMPARE(m_services->desktop.requests,
             QStringList{QStringLiteral("folder ") + QFileInfo(*model->createdFilePath()).absolutePath()});
    QVERIFY(!model->afficheMessage());

    // A folder in the file's place: the failure is shown.
    QFile::remove(*model->createdFilePath());
    // The path is read again after the message was dismissed, so dismissing must keep it. The file
    // had to go first: a folder cannot be made where a file stands.
    QVERIFY(QDir().mkpath(*model->createdFilePath()));
    // Empties the record of dialogs, so that the one found below can only come from the failed
    // write.
    m_services->dialogs.clear();
    model->confirmerRapprochementClients();
    QVERIFY(written.wait(10000));
    // Removed before the last checks, so that their failure does not leave the folder behind; the
    // QFile::remove in init would not delete a folder.
    QDir(clienttest::documentsFile(VueClientsModel::fileName)).removeRecursively();
    QVERIFY(m_services->dialogs.lastRequest());
    QCOMPARE(m_services->dialogs.lastRequest()->title, QStringLiteral("Fichier non écrit"));
}

QTEST_MAIN(TstVueClientsModel)
#include "tst_vue_clients_model.moc"
