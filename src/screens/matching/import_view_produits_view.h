#pragma once

// The "Produits" tab: default-shop card, controls card (run buttons, options
// menu, SKU option), progress card, correspondences card and file card,
// bound to an ImportViewProduitsModel.

#include "screens/matching/import_view_produits_model.h"

#include <QScrollArea>
#include <QStyledItemDelegate>

class QCheckBox;
class QFrame;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QVBoxLayout;
class RapprochementDefaultStoreCard;
class RapprochementOptionsMenuLabel;
class RapprochementSectionCard;
class StyledButton;

// One correspondence row: its lines on the left, its badge and exclusion
// button on the right. A click on the button asks for the toggle.
class ProductCorrespondanceDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 96;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the exclusion button of a row drawn in `rect` lies.
    QRect buttonRect(const QRect &rect, const QFont &font, const QString &label) const;
    // The row's rectangle, no wider than the list's viewport.
    QRect rowRect(const QRect &itemRect) const;

signals:
    void toggleRequested(int row);
};

class ImportViewProduits : public QScrollArea {
    Q_OBJECT

public:
    // Shows the program's product tab state (services.runs).
    explicit ImportViewProduits(Services &services, QWidget *parent = nullptr);
    ~ImportViewProduits() override;

    ImportViewProduitsModel &model() { return m_model; }

    // Parts the tests drive.
    StyledButton *runDefaultButton() const { return m_runDefault; }
    StyledButton *runAllButton() const { return m_runAll; }
    StyledButton *generateButton() const { return m_generate; }
    RapprochementOptionsMenuLabel *optionsButton() const { return m_options; }
    QCheckBox *skuToggle() const { return m_sku; }
    QListView *rowsView() const { return m_rowsView; }
    ProductCorrespondanceDelegate *rowsDelegate() const { return m_delegate; }
    RapprochementSectionCard *progressCard() const { return m_progressCard; }
    RapprochementSectionCard *correspondancesCard() const { return m_correspondancesCard; }
    RapprochementSectionCard *fileCard() const { return m_fileCard; }
    QString messageText() const;
    QString stepText() const;

private:
    void refresh();
    void refreshProgress();
    void rebuildMenu();

    ImportViewProduitsModel &m_model;

    RapprochementDefaultStoreCard *m_storeCard;
    StyledButton *m_runDefault;
    StyledButton *m_runAll;
    RapprochementOptionsMenuLabel *m_options;
    QMenu *m_menu;
    QCheckBox *m_sku;
    QLabel *m_explanation;
    QLabel *m_hint;

    RapprochementSectionCard *m_progressCard;
    QLabel *m_barLabel;
    QProgressBar *m_bar;
    QLabel *m_stepLabel;

    RapprochementSectionCard *m_correspondancesCard;
    QLabel *m_emptyMessage;
    QWidget *m_header;
    QLabel *m_headerText;
    QLabel *m_sharedBadge;
    QLabel *m_message;
    QListView *m_rowsView;
    ProductCorrespondanceDelegate *m_delegate;
    StyledButton *m_generate;
    QFrame *m_notice;
    QLabel *m_noticeMessage;
    QLabel *m_noticeAdvice;
    QLabel *m_ignoredNote;

    RapprochementSectionCard *m_fileCard;
    StyledButton *m_fileLocation;
};
