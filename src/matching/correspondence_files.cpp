/*
 * Turns correspondence rows into a tab-separated file that renames Cogilog codes, and reports
 * codes given several new names. Rows become lines, isExportable picks those to write, and the
 * whole content is built in memory before the disk is touched. Conflicts do not block the file:
 * they travel in the result and go to the console. File and conflict search share the same filter
 * and the same cleaned field text, so a reported code reads as it does in the file. Separate
 * helpers group match rows by Cogilog id and turn shop ids into sorted names.
 */
#include "matching/correspondence_files.h"

#include "app/app_settings.h"
#include "platform/console.h"
#include "records/matches.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

struct KindTexts {
    // Carries its own line break; the lines are appended straight after it.
    const char *header;
    QString nothing;
    QString success;
    QString failure;
};

const KindTexts &textsFor(CorrespondanceKind kind)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const KindTexts products{
        "**Gestion\tRemplacer Code Produit\n",
        QStringLiteral(
            "ℹ️ Aucun code produit exportable. Les produits partagés restent gérés par le mapping interne."),
        QStringLiteral("✅ Fichier de correspondances produits généré avec succès : "),
        QStringLiteral("❌ Erreur lors de l'écriture du fichier de correspondances produits : ")};
    static const KindTexts clients{
        "**Gestion\tRemplacer Code Client\n",
        QStringLiteral(
            "ℹ️ Aucun code client exportable. Les clients partagés restent gérés par le mapping interne."),
        QStringLiteral("✅ Fichier généré : "), QStringLiteral("❌ Erreur lors de la génération du fichier : ")};
    return kind == CorrespondanceKind::Products ? products : clients;
}

