/*
 * Turns product correspondence rows into the French texts, tones and roles shown on the card. The
 * free functions depend on nothing but the rows they are given, and leave classification, counting
 * and filtering to the rules in correspondence_row_rules.h. The model keeps a copy of the rows;
 * setRows() also prepares what depends on the whole list or on the shops, namely the code
 * conflicts and the shop labels. data() then composes each line on request from those three, which
 * must always be replaced together.
 */
#include "screens/matching/product_correspondances_model.h"

#include "matching/correspondence_files.h"
#include "screens/matching/correspondence_row_rules.h"

#include <algorithm>

// The badge follows this shared classification, whereas the status line and its tone test the
// row's fields themselves; a change to the shared rules has to be carried over to them.
ProductRowStatus productRowStatus(const ProductCorrespondanceRow &row)
{
    return correspondenceRowStatus(row);
}

QString productRowBadge(const ProductCorrespondanceRow &row)
{
    // With no default case, a compiler that checks switches can point out a newly added status.
    switch (productRowStatus(row)) {
    case ProductRowStatus::Ignored:
        return QStringLiteral("Ignoré");
    case ProductRowStatus::Shared:
        return QStringLiteral("Produit partagé");
    case ProductRowStatus::AlreadyApplied:
        return QStringLiteral("Déjà appliqué");
    case ProductRowStatus::ToExport:
        break;
    }
    return QStringLiteral("À exporter");
}

QString productIgnoreButtonLabel(const ProductCorrespondanceRow &row)
{
    return row.isIgnored ? QStringLiteral("Réinclure") : QStringLiteral("Ne pas rapprocher");
}

QString productRowWooLine(const ProductCorrespondanceRow &row)
{
    return QStringLiteral("🛍️ WooCommerce: ") + row.wooNom;
}

QString productRowCogilogLine(const ProductCorrespondanceRow &row)
{
    QString line = QStringLiteral("🏢 Cogilog: ") + row.cogilogNom;
    // A row without a current code shows the name alone; name "Tasse" with code "T12" ends in
    // "Tasse (code T12)".
    if (!row.currentCode.isEmpty())
        line += QStringLiteral(" (code ") + row.currentCode + QLatin1Char(')');
    return line;
}

QString productRowStatusLine(const ProductCorrespondanceRow &row)
{
    // Exclusion comes first, so an ignored row that is also shared shows the exclusion notice.
    if (row.isIgnored)
        return QStringLiteral("Correspondance ignorée : elle sera exclue du fichier d'import et du mapping interne.");
    // Sharing takes at least two shop names: a single name falls through to the target code.
    if (row.sharedStoreNames.size() >= 2)
        return QStringLiteral("Produit partagé entre : ") + row.sharedStoreNames.join(QStringLiteral(", "));
    return QStringLiteral("Code cible : ") + row.targetCode;
}

CardTone productRowStatusTone(const ProductCorrespondanceRow &row)
{
    // Uses the same two tests as productRowStatusLine(), so that the orange tone goes with the
    // exclusion and sharing texts. The model adds a third case, for conflicting codes.
    return row.isIgnored || row.sharedStoreNames.size() >= 2 ? CardTone::Orange : CardTone::Secondary;
}

bool isExportableProductRow(const ProductCorrespondanceRow &row)
{
    return isExportableCorrespondenceRow(row);
}

bool isSharedProductRow(const ProductCorrespondanceRow &row)
{
    return isSharedCorrespondenceRow(row);
}

namespace {

qsizetype sharedCount(const QList<ProductCorrespondanceRow> &rows)
{
    return sharedCorrespondenceCount(rows);
}

qsizetype ignoredCount(const QList<ProductCorrespondanceRow> &rows)
{
    return ignoredCorrespondenceCount(rows);
}

} // namespace

QList<ProductCorrespondanceRow> importViewProduitsExportableRows(const QList<ProductCorrespondanceRow> &rows)
{
    return correspondenceRowsWhere(rows, isExportableProductRow);
}

QList<ProductCorrespondanceRow> importViewProduitsSharedRows(const QList<ProductCorrespondanceRow> &rows)
{
    return correspondenceRowsWhere(rows, isSharedProductRow);
}

QList<ProductCorrespondanceRow> importViewProduitsIgnoredRows(const QList<ProductCorrespondanceRow> &rows)
{
    // The flag is read directly, so rows are kept here even when they are shared as well.
    return correspondenceRowsWhere(rows, [](const ProductCorrespondanceRow &r) { return r.isIgnored; });
}

QString productMatchingResultMessage(const QList<ProductCorrespondanceRow> &rows, qint64 matched, qint64 products)
{
    // Only the nouns are specific to products; the sentence itself is built by the shared rule.
    return correspondenceResultMessage(rows, matched, products, QStringLiteral("produit(s)"),
                                       QStringLiteral("produits"));
}

QStringList productConflictingCodes(const QList<ProductCorrespondanceRow> &rows)
{
    return conflictingCodes(correspondanceLines(rows));
}

// Meant for a list with no exportable row; it does not check this itself. Ignored rows are tested
// first, then shared ones, and the last text serves when both counts are zero.
QString productNoExportableRowsMessage(const QList<ProductCorrespondanceRow> &rows)
{
    const qsizetype s = sharedCount(rows);
    const qsizetype i = ignoredCount(rows);
    if (i > 0) {
        QStringList reasons;
        // With one shared and two ignored products, both reasons are joined by " et "; with
        // ignored products alone, the second stands by itself.
        if (s > 0)
            reasons.append(QStringLiteral("des produits partagés"));
        reasons.append(QStringLiteral("des produits marqués « Ne pas rapprocher »"));
        return QStringLiteral("Aucune ligne exportable : ") + reasons.join(QStringLiteral(" et "))
            + QStringLiteral(" sont exclus du fichier. Les produits partagés restent gérés par le mapping interne "
                             "SQLite lors de la facturation.");
    }
    if (s > 0)
        return QStringLiteral("Aucun fichier à générer : tous les produits restants sont partagés entre plusieurs "
                              "boutiques. Ils resteront gérés par le mapping interne SQLite lors de la facturation.");
    return QStringLiteral("Tous les produits rapprochés automatiquement sont déjà alignés dans Cogilog.");
}

