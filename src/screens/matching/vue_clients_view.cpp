/*
 * Builds the widgets of the matching screen and draws the rows of its three lists. The lists read
 * models held by VueClientsModel; the two customer lists share one delegate, fed by a function
 * that turns a row's roles into styled runs, while the matches list paints its own text and a
 * button with no widget behind it. Clicks and typed text go to the model, and its changed and
 * listsChanged signals come back to bind(), which reads the state again. The view keeps no copy of
 * that state.
 */
#include "screens/matching/vue_clients_view.h"

#include "screens/matching/vue_clients_model.h"
#include "widgets/icons.h"
#include "widgets/shared_controls.h"
#include "woocommerce/network_manager.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Scales the size in points, so the label's font must be sized in points: for a font sized in
// pixels, pointSizeF() is -1 and there is nothing to scale. At 10 points, a scale of 1.3 gives 13.
QLabel *titleLabel(const QString &text, QWidget *parent, qreal scale)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A run of a customer row: a text in its own font, or a symbol.
struct Run {
    // A non-empty symbol wins: drawRuns() then ignores the text and uses the font only for the
    // height that sizes the square icon. Inside this namespace the struct hides the Run that the
    // model header uses for its background work; after the namespace closes, the bare name would
    // be ambiguous.
    QString text;
    QFont font;
    QString symbol;
};

// Draws the runs one after the other on one line, cut at the right edge
// with an ellipsis.
void drawRuns(QPainter *painter, const QRect &rect, const QList<Run> &runs, const QColor &ink)
{
    // x is the pen position that runs hand to each other: each one moves it by the width it really
    // took, so mixed fonts and icons follow without gaps. Spaces between runs must therefore be
    // part of their texts.
    int x = rect.left();
    painter->setPen(ink);
    for (const Run &run : runs) {
        if (x >= rect.right())
            break;
        if (!run.symbol.isEmpty()) {
            // The icon is as high as a line of its font and centred in the row. When it is higher
            // than the rectangle the offset turns negative, and it sticks out by about the same
            // amount above and below.
            const int size = QFontMetrics(run.font).height();
            icons::symbol(run.symbol, couleurs::bleu())
                .paint(painter, QRect(x, rect.top() + (rect.height() - size) / 2, size, size));
            x += size;
            continue;
        }
        const QFontMetrics fm(run.font);
        // With the right edge at 300 and x at 130, the room is 170: a text 200 wide is shortened
        // to fit in 170, one 100 wide is drawn whole and leaves x at 230 for the next run.
        const int room = rect.right() - x;
        const QString text =
            fm.horizontalAdvance(run.text) > room ? fm.elidedText(run.text, Qt::ElideRight, room) : run.text;
        painter->setFont(run.font);
        painter->drawText(QRect(x, rect.top(), room, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += fm.horizontalAdvance(text);
    }
}

// A row of the two customer columns: its runs on the orange plate of the
// selection or on none, with a faint grey outline.
class CustomerRowDelegate : public QStyledItemDelegate {
public:
    using RunsOf = QList<Run> (*)(const QModelIndex &index, const QFont &font);

    // The function is a plain pointer and holds no state, so what a row shows can come only from
    // its index and the font. That is what lets one class serve both columns.
    CustomerRowDelegate(RunsOf runsOf, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_runsOf(runsOf)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses the same painter for other rows, so the pen, font and antialiasing set
        // here are undone by restore().
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The orange of the selection comes from the list model through BackgroundRole, not from
        // the view's own selection, which is turned off. Without a valid value nothing is filled
        // and the list's translucent white shows.
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.isValid())
            painter->fillRect(option.rect, background.value<QColor>());
        painter->setPen(couleurs::bordure());
        // The half-pixel inset puts the one-pixel pen on pixel centres. With antialiasing on, an
        // outline on the pixel edges would spread over two pixels and look blurred.
        painter->drawRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5));
        drawRuns(painter, option.rect.adjusted(10, 8, -10, -8), m_runsOf(index, option.font),
                 option.palette.color(QPalette::Text));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height follows the 1.3 times larger font of the arrow symbol in cogilogRuns(), plus
        // the 8 pixels that paint() trims above and below, 16 in all. The two places must change
        // together. The index is not used, so every row has the same size, which
        // setUniformItemSizes() relies on.
        QFont bigger = option.font;
        bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
        return QSize(200, QFontMetrics(bigger).height() + 16);
    }

