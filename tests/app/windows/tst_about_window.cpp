/*
 * Checks how the name, version and support address are read from a map of values, and how the
 * About view and its window present them. The table-driven tests build an AboutView directly over
 * a given map and a recording desktop. The last test goes through showAboutWindow and aboutWindow,
 * which share one window for the whole process, so nothing may have shown it earlier.
 */
#include "app/app_info.h"
#include "app/windows/about_window.h"
#include "support/recording_desktop.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestAboutWindow : public QObject {
    Q_OBJECT

private slots:
    void readers_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("nothing") << QVariantMap{} << QStringLiteral("Tavelin") << QStringLiteral("Version 1.0 (1)");
        // A value that is not a text counts as missing. QVariant could turn 2.5 into "2.5", yet
        // the line expected is still "Version 1.0 (1)".
        QTest::newRow("not texts") << QVariantMap{{app_info::nameKey, 3}, {app_info::versionKey, 2.5}}
                                   << QStringLiteral("Tavelin") << QStringLiteral("Version 1.0 (1)");
        QTest::newRow("given") << QVariantMap{{app_info::nameKey, QStringLiteral("Tav")},
                                              {app_info::versionKey, QStringLiteral("2.3")},
                                              {app_info::buildKey, QStringLiteral("45")}}
                               << QStringLiteral("Tav") << QStringLiteral("Version 2.3 (45)");
    }
    void readers()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, name);
        QFETCH(QString, version);
        QCOMPARE(app_info::appDisplayName(info), name);
        QCOMPARE(app_info::versionLine(info), version);
        RecordingDesktop desktop;
        AboutView view(info, desktop);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("appName"))->text(), name);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("appVersion"))->text(), version);
        QCOMPARE(view.width(), 480);
    }

    void supportAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("web page") << QStringLiteral("https://support.example.fr/tavelin") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a web address") << QStringLiteral("support") << false;
        // Being a well-formed URL is not enough: the scheme counts too.
        QTest::newRow("other scheme") << QStringLiteral("file:///etc/passwd") << false;
    }
    void supportAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        const QVariantMap info{{app_info::supportKey, address}};
        QCOMPARE(app_info::supportSiteURL(info).has_value(), valid);

        // "Site support" opens a valid address on the desktop, and nothing else.
        RecordingDesktop desktop;
        AboutView view(info, desktop);
        QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("Site support")), Qt::LeftButton);
        // The button is clicked for the refused addresses as well; the whole list is compared, so
        // one stray request would fail the row.
        QCOMPARE(desktop.requests, valid ? QStringList{QStringLiteral("link ") + address} : QStringList());
    }

    void oneWindowShownAgain()
    {
        RecordingDesktop desktop;
        QVERIFY(!aboutWindow());
        showAboutWindow(desktop);
        QWidget *window = aboutWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("À propos de Tavelin"));
        QCOMPARE(window->size(), QSize(500, 320));
        // Without this attribute the window does not count when Qt decides whether the last window
        // has closed, so an open About window can't keep the program running.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        showAboutWindow(desktop);
        QCOMPARE(aboutWindow(), window);
        // A second call replaces the content: views piling up in the reused window would give 2
        // here.
        QCOMPARE(window->findChildren<AboutView *>().size(), 1);

        // "Fermer" hides it; the next call shows the same window with new content.
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Fermer")), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(aboutWindow(), window);
        showAboutWindow(desktop);
        QVERIFY(window->isVisible());
        QCOMPARE(aboutWindow(), window);
        QCOMPARE(window->findChildren<AboutView *>().size(), 1);
        // No map is passed to showAboutWindow, so the text must match the version line made from
        // the program's own values.
        QCOMPARE(window->findChild<QLabel *>(QStringLiteral("appVersion"))->text(), app_info::versionLine());
    }
};

QTEST_MAIN(TestAboutWindow)
#include "tst_about_window.moc"
