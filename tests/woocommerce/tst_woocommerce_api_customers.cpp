// Customer and order import of the per-shop reader: account customers and
// customers built from orders (guests included), merged by id page by page,
// the shop's stored customers replaced only once page 1 has been read, and
// a failed page never taken for the last one.

#include "platform/console.h"
#include "records/guest_keys.h"
#include "records/order.h"
#include "records/woo_customer.h"
#include "store/database_manager.h"
#include "support/fake_shop.h"
#include "support/test_timing.h"
#include "woocommerce/shop_client.h"
#include "woocommerce/woocommerce_api.h"

#include <QHash>
#include <QJsonDocument>
#include <QTest>

// Lets FakeShop::Fault serve as a column of the data tables, stored by QTest::addColumn and read
// back with QFETCH. The macro has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(FakeShop::Fault)

namespace {

// The same constants aim the faults, aim the hostile answers and select the request counts, so a
// test acts on and counts the same requests.
const QString customersPath = QStringLiteral("/wp-json/wc/v3/customers");
const QString ordersPath = QStringLiteral("/wp-json/wc/v3/orders");

// Values go in exactly as given, so callers can pass padded or blank text to exercise trimming.
// The second address line and the state are fixed empty strings, which customerFromOrder() is
// expected to turn into absent values.
QJsonObject billing(const QString &first, const QString &last, const QString &company, const QString &email,
                    const QString &phone, const QString &address = QStringLiteral("1 rue du Port"))
{
    return QJsonObject{{QStringLiteral("first_name"), first},
                       {QStringLiteral("last_name"), last},
                       {QStringLiteral("company"), company},
                       {QStringLiteral("address_1"), address},
                       {QStringLiteral("address_2"), QString()},
                       {QStringLiteral("city"), QStringLiteral("Nantes")},
                       {QStringLiteral("state"), QString()},
                       {QStringLiteral("postcode"), QStringLiteral("44000")},
                       {QStringLiteral("country"), QStringLiteral("FR")},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("phone"), phone}};
}

// Order n is newer than order n - 1: the shop lists the highest first.
QJsonObject order(qint64 id, qint64 customerId, const QJsonObject &bill)
{
    // One minute per id keeps the dates in the order of the ids: order 5150 falls 5150 minutes, or
    // 3 days 13 h 50, after midnight on 1 January 2024, and order 5149 one minute earlier. The
    // split of orders into pages that the tests count on rests on this.
    const QString date = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(id * 60).toString(Qt::ISODate);
    QJsonObject o = FakeShop::makeOrder(id, date, customerId);
    o.insert(QStringLiteral("billing"), bill);
    return o;
}

// The names come from makeCustomer: the import test expects "Prénom20 Nom20" for id 20. That
// differs from every name put in an order, so a stored name tells which of the two sources was
// kept.
QJsonObject customer(qint64 id, bool paying = true)
{
    return FakeShop::makeCustomer(id, QStringLiteral("client%1@example.fr").arg(id), paying);
}

// Stops the whole run when a fixture cannot be decoded. QVERIFY would not compile here, since it
// returns without a value from a function that must give back an Order.
Order decodedOrder(const QJsonObject &object)
{
    QString error;
    const auto decoded = Order::fromJson(object, &error);
    if (!decoded)
        qFatal("order fixture unreadable: %s", qPrintable(error));
    return *decoded;
}

// Reads the rows back from the database rather than from the reader's results. Keyed by id, so two
// rows with the same id would count as one in size().
QHash<qint64, StoredClient> storedClients(const WooStoreConfiguration &shop)
{
    QHash<qint64, StoredClient> byId;
    const auto rows = DatabaseManager::shared().fetchClientsWoo(shop);
    for (const StoredClient &row : rows)
        byId.insert(row.id, row);
    return byId;
}

// What came out of one page. A completions count of 0 means the callback did not arrive in time,
// and result then still holds its initial value; tests check for exactly 1 to catch a silent
// reader as well as one that answers twice.
struct PageRun {
    CustomerPageResult result;
    int completions = 0;
};

// Turns the asynchronous page read into a blocking call by running the event loop until the
// callback has come or 30 seconds have passed. The outcome of the wait is not returned: a timeout
// shows as zero completions.
PageRun runPage(WooCommerceAPI &api, int page, const FakeShop &shop)
{
    // Shared with the callback, which holds its own reference: an answer arriving after the wait
    // has given up still writes to live memory, where a captured local would be gone.
    auto run = std::make_shared<PageRun>();
    api.fetchCustomersAndOrdersPage(page, [run](const CustomerPageResult &r) {
        run->result = r;
        ++run->completions;
    });
    (void)QTest::qWaitFor([&] { return run->completions > 0; }, 30000);
    // A second completion would come from an answer still on its way, or
    // from work still queued: let them all arrive.
    (void)shop.waitUntilAnswered();
    // A copy, taken after the shop has finished answering; a completion arriving later would
    // change the shared object but not what the test compares.
    return *run;
}

