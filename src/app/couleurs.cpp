/*
 * Gives each colour of the palette as a fixed value, with two helpers that change a colour's
 * opacity or turn it into style-sheet text.
 */
#include "app/couleurs.h"

namespace couleurs {

QColor cogilog()
{
    return QColor(226, 235, 246);
}

QColor cogilogSombre()
{
    return QColor(22, 78, 112);
}

QColor woo()
{
    return QColor(238, 230, 248);
}

QColor fondDeListe()
{
    return QColor(252, 252, 250);
}

QColor fondFenetre()
{
    return QColor(242, 242, 247);
}

QColor rouge()
{
    return QColor(230, 36, 36);
}

QColor orange()
{
    return QColor(240, 135, 0);
}

QColor jaune()
{
    return QColor(255, 204, 0);
}

QColor vert()
{
    return QColor(40, 160, 60);
}

QColor bleu()
{
    return QColor(0, 112, 235);
}

QColor bleuVif()
{
    return QColor(0, 0, 255);
}

QColor gris()
{
    return QColor(142, 142, 147);
}

QColor blanc()
{
    return QColor(255, 255, 255);
}

QColor noir()
{
    return QColor(0, 0, 0);
}

QColor texte()
{
    return QColor(29, 29, 31);
}

QColor texteSecondaire()
{
    return QColor(99, 99, 102);
}

QColor bordure()
{
    // Alpha 51 of 255 is an opacity of 20 %.
    return QColor(128, 128, 128, 51);
}

QColor opacite(const QColor &color, qreal alpha)
{
    QColor c = color;
    // Replaces the alpha instead of multiplying it: bordure() at 0.5 becomes half opaque, not 10
    // %.
    c.setAlphaF(float(alpha));
    return c;
}

QString css(const QColor &color)
{
    // Alpha is written as a whole number from 0 to 255, not as a fraction: bordure() gives
    // "rgba(128, 128, 128, 51)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace couleurs
