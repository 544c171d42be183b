/*
 * Provides the visual building blocks of the matching cards: tones, fonts derived from a base
 * font, labels, badges, the notice box, the rounded card and the widgets placed on it.
 * RapprochementSectionCard paints its own plate and stacks its children vertically. The
 * default-shop card builds its children once in its constructor, and setContent() then fills them,
 * as often as needed. Widgets belong to their Qt parents, so nothing here is deleted by hand.
 * Custom painting and size computations share fixed margins that have to be changed together.
 */
#include "screens/matching/rapprochement_cards.h"

#include "screens/matching/matching_icons.h"
#include "widgets/shared_controls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

namespace matching_style {

QColor toneColor(CardTone tone)
{
    // Secondary leaves the switch and shares the final return, which also covers a value outside
    // the enumeration.
    switch (tone) {
    case CardTone::Blue:
        return couleurs::bleu();
    case CardTone::Orange:
        return couleurs::orange();
    case CardTone::Red:
        return couleurs::rouge();
    case CardTone::Secondary:
        break;
    }
    return secondaryColor();
}

QColor secondaryColor()
{
    return couleurs::texteSecondaire();
}

QColor couleurCogilog()
{
    return couleurs::cogilog();
}

namespace {

QFont scaled(const QFont &base, qreal factor, QFont::Weight weight)
{
    QFont f = base;
    // A font sized in pixels reports a point size of -1, which cannot be scaled, so its pixel size
    // is used instead. At a factor of 1.55, 13 pixels give 20.15, rounded to 20.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    else
        f.setPixelSize(qRound(f.pixelSize() * factor));
    f.setWeight(weight);
    return f;
}

} // namespace

QFont title2(const QFont &base)
{
    return scaled(base, 1.55, QFont::Bold);
}

QFont title3(const QFont &base)
{
    return scaled(base, 1.3, QFont::Bold);
}

QFont headline(const QFont &base)
{
    return scaled(base, 1.08, QFont::DemiBold);
}

QFont subheadline(const QFont &base)
{
    return scaled(base, 0.95, QFont::Normal);
}

QFont caption(const QFont &base, bool semibold)
{
    return scaled(base, 0.85, semibold ? QFont::DemiBold : QFont::Normal);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent, bool wrap)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    l->setWordWrap(wrap);
    // Shop and product names may contain characters that look like markup; plain text shows them
    // as they are.
    l->setTextFormat(Qt::PlainText);
    // An invalid colour means that the label keeps the palette it would have anyway.
    if (color.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
    }
    return l;
}

void setBadge(QLabel *badge, const QString &text, CardTone tone)
{
    badge->setText(text);
    // A plain QLabel is accepted too, but takes only the text; the tone needs a Pastille.
    if (auto *pastille = qobject_cast<Pastille *>(badge))
        pastille->setTone(toneColor(tone));
    // Asks the surrounding layout to measure the badge again after its text has changed.
    badge->updateGeometry();
}

QLabel *badge(const QString &text, CardTone tone, QWidget *parent)
{
    auto *b = new Pastille(parent);
    b->setFont(caption(b->font(), true));
    setBadge(b, text, tone);
    return b;
}

QFrame *noticeBox(QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("noticeBox"));
    // The selector names this one object because QLabel derives from QFrame: a bare QFrame rule
    // would put the background and border around each label inside the box too.
    box->setStyleSheet(QStringLiteral("QFrame#noticeBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(couleurs::css(couleurs::opacite(couleurs::jaune(), 0.22)),
                                couleurs::css(couleurs::opacite(couleurs::jaune(), 0.55))));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    return box;
}

} // namespace matching_style

// ---------------------------------------------------------------------------

