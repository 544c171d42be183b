/*
 * Builds the invoice screen and keeps it in step with its view model. The constructor lays out the
 * controls and the order table, then calls bind, which connects the model's signals to small
 * refresh functions and runs them once for the starting state. Clicks go the other way: the count
 * buttons call reloadOrders, the creation button calls requestInvoiceCreation, and the tick column
 * writes to the table model through its delegate. The orders themselves are not kept here; the
 * table reads them from the model's order table.
 */
#include "screens/invoices/vue_factures_woo_view.h"

#include "app/services.h"
#include "platform/desktop.h"
#include "screens/invoices/order_table_model.h"
#include "screens/invoices/vue_factures_woo_model.h"
#include "widgets/icons.h"
#include "widgets/shared_controls.h"
#include "woocommerce/network_manager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The constructor and countButton both loop over four entries and index m_countButtons the same
// way, so adding a count means changing those bounds and the button array too.
const int counts[] = {10, 20, 50, 100};

// The tick box of the "Facture?" column: the "checkmark.square" or "square"
// symbol, 24 by 24, 15 from the cell's right edge, centred in height. A click
// anywhere on the drawn box toggles the row.
class CaseFacture : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Shared by paint, editorEvent and tickBoxRect, so the drawn box and the clickable one cannot
    // differ. QRect::right() is left + width - 1, hence the + 1: a cell at 0,0 that is 100 wide
    // and 34 high gives x = 99 - 15 - 24 + 1 = 61 and y = 5, so the box covers 61 to 84 and leaves
    // 15 pixels.
    static QRect boxRect(const QRect &cell)
    {
        const int size = 24;
        return QRect(cell.right() - 15 - size + 1, cell.top() + (cell.height() - size) / 2, size, size);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant state = index.data(Qt::CheckStateRole);
        // The base painting is not called, so a cell without a check state stays blank.
        if (!state.isValid())
            return;
        const bool checked = state.toInt() == Qt::Checked;
        const QIcon symbol = icons::symbol(checked ? QStringLiteral("checkmark.square") : QStringLiteral("square"),
                                           checked ? couleurs::bleu() : couleurs::texteSecondaire());
        symbol.paint(painter, boxRect(option.rect));
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Returning false hands the event back to the view's normal handling, here for rows that
        // cannot be ticked.
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        // The type test above lets only mouse events through, which makes this cast valid.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !boxRect(option.rect).contains(mouse->position().toPoint()))
            return false;
        // Only the release toggles, so a press and its release count once. The press and the
        // double click are still consumed inside the box. A double click brings two releases and
        // so toggles twice.
        if (type == QEvent::MouseButtonRelease) {
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return true;
    }
};

// The header of the order table: the "Facture?" section has its bold red
// text on a light orange rounded background; the others are the view's own.
class EnTeteCommandes : public QHeaderView {
public:
    explicit EnTeteCommandes(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    { }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The text of the special section comes from the model, so without a model the standard
        // painting is used.
        if (logicalIndex != OrderTableModel::Facture || !model()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        // The save and restore pair keeps the bold font, the pens and the brush from leaking into
        // sections painted later with the same painter.
        painter->save();
        const QColor grey = couleurs::bordure();
        painter->fillRect(rect, grey);
        painter->setPen(grey);
        // With a one-pixel pen, drawRect reaches one pixel past the given width and height, so the
        // rectangle is shrunk by 1 to stay within the section.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // At 0.2 opacity the grey shows through the orange, so the grey fill has to come first.
        painter->setBrush(couleurs::opacite(couleurs::orange(), 0.2));
        painter->drawRoundedRect(QRectF(rect).adjusted(3, 3, -3, -3), 6, 6);
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(couleurs::rouge());
        painter->drawText(
            rect.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
            typographie::francaise(model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString()));
        painter->restore();
    }
};

// The colour goes into the WindowText role, which QLabel uses for its text. bind later changes the
// shop line's colour through the same role.
QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, couleurs::blanc());
    label->setPalette(palette);
    return label;
}

