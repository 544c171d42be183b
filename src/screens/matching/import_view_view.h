#pragma once

// The "Clients" tab of the matching panel: default-shop card, run buttons and
// reset menu, the processing card, the correspondences card with its rows
// and file button, and the file-location card.

#include <QScrollArea>
#include <QStyledItemDelegate>

struct Services;
class ImportViewModel;
class QFrame;
class QLabel;
class QListView;
class QProgressBar;
class QToolButton;
class RapprochementDefaultStoreCard;
class RapprochementSectionCard;
class StyledButton;

// One correspondence row: the shop, shop customer and Cogilog client lines
// and the status line on the left; the badge and the exclusion button on
// the right.
class ClientCorrespondanceDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the exclusion button of a row lies.
    static QRect buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index);

signals:
    void toggleRequested(int row);
};

class ImportView : public QScrollArea {
    Q_OBJECT

public:
    // Shows the program's client tab state (services.runs).
    explicit ImportView(Services &services, QWidget *parent = nullptr);
    ~ImportView() override;

    ImportViewModel &model() const { return *m_model; }
    StyledButton *runButton() const { return m_run; }
    StyledButton *allStoresButton() const { return m_allStores; }
    QListView *list() const { return m_list; }
    StyledButton *generateButton() const { return m_generate; }
    StyledButton *fileButton() const { return m_fileButton; }
    RapprochementSectionCard *processingCard() const { return m_processingCard; }
    RapprochementSectionCard *correspondancesCard() const { return m_correspondancesCard; }

private:
    void bind();
    void bindProgress();
    void rebuildMenu();

    ImportViewModel *m_model;
    RapprochementDefaultStoreCard *m_storeCard;
    StyledButton *m_run;
    StyledButton *m_allStores;
    QToolButton *m_options;
    QLabel *m_hint;
    RapprochementSectionCard *m_processingCard;
    QProgressBar *m_bar;
    QLabel *m_stepLabel;
    RapprochementSectionCard *m_correspondancesCard;
    QLabel *m_emptyMessage;
    QWidget *m_header;
    QLabel *m_headerText;
    QLabel *m_sharedBadge;
    QLabel *m_message;
    QListView *m_list;
    QLabel *m_ignoredNote;
    StyledButton *m_generate;
    RapprochementSectionCard *m_fileCard;
    StyledButton *m_fileButton;
};
