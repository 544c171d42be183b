#pragma once

#include <QWidget>

class AppSettings;
class AppState;
class QToolButton;

// The row of five buttons of every main window's toolbar: four choose the
// screen of every window, the fifth opens the settings sheet.
class ToolbarView : public QWidget {
    Q_OBJECT

public:
    ToolbarView(AppSettings &settings, AppState &state, QWidget *parent = nullptr);

    // The button of a label ("Stocks", "Factures", "Produits", "Rapprochement", "Réglages").
    QToolButton *button(const QString &label) const;

    static constexpr int iconSize = 20;

private:
    void addCell(const QString &label, const QString &symbolName, const std::function<void()> &action);

    AppSettings &m_settings;
    AppState &m_state;
};