private:
    RunsOf m_runsOf;
};

QFont styled(const QFont &base, bool bold, bool italic = false)
{
    QFont f = base;
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// "first Last de la société Company (CITY)", the last name and the company
// in bold; nothing when either billing name is empty.
QList<Run> wooRuns(const QModelIndex &index, const QFont &font)
{
    const QString first = index.data(VueClientsWooListModel::FirstNameRole).toString();
    const QString last = index.data(VueClientsWooListModel::LastNameRole).toString();
    // An empty list of runs still leaves a row with its outline and height, and it can be clicked
    // like the others.
    if (first.isEmpty() || last.isEmpty())
        return {};
    // Each run carries its own leading or trailing space. "Marie", "Durand", "Acme" and "LYON"
    // give "Marie ", "Durand", " de la société ", "Acme" and " (LYON)", drawn as one sentence with
    // the names in bold and the link words in italics.
    QList<Run> runs{{first + QLatin1Char(' '), font, {}}, {last, styled(font, true), {}}};
    const QString company = index.data(VueClientsWooListModel::CompanyRole).toString();
    if (!company.isEmpty()) {
        runs.append({QStringLiteral(" de la société "), styled(font, false, true), {}});
        runs.append({company, styled(font, true), {}});
    }
    runs.append(
        {QStringLiteral(" (") + index.data(VueClientsWooListModel::CityRole).toString() + QLatin1Char(')'), font, {}});
    return runs;
}

// The shop customer of a proposal (when there is one) and its symbol, then
// the Cogilog customer's name in bold and address.
QList<Run> cogilogRuns(const QModelIndex &index, const QFont &font)
{
    QList<Run> runs;
    const QString woo = index.data(VueClientsCogilogListModel::WooLineRole).toString();
    // An empty WooLineRole marks a Cogilog client with no proposed shop customer: the line then
    // starts directly with the name. Otherwise three runs come first, and the click on the row
    // concerns the pair.
    if (!woo.isEmpty()) {
        QFont symbolFont = font;
        symbolFont.setPointSizeF(font.pointSizeF() * 1.3);
        runs.append({typographie::francaise(woo), font, {}});
        runs.append({QString(), symbolFont, QStringLiteral("arrow.left.arrow.right.square.fill")});
        runs.append({typographie::francaise(QStringLiteral(" Client Cogilog:")), font, {}});
    }
    runs.append(
        {QLatin1Char(' ') + index.data(VueClientsCogilogListModel::NomRole).toString(), styled(font, true), {}});
    runs.append({QLatin1Char(' ') + index.data(VueClientsCogilogListModel::AdresseRole).toString(), font, {}});
    return runs;
}

QListView *customerList(CustomerRowDelegate::RunsOf runsOf, QWidget *parent)
{
    auto *list = new QListView(parent);
    // Selection is off because a tap is reported through clicked() and the model decides which row
    // is lit. A selection kept by the view would be a second state to hold in step.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setUniformItemSizes(true);
    list->setSpacing(0);
    // setItemDelegate() does not take ownership, so the list is made the parent and deletes the
    // delegate with itself.
    list->setItemDelegate(new CustomerRowDelegate(runsOf, list));
    list->setStyleSheet(QStringLiteral("QListView { background: %1; border: none; }")
                            .arg(couleurs::css(couleurs::opacite(couleurs::blanc(), 0.6))));
    return list;
}

QWidget *column(const QColor &color, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    // A plain child QWidget does not paint its Window colour unless this is set; the colour put in
    // the palette below would not show.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    return widget;
}

} // namespace

// ---------------------------------------------------------------------------