// Pages 1, 2, ... while the reader says more pages follow.
QList<PageRun> runAllPages(WooCommerceAPI &api, const FakeShop &shop)
{
    QList<PageRun> runs;
    // The limit of 20 keeps a reader that always announces another page from looping forever; the
    // tests expect at most 3 runs, so reaching it fails them. A failed page ends the loop too,
    // because hasMorePages() is false for it, so the last run is either the last page or the
    // failed one.
    for (int page = 1; page <= 20; ++page) {
        runs.append(runPage(api, page, shop));
        if (!runs.last().result.hasMorePages())
            break;
    }
    return runs;
}

// A customer of this shop stored by an earlier import.
void storeOldCustomer(const WooStoreConfiguration &shop)
{
    // Id 999 lies outside the accounts 1..230 and the customers named by fillShop()'s orders, and
    // guests have negative ids, so its presence afterwards only tells whether the earlier rows
    // were deleted. A failed check here leaves this helper alone: the test is marked failed but
    // its body goes on.
    QString error;
    const auto old = WooCustomer::fromJson(customer(999), &error);
    QVERIFY2(old, qPrintable(error));
    DatabaseManager::shared().saveClientWoo(*old, shop);
    QVERIFY(storedClients(shop).contains(999));
}

} // namespace

// Every test reads from a fake shop over HTTP, or calls the static functions of WooCommerceAPI
// directly, and most then compare the rows in the database. Qt Test runs initTestCase() once and
// init() before each test and each data row; a slot ending in _data supplies the rows of the slot
// whose name it extends.
class TstWooCommerceApiCustomers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void customerFromOrder_data();
    void customerFromOrder();
    void customersFromOrders();
    void keptAccountCustomers_data();
    void keptAccountCustomers();

    void importsAccountsAndGuestsOverSeveralPages();
    void summaryLineCountsThePage();
    void pagesOfExactlyHundredAskOneMoreWithoutPageCount_data();
    void pagesOfExactlyHundredAskOneMoreWithoutPageCount();
    void endlessShopIsNotFollowed_data();
    void endlessShopIsNotFollowed();
    void faultsFailThePage_data();
    void faultsFailThePage();
    void storedCustomersStayUntilPageOneIsRead_data();
    void storedCustomersStayUntilPageOneIsRead();
    void refusedCredentialsFailThePage();
    void invalidAddressFailsWithoutDeleting();
    void refusedWriteFailsThePageWithoutSuccessLine();

private:
    // 230 account customers (not paying when the id is a multiple of 7; 3
    // without name nor e-mail; 4 with an e-mail only) and 150 orders,
    // 5001..5150, newest first: page 1 holds 5150..5051, page 2 5050..5001.
    void fillShop();

    // One server for the whole class, started in initTestCase(). Its contents, faults and counters
    // would pass from one test to the next if init() did not reset them.
    FakeShop m_shop;
    // Set once and then left alone: tests that need a wrong key or address change a copy, so that
    // the database can still be read through the correct configuration.
    WooStoreConfiguration m_store;
    // The shop request path of the readers, new for every test.
    std::unique_ptr<ShopClient> m_client;
};

// A failure here makes Qt Test skip all the other tests, which could do nothing without a running
// shop and an open database. The configuration is taken once the shop has started.
void TstWooCommerceApiCustomers::initTestCase()
{
    QVERIFY(m_shop.start());
    m_store = m_shop.storeConfiguration(QStringLiteral("boutique-clients"));
    QVERIFY(DatabaseManager::shared().isOpen());
}

// Gives each data row an empty shop with no faults, no delay, counters at zero and no stored
// customers. The tests compare exact request counts and row counts, so anything left over would
// make them depend on the order they run in. Replacing the client is possible here because the
// readers that refer to it are locals of the finished test.
void TstWooCommerceApiCustomers::init()
{
    m_shop.clear();
    m_shop.clearFaults();
    m_shop.clearHostile();
    m_shop.setLatency(0);
    m_shop.resetCounts();
    DatabaseManager::shared().deleteClientsWoo(m_store);
    m_client = std::make_unique<ShopClient>();
}

