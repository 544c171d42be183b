#pragma once

#include <QColor>
#include <QString>

// The palette of every screen: the application's two named backgrounds and
// the standard colours the screens name. Views and row models take their
// colours from here only.
namespace couleurs {

// "CouleurCogilog": the background of the screens and of their boxes.
QColor cogilog();
// The invoice screen's background, under white texts: "CouleurCogilog" dark.
QColor cogilogSombre();
// "CouleurWoo": the background of the shop's column and card.
QColor woo();
// "CouleurFondDeListe": the background of lists and of the value boxes.
QColor fondDeListe();
// The background of the settings sheet.
QColor fondFenetre();

QColor rouge();
QColor orange();
QColor jaune();
QColor vert();
QColor bleu();
// The blue of the count buttons and of the price button.
QColor bleuVif();
QColor gris();
QColor blanc();
QColor noir();
// Primary and secondary text.
QColor texte();
QColor texteSecondaire();
// Grey outlines of cells and rows.
QColor bordure();

// The colour at that opacity (0 to 1).
QColor opacite(const QColor &color, qreal alpha);
// The colour as a style-sheet value: "rgba(r, g, b, a)".
QString css(const QColor &color);

} // namespace couleurs
