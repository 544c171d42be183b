/*
 * Holds four independent flags and derives the screen from them. A setter does not clear the other
 * flags, so several may be true at once and screen() decides by its order of tests.
 */
#include "app/app_state.h"

AppState::AppState(QObject *parent)
    : QObject(parent)
{ }

void AppState::setRapprochement(bool value)
{
    m_rapprochement = value;
    emit rapprochementChanged();
}

void AppState::setFactureWoo(bool value)
{
    m_factureWoo = value;
    emit factureWooChanged();
}

void AppState::setClients(bool value)
{
    m_clients = value;
    emit clientsChanged();
}

void AppState::setProduits(bool value)
{
    m_produits = value;
    emit produitsChanged();
}

AppState::Screen AppState::screen() const
{
    // With clients and factureWoo both true the result is Clients; clearing clients brings
    // FactureWoo back.
    if (m_rapprochement)
        return Screen::Rapprochement;
    if (m_clients)
        return Screen::Clients;
    if (m_factureWoo)
        return Screen::FactureWoo;
    if (m_produits)
        return Screen::Produits;
    return Screen::Stocks;
}
