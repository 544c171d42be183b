// A screen-like model built over a test's own services drives the settings
// sheet's model through one flow: nothing global is read or written.

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/keychain.h"
#include "app/preferences_model.h"
#include "app/services.h"
#include "platform/console.h"
#include "records/product.h"
#include "store/database_manager.h"
#include "support/test_services.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Holds the sheet's working copy and asks the operator before a shop is
// removed, the way a screen model does: services by constructor, no widget.
class SettingsSheetScreen : public QObject {
public:
    // The draft works directly on the settings held by the services, so the services have to
    // outlive the screen.
    explicit SettingsSheetScreen(Services &services)
        : m_services(services)
        , m_draft(services.settings)
    { }

    PreferencesModel &draft() { return m_draft; }

    // Fills the draft from the settings as they are now; shops set in them later are not part of
    // it until it is loaded again.
    void open() { m_draft.loadDraft(); }

    // Only asks the question. The deletion sits in the callback, so the draft keeps the shop until
    // the operator accepts. The callback uses this screen and the selection of that moment, so
    // both must still stand when the answer comes.
    void removeSelectedShop()
    {
        const QString name = m_draft.selectedStoreName();
        m_services.dialogs.confirm(
            QStringLiteral("Supprimer la boutique"), name, QStringLiteral("Supprimer"), QStringLiteral("Annuler"),
            [this] { m_draft.deleteSelectedStore(); }, {}, true);
    }

    void save() { m_draft.save(); }

private:
    Services &m_services;
    PreferencesModel m_draft;
};

// The id goes into the address, the key and the secret, so values of two shops cannot be confused:
// "A" gives ck_A and cs_A.
WooStoreConfiguration shopNamed(const QString &id)
{
    return {id,
            QStringLiteral("https://%1.example.fr").arg(id.toLower()),
            QStringLiteral("ck_%1").arg(id),
            QStringLiteral("cs_%1").arg(id),
            QString(),
            false};
}

QString logText(FileLogger &logger)
{
    // Lines still held by the logger have to reach the file before it is read. Without a log path
    // or a readable file the result is an empty string.
    logger.flush();
    const auto path = logger.logPath();
    if (!path)
        return QString();
    QFile file(*path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestServicesFlow : public QObject {
    Q_OBJECT

private slots:
    void settingsSheetFlowOverTestServices()
    {
        TestServices test;
        // Nothing is stored yet, so the detected address is the one that the draft shows below.
        test.settings.loadAtStartUp(std::optional<QString>(QStringLiteral("127.0.0.9")));
        QVERIFY(test.store.isOpen());
        QVERIFY(test.store.databasePath().startsWith(test.dir.path()));
        // Has to come before the screen is opened, because the draft copies the shops at that
        // point.
        test.setShops({shopNamed(QStringLiteral("A"))});

        SettingsSheetScreen screen(test.services);
        screen.open();
        QCOMPARE(screen.draft().wooStores().size(), 1);
        QCOMPARE(screen.draft().ipServeurAdresse(), QStringLiteral("127.0.0.9"));

        // A second shop, made complete and selected; then the first removed
        // after the operator confirms.
        screen.draft().addStore();
        // The id is generated by addStore, which also selects the new shop. It is kept here
        // because shop A is selected next.
        const QString second = *screen.draft().selectedWooStoreID();
        screen.draft().setSelectedField(PreferencesModel::ShopField::UrlBoutique,
                                        QStringLiteral("https://b.example.fr"));
        screen.draft().setSelectedField(PreferencesModel::ShopField::ConsumerKey, QStringLiteral("ck_b"));
        screen.draft().setSelectedField(PreferencesModel::ShopField::ConsumerSecret, QStringLiteral("cs_b"));
        // A recognisable password, looked for in the settings and then in the log, where it must
        // not appear.
        screen.draft().setMdp(QStringLiteral("lecture-secret"));
        screen.draft().select(QStringLiteral("A"));
        screen.removeSelectedShop();
        QCOMPARE(test.dialogs.pendingCount(), 1);
        QCOMPARE(test.dialogs.lastRequest()->buttons.first().role, DialogButton::Role::Destructive);
        QCOMPARE(screen.draft().wooStores().size(), 2); // nothing before the answer
        QVERIFY(test.dialogs.answer(QStringLiteral("Supprimer")));
        QCOMPARE(screen.draft().wooStores().size(), 1);
        // The shop selected in the draft when it is saved becomes the active one.
        screen.draft().select(second);

        // The capture and the signal spy both have to exist before the save, or they would miss
        // what it emits.
        console::Capture console;
        QSignalSpy saved(&test.settings, &AppSettings::settingsSavedChanged);
        screen.save();
        QCOMPARE(saved.count(), 1);
        QVERIFY(test.settings.waitForSaves());

        // The settings, their in-memory keychain, the store and the private
        // log all saw the save.
        QCOMPARE(test.settings.selectedWooStoreID(), second);
        QCOMPARE(test.settings.mdp(), QStringLiteral("lecture-secret"));
        QCOMPARE(test.secrets->value(QStringLiteral("TavelinTest"), QStringLiteral("selectedWooStoreID")),
                 std::optional<QByteArray>(second.toUtf8()));
        QCOMPARE(test.secrets->value(QStringLiteral("TavelinTest"), QStringLiteral("urlBoutique")),
                 std::optional<QByteArray>("https://b.example.fr"));
        // The application's own service name must stay untouched; the save went to the name used
        // by the test.
        QVERIFY(!test.secrets->value(Keychain::applicationService(), QStringLiteral("mdp")));
        // With no shop asked for, the store answers with the active one. The test did not hand it
        // the new list itself, so this shows that the save reached the store.
        QCOMPARE(test.store.resolveShop(std::nullopt)->id, second);
        QCOMPARE(test.store.shops().size(), 1);
        QVERIFY(console.contains(QStringLiteral("Données sauvegardées dans le Keychain.")));
        const QString log = logText(test.logger);
        // Checked before the two negative tests below, which would also pass on an empty log.
        QVERIFY2(log.contains(QStringLiteral("[INFO] Données sauvegardées dans le Keychain.\n")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("lecture-secret")));
        QVERIFY(!log.contains(QStringLiteral("cs_b")));

        // The store writes under the newly active shop, and its failures reach
        // the same private log.
        ProduitsWoo product;
        product.id = 7;
        product.name = QStringLiteral("Tasse");
        test.store.saveProduitWoo(product);
        QCOMPARE(test.store.countProduitsWoo(), 1);
        // An empty list leaves no active shop, so the deletion that follows is refused and logged
        // as an error.
        test.setShops({});
        test.store.deleteProduitsWoo();
        QVERIFY(logText(test.logger)
                    .contains(QStringLiteral(
                        "[ERROR] ❌ Impossible de supprimer les produits WooCommerce sans boutique active.")));
    }
};

QTEST_GUILESS_MAIN(TestServicesFlow)
#include "tst_services_flow.moc"