void TstWooCommerceApiCustomers::fillShop()
{
    for (qint64 id = 1; id <= 230; ++id) {
        // Multiples of 7 up to 224 make 32 accounts that do not pay. With account 3 dropped as
        // well, 230 - 32 - 1 = 197 accounts pass the filter on their own; account 14 comes back
        // through its order.
        QJsonObject c = customer(id, id % 7 != 0);
        // Spaces and a line break rather than missing fields: the account is dropped only if the
        // filter trims before testing for emptiness. Account 4 has an equally blank name but keeps
        // its e-mail, which is enough to be kept.
        if (id == 3) {
            c.insert(QStringLiteral("first_name"), QStringLiteral("  "));
            c.insert(QStringLiteral("last_name"), QString());
            c.insert(QStringLiteral("email"), QStringLiteral(" \n"));
        } else if (id == 4) {
            c.insert(QStringLiteral("first_name"), QString());
            c.insert(QStringLiteral("last_name"), QStringLiteral(" "));
        }
        m_shop.addCustomer(c);
    }
    for (qint64 id = 5001; id <= 5150; ++id) {
        const QString n = QString::number(id);
        QJsonObject o;
        switch (id) {
        case 5150: // account 20, same page: the account wins
            o = order(id, 20,
                      billing(QStringLiteral("Commande"), QStringLiteral("Vingt"), QString(),
                              QStringLiteral("autre20@example.fr"), QStringLiteral("0600000020")));
            break;
        case 5149: // account 150 is on customers page 2: page 2 replaces it
            o = order(id, 150,
                      billing(QStringLiteral("Commande"), QStringLiteral("CentCinquante"), QString(),
                              QStringLiteral("autre150@example.fr"), QStringLiteral("0600000150")));
            break;
        case 5001: // account 5 was stored by page 1: page 2's order must not replace it
            o = order(id, 5,
                      billing(QStringLiteral("Commande"), QStringLiteral("Cinq"), QString(),
                              QStringLiteral("autre5@example.fr"), QStringLiteral("0600000005")));
            break;
        // The padded first name also checks trimming through to storage, where the row must read
        // "Quatorze Commande".
        case 5148: // account 14 does not pay: stored from its order
            o = order(id, 14,
                      billing(QStringLiteral(" Quatorze "), QStringLiteral("Commande"), QString(),
                              QStringLiteral("quatorze@example.fr"), QStringLiteral("0600000014")));
            break;
        // Same last name, phone and e-mail, hence the same guest id: the two orders must end as
        // one stored row.
        case 5100: // two guest orders of the same person
        case 5099:
            o = order(id, 0,
                      billing(QStringLiteral("Claire"), QStringLiteral("Martin"), QString(),
                              QStringLiteral("claire@example.fr"), QStringLiteral("0601020304")));
            break;
        case 5098: // the same person with another phone
            o = order(id, 0,
                      billing(QStringLiteral("Claire"), QStringLiteral("Martin"), QString(),
                              QStringLiteral("claire@example.fr"), QStringLiteral("0700000000")));
            break;
        // Name, phone and e-mail are all blank, the phone being a single tab. An address alone
        // identifies nobody, so no customer may be built from this order.
        case 5097: // nobody named, only an address
            o = order(id, 0,
                      billing(QStringLiteral(" "), QString(), QString(), QString(), QStringLiteral("\t"),
                              QStringLiteral("9 quai Nord")));
            break;
        default:
            o = order(id, 0,
                      billing(QStringLiteral("Invité"), QStringLiteral("N") + n, QString(),
                              QStringLiteral("invite%1@example.fr").arg(n), QStringLiteral("06%1").arg(n)));
        }
        m_shop.addOrder(o);
    }
}

// The guest column is read only when a customer is expected, so its value in the last row has no
// effect.
void TstWooCommerceApiCustomers::customerFromOrder_data()
{
    QTest::addColumn<QJsonObject>("orderJson");
    QTest::addColumn<bool>("gives");
    QTest::addColumn<bool>("guest");

    QTest::newRow("account") << order(1, 42,
                                      billing(QStringLiteral(" Jean "), QStringLiteral("Dupont\n"),
                                              QStringLiteral("ACME"), QStringLiteral(" jean@example.fr "),
                                              QStringLiteral(" 0102 ")))
                             << true << false;
    QTest::newRow("guest") << order(2, 0,
                                    billing(QStringLiteral("Jean"), QStringLiteral("Dupont"), QString(),
                                            QStringLiteral("jean@example.fr"), QStringLiteral("0102")))
                           << true << true;
    // A company or a phone number is enough by itself to make a customer; this row and the next
    // leave every other identifying field blank.
    QTest::newRow("company only") << order(
        3, 0, billing(QString(), QString(), QStringLiteral(" Atelier "), QString(), QString()))
                                  << true << true;
    QTest::newRow("phone only") << order(4, 0,
                                         billing(QString(), QString(), QString(), QString(), QStringLiteral("0102")))
                                << true << true;
    // The order carries account number 7, yet nothing is built: a customer id does not make up for
    // a billing block that names nobody.
    QTest::newRow("nobody, address only")
        << order(5, 7,
                 billing(QStringLiteral(" "), QStringLiteral("\n"), QString(), QStringLiteral(" "), QString(),
                         QStringLiteral("3 rue Haute")))
        << false << false;
}

