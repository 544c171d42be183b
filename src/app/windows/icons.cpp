/*
 * Draws the program's icons in code instead of loading image files. symbol() looks up a drawing
 * function by name and has render() run it once per pixel size, while applicationIcon() paints its
 * own coloured plate. The drawings use fixed coordinates, on a grid of 24 units for the symbols
 * and 64 for the application icon, and the painter's scale turns these into pixels.
 */
#include "app/windows/icons.h"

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
    // Angles run counter-clockwise from three o'clock. The arc goes from 55 to 305 degrees, which
    // leaves a gap of 110 degrees open to the right. Without arcMoveTo() a line would join the
    // path's origin to the arc.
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

void arrowsSquare(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
    p.drawLine(QPointF(6, 9), QPointF(18, 9));
    p.drawLine(QPointF(15, 6), QPointF(18, 9));
    p.drawLine(QPointF(15, 12), QPointF(18, 9));
    p.drawLine(QPointF(6, 15), QPointF(18, 15));
    p.drawLine(QPointF(9, 12), QPointF(6, 15));
    p.drawLine(QPointF(9, 18), QPointF(6, 15));
}

void gear(QPainter &p)
{
    const QPointF c(12, 12);
    QPainterPath teeth;
    const int n = 8;
    // Sixteen steps of 22.5 degrees alternate between radius 10 (tooth) and 7.8 (gap). Step 0 runs
    // from -11.25 to +11.25 degrees at radius 10; step 1 starts at that same angle on 7.8, so the
    // line between them is the tooth's flank. closeSubpath() draws the last flank.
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
    teeth.closeSubpath();
    p.drawPath(teeth);
    p.drawEllipse(c, 3.2, 3.2);
}

void magnifier(QPainter &p)
{
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    // The circle's edge on the diagonal lies at about 10 + 6.5 × 0.707 = 14.6, so the handle
    // starts just outside it.
    p.drawLine(QPointF(14.8, 14.8), QPointF(21, 21));
}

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
    // An unknown name gives null, which symbol() turns into an empty icon. The comparison is
    // exact, case included.
    return nullptr;
}

QPixmap render(Draw draw, const QColor &color, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is scaled with the shape: at 48 pixels the factor is 2 and the 1.8 line becomes 3.6
    // pixels wide. The drawing functions rely on the pen and empty brush set here.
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
    // Each size is drawn afresh rather than shrunk from a larger one, which keeps the lines sharp.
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
        p.scale(size / 64.0, size / 64.0);
        // The gradient is given in grid units, so it spans the full height at every size.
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
