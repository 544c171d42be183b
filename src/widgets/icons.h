#pragma once

#include <QIcon>
#include <QString>

// Icons drawn for this application, by the symbol names the screens use:
// "house", "eurosign.square", "cart", "arrow.left.and.right.square", "gear",
// "magnifyingglass", "square", "checkmark.square", "questionmark.circle",
// "arrow.left.arrow.right.square.fill", "person.crop.circle.badge.checkmark".
// An unknown name gives an empty icon.
namespace icons {

QIcon symbol(const QString &name, const QColor &color = QColor(60, 60, 67));
QIcon applicationIcon();

} // namespace icons
