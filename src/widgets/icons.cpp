/*
 * Draws the application's symbols as vector strokes and hands them out as QIcon objects. A request
 * to symbol() is resolved by drawingOf() to a drawing function, which render() then runs on a
 * fresh pixmap for each size. The drawing functions share a grid of 24 by 24 units and rely on the
 * pen that render() sets, so none of them needs to know the pixel size or, with one exception for
 * its arrows, choose a colour. applicationIcon() works apart from this path, with a grid of 64
 * units and fixed colours.
 */
#include "widgets/icons.h"

#include "app/couleurs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace icons {

namespace {

using Draw = void (*)(QPainter &);

void house(QPainter &p)
{
    QPainterPath roof;
    roof.moveTo(2, 11);
    roof.lineTo(12, 3);
    roof.lineTo(22, 11);
    p.drawPath(roof);
    p.drawRect(QRectF(5, 10, 14, 11));
    p.drawRect(QRectF(10, 14, 4, 7));
}

void euroSquare(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
    QPainterPath c;
    // Angles run counter-clockwise in degrees from three o'clock. The arc goes from 55 to 305,
    // leaving a gap of 110 degrees on the right. Without arcMoveTo, arcTo would first draw a line
    // from the path's origin.
    c.arcMoveTo(QRectF(7, 6, 11, 12), 55);
    c.arcTo(QRectF(7, 6, 11, 12), 55, 250);
    p.drawPath(c);
    p.drawLine(QPointF(5.5, 10.5), QPointF(13, 10.5));
    p.drawLine(QPointF(5.5, 13.5), QPointF(13, 13.5));
}

void cart(QPainter &p)
{
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.lineTo(5, 4);
    path.lineTo(7.5, 15);
    path.lineTo(19, 15);
    path.lineTo(21.5, 7);
    path.lineTo(6, 7);
    p.drawPath(path);
    p.drawEllipse(QPointF(9, 19.5), 1.6, 1.6);
    p.drawEllipse(QPointF(17.5, 19.5), 1.6, 1.6);
}

// Two arrows, one to the right above one to the left.
void arrowPair(QPainter &p)
{
    p.drawLine(QPointF(6, 9), QPointF(18, 9));
    p.drawLine(QPointF(15, 6), QPointF(18, 9));
    p.drawLine(QPointF(15, 12), QPointF(18, 9));
    p.drawLine(QPointF(6, 15), QPointF(18, 15));
    p.drawLine(QPointF(9, 12), QPointF(6, 15));
    p.drawLine(QPointF(9, 18), QPointF(6, 15));
}

void arrowsSquare(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
    arrowPair(p);
}

void gear(QPainter &p)
{
    const QPointF c(12, 12);
    QPainterPath teeth;
    const int n = 8;
    // Each of the 16 steps covers 22.5 degrees around i * 22.5: even steps are teeth at radius 10,
    // odd ones gaps at 7.8. Step 0 runs from -11.25 to 11.25 degrees. One step ends at the angle
    // where the next begins, so the line between them is a radial flank.
    for (int i = 0; i < n * 2; ++i) {
        const double r = (i % 2 == 0) ? 10.0 : 7.8;
        const double a0 = (i - 0.5) * M_PI / n;
        const double a1 = (i + 0.5) * M_PI / n;
        const QPointF p0 = c + QPointF(r * qCos(a0), r * qSin(a0));
        const QPointF p1 = c + QPointF(r * qCos(a1), r * qSin(a1));
        if (i == 0)
            teeth.moveTo(p0);
        else
            teeth.lineTo(p0);
        teeth.lineTo(p1);
    }
    // Draws the last flank, from radius 7.8 back to the first tooth at radius 10.
    teeth.closeSubpath();
    p.drawPath(teeth);
    p.drawEllipse(c, 3.2, 3.2);
}

void magnifier(QPainter &p)
{
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.drawLine(QPointF(14.8, 14.8), QPointF(21, 21));
}

void square(QPainter &p)
{
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 4, 4);
}

void checkmarkSquare(QPainter &p)
{
    square(p);
    QPainterPath tick;
    tick.moveTo(7.5, 12.5);
    tick.lineTo(10.8, 15.8);
    tick.lineTo(16.8, 8.2);
    p.drawPath(tick);
}

