#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Symbols of the matching screens, drawn for this application, and the
// picture of the panel's tabs shown by the guide.
namespace matching_icons {

// "info.bubble", "link.circle.fill", "shippingbox.circle.fill",
// "arrow.right", "ellipsis.circle",
// "shippingbox.and.arrow.triangle.2.circlepath". An unknown name gives an
// empty picture.
QPixmap symbol(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);

// "ongletsRapprochement": the three tabs of the panel, 190 by 25.
QPixmap ongletsRapprochement(qreal devicePixelRatio = 1.0);

} // namespace matching_icons
