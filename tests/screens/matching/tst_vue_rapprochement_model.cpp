// The matching panel without a window: the default-shop card, the shipping
// product's name looked up in the test Cogilog database, and the pickers of
// the Cogilog defaults with their saves.

#include "../../cogilog/pg_test_env.h"
#include "screens/matching/rapprochement_cards_model.h"
#include "screens/matching/vue_rapprochement_model.h"
#include "support/test_services.h"

#include "support/test_timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

// Builds a store entry with a fixed dummy key and secret. The last two arguments default to no
// namespace and not legacy, so a row that leaves them out exercises the derived-prefix case of the
// card.
WooStoreConfiguration shop(const QString &id, const QString &url, const QString &ns = QString(), bool legacy = false)
{
    WooStoreConfiguration s;
    s.id = id;
    s.urlBoutique = url;
    s.consumerKey = QStringLiteral("ck");
    s.consumerSecret = QStringLiteral("cs");
    s.codeNamespace = ns;
    s.usesLegacyIdentifiers = legacy;
    return s;
}

} // namespace

// A keychain that answers slowly: every write waits before it lands.
class SlowSecretStore final : public SecretStore {
public:
    // The inner store is shared, not copied: the settings write through this wrapper while the
    // test reads what has landed through services->secrets.
    explicit SlowSecretStore(std::shared_ptr<MemorySecretStore> inner, std::chrono::milliseconds delay)
        : m_inner(std::move(inner))
        , m_delay(delay)
    { }
    SecretResult read(const QString &service, const QString &account) override
    {
        return m_inner->read(service, account);
    }
    // The sleep happens on the thread that calls write(), before the value reaches the inner
    // store. A save made on the GUI thread would therefore freeze the event loop, which is what
    // the test below measures. The inner result is passed back unchanged, so a refused write still
    // reaches the caller.
    SecretResult write(const QString &service, const QString &account, const QByteArray &data) override
    {
        // msleep() takes an unsigned count, so the delay must not be negative: the cast would turn
        // it into a huge wait.
        QThread::msleep(static_cast<unsigned long>(m_delay.count()));
        return m_inner->write(service, account, data);
    }
    SecretResult remove(const QString &service, const QString &account) override
    {
        return m_inner->remove(service, account);
    }

private:
    std::shared_ptr<MemorySecretStore> m_inner;
    std::chrono::milliseconds m_delay;
};

// Tests that open with PGTEST_REQUIRE_SERVICE() need the test database; the others run without it.
// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row.
class TestVueRapprochementModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> services;

    // Called before the model or picker is built, so that its reads already find these settings.
    void pointAtTestCogilog()
    {
        services->settings.setIpServeurAdresse(pgtest::host());
        services->settings.setMdp(pgtest::password());
    }

    // Starts one lookup and waits up to 15 s for its end. QSignalSpy::wait() only counts a signal
    // that arrives while it is waiting, so this relies on nameLookedUp being emitted later from
    // the event loop, not from inside chargerNomProduitFraisPort().
    static bool lookUp(VueRapprochementModel &model)
    {
        QSignalSpy looked(&model, &VueRapprochementModel::nameLookedUp);
        model.chargerNomProduitFraisPort();
        return looked.wait(15000);
    }