void questionmarkCircle(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath hook;
    hook.moveTo(9, 9.6);
    hook.cubicTo(9, 7.6, 10.4, 6.6, 12, 6.6);
    hook.cubicTo(13.8, 6.6, 15, 7.8, 15, 9.3);
    hook.cubicTo(15, 11.6, 12, 11.8, 12, 14.2);
    p.drawPath(hook);
    // The dot is filled in the stroke's colour without an outline, then pen and brush go back to
    // what render() had set.
    const QPen pen = p.pen();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(12, 17.4), 1.2, 1.2);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
}

// Two arrows on a filled square: the square in the pen's colour, the arrows
// cut out of it.
void arrowsSquareFill(QPainter &p)
{
    const QPen pen = p.pen();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawRoundedRect(QRectF(2, 2, 20, 20), 5, 5);
    p.setBrush(Qt::NoBrush);
    // Copying the pen keeps its width and round ends. The arrows are painted over the plate in
    // this colour, so the background does not show through them.
    QPen cut = pen;
    cut.setColor(couleurs::blanc());
    p.setPen(cut);
    arrowPair(p);
    p.setPen(pen);
}

// A person in a circle with a tick badge at the bottom right.
void personBadgeCheckmark(QPainter &p)
{
    QPainterPath ring;
    ring.arcMoveTo(QRectF(2, 2, 19, 19), 20);
    // The ring stops at 315 degrees, which leaves 65 degrees open at the lower right for the tick.
    ring.arcTo(QRectF(2, 2, 19, 19), 20, 295);
    p.drawPath(ring);
    p.drawEllipse(QPointF(11.5, 9.5), 3.2, 3.2);
    QPainterPath shoulders;
    shoulders.moveTo(5.5, 17.5);
    shoulders.cubicTo(7, 14.5, 9, 14, 11.5, 14);
    shoulders.cubicTo(12.5, 14, 13.4, 14.1, 14.2, 14.4);
    p.drawPath(shoulders);
    QPainterPath tick;
    tick.moveTo(15, 18.5);
    tick.lineTo(17.2, 20.7);
    tick.lineTo(21.5, 15.3);
    p.drawPath(tick);
}

// Names are matched exactly, including case. A new symbol needs both a drawing function and a
// branch here; otherwise symbol() returns an empty icon.
Draw drawingOf(const QString &name)
{
    if (name == QLatin1String("house"))
        return house;
    if (name == QLatin1String("eurosign.square"))
        return euroSquare;
    if (name == QLatin1String("cart"))
        return cart;
    if (name == QLatin1String("arrow.left.and.right.square"))
        return arrowsSquare;
    if (name == QLatin1String("gear"))
        return gear;
    if (name == QLatin1String("magnifyingglass"))
        return magnifier;
    if (name == QLatin1String("square"))
        return square;
    if (name == QLatin1String("checkmark.square"))
        return checkmarkSquare;
    if (name == QLatin1String("questionmark.circle"))
        return questionmarkCircle;
    if (name == QLatin1String("arrow.left.arrow.right.square.fill"))
        return arrowsSquareFill;
    if (name == QLatin1String("person.crop.circle.badge.checkmark"))
        return personBadgeCheckmark;
    return nullptr;
}

QPixmap render(Draw draw, const QColor &color, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so it must be cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to the pixmap and scales the pen with it: at 16 pixels the 1.8 stroke
    // is 1.2 pixels wide, at 48 it is 3.6.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    draw(p);
    return pm;
}

} // namespace

QIcon symbol(const QString &name, const QColor &color)
{
    const Draw draw = drawingOf(name);
    if (!draw)
        return QIcon();
    QIcon icon;
    // Drawing each size separately keeps strokes crisp, where scaling a single bitmap would blur
    // them.
    for (int size : {16, 20, 24, 32, 40, 48, 64})
        icon.addPixmap(render(draw, color, size));
    return icon;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The grid here is 64 units wide, so at 16 pixels the 4.5 stroke of the arrows becomes
        // about 1.1 pixels. The gradient is given in the same units and spans the full height at
        // every size.
        p.scale(size / 64.0, size / 64.0);
        QLinearGradient g(0, 0, 0, 64);
        g.setColorAt(0, QColor(46, 125, 50));
        g.setColorAt(1, QColor(27, 94, 32));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
        // Two arrows: the shop and Cogilog exchanging data.
        QPen pen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawLine(QPointF(14, 24), QPointF(48, 24));
        p.drawLine(QPointF(40, 16), QPointF(48, 24));
        p.drawLine(QPointF(40, 32), QPointF(48, 24));
        p.drawLine(QPointF(16, 42), QPointF(50, 42));
        p.drawLine(QPointF(24, 34), QPointF(16, 42));
        p.drawLine(QPointF(24, 50), QPointF(16, 42));
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace icons