// Expected values are worked out from the raw JSON of the order, not from the decoded Order, so a
// value lost in decoding is noticed as well as one lost in customerFromOrder().
void TstWooCommerceApiCustomers::customerFromOrder()
{
    QFETCH(QJsonObject, orderJson);
    QFETCH(bool, gives);
    QFETCH(bool, guest);

    const Order o = decodedOrder(orderJson);
    const auto built = WooCommerceAPI::customerFromOrder(o);
    QCOMPARE(built.has_value(), gives);
    if (!gives)
        return;
    const QJsonObject bill = orderJson.value(QStringLiteral("billing")).toObject();
    // The rule for optional fields: text is trimmed, and what is then empty counts as absent. "
    // Atelier " becomes "Atelier", and " " becomes no value at all.
    auto trimmedOrNone = [&](const char *key) -> std::optional<QString> {
        const QString t = bill.value(QLatin1String(key)).toString().trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    // Guests have no account number, so their id is derived from name, phone and e-mail: the same
    // person gets the same id on every order. It must be negative to stay clear of the shop's own
    // positive ids.
    if (guest) {
        QCOMPARE(built->id,
                 guestClientID(nomClientFrom(o.billing.firstname, o.billing.lastname, o.billing.company),
                               o.billing.phone, o.billing.email));
        QVERIFY(built->id < 0);
    } else {
        QCOMPARE(built->id, o.idClient);
    }
    // The customer's own first and last names are plain strings, empty when blank, while the
    // e-mail and the fields of the billing block are optional and must be absent when blank.
    QCOMPARE(built->first_name, bill.value(QStringLiteral("first_name")).toString().trimmed());
    QCOMPARE(built->last_name, bill.value(QStringLiteral("last_name")).toString().trimmed());
    QCOMPARE(built->email, trimmedOrNone("email"));
    QCOMPARE(built->billing.first_name, trimmedOrNone("first_name"));
    QCOMPARE(built->billing.last_name, trimmedOrNone("last_name"));
    QCOMPARE(built->billing.company, trimmedOrNone("company"));
    QCOMPARE(built->billing.email, trimmedOrNone("email"));
    QCOMPARE(built->billing.phone, trimmedOrNone("phone"));
    QCOMPARE(built->billing.address_1, std::optional<QString>(bill.value(QStringLiteral("address_1")).toString()));
    QCOMPARE(built->billing.address_2, std::optional<QString>());
    QCOMPARE(built->billing.city, std::optional<QString>(QStringLiteral("Nantes")));
    QCOMPARE(built->billing.state, std::optional<QString>());
    // Holds for each customer built from an order, with or without an account: having ordered
    // counts as paying.
    QVERIFY(built->is_paying_customer);
}

// Five orders must give three customers: orders 10 and 9 share a guest, order 8 is a second guest
// because of its phone, and orders 7 and 6 both belong to customer 42.
void TstWooCommerceApiCustomers::customersFromOrders()
{
    const QJsonObject claire = billing(QStringLiteral("Claire"), QStringLiteral("Martin"), QString(),
                                       QStringLiteral("claire@example.fr"), QStringLiteral("0601"));
    QJsonObject otherPhone = claire;
    otherPhone.insert(QStringLiteral("phone"), QStringLiteral("0702"));
    // Newest first, as the shop lists them: the older order of customer 42 wins.
    const QList<Order> orders{
        decodedOrder(order(10, 0, claire)), decodedOrder(order(9, 0, claire)), decodedOrder(order(8, 0, otherPhone)),
        decodedOrder(
            order(7, 42, billing(QStringLiteral("Récent"), QStringLiteral("Client"), QString(), QString(), QString()))),
        decodedOrder(order(
            6, 42, billing(QStringLiteral("Ancien"), QStringLiteral("Client"), QString(), QString(), QString())))};
    const QList<WooCustomer> built = WooCommerceAPI::customersFromOrders(orders);
    QHash<qint64, WooCustomer> byId;
    for (const WooCustomer &c : built)
        byId.insert(c.id, c);
    // Both sizes are needed: the hash would hide an id returned twice, and the list size would not
    // show it if another customer were missing.
    QCOMPARE(built.size(), 3);
    QCOMPARE(byId.size(), 3);
    // Only the last name enters the id: "Martin", not "Claire Martin", is what nomClientFrom()
    // yields for a named person.
    const qint64 claireId =
        guestClientID(QStringLiteral("Martin"), QStringLiteral("0601"), QStringLiteral("claire@example.fr"));
    const qint64 otherId =
        guestClientID(QStringLiteral("Martin"), QStringLiteral("0702"), QStringLiteral("claire@example.fr"));
    QVERIFY(claireId != otherId);
    QVERIFY(byId.contains(claireId));
    QVERIFY(byId.contains(otherId));
    QCOMPARE(byId.value(42).first_name, QStringLiteral("Ancien"));
}

// Rows cover the two conditions for keeping an account: it pays, and it has a name or an e-mail
// once blanks are trimmed.
void TstWooCommerceApiCustomers::keptAccountCustomers_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("kept");
    QJsonObject paying = customer(1);
    QTest::newRow("paying with a name") << paying << true;
    QTest::newRow("not paying") << customer(2, false) << false;
    QJsonObject noName = customer(3);
    noName.insert(QStringLiteral("first_name"), QStringLiteral(" "));
    noName.insert(QStringLiteral("last_name"), QStringLiteral("\n"));
    // The key is removed here, where the row after it keeps the key with a blank value; both have
    // to count as no e-mail.
    QJsonObject noNameNoMail = noName;
    noNameNoMail.remove(QStringLiteral("email"));
    QTest::newRow("no name, no e-mail") << noNameNoMail << false;
    QJsonObject blankMail = noName;
    blankMail.insert(QStringLiteral("email"), QStringLiteral("  "));
    QTest::newRow("no name, blank e-mail") << blankMail << false;
    QTest::newRow("no name, an e-mail") << noName << true;
    // Starts from the variant without an e-mail, so that the last name is the only thing that can
    // get the account kept.
    QJsonObject lastOnly = noNameNoMail;
    lastOnly.insert(QStringLiteral("last_name"), QStringLiteral("Durand"));
    QTest::newRow("last name only") << lastOnly << true;
}

