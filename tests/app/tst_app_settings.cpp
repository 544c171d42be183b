/*
 * Checks how the settings object picks its active shop, cleans shop data, announces writes and
 * copies itself for other threads. Shop lists and an optional preferred id go in through
 * updateStores(); the selected id, and the key, secret and address mirrored from that shop, are
 * then read back. snapshot() gives a detached copy that works out its active shop by itself and
 * must agree with the live object. Slots ending in _data() fill the rows for the slot they are
 * named after, which QTest runs once per row.
 */
#include "app/app_settings.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

using Stores = QList<WooStoreConfiguration>;
using OptText = std::optional<QString>;
// Lets a data row carry an optional, so that "no preferred id" (nullopt) stays distinct from an id
// that names no shop.
Q_DECLARE_METATYPE(OptText)

namespace {

WooStoreConfiguration complete(const QString &id)
{
    return {id,
            QStringLiteral("https://%1.example.fr").arg(id.toLower()),
            QStringLiteral("ck_") + id,
            QStringLiteral("cs_") + id,
            QString(),
            false};
}

// Leaves the secret empty: the shop can still be listed and selected, but configuredStores() skips
// it.
WooStoreConfiguration incomplete(const QString &id)
{
    return {id,
            QStringLiteral("https://%1.example.fr").arg(id.toLower()),
            QStringLiteral("ck_") + id,
            QString(),
            QString(),
            false};
}

} // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

