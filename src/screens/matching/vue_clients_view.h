/*
 * Declares the widget that shows the state of a VueClientsModel and the delegate that draws its
 * matches. The delegate finds clicks on its painted button and reports them by signal, which the
 * widget connects to the model; the model's own signals lead back to bind().
 */
#pragma once

// The older customer matching screen: title, the WooCommerce and Cogilog
// columns side by side, and the correspondences column with the export.

#include <QStyledItemDelegate>
#include <QWidget>

struct Services;
class NetworkManager;
class QLabel;
class QListView;
class IndicateurChargement;
class StyledButton;
class TextRecherche;
class VueClientsModel;

// One match: its two names, the shared-client line and "Supprimer".
class ClientMatchDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Needed because the button is painted and receives no mouse events of its own.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Used for both drawing and click detection, so the visible button and its active area stay
    // the same.
    static QRect buttonRect(const QStyleOptionViewItem &option);

signals:
    // The position counts in the whole match list, not in the rows shown.
    void deleteRequested(qsizetype position);
};

class VueClients : public QWidget {
    Q_OBJECT

public:
    VueClients(Services &services, NetworkManager &networkManager, QWidget *parent = nullptr);

    VueClientsModel &model() const { return *m_model; }
    QListView *wooList() const { return m_wooList; }
    QListView *cogilogList() const { return m_cogilogList; }
    QListView *matchesList() const { return m_matchesList; }
    StyledButton *exportButton() const { return m_export; }
    StyledButton *fileCreatedButton() const { return m_fileCreated; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Safe to repeat: it only copies the model's state to the widgets.
    void bind();

    // Created first and owned as a child of this widget.
    VueClientsModel *m_model;
    TextRecherche *m_wooSearch;
    IndicateurChargement *m_wooLoading;
    QListView *m_wooList;
    TextRecherche *m_cogilogSearch;
    StyledButton *m_preMatch;
    QListView *m_cogilogList;
    QListView *m_matchesList;
    // Contains m_exportRow and m_fileCreated, which take turns.
    QWidget *m_exportBlock;
    QWidget *m_exportRow;
    StyledButton *m_export;
    QLabel *m_help;
    QLabel *m_cogilogIgnores;
    StyledButton *m_fileCreated;
};
