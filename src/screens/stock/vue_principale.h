#pragma once

#include "app/app_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>

struct Services;
class QLabel;
class QStackedWidget;
class NetworkManager;
class VueClients;
class VueFacturesWoo;

// The content of every main window: shows the screen chosen by the screen
// flags, chosen again whenever a flag is assigned. Each window builds its own.
class VuePrincipale : public QWidget {
    Q_OBJECT

public:
    VuePrincipale(Services &services, AppState &state, QWidget *parent = nullptr);
    ~VuePrincipale() override;

    AppState::Screen currentScreen() const { return m_screen; }
    // The title of the screen shown.
    QString currentTitle() const;

private:
    void choose();

    Services &m_services;
    AppState &m_state;
    AppState::Screen m_screen = AppState::Screen::Stocks;
    QStackedWidget *m_stack;
    VueFacturesWoo *m_factures = nullptr;
    // The window's customer data holder, made when the customer screen is first shown.
    std::unique_ptr<NetworkManager> m_networkManager;
    QPointer<VueClients> m_clients;
};
