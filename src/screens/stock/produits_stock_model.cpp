/*
 * Serves products to a Qt table as name, stock and price while leaving the product list in load
 * order. Sorting builds a permutation of list positions in m_ordre, filtering copies the passing
 * positions to m_affiches, and a displayed row is looked up through m_affiches. New products,
 * search, family and sort changes rebuild these inside a model reset, whereas selection and locale
 * changes only signal the affected cells. Sorting must come before filtering, which reads its
 * result.
 */
#include "screens/stock/produits_stock_model.h"

#include "app/couleurs.h"

#include "screens/stock/stock_rules.h"

#include <algorithm>

QColor ProduitsStockModel::couleurSelection()
{
    return couleurs::orange();
}
QColor ProduitsStockModel::couleurStockBas()
{
    return couleurs::rouge();
}
QColor ProduitsStockModel::couleurFondDeListe()
{
    return couleurs::fondDeListe();
}

ProduitsStockModel::ProduitsStockModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_colonne(stock::colonneDesignation)
{ }

int ProduitsStockModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent, meaning a cell, gets zero.
    return parent.isValid() ? 0 : int(m_affiches.size());
}

int ProduitsStockModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ProduitsStockModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_affiches.size()))
        return {};
    // A row number is not a position in m_produits: m_affiches translates it first.
    const ProduitCogilog &p = m_produits.at(m_affiches[size_t(index.row())]);
    const bool selectionne = m_selection && *m_selection == p.id;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColonneNom:
            return p.nom;
        case ColonneStock:
            return QStringLiteral("Stock: %1").arg(p.stock);
        case ColonnePrix:
            return stock::formaterPrixDevise(p.prix, m_locale);
        }
        return {};
    case Qt::BackgroundRole:
        // An empty variant leaves the name cell's background to the view unless the product is
        // selected.
        if (index.column() == ColonneNom)
            return selectionne ? QVariant(couleurSelection()) : QVariant();
        // Zero and negative stock count as low: 0 gives the low-stock colour with white text, 1
        // gives the normal colours.
        if (index.column() == ColonneStock && p.stock < 1)
            return couleurStockBas();
        return couleurFondDeListe();
    case Qt::ForegroundRole:
        if (index.column() == ColonneStock && p.stock < 1)
            return couleurs::blanc();
        return couleurs::noir();
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case ColonneNom:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case ColonneStock:
            return int(Qt::AlignCenter);
        default:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
    case Qt::ToolTipRole:
        return index.column() == ColonneNom ? QVariant(p.nom) : QVariant();
    case ProduitIdRole:
        return p.id;
    case EstSelectionneRole:
        return selectionne;
    case StockBasRole:
        return p.stock < 1;
    default:
        return {};
    }
}

QVariant ProduitsStockModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= 3)
        return {};
    if (role == Qt::DisplayRole)
        return stock::colonnes().at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ProduitsStockModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are enabled but not selectable in Qt's sense; the highlighted product comes from
    // m_selection instead.
    return Qt::ItemIsEnabled;
}

// Touches no model state. Entry i of both key vectors belongs to product i, and that alignment
// must hold because the keys are later read by product position.
ProduitsStockModel::Prepares ProduitsStockModel::preparer(QList<ProduitCogilog> produits)
{
    Prepares prepares;
    prepares.minuscules.reserve(size_t(produits.size()));
    prepares.nfc.reserve(size_t(produits.size()));
    for (const ProduitCogilog &p : std::as_const(produits)) {
        prepares.minuscules.push_back(p.nom.toLower());
        prepares.nfc.push_back(p.nom.normalized(QString::NormalizationForm_C));
    }
    // Moved last, since the loop above still reads the list.
    prepares.produits = std::move(produits);
    return prepares;
}

void ProduitsStockModel::setProduits(const QList<ProduitCogilog> &produits)
{
    setProduits(preparer(produits));
}

void ProduitsStockModel::setProduits(Prepares prepares)
{
    beginResetModel();
    // The three containers are replaced together so positions stay aligned. Search, family, sort
    // choice and selected id survive the reload.
    m_produits = std::move(prepares.produits);
    m_minuscules = std::move(prepares.minuscules);
    m_nfc = std::move(prepares.nfc);
    trier();
    filtrer();
    endResetModel();
}

void ProduitsStockModel::setRecherche(const QString &text)
{
    // An unchanged value returns early, sparing attached views a reset, which would drop their
    // current index and selection.
    if (text == m_recherche)
        return;
    beginResetModel();
    m_recherche = text;
    m_rechercheMinuscule = text.toLower();
    filtrer();
    endResetModel();
}

