#pragma once

#include "matching/database_manager.h"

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
    int lines = 0;    // lines after the header; 0 unless Written
    QString path;     // the file's path (also on failure, when known)
    QString error;    // the failure's description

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

// The file's bytes for the exportable lines: header, one "current\ttarget" line
// each, LF endings. Tabs and line breaks inside a code become blanks. A current
// code that several exportable lines would rename to different targets is left
// out of the file (each such code is returned in conflictingCodes).
QByteArray correspondanceFileContent(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines, int *written,
                                     QStringList *conflictingCodes = nullptr);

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
