#pragma once

// The rows of the client correspondences card and the texts derived from
// them: status badges, row lines, and the counts and messages of the card.

#include "records/matches.h"
#include "records/store_configuration.h"
#include "screens/matching/correspondence_row_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The status of a client row, in the order the rules are tried.
using ClientRowStatus = CorrespondenceRowStatus;

ClientRowStatus clientRowStatus(const ClientCorrespondanceRow &row);
// "Ignoré", "Client partagé", "Déjà appliqué", "À exporter".
QString clientRowBadge(const ClientCorrespondanceRow &row);
// The row's caption line: the exclusion note, the shops sharing the client,
// or "Code cible : <code>".
QString clientRowStatusLine(const ClientCorrespondanceRow &row);
// Whether the status line is shown in orange (excluded or shared rows).
bool clientRowStatusLineIsWarning(const ClientCorrespondanceRow &row);
QString clientRowWooLine(const ClientCorrespondanceRow &row);
QString clientRowCogilogLine(const ClientCorrespondanceRow &row);
// "Réinclure" for an excluded row, "Ne pas rapprocher" otherwise.
QString clientIgnoreButtonLabel(const ClientCorrespondanceRow &row);

// The rows of the list, one per correspondence, with the texts a row shows.
class ClientCorrespondancesModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        StoreLineRole = Qt::UserRole + 1, // "Boutique : <label>", empty with one target shop
        WooLineRole,
        CogilogLineRole,
        StatusLineRole,
        StatusWarningRole, // bool: the status line in orange
        BadgeRole,
        ButtonLabelRole,
        IgnoredRole,
        RowIDRole,
        ConflictRole, // bool: its current code is renamed to other targets too
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<ClientCorrespondanceRow> &rows, bool showStore, const QList<WooStoreConfiguration> &shops);
    const QList<ClientCorrespondanceRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ClientCorrespondanceRow> m_rows;
    QHash<QString, QStringList> m_conflicts;
    bool m_showStore = false;
    QList<WooStoreConfiguration> m_shops;
};

bool isExportableClientRow(const ClientCorrespondanceRow &row);
QList<ClientCorrespondanceRow> clientExportableRows(const QList<ClientCorrespondanceRow> &rows);
QList<ClientCorrespondanceRow> clientSharedRows(const QList<ClientCorrespondanceRow> &rows);
QList<ClientCorrespondanceRow> clientIgnoredRows(const QList<ClientCorrespondanceRow> &rows);
// Why no row was written: the shared and excluded rows shown, if any.
QString clientNoExportableRowsMessage(const QList<ClientCorrespondanceRow> &rows);
