#pragma once

#include "records/cogilog_rows.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// The Cogilog products of the stock screen as the list shows them: the
// display filter (search text, family) over the products in a stable order of
// the sort column. The full list is sorted once per sort choice or load; a
// keystroke only filters that order again.
class ProduitsStockModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        ProduitIdRole = Qt::UserRole + 1,
        EstSelectionneRole,
        StockBasRole,
    };
    enum Colonne { ColonneNom = 0, ColonneStock = 1, ColonnePrix = 2 };

    // Colours of the rows.
    static QColor couleurSelection();
    static QColor couleurStockBas();
    static QColor couleurFondDeListe();

    explicit ProduitsStockModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The products with their search and sort keys, prepared on any thread
    // (the load's worker) so that publishing them costs only the sort.
    struct Prepares {
        QList<ProduitCogilog> produits;
        std::vector<QString> minuscules;
        std::vector<QString> nfc;
    };
    static Prepares preparer(QList<ProduitCogilog> produits);

    // Every product of the last load, in the order the database gave them.
    const QList<ProduitCogilog> &produits() const { return m_produits; }
    void setProduits(const QList<ProduitCogilog> &produits);
    void setProduits(Prepares prepares);

    void setRecherche(const QString &text);
    void setFamille(qint64 idFamille);
    void setTri(const QString &colonne, bool ascendant);
    void setSelection(const std::optional<qint64> &idProduit);
    void setLocale(const QLocale &locale);

    // The product of a displayed row.
    std::optional<ProduitCogilog> produitALaLigne(int row) const;
    // The row of a product, when it is displayed.
    std::optional<int> ligneDuProduit(qint64 idProduit) const;

    // The displayed list: filtered, then sorted.
    QList<ProduitCogilog> produitsAffiches() const;
    // The products that pass the filter, in the model's order (bulk runs).
    QList<ProduitCogilog> produitsFiltres() const;

private:
    bool passe(int i) const;
    void trier();
    void filtrer();

    QList<ProduitCogilog> m_produits;
    std::vector<QString> m_minuscules;
    std::vector<QString> m_nfc;
    std::vector<int> m_ordre;    // every product, in sort order
    std::vector<int> m_affiches; // the rows shown
    QString m_recherche;
    QString m_rechercheMinuscule;
    qint64 m_famille = 0;
    QString m_colonne;
    bool m_ascendant = true;
    std::optional<qint64> m_selection;
    QLocale m_locale;
};
