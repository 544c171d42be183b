#pragma once

#include "store/database_manager.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct ClientCorrespondanceRow;
struct ProductCorrespondanceRow;

// What a code-replacement file writer did.
struct CorrespondanceFileResult {
    enum class Status {
        Written,         // the file holds the header and `lines` lines
        NothingToExport, // no exportable row: no file written, an older one untouched
        WriteFailed,     // the file could not be written: an older one untouched
    };
    Status status = Status::NothingToExport;
    int lines = 0; // lines after the header; 0 unless Written
    QString path;  // the file's path (also on failure, when known)
    QString error; // the failure's description
    // Current codes written with several different targets (see
    // conflictingTargets), in the order of the rows.
    QStringList conflictingCodes;

    bool written() const { return status == Status::Written; }
};

// One row as the writers see it: the fields that decide whether it is
// exported and what its line holds.
struct CorrespondanceLine {
    QString currentCode;
    QString targetCode;
    qsizetype sharedStoreCount = 0;
    bool isIgnored = false;

    // Fewer than two shops share it, it is not excluded and its codes differ.
    bool isExportable() const;
};

enum class CorrespondanceKind { Products, Clients };

// The writers' view of correspondence rows (product or client rows alike).
template <typename Row>
QList<CorrespondanceLine> correspondanceLines(const QList<Row> &rows)
{
    QList<CorrespondanceLine> lines;
    lines.reserve(rows.size());
    for (const Row &row : rows)
        lines.append({row.currentCode, row.targetCode, row.sharedStoreNames.size(), row.isIgnored});
    return lines;
}

// The current codes that exportable lines rename to two or more different
// targets (as the file writes them), each with its distinct targets in line
// order. Cogilog would rename such a code once: the operator keeps one match
// per code ("Ne pas rapprocher" on the others) before importing.
QHash<QString, QStringList> conflictingTargets(const QList<CorrespondanceLine> &lines);
// The same codes, in the order of the lines.
QStringList conflictingCodes(const QList<CorrespondanceLine> &lines);
// For one exportable line whose current code has several targets: the other
// targets of that code; empty otherwise.
QStringList otherTargetsOf(const QHash<QString, QStringList> &conflicts, const CorrespondanceLine &line);
// The row mark: "⚠️ code Cogilog aussi visé par : <targets>".
QString conflictingCodeNote(const QStringList &otherTargets);
// The screens' message on such codes: how many, which, and what to do.
QString conflictingCodesMessage(const QStringList &codes);
// After a file written with such codes: its line count, then that message.
QString fileWrittenWithConflictsMessage(const CorrespondanceFileResult &result);

// The file's bytes: header, then one "current\ttarget" line for every
// exportable line, in order (a code with several targets gives several
// lines), LF endings. Tabs and line breaks inside a code become blanks.
QByteArray correspondanceFileContent(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines, int *written,
                                     QStringList *conflicting = nullptr);

// Writes `content` as `fileName` in `folder`, atomically (an older file is
// replaced whole or left as it was). The name stays a name: separators become
// "_". False with the error's description on failure; `path` is the file's.
bool writeFileAtomically(const QString &folder, const QString &fileName, const QByteArray &content, QString *path,
                         QString *error);

// Writes the file of the given kind into the given folder, atomically.
CorrespondanceFileResult writeCorrespondanceFile(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines,
                                                 const QString &folder, const QString &fileName);

// The two writers of the matching screens: the file goes into Documents.
CorrespondanceFileResult writeProductCorrespondanceFile(const QList<ProductCorrespondanceRow> &rows,
                                                        const QString &fileName);
CorrespondanceFileResult writeClientCorrespondanceFile(const QList<ClientCorrespondanceRow> &rows,
                                                       const QString &fileName);

// Shared-store names: the shops whose non-excluded matches point to one
// Cogilog record.
using MatchExclusionTest = std::function<bool(const QString &storeID, qint64 wooID, qint64 cogilogID)>;
bool matchRowIsNotIgnored(const StoreMatchRow &row, const MatchExclusionTest &isIgnored);
QMap<qint64, QList<StoreMatchRow>> groupMatchRowsByCogilogID(const QList<StoreMatchRow> &rows);
QStringList storeIDsOfMatchRows(const QList<StoreMatchRow> &rows);
QMap<qint64, QStringList> storeIDsByCogilogID(const QMap<qint64, QList<StoreMatchRow>> &groups);
QStringList storeNamesForStoreIDs(const QSet<QString> &storeIDs, const QList<WooStoreConfiguration> &shops);
QStringList storeNamesForStoreIDArray(const QStringList &storeIDs, const QList<WooStoreConfiguration> &shops);
