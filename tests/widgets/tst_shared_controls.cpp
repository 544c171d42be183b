/*
 * Drives the shared widgets as a user would, with synthetic mouse presses and keystrokes, and
 * judges them by rendered pixels, signals and geometry. The button tests wait for pressProgress()
 * to reach an end value before they sample colours, since a grab taken during the animation would
 * show an in-between state. Time limits go through test_timing::ms() so that a slow build has
 * room. Colour checks use tolerances or loose thresholds rather than exact pixels.
 */
#include "support/test_timing.h"
#include "widgets/shared_controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// Lets ButtonStyle be stored in a QVariant, which the style column of the test table and QFETCH
// rely on.
Q_DECLARE_METATYPE(ButtonStyle)

class TestSharedControls : public QObject {
    Q_OBJECT

    static QColor centre(QWidget *w)
    {
        // The sampling point comes from the image's size, not the widget's, because a grab is in
        // device pixels and is larger on a scaled screen. A quarter of the way down keeps it off
        // the middle line, where the label would be read instead of the plate.
        const QImage image = w->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 4);
    }
    static QColor corner(QWidget *w)
    {
        // Samples one pixel in from the left edge at mid height, where rounded corners do not cut
        // the plate. It shows the plate at rest and stops showing it once the plate shrinks.
        const QImage image = w->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    }

private slots:
    void indicatorTurnsWhileShown();
    void badgeIsACapsule();
    void listElidesWithItsTextInTheTip();

    void pressedLook_data()
    {
        QTest::addColumn<ButtonStyle>("style");
        QTest::addColumn<QColor>("rest");
        QTest::addColumn<QColor>("pressed");
        // Each row gives the plate at rest, then fully pressed: 77 is about 60 % of 128, and 204
        // is 80 % of 255. BoutonBleuMoinsEpais changes hue, so a mere darkening would fail its
        // row.
        QTest::newRow("BoutonBleu darker blue") << ButtonStyle::BoutonBleu << QColor(0, 0, 128) << QColor(0, 0, 77);
        QTest::newRow("BoutonBleuMoinsEpais turns red")
            << ButtonStyle::BoutonBleuMoinsEpais << QColor(0, 0, 255) << QColor(204, 0, 0);
        QTest::newRow("BoutonRougeNormal") << ButtonStyle::BoutonRougeNormal << QColor(255, 0, 0) << QColor(204, 0, 0);
        QTest::newRow("BoutonRouge2") << ButtonStyle::BoutonRouge2 << QColor(255, 0, 0) << QColor(204, 0, 0);
    }
    void pressedLook()
    {
        QFETCH(ButtonStyle, style);
        QFETCH(QColor, rest);
        QFETCH(QColor, pressed);
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: white"));
        auto *layout = new QHBoxLayout(&host);
        auto *button = new StyledButton(style, QStringLiteral("Valider la commande"), &host);
        layout->addWidget(button);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // Allows a difference of 2 per channel for rounding: against 77, a 79 passes and an 80
        // fails. Alpha is not compared.
        auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
        };
        QVERIFY2(near(centre(button), rest), qPrintable(centre(button).name()));
        QVERIFY(near(corner(button), rest));

        // The press is left unreleased, so the button stays held while its pressed look is
        // sampled.
        QTest::mousePress(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(button->pressProgress(), 1.0, test_timing::ms(1000));
        QVERIFY2(near(centre(button), pressed), qPrintable(centre(button).name()));
        // Shrunk: the plate no longer reaches the edge.
        QVERIFY(!near(corner(button), pressed));
        QVERIFY(buttonStyleSpec(style).pressedScale < 1.0);

        QTest::mouseRelease(button, Qt::LeftButton);
        // The fuzzy comparison has no slack around zero, so the animation must end on exactly 0.0.
        QTRY_COMPARE_WITH_TIMEOUT(button->pressProgress(), 0.0, test_timing::ms(1000));
        QVERIFY(near(centre(button), rest));
    }

    void pressAnimationTakesATenth()
    {
        StyledButton button(ButtonStyle::BoutonBleu, QStringLiteral("OK"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QElapsedTimer timer;
        timer.start();
        QTest::mousePress(&button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(button.pressProgress(), 1.0, test_timing::ms(1000));
        // The lower bound is not scaled because a slow machine can only lengthen the measured
        // time; only the upper bound needs the scale.
        QVERIFY(timer.elapsed() >= 80);
        QVERIFY(timer.elapsed() < test_timing::ms(600));
    }

    void searchFieldUpdatesAtEveryKeystroke()
    {
        QString callerText;
        TextRecherche field;
        connect(&field, &TextRecherche::texteChercheChanged, this, [&callerText](const QString &t) { callerText = t; });
        QSignalSpy spy(&field, &TextRecherche::texteChercheChanged);
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("Rechercher"));
        field.show();
        QTest::keyClicks(field.lineEdit(), QStringLiteral("lame"));
        QCOMPARE(spy.count(), 4);
        QCOMPARE(callerText, QStringLiteral("lame"));
        // callerText still holds "lame" here, so it becomes empty only if clearing from code emits
        // the signal too.
        field.setTexteCherche(QString());
        QCOMPARE(callerText, QString());
    }

    void searchFieldSize()
    {
        QWidget wide;
        auto *layout = new QHBoxLayout(&wide);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *field = new TextRecherche(&wide);
        layout->addWidget(field);
        // The window offers far more width than the field may take, so the bounds below test the
        // field's own limit: 200 for the text and at most 35 for what surrounds it.
        wide.resize(1200, 100);
        wide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wide));
        QCOMPARE(field->height(), 30);
        QVERIFY(field->width() <= 200 + 35);
        QVERIFY(field->lineEdit()->width() <= 200);
        QVERIFY(field->lineEdit()->x() >= 30);
    }
};

