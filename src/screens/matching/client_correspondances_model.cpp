/*
 * Turns client correspondence rows into the texts, flags and filtered lists of the card. setRows
 * swaps in a whole new list and works out the conflicting codes once, over all its rows; data then
 * answers for one row from the free functions above it and from that stored table. Those functions
 * see a single row, so the conflict note is added in data and not in clientRowStatusLine. Status
 * and export tests come from the shared row rules, which keeps the "À exporter" badge and the
 * exportable list on the same conditions.
 */
#include "screens/matching/client_correspondances_model.h"

#include "matching/correspondence_files.h"

// ---------------------------------------------------------------------------
// Row texts

ClientRowStatus clientRowStatus(const ClientCorrespondanceRow &row)
{
    return correspondenceRowStatus(row);
}

// ToExport leaves the switch by break so that the last return covers it and the function has a
// value on every path.
QString clientRowBadge(const ClientCorrespondanceRow &row)
{
    switch (clientRowStatus(row)) {
    case ClientRowStatus::Ignored:
        return QStringLiteral("Ignoré");
    case ClientRowStatus::Shared:
        return QStringLiteral("Client partagé");
    case ClientRowStatus::AlreadyApplied:
        return QStringLiteral("Déjà appliqué");
    case ClientRowStatus::ToExport:
        break;
    }
    return QStringLiteral("À exporter");
}

// The tests follow the order of the status rules: a row both ignored and shared shows the
// exclusion note. With sharedStoreNames {"A", "B"} the line reads "Client partagé entre : A, B";
// with a single name it falls through to the target code, whether or not that code is already
// applied.
QString clientRowStatusLine(const ClientCorrespondanceRow &row)
{
    if (row.isIgnored)
        return QStringLiteral("Correspondance ignorée : elle sera exclue du fichier d'import et du mapping interne.");
    if (row.sharedStoreNames.size() >= 2)
        return QStringLiteral("Client partagé entre : ") + row.sharedStoreNames.join(QStringLiteral(", "));
    return QStringLiteral("Code cible : ") + row.targetCode;
}

// Must keep the same two conditions as clientRowStatusLine, or the colour and the text would
// disagree. Conflicts are not known here; StatusWarningRole adds them.
bool clientRowStatusLineIsWarning(const ClientCorrespondanceRow &row)
{
    return row.isIgnored || row.sharedStoreNames.size() >= 2;
}

QString clientRowWooLine(const ClientCorrespondanceRow &row)
{
    return QStringLiteral("🛍️ WooCommerce: ") + row.wooNom + QStringLiteral(" (") + row.wooEmail
        + QLatin1Char(')');
}

QString clientRowCogilogLine(const ClientCorrespondanceRow &row)
{
    return QStringLiteral("🏢 Cogilog: ") + row.cogilogNom + QStringLiteral(" (") + row.cogilogEmail + QLatin1Char(')');
}

QString clientIgnoreButtonLabel(const ClientCorrespondanceRow &row)
{
    return row.isIgnored ? QStringLiteral("Réinclure") : QStringLiteral("Ne pas rapprocher");
}

void ClientCorrespondancesModel::setRows(const QList<ClientCorrespondanceRow> &rows, bool showStore,
                                         const QList<WooStoreConfiguration> &shops)
{
    beginResetModel();
    m_rows = rows;
    // A conflict involves several rows, so it is computed from the full list. It has to be stored
    // before endResetModel, because views read the rows again from then on.
    m_conflicts = conflictingTargets(correspondanceLines(rows));
    m_showStore = showStore;
    m_shops = shops;
    endResetModel();
}

int ClientCorrespondancesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ClientCorrespondancesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ClientCorrespondanceRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case WooLineRole:
        return clientRowWooLine(row);
    case StoreLineRole:
        return m_showStore ? QStringLiteral("Boutique : ") + row.storeName(m_shops) : QString();
    case CogilogLineRole:
        return clientRowCogilogLine(row);
    case StatusLineRole: {
        // The helper takes a list, so the row is wrapped in one and its single line taken back
        // out; first() needs that list not to be empty.
        const QStringList others = otherTargetsOf(m_conflicts, correspondanceLines(QList{row}).first());
        return others.isEmpty() ? clientRowStatusLine(row)
                                : clientRowStatusLine(row) + QStringLiteral(" — ") + conflictingCodeNote(others);
    }
    case StatusWarningRole:
        // Asks for ConflictRole again so that a row carrying the conflict note is orange even when
        // it is neither ignored nor shared.
        return clientRowStatusLineIsWarning(row) || data(index, ConflictRole).toBool();
    case ConflictRole:
        return !otherTargetsOf(m_conflicts, correspondanceLines(QList{row}).first()).isEmpty();
    case BadgeRole:
        return clientRowBadge(row);
    case ButtonLabelRole:
        return clientIgnoreButtonLabel(row);
    case IgnoredRole:
        return row.isIgnored;
    case RowIDRole:
        return row.id();
    default:
        return {};
    }
}

// This map replaces the base class names instead of extending them: a role missing here, such as
// Qt::DisplayRole, cannot be reached by name.
QHash<int, QByteArray> ClientCorrespondancesModel::roleNames() const
{
    return {{StoreLineRole, "storeLine"},
            {WooLineRole, "wooLine"},
            {CogilogLineRole, "cogilogLine"},
            {StatusLineRole, "statusLine"},
            {StatusWarningRole, "statusWarning"},
            {BadgeRole, "badge"},
            {ButtonLabelRole, "buttonLabel"},
            {IgnoredRole, "ignored"},
            {RowIDRole, "rowID"},
            {ConflictRole, "conflict"}};
}

// ---------------------------------------------------------------------------
// Derived lists

bool isExportableClientRow(const ClientCorrespondanceRow &row)
{
    return isExportableCorrespondenceRow(row);
}

QList<ClientCorrespondanceRow> clientExportableRows(const QList<ClientCorrespondanceRow> &rows)
{
    return correspondenceRowsWhere(rows, isExportableClientRow);
}

// Ignored rows are not filtered out, so a row that is both shared and ignored is in this list and
// in clientIgnoredRows.
QList<ClientCorrespondanceRow> clientSharedRows(const QList<ClientCorrespondanceRow> &rows)
{
    return correspondenceRowsWhere(rows, isSharedCorrespondenceRow<ClientCorrespondanceRow>);
}

QList<ClientCorrespondanceRow> clientIgnoredRows(const QList<ClientCorrespondanceRow> &rows)
{
    return correspondenceRowsWhere(rows, [](const ClientCorrespondanceRow &row) { return row.isIgnored; });
}

// Rows that are neither shared nor ignored are taken as already aligned, so callers should use
// this when nothing is exportable. A single row both shared and ignored yields both parts, joined
// by " et "; an empty list yields the "déjà alignés" message.
QString clientNoExportableRowsMessage(const QList<ClientCorrespondanceRow> &rows)
{
    const bool shared = !clientSharedRows(rows).isEmpty();
    const bool ignored = !clientIgnoredRows(rows).isEmpty();
    if (!shared && !ignored)
        return QStringLiteral("Tous les clients rapprochés automatiquement sont déjà alignés dans Cogilog.");
    QStringList parts;
    if (shared)
        parts.append(QStringLiteral("des clients partagés"));
    if (ignored)
        parts.append(QStringLiteral("des clients marqués « Ne pas rapprocher »"));
    return QStringLiteral("Aucune ligne exportable : ") + parts.join(QStringLiteral(" et "))
        + QStringLiteral(" sont exclus du fichier.");
}
