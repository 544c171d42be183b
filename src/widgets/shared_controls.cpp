/*
 * Implements the small widgets that the screens share, most of which paint themselves. Their
 * signals, timers and setters only change a member and call update(); the next paintEvent turns
 * that state into pixels. Size hints are computed from the same font, padding or diameter that the
 * painting uses, so the two must be changed together. The combo box and the item delegate instead
 * adjust the style option before Qt draws it, which leaves the stored items and model data as they
 * are.
 */
#include "widgets/shared_controls.h"

#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int standardPadding = 10;

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// Blends linearly: t = 0 gives a, t = 1 gives b. A blue of 0.5 going to 0.3 is 0.4 halfway. The
// result is fully opaque, whatever the alpha of the inputs.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

} // namespace

ButtonStyleSpec buttonStyleSpec(ButtonStyle style)
{
    switch (style) {
    case ButtonStyle::BoutonBleu:
        return {false, standardPadding, rgb(0, 0, 0.5), rgb(0, 0, 0.3), 0.95};
    case ButtonStyle::BoutonBleuMoinsEpais:
        return {false, 3, rgb(0, 0, 1), rgb(0.8, 0, 0), 0.95};
    case ButtonStyle::BoutonRouge:
        return {true, standardPadding, rgb(1, 0, 0), rgb(0.8, 0, 0), 0.95};
    case ButtonStyle::BoutonRougeNormal:
        return {false, standardPadding, rgb(1, 0, 0), rgb(0.8, 0, 0), 0.95};
    case ButtonStyle::BoutonRougeMoinsEpais:
        return {false, 3, rgb(1, 0, 0), rgb(0.8, 0, 0), 0.95};
    case ButtonStyle::BoutonRouge2:
        return {false, 8, rgb(1, 0, 0), rgb(0.8, 0, 0), 0.75};
    }
    // Reached only by a value outside the enumerators; the default spec has no padding and invalid
    // colours.
    return {};
}

StyledButton::StyledButton(ButtonStyle style, const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_spec(buttonStyleSpec(style))
    , m_animation(new QVariantAnimation(this))
{
    if (m_spec.titleFont) {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.35);
        f.setBold(true);
        setFont(f);
    }
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(100);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation drives m_progress, and paintEvent derives both the plate's colour and its
    // scale from that one number.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animateTo(1.0); });
    connect(this, &QPushButton::released, this, [this] { animateTo(0.0); });
}

// Starts from the current progress rather than from an end point, so a quick click does not jump:
// released at 0.4, the button runs from 0.4 back to 0. Each run takes the full 100 ms, however
// short the way.
void StyledButton::animateTo(qreal target)
{
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

QSize StyledButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // With a padding of 10, a text 80 wide and 16 high gives 102 by 36; the extra 2 pixels of
    // width are slack for the text.
    return QSize(fm.horizontalAdvance(text()) + 2 * m_spec.padding + 2, fm.height() + 2 * m_spec.padding);
}

void StyledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1.0 + (m_spec.pressedScale - 1.0) * m_progress;
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin before scaling makes the button shrink towards its middle
    // instead of its top left corner. Only the drawing shrinks; the widget's geometry and click
    // area stay the same.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);

    QColor plate = mix(m_spec.background, m_spec.pressedBackground, m_progress);
    // Must come after mix(), which returns an opaque colour.
    if (!isEnabled())
        plate.setAlphaF(0.4f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(shape, plate);
    p.setPen(isEnabled() ? couleurs::blanc() : couleurs::opacite(couleurs::blanc(), 0.67));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

TextRecherche::TextRecherche(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    m_edit->setPlaceholderText(QStringLiteral("Rechercher"));
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = m_edit->palette();
    // Keeps the edit from painting its own background over this widget.
    pal.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(pal);
    auto *layout = new QHBoxLayout(this);
    // The leading margin of 30 leaves room for the magnifying glass, which paintEvent draws from x
    // = 10 to 24.
    layout->setContentsMargins(leadingPadding, 0, trailingPadding, 0);
    layout->addWidget(m_edit);
    setFixedHeight(fieldHeight);
    setMaximumWidth(fieldMaximumWidth + leadingPadding + trailingPadding);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Giving focus to this widget puts the cursor in the edit.
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &TextRecherche::texteChercheChanged);
}