RapprochementSectionCard::RapprochementSectionCard(const QColor &backgroundColor, qreal backgroundOpacity,
                                                   QWidget *parent)
    : QFrame(parent)
    , m_color(backgroundColor)
    , m_opacity(backgroundOpacity)
    , m_layout(new QVBoxLayout(this))
{
    // Room below for the shadow.
    m_layout->setContentsMargins(18, 18, 18, 18 + 4);
    m_layout->setSpacing(14);
    // Maximum makes the size hint the upper limit, so spare height in the column does not stretch
    // the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void RapprochementSectionCard::addWidget(QWidget *widget)
{
    m_layout->addWidget(widget);
}

void RapprochementSectionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The plate stops 4.5 short of the bottom edge, leaving the strip where the shadow shows; the
    // extra 4 in the bottom margin keeps the contents clear of it.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -4.5);
    // A soft shadow: black at 6 %, spread over a few offset layers.
    p.setPen(Qt::NoPen);
    // The layers sit 2 to 5 pixels lower and grow by 0.5 to 2 on each side. Where all four
    // overlap, 4 times 0.016 adds up to about 6 %.
    for (int i = 1; i <= 4; ++i) {
        p.setBrush(couleurs::opacite(couleurs::noir(), 0.016));
        p.drawRoundedRect(plate.translated(0, i + 1).adjusted(-i * 0.5, 0, i * 0.5, 0), 18, 18);
    }
    QColor fill = m_color;
    // Replaces whatever alpha the colour had. At the default-shop card's 0.72, the tint counts for
    // 72 % and the base drawn beneath it for the remaining 28 %.
    fill.setAlphaF(float(m_opacity));
    // The plate is drawn over white so its tint does not vary with the window.
    p.setBrush(m_opacity < 1.0 ? couleurs::fondDeListe() : m_color);
    p.drawRoundedRect(plate, 18, 18);
    p.setBrush(fill);
    p.drawRoundedRect(plate, 18, 18);
    // The outline comes last so that neither fill covers it.
    p.setPen(QPen(couleurs::opacite(couleurs::noir(), 0.06), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plate, 18, 18);
}

// ---------------------------------------------------------------------------

RapprochementDefaultStoreCard::RapprochementDefaultStoreCard(QWidget *parent)
    : RapprochementSectionCard(couleurs::blanc(), 0.72, parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_name(new ElidedLabel(this))
    , m_hint(new QLabel(this))
    , m_badge(matching_style::badge(QString(), CardTone::Blue, this))
    , m_count(new QLabel(this))
{
    using namespace matching_style;
    // The card's addWidget() takes a widget, so the horizontal layout needs this holder.
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);

    m_icon->setFixedSize(52, 52);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 14px; }")
                              .arg(couleurs::css(couleurs::opacite(couleurs::vert(), 0.14))));
    h->addWidget(m_icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title->setFont(caption(font(), true));
    // The palette is a copy, changed and then set. The hint and the count take theirs from the
    // title, so this has to come before them.
    m_title->setPalette([&] {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, secondaryColor());
        return p;
    }());
    m_name->setFont(title3(font()));
    m_hint->setFont(subheadline(font()));
    m_hint->setWordWrap(true);
    m_hint->setPalette(m_title->palette());
    texts->addWidget(m_title);
    texts->addWidget(m_name);
    texts->addWidget(m_hint);
    // The stretch factor gives spare width to the texts, while the icon and the badge column keep
    // theirs.
    h->addLayout(texts, 1);
    h->addSpacing(12);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(m_badge, 0, Qt::AlignRight);
    m_count->setFont(caption(font()));
    m_count->setPalette(m_title->palette());
    right->addWidget(m_count, 0, Qt::AlignRight);
    // Takes up the remaining height, keeping the badge and the count at the top.
    right->addStretch();
    h->addLayout(right);
    addWidget(row);
}

void RapprochementDefaultStoreCard::setContent(const DefaultStoreCardContent &content)
{
    const QColor green = couleurs::opacite(couleurs::vert(), 0.8);
    // The icon is rendered for the widget's pixel ratio at this moment; another call is needed to
    // render it for a different one.
    m_icon->setPixmap(matching_icons::symbol(content.iconName, green, 26, devicePixelRatioF()));
    m_title->setText(content.title);
    // Kept apart because the label's own text() may be shortened with an ellipsis; storeNameText()
    // returns this full name.
    m_fullName = content.storeName;
    m_name->setFullText(content.storeName);
    m_hint->setText(typographie::francaise(content.hint));
    matching_style::setBadge(m_badge, content.badge.text, content.badge.tone);
    m_count->setText(content.countLabel);
}

QString RapprochementDefaultStoreCard::storeNameText() const
{
    return m_fullName;
}

QString RapprochementDefaultStoreCard::badgeText() const
{
    return m_badge->text();
}

// ---------------------------------------------------------------------------

RapprochementOptionsMenuLabel::RapprochementOptionsMenuLabel(QWidget *parent)
    : QToolButton(parent)
{
    setText(QStringLiteral("Options"));
    // A press opens the menu at once; the button has no separate action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

QSize RapprochementOptionsMenuLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // Left margin 12, icon 16, gap 8, text, right margin 12: a text 50 wide gives 98. paintEvent()
    // uses the same figures, so both must change together.
    return QSize(12 + 16 + 8 + fm.horizontalAdvance(text()) + 12, qMax(16, fm.height()) + 18);
}

// Paints the whole button without calling the base class, so the style's frame and menu arrow do
// not appear. The pressed and disabled states therefore have to be shown here, by a darker plate
// and grey ink.
void RapprochementOptionsMenuLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(couleurs::opacite(couleurs::noir(), 0.08), 1));
    p.setBrush(couleurs::opacite(couleurs::gris(), isDown() ? 0.24 : 0.12));
    p.drawRoundedRect(plate, 10, 10);
    const QColor ink = isEnabled() ? palette().color(QPalette::WindowText) : couleurs::gris();
    const QPixmap icon = matching_icons::symbol(QStringLiteral("ellipsis.circle"), ink, 16, devicePixelRatioF());
    const int y = (height() - 16) / 2;
    p.drawPixmap(12, y, icon);
    p.setPen(ink);
    p.setFont(font());
    // The text starts at 12 + 16 + 8 = 36, the same 36 that is taken off the width.
    p.drawText(QRect(12 + 16 + 8, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---------------------------------------------------------------------------

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    // The full text lives here, while QLabel holds the shortened one. Calling setText() directly
    // would be undone at the next resize.
    m_text = text;
    setToolTip(text);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Shortening starts again from the full text, so a label that grows wider gets its missing
    // letters back.
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // QLabel's own minimum follows the text currently shown, which would stop the layout from
    // making the label narrower; a fixed 40 lets it shrink.
    return QSize(40, QLabel::minimumSizeHint().height());
}

void ElidedLabel::elide()
{
    // Measures with the current font, so the font should be set before the text. The floor of 20
    // covers a label that has hardly any width yet.
    setText(fontMetrics().elidedText(m_text, Qt::ElideRight, qMax(20, width())));
}