private slots:
    // Runs before each test and each data row, so settings, shops and the record of written
    // accounts start afresh.
    void init() { services = std::make_unique<TestServices>(); }
    // The models are locals of the test functions, so they are already gone when the services they
    // were built on are destroyed.
    void cleanup() { services.reset(); }

    void storeCard_data()
    {
        QTest::addColumn<QList<WooStoreConfiguration>>("shops");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("hint");
        // The hint depends on the number of shops: this text is expected for none as well as for
        // one, the other from two shops on.
        const QString one =
            QStringLiteral("Cette boutique est utilisée pour les rapprochements et la facturation standard.");
        const QString two =
            QStringLiteral("Cette boutique reste la référence pour les actions mono-boutique du panneau "
                           "Rapprochement.");
        QTest::newRow("aucune") << QList<WooStoreConfiguration>()
                                << QStringLiteral("Aucune boutique WooCommerce configurée")
                                << QStringLiteral("Aucune boutique sélectionnée") << int(CardTone::Blue)
                                << QStringLiteral("Aucune boutique configurée") << one;
        QTest::newRow("historique") << QList<WooStoreConfiguration>{shop(
            QStringLiteral("S1"), QStringLiteral("https://www.vins.fr/"), QStringLiteral("vins"), true)}
                                    << QStringLiteral("vins.fr") << QStringLiteral("Mode historique")
                                    << int(CardTone::Orange) << QStringLiteral("1 boutique configurée") << one;
        // With no namespace the prefix is built from the host and the identifier: "vins.fr" gives
        // "vins_fr", and "ab-cd-ef" without its hyphens, cut to four characters, gives "abcd". The
        // name and badge come from the first of the two shops.
        QTest::newRow("préfixe dérivé")
            << QList<WooStoreConfiguration>{shop(QStringLiteral("ab-cd-ef"), QStringLiteral("https://www.vins.fr")),
                                            shop(QStringLiteral("S2"), QStringLiteral("https://huiles.fr"))}
            << QStringLiteral("vins.fr") << QStringLiteral("Préfixe vins_fr_abcd") << int(CardTone::Blue)
            << QStringLiteral("2 boutiques configurées") << two;
    }

    // The icon and title do not vary with the shops, so they are compared with literals; QTEST
    // takes the other expected values from the current row.
    void storeCard()
    {
        QFETCH(QList<WooStoreConfiguration>, shops);
        services->setShops(shops);
        VueRapprochementModel model(services->services);
        const DefaultStoreCardContent card = model.defaultStoreCard();
        QCOMPARE(card.iconName, QStringLiteral("link.circle.fill"));
        QCOMPARE(card.title, QStringLiteral("Boutique par défaut pour le panneau Rapprochement"));
        QTEST(card.storeName, "name");
        QTEST(card.badge.text, "badge");
        QTEST(int(card.badge.tone), "tone");
        QTEST(card.countLabel, "count");
        QTEST(card.hint, "hint");
    }

    // Order counts here as well as wording, since the titles are compared as a list.
    void tabs()
    {
        VueRapprochementModel model(services->services);
        QCOMPARE(model.selectedTab(), int(VueRapprochementModel::InfosTab));
        QStringList titles;
        for (const VueRapprochementTab &tab : VueRapprochementModel::tabs())
            titles.append(tab.title);
        QCOMPARE(titles, (QStringList{QStringLiteral("Infos"), QStringLiteral("Produits"), QStringLiteral("Clients")}));
    }

    void productIdText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("vide") << QString() << false;
        // Zero is well-formed text for an identifier, even though the name lookup treats it as no
        // product.
        QTest::newRow("zéro") << QStringLiteral("0") << true;
        QTest::newRow("nombre") << QStringLiteral("8") << true;
        QTest::newRow("lettres") << QStringLiteral("8a") << false;
        // Surrounding blanks are not trimmed: the text is refused as it stands.
        QTest::newRow("blanc") << QStringLiteral(" 8") << false;
        // The whole text must be a number; a leading 8 is not enough for it to be taken as 8.
        QTest::newRow("injection") << QStringLiteral("8 OR 1=1") << false;
    }

    void productIdText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(VueRapprochementModel::productIdFromText(text).has_value(), valid);
    }

    // Four different causes share one text: empty and "abc" are not identifiers, 0 is one that
    // stands for no choice, and 9999 is well-formed but matches no product.
    void shippingProductName_data()
    {
        QTest::addColumn<QString>("fraisPort");
        QTest::addColumn<QString>("shown");
        QTest::newRow("vide") << QString() << QStringLiteral("Aucun produit Cogilog sélectionné");
        QTest::newRow("non défini") << QStringLiteral("0") << QStringLiteral("Aucun produit Cogilog sélectionné");
        QTest::newRow("lettres") << QStringLiteral("abc") << QStringLiteral("Aucun produit Cogilog sélectionné");
        QTest::newRow("inconnu") << QStringLiteral("9999") << QStringLiteral("Aucun produit Cogilog sélectionné");
        QTest::newRow("frais de port") << QStringLiteral("8") << QStringLiteral("Frais de port");
    }

    void shippingProductName()
    {
        PGTEST_REQUIRE_SERVICE();
        pointAtTestCogilog();
        QFETCH(QString, fraisPort);
        services->settings.setFraisPort(fraisPort);
        VueRapprochementModel model(services->services);
        // The end of the lookup must be signalled for every row, including those with no usable
        // identifier; otherwise the wait runs out and the row fails.
        QVERIFY(lookUp(model));
        QTEST(model.fraisPortNameText(), "shown");
    }

    void choosingAProduct()
    {
        PGTEST_REQUIRE_SERVICE();
        pointAtTestCogilog();
        services->settings.setFraisPort(QStringLiteral("8"));
        VueRapprochementModel model(services->services);
        QSignalSpy looked(&model, &VueRapprochementModel::nameLookedUp);
        // The setting changes from 8 to 1 before the call returns, whereas the name arrives later,
        // hence the polling below.
        model.onSelectedProductIdChange(1);
        QCOMPARE(services->settings.fraisPort(), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(model.fraisPortNameText(), QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"), 15000);
        // Clearing the choice keeps the identifier and looks it up again.
        looked.clear();
        model.onSelectedProductIdChange(std::nullopt);
        QVERIFY(looked.wait(15000));
        QCOMPARE(services->settings.fraisPort(), QStringLiteral("1"));
        QCOMPARE(model.fraisPortNameText(), QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"));
        // Nothing was saved by the panel itself.
        QVERIFY(services->settings.waitForSaves());
        // The wait just above gives this check its meaning: a save still under way would otherwise
        // be missed.
        QVERIFY(!services->secrets->writtenAccounts().contains(QStringLiteral("fraisPort")));
    }

    // Needs no database: only the flag is read, right after the setter and before any answer could
    // be handled by the event loop.
    void lookupFollowsTheFieldOnlyOnTheInfosTab()
    {
        VueRapprochementModel model(services->services);
        model.setSelectedTab(VueRapprochementModel::ProduitsTab);
        model.setFraisPort(QStringLiteral("8"));
        QVERIFY(!model.isLookingUpName());
        model.setSelectedTab(VueRapprochementModel::InfosTab);
        model.setFraisPort(QStringLiteral("5"));
        QVERIFY(model.isLookingUpName());
    }

    // The first label is the placeholder, present before any read; the others are the rows
    // expected from the test database, in display order.
    void pickers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("catégories") << int(CogilogDefaultPickerModel::Kind::Categories)
                                    << QStringList{QStringLiteral("Choisir une catégorie"),
                                                   QStringLiteral("Particuliers"), QStringLiteral("Professionnels"),
                                                   QStringLiteral("Revendeurs – export")};
        QTest::newRow("comptes") << int(CogilogDefaultPickerModel::Kind::Comptes)
                                 << QStringList{QStringLiteral("Choisir un compte comptable client par défaut"),
                                                QStringLiteral("411000"), QStringLiteral("411100"),
                                                QStringLiteral("4110WEB")};
    }

    void pickers()
    {
        PGTEST_REQUIRE_SERVICE();
        pointAtTestCogilog();
        QFETCH(int, kind);
        QFETCH(QStringList, labels);
        CogilogDefaultPickerModel picker(services->services, CogilogDefaultPickerModel::Kind(kind));
        QCOMPARE(picker.entries().size(), qsizetype(1));
        QCOMPARE(picker.entries().first().label, labels.first());
        QCOMPARE(picker.currentIndex(), 0);
        // The spy is attached before charger() so that the end of the read cannot slip past it.
        QSignalSpy loaded(&picker, &CogilogDefaultPickerModel::loaded);
        picker.charger();
        // The read runs off the GUI thread: nothing is there yet.
        QVERIFY(picker.isLoading());
        QCOMPARE(picker.entries().size(), qsizetype(1));
        QVERIFY(loaded.wait(15000));
        QStringList shown;
        for (const auto &entry : picker.entries())
            shown.append(entry.label);
        QCOMPARE(shown, labels);
        // In this test data the chosen entry has both identifier 2 and row 2, the placeholder
        // being row 0. Adding or reordering test rows can break one of the two comparisons without
        // the other.
        picker.choisir(2);
        QCOMPARE(picker.selectedId(), 2);
        QCOMPARE(picker.currentIndex(), 2);
        const QString account = kind == int(CogilogDefaultPickerModel::Kind::Categories)
            ? QStringLiteral("selectedCategorieId")
            : QStringLiteral("selectedCompteComptable");
        // The save runs in the background, so the keychain may only be read once it has finished.
        // The number is stored as decimal text, 2 becoming "2".
        QVERIFY(services->settings.waitForSaves());
        QCOMPARE(services->secrets->value(QStringLiteral("TavelinTest"), account), QByteArray("2"));
        // The placeholder again puts the setting back to 0, saved.
        picker.choisir(0);
        QCOMPARE(picker.selectedId(), 0);
        QVERIFY(services->settings.waitForSaves());
        QCOMPARE(services->secrets->value(QStringLiteral("TavelinTest"), account), QByteArray("0"));
    }

    void pickerWithoutCogilogKeepsItsPlaceholder()
    {
        services->settings.setIpServeurAdresse(QStringLiteral("127.0.0.1"));
        services->settings.setMdp(QStringLiteral("mauvais"));
        // Set before charger() and held in a named local, so that it still applies while the read
        // is running.
        pgtest::ScopedEnv port("TAVELIN_PG_PORT", "1");
        CogilogDefaultPickerModel picker(services->services, CogilogDefaultPickerModel::Kind::Categories);
        QSignalSpy loaded(&picker, &CogilogDefaultPickerModel::loaded);
        picker.charger();
        // A failed connection must also end with loaded, or the panel would have no sign that the
        // read is over. The list then still holds its single placeholder entry.
        QVERIFY(loaded.wait(30000));
        QCOMPARE(picker.entries().size(), qsizetype(1));
    }

    // The pickers' saves leave the GUI thread free while the keychain takes
    // its time; they land one after the other, the last value last, and a
    // refused write is still told in the log.
    void pickerSaveLeavesTheGuiThreadFree()
    {
        // Wraps the fixture's own store and keeps the same service name, so values saved through
        // the slow store can be looked up in services->secrets.
        auto slow = std::make_shared<SlowSecretStore>(services->secrets, std::chrono::milliseconds(15));
        services->settings.setKeychainStorage(slow, QStringLiteral("TavelinTest"));
        ChoixProduitsCogilogModel chooser(services->services);

        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        // Measures how long the event loop was held: with ticks at 5, 10 and 170 ms, the longest
        // gap is 160. The 50 ms limit lies well under the 150 ms of a single save, so one save on
        // this thread would be enough to fail.
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        services->settings.setFraisPort(QStringLiteral("5"));
        // With no product the chooser leaves fraisPort alone and still saves, which makes it a
        // plain way to trigger a save of the value just set.
        chooser.choixProduitSelectionne(std::nullopt);
        services->settings.setFraisPort(QStringLiteral("6"));
        chooser.choixProduitSelectionne(std::nullopt);
        // Two saves of ten items at 15 ms each: some 300 ms of keychain work.
        const qint64 asked = clock.elapsed();
        // Done in place, the two saves would take about 300 ms; the calls may only hand the work
        // over.
        QVERIFY2(asked < 50, qPrintable(QStringLiteral("saves held the caller %1 ms").arg(asked)));
        QVERIFY(test_timing::runUntil(
            [&] { return services->secrets->writtenAccounts().count(QStringLiteral("fraisPort")) == 2; },
            test_timing::ms(10000)));
        ticker.stop();
        QVERIFY2(longestGap < 50, qPrintable(QStringLiteral("the timer waited %1 ms").arg(longestGap)));
        QCOMPARE(services->secrets->value(QStringLiteral("TavelinTest"), QStringLiteral("fraisPort")), QByteArray("6"));
        // The second save began after the first had written everything.
        const QStringList written = services->secrets->writtenAccounts();
        QCOMPARE(written.size(), 20);
        // Both halves must list the same accounts in the same order. Had the saves been
        // interleaved, as in a, a, b, b, the first ten entries would hold only five accounts, each
        // twice.
        QCOMPARE(written.mid(0, 10), written.mid(10, 10));

        services->secrets->failWritesOf(QStringLiteral("fraisPort"));
        chooser.choixProduitSelectionne(std::nullopt);
        // This must succeed although a write is refused: a true result means the saves are over,
        // not that each write was accepted.
        QVERIFY(services->settings.waitForSaves(test_timing::ms(10000)));
        // Flushes, then rereads the whole log. A missing path or a file that cannot be opened
        // gives an empty text, so the polling below simply tries again.
        const auto logText = [&] {
            services->logger.flush();
            QFile file(services->logger.logPath().value_or(QString()));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_VERIFY(logText().contains(QStringLiteral("[ERROR] Erreur lors de la sauvegarde dans le Keychain")));
    }

    void productChooser()
    {
        PGTEST_REQUIRE_SERVICE();
        pointAtTestCogilog();
        services->settings.setFraisPort(QStringLiteral("8"));
        ChoixProduitsCogilogModel chooser(services->services);
        QSignalSpy loaded(&chooser, &ChoixProduitsCogilogModel::loaded);
        chooser.charger();
        QVERIFY(loaded.wait(15000));
        // Products with a NULL code are left out (id 4).
        QCOMPARE(chooser.rowOfId(4), -1);
        // Shows that the list was really filled; on an empty list the -1 above would prove
        // nothing.
        QVERIFY(chooser.rowOfId(2) >= 0);
        chooser.setTextRecherche(QStringLiteral("HUILE"));
        QCOMPARE(chooser.rowCount(), 1);
        // Rows are those of the filtered list, so the single match is at row 0 whatever its place
        // in the full list.
        QCOMPARE(chooser.index(0).data(ChoixProduitsCogilogModel::IdRole).toLongLong(), 2);
        // The code is not searched.
        chooser.setTextRecherche(QStringLiteral("VR-CDR75"));
        QCOMPARE(chooser.rowCount(), 0);
        // A product not in the filtered list leaves fraisPort, but saves.
        chooser.choixProduitSelectionne(2);
        QCOMPARE(services->settings.fraisPort(), QStringLiteral("8"));
        QVERIFY(services->settings.waitForSaves());
        QVERIFY(services->secrets->writtenAccounts().contains(QStringLiteral("fraisPort")));
        // Clearing the search brings product 2 back into the list, so the same call that was
        // ignored above now changes the setting.
        chooser.setTextRecherche(QString());
        chooser.choixProduitSelectionne(2);
        QCOMPARE(services->settings.fraisPort(), QStringLiteral("2"));
        QVERIFY(services->settings.waitForSaves());
        QCOMPARE(services->secrets->value(QStringLiteral("TavelinTest"), QStringLiteral("fraisPort")), QByteArray("2"));
    }
};

// Provides the main() with the application object that the event-loop waits need. The .moc include
// after it is required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestVueRapprochementModel)
#include "tst_vue_rapprochement_model.moc"
