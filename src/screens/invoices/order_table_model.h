#pragma once

// The order table of the invoice screen: one row per order, the columns
// "ID", "Nom et Prénom", "Boutique", "Statut", "Date de création",
// "Total (€)", "Paiement" and the tick column "Facture?".

#include "records/order.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

class OrderTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ID, Nom, Boutique, Statut, Date, Total, Paiement, Facture, ColumnCount };
    // The widths of the columns, in logical pixels.
    static int columnWidth(int column);

    explicit OrderTableModel(QObject *parent = nullptr);

    void setOrders(const QList<StoreOrder> &orders);
    void setSelection(const QSet<QString> &keys);
    const QList<StoreOrder> &orders() const { return m_orders; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The label of a shop order status; the key itself when it has none.
    static QString statusLabel(const QString &status);
    // The status keys that have a label.
    static QStringList statusKeys();
    // Dates of the "Date de création" column covering every French day and
    // month name, to size the column.
    static QStringList sampleDates();
    // The row's name: "first last" when either is set, else the company.
    static QString nameOf(const Billing &billing);
    static bool isCancelled(const StoreOrder &order);
    static bool isHighlightedPayment(const QString &title);

signals:
    // The operator ticked or unticked the row.
    void toggleRequested(int row);

private:
    QList<StoreOrder> m_orders;
    QSet<QString> m_selection;
};