// The column widths: the date and status columns as wide as their longest
// French text, the room they take beyond their usual width given up by the
// name, shop and payment columns (which elide, with the full text in a tip).
QList<int> columnWidths(const QFont &font, int available)
{
    const QFontMetrics fm(font);
    // Twice the 10 pixels of side padding in the table's style sheet, plus 8 to spare. If that
    // padding changes, this sum has to follow.
    const int padding = 2 * 10 + 8;
    QList<int> widths;
    for (int c = 0; c < OrderTableModel::ColumnCount; ++c)
        widths.append(OrderTableModel::columnWidth(c));
    int longestStatus = 0;
    for (const QString &status : OrderTableModel::statusKeys())
        longestStatus = qMax(longestStatus, fm.horizontalAdvance(OrderTableModel::statusLabel(status)));
    // The column can grow but not shrink here. With a usual width of 110, a longest label of 95
    // needs 95 + 28 = 123 and widens it, while one of 70 needs 98 and leaves it at 110.
    widths[OrderTableModel::Statut] = qMax(widths[OrderTableModel::Statut], longestStatus + padding);
    int longestDate = 0;
    for (const QString &date : OrderTableModel::sampleDates())
        longestDate = qMax(longestDate, fm.horizontalAdvance(date));
    widths[OrderTableModel::Date] = qMax(widths[OrderTableModel::Date], longestDate + padding);
    int total = 0;
    for (int w : widths)
        total += w;
    const int shrinkable[] = {OrderTableModel::Nom, OrderTableModel::Boutique, OrderTableModel::Paiement};
    for (int c : shrinkable) {
        if (total <= available)
            break;
        // No column is cut below 120. With a total of 1400, 1300 available and a name column of
        // 200, take is min(100, 80) = 80: the name drops to 120 and the shop column is asked for
        // the remaining 20.
        const int take = qMin(total - available, widths[c] - 120);
        // A column already narrower than 120 gives a negative take, which would widen it, so it is
        // skipped. Once all three are at their floor the total may still exceed the room.
        if (take > 0) {
            widths[c] -= take;
            total -= take;
        }
    }
    return widths;
}

} // namespace

// The rectangle is in the coordinates of the table's viewport, as visualRect gives them, not in
// those of this widget, and it moves when the table scrolls.
QRect VueFacturesWoo::tickBoxRect(int row) const
{
    const QRect cell = m_table->visualRect(m_table->model()->index(row, OrderTableModel::Facture));
    return CaseFacture::boxRect(cell);
}

// The model is a child of this widget and is created before the controls, because the table and
// the connections below need it.
VueFacturesWoo::VueFacturesWoo(Services &services, std::shared_ptr<LanceurCogilog> launcher, QWidget *parent)
    : QWidget(parent)
    , m_model(new VueFacturesWooModel(services, std::move(launcher), this))
{
    setObjectName(QStringLiteral("Factures"));
    // Without auto fill, a child widget would not paint the Window colour set below.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, couleurs::cogilogSombre());
    setPalette(background);

    const int width = VueFacturesWooModel::largeurAffichageListe;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    outer->addLayout(column);
    outer->setAlignment(column, Qt::AlignHCenter | Qt::AlignTop);

    QLabel *title = whiteLabel(QStringLiteral("CRÉATION DE FACTURES COGILOG"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setFixedWidth(width);
    column->addWidget(title);

    auto *countRow = new QHBoxLayout;
    QLabel *prompt = whiteLabel(
        typographie::francaise(QStringLiteral(
            "Combien de commandes WooCommerce récentes voulez-vous afficher sur l'ensemble des boutiques ?")),
        this);
    QFont promptFont = prompt->font();
    promptFont.setPixelSize(15);
    promptFont.setBold(true);
    prompt->setFont(promptFont);
    countRow->addWidget(prompt);
    for (int i = 0; i < 4; ++i) {
        m_countButtons[i] = new StyledButton(ButtonStyle::BoutonBleuMoinsEpais, QString::number(counts[i]), this);
        // Captured by value, since the loop is long over when a click arrives.
        const int count = counts[i];
        connect(m_countButtons[i], &QPushButton::clicked, this, [this, count] { m_model->reloadOrders(count); });
        countRow->addWidget(m_countButtons[i]);
    }
    countRow->addStretch(1);
    m_creationGroup = new QWidget(this);
    auto *creationRow = new QHBoxLayout(m_creationGroup);
    creationRow->setContentsMargins(0, 0, 0, 0);
    m_creation = new StyledButton(ButtonStyle::BoutonRouge2, QString(), m_creationGroup);
    connect(m_creation, &QPushButton::clicked, m_model, &VueFacturesWooModel::requestInvoiceCreation);
    creationRow->addWidget(m_creation);
    auto *help = new QLabel(m_creationGroup);
    help->setPixmap(icons::symbol(QStringLiteral("questionmark.circle"), couleurs::gris()).pixmap(24, 24));
    help->setToolTip(QStringLiteral(
        "Cliquer sur ce bouton va intégrer AUTOMATIQUEMENT les factures générées dans Cogilog Gestion."));
    creationRow->addWidget(help);
    // Hidden, the group keeps its room: the table below never moves when it
    // appears.
    QSizePolicy keep = m_creationGroup->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_creationGroup->setSizePolicy(keep);
    countRow->addWidget(m_creationGroup);
    auto *countHolder = new QWidget(this);
    // Installing the layout makes countHolder the parent of the widgets already placed in the row,
    // so the parent they were created with is temporary.
    countHolder->setLayout(countRow);
    countRow->setContentsMargins(0, 0, 0, 0);
    countHolder->setFixedWidth(width);
    column->addWidget(countHolder);

    m_shopLine = whiteLabel(QString(), this);
    m_shopLine->setFixedWidth(width);
    column->addWidget(m_shopLine);

    m_orders = new QStackedWidget(this);
    m_orders->setFixedWidth(width);
    m_orders->setMinimumHeight(500);
    m_table = new QTableView(m_orders);
    // Section sizes live in the header, so it is replaced before the widths are set; they would be
    // lost with the old one.
    m_table->setHorizontalHeader(new EnTeteCommandes(m_table));
    m_table->setObjectName(QStringLiteral("tableauCommandes"));
    m_table->setModel(m_model->orderTable());
    // Row selection and editing are off because ticks are kept by the view model. The delegate's
    // editorEvent receives the mouse events even without edit triggers.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->setStyleSheet(QStringLiteral("QTableView { background: %1; border-radius: 8px; gridline-color: %2; }"
                                          "QHeaderView::section { background: %2; font-weight: bold; padding: 7px 10px;"
                                          " border: 1px solid %2; }"
                                          "QTableView::item { padding: 7px 10px; color: %3; }")
                               .arg(couleurs::css(couleurs::blanc()), couleurs::css(couleurs::bordure()),
                                    couleurs::css(couleurs::noir())));
    m_table->setItemDelegateForColumn(OrderTableModel::Facture, new CaseFacture(m_table));
    // Has to follow setModel, since a section can be resized only once it exists. The frame is
    // taken off on both sides to get the room inside the fixed width.
    const QList<int> widths = columnWidths(m_table->font(), width - 2 * m_table->frameWidth());
    for (int c = 0; c < OrderTableModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths.at(c));
    // The last column, Facture, takes what room is left over. Its box is placed from the cell's
    // right edge and so stays at the table's side.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(34);
    // The table becomes page 0 and the loading widget below page 1. bind picks the pages by these
    // numbers, so the order of the two additions matters.
    m_orders->addWidget(m_table);
    auto *loading = new QWidget(m_orders);
    auto *loadingLayout = new QHBoxLayout(loading);
    loadingLayout->setContentsMargins(50, 20, 0, 0);
    loadingLayout->addWidget(new IndicateurChargement(44, loading), 0, Qt::AlignLeft | Qt::AlignTop);
    loadingLayout->addStretch(1);
    m_orders->addWidget(loading);
    column->addWidget(m_orders, 1);

    m_fileLocation = new StyledButton(
        ButtonStyle::BoutonBleu,
        QStringLiteral("Afficher l'emplacement du fichier MesFactures.txt à importer dans Cogilog"), this);
    // The handler holds a reference to the desktop service, which must live as long as this
    // button.
    connect(m_fileLocation, &QPushButton::clicked, this,
            [&desktop = services.desktop] { desktop.openDocumentsFolder(); });
    // Appears after the first export that yields a file and then stays, since nothing below hides
    // it again.
    m_fileLocation->hide();
    column->addWidget(m_fileLocation, 0, Qt::AlignLeft);

    // Must come last, because the refresh functions use the labels, buttons and pages made above
    // at once.
    bind();
}

