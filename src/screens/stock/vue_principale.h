#pragma once

#include "app/app_state.h"

#include <QWidget>

class AppSettings;
class QLabel;
class QStackedWidget;

// The content of every main window: shows the screen chosen by the screen
// flags, chosen again whenever a flag is assigned. Each window builds its own.
class VuePrincipale : public QWidget {
    Q_OBJECT

public:
    VuePrincipale(AppSettings &settings, AppState &state, QWidget *parent = nullptr);

    AppState::Screen currentScreen() const { return m_screen; }
    // The title of the screen shown.
    QString currentTitle() const;

private:
    void choose();

    AppSettings &m_settings;
    AppState &m_state;
    AppState::Screen m_screen = AppState::Screen::Stocks;
    QStackedWidget *m_stack;
};
