#pragma once

// Pictures drawn for the stock screen: the application images
// "CogilogGestion" and "WooCommerce", and the few symbols the screen shows.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace stockpictures {

// "CogilogGestion": the accounting side, a ledger on a blue tile.
QPixmap cogilogGestion(const QSize &size);
// "WooCommerce": the shop side, a storefront on a violet tile with "boutique".
QPixmap wooCommerce(const QSize &size);
// "arrowshape.right.fill"
QPixmap flecheDroite(const QSize &size, const QColor &color);
// "arrow.triangle.2.circlepath.circle"
QPixmap synchronisation(const QSize &size, const QColor &color);
// "hand.point.left"
QPixmap mainGauche(const QSize &size, const QColor &color);

} // namespace stockpictures
