#pragma once

// The product table of the product creation screen: one row per loaded shop
// product, nine cells (id, name, creation date, sales and purchase accounts,
// family, VAT rate, diagnosis, tick). Reads and writes through the screen.

#include <QAbstractTableModel>
#include <QStringList>

class VueLimiteeProduitsWooModel;
struct ProduitsWoo;

class ProduitsTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Id, Nom, Date, CompteVentes, CompteAchats, Famille, TVA, Diagnostic, Creation, ColumnCount };

    enum Role {
        FamilleIdRole = Qt::UserRole + 1,
        TauxIdRole,
        // ProductCreationAssessmentState as an int.
        EtatDiagnosticRole,
        RapprochableRole,
        CochableRole,
        // The diagnosis explanation.
        MessageRole,
    };

    // Cell widths in points, left to right; they add up to 1370.
    static const QList<int> &largeursColonnes();

    explicit ProduitsTableModel(VueLimiteeProduitsWooModel &screen, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The name cell: the product's label; "SKU non disponible" for a
    // variation whose SKU is empty.
    static QString libelle(const ProduitsWoo &product);

    // Asks for the direct match of the row's product.
    void rapprocher(int row);

private:
    void suivreProduits();
    void toutRedessiner();

    VueLimiteeProduitsWooModel &m_screen;
    int m_rows = 0;
};
