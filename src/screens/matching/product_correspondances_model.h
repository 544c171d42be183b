#pragma once

// The rows of the product correspondences card and the texts derived from
// them: status badges, row lines, counts and the messages shown when no row
// can be exported.

#include "records/matches.h"
#include "records/store_configuration.h"
#include "screens/matching/correspondence_row_rules.h"
#include "screens/matching/rapprochement_cards_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

using ProductRowStatus = CorrespondenceRowStatus;

ProductRowStatus productRowStatus(const ProductCorrespondanceRow &row);
// "Ignoré", "Produit partagé", "Déjà appliqué", "À exporter".
QString productRowBadge(const ProductCorrespondanceRow &row);
// "Réinclure" for an excluded row, else "Ne pas rapprocher".
QString productIgnoreButtonLabel(const ProductCorrespondanceRow &row);
QString productRowWooLine(const ProductCorrespondanceRow &row);
QString productRowCogilogLine(const ProductCorrespondanceRow &row);
// The row's last line and its colour: the exclusion notice, the shops that
// share it, or its target code.
QString productRowStatusLine(const ProductCorrespondanceRow &row);
CardTone productRowStatusTone(const ProductCorrespondanceRow &row);

bool isExportableProductRow(const ProductCorrespondanceRow &row);
bool isSharedProductRow(const ProductCorrespondanceRow &row);
QList<ProductCorrespondanceRow> importViewProduitsExportableRows(const QList<ProductCorrespondanceRow> &rows);
QList<ProductCorrespondanceRow> importViewProduitsSharedRows(const QList<ProductCorrespondanceRow> &rows);
QList<ProductCorrespondanceRow> importViewProduitsIgnoredRows(const QList<ProductCorrespondanceRow> &rows);

// The result message of a load: the shared and excluded parts when there are
// rows, else a comparison of the matched and shop product counts.
QString productMatchingResultMessage(const QList<ProductCorrespondanceRow> &rows, qint64 matched, qint64 products);
// The current codes of exportable rows renamed to several targets.
QStringList productConflictingCodes(const QList<ProductCorrespondanceRow> &rows);
// Why no row can be exported.
QString productNoExportableRowsMessage(const QList<ProductCorrespondanceRow> &rows);
// The notice shown in place of the file button: the reason, then the advice
// on shared products when there are some.
QStringList sharedProductsWarning(const QList<ProductCorrespondanceRow> &rows);

// "<N> produit(s) à mettre à jour", "<M> partagé(s)",
// "<K> produit(s) ignoré(s) seront exclus du fichier d'import."
QString productCorrespondancesHeaderText(const QList<ProductCorrespondanceRow> &rows);
QString productSharedBadgeText(const QList<ProductCorrespondanceRow> &rows);
QString productIgnoredNote(const QList<ProductCorrespondanceRow> &rows);

// The list height of the card: 96 per row, at most 360.
int productCorrespondancesListHeight(qsizetype rowCount);

// The rows of the card, one entry each, with every line as a role.
class ProductCorrespondancesModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        StoreLineRole = Qt::UserRole + 1, // "Boutique : <label>", empty with one target shop
        WooLineRole,
        CogilogLineRole,
        StatusLineRole,
        StatusToneRole, // CardTone as int
        BadgeRole,
        ButtonLabelRole,
        ButtonToneRole, // CardTone as int
        IgnoredRole,
        RowIDRole,
        ConflictRole, // bool: its current code is renamed to other targets too
    };

    explicit ProductCorrespondancesModel(QObject *parent = nullptr);

    // Replaces the rows. showStore: rows name their shop (two or more target
    // shops), with the labels of `stores`.
    void setRows(const QList<ProductCorrespondanceRow> &rows, bool showStore,
                 const QList<WooStoreConfiguration> &stores);
    const QList<ProductCorrespondanceRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ProductCorrespondanceRow> m_rows;
    QHash<QString, QStringList> m_conflicts;
    QStringList m_storeLabels;
    bool m_showStore = false;
};
