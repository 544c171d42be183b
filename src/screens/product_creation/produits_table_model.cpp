/*
 * Presents the loaded shop products as an editable table that keeps no product data of its own,
 * only a row count; cell values are read from the screen, or from its NetworkManager, when a view
 * asks for them. Edits go the other way, from setData to the screen's setters, without a
 * dataChanged from here: the views are refreshed by the change signals connected in the
 * constructor. These lead either to a model reset, when the number of products differs, or to a
 * repaint of the whole table. rapprocher hands a row over to the screen's direct match.
 */
#include "screens/product_creation/produits_table_model.h"

#include "records/helpers.h"
#include "screens/product_creation/vue_limitee_produits_woo_model.h"
#include "woocommerce/network_manager.h"

const QList<int> &ProduitsTableModel::largeursColonnes()
{
    // One width per column, in the order of the Column enum: a column added or moved there needs
    // its width at the same position here.
    static const QList<int> widths{60, 300, 220, 70, 70, 230, 80, 250, 90};
    return widths;
}

ProduitsTableModel::ProduitsTableModel(VueLimiteeProduitsWooModel &screen, QObject *parent)
    : QAbstractTableModel(parent)
    , m_screen(screen)
{
    NetworkManager &nm = screen.networkManager();
    // The count is cached rather than read live, because views must go on seeing the old number of
    // rows until a reset announces the new one.
    m_rows = int(nm.produitswoocommerce().size());
    connect(&nm, &NetworkManager::produitswoocommerceChanged, this, &ProduitsTableModel::suivreProduits);
    // This signal and those below can change what cells show but not how many rows there are, so a
    // repaint is enough.
    connect(&nm, &NetworkManager::selectedFamillesForProductsChanged, this, &ProduitsTableModel::toutRedessiner);
    connect(&nm, &NetworkManager::selectedTauxTVAForProductsChanged, this, &ProduitsTableModel::toutRedessiner);
    connect(&nm, &NetworkManager::tvaCogilogChanged, this, &ProduitsTableModel::toutRedessiner);
    connect(&screen, &VueLimiteeProduitsWooModel::diagnosticsChanged, this, &ProduitsTableModel::toutRedessiner);
    connect(&screen, &VueLimiteeProduitsWooModel::famillesChanged, this, &ProduitsTableModel::toutRedessiner);
    connect(&screen, &VueLimiteeProduitsWooModel::etatChanged, this, &ProduitsTableModel::toutRedessiner);
}

// Compares the number of products only. A list of the same length counts as new contents and is
// repainted, even if it holds other products, so selections and open indexes stay on their row
// numbers; going from 50 to 80 products resets the model.
void ProduitsTableModel::suivreProduits()
{
    const int rows = int(m_screen.networkManager().produitswoocommerce().size());
    if (rows != m_rows) {
        beginResetModel();
        // Qt requires the count to change between the begin and end calls, since views drop their
        // indexes at the first and read rowCount again at the second.
        m_rows = rows;
        endResetModel();
        return;
    }
    toutRedessiner();
}

void ProduitsTableModel::toutRedessiner()
{
    // An empty table has no last row: index(-1, ...) would be invalid. Without a role list,
    // dataChanged tells the views that every role may have changed.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

int ProduitsTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int ProduitsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ProduitsTableModel::libelle(const ProduitsWoo &product)
{
    // A variation sent with an empty SKU has none either.
    const QString label = product.displayName();
    // An absent or zero parent_id means the product is not a variation; its empty label is then
    // returned as it is.
    if (label.isEmpty() && product.parent_id && *product.parent_id != 0)
        return QStringLiteral("SKU non disponible");
    return label;
}

QVariant ProduitsTableModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, and produitA is asked before the index is tested, so it must
    // answer nothing for a row out of range.
    const std::optional<ProduitsWoo> product = m_screen.produitA(index.row());
    if (!index.isValid() || !product)
        return {};
    const ProduitsWoo &p = *product;
    switch (index.column()) {
    case Id:
        if (role == Qt::DisplayRole)
            return QString::number(p.id);
        break;
    case Nom:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole)
            return libelle(p);
        break;
    case Date:
        if (role == Qt::DisplayRole)
            return convertDate(p.date_created).value_or(QStringLiteral("Date non disponible"));
        break;
    case CompteVentes:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_screen.compteVentes(index.row());
        break;
    case CompteAchats:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_screen.compteAchats(index.row());
        break;
    case Famille: {
        const qint64 chosen = m_screen.familleChoisie(p.id);
        // Editors get the family's id, not its name, which is the form setData takes back.
        if (role == FamilleIdRole || role == Qt::EditRole)
            return chosen;
        if (role == Qt::DisplayRole) {
            for (const FamilleCogilog &f : m_screen.famillesCogilog())
                if (f.id == chosen)
                    return f.nom;
            // Reached when no listed family carries the chosen id.
            return VueLimiteeProduitsWooModel::placeholderFamille;
        }
        break;
    }
    case TVA: {
        const qint64 chosen = m_screen.tauxTVAChoisi(p.id);
        if (role == TauxIdRole || role == Qt::EditRole)
            return chosen;
        if (role == Qt::DisplayRole) {
            // The match is by id, so two rates with the same percentage remain distinct choices.
            for (const TauxTVACogilog &t : m_screen.networkManager().tvaCogilog())
                if (t.id == chosen)
                    return libelleTauxTVA(t.taux);
            return QStringLiteral("Choisir un taux");
        }
        break;
    }
    case Diagnostic: {
        const ProductCreationAssessment a = m_screen.diagnosticPourProduit(p);
        if (role == Qt::DisplayRole)
            return a.badgeTitle();
        if (role == Qt::ToolTipRole || role == MessageRole)
            return a.message();
        if (role == EtatDiagnosticRole)
            return int(a.state);
        // The same test guards rapprocher, so what a view offers and what the action accepts
        // agree.
        if (role == RapprochableRole)
            return rapprochementDirectPossible(a);
        break;
    }
    case Creation:
        if (role == Qt::CheckStateRole)
            return m_screen.selectionProduit(p.id) ? Qt::Checked : Qt::Unchecked;
        if (role == CochableRole)
            return m_screen.produitCochable(p);
        if (role == Qt::ToolTipRole)
            return m_screen.aideCoche(p);
        break;
    default:
        break;
    }
    return {};
}

