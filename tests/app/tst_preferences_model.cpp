/*
 * Exercises the editable draft of the settings: loadDraft copies shops and scalar values out of an
 * AppSettings, edits go to that copy, and save hands them back. Before each test, init builds new
 * settings over an in-memory secret store, so a test can compare three places: the draft, the
 * settings and the store. Shops are put into the settings with updateStores before loadDraft runs,
 * since the draft is filled at that moment. After a save, waitForSaves has to return before the
 * store is read.
 */
#include "app/app_settings.h"
#include "app/preferences_model.h"
#include "platform/memory_secret_store.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// Stored values are looked up by service and account, so reads from the store must use the same
// name that init gives to the settings.
const QString service = QStringLiteral("TavelinTest");

WooStoreConfiguration shop(const QString &id, bool complete = true)
{
    return {id,
            QStringLiteral("https://%1.example.fr").arg(id.toLower()),
            QStringLiteral("ck"),
            complete ? QStringLiteral("cs") : QString(),
            QString(),
            false};
}

} // namespace

class TestPreferencesModel : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySecretStore> store;
    // Rebuilt by init along with the store it uses, so nothing saved in one test or data row is
    // seen by the next.
    std::unique_ptr<AppSettings> settings;

private slots:
    // Moves QStandardPaths to its test folders before the first AppSettings is created, keeping
    // the user's own folders out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        store = std::make_shared<MemorySecretStore>();
        settings = std::make_unique<AppSettings>();
        // The storage has to be in place before the load, which reads its items from there.
        settings->setKeychainStorage(store, service);
        settings->loadAtStartUp([] { return std::optional<QString>(); });
    }

    void emptyDraft()
    {
        PreferencesModel m(*settings);
        m.loadDraft();
        QVERIFY(m.wooStores().isEmpty());
        QVERIFY(!m.selectedWooStoreID());
        QVERIFY(!m.selectedIndex());
        // Without a selection the name is a fixed label rather than an empty string.
        QCOMPARE(m.selectedStoreName(), QStringLiteral("Aucune"));
        QVERIFY(m.codingModeLines().isEmpty());
        // Editing without a selection does nothing.
        m.setSelectedField(PreferencesModel::ShopField::UrlBoutique, QStringLiteral("x"));
        QVERIFY(m.wooStores().isEmpty());
        // Deleting with nothing selected must leave the draft as it was, just like the edit above.
        m.deleteSelectedStore();
        QVERIFY(m.wooStores().isEmpty());
    }

    void addedShopsCodingMode()
    {
        PreferencesModel m(*settings);
        m.loadDraft();
        m.addStore();
        QCOMPARE(m.wooStores().size(), 1);
        const QString first = m.wooStores().first().id;
        // The generated id is an upper-case UUID without braces: 32 hexadecimal digits and 4
        // hyphens. The anchors at both ends reject a lower-case or braced form.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first)
                    .hasMatch());
        QCOMPARE(m.selectedWooStoreID(), first);
        // A shop added to an empty draft gets the legacy identifiers; the one added after it does
        // not and is exported with a prefix instead.
        QVERIFY(m.wooStores().first().usesLegacyIdentifiers);
        QCOMPARE(m.codingModeLines().first(), QStringLiteral("Mode de codage: historique"));
        QCOMPARE(PreferencesModel::rowOf(m.wooStores().first()).mode, QStringLiteral("Mode historique"));

        m.addStore();
        QCOMPARE(m.selectedIndex(), 1);
        QVERIFY(!m.wooStores().at(1).usesLegacyIdentifiers);
        // Adding a shop also selects it, so this edit lands on the second shop and leaves the
        // first one untouched.
        m.setSelectedField(PreferencesModel::ShopField::UrlBoutique, QStringLiteral("https://deux.example.fr"));
        const QStringList lines = m.codingModeLines();
        QCOMPARE(lines.first(), QStringLiteral("Mode de codage: multi-boutiques"));
        // The expected prefix comes from the shop itself, because its id is new on each run. What
        // is checked is that the sheet shows the prefix the shop really uses.
        QCOMPARE(lines.at(1), QStringLiteral("Préfixe exporté : ") + m.wooStores().at(1).effectiveNamespace());
        QCOMPARE(PreferencesModel::rowOf(m.wooStores().at(1)).mode,
                 QStringLiteral("Préfixe ") + m.wooStores().at(1).effectiveNamespace());
    }

    // The selection keeps its index where it can. Removing index 1 from A, B, C leaves A, C, and
    // index 1 is now C; removing index 2 leaves A, B, so the selection falls back to index 1,
    // which is B.
    void deletion_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("middle of three selects the third") << 3 << 1 << QStringLiteral("C");
        QTest::newRow("last of three selects the new last") << 3 << 2 << QStringLiteral("B");
        QTest::newRow("only shop leaves no selection") << 1 << 0 << QString();
    }
    void deletion()
    {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(QString, expected);
        const QStringList ids{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QList<WooStoreConfiguration> shops;
        for (int i = 0; i < count; ++i)
            shops.append(shop(ids.at(i)));
        settings->updateStores(shops, std::nullopt);
        PreferencesModel m(*settings);
        m.loadDraft();
        m.select(ids.at(selected));
        m.deleteSelectedStore();
        QCOMPARE(m.wooStores().size(), count - 1);
        // A missing selection is turned into an empty string, which is what the row for the only
        // shop expects.
        QCOMPARE(m.selectedWooStoreID().value_or(QString()), expected);
        // Nothing reaches the settings before the save.
        QCOMPARE(settings->wooStores().size(), count);
        QVERIFY(store->writtenAccounts().isEmpty());
    }

    // French uses the singular for zero as well as for one, so the plural starts at two.
    void countLine_data()
    {
        QTest::addColumn<int>("complete");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << QStringLiteral("0 boutique est complètement configurée.");
        QTest::newRow("one") << 1 << QStringLiteral("1 boutique est complètement configurée.");
        QTest::newRow("two") << 2 << QStringLiteral("2 boutiques sont complètement configurées.");
    }
    void countLine()
    {
        QFETCH(int, complete);
        QFETCH(QString, expected);
        // The comparisons make the first shops complete in turn: 1 gives only A, 2 gives A and B.
        // C stays incomplete, so the count always differs from the number of shops in the list.
        settings->updateStores({shop(QStringLiteral("A"), complete >= 1), shop(QStringLiteral("B"), complete >= 2),
                                shop(QStringLiteral("C"), false)},
                               std::nullopt);
        PreferencesModel m(*settings);
        m.loadDraft();
        QCOMPARE(m.completeStoresCount(), complete);
        QCOMPARE(m.countLine(), expected);
    }

    void rowAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // The blank hides the slash from a plain end-of-text test, so blanks have to be trimmed
        // before the trailing slash is removed.
        QTest::newRow("slash then blank") << QStringLiteral("https://a.fr/ ") << QStringLiteral("https://a.fr");
        QTest::newRow("only blanks") << QStringLiteral("   ") << QStringLiteral("URL non renseignée");
    }
    void rowAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(PreferencesModel::rowOf({QStringLiteral("X"), url, QString(), QString(), QString(), true}).address,
                 expected);
    }

    void cancelLeavesSettingsAlone()
    {
        // No active id is asked for, yet the only shop becomes the active one: consumerKey below
        // answers with its key.
        settings->updateStores({shop(QStringLiteral("A"))}, std::nullopt);
        {
            PreferencesModel m(*settings);
            m.loadDraft();
            m.setSelectedField(PreferencesModel::ShopField::ConsumerKey, QStringLiteral("changed"));
            m.setMdp(QStringLiteral("x"));
        } // dismissed without saving
        QCOMPARE(settings->consumerKey(), QStringLiteral("ck"));
        QCOMPARE(settings->mdp(), QString());
        QVERIFY(store->writtenAccounts().isEmpty());
        // A second model built on the same settings shows that the edits lived in the first model
        // alone.
        PreferencesModel again(*settings);
        again.loadDraft();
        QCOMPARE(again.selectedField(PreferencesModel::ShopField::ConsumerKey), QStringLiteral("ck"));
    }

    void saveWritesSettingsAndKeychain()
    {
        settings->updateStores({shop(QStringLiteral("A")), shop(QStringLiteral("B")), shop(QStringLiteral("C"))},
                               QStringLiteral("A"));
        PreferencesModel m(*settings);
        m.loadDraft();
        QCOMPARE(m.selectedWooStoreID(), QStringLiteral("A"));
        m.deleteSelectedStore(); // the active shop: B becomes the working selection
        m.select(QStringLiteral("C"));
        // The blanks and the final slash must be gone from both the settings and the keychain
        // after the save.
        m.setSelectedField(PreferencesModel::ShopField::UrlBoutique, QStringLiteral(" https://c2.example.fr/ "));
        m.setIpServeurAdresse(QStringLiteral("10.0.0.5"));
        m.setMdp(QStringLiteral("secret"));
        QSignalSpy saved(settings.get(), &AppSettings::settingsSavedChanged);
        // Each save flips this flag instead of setting it to true, so the test keeps the old value
        // and expects its opposite.
        const bool before = settings->settingsSaved();
        m.save();
        QCOMPARE(settings->selectedWooStoreID(), QStringLiteral("C"));
        QCOMPARE(settings->urlBoutique(), QStringLiteral("https://c2.example.fr"));
        QCOMPARE(settings->ipServeurAdresse(), QStringLiteral("10.0.0.5"));
        QCOMPARE(settings->wooStores().size(), 2);
        QCOMPARE(settings->settingsSaved(), !before);
        QCOMPARE(saved.count(), 1);
        // The settings in memory are already up to date here, but the keychain values may be read
        // only after this wait.
        QVERIFY(settings->waitForSaves());
        QCOMPARE(store->value(service, QStringLiteral("selectedWooStoreID")), QByteArray("C"));
        QCOMPARE(store->value(service, QStringLiteral("mdp")), QByteArray("secret"));
        QCOMPARE(store->value(service, QStringLiteral("urlBoutique")), QByteArray("https://c2.example.fr"));
    }

    void blankShopDroppedIncompleteKept()
    {
        PreferencesModel m(*settings);
        m.loadDraft();
        m.addStore(); // left blank
        m.addStore();
        m.setSelectedField(PreferencesModel::ShopField::ConsumerKey, QStringLiteral("ck_only"));
        // Saving drops the shop with nothing filled in, while one with a single field is kept so
        // that the operator can finish it later. An incomplete shop still does not appear in
        // configuredStores.
        m.save();
        QCOMPARE(settings->wooStores().size(), 1);
        QCOMPARE(settings->wooStores().first().consumerKey, QStringLiteral("ck_only"));
        QVERIFY(settings->configuredStores().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPreferencesModel)
#include "tst_preferences_model.moc"
