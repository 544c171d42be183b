#include "screens/invoices/vue_factures_woo_view.h"

#include "app/windows/shared_controls.h"
#include "platform/desktop.h"
#include "screens/invoices/order_table_model.h"
#include "screens/invoices/vue_factures_woo_model.h"
#include "woocommerce/network_manager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const int counts[] = {10, 20, 50, 100};

// A red ring turning while orders load.
class IndicateurChargement : public QWidget {
public:
    explicit IndicateurChargement(QWidget *parent)
        : QWidget(parent)
        , m_timer(new QTimer(this))
    {
        setFixedSize(60, 60);
        m_timer->setInterval(50);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer->start(); }
    void hideEvent(QHideEvent *) override { m_timer->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen ring(QColor(255, 255, 255, 80), 3);
        p.setPen(ring);
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.drawEllipse(box);
        QPen arc(Qt::red, 3);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.drawArc(box, -m_angle * 16, 90 * 16);
    }

private:
    QTimer *m_timer;
    int m_angle = 0;
};

// Draws the tick box of the "Facture?" column against the cell's right edge.
class CaseFacture : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->direction = Qt::RightToLeft;
        option->rect.adjust(0, 0, -9, 0);
    }
};

// The header of the order table: the "Facture?" section has its bold red
// text on a light orange rounded background; the others are the view's own.
class EnTeteCommandes : public QHeaderView {
public:
    explicit EnTeteCommandes(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (logicalIndex != OrderTableModel::Facture || !model()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        painter->save();
        const QColor grey(128, 128, 128, 51);
        painter->fillRect(rect, grey);
        painter->setPen(grey);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setRenderHint(QPainter::Antialiasing);
        QColor orange(255, 165, 0);
        orange.setAlphaF(0.2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(orange);
        painter->drawRoundedRect(QRectF(rect).adjusted(3, 3, -3, -3), 6, 6);
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(QColor(Qt::red));
        painter->drawText(rect.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
                          model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString());
        painter->restore();
    }
};

QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

QColor VueFacturesWoo::couleurCogilog()
{
    return QColor(22, 78, 112);
}

VueFacturesWoo::VueFacturesWoo(Services &services, std::shared_ptr<LanceurCogilog> launcher, QWidget *parent)
    : QWidget(parent)
    , m_model(new VueFacturesWooModel(services, std::move(launcher), this))
{
    setObjectName(QStringLiteral("Factures"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, couleurCogilog());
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
        QStringLiteral("Combien de commandes WooCommerce récentes voulez-vous afficher sur l'ensemble des boutiques ?"),
        this);
    QFont promptFont = prompt->font();
    promptFont.setPixelSize(15);
    promptFont.setBold(true);
    prompt->setFont(promptFont);
    countRow->addWidget(prompt);
    for (int i = 0; i < 4; ++i) {
        m_countButtons[i] = new StyledButton(ButtonStyle::BoutonBleuMoinsEpais, QString::number(counts[i]), this);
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
    QLabel *help = whiteLabel(QStringLiteral("?"), m_creationGroup);
    QFont helpFont = help->font();
    helpFont.setPixelSize(20);
    helpFont.setBold(true);
    help->setFont(helpFont);
    help->setStyleSheet(QStringLiteral("color: #b0b0b0; border: 2px solid #b0b0b0; border-radius: 12px; "
                                       "min-width: 20px; max-width: 20px; qproperty-alignment: AlignCenter;"));
    help->setToolTip(QStringLiteral(
        "Cliquer sur ce bouton va intégrer AUTOMATIQUEMENT les factures générées dans Cogilog Gestion."));
    creationRow->addWidget(help);
    countRow->addWidget(m_creationGroup);
    auto *countHolder = new QWidget(this);
    countHolder->setLayout(countRow);
    countRow->setContentsMargins(0, 0, 0, 0);
    countHolder->setFixedWidth(width);
    column->addWidget(countHolder);

    m_storeLine = whiteLabel(QString(), this);
    m_storeLine->setFixedWidth(width);
    column->addWidget(m_storeLine);

    m_orders = new QStackedWidget(this);
    m_orders->setFixedWidth(width);
    m_orders->setMinimumHeight(500);
    m_table = new QTableView(m_orders);
    m_table->setHorizontalHeader(new EnTeteCommandes(m_table));
    m_table->setObjectName(QStringLiteral("tableauCommandes"));
    m_table->setModel(m_model->orderTable());
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView { background: white; border-radius: 8px; gridline-color: rgba(128,128,128,51); }"
        "QHeaderView::section { background: rgba(128,128,128,51); font-weight: bold; padding: 7px 10px;"
        " border: 1px solid rgba(128,128,128,51); }"
        "QTableView::item { padding: 7px 10px; color: black; }"));
    m_table->setItemDelegateForColumn(OrderTableModel::Facture, new CaseFacture(m_table));
    for (int c = 0; c < OrderTableModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, OrderTableModel::columnWidth(c));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(34);
    m_orders->addWidget(m_table);
    auto *loading = new QWidget(m_orders);
    auto *loadingLayout = new QHBoxLayout(loading);
    loadingLayout->setContentsMargins(50, 20, 0, 0);
    loadingLayout->addWidget(new IndicateurChargement(loading), 0, Qt::AlignLeft | Qt::AlignTop);
    loadingLayout->addStretch(1);
    m_orders->addWidget(loading);
    column->addWidget(m_orders, 1);

    m_fileLocation = new StyledButton(
        ButtonStyle::BoutonBleu, QStringLiteral("Afficher l'emplacement du fichier MesFactures.txt à importer dans Cogilog"),
        this);
    connect(m_fileLocation, &QPushButton::clicked, this, [] { ouvrirDossierDocuments(); });
    m_fileLocation->hide();
    column->addWidget(m_fileLocation, 0, Qt::AlignLeft);

    bind();
}

StyledButton *VueFacturesWoo::countButton(int count) const
{
    for (int i = 0; i < 4; ++i) {
        if (counts[i] == count)
            return m_countButtons[i];
    }
    return nullptr;
}

void VueFacturesWoo::bind()
{
    const auto selection = [this] {
        m_creationGroup->setVisible(m_model->afficheBoutonCreatFact());
        m_creation->setText(m_model->libelleBoutonCreationFactures());
        m_creation->updateGeometry();
    };
    const auto stores = [this] {
        const bool enabled = m_model->countButtonsEnabled();
        for (StyledButton *button : m_countButtons)
            button->setEnabled(enabled);
        m_storeLine->setText(m_model->storeLine());
        QPalette palette = m_storeLine->palette();
        palette.setColor(QPalette::WindowText, enabled ? QColor(255, 255, 255, 217) : QColor(Qt::white));
        m_storeLine->setPalette(palette);
    };
    const auto loading = [this] { m_orders->setCurrentIndex(m_model->estCharge() ? 1 : 0); };
    const auto running = [this] { m_creation->setEnabled(!m_model->exportEnCours()); };
    connect(m_model, &VueFacturesWooModel::selectionChanged, this, selection);
    connect(m_model, &VueFacturesWooModel::storesChanged, this, stores);
    connect(m_model, &VueFacturesWooModel::estChargeChanged, this, loading);
    connect(m_model, &VueFacturesWooModel::exportEnCoursChanged, this, running);
    connect(m_model, &VueFacturesWooModel::exportFinished, this, [this](const std::optional<QString> &path) {
        if (path)
            m_fileLocation->show();
    });
    selection();
    stores();
    loading();
    running();
}