// Returns true once the value has been handed to the screen, which does not tell whether the
// screen kept it. Each column accepts its own roles only, and columns without a case are
// read-only.
bool ProduitsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const std::optional<ProduitsWoo> product = m_screen.produitA(index.row());
    if (!index.isValid() || !product)
        return false;
    switch (index.column()) {
    case CompteVentes:
        if (role != Qt::EditRole)
            return false;
        m_screen.setCompteVentes(index.row(), value.toString());
        return true;
    case CompteAchats:
        if (role != Qt::EditRole)
            return false;
        m_screen.setCompteAchats(index.row(), value.toString());
        return true;
    case Famille:
        if (role != Qt::EditRole && role != FamilleIdRole)
            return false;
        // A value that cannot be converted to a number arrives here as id 0.
        m_screen.choisirFamille(index.row(), value.toLongLong());
        return true;
    case TVA: {
        if (role != Qt::EditRole && role != TauxIdRole)
            return false;
        const qint64 id = value.toLongLong();
        // The screen wants the percentage along with the id, so the rate has to be found in the
        // current list; an id that is not in it is refused and the earlier choice stays.
        for (const TauxTVACogilog &t : m_screen.networkManager().tvaCogilog()) {
            if (t.id == id) {
                m_screen.choisirTauxTVA(index.row(), t.id, t.taux);
                return true;
            }
        }
        return false;
    }
    case Creation:
        if (role != Qt::CheckStateRole || !m_screen.produitCochable(*product))
            return false;
        // Qt::Checked is 2, so a partially checked value (1) unticks the product just as 0 does.
        m_screen.setSelectionProduit(product->id, value.toInt() == Qt::Checked);
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags ProduitsTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    // setData has no case for this column, so closing the editor changes nothing.
    case Nom: // opened read-only, so that the name can be selected and copied
    case CompteVentes:
    case CompteAchats:
    case Famille:
    case TVA:
        f |= Qt::ItemIsEditable;
        break;
    case Creation: {
        const auto p = m_screen.produitA(index.row());
        // Replaces the default flags instead of adding to them: the tick cell cannot be selected,
        // and it is enabled only for a product that setData would let the user tick.
        f = Qt::ItemIsUserCheckable;
        if (p && m_screen.produitCochable(*p))
            f |= Qt::ItemIsEnabled;
        break;
    }
    default:
        break;
    }
    return f;
}

QVariant ProduitsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Id:
        return QStringLiteral("ID");
    case Nom:
        return QStringLiteral("Nom du produit");
    case Date:
        return QStringLiteral("Date de création");
    case CompteVentes:
        return QStringLiteral("Ventes");
    case CompteAchats:
        return QStringLiteral("Achats");
    case Famille:
        return QStringLiteral("Famille");
    case TVA:
        return QStringLiteral("TVA");
    case Diagnostic:
        return QStringLiteral("Diagnostic");
    case Creation:
        return QStringLiteral("Création?");
    default:
        return {};
    }
}

// Takes the product and its diagnosis afresh instead of relying on what the view last showed; a
// row that is gone or can no longer be matched is ignored without a message.
void ProduitsTableModel::rapprocher(int row)
{
    const auto p = m_screen.produitA(row);
    if (!p)
        return;
    const ProductCreationAssessment a = m_screen.diagnosticPourProduit(*p);
    if (rapprochementDirectPossible(a))
        m_screen.demanderRapprochementDirect(*p, a);
}