QStringList sharedProductsWarning(const QList<ProductCorrespondanceRow> &rows)
{
    // The reason is always the first entry, so the result has one or two texts and is never empty.
    QStringList texts{productNoExportableRowsMessage(rows)};
    if (sharedCount(rows) > 0)
        texts.append(QStringLiteral("Sur les produits indiqués 'Produit partagé' vérifiez si le rapprochement est "
                                    "opportun. Si ce n'est pas le cas, cliquez sur le bouton 'Ne pas rapprocher', "
                                    "Tavelin conservera vos souhaits"));
    return texts;
}

QString productCorrespondancesHeaderText(const QList<ProductCorrespondanceRow> &rows)
{
    return QString::number(rows.size()) + QStringLiteral(" produit(s) à mettre à jour");
}

QString productSharedBadgeText(const QList<ProductCorrespondanceRow> &rows)
{
    const qsizetype s = sharedCount(rows);
    // An empty text, rather than "0 partagé(s)", tells the caller that there is no badge to show.
    return s > 0 ? QString::number(s) + QStringLiteral(" partagé(s)") : QString();
}

QString productIgnoredNote(const QList<ProductCorrespondanceRow> &rows)
{
    const qsizetype k = ignoredCount(rows);
    return k > 0 ? QString::number(k) + QStringLiteral(" produit(s) ignoré(s) seront exclus du fichier d'import.")
                 : QString();
}

int productCorrespondancesListHeight(qsizetype rowCount)
{
    // The cap is applied before narrowing to int, so a long list cannot overflow the result. Three
    // rows give 288; four would need 384 and get 360.
    return int(std::min<qsizetype>(96 * rowCount, 360));
}

// ---------------------------------------------------------------------------

ProductCorrespondancesModel::ProductCorrespondancesModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void ProductCorrespondancesModel::setRows(const QList<ProductCorrespondanceRow> &rows, bool showStore,
                                          const QList<WooStoreConfiguration> &stores)
{
    // Everything data() reads changes between the begin and end calls, so attached views drop
    // their old indexes and never see new rows with old conflicts or labels.
    beginResetModel();
    m_rows = rows;
    // Whether a code conflicts depends on the other rows, so this is worked out once over the
    // whole list and only looked up per row.
    m_conflicts = conflictingTargets(correspondanceLines(rows));
    m_showStore = showStore;
    // Cleared even when shops are not shown, so no label of the previous rows remains. When
    // filled, the entries run parallel to m_rows; the shop list itself is not kept.
    m_storeLabels.clear();
    if (showStore) {
        m_storeLabels.reserve(rows.size());
        for (const ProductCorrespondanceRow &row : rows)
            m_storeLabels.append(row.storeName(stores));
    }
    endResetModel();
}

int ProductCorrespondancesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent gives zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProductCorrespondancesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ProductCorrespondanceRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case WooLineRole:
        return productRowWooLine(row);
    case StoreLineRole:
        return m_showStore ? QStringLiteral("Boutique : ") + m_storeLabels.value(index.row()) : QString();
    case CogilogLineRole:
        return productRowCogilogLine(row);
    case StatusLineRole: {
        // The lookup takes a line, not a row, hence the list of one. first() requires
        // correspondanceLines() to return a line for whichever row is asked for, ignored ones
        // included.
        const QStringList others = otherTargetsOf(m_conflicts, correspondanceLines(QList{row}).first());
        return others.isEmpty() ? productRowStatusLine(row)
                                : productRowStatusLine(row) + QStringLiteral(" — ") + conflictingCodeNote(others);
    }
    case StatusToneRole:
        // A conflict turns the line orange even where the row alone would be secondary. Going
        // through ConflictRole keeps the tone and the flag in agreement.
        return int(data(index, ConflictRole).toBool() ? CardTone::Orange : productRowStatusTone(row));
    case ConflictRole:
        return !otherTargetsOf(m_conflicts, correspondanceLines(QList{row}).first()).isEmpty();
    case BadgeRole:
        return productRowBadge(row);
    case ButtonLabelRole:
        return productIgnoreButtonLabel(row);
    case ButtonToneRole:
        // Follows the same flag as the button's label: blue to take the row back in, red to
        // exclude it.
        return int(row.isIgnored ? CardTone::Blue : CardTone::Red);
    case IgnoredRole:
        return row.isIgnored;
    case RowIDRole:
        return row.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductCorrespondancesModel::roleNames() const
{
    // This map replaces the base class's, so standard roles such as Qt::DisplayRole have no name
    // here.
    return {{StoreLineRole, "storeLine"},     {WooLineRole, "wooLine"},
            {CogilogLineRole, "cogilogLine"}, {StatusLineRole, "statusLine"},
            {StatusToneRole, "statusTone"},   {BadgeRole, "badge"},
            {ButtonLabelRole, "buttonLabel"}, {ButtonToneRole, "buttonTone"},
            {IgnoredRole, "ignored"},         {RowIDRole, "rowID"},
            {ConflictRole, "conflict"}};
}
