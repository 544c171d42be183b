/*
 * Checks how AppSettings loads its items from a keychain and writes them back, with an in-memory
 * store that can be told to fail. The common path is to put raw bytes in the store, run
 * loadAtStartUp once, look at the values and the log, then save and compare the stored bytes. The
 * main rule under test is that an ordinary save leaves alone what could not be read, while a save
 * from the settings sheet replaces it. All tests share one log file, so each notes the log's
 * length first and looks only at what was added. Saves have to be awaited with waitForSaves before
 * the store is inspected.
 */
#include "app/app_settings.h"
#include "app/file_logger.h"
#include "app/keychain.h"
#include "platform/console.h"
#include "platform/memory_secret_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Items = QMap<QString, QByteArray>;
// Lets the map travel through QFETCH as a test column. The alias is needed because the comma in
// the template arguments would split the macro's argument in two.
Q_DECLARE_METATYPE(Items)

namespace {

const QString service = QStringLiteral("TavelinTest");

// The test's own log file, in a temporary folder of its own.
FileLogger &testLogger()
{
    // Static locals are destroyed in reverse order, so the logger goes before the folder that
    // holds its file. Both last until the program ends, which is why the log grows from one test
    // to the next.
    static QTemporaryDir folder;
    static FileLogger logger(folder.filePath(QStringLiteral("Logs")));
    return logger;
}

QString logText()
{
    // The flush brings pending lines into the file first. Before there is any log file the text is
    // empty, so a length taken then is 0 and later reads start at the beginning.
    testLogger().flush();
    const auto path = testLogger().logPath();
    if (!path)
        return QString();
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The log lines written since the given length of the log.
QStringList newLogLines(qsizetype since)
{
    // The offset counts characters of the decoded text, not bytes of the file, so it must come
    // from logText().size(); an accented letter takes two bytes but counts once. Skipping empty
    // parts removes the piece after the last newline, so the size of the list is the number of
    // lines.
    return logText().mid(since).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Some tests compare a saved list with these bytes exactly, so the key order and the lack of
// spaces matter as much as the values.
const QByteArray completeShop = "{\"id\":\"S1\",\"urlBoutique\":\"https://"
                                "un.example.fr\",\"consumerKey\":\"ck_1\",\"consumerSecret\":\"cs_1\","
                                "\"codeNamespace\":\"un\",\"usesLegacyIdentifiers\":false}";

} // namespace

// There is no init here: each test creates its own store, either through settingsWith or by hand
// when a failure has to be set up before the load or the loads have to be counted.
class TestSettingsKeychain : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySecretStore> store;

    // Every call replaces the store member, so checks on the store concern the latest settings
    // built. Items placed with put do not appear in writtenAccounts, which therefore shows only
    // what the settings wrote themselves.
    std::unique_ptr<AppSettings> settingsWith(const Items &items, const std::optional<QString> &detected = std::nullopt)
    {
        store = std::make_shared<MemorySecretStore>();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            store->put(service, it.key(), it.value());
        auto settings = std::make_unique<AppSettings>(&testLogger());
        settings->setKeychainStorage(store, service);
        settings->loadAtStartUp([detected] { return detected; });
        return settings;
    }

    // The marker keeps an account that does not exist apart from one that holds an empty value;
    // saveWithoutShop depends on that difference.
    QByteArray stored(const QString &account) const { return store->value(service, account).value_or("<absent>"); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void emptyKeychain()
    {
        // Taken before the settings are built, because the load itself writes to the log.
        const qsizetype before = logText().size();
        console::Capture capture;
        auto s = settingsWith({}, QStringLiteral("192.168.1.20"));
        QCOMPARE(s->mdp(), QString());
        QCOMPARE(s->selectedCategorieId(), 0);
        QCOMPARE(s->selectedCompteComptable(), 0);
        // An account that is absent gives "0" here, whereas one stored as empty stays empty, as
        // scalarItems shows.
        QCOMPARE(s->fraisPort(), QStringLiteral("0"));
        QCOMPARE(s->ipServeurAdresse(), QStringLiteral("192.168.1.20"));
        QVERIFY(s->wooStores().isEmpty());
        QVERIFY(!s->activeStore());
        // Having no usable shop asks for the preferences view to be shown.
        QVERIFY(s->afficherPreferencesView());
        QVERIFY(capture.lines().contains(QStringLiteral("ipServeurAdresse init : 192.168.1.20")));
        const QStringList lines = newLogLines(before);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(
            QStringLiteral("[ERROR] Aucune boutique WooCommerce valide n'a été trouvée dans le trousseau d'accès.")));
        QVERIFY(s->unreadAccounts().isEmpty());
        // Loading only reads: neither the defaults nor the detected address are stored before a
        // save.
        QVERIFY(store->writtenAccounts().isEmpty());
    }

    void startUpRunsOnce()
    {
        int detections = 0;
        store = std::make_shared<MemorySecretStore>();
        AppSettings s(&testLogger());
        s.setKeychainStorage(store, service);
        s.loadAtStartUp([&detections] {
            ++detections;
            return std::optional<QString>(QStringLiteral("h"));
        });
        // The second call must return without running its detection or reading again, so the
        // counter stays at 1.
        s.loadAtStartUp([&detections] {
            ++detections;
            return std::optional<QString>(QStringLiteral("h"));
        });
        QCOMPARE(detections, 1);
    }

    void scalarItems_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<qint64>("categorie");
        QTest::addColumn<qint64>("compte");
        QTest::addColumn<QString>("fraisPort");
        QTest::addColumn<QString>("mdp");
        // Must be the same address as the one scalarItems passes to settingsWith, or the rows that
        // expect the detected value would fail.
        const QString detected = QStringLiteral("10.0.0.1");
        QTest::newRow("stored address replaces detected")
            << Items{{QStringLiteral("ipServeurAdresse"), "10.0.0.9"}} << QStringLiteral("10.0.0.9") << 0LL << 0LL
            << QStringLiteral("0") << QString();
        // An empty value that was stored counts as a choice and replaces the detected address;
        // only an absent or unreadable one leaves it in place.
        QTest::newRow("empty stored address replaces detected")
            << Items{{QStringLiteral("ipServeurAdresse"), ""}} << QString() << 0LL << 0LL << QStringLiteral("0")
            << QString();
        // The byte 0xff never occurs in UTF-8, so the value cannot be decoded and is passed over.
        QTest::newRow("address not UTF-8 keeps detected") << Items{{QStringLiteral("ipServeurAdresse"), "\xff\xfe"}}
                                                          << detected << 0LL << 0LL << QStringLiteral("0") << QString();
        // A leading minus or plus is accepted, so "+42" gives 42.
        QTest::newRow("integers") << Items{{QStringLiteral("selectedCategorieId"), "-3"},
                                           {QStringLiteral("selectedCompteComptable"), "+42"}}
                                  << detected << -3LL << 42LL << QStringLiteral("0") << QString();
        // The whole text has to be a number. A blank in front or a letter behind gives 0, not the
        // 12 that a lenient parser would return.
        QTest::newRow("blank before digits, letter after")
            << Items{{QStringLiteral("selectedCategorieId"), " 12"}, {QStringLiteral("selectedCompteComptable"), "12a"}}
            << detected << 0LL << 0LL << QStringLiteral("0") << QString();
        // The second value has 20 digits and lies above the largest 64-bit integer,
        // 9223372036854775807. It gives 0 rather than being cut down to that limit.
        QTest::newRow("sign only, empty, overflow")
            << Items{{QStringLiteral("selectedCategorieId"), "-"},
                     {QStringLiteral("selectedCompteComptable"), "99999999999999999999"}}
            << detected << 0LL << 0LL << QStringLiteral("0") << QString();
        // Both ends of the range must still be read exactly, so an overflow test that is off by
        // one would show up here.
        QTest::newRow("64-bit bounds") << Items{{QStringLiteral("selectedCategorieId"), "-9223372036854775808"},
                                                {QStringLiteral("selectedCompteComptable"), "9223372036854775807"}}
                                       << detected << std::numeric_limits<qint64>::min()
                                       << std::numeric_limits<qint64>::max() << QStringLiteral("0") << QString();
        QTest::newRow("fraisPort empty stays empty, mdp read")
            << Items{{QStringLiteral("fraisPort"), ""}, {QStringLiteral("mdp"), "sécret"}} << detected << 0LL << 0LL
            << QString() << QStringLiteral("sécret");
    }
    void scalarItems()
    {
        QFETCH(Items, items);
        QFETCH(QString, ip);
        QFETCH(qint64, categorie);
        QFETCH(qint64, compte);
        QFETCH(QString, fraisPort);
        QFETCH(QString, mdp);
        auto s = settingsWith(items, QStringLiteral("10.0.0.1"));
        QCOMPARE(s->ipServeurAdresse(), ip);
        QCOMPARE(s->selectedCategorieId(), categorie);
        QCOMPARE(s->selectedCompteComptable(), compte);
        QCOMPARE(s->fraisPort(), fraisPort);
        QCOMPARE(s->mdp(), mdp);
    }

