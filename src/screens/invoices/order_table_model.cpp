/*
 * Presents a list of orders as a flat, read-only table with a checkbox in the Facture column.
 * setOrders replaces the rows and setSelection the set of checked keys, and data() combines the
 * two when the view asks. Checking a box does not change the model: setData only emits
 * toggleRequested, and the box changes once setSelection brings a new set. A cancelled order has
 * no checkbox and cannot be toggled.
 */
#include "screens/invoices/order_table_model.h"

#include "app/couleurs.h"

#include <QBrush>
#include <QHash>

namespace {

// Needs one entry for each column, in column order, because columnWidth checks its index against
// ColumnCount and not against the length of this array.
const int widths[] = {80, 220, 180, 140, 230, 80, 200, 80};

} // namespace

int OrderTableModel::columnWidth(int column)
{
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

OrderTableModel::OrderTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

// Leaves m_selection alone: its keys are order ids, not row numbers, so an order that is still
// listed after the reset keeps its check mark.
void OrderTableModel::setOrders(const QList<StoreOrder> &orders)
{
    beginResetModel();
    m_orders = orders;
    endResetModel();
}

void OrderTableModel::setSelection(const QSet<QString> &keys)
{
    m_selection = keys;
    // The whole Facture column is announced, since any row may have changed. With no rows there is
    // no valid last index to announce.
    if (!m_orders.isEmpty())
        emit dataChanged(index(0, Facture), index(int(m_orders.size()) - 1, Facture), {Qt::CheckStateRole});
}

// Rows have no children, so a valid parent gives zero, as Qt expects of a table model.
int OrderTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_orders.size());
}

int OrderTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

// Two keys, "draft" and "checkout-draft", share one label, so a label cannot be turned back into a
// single status.
const QHash<QString, QString> &statusLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("pending"), QStringLiteral("en attente de paiement")},
        {QStringLiteral("processing"), QStringLiteral("en cours")},
        {QStringLiteral("on-hold"), QStringLiteral("en attente")},
        {QStringLiteral("completed"), QStringLiteral("terminée")},
        {QStringLiteral("cancelled"), QStringLiteral("annulé")},
        {QStringLiteral("refunded"), QStringLiteral("remboursée")},
        {QStringLiteral("failed"), QStringLiteral("échouée")},
        {QStringLiteral("draft"), QStringLiteral("brouillon")},
        {QStringLiteral("checkout-draft"), QStringLiteral("brouillon")},
        {QStringLiteral("trash"), QStringLiteral("corbeille")},
    };
    return labels;
}

} // namespace

// A status that is not in the table is shown as its raw key, so an unknown one stays visible
// instead of giving an empty cell.
QString OrderTableModel::statusLabel(const QString &status)
{
    return statusLabels().value(status, status);
}

// The keys come from a QHash, so their order is not defined and callers must not rely on it.
QStringList OrderTableModel::statusKeys()
{
    return statusLabels().keys();
}

// Uses Order::formattedDate, as the Date column does, so the samples have the same format as the
// cells. 2026 is not a leap year, which gives 365 texts.
QStringList OrderTableModel::sampleDates()
{
    // Every day of a year at 23:59: every day and month name, two-digit days.
    QStringList dates;
    Order order;
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
        order.dateCreated = QDateTime(day, QTime(23, 59));
        dates.append(order.formattedDate());
    }
    return dates;
}

// The person comes first and the company is used only when both names are empty, the reverse of
// invoice_file::clientName.
QString OrderTableModel::nameOf(const Billing &billing)
{
    if (!billing.firstname.isEmpty() || !billing.lastname.isEmpty())
        return billing.firstname + QStringLiteral(" ") + billing.lastname;
    return billing.company;
}

// Compares the label, not the status key, so changing the text "annulé" in statusLabels requires
// the same change here. The result drives the red cell, the missing checkbox and the refusal to
// toggle.
bool OrderTableModel::isCancelled(const StoreOrder &order)
{
    return statusLabel(order.order.status) == QStringLiteral("annulé");
}

// An exact comparison, in which case and accents count.
bool OrderTableModel::isHighlightedPayment(const QString &title)
{
    return title == QStringLiteral("Paiement par Chèque") || title == QStringLiteral("Virement Bancaire");
}

QVariant OrderTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_orders.size())
        return {};
    const StoreOrder &storeOrder = m_orders.at(index.row());
    const Order &order = storeOrder.order;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ID:
            return QString::number(order.id);
        case Nom:
            return nameOf(order.billing);
        case Boutique:
            return storeOrder.boutique.displayName();
        case Statut:
            return statusLabel(order.status);
        case Date:
            return order.formattedDate();
        case Total:
            return order.total + QStringLiteral(" €");
        case Paiement:
            return order.payment_method_title;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (index.column() == Nom || index.column() == Boutique || index.column() == Paiement)
            return data(index, Qt::DisplayRole);
        return {};
    case Qt::BackgroundRole:
        if (index.column() == Statut && isCancelled(storeOrder))
            return QBrush(couleurs::rouge());
        if (index.column() == Paiement && isHighlightedPayment(order.payment_method_title))
            return QBrush(couleurs::orange());
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Total || index.column() == Facture)
            return int(Qt::AlignRight | Qt::AlignTop);
        return int(Qt::AlignLeft | Qt::AlignTop);
    case Qt::CheckStateRole:
        // For a cancelled order the empty value returned below makes the view draw no checkbox at
        // all, even if its key is in the selection.
        if (index.column() == Facture && !isCancelled(storeOrder))
            return m_selection.contains(storeOrder.id()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::UserRole:
        return storeOrder.id();
    default:
        return {};
    }
}

QVariant OrderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header gets nothing for any role, which suppresses the row numbers
    // QAbstractTableModel would supply.
    if (orientation != Qt::Horizontal)
        return {};
    static const char *const headers[] = {"ID",        "Nom et Prénom", "Boutique", "Statut", "Date de création",
                                          "Total (€)", "Paiement",      "Facture?"};
    if (role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(headers[section]);
    if (role == Qt::TextAlignmentRole)
        return int((section == Total || section == Facture ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && section == Facture)
        return QBrush(couleurs::rouge());
    return {};
}

Qt::ItemFlags OrderTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // The row is checked before at(), which requires an index within the list.
    if (index.column() == Facture && index.row() < m_orders.size() && !isCancelled(m_orders.at(index.row())))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// The value is ignored because the signal asks for a toggle of the row, not for a given state. The
// call to flags() also turns away invalid indexes, other columns and cancelled orders.
bool OrderTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Q_UNUSED(value);
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    emit toggleRequested(index.row());
    return true;
}