// Decoding has to succeed in every row, even without an e-mail key: rejecting such an account is
// the filter's task, not the decoder's.
void TstWooCommerceApiCustomers::keptAccountCustomers()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, kept);
    QString error;
    const auto decoded = WooCustomer::fromJson(json, &error);
    QVERIFY2(decoded, qPrintable(error));
    QCOMPARE(WooCommerceAPI::isKeptAccountCustomer(*decoded), kept);
}

// Follows one whole import of fillShop()'s data. The 230 customers need three pages and the 150
// orders two, so reading has to go on for as long as either list has more, here to a third page
// without orders.
void TstWooCommerceApiCustomers::importsAccountsAndGuestsOverSeveralPages()
{
    fillShop();
    storeOldCustomer(m_store);
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const QList<PageRun> runs = runAllPages(api, m_shop);

    QCOMPARE(runs.size(), 3);
    for (const PageRun &run : runs)
        QCOMPARE(run.completions, 1);
    QCOMPARE(runs.at(0).result.status, CustomerPageResult::Status::MorePages); // 100 customers, 100 orders
    QCOMPARE(runs.at(1).result.status, CustomerPageResult::Status::MorePages); // 100 customers, 50 orders
    QCOMPARE(runs.at(2).result.status, CustomerPageResult::Status::LastPage);  // 30 customers, no order
    // One success line for each page, the third included, where only customers were left to store.
    QCOMPARE(console.lines().count(QStringLiteral("✅ Clients WooCommerce sauvegardés dans SQLite.")), 3);

    const QHash<qint64, StoredClient> stored = storedClients(m_store);
    QVERIFY(!stored.contains(999)); // replaced by this import

    // Accounts: paying, with a name or an e-mail.
    for (qint64 id = 1; id <= 230; ++id) {
        // The accounts the filter drops. Account 14 is left out of this test because its order
        // 5148 brings it back, although the account itself does not pay.
        if (id == 3 || (id % 7 == 0 && id != 14)) {
            QVERIFY2(!stored.contains(id), qPrintable(QString::number(id)));
            continue;
        }
        QVERIFY2(stored.contains(id), qPrintable(QString::number(id)));
    }
    // The account wins over its orders, on the same page and across pages.
    QCOMPARE(stored.value(20).nom, QStringLiteral("Prénom20 Nom20"));
    // Stored twice during the import: page 1 writes the name from order 5149, since the account
    // has not been read yet, then page 2 replaces it with the account's.
    QCOMPARE(stored.value(150).nom, QStringLiteral("Prénom150 Nom150"));
    // The reverse order: page 1 stores the account, and order 5001 on page 2 must leave both name
    // and e-mail alone.
    QCOMPARE(stored.value(5).nom, QStringLiteral("Prénom5 Nom5"));
    QCOMPARE(stored.value(5).email, std::optional<QString>(QStringLiteral("client5@example.fr")));
    // A customer who does not pay is stored from its order.
    QCOMPARE(stored.value(14).nom, QStringLiteral("Quatorze Commande"));
    QCOMPARE(stored.value(4).email, std::optional<QString>(QStringLiteral("client4@example.fr")));

    // Guests: one per name, phone and e-mail; the address-only order gives none.
    const qint64 claire =
        guestClientID(QStringLiteral("Martin"), QStringLiteral("0601020304"), QStringLiteral("claire@example.fr"));
    const qint64 claireOtherPhone =
        guestClientID(QStringLiteral("Martin"), QStringLiteral("0700000000"), QStringLiteral("claire@example.fr"));
    QVERIFY(stored.contains(claire));
    QVERIFY(stored.contains(claireOtherPhone));
    qsizetype guests = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // The sign of the id is what tells guests from accounts in the stored rows.
        if (it.key() < 0) {
            ++guests;
            QVERIFY(it->adresse != std::optional<QString>(QStringLiteral("9 quai Nord")));
        }
    }
    // 150 orders less the 4 of accounts, the repeated guest and the nameless one.
    QCOMPARE(guests, qsizetype(150 - 4 - 1 - 1));
}

// The first two figures of the summary line are taken before merging and the last one after: 25
// accounts and 60 customers from orders make 85, less the 5 found in both, so 80 rows.
void TstWooCommerceApiCustomers::summaryLineCountsThePage()
{
    // 25 paying accounts; 50 orders of accounts 21..70 (5 also in the
    // accounts) and 10 guest orders.
    for (qint64 id = 1; id <= 25; ++id)
        m_shop.addCustomer(customer(id));
    qint64 orderId = 1;
    for (qint64 id = 21; id <= 70; ++id)
        m_shop.addOrder(
            order(orderId++, id, billing(QStringLiteral("C"), QString::number(id), QString(), QString(), QString())));
    // These guests have neither phone nor e-mail; the digit used as last name is all that makes
    // their ten ids distinct.
    for (int g = 0; g < 10; ++g)
        m_shop.addOrder(order(orderId++, 0,
                              billing(QStringLiteral("Invité"), QString::number(g), QString(), QString(), QString())));

    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const PageRun run = runPage(api, 1, m_shop);
    QCOMPARE(run.completions, 1);
    QCOMPARE(run.result.status, CustomerPageResult::Status::LastPage);
    QCOMPARE(run.result.clientsEnregistres, 80);
    QVERIFY2(
        console.lines().contains(QStringLiteral("📊 Page 1 - Clients comptes : 25, clients issus des commandes : 60, "
                                                "invités : 10, distincts sauvegardés : 80")),
        qPrintable(console.lines().join(QLatin1Char('\n'))));
    QCOMPARE(storedClients(m_store).size(), 80);
}