private slots:
    // Together the rows fix an order of choice: the preferred shop if complete, else the first
    // complete one, else the preferred one among incomplete shops, else the one already selected,
    // else the first.
    void selection_data()
    {
        QTest::addColumn<Stores>("stores");
        QTest::addColumn<QString>("selectedBefore");
        QTest::addColumn<OptText>("preferred");
        QTest::addColumn<QString>("expected");

        const auto A = complete(QStringLiteral("A"));
        const auto B = complete(QStringLiteral("B"));
        const auto a = incomplete(QStringLiteral("A"));
        const auto b = incomplete(QStringLiteral("B"));
        // X is both selected and preferred, yet an empty list must clear the selection.
        QTest::newRow("empty list") << Stores{} << QStringLiteral("X") << OptText(QStringLiteral("X")) << QString();
        QTest::newRow("complete preferred B")
            << Stores{A, B} << QString() << OptText(QStringLiteral("B")) << QStringLiteral("B");
        // An earlier selection counts only when no shop is complete, so A replaces B here.
        QTest::newRow("no preferred: first complete, whatever was selected")
            << Stores{A, B} << QStringLiteral("B") << OptText() << QStringLiteral("A");
        QTest::newRow("preferred names no shop")
            << Stores{A, B} << QStringLiteral("B") << OptText(QStringLiteral("Z")) << QStringLiteral("A");
        // Shop a has no secret, so asking for A loses to the complete B.
        QTest::newRow("complete beats incomplete preferred")
            << Stores{a, B} << QString() << OptText(QStringLiteral("A")) << QStringLiteral("B");
        QTest::newRow("only incomplete, preferred B")
            << Stores{a, b} << QString() << OptText(QStringLiteral("B")) << QStringLiteral("B");
        QTest::newRow("only incomplete, B already selected stays")
            << Stores{a, b} << QStringLiteral("B") << OptText() << QStringLiteral("B");
        QTest::newRow("only incomplete, selection names no shop")
            << Stores{a, b} << QStringLiteral("Z") << OptText() << QStringLiteral("A");
        // The leading blank is not trimmed: " B" matches no shop and the first complete one, A, is
        // taken.
        QTest::newRow("preferred id compared exactly")
            << Stores{A, B} << QString() << OptText(QStringLiteral(" B")) << QStringLiteral("A");
    }
    void selection()
    {
        QFETCH(Stores, stores);
        QFETCH(QString, selectedBefore);
        QFETCH(OptText, preferred);
        QFETCH(QString, expected);

        AppSettings settings;
        // Put the earlier selection in place through the only writer.
        if (!selectedBefore.isEmpty()) {
            // Being alone in the list and preferred, even an incomplete shop gets selected. The
            // next updateStores() then replaces the list while this id is still the selected one,
            // such as Z before the list {a, b}.
            settings.updateStores(Stores{incomplete(selectedBefore)}, selectedBefore);
            QCOMPARE(settings.selectedWooStoreID(), selectedBefore);
        }
        settings.updateStores(stores, preferred);
        QCOMPARE(settings.selectedWooStoreID(), expected);

        // The mirror holds the active shop's credentials.
        const auto active = settings.activeStore();
        // An empty expected id means no active shop, and the mirrors must then be empty too. The
        // address is compared with baseAddress() because the shop's own urlBoutique may keep an
        // ending slash.
        QCOMPARE(active.has_value(), !expected.isEmpty());
        QCOMPARE(settings.consumerKey(), active ? active->consumerKey : QString());
        QCOMPARE(settings.consumerSecret(), active ? active->consumerSecret : QString());
        QCOMPARE(settings.urlBoutique(), active ? active->baseAddress() : QString());
        if (active)
            QCOMPARE(active->id, expected);

        const AppSettingsSnapshot snap = settings.snapshot();
        QCOMPARE(snap.selectedWooStoreID, expected);
        QCOMPARE(snap.activeStore().has_value(), active.has_value());
    }

    void activeStoreKeepsIncompleteSelection()
    {
        AppSettings settings;
        settings.updateStores({incomplete(QStringLiteral("A")), incomplete(QStringLiteral("B"))}, QStringLiteral("B"));
        QCOMPARE(settings.activeStore()->id, QStringLiteral("B"));
        QVERIFY(settings.configuredStores().isEmpty());
        // The selected shop wins over a complete one.
        AppSettingsSnapshot snap = settings.snapshot();
        // Appending changes the copy only. The selected id in it is still B, so B stays active
        // although C is now the single configured shop.
        snap.wooStores.append(complete(QStringLiteral("C")));
        QCOMPARE(snap.activeStore()->id, QStringLiteral("B"));
        QCOMPARE(snap.configuredStores().size(), 1);
    }

    void normalizedStore_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("namespace_");
        QTest::addColumn<QString>("expectedUrl");
        QTest::addColumn<QString>("expectedMirror");
        QTest::addColumn<bool>("namespaceDerived");
        QTest::newRow("blanks, line ends, slash")
            << QStringLiteral(" \n https://a.fr/ \t") << QString() << QStringLiteral("https://a.fr")
            << QStringLiteral("https://a.fr") << true;
        QTest::newRow("two slashes keep one")
            << QStringLiteral("https://a.fr//") << QString() << QStringLiteral("https://a.fr/")
            << QStringLiteral("https://a.fr") << true;
        // With neither address nor namespace there is nothing to derive from, so the namespace
        // stays empty. A given namespace, as in the next row, is still converted.
        QTest::newRow("empty address, empty namespace")
            << QStringLiteral("  ") << QString() << QString() << QString() << false;
        QTest::newRow("empty address, given namespace")
            << QString() << QStringLiteral("Ma Boutique") << QString() << QString() << true;
    }
    void normalizedStore()
    {
        QFETCH(QString, url);
        QFETCH(QString, namespace_);
        QFETCH(QString, expectedUrl);
        QFETCH(QString, expectedMirror);
        QFETCH(bool, namespaceDerived);
        // Key and secret carry blanks and line ends in every row, so their trimming is checked
        // whatever the address.
        const WooStoreConfiguration raw{QStringLiteral("S1"),   url,        QStringLiteral(" ck \n"),
                                        QStringLiteral("\tcs"), namespace_, false};
        const WooStoreConfiguration n = AppSettings::normalizedStore(raw);
        QCOMPARE(n.id, raw.id);
        QCOMPARE(n.urlBoutique, expectedUrl);
        QCOMPARE(n.consumerKey, QStringLiteral("ck"));
        QCOMPARE(n.consumerSecret, QStringLiteral("cs"));
        QCOMPARE(n.codeNamespace, namespaceDerived ? raw.effectiveNamespace() : QString());
        if (namespaceDerived)
            QVERIFY(!n.codeNamespace.isEmpty());

        AppSettings settings;
        // The raw shop is passed, not the cleaned one, to show that updateStores() accepts
        // uncleaned input.
        settings.updateStores({raw}, raw.id);
        QCOMPARE(settings.urlBoutique(), expectedMirror);
    }

    void blankShopsDropped()
    {
        AppSettings settings;
        // Blanks and a lone slash count as no data, and neither the namespace nor the flag makes a
        // shop worth keeping. One real field does, as keyOnly shows.
        const WooStoreConfiguration blank{QStringLiteral("X"),  QStringLiteral(" / "), QStringLiteral(" "),
                                          QStringLiteral("\n"), QStringLiteral("ns"),  true};
        const WooStoreConfiguration keyOnly{QStringLiteral("K"), QString(), QStringLiteral("ck"),
                                            QString(),           QString(), false};
        QVERIFY(AppSettings::isBlankStore(blank));
        QVERIFY(!AppSettings::isBlankStore(keyOnly));
        // Only K survives. It is incomplete, so it is missing from configuredStores(), yet it
        // becomes the selection as the first shop left.
        settings.updateStores({blank, keyOnly}, std::nullopt);
        QCOMPARE(settings.wooStores().size(), 1);
        QCOMPARE(settings.wooStores().first().id, QStringLiteral("K"));
        QVERIFY(settings.configuredStores().isEmpty());
        QCOMPARE(settings.selectedWooStoreID(), QStringLiteral("K"));
    }

    void everyAssignmentAnnounced()
    {
        AppSettings settings;
        // The spies must exist before the calls below, since they count only the signals sent
        // after they are attached.
        QSignalSpy stores(&settings, &AppSettings::wooStoresChanged);
        QSignalSpy selected(&settings, &AppSettings::selectedWooStoreIDChanged);
        QSignalSpy key(&settings, &AppSettings::consumerKeyChanged);
        QSignalSpy mdp(&settings, &AppSettings::mdpChanged);
        settings.selectActiveStore(std::nullopt); // nothing changes, all announced
        QCOMPARE(stores.count(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(key.count(), 1);
        settings.setMdp(QString());
        QCOMPARE(mdp.count(), 1);
    }

    // Workers copy the settings while the GUI thread keeps writing them.
    void snapshotsAreConsistentUnderWrites()
    {
        AppSettings settings;
        std::atomic<bool> stop{false};
        std::atomic<int> inconsistent{0};
        // The reader only counts mismatches, and the count is compared on the test's thread after
        // the join. A QCOMPARE in the lambda would leave the lambda, not the test.
        std::thread reader([&] {
            while (!stop) {
                const AppSettingsSnapshot s = settings.snapshot();
                const auto active = s.activeStore();
                // A mismatch is an id from one write beside a key from another, for example B
                // selected with key ck_A4. An empty key is not counted.
                if (active && !s.consumerKey.isEmpty() && s.consumerKey != active->consumerKey
                    && s.selectedWooStoreID == active->id)
                    ++inconsistent;
            }
        });
        // Even rounds pass an empty id, which names no shop, so A0, A2 and so on are chosen; odd
        // rounds choose B. The mirrored key therefore changes on every write.
        for (int i = 0; i < 300; ++i)
            settings.updateStores({complete(QStringLiteral("A%1").arg(i)), complete(QStringLiteral("B"))},
                                  i % 2 ? QStringLiteral("B") : QString());
        // Must come before join(), or the reader would loop forever.
        stop = true;
        reader.join();
        QCOMPARE(inconsistent.load(), 0);
    }

    // The other tests here use local objects. One that wrote to shared() earlier would spoil the
    // initial values checked at the end.
    void sharedIsOneInstanceAndTouchesNothing()
    {
        AppSettings *first = nullptr;
        AppSettings *second = nullptr;
        // Either thread may be the one that creates the instance. second is read only after the
        // join.
        std::thread t([&] { second = &AppSettings::shared(); });
        first = &AppSettings::shared();
        t.join();
        QCOMPARE(first, second);
        // Must hold even when the worker got there first: a QObject otherwise belongs to the
        // thread that creates it.
        QCOMPARE(first->thread(), QCoreApplication::instance()->thread());
        // Creation loads nothing: initial values.
        QVERIFY(first->wooStores().isEmpty());
        QVERIFY(!first->afficherPreferencesView());
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