QRect ClientMatchDelegate::buttonRect(const QStyleOptionViewItem &option)
{
    // The width is taken from the label, so it follows the font. In a row from 0 to 399 with a
    // label 60 wide, the button is 84 wide and starts at 399 - 84 - 10 = 305. A change of the
    // label here must be made in paint() too.
    const QFontMetrics fm(option.font);
    const int width = fm.horizontalAdvance(QStringLiteral("Supprimer")) + 24;
    const int height = fm.height() + 10;
    return QRect(option.rect.right() - width - 10, option.rect.center().y() - height / 2, width, height);
}

void ClientMatchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect.adjusted(10, 6, -10, -6);
    const QRect button = buttonRect(option);
    // The text stops 12 pixels before the button, so long names are shortened by drawRuns()
    // instead of running under it.
    const QRect left(area.left(), area.top(), button.left() - area.left() - 12, area.height());
    QFont italic = option.font;
    italic.setItalic(true);
    QFont bold = option.font;
    bold.setBold(true);
    QFont caption = option.font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const QColor text = option.palette.color(QPalette::Text);
    // y goes down the three lines. With a line of 20 and a caption of 17 they start at 0, 24 and
    // 48 and end at 65, which is the row height of 77 given by sizeHint() less the 6 pixels
    // trimmed at top and bottom.
    int y = left.top();
    painter->setFont(italic);
    painter->setPen(text);
    const int line = QFontMetrics(option.font).height();
    painter->drawText(QRect(left.left(), y, left.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      typographie::francaise(QStringLiteral("WooCommerce client: ")));
    y += line + 4;
    QFont symbolFont = bold;
    symbolFont.setPointSizeF(bold.pointSizeF() * 1.2);
    drawRuns(painter, QRect(left.left(), y, left.width(), line),
             {{index.data(VueClientsMatchesListModel::WooNameRole).toString() + QStringLiteral("  "), bold, {}},
              {QString(), symbolFont, QStringLiteral("arrow.left.arrow.right.square.fill")},
              {typographie::francaise(QStringLiteral("  Cogilog client: "))
                   + index.data(VueClientsMatchesListModel::CogilogNameRole).toString(),
               bold,
               {}}},
             text);
    y += line + 4;
    const QString shared = index.data(VueClientsMatchesListModel::SharedLineRole).toString();
    // The third line is drawn only for a client with a shared line, but sizeHint() keeps its room
    // in every row, so heights do not vary between matches.
    if (!shared.isEmpty()) {
        painter->setFont(caption);
        painter->setPen(couleurs::orange());
        painter->drawText(QRect(left.left(), y, left.width(), QFontMetrics(caption).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, typographie::francaise(shared));
    }
    // The button is only a picture made by the style: it has no pressed or focused look, and its
    // clicks are found in editorEvent(). The application's style stands in when the option has no
    // widget.
    QStyleOptionButton buttonOption;
    buttonOption.rect = button;
    buttonOption.text = QStringLiteral("Supprimer");
    buttonOption.state = QStyle::State_Enabled | QStyle::State_Raised;
    buttonOption.palette = option.palette;
    const QWidget *widget = option.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawControl(QStyle::CE_PushButton, &buttonOption, painter, widget);
    painter->setPen(couleurs::opacite(couleurs::noir(), 0.1));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize ClientMatchDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int line = QFontMetrics(option.font).height();
    QFont caption = option.font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    // Two text lines, the caption, two gaps of 4 and the 6-pixel margins at top and bottom. Any
    // change of spacing in paint() must be carried over here, or the shared line gets cut.
    return QSize(400, 2 * line + QFontMetrics(caption).height() + 8 + 12);
}

bool ClientMatchDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Acts on the release of the left button inside the painted rectangle and returns true to mark
    // the event as handled. Any other event gets false and stays with the view.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && buttonRect(option).contains(mouse->position().toPoint())) {
            // Sends the match's place in the whole list rather than the row number: rows cover the
            // active shop only, so the second row may well be the sixth match overall.
            emit deleteRequested(index.data(VueClientsMatchesListModel::PositionRole).toLongLong());
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

VueClients::VueClients(Services &services, NetworkManager &networkManager, QWidget *parent)
    : QWidget(parent)
    , m_model(new VueClientsModel(services, networkManager, this))
{
    // The model already exists here, created in the initializer list, because the lists below are
    // attached to its sub-models as they are built.
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto *title = titleLabel(QStringLiteral("Rapprochement"), this, 1.8);
    title->setAutoFillBackground(true);
    QPalette green = title->palette();
    green.setColor(QPalette::Window, couleurs::vert());
    title->setPalette(green);
    title->setMaximumHeight(30);
    title->setMinimumHeight(30);
    body->addWidget(title);

    auto *customers = new QHBoxLayout;
    customers->setSpacing(0);

    QWidget *woo = column(couleurs::woo(), this);
    auto *wooLayout = new QVBoxLayout(woo);
    wooLayout->addWidget(titleLabel(QStringLiteral("Clients WooCommerce"), woo, 1.3));
    auto *wooSearchRow = new QHBoxLayout;
    m_wooSearch = new TextRecherche(woo);
    m_wooLoading = new IndicateurChargement(26, woo);
    wooSearchRow->addStretch(1);
    wooSearchRow->addWidget(m_wooSearch);
    wooSearchRow->addWidget(m_wooLoading);
    wooSearchRow->addStretch(1);
    wooLayout->addLayout(wooSearchRow);
    m_wooList = customerList(wooRuns, woo);
    m_wooList->setModel(m_model->wooModel());
    wooLayout->addWidget(m_wooList, 1);
    customers->addWidget(woo, 1);

    QWidget *cogilog = column(couleurs::cogilog(), this);
    auto *cogilogLayout = new QVBoxLayout(cogilog);
    cogilogLayout->addWidget(titleLabel(QStringLiteral("Clients COGILOG"), cogilog, 1.3));
    auto *cogilogSearchRow = new QHBoxLayout;
    m_cogilogSearch = new TextRecherche(cogilog);
    m_preMatch =
        new StyledButton(ButtonStyle::BoutonBleuMoinsEpais, QStringLiteral("Pré-apparier les clients"), cogilog);
    cogilogSearchRow->addStretch(1);
    cogilogSearchRow->addWidget(m_cogilogSearch);
    cogilogSearchRow->addWidget(m_preMatch);
    cogilogSearchRow->addStretch(1);
    cogilogLayout->addLayout(cogilogSearchRow);
    m_cogilogList = customerList(cogilogRuns, cogilog);
    m_cogilogList->setModel(m_model->cogilogModel());
    cogilogLayout->addWidget(m_cogilogList, 1);
    m_cogilogIgnores = new QLabel(cogilog);
    m_cogilogIgnores->setWordWrap(true);
    m_cogilogIgnores->setVisible(false);
    cogilogLayout->addWidget(m_cogilogIgnores);
    customers->addWidget(cogilog, 1);
    // The customer columns and the matches share the height left under the 30-pixel title as 3 to
    // 2: out of 500 pixels, 300 and 200, as far as the minimum sizes allow.
    body->addLayout(customers, 3);

    auto *matches = new QVBoxLayout;
    matches->setContentsMargins(10, 10, 10, 10);
    matches->addWidget(titleLabel(QStringLiteral("Correspondances"), this, 1.3));
    m_matchesList = new QListView(this);
    m_matchesList->setModel(m_model->matchesModel());
    auto *delegate = new ClientMatchDelegate(m_matchesList);
    m_matchesList->setItemDelegate(delegate);
    m_matchesList->setSelectionMode(QAbstractItemView::NoSelection);
    m_matchesList->setStyleSheet(QStringLiteral("QListView { border-radius: 10px; border: 1px solid %1; }")
                                     .arg(couleurs::css(couleurs::opacite(couleurs::noir(), 0.12))));
    matches->addWidget(m_matchesList, 1);

    m_exportBlock = new QWidget(this);
    auto *exportLayout = new QVBoxLayout(m_exportBlock);
    exportLayout->setContentsMargins(0, 0, 0, 0);
    // The export row and the "file created" button sit in the same block so that bind() can swap
    // one for the other, or hide both at once when there is no match.
    m_exportRow = new QWidget(m_exportBlock);
    auto *exportRow = new QHBoxLayout(m_exportRow);
    exportRow->setContentsMargins(0, 10, 0, 10);
    m_export =
        new StyledButton(ButtonStyle::BoutonRougeNormal, QStringLiteral("Effectuer le rapprochement..."), m_exportRow);
    m_help = new QLabel(m_exportRow);
    m_help->setPixmap(icons::symbol(QStringLiteral("questionmark.circle"), couleurs::gris()).pixmap(24, 24));
    m_help->setToolTip(VueClientsModel::exportHelp);
    exportRow->addStretch(1);
    exportRow->addWidget(m_export);
    exportRow->addWidget(m_help);
    exportRow->addStretch(1);
    exportLayout->addWidget(m_exportRow);
    m_fileCreated = new StyledButton(ButtonStyle::BoutonBleu, QString(), m_exportBlock);
    exportLayout->addWidget(m_fileCreated, 0, Qt::AlignHCenter);
    matches->addWidget(m_exportBlock);
    body->addLayout(matches, 2);

    // Search text flows one way, from the field to the model; bind() does not write it back, so
    // typing is not disturbed by a refresh.
    connect(m_wooSearch, &TextRecherche::texteChercheChanged, m_model, &VueClientsModel::setTextRechercheClientWoo);
    connect(m_cogilogSearch, &TextRecherche::texteChercheChanged, m_model,
            &VueClientsModel::setTextRechercheClientCogilog);
    connect(m_wooList, &QListView::clicked, m_model, [this](const QModelIndex &index) {
        // This is the very list the view displays, so the row is its index. The bounds are checked
        // because at() requires a valid position.
        const QList<Client> &clients = m_model->wooModel()->clients();
        if (index.row() >= 0 && index.row() < clients.size())
            m_model->selectionnerClientWoo(clients.at(index.row()));
    });
    connect(m_cogilogList, &QListView::clicked, m_model, [this](const QModelIndex &index) {
        const QList<ClientMatchOptional> &rows = m_model->cogilogModel()->rows();
        // Passes the whole row, with or without a proposed customer, so the model can tell a ready
        // pair from a single client.
        if (index.row() >= 0 && index.row() < rows.size())
            m_model->accepterPairePreAppariee(rows.at(index.row()));
    });
    connect(m_preMatch, &QPushButton::clicked, m_model, &VueClientsModel::demanderPreAppariement);
    connect(m_export, &QPushButton::clicked, m_model, &VueClientsModel::demanderRapprochement);
    connect(m_fileCreated, &QPushButton::clicked, m_model, &VueClientsModel::ouvrirDossierFichierCree);
    connect(delegate, &ClientMatchDelegate::deleteRequested, m_model, &VueClientsModel::supprimerClientMatch);
    connect(m_model, &VueClientsModel::changed, this, &VueClients::bind);
    connect(m_model, &VueClientsModel::listsChanged, this, &VueClients::bind);
    // Sets the first state by hand, since no signal has come yet: without it the export row and
    // the untitled file button would both be visible.
    bind();
}

void VueClients::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs at each show event, not just the first, so coming back to the screen asks for the
    // customers and Cogilog clients again.
    m_model->afficher();
}

void VueClients::bind()
{
    // The loading mark is read from the network manager but updated when the model signals, as
    // nothing here is connected to the manager itself.
    m_wooLoading->setVisible(m_model->networkManager().clientWooCharge());
    m_exportBlock->setVisible(m_model->showsExportBlock());
    // Exactly one of the two is meant to show, depending on afficheMessage(). Their hidden parent
    // block overrides both when there are no matches.
    m_exportRow->setVisible(!m_model->afficheMessage());
    m_fileCreated->setVisible(m_model->afficheMessage());
    m_fileCreated->setText(typographie::francaise(m_model->fichierCreeAlertMessage()));
    m_cogilogIgnores->setText(typographie::francaise(m_model->clientsCogilogIgnores()));
    m_cogilogIgnores->setVisible(!m_model->clientsCogilogIgnores().isEmpty());
}