    // Older keychains hold one shop spread over three accounts. When the list gives no shop, the
    // load builds one from them and makes it the active shop.
    void legacyLayoutMigrated()
    {
        const Items legacy{{QStringLiteral("consumerKey"), "ck_old"},
                           {QStringLiteral("consumerSecret"), "cs_old"},
                           {QStringLiteral("urlBoutique"), " https://ancienne.example.fr/ "}};
        // Three ways of having no shops: no account at all, an empty array, and nothing but white
        // space. The white space is not treated as damage, since unreadAccounts stays empty.
        for (const QByteArray &list : {QByteArray(), QByteArray("[]"), QByteArray("  \n")}) {
            Items items = legacy;
            // A null byte array stands for an absent account, so nothing is inserted for it.
            // Testing for emptiness instead would not tell absent from stored empty.
            if (!list.isNull())
                items.insert(AppSettings::wooStoresKey, list);
            auto s = settingsWith(items);
            QCOMPARE(s->wooStores().size(), 1);
            const WooStoreConfiguration shop = s->wooStores().first();
            // A UUID without braces has 32 digits and 4 hyphens, hence 36 characters.
            QCOMPARE(shop.id.size(), 36);
            QCOMPARE(shop.id, shop.id.toUpper());
            QVERIFY(shop.usesLegacyIdentifiers);
            QCOMPARE(shop.urlBoutique, QStringLiteral("https://ancienne.example.fr"));
            // The load fills in the prefix itself, so the field already holds what
            // effectiveNamespace returns.
            QCOMPARE(shop.codeNamespace, shop.effectiveNamespace());
            QVERIFY(!shop.codeNamespace.isEmpty());
            QCOMPARE(s->selectedWooStoreID(), shop.id);
            QVERIFY(!s->afficherPreferencesView());
            QVERIFY(store->writtenAccounts().isEmpty()); // nothing written until the next save
            QVERIFY(s->unreadAccounts().isEmpty());
        }
    }