// A full last page: the shop's page count ends the reading there; without
// one, a page more is asked and comes back empty.
void TstWooCommerceApiCustomers::pagesOfExactlyHundredAskOneMoreWithoutPageCount_data()
{
    QTest::addColumn<bool>("pageCount");
    QTest::addColumn<int>("pages");
    QTest::newRow("page count sent") << true << 1;
    QTest::newRow("no page count") << false << 2;
}

// Exactly 100 customers fill page 1, so its size alone cannot show whether another page follows.
// There are no orders, which leaves the customers to decide.
void TstWooCommerceApiCustomers::pagesOfExactlyHundredAskOneMoreWithoutPageCount()
{
    QFETCH(bool, pageCount);
    QFETCH(int, pages);
    for (qint64 id = 1; id <= 100; ++id)
        m_shop.addCustomer(customer(id));
    // Both lists lose their totals; the import reads them together, page by page.
    if (!pageCount) {
        FakeShop::Fault noTotals;
        noTotals.path = customersPath;
        noTotals.withoutTotals = true;
        m_shop.addFault(noTotals);
        noTotals.path = ordersPath;
        m_shop.addFault(noTotals);
    }
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const QList<PageRun> runs = runAllPages(api, m_shop);
    QCOMPARE(runs.size(), pages);
    QCOMPARE(runs.first().result.status,
             pages == 1 ? CustomerPageResult::Status::LastPage : CustomerPageResult::Status::MorePages);
    QCOMPARE(runs.last().result.status, CustomerPageResult::Status::LastPage);
    // The extra page stores nothing and must delete nothing either: the 100 rows of page 1 are
    // still there afterwards.
    QCOMPARE(runs.last().result.clientsEnregistres, pages == 1 ? 100 : 0);
    QCOMPARE(storedClients(m_store).size(), 100);
    // Both lists are asked for on each page, the orders too, although their first page was already
    // empty.
    QCOMPARE(m_shop.requestCount(customersPath), pages);
    QCOMPARE(m_shop.requestCount(ordersPath), pages);
}

// A shop that sends the same full page whatever page is asked, or pages past
// the count it announced: the reading stops, the first with its reason.
void TstWooCommerceApiCustomers::endlessShopIsNotFollowed_data()
{
    // Two different stops are covered. Repeated ids end the reading at page 2 even when 50 pages
    // are announced, and ids that are always new end it at the announced page 3.
    QTest::addColumn<bool>("freshIds");
    QTest::addColumn<QByteArray>("totalPages");
    QTest::addColumn<int>("pages");
    QTest::newRow("same page, no count") << false << QByteArray() << 2;
    QTest::newRow("same page, a count of 50") << false << QByteArray("50") << 2;
    QTest::newRow("new ids, a count of 3") << true << QByteArray("3") << 3;
}

void TstWooCommerceApiCustomers::endlessShopIsNotFollowed()
{
    QFETCH(bool, freshIds);
    QFETCH(QByteArray, totalPages);
    QFETCH(int, pages);
    for (const QString &path : {customersPath, ordersPath}) {
        FakeShop::Hostile endless;
        endless.mode = FakeShop::Hostile::Mode::EndlessPages;
        endless.path = path;
        endless.freshIds = freshIds;
        endless.totalPages = totalPages;
        m_shop.addHostile(endless);
    }
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const QList<PageRun> runs = runAllPages(api, m_shop);
    QVERIFY2(runs.size() == pages, qPrintable(runs.last().result.reason + console.lines().join(u'\n')));
    QCOMPARE(runs.last().result.status, CustomerPageResult::Status::LastPage);
    QCOMPARE(m_shop.requestCount(customersPath), pages);
    // Being cut short is reported as LastPage and not as Failed, so the reason and the console
    // line are what set this ending apart from a normal one. They are checked only in the rows
    // that repeat a page.
    if (!freshIds) {
        QVERIFY2(
            runs.last().result.reason.startsWith(QStringLiteral("Lecture des clients arrêtée à la page 2 (clients : "
                                                                "la page 2 ne contient que des éléments déjà lus")),
            qPrintable(runs.last().result.reason));
        QVERIFY(console.contains(QStringLiteral("❌ Lecture des clients arrêtée à la page 2")));
    }
}

