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
    const char *header;
    QString nothing;
    QString success;
    QString failure;
};

const KindTexts &textsFor(CorrespondanceKind kind)
{
    static const KindTexts products{
        "**Gestion\tRemplacer Code Produit\n",
        QStringLiteral("ℹ️ Aucun code produit exportable. Les produits partagés restent gérés par le mapping interne."),
        QStringLiteral("✅ Fichier de correspondances produits généré avec succès : "),
        QStringLiteral("❌ Erreur lors de l'écriture du fichier de correspondances produits : ")};
    static const KindTexts clients{
        "**Gestion\tRemplacer Code Client\n",
        QStringLiteral("ℹ️ Aucun code client exportable. Les clients partagés restent gérés par le mapping interne."),
        QStringLiteral("✅ Fichier généré : "), QStringLiteral("❌ Erreur lors de la génération du fichier : ")};
    return kind == CorrespondanceKind::Products ? products : clients;
}

// A code as one field of a tab-separated line.
QString fieldText(const QString &code)
{
    QString out = code;
    for (QChar &c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return out;
}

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
    return codePointLess(a, b);
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

bool CorrespondanceLine::isExportable() const
{
    return sharedStoreCount < 2 && !isIgnored && currentCode != targetCode;
}

QByteArray correspondanceFileContent(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines, int *written,
                                     QStringList *conflictingCodes)
{
    // Cogilog finds the record to rename by its current code: one code with
    // two different targets would be renamed twice, so neither line is kept.
    QHash<QString, QSet<QString>> targetsByCode;
    for (const CorrespondanceLine &line : lines)
        if (line.isExportable())
            targetsByCode[fieldText(line.currentCode)].insert(fieldText(line.targetCode));

    QByteArray content(textsFor(kind).header);
    QSet<QString> emitted;
    QStringList conflicts;
    int count = 0;
    for (const CorrespondanceLine &line : lines) {
        if (!line.isExportable())
            continue;
        const QString current = fieldText(line.currentCode);
        if (targetsByCode.value(current).size() > 1) {
            if (!conflicts.contains(current))
                conflicts.append(current);
            continue;
        }
        if (emitted.contains(current))
            continue; // the same rename handed over twice
        emitted.insert(current);
        content += current.toUtf8();
        content += '\t';
        content += fieldText(line.targetCode).toUtf8();
        content += '\n';
        ++count;
    }
    if (written)
        *written = count;
    if (conflictingCodes)
        *conflictingCodes = conflicts;
    return content;
}

CorrespondanceFileResult writeCorrespondanceFile(CorrespondanceKind kind, const QList<CorrespondanceLine> &lines,
                                                 const QString &folder, const QString &fileName)
{
    const KindTexts &texts = textsFor(kind);
    CorrespondanceFileResult result;
    int count = 0;
    QStringList conflicts;
    const QByteArray content = correspondanceFileContent(kind, lines, &count, &conflicts);
    for (const QString &code : conflicts)
        console::print(QStringLiteral("⚠️ Code Cogilog « %1 » visé par plusieurs correspondances différentes : lignes "
                                      "non exportées.")
                           .arg(fieldText(code)));
    if (count == 0) {
        console::print(texts.nothing);
        result.status = CorrespondanceFileResult::Status::NothingToExport;
        return result;
    }
    if (folder.isEmpty()) {
        result.status = CorrespondanceFileResult::Status::WriteFailed;
        result.error = QStringLiteral("dossier Documents introuvable");
        console::print(texts.failure + result.error);
        return result;
    }
    // A name, never a path: separators cannot lead the file out of the folder.
    QString name = fileName;
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            c = QLatin1Char('_');
    result.path = QDir(folder).filePath(name);
    QSaveFile file(result.path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(content) == content.size();
    ok = ok && file.commit();
    if (!ok) {
        result.status = CorrespondanceFileResult::Status::WriteFailed;
        result.error = file.errorString();
        file.cancelWriting();
        console::print(texts.failure + result.error);
        return result;
    }
    result.status = CorrespondanceFileResult::Status::Written;
    result.lines = count;
    console::print(texts.success + result.path);
    return result;
}

bool matchRowIsNotIgnored(const StoreMatchRow &row, const MatchExclusionTest &isIgnored)
{
    return !isIgnored(row.storeID, row.wooID, row.cogilogID);
}

QMap<qint64, QList<StoreMatchRow>> groupMatchRowsByCogilogID(const QList<StoreMatchRow> &rows)
{
    QMap<qint64, QList<StoreMatchRow>> groups;
    for (const StoreMatchRow &row : rows)
        groups[row.cogilogID].append(row);
    return groups;
}

QStringList storeIDsOfMatchRows(const QList<StoreMatchRow> &rows)
{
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
    std::sort(names.begin(), names.end(), namesLess);
    return names;
}

QStringList storeNamesForStoreIDArray(const QStringList &storeIDs, const QList<WooStoreConfiguration> &shops)
{
    return storeNamesForStoreIDs(QSet<QString>(storeIDs.begin(), storeIDs.end()), shops);
}

// Product and client rows carry the same fields for the file.
template<typename Row>
static CorrespondanceFileResult writeRowsFile(CorrespondanceKind kind, const QList<Row> &rows, const QString &fileName)
{
    QList<CorrespondanceLine> lines;
    lines.reserve(rows.size());
    for (const Row &row : rows)
        lines.append({row.currentCode, row.targetCode, row.sharedStoreNames.size(), row.isIgnored});
    return writeCorrespondanceFile(kind, lines, documentsFolder(), fileName);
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
