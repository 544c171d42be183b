#pragma once

#include <QObject>

// The four screen flags shared by every window. Every assignment announces a
// change, whether or not the value differs.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool rapprochement READ rapprochement WRITE setRapprochement NOTIFY rapprochementChanged)
    Q_PROPERTY(bool factureWoo READ factureWoo WRITE setFactureWoo NOTIFY factureWooChanged)
    Q_PROPERTY(bool clients READ clients WRITE setClients NOTIFY clientsChanged)
    Q_PROPERTY(bool produits READ produits WRITE setProduits NOTIFY produitsChanged)

public:
    // The screen a window shows for the current flags.
    enum class Screen { Rapprochement, Clients, FactureWoo, Produits, Stocks };
    Q_ENUM(Screen)

    explicit AppState(QObject *parent = nullptr);

    bool rapprochement() const { return m_rapprochement; }
    bool factureWoo() const { return m_factureWoo; }
    bool clients() const { return m_clients; }
    bool produits() const { return m_produits; }

    void setRapprochement(bool value);
    void setFactureWoo(bool value);
    void setClients(bool value);
    void setProduits(bool value);

    // The first true flag in the order rapprochement, clients, factureWoo,
    // produits; the stock screen when none is.
    Screen screen() const;

signals:
    void rapprochementChanged();
    void factureWooChanged();
    void clientsChanged();
    void produitsChanged();

private:
    bool m_rapprochement = false;
    bool m_factureWoo = false;
    bool m_clients = false;
    bool m_produits = false;
};