// Builds twelve rows, six kinds of failure for each of the two lists, so that either request can
// fail while the other gets a good answer.
void TstWooCommerceApiCustomers::faultsFailThePage_data()
{
    QTest::addColumn<FakeShop::Fault>("fault");
    QTest::addColumn<QString>("consoleLine");
    QTest::addColumn<QString>("reasonPart");

    struct Kind {
        const char *name;
        FakeShop::Fault fault;
        // Selects the expected console wording. Dropped connections and time-outs are reported as
        // network errors; refused HTTP statuses share the decoding message with unreadable bodies.
        bool network;
        QString detail;
    };
    FakeShop::Fault f500;
    f500.status = 500;
    FakeShop::Fault f429;
    f429.status = 429;
    FakeShop::Fault f401;
    f401.status = 401;
    FakeShop::Fault malformed;
    malformed.malformed = true;
    FakeShop::Fault dropped;
    dropped.drop = true;
    FakeShop::Fault slow;
    // Three times the 500 ms transfer time-out set by the tests. Both values go through
    // test_timing::ms(), and the delay has to stay the longer one for the time-out to occur.
    slow.latencyMs = test_timing::ms(1500);
    const QList<Kind> kinds{{"500", f500, false, QStringLiteral("HTTP 500")},
                            {"429", f429, false, QStringLiteral("HTTP 429")},
                            {"401", f401, false, QStringLiteral("HTTP 401")},
                            {"malformed body", malformed, false, QStringLiteral("illisible")},
                            {"dropped connection", dropped, true, QStringLiteral("connexion interrompue")},
                            {"latency beyond the time-out", slow, true, QStringLiteral("délai d’attente dépassé")}};
    for (const bool customers : {true, false}) {
        for (const Kind &kind : kinds) {
            FakeShop::Fault fault = kind.fault;
            fault.path = customers ? customersPath : ordersPath;
            // Aimed at page 2 only: page 1 has to succeed first, so that the test can show its
            // rows surviving the later failure.
            fault.query = {{QStringLiteral("page"), QStringLiteral("2")}};
            const QString line = kind.network ? (customers ? QStringLiteral("❌ Erreur réseau clients WooCommerce : ")
                                                           : QStringLiteral("❌ Erreur réseau commandes WooCommerce : "))
                                              : (customers ? QStringLiteral("❌ Erreur de décodage JSON clients : ")
                                                           : QStringLiteral("❌ Erreur de décodage JSON commandes : "));
            QTest::addRow("%s, %s", customers ? "customers" : "orders", kind.name) << fault << line << kind.detail;
        }
    }
}

void TstWooCommerceApiCustomers::faultsFailThePage()
{
    QFETCH(FakeShop::Fault, fault);
    QFETCH(QString, consoleLine);
    QFETCH(QString, reasonPart);

    fillShop();
    m_shop.addFault(fault);
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    api.setTransferTimeout(test_timing::ms(500));
    const QList<PageRun> runs = runAllPages(api, m_shop);

    // Two runs, not three: the failed page ends the reading.
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0).result.status, CustomerPageResult::Status::MorePages);
    const CustomerPageResult &failed = runs.at(1).result;
    QCOMPARE(runs.at(1).completions, 1);
    QCOMPARE(failed.status, CustomerPageResult::Status::Failed);
    QVERIFY(failed.failed());
    QVERIFY(!failed.hasMorePages());
    QVERIFY2(failed.reason.contains(reasonPart), qPrintable(failed.reason));
    QVERIFY2(failed.reason.contains(QStringLiteral("Page 2")), qPrintable(failed.reason));
    QVERIFY2(console.contains(consoleLine), qPrintable(console.lines().join(QLatin1Char('\n'))));

    // Page 1 is stored; nothing of page 2 is, not even from its good answer.
    const QHash<qint64, StoredClient> stored = storedClients(m_store);
    QVERIFY(stored.contains(1));
    // Account 120 pays and sits on customers page 2, while the guest of order 5002 sits on orders
    // page 2. Whichever request failed, the other had a good answer, and both must be absent: a
    // page is stored whole or not at all.
    QVERIFY(!stored.contains(120));
    // Still the name from order 5149 on page 1, as the account that would replace it is on the
    // page that failed.
    QCOMPARE(stored.value(150).nom, QStringLiteral("Commande CentCinquante"));
    QVERIFY(!stored.contains(
        guestClientID(QStringLiteral("N5002"), QStringLiteral("065002"), QStringLiteral("invite5002@example.fr"))));
}

void TstWooCommerceApiCustomers::storedCustomersStayUntilPageOneIsRead_data()
{
    QTest::addColumn<FakeShop::Fault>("fault");
    FakeShop::Fault customers500;
    customers500.path = customersPath;
    customers500.status = 500;
    QTest::newRow("customers page fails") << customers500;
    FakeShop::Fault ordersDropped;
    ordersDropped.path = ordersPath;
    ordersDropped.drop = true;
    QTest::newRow("orders page dropped") << ordersDropped;
    FakeShop::Fault slow;
    slow.path = QStringLiteral("*");
    slow.latencyMs = test_timing::ms(1500);
    QTest::newRow("both too slow") << slow;
}

// Page 1 is the page that replaces the stored customers, so a failure there could empty the shop's
// list. The test reads it twice with the same reader, first failing and then succeeding.
void TstWooCommerceApiCustomers::storedCustomersStayUntilPageOneIsRead()
{
    QFETCH(FakeShop::Fault, fault);
    fillShop();
    storeOldCustomer(m_store);
    // Applies the fault once, leaving the second reading of page 1 to succeed.
    fault.times = 1;
    m_shop.addFault(fault);

    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    api.setTransferTimeout(test_timing::ms(500));
    const PageRun failed = runPage(api, 1, m_shop);
    QCOMPARE(failed.completions, 1);
    QCOMPARE(failed.result.status, CustomerPageResult::Status::Failed);
    QVERIFY(!failed.result.reason.isEmpty());
    QHash<qint64, StoredClient> stored = storedClients(m_store);
    // Exactly one row: the old customer was not deleted, and nothing from the request that did
    // succeed was added beside it.
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.contains(999));

    // Once page 1 answers, the old customers give way to the new ones.
    const PageRun retried = runPage(api, 1, m_shop);
    QCOMPARE(retried.result.status, CustomerPageResult::Status::MorePages);
    stored = storedClients(m_store);
    QVERIFY(!stored.contains(999));
    QVERIFY(stored.contains(1));
}

