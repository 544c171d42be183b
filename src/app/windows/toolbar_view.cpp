/*
 * Builds a row of labelled icon buttons and ties each one to a navigation call. The constructor
 * lays out the row, then addCell() makes one cell per entry and connects its click to the action
 * given. The view keeps no selection of its own: clicks act on the shared AppState or AppSettings,
 * held by reference, which must outlive it.
 */
#include "app/windows/toolbar_view.h"

#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/navigation.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

ToolbarView::ToolbarView(AppSettings &settings, AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_state(state)
{
    // Must exist before the first addCell(), which adds its cell to layout().
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setAlignment(Qt::AlignVCenter);
    addCell(QStringLiteral("Stocks"), QStringLiteral("house"),
            [this] { navigation::setNavigation(m_state, false, false); });
    addCell(QStringLiteral("Factures"), QStringLiteral("eurosign.square"),
            [this] { navigation::setNavigation(m_state, false, true); });
    addCell(QStringLiteral("Produits"), QStringLiteral("cart"), [this] { navigation::showProduitsView(m_state); });
    addCell(QStringLiteral("Rapprochement"), QStringLiteral("arrow.left.and.right.square"),
            [this] { navigation::setNavigation(m_state, true, false); });
    addCell(QStringLiteral("Réglages"), QStringLiteral("gear"), [this] { navigation::openPreferences(m_settings); });
}

void ToolbarView::addCell(const QString &label, const QString &symbolName, const std::function<void()> &action)
{
    auto *cell = new QWidget(this);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *button = new QToolButton(cell);
    // The label doubles as the object name, the key button() searches by, so changing a label
    // changes the lookup too.
    button->setObjectName(label);
    button->setIcon(icons::symbol(symbolName));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    auto *text = new QLabel(label, cell);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    // The action is copied into the connection because the caller's function object is gone once
    // the constructor ends.
    connect(button, &QToolButton::clicked, this, [action] { action(); });
    layout()->addWidget(cell);
}

QToolButton *ToolbarView::button(const QString &label) const
{
    // The search is recursive, as it must be: the buttons are children of their cells, not of this
    // widget. An unknown label gives null.
    return findChild<QToolButton *>(label);
}