void ProduitsStockModel::setFamille(qint64 idFamille)
{
    if (idFamille == m_famille)
        return;
    beginResetModel();
    m_famille = idFamille;
    filtrer();
    endResetModel();
}

void ProduitsStockModel::setTri(const QString &colonne, bool ascendant)
{
    if (colonne == m_colonne && ascendant == m_ascendant)
        return;
    beginResetModel();
    m_colonne = colonne;
    m_ascendant = ascendant;
    trier();
    filtrer();
    endResetModel();
}

void ProduitsStockModel::setSelection(const std::optional<qint64> &idProduit)
{
    // The old id is copied before being overwritten so that both rows get repainted. Going from
    // product 7 to product 9 signals the row of 7, then the row of 9; an id that is empty or
    // filtered out signals nothing.
    const std::optional<qint64> ancienne = m_selection;
    m_selection = idProduit;
    for (const std::optional<qint64> &id : {ancienne, m_selection}) {
        if (!id)
            continue;
        if (const std::optional<int> row = ligneDuProduit(*id))
            emit dataChanged(index(*row, 0), index(*row, 2));
    }
}

void ProduitsStockModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    // Only the price text depends on the locale. Without the check, an empty list would ask for
    // row -1.
    if (!m_affiches.empty())
        emit dataChanged(index(0, ColonnePrix), index(rowCount() - 1, ColonnePrix));
}

std::optional<ProduitCogilog> ProduitsStockModel::produitALaLigne(int row) const
{
    if (row < 0 || row >= int(m_affiches.size()))
        return std::nullopt;
    return m_produits.at(m_affiches[size_t(row)]);
}

// Scans the displayed rows in order, so the cost grows with their number, and the first match wins
// if an id occurs twice.
std::optional<int> ProduitsStockModel::ligneDuProduit(qint64 idProduit) const
{
    for (size_t row = 0; row < m_affiches.size(); ++row)
        if (m_produits.at(m_affiches[row]).id == idProduit)
            return int(row);
    return std::nullopt;
}

QList<ProduitCogilog> ProduitsStockModel::produitsAffiches() const
{
    QList<ProduitCogilog> list;
    list.reserve(qsizetype(m_affiches.size()));
    for (int i : m_affiches)
        list.append(m_produits.at(i));
    return list;
}

// Walks m_produits rather than m_ordre, so the result keeps load order whatever the sort column,
// unlike produitsAffiches.
QList<ProduitCogilog> ProduitsStockModel::produitsFiltres() const
{
    QList<ProduitCogilog> list;
    for (int i = 0; i < m_produits.size(); ++i)
        if (passe(i))
            list.append(m_produits.at(i));
    return list;
}

// Takes a position in m_produits, not a displayed row. Both conditions must hold, and family 0
// means no family restriction.
bool ProduitsStockModel::passe(int i) const
{
    if (!stock::passeRecherche(m_minuscules[size_t(i)], m_rechercheMinuscule))
        return false;
    return m_famille == 0 || m_produits.at(i).idfamille == m_famille;
}

void ProduitsStockModel::trier()
{
    // Restarting from load order makes ties independent of the previous sort.
    m_ordre.resize(size_t(m_produits.size()));
    for (size_t i = 0; i < m_ordre.size(); ++i)
        m_ordre[i] = int(i);
    const bool ascendant = m_ascendant;
    auto avant = [this, ascendant](int a, int b) {
        // Descending swaps the operands instead of negating the result, which would make equal
        // items each precede the other and break the strict ordering std::stable_sort requires.
        // With stocks 5, 2, 5 at positions 0, 1, 2, ascending gives 1, 0, 2 and descending gives
        // 0, 2, 1: the equal pair keeps load order both ways.
        const int x = ascendant ? a : b;
        const int y = ascendant ? b : a;
        if (m_colonne == stock::colonneStock)
            return m_produits.at(x).stock < m_produits.at(y).stock;
        if (m_colonne == stock::colonnePrix)
            return m_produits.at(x).prix < m_produits.at(y).prix;
        // Any column other than stock or price ends up here, sorted by the normalised name.
        return stock::comparerScalaires(m_nfc[size_t(x)], m_nfc[size_t(y)]) < 0;
    };
    std::stable_sort(m_ordre.begin(), m_ordre.end(), avant);
}

// Keeps the sequence of m_ordre: if that holds 1, 0, 2 and product 0 fails the filter, the rows
// become 1, 2. Callers wrap this in a model reset because the row count can change.
void ProduitsStockModel::filtrer()
{
    m_affiches.clear();
    for (int i : m_ordre)
        if (passe(i))
            m_affiches.push_back(i);
}