// Finds a button by its count: 50 gives the third one, while 30 matches nothing and gives a null
// pointer, which the caller must be ready for.
StyledButton *VueFacturesWoo::countButton(int count) const
{
    for (int i = 0; i < 4; ++i) {
        if (counts[i] == count)
            return m_countButtons[i];
    }
    return nullptr;
}

// The refresh functions read the present state from the model rather than from the signal, so they
// can run at any moment and in any order.
void VueFacturesWoo::bind()
{
    const auto selection = [this] {
        m_creationGroup->setVisible(m_model->afficheBoutonCreatFact());
        m_creation->setText(m_model->libelleBoutonCreationFactures());
        // The label switches between singular, plural and empty, so the layout is told to ask for
        // the button's size again.
        m_creation->updateGeometry();
    };
    const auto shops = [this] {
        const bool enabled = m_model->countButtonsEnabled();
        for (StyledButton *button : m_countButtons)
            button->setEnabled(enabled);
        m_shopLine->setText(typographie::francaise(m_model->shopLine()));
        QPalette palette = m_shopLine->palette();
        // The ordinary shop count is slightly dimmed, while the message that no shop is configured
        // stands out in full white.
        palette.setColor(QPalette::WindowText,
                         enabled ? couleurs::opacite(couleurs::blanc(), 0.85) : couleurs::blanc());
        m_shopLine->setPalette(palette);
    };
    const auto loading = [this] { m_orders->setCurrentIndex(m_model->estCharge() ? 1 : 0); };
    // While an export runs the button is off. A second request confirmed in the meantime would
    // make the model drop the first export's answers.
    const auto running = [this] { m_creation->setEnabled(!m_model->exportEnCours()); };
    connect(m_model, &VueFacturesWooModel::selectionChanged, this, selection);
    connect(m_model, &VueFacturesWooModel::shopsChanged, this, shops);
    connect(m_model, &VueFacturesWooModel::estChargeChanged, this, loading);
    connect(m_model, &VueFacturesWooModel::exportEnCoursChanged, this, running);
    connect(m_model, &VueFacturesWooModel::exportFinished, this, [this](const std::optional<QString> &path) {
        if (path)
            m_fileLocation->show();
    });
    // The signals report changes only, so the starting state is applied once by hand. Without
    // these calls the screen would show the creation group with an empty button and no shop line
    // until something changed.
    selection();
    shops();
    loading();
    running();
}
