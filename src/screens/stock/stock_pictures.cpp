/*
 * Paints small pictures with vector shapes at the size asked, on a transparent ground. Each public
 * function hands a drawing lambda to dessiner, which prepares the pixmap and painter and calls the
 * lambda at once with the rectangle to fill. Coordinates are fractions of that rectangle's sides,
 * so the shapes follow the size, while several pen widths and the lettering have lower limits that
 * keep them visible when small.
 */
#include "screens/stock/stock_pictures.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace stockpictures {

namespace {

// A transparent pixmap at the screen's scale, painted in a 100 x (100 * h/w)
// logical box.
template <typename Draw>
QPixmap dessiner(const QSize &size, Draw draw)
{
    // The pixmap holds physical pixels while the painter works in logical ones: a size of 40 x 20
    // at ratio 2 gives 80 x 40 pixels, still drawn as 40 x 20.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    // The ratio must be set before the painter is opened, or the drawing would cover only part of
    // a scaled pixmap.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace

QPixmap cogilogGestion(const QSize &size)
{
    return dessiner(size, [](QPainter &p, const QRectF &r) {
        // The tile is the largest centred square: in 60 x 40 it has side 40 and starts at x = 10.
        const qreal s = std::min(r.width(), r.height());
        const QRectF tile(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, QColor(40, 110, 200));
        g.setColorAt(1, QColor(15, 55, 130));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(tile, s * 0.22, s * 0.22);
        // An open ledger: two white pages with lines.
        const QRectF book = tile.adjusted(s * 0.16, s * 0.24, -s * 0.16, -s * 0.22);
        p.setBrush(Qt::white);
        // Each page stops 0.02 s short of the middle, which leaves a gutter of 0.04 s between
        // them.
        QRectF left(book.left(), book.top(), book.width() / 2 - s * 0.02, book.height());
        QRectF right(book.center().x() + s * 0.02, book.top(), book.width() / 2 - s * 0.02, book.height());
        p.drawRoundedRect(left, s * 0.04, s * 0.04);
        p.drawRoundedRect(right, s * 0.04, s * 0.04);
        // The pen is set only after the pages are filled, so they get no outline.
        p.setPen(QPen(QColor(40, 110, 200), std::max<qreal>(1.0, s * 0.04), Qt::SolidLine, Qt::RoundCap));
        for (int i = 1; i <= 3; ++i) {
            // The three lines lie at a quarter, a half and three quarters of the page height.
            const qreal y = book.top() + book.height() * i / 4.0;
            p.drawLine(QPointF(left.left() + s * 0.05, y), QPointF(left.right() - s * 0.05, y));
            p.drawLine(QPointF(right.left() + s * 0.05, y), QPointF(right.right() - s * 0.05, y));
        }
    });
}

QPixmap wooCommerce(const QSize &size)
{
    return dessiner(size, [](QPainter &p, const QRectF &r) {
        const QColor violet(127, 84, 179);
        const qreal h = r.height();
        // The tile takes a square of the full height at the left, so the picture must be clearly
        // wider than 1.12 times its height to leave room for the word.
        const QRectF tile(r.left(), r.top(), h, h);
        p.setPen(Qt::NoPen);
        p.setBrush(violet);
        p.drawRoundedRect(tile, h * 0.22, h * 0.22);
        // A storefront: awning, window and door.
        p.setBrush(Qt::white);
        const QRectF front = tile.adjusted(h * 0.18, h * 0.42, -h * 0.18, -h * 0.16);
        p.drawRect(front);
        QPainterPath awning;
        // The awning ends at 0.42 h, exactly where the shop front begins, and is wider than it on
        // both sides.
        const QRectF top = tile.adjusted(h * 0.12, h * 0.18, -h * 0.12, -h * 0.58);
        awning.addRoundedRect(top, h * 0.05, h * 0.05);
        p.drawPath(awning);
        // Going back to the tile's colour makes the door and the awning's first and third quarters
        // look cut out of the white.
        p.setBrush(violet);
        p.drawRect(QRectF(front.center().x() - h * 0.07, front.bottom() - h * 0.26, h * 0.14, h * 0.26));
        for (int i = 0; i < 4; i += 2)
            p.drawRect(QRectF(top.left() + top.width() * i / 4.0, top.top(), top.width() / 4.0, top.height()));
        // The word beside it.
        QFont f = p.font();
        f.setBold(true);
        // For 200 x 50 the zone starts at x = 56 and is 144 wide, and the font starts at 27
        // pixels.
        const QRectF zone(tile.right() + h * 0.12, r.top(), r.width() - h * 1.12, h);
        int pixels = int(h * 0.55);
        f.setPixelSize(pixels);
        // The font shrinks one pixel at a time until the word fits, but not below 6 pixels, even
        // if the word is still too wide.
        while (pixels > 6 && QFontMetricsF(f).horizontalAdvance(QStringLiteral("boutique")) > zone.width()) {
            f.setPixelSize(--pixels);
        }
        p.setFont(f);
        // Text is drawn with the pen, which has been NoPen until now.
        p.setPen(violet);
        p.drawText(zone, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("boutique"));
    });
}

QPixmap flecheDroite(const QSize &size, const QColor &color)
{
    return dessiner(size, [color](QPainter &p, const QRectF &r) {
        QPainterPath path;
        const qreal w = r.width();
        const qreal h = r.height();
        // The outline mirrors itself about half the height: a shaft 0.36 h thick, then a head 0.84
        // h high from 0.55 w to the tip. Width and height scale apart, so a wide size stretches
        // the arrow.
        path.moveTo(0, h * 0.32);
        path.lineTo(w * 0.55, h * 0.32);
        path.lineTo(w * 0.55, h * 0.08);
        path.lineTo(w, h * 0.5);
        path.lineTo(w * 0.55, h * 0.92);
        path.lineTo(w * 0.55, h * 0.68);
        path.lineTo(0, h * 0.68);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
    });
}

QPixmap synchronisation(const QSize &size, const QColor &color)
{
    return dessiner(size, [color](QPainter &p, const QRectF &r) {
        const qreal s = std::min(r.width(), r.height());
        const qreal line = std::max<qreal>(1.5, s * 0.08);
        p.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The inset of a full line width keeps the stroke, which straddles the outline, inside the
        // pixmap.
        const QRectF outer = r.adjusted(line, line, -line, -line);
        p.drawEllipse(outer);
        const QRectF inner = outer.adjusted(s * 0.2, s * 0.2, -s * 0.2, -s * 0.2);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: the
        // arcs run from 30 to 160 and from 210 to 340 degrees.
        p.drawArc(inner, 30 * 16, 130 * 16);
        p.drawArc(inner, 210 * 16, 130 * 16);
        // Arrow heads at the ends of both arcs.
        const qreal a = s * 0.09;
        // e2 is e1 mirrored through the centre and its strokes have the opposite signs, so one
        // head is the other turned by 180 degrees. Change both together.
        const QPointF e1(inner.center().x() - inner.width() / 2 * 0.77, inner.center().y() - inner.height() / 2 * 0.64);
        const QPointF e2(inner.center().x() + inner.width() / 2 * 0.77, inner.center().y() + inner.height() / 2 * 0.64);
        p.drawLine(e1, e1 + QPointF(-a * 0.2, a * 1.1));
        p.drawLine(e1, e1 + QPointF(a * 1.1, a * 0.3));
        p.drawLine(e2, e2 + QPointF(a * 0.2, -a * 1.1));
        p.drawLine(e2, e2 + QPointF(-a * 1.1, -a * 0.3));
    });
}

QPixmap mainGauche(const QSize &size, const QColor &color)
{
    return dessiner(size, [color](QPainter &p, const QRectF &r) {
        // The hand is laid out in a square at the top left, not centred, so a size that is not
        // square leaves its spare room at the right or bottom.
        const qreal s = std::min(r.width(), r.height());
        const qreal x = r.left();
        const qreal y = r.top();
        p.setPen(QPen(color, std::max<qreal>(1.5, s * 0.045), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The index finger stretched to the left, the palm and the cuff.
        QPainterPath main;
        main.moveTo(x + s * 0.50, y + s * 0.30);
        main.lineTo(x + s * 0.10, y + s * 0.30);
        // Each arc starts at the top of its box and sweeps 180 degrees through the left side to
        // the bottom, which rounds a fingertip. The next segment continues from there.
        main.arcTo(QRectF(x + s * 0.04, y + s * 0.30, s * 0.12, s * 0.12), 90, 180);
        main.lineTo(x + s * 0.42, y + s * 0.42);
        main.lineTo(x + s * 0.42, y + s * 0.52);
        main.arcTo(QRectF(x + s * 0.36, y + s * 0.52, s * 0.12, s * 0.10), 90, 180);
        main.lineTo(x + s * 0.42, y + s * 0.62);
        main.arcTo(QRectF(x + s * 0.38, y + s * 0.62, s * 0.10, s * 0.10), 90, 180);
        main.lineTo(x + s * 0.46, y + s * 0.72);
        main.arcTo(QRectF(x + s * 0.42, y + s * 0.72, s * 0.10, s * 0.09), 90, 180);
        main.lineTo(x + s * 0.74, y + s * 0.81);
        main.lineTo(x + s * 0.74, y + s * 0.34);
        // The curve over the back of the hand ends on the starting point, so the outline closes
        // without closeSubpath.
        main.quadTo(QPointF(x + s * 0.62, y + s * 0.22), QPointF(x + s * 0.50, y + s * 0.30));
        p.drawPath(main);
        p.drawRoundedRect(QRectF(x + s * 0.76, y + s * 0.30, s * 0.18, s * 0.55), s * 0.04, s * 0.04);
    });
}

} // namespace stockpictures
