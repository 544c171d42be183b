/*
 * Paints small line symbols, and a picture of a three-tab strip, into transparent pixmaps.
 * symbol() prepares the pixmap and a painter scaled to a 24-unit grid, then hands over to draw(),
 * which picks the strokes by name. ongletsRapprochement() works in logical pixels instead, with a
 * fixed size and fixed colours. Both allocate device pixels and set the ratio before the painter
 * opens, so the drawing code never deals with screen density. Nothing is cached: each call paints
 * anew.
 */
#include "screens/matching/matching_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace matching_icons {

namespace {

// Every symbol is drawn on a 24 by 24 grid.
void box(QPainter &p, const QRectF &r)
{
    // The outline has six corners, with three inner edges meeting at 55 % of the height. For
    // QRectF(6.5, 5.5, 11, 13) the upper corners lie at y = 9.4, the inner point at (12, 12.65)
    // and the lower corners at y = 15.9.
    QPainterPath path;
    const qreal top = r.top() + r.height() * 0.3;
    path.moveTo(r.left(), top);
    path.lineTo(r.center().x(), r.top());
    path.lineTo(r.right(), top);
    path.lineTo(r.right(), r.bottom() - r.height() * 0.2);
    path.lineTo(r.center().x(), r.bottom());
    path.lineTo(r.left(), r.bottom() - r.height() * 0.2);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(r.left(), top), QPointF(r.center().x(), top + r.height() * 0.25));
    p.drawLine(QPointF(r.right(), top), QPointF(r.center().x(), top + r.height() * 0.25));
    p.drawLine(QPointF(r.center().x(), top + r.height() * 0.25), QPointF(r.center().x(), r.bottom()));
}

// A name that matches no branch draws nothing. The branches leave pen and brush changed, so the
// painter must not be reused for another symbol without setting them again; the pen and brush set
// at the top cover a fresh call.
void draw(QPainter &p, const QString &name, const QColor &color)
{
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("info.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2.5, 3, 19, 14.5), 5, 5);
        // The tail is a second, open subpath that starts and ends on the bubble's lower edge, y =
        // 3 + 14.5 = 17.5. With no brush set, only its two slanted strokes are added.
        bubble.moveTo(7, 17.5);
        bubble.lineTo(5.5, 21.5);
        bubble.lineTo(11, 17.5);
        p.drawPath(bubble);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 6.6), 0.9, 0.9);
    } else if (name == QLatin1String("link.circle.fill") || name == QLatin1String("shippingbox.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(1, 1, 22, 22));
        QPen white(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        if (name == QLatin1String("link.circle.fill")) {
            p.save();
            p.translate(12, 12);
            // The origin is now the disc's centre, so both links turn around it. They span -7.5 to
            // 0.5 and -0.5 to 7.5, overlapping by one unit in the middle.
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-7.5, -2.6, 8, 5.2), 2.6, 2.6);
            p.drawRoundedRect(QRectF(-0.5, -2.6, 8, 5.2), 2.6, 2.6);
            p.restore();
        } else {
            box(p, QRectF(6.5, 5.5, 11, 13));
        }
    } else if (name == QLatin1String("arrow.right")) {
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(14, 6), QPointF(20, 12));
        p.drawLine(QPointF(14, 18), QPointF(20, 12));
    } else if (name == QLatin1String("ellipsis.circle")) {
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const qreal x : {7.5, 12.0, 16.5})
            p.drawEllipse(QPointF(x, 12), 1.5, 1.5);
    } else if (name == QLatin1String("person.2.crop.square.stack.fill")) {
        // Two people on a filled square, a second square behind it.
        p.drawRoundedRect(QRectF(5, 1.5, 17, 17), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(2, 5, 17, 17), 4, 4);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 10.5), 2.4, 2.4);
        p.drawEllipse(QPointF(13.5, 10.5), 2.4, 2.4);
        // drawChord counts in sixteenths of a degree, so 180 * 16 is a half turn: the upper half
        // of the circle, seen as shoulders.
        p.drawChord(QRectF(4, 14, 8, 8), 0, 180 * 16);
        p.drawChord(QRectF(9.5, 14, 8, 8), 0, 180 * 16);
    } else if (name == QLatin1String("shippingbox.and.arrow.triangle.2.circlepath")) {
        box(p, QRectF(2, 3, 11, 13));
        QPainterPath arcs;
        // QPainterPath angles are whole degrees, unlike those of drawChord. arcMoveTo prevents a
        // straight line from joining the two arcs. They run from 90 to 240 and from 270 to 420,
        // leaving 30-degree gaps, and start at (17, 11) and (17, 21), where the two ticks below
        // begin.
        arcs.arcMoveTo(QRectF(12, 11, 10, 10), 90);
        arcs.arcTo(QRectF(12, 11, 10, 10), 90, 150);
        arcs.arcMoveTo(QRectF(12, 11, 10, 10), 270);
        arcs.arcTo(QRectF(12, 11, 10, 10), 270, 150);
        p.drawPath(arcs);
        p.drawLine(QPointF(17, 11), QPointF(19, 9.5));
        p.drawLine(QPointF(17, 21), QPointF(15, 22.5));
    }
}

} // namespace

QPixmap symbol(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the grid is scaled here, as the painter already applies the pixmap's ratio. Size 26 at
    // ratio 2 gives 52 device pixels and a grid factor of 26 / 24.
    p.scale(size / 24.0, size / 24.0);
    draw(p, name, color);
    return pixmap;
}

QPixmap ongletsRapprochement(qreal devicePixelRatio)
{
    const QSize size(190, 25);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels.
    const QRectF frame(0.5, 0.5, size.width() - 1, size.height() - 1);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(QColor(118, 118, 128, 30));
    p.drawRoundedRect(frame, 7, 7);
    const QStringList labels{QStringLiteral("Infos"), QStringLiteral("Produits"), QStringLiteral("Clients")};
    // The frame is 189 wide, so each tab takes 63; the middle cell starts at 0.5 + 63 + 2 = 65.5
    // and is 59 wide.
    const qreal w = frame.width() / labels.size();
    QFont font = p.font();
    // A size in pixels keeps the labels in proportion to the fixed 25-pixel height, whatever the
    // default font size.
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    for (int i = 0; i < labels.size(); ++i) {
        const QRectF cell(frame.left() + i * w + 2, frame.top() + 2, w - 4, frame.height() - 4);
        if (i == 1) {
            p.setPen(QPen(QColor(0, 0, 0, 25), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(cell, 5, 5);
        } else if (i > 0 && i != 2) {
            p.setPen(QPen(QColor(0, 0, 0, 40), 1));
            p.drawLine(QPointF(cell.left() - 2, cell.top() + 4), QPointF(cell.left() - 2, cell.bottom() - 4));
        }
        p.setPen(i == 1 ? QColor(200, 0, 0) : QColor(60, 60, 67));
        p.drawText(cell, Qt::AlignCenter, labels.at(i));
    }
    return pixmap;
}

} // namespace matching_icons
