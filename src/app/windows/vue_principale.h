#pragma once

#include "app/app_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>

struct Services;
class EcranStocksModel;
class EcranStocksView;
class NetworkManager;
class QStackedWidget;
class VueClients;
class VueFacturesWoo;
class VueLimiteeProduitsWoo;

// The content of every main window: shows the screen chosen by the screen
// flags, chosen again whenever a flag is assigned. Each window builds its own.
// The stock screen's state lives here for the life of the window content, so
// it is found again on each return; its products, families and the shop's
// tax setting are read again each time it comes into view.
class VuePrincipale : public QWidget {
    Q_OBJECT

public:
    VuePrincipale(Services &services, AppState &state, QWidget *parent = nullptr);
    ~VuePrincipale() override;

    AppState::Screen currentScreen() const { return m_screen; }
    // The product creation screen while it is shown (built on each visit).
    VueLimiteeProduitsWoo *vueProduits() const { return m_vueProduits; }

    EcranStocksModel *ecranStocks() const { return m_stocks; }
    EcranStocksView *vueStocks() const { return m_vueStocks; }

private:
    void choose();
    void showProduits(bool shown);

    Services &m_services;
    AppState &m_state;
    AppState::Screen m_screen = AppState::Screen::Stocks;
    QStackedWidget *m_stack;
    VueFacturesWoo *m_factures = nullptr;
    EcranStocksModel *m_stocks;
    EcranStocksView *m_vueStocks;
    VueLimiteeProduitsWoo *m_vueProduits = nullptr;
    // The window's customer data holder, made when the customer screen is first shown.
    std::unique_ptr<NetworkManager> m_networkManager;
    QPointer<VueClients> m_clients;
};