// The busy indicator turns only while shown, and draws its red ring.
void TestSharedControls::indicatorTurnsWhileShown()
{
    QWidget window;
    auto *indicator = new IndicateurChargement(36, &window);
    // No layout manages the indicator, so this is the size it gives itself: 36 asked, 40 on each
    // side.
    QCOMPARE(indicator->size(), QSize(40, 40));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(indicator->isTurning());
    const QImage image = indicator->grab().toImage();
    // The ring at the middle of the right edge.
    const QColor ring = image.pixelColor(image.width() - 3, image.height() / 2);
    QVERIFY2(ring.red() > 150 && ring.green() < 100, qPrintable(ring.name()));
    // Hides only the indicator while its window stays visible, so it must react to its own hiding.
    indicator->hide();
    QVERIFY(!indicator->isTurning());
}

// A badge is a capsule: its ends are round whatever its height, its plate
// the faint tone and its text the tone.
void TestSharedControls::badgeIsACapsule()
{
    Pastille badge;
    badge.setText(QStringLiteral("Préfixe alpha"));
    badge.setTone(couleurs::orange(), 0.12);
    badge.resize(badge.sizeHint());
    QImage image(badge.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, which would otherwise fill the
    // transparent image and hide whether the corners are empty.
    badge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QVERIFY(image.pixelColor(0, 0).alpha() == 0);
    QVERIFY(image.pixelColor(0, image.height() - 1).alpha() == 0);
    // Half the height in from the left is where a round end reaches the top edge, and row 2 lies
    // above the text. A tone at 0.12 gives an alpha near 31 (0.12 × 255), well inside the limits.
    const QColor plate = image.pixelColor(image.height() / 2, 2);
    QVERIFY2(plate.alpha() > 0 && plate.alpha() < 60, qPrintable(QString::number(plate.alpha())));
}

// A pop-up list narrower than its choice ends the text in an ellipsis and
// gives it whole in its tip.
void TestSharedControls::listElidesWithItsTextInTheTip()
{
    ListeDeroulante list;
    const QString longest = QStringLiteral("Choisir un compte comptable client par défaut");
    {
        // With the list's signals blocked, the tip checked below cannot depend on a slot connected
        // to its currentIndexChanged.
        const QSignalBlocker blocker(&list);
        list.addItem(longest);
        list.setCurrentIndex(0);
    }
    list.setFixedWidth(140);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Forces a paint before the tip is read.
    list.grab();
    QCOMPARE(list.toolTip(), longest);
    // The long entry must not dictate the minimum width, or a layout could not make the list this
    // narrow.
    QVERIFY(list.minimumSizeHint().width() <= 140);
}

QTEST_MAIN(TestSharedControls)
#include "tst_shared_controls.moc"