// A code as one field of a tab-separated line.
QString fieldText(const QString &code)
{
    QString out = code;
    // Replaced one for one, so the length is kept: "A\tB" becomes "A B", and "\r\n" becomes two
    // blanks. A tab or line break left in would shift the columns or split the line.
    for (QChar &c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return out;
}

// Differs from comparing UTF-16 units above U+FFFF: U+1F600 begins with the unit D83D and would
// sort before U+FF01, while here it comes after.
bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

// Composed text first, then the text as given, so that the order is strict.
bool namesLess(const QString &a, const QString &b)
{
    const QString ca = a.normalized(QString::NormalizationForm_C);
    const QString cb = b.normalized(QString::NormalizationForm_C);
    if (ca != cb)
        return codePointLess(ca, cb);
    // Reached by equal names and by spellings such as "é" in one character or as "e" plus an
    // accent. Without this step those two would tie, and their order would depend on the input's.
    return codePointLess(a, b);
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

bool CorrespondanceLine::isExportable() const
{
    // A count of 0 or 1 passes, 2 holds the line back. The codes are compared as given, before
    // fieldText cleans them.
    return sharedStoreCount < 2 && !isIgnored && currentCode != targetCode;
}

QHash<QString, QStringList> conflictingTargets(const QList<CorrespondanceLine> &lines)
{
    QHash<QString, QStringList> targets;
    for (const CorrespondanceLine &line : lines) {
        if (!line.isExportable())
            continue;
        // Keyed by the cleaned code, with targets in the order first met and repeats counted once.
        // A to X, A to X, A to Y gives A: X, Y; with B to Z alone, B is dropped by the loop below.
        QStringList &known = targets[fieldText(line.currentCode)];
        const QString target = fieldText(line.targetCode);
        if (!known.contains(target))
            known.append(target);
    }
    // erase already returns the next entry, so the iterator advances by itself only when the entry
    // is kept.
    for (auto it = targets.begin(); it != targets.end();) {
        if (it.value().size() < 2)
            it = targets.erase(it);
        else
            ++it;
    }
    return targets;
}

QStringList conflictingCodes(const QList<CorrespondanceLine> &lines)
{
    const QHash<QString, QStringList> targets = conflictingTargets(lines);
    QStringList codes;
    // The hash has no order of its own, so the lines are walked again to list the codes by first
    // appearance. The export test matters for that order: a line left out of the file must not
    // place its code earlier.
    for (const CorrespondanceLine &line : lines) {
        const QString current = fieldText(line.currentCode);
        if (line.isExportable() && targets.contains(current) && !codes.contains(current))
            codes.append(current);
    }
    return codes;
}

QStringList otherTargetsOf(const QHash<QString, QStringList> &conflicts, const CorrespondanceLine &line)
{
    if (!line.isExportable())
        return {};
    // value gives a copy, empty for a code without conflict, so the caller's map is left intact.
    // With A: X, Y in the map, the line A to X gets Y.
    QStringList others = conflicts.value(fieldText(line.currentCode));
    others.removeAll(fieldText(line.targetCode));
    return others;
}

QString conflictingCodeNote(const QStringList &otherTargets)
{
    return QStringLiteral("⚠️ code Cogilog aussi visé par : ") + otherTargets.join(QStringLiteral(", "));
}

QString conflictingCodesMessage(const QStringList &codes)
{
    // fileWrittenWithConflictsMessage appends this text as it comes, so without conflicts it adds
    // nothing to the line count.
    if (codes.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString &code : codes)
        quoted.append(QStringLiteral("« ") + code + QStringLiteral(" »"));
    return QString::number(codes.size()) + QStringLiteral(" code(s) Cogilog visé(s) par plusieurs correspondances : ")
        + quoted.join(QStringLiteral(", "))
        + QStringLiteral(". Chaque correspondance y donne sa ligne dans le fichier : gardez-en une par code (« Ne pas "
                         "rapprocher » sur les autres) avant d'importer le fichier dans Cogilog.");
}

QString fileWrittenWithConflictsMessage(const CorrespondanceFileResult &result)
{
    return QStringLiteral("Fichier écrit avec ") + QString::number(result.lines) + QStringLiteral(" ligne(s). ")
        + conflictingCodesMessage(result.conflictingCodes);
}

QByteArray correspondanceFileContent(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines, int *written,
                                     QStringList *conflicting)
{
    // The header is there even when no line follows: callers must look at the count, not at the
    // size, to know whether there is something to export.
    QByteArray content(textsFor(kind).header);
    int count = 0;
    for (const CorrespondanceLine &line : lines) {
        if (!line.isExportable())
            continue;
        content += fieldText(line.currentCode).toUtf8();
        content += '\t';
        content += fieldText(line.targetCode).toUtf8();
        content += '\n';
        ++count;
    }
    if (written)
        *written = count;
    if (conflicting)
        *conflicting = conflictingCodes(lines);
    return content;
}

bool writeFileAtomically(const QString &folder, const QString &fileName, const QByteArray &content, QString *path,
                         QString *error)
{
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("dossier Documents introuvable");
        return false;
    }
    // A name, never a path: separators cannot lead the file out of the folder.
    QString name = fileName;
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            c = QLatin1Char('_');
    const QString target = QDir(folder).filePath(name);
    // Set before the write, so the caller knows the intended path on failure too.
    if (path)
        *path = target;
    // QSaveFile writes to a temporary file and puts it in place on commit; until then a file
    // already at the target keeps its content.
    QSaveFile file(target);
    bool ok = file.open(QIODevice::WriteOnly);
    // A short write counts as a failure, and the commit is then not attempted.
    ok = ok && file.write(content) == content.size();
    ok = ok && file.commit();
    if (!ok) {
        // Read before cancelWriting, which sets an error text of its own.
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return ok;
}

CorrespondanceFileResult writeCorrespondanceFile(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines,
                                                 const QString &folder, const QString &fileName)
{
    const KindTexts &texts = textsFor(kind);
    CorrespondanceFileResult result;
    int count = 0;
    const QByteArray content = correspondanceFileContent(kind, lines, &count, &result.conflictingCodes);
    // Leaves before any disk access: a file from an earlier export stays as it was, and the result
    // has no path.
    if (count == 0) {
        console::print(texts.nothing);
        result.status = CorrespondanceFileResult::Status::NothingToExport;
        return result;
    }
    if (!writeFileAtomically(folder, fileName, content, &result.path, &result.error)) {
        result.status = CorrespondanceFileResult::Status::WriteFailed;
        console::print(texts.failure + result.error);
        return result;
    }
    result.status = CorrespondanceFileResult::Status::Written;
    result.lines = count;
    console::print(texts.success + result.path);
    const QHash<QString, QStringList> targets = conflictingTargets(lines);
    // Follows the order of the codes, not the hash's. The codes are cleaned as the map's keys are,
    // so each lookup finds its targets. The two-argument arg fills both places in one pass, so a
    // code containing "%2" is not replaced again.
    for (const QString &code : result.conflictingCodes)
        console::print(QStringLiteral("⚠️ Code Cogilog « %1 » renommé vers plusieurs codes dans le fichier : %2")
                           .arg(code, targets.value(code).join(QStringLiteral(", "))));
    return result;
}

bool matchRowIsNotIgnored(const StoreMatchRow &row, const MatchExclusionTest &isIgnored)
{
    return !isIgnored(row.storeID, row.wooID, row.cogilogID);
}

QMap<qint64, QList<StoreMatchRow>> groupMatchRowsByCogilogID(const QList<StoreMatchRow> &rows)
{
    // Groups come out by ascending Cogilog id, and the rows of a group keep their given order.
    QMap<qint64, QList<StoreMatchRow>> groups;
    for (const StoreMatchRow &row : rows)
        groups[row.cogilogID].append(row);
    return groups;
}

QStringList storeIDsOfMatchRows(const QList<StoreMatchRow> &rows)
{
    // A shop with several rows in the group is listed once.
    QSet<QString> ids;
    for (const StoreMatchRow &row : rows)
        ids.insert(row.storeID);
    return sortedStringSet(ids);
}

QMap<qint64, QStringList> storeIDsByCogilogID(const QMap<qint64, QList<StoreMatchRow>> &groups)
{
    QMap<qint64, QStringList> out;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        out.insert(it.key(), storeIDsOfMatchRows(it.value()));
    return out;
}

QStringList storeNamesForStoreIDs(const QSet<QString> &storeIDs, const QList<WooStoreConfiguration> &shops)
{
    QStringList names;
    for (const QString &id : storeIDs)
        names.append(storeLabel(id, shops));
    // A set iterates in no fixed order, so the sort is what makes the list repeatable. Ids are
    // unique but labels may not be: two shops with the same label give it twice.
    std::sort(names.begin(), names.end(), namesLess);
    return names;
}

QStringList storeNamesForStoreIDArray(const QStringList &storeIDs, const QList<WooStoreConfiguration> &shops)
{
    return storeNamesForStoreIDs(QSet<QString>(storeIDs.begin(), storeIDs.end()), shops);
}

// Product and client rows carry the same fields for the file.
template <typename Row>
static CorrespondanceFileResult writeRowsFile(CorrespondanceKind kind, const QList<Row> &rows, const QString &fileName)
{
    // The row type selects the correspondanceLines overload. An empty Documents folder is not
    // tested here: writeFileAtomically refuses it and the result is WriteFailed.
    return writeCorrespondanceFile(kind, correspondanceLines(rows), documentsFolder(), fileName);
}

CorrespondanceFileResult writeProductCorrespondanceFile(const QList<ProductCorrespondanceRow> &rows,
                                                        const QString &fileName)
{
    return writeRowsFile(CorrespondanceKind::Products, rows, fileName);
}

CorrespondanceFileResult writeClientCorrespondanceFile(const QList<ClientCorrespondanceRow> &rows,
                                                       const QString &fileName)
{
    return writeRowsFile(CorrespondanceKind::Clients, rows, fileName);
}