void TstWooCommerceApiCustomers::refusedCredentialsFailThePage()
{
    fillShop();
    storeOldCustomer(m_store);
    WooStoreConfiguration refused = m_store;
    refused.consumerKey = QStringLiteral("ck_inconnue");
    console::Capture console;
    WooCommerceAPI api(refused, DatabaseManager::shared(), *m_client);
    const PageRun run = runPage(api, 1, m_shop);
    QCOMPARE(run.result.status, CustomerPageResult::Status::Failed);
    QVERIFY2(run.result.reason.contains(QStringLiteral("HTTP 401")), qPrintable(run.result.reason));
    // Each list reports its own refusal; the failure of one must not silence the other.
    QVERIFY(console.contains(QStringLiteral("❌ Erreur de décodage JSON clients : ")));
    QVERIFY(console.contains(QStringLiteral("❌ Erreur de décodage JSON commandes : ")));
    // The rejected key must not be repeated in the messages. The lines are joined so that one
    // search covers the whole output.
    QVERIFY(!console.lines().join(QLatin1Char('\n')).contains(QStringLiteral("ck_inconnue")));
    QVERIFY(storedClients(m_store).contains(999));
}

// The address is rejected before any request leaves, yet the callback must still come exactly
// once, or a caller waiting for the page would wait for nothing.
void TstWooCommerceApiCustomers::invalidAddressFailsWithoutDeleting()
{
    storeOldCustomer(m_store);
    WooStoreConfiguration broken = m_store;
    broken.urlBoutique = QStringLiteral("boutique sans adresse");
    console::Capture console;
    WooCommerceAPI api(broken, DatabaseManager::shared(), *m_client);
    const PageRun run = runPage(api, 1, m_shop);
    QCOMPARE(run.completions, 1);
    QCOMPARE(run.result.status, CustomerPageResult::Status::Failed);
    QVERIFY(!run.result.reason.isEmpty());
    QVERIFY(console.contains(QStringLiteral("❌ URL invalide")));
    QCOMPARE(m_shop.requestCount(), 0);
    QVERIFY(storedClients(m_store).contains(999));
}

// A customer the store refuses to write: the page fails, the shop keeps what
// it had stored, and the console never says the customers were saved.
void TstWooCommerceApiCustomers::refusedWriteFailsThePageWithoutSuccessLine()
{
    fillShop();
    storeOldCustomer(m_store);
    // Takes the store's access for a single statement and gives it up on return, so it is not held
    // while the import writes.
    const auto exec = [](const char *statement) {
        StoreFile::Access access = DatabaseManager::shared().file().access();
        QVERIFY(access);
        access.db()->exec(QString::fromUtf8(statement));
    };
    // Account 43 pays and is on page 1, so its insert is sure to be tried and is aborted by the
    // trigger. SQLite shows a temporary trigger only to the connection that created it, so this
    // works as long as the import writes through the connection used here.
    exec("CREATE TEMP TRIGGER refus BEFORE INSERT ON clients_woocommerce WHEN NEW.id = 43 "
         "BEGIN SELECT RAISE(ABORT, 'écriture refusée'); END");
    console::Capture console;
    WooCommerceAPI api(m_store, DatabaseManager::shared(), *m_client);
    const PageRun run = runPage(api, 1, m_shop);
    // Dropped before the first check: a failing QCOMPARE leaves the test at once, and the trigger
    // would then go on refusing customer 43 in later tests.
    exec("DROP TRIGGER refus");
    QCOMPARE(run.completions, 1);
    QCOMPARE(run.result.status, CustomerPageResult::Status::Failed);
    // The reason given to the caller is a fixed sentence; the database's own message goes to the
    // console, as the next check shows.
    QCOMPARE(run.result.reason, QStringLiteral("Page 1 non enregistrée dans la base locale."));
    QVERIFY2(console.contains(QStringLiteral("écriture refusée")), qPrintable(console.lines().join(u'\n')));
    QVERIFY(!console.contains(QStringLiteral("✅ Clients WooCommerce sauvegardés dans SQLite.")));
    const QHash<qint64, StoredClient> stored = storedClients(m_store);
    // Page 1 both deletes the old customers and inserts the new ones. After the refused insert
    // neither may have taken effect: the old row is back alone, without the customers accepted
    // before number 43.
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.contains(999));
}

// Supplies a main() with a QCoreApplication and no GUI, so the tests run without a display and
// still have the event loop that runPage() waits in.
QTEST_GUILESS_MAIN(TstWooCommerceApiCustomers)
#include "tst_woocommerce_api_customers.moc"
