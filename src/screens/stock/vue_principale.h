#pragma once

#include "app/app_state.h"

#include <QWidget>

struct Services;
class QLabel;
class QStackedWidget;
class VueLimiteeProduitsWoo;

// The content of every main window: shows the screen chosen by the screen
// flags, chosen again whenever a flag is assigned. Each window builds its own.
class VuePrincipale : public QWidget {
    Q_OBJECT

public:
    VuePrincipale(Services &services, AppState &state, QWidget *parent = nullptr);

    AppState::Screen currentScreen() const { return m_screen; }
    // The title of the screen shown.
    QString currentTitle() const;
    // The product creation screen while it is shown (built on each visit).
    VueLimiteeProduitsWoo *vueProduits() const { return m_vueProduits; }

private:
    void choose();
    void showProduits(bool shown);

    Services &m_services;
    AppState &m_state;
    AppState::Screen m_screen = AppState::Screen::Stocks;
    QStackedWidget *m_stack;
    VueLimiteeProduitsWoo *m_vueProduits = nullptr;
};