QString TextRecherche::texteCherche() const
{
    return m_edit->text();
}

void TextRecherche::setTexteCherche(const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and drops the selection even for an equal
    // text. The test lets a caller hand back the text it just received without disturbing the
    // typing.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void TextRecherche::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(couleurs::gris(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel line on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const int size = 14;
    icons::symbol(QStringLiteral("magnifyingglass"), couleurs::gris())
        .paint(&p, QRect(10, (height() - size) / 2, size, size));
}

IndicateurChargement::IndicateurChargement(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_ring(couleurs::rouge())
    , m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 0.96 s.
        m_step = (m_step + 1) % 12;
        update();
    });
}

void IndicateurChargement::setRingColor(const QColor &color)
{
    m_ring = color;
    update();
}

bool IndicateurChargement::isTurning() const
{
    return m_timer->isActive();
}

QSize IndicateurChargement::sizeHint() const
{
    return QSize(m_diameter + 4, m_diameter + 4);
}

// The timer is started only here and stopped in hideEvent, so a hidden indicator causes no
// repaints.
void IndicateurChargement::showEvent(QShowEvent *)
{
    m_timer->start();
}

void IndicateurChargement::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

void IndicateurChargement::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = m_diameter / 2.0;
    // Twelve spokes, the leading one darkest.
    const qreal inner = radius * 0.38;
    const qreal outer = radius * 0.72;
    for (int i = 0; i < 12; ++i) {
        // Counts the steps since spoke i was the leading one. At step 2, spoke 2 has age 0, spoke
        // 1 age 1 and spoke 3 age 11. Adding 12 avoids a negative remainder. Opacity falls from 1
        // to about 0.15 at age 11.
        const int age = (m_step - i + 12) % 12;
        QColor spoke = couleurs::gris();
        spoke.setAlphaF(float(1.0 - age / 13.0));
        QPen pen(spoke, qMax(1.5, radius * 0.13), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // Without save and restore, the 30-degree rotations would add up from spoke to spoke.
        p.save();
        p.translate(centre);
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        p.restore();
    }
    if (!m_ring.isValid())
        return;
    QPen ring(m_ring, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // The pen is 3 wide and centred on the line, so the inset of 1.5 puts the ring's outer edge
    // exactly at the radius: 16.5 + 1.5 = 18 for a diameter of 36.
    p.drawEllipse(centre, radius - 1.5, radius - 1.5);
}

Pastille::Pastille(QWidget *parent)
    : QLabel(parent)
    , m_tone(couleurs::bleu())
{
    // Both sizeHint and paintEvent use text() literally, so markup in it must not be interpreted.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pastille::setTone(const QColor &color, qreal fillOpacity)
{
    m_tone = color;
    m_fillOpacity = fillOpacity;
    update();
}

QSize Pastille::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 2 * 10 + 2, fm.height() + 2 * 6);
}

void Pastille::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as corner radius turns both ends into semicircles.
    const qreal radius = plate.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(couleurs::opacite(m_tone, m_fillOpacity));
    p.drawRoundedRect(plate, radius, radius);
    p.setPen(m_tone);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

ListeDeroulante::ListeDeroulante(QWidget *parent)
    : QComboBox(parent)
{ }

QSize ListeDeroulante::minimumSizeHint() const
{
    QSize size = QComboBox::minimumSizeHint();
    // Long entries would otherwise force the layout wide; below their width, paintEvent shortens
    // the text.
    size.setWidth(qMin(size.width(), 120));
    return size;
}

void ListeDeroulante::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The tip follows the choice, also when it was set with signals blocked.
    if (toolTip() != option.currentText)
        setToolTip(option.currentText);
    // Shortens only the local option, and only after the tip has taken the full text. Swapping the
    // two steps would put the ellipsis in the tip.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 4);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DelegueTexteFrancais::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills option->text from the model, so it has to run first. Sorting and
    // editing still see the model's own text.
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = typographie::francaise(option->text);
}
