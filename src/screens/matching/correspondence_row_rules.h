#pragma once

// The rules the correspondence rows of both kinds (products and clients)
// follow: their status, which rows are shared, excluded or exportable, and
// the result message of a load. Row is ProductCorrespondanceRow or
// ClientCorrespondanceRow.

#include "matching/correspondence_files.h"

#include <QLatin1Char>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// The status of a row, in the order the rules are tried.
enum class CorrespondenceRowStatus { Ignored, Shared, AlreadyApplied, ToExport };

// Two or more shops sell the record of the row.
template <typename Row>
bool isSharedCorrespondenceRow(const Row &row)
{
    return row.sharedStoreNames.size() >= 2;
}

// Neither shared nor excluded, and its code still to change.
template <typename Row>
bool isExportableCorrespondenceRow(const Row &row)
{
    return !isSharedCorrespondenceRow(row) && !row.isIgnored && row.currentCode != row.targetCode;
}

template <typename Row>
CorrespondenceRowStatus correspondenceRowStatus(const Row &row)
{
    if (row.isIgnored)
        return CorrespondenceRowStatus::Ignored;
    if (isSharedCorrespondenceRow(row))
        return CorrespondenceRowStatus::Shared;
    if (row.currentCode == row.targetCode)
        return CorrespondenceRowStatus::AlreadyApplied;
    return CorrespondenceRowStatus::ToExport;
}

template <typename Row, typename Keep>
QList<Row> correspondenceRowsWhere(const QList<Row> &rows, Keep keep)
{
    QList<Row> kept;
    for (const Row &row : rows)
        if (keep(row))
            kept.append(row);
    return kept;
}

template <typename Row>
qsizetype sharedCorrespondenceCount(const QList<Row> &rows)
{
    return std::count_if(rows.begin(), rows.end(), isSharedCorrespondenceRow<Row>);
}

template <typename Row>
qsizetype ignoredCorrespondenceCount(const QList<Row> &rows)
{
    return std::count_if(rows.begin(), rows.end(), [](const Row &row) { return row.isIgnored; });
}

// The result message of a load: the shared, excluded and conflicting parts
// when there are rows, else the matched records against the shops' records.
// counted is "produit(s)" or "client(s)", all "produits" or "clients".
template <typename Row>
QString correspondenceResultMessage(const QList<Row> &rows, qint64 matched, qint64 total, const QString &counted,
                                    const QString &all)
{
    if (!rows.isEmpty()) {
        QStringList parts;
        if (const qsizetype shared = sharedCorrespondenceCount(rows); shared > 0)
            parts.append(QString::number(shared) + QLatin1Char(' ') + counted
                         + QStringLiteral(" partagé(s) seront exclus du fichier de correspondance."));
        if (const qsizetype ignored = ignoredCorrespondenceCount(rows); ignored > 0)
            parts.append(
                QString::number(ignored) + QLatin1Char(' ') + counted
                + QStringLiteral(" marqués « Ne pas rapprocher » seront exclus du fichier de correspondance."));
        if (const QString conflicts = conflictingCodesMessage(conflictingCodes(correspondanceLines(rows)));
            !conflicts.isEmpty())
            parts.append(conflicts);
        return parts.join(QLatin1Char(' '));
    }
    if (matched >= total)
        return matched <= 0 ? QStringLiteral("Aucune correspondance trouvée")
                            : QStringLiteral("Tous les ") + all
                + QStringLiteral(" rapprochés automatiquement sont déjà alignés dans Cogilog.");
    return QStringLiteral("Rapprochement partiel : ") + QString::number(matched) + QLatin1Char(' ') + counted
        + QStringLiteral(" ont déjà un code aligné dans Cogilog, ") + QString::number(total - matched)
        + QStringLiteral(" restent sans correspondance automatique.");
}