    void storedLists_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<bool>>("legacy");
        QTest::addColumn<bool>("idsGiven");
        // No element has a prefix or a legacy flag, which marks the list as the older format. Its
        // first shop then keeps the legacy identifiers and the others do not.
        QTest::newRow("old format: first legacy, second not") << QByteArray(
            "[{\"id\":\"A\",\"urlBoutique\":\"https://a.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"s\"},"
            "{\"id\":\"B\",\"urlBoutique\":\"https://b.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"s\"}]")
                                                              << 2 << QList<bool>{true, false} << true;
        // One prefix on any shop is enough to make the whole list the newer format. The first shop
        // has neither field, yet its flag is read as false instead of being set by the older rule.
        QTest::newRow("new format: missing flags are false") << QByteArray(
            "[{\"id\":\"A\",\"urlBoutique\":\"https://a.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"s\"},"
            "{\"id\":\"B\",\"urlBoutique\":\"https://"
            "b.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"s\",\"codeNamespace\":\"b\"}]")
                                                             << 2 << QList<bool>{false, false} << true;
        // Both fields are present but null, which counts as absent. The list is therefore taken as
        // the older format and its only shop becomes legacy.
        QTest::newRow("nulls are absent, other keys ignored") << QByteArray(
            "[{\"id\":\"A\",\"urlBoutique\":\"https://a.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"s\","
            "\"codeNamespace\":null,\"usesLegacyIdentifiers\":null,\"extra\":[1,2]}]")
                                                              << 1 << QList<bool>{true} << true;
        QTest::newRow("shop without id gets a new one")
            << QByteArray("[{\"urlBoutique\":\"https://"
                          "a.fr\",\"consumerKey\":\"k\",\"consumerSecret\":\"s\",\"usesLegacyIdentifiers\":true}]")
            << 1 << QList<bool>{true} << false;
    }
    void storedLists()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, count);
        QFETCH(QList<bool>, legacy);
        QFETCH(bool, idsGiven);
        auto s = settingsWith({{AppSettings::wooStoresKey, list}});
        QCOMPARE(s->wooStores().size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(s->wooStores().at(i).usesLegacyIdentifiers, legacy.at(i));
            // Shops stored without a prefix come out of the load with one filled in.
            QCOMPARE(s->wooStores().at(i).codeNamespace, s->wooStores().at(i).effectiveNamespace());
        }
        // Loading the same bytes twice gives two different ids, so a generated id is not derived
        // from the shop's content and does not last until it has been saved.
        if (!idsGiven) {
            auto again = settingsWith({{AppSettings::wooStoresKey, list}});
            QVERIFY(again->wooStores().first().id != s->wooStores().first().id);
            QCOMPARE(again->wooStores().first().id.size(), 36);
        }
        QVERIFY(s->unreadAccounts().isEmpty());
    }

    void damagedListsLoadLenientlyAndAreKept_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("not JSON") << QByteArray("{not json");
        QTest::newRow("not an array") << QByteArray("{\"id\":\"A\"}");
        // One bad element rejects the whole list: shop A is not kept, and the shop that loads
        // comes from the three older accounts.
        QTest::newRow("element not an object") << QByteArray("[{\"id\":\"A\"}, 3]");
        QTest::newRow("id of the wrong type") << QByteArray("[{\"id\":5,\"urlBoutique\":\"https://a.fr\"}]");
        QTest::newRow("flag of the wrong type") << QByteArray("[{\"id\":\"A\",\"usesLegacyIdentifiers\":\"oui\"}]");
        // Valid in shape, but the byte inside the string is not UTF-8. This row follows another
        // path from the others and is left out of the check on the decoding message.
        QTest::newRow("not UTF-8") << QByteArray("[{\"id\":\"\xff\"}]");
    }
    void damagedListsLoadLenientlyAndAreKept()
    {
        QFETCH(QByteArray, list);
        const qsizetype before = logText().size();
        // The damaged list comes with readable older accounts, so the load has something to fall
        // back on. The key, secret and password are distinctive texts that can be searched for in
        // the log.
        const Items items{{AppSettings::wooStoresKey, list},
                          {AppSettings::selectedWooStoreIDKey, "A"},
                          {QStringLiteral("consumerKey"), "ck_secret_value"},
                          {QStringLiteral("consumerSecret"), "cs_secret_value"},
                          {QStringLiteral("urlBoutique"), "https://ancienne.example.fr"},
                          {QStringLiteral("mdp"), "motdepasse"}};
        auto s = settingsWith(items);
        // The older mirror still gives one shop.
        QCOMPARE(s->wooStores().size(), 1);
        QVERIFY(s->wooStores().first().usesLegacyIdentifiers);
        QCOMPARE(s->wooStores().first().consumerKey, QStringLiteral("ck_secret_value"));
        const QString log = logText().mid(before);
        // The decoding message is expected only when the bytes are valid text; the row that is not
        // UTF-8 makes no claim about the message.
        if (utf8Text(list))
            QVERIFY(log.contains(QStringLiteral("[ERROR] Impossible de décoder la liste des boutiques WooCommerce: ")));
        // The error describes the failure without quoting stored values, so neither keys nor
        // password may appear in the log.
        QVERIFY(!log.contains(QStringLiteral("secret_value")));
        QVERIFY(!log.contains(QStringLiteral("motdepasse")));

        // A chooser's save must not replace the damaged list by the migrated one.
        s->setSelectedCategorieId(7);
        s->saveToKeychain();
        QVERIFY(s->waitForSaves());
        QCOMPARE(stored(AppSettings::wooStoresKey), list);
        // The selected id stays as it was too. The settings now hold the id of the migrated shop,
        // which would not match any entry in the list that was kept.
        QCOMPARE(stored(AppSettings::selectedWooStoreIDKey), QByteArray("A"));
        QCOMPARE(stored(QStringLiteral("selectedCategorieId")), QByteArray("7"));
        QCOMPARE(stored(QStringLiteral("mdp")), QByteArray("motdepasse"));

        // The settings sheet's save writes what the operator confirmed.
        s->saveToKeychain(AppSettings::SaveOrigin::SettingsSheet);
        QVERIFY(s->waitForSaves());
        const QJsonDocument doc = QJsonDocument::fromJson(stored(AppSettings::wooStoresKey));
        QCOMPARE(doc.array().size(), 1);
        QCOMPARE(doc.array().first().toObject().value(QStringLiteral("id")).toString(), s->selectedWooStoreID());
        QVERIFY(s->unreadAccounts().isEmpty());
    }

    // A read that fails stops the load; nothing stored is lost by a later save.
    void failedReadKeepsStoredItems_data()
    {
        QTest::addColumn<QString>("failing");
        // Lists the accounts that a later save may write: those read before the failing one. If
        // the category fails, that is the password and the address; the category and the items
        // after it stay as they are. The shop accounts appear in no row, because no shops are
        // taken over when the load stops early.
        QTest::addColumn<QStringList>("written");
        QTest::newRow("first item") << QStringLiteral("consumerKey") << QStringList{};
        QTest::newRow("shop list") << QStringLiteral("wooStores") << QStringList{};
        QTest::newRow("mdp") << QStringLiteral("mdp") << QStringList{};
        QTest::newRow("category") << QStringLiteral("selectedCategorieId")
                                  << QStringList{QStringLiteral("mdp"), QStringLiteral("ipServeurAdresse")};
        QTest::newRow("last item") << QStringLiteral("fraisPort")
                                   << QStringList{QStringLiteral("mdp"), QStringLiteral("ipServeurAdresse"),
                                                  QStringLiteral("selectedCategorieId"),
                                                  QStringLiteral("selectedCompteComptable")};
    }
    void failedReadKeepsStoredItems()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, written);
        const QByteArray list = "[" + completeShop + "]";
        store = std::make_shared<MemorySecretStore>();
        const Items items{{AppSettings::wooStoresKey, list},
                          {AppSettings::selectedWooStoreIDKey, "S1"},
                          {QStringLiteral("consumerKey"), "ck_1"},
                          {QStringLiteral("consumerSecret"), "cs_1"},
                          {QStringLiteral("urlBoutique"), "https://un.example.fr"},
                          {QStringLiteral("mdp"), "pw"},
                          {QStringLiteral("ipServeurAdresse"), "10.1.1.1"},
                          {QStringLiteral("selectedCategorieId"), "5"},
                          {QStringLiteral("selectedCompteComptable"), "6"},
                          {QStringLiteral("fraisPort"), "77"}};
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            store->put(service, it.key(), it.value());
        // The failure has to be set after the items are in place and before the load, so
        // settingsWith cannot be used here.
        store->failReadsOf(failing);

        const qsizetype before = logText().size();
        AppSettings s(&testLogger());
        s.setKeychainStorage(store, service);
        s.loadAtStartUp([] { return std::optional<QString>(); });
        QVERIFY(s.wooStores().isEmpty());
        // With an empty keychain this is true. A failed read must not look like a first start, so
        // the sheet is not offered with its fields blank.
        QVERIFY(!s.afficherPreferencesView());
        const QStringList lines = newLogLines(before);
        // Only the read error is logged; the message about having no valid shop would be
        // misleading, because the shops were never fully read.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("[ERROR] Erreur lors de la lecture du trousseau d'accès: ")));

        // From here on every write would succeed, so an account that stays unwritten was held back
        // by the settings and not by the store.
        store->clearFailures();
        s.saveToKeychain();
        QVERIFY(s.waitForSaves());
        QCOMPARE(store->writtenAccounts(), written);
        // The accounts outside the expected list must still hold the very bytes they started with.
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (!written.contains(it.key()))
                QCOMPARE(stored(it.key()), it.value());
    }

    void backendUnavailable()
    {
        store = std::make_shared<MemorySecretStore>();
        store->put(service, AppSettings::wooStoresKey, "[" + completeShop + "]");
        // Every access fails from the first read on, unlike the test above, where one account is
        // the cause.
        store->failEverything(true);
        AppSettings s(&testLogger());
        s.setKeychainStorage(store, service);
        s.loadAtStartUp([] { return std::optional<QString>(QStringLiteral("10.0.0.1")); });
        QCOMPARE(s.ipServeurAdresse(), QStringLiteral("10.0.0.1"));
        QCOMPARE(s.fraisPort(), QString()); // initial value: the load stopped before it
        store->failEverything(false);
        // Setting a value makes its account writable even though it was never read. The detected
        // address is not written, since it was neither read nor set by anyone.
        s.setSelectedCategorieId(3);
        s.saveToKeychain();
        QVERIFY(s.waitForSaves());
        QCOMPARE(store->writtenAccounts(), QStringList{QStringLiteral("selectedCategorieId")});
        // The shop list that could not be read is still there, although the settings hold no shops
        // at the time of the save.
        QCOMPARE(stored(AppSettings::wooStoresKey), "[" + completeShop + "]");
    }

    void saveWritesEveryItemInOrder()
    {
        // Only the list is stored, without a selected id or the older accounts. The save has to
        // produce those from the active shop.
        auto s = settingsWith({{AppSettings::wooStoresKey, "[" + completeShop + "]"}});
        QVERIFY(!s->afficherPreferencesView());
        s->setMdp(QStringLiteral("pw"));
        s->setIpServeurAdresse(QStringLiteral("10.2.2.2"));
        s->setSelectedCategorieId(-4);
        s->setSelectedCompteComptable(12);
        s->setFraisPort(QStringLiteral("31"));
        const qsizetype before = logText().size();
        console::Capture capture;
        s->saveToKeychain();
        QVERIFY(s->waitForSaves());
        // The order is part of the check: the list and the selected id, then the active shop's
        // three older accounts, then the scalar items. A write that fails ends the save, so this
        // order decides which items are already stored by then.
        QCOMPARE(store->writtenAccounts(),
                 (QStringList{QStringLiteral("wooStores"), QStringLiteral("selectedWooStoreID"),
                              QStringLiteral("consumerKey"), QStringLiteral("consumerSecret"),
                              QStringLiteral("urlBoutique"), QStringLiteral("mdp"), QStringLiteral("ipServeurAdresse"),
                              QStringLiteral("selectedCategorieId"), QStringLiteral("selectedCompteComptable"),
                              QStringLiteral("fraisPort")}));
        // Loading and saving an unchanged shop gives back the same bytes, key order included.
        QCOMPARE(stored(AppSettings::wooStoresKey), "[" + completeShop + "]");
        QCOMPARE(stored(AppSettings::selectedWooStoreIDKey), QByteArray("S1"));
        QCOMPARE(stored(QStringLiteral("consumerKey")), QByteArray("ck_1"));
        QCOMPARE(stored(QStringLiteral("urlBoutique")), QByteArray("https://un.example.fr"));
        QCOMPARE(stored(QStringLiteral("selectedCategorieId")), QByteArray("-4"));
        QCOMPARE(stored(QStringLiteral("fraisPort")), QByteArray("31"));
        // The whole console output is compared, so the ten writes must give a single message and
        // not one each.
        QCOMPARE(capture.lines(), QStringList{QStringLiteral("Données sauvegardées dans le Keychain.")});
        const QStringList lines = newLogLines(before);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("[INFO] Données sauvegardées dans le Keychain.")));

        // What was saved loads back.
        auto reloaded = std::make_unique<AppSettings>(&testLogger());
        reloaded->setKeychainStorage(store, service);
        reloaded->loadAtStartUp([] { return std::optional<QString>(); });
        // Compares whole shops, which covers the fields that have no check of their own here.
        QCOMPARE(reloaded->wooStores(), s->wooStores());
        QCOMPARE(reloaded->selectedWooStoreID(), QStringLiteral("S1"));
        QCOMPARE(reloaded->selectedCategorieId(), -4);
        QCOMPARE(reloaded->ipServeurAdresse(), QStringLiteral("10.2.2.2"));
    }

    void saveWithoutShop()
    {
        auto s = settingsWith({});
        s->saveToKeychain();
        QVERIFY(s->waitForSaves());
        // An empty list is written out as an empty array and the other shop accounts as empty
        // values, not deleted. Otherwise the stored helper would return its marker for an absent
        // account.
        QCOMPARE(stored(AppSettings::wooStoresKey), QByteArray("[]"));
        QCOMPARE(stored(QStringLiteral("consumerKey")), QByteArray(""));
        QCOMPARE(stored(QStringLiteral("consumerSecret")), QByteArray(""));
        QCOMPARE(stored(QStringLiteral("urlBoutique")), QByteArray(""));
        QCOMPARE(stored(AppSettings::selectedWooStoreIDKey), QByteArray(""));
    }

    void failedWriteStopsTheSave()
    {
        auto s =
            settingsWith({{AppSettings::wooStoresKey, "[" + completeShop + "]"}, {QStringLiteral("mdp"), "ancien"}});
        s->setMdp(QStringLiteral("nouveau-mot-de-passe"));
        // Set after the load, so the old password is read normally and only the write is refused.
        store->failWritesOf(QStringLiteral("mdp"));
        const qsizetype before = logText().size();
        console::Capture capture;
        s->saveToKeychain();
        QVERIFY(s->waitForSaves());
        // The five accounts before the password are written and stay written: there is no
        // rollback. The password and everything after it are left alone.
        QCOMPARE(store->writtenAccounts(),
                 (QStringList{QStringLiteral("wooStores"), QStringLiteral("selectedWooStoreID"),
                              QStringLiteral("consumerKey"), QStringLiteral("consumerSecret"),
                              QStringLiteral("urlBoutique")}));
        // The refused write leaves the previous password in place of the new one held in memory.
        QCOMPARE(stored(QStringLiteral("mdp")), QByteArray("ancien"));
        // The error takes the place of the success message; the console must not show both.
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(QStringLiteral("Erreur lors de la sauvegarde dans le Keychain: ")));
        const QStringList lines = newLogLines(before);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("[ERROR] Erreur lors de la sauvegarde dans le Keychain: ")));
        // The message may name the failure but must not contain the password that was being
        // written.
        QVERIFY(!lines.first().contains(QStringLiteral("nouveau-mot-de-passe")));
    }

    void unreadableScalarNotOverwritten()
    {
        auto s =
            settingsWith({{AppSettings::wooStoresKey, "[" + completeShop + "]"}, {QStringLiteral("mdp"), "\xc3\x28"}});
        QCOMPARE(s->mdp(), QString());
        // An unreadable scalar does not stop the load. It is only noted by account name, and the
        // shop list next to it is still read.
        QCOMPARE(s->unreadAccounts(), QStringList{QStringLiteral("mdp")});
        s->saveToKeychain();
        QVERIFY(s->waitForSaves());
        // The empty password in memory stands for "not read", so an ordinary save must not put it
        // over the stored bytes.
        QCOMPARE(stored(QStringLiteral("mdp")), QByteArray("\xc3\x28"));
        QCOMPARE(stored(AppSettings::wooStoresKey), "[" + completeShop + "]");
        // In the settings sheet the operator has seen the empty field and confirmed it, so this
        // save does replace the stored bytes with an empty value.
        s->saveToKeychain(AppSettings::SaveOrigin::SettingsSheet);
        QVERIFY(s->waitForSaves());
        QCOMPARE(stored(QStringLiteral("mdp")), QByteArray(""));
    }
};

// Runs on a QCoreApplication, so the tests need no display. The generated code included after it
// is required because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsKeychain)
#include "tst_settings_keychain.moc"
