/*
 * Shows a client matching screen as a scrolling column of cards, with a list whose rows are
 * painted by a delegate. The view keeps no matching state of its own: clicks on buttons and rows
 * become calls on the model, and the model's signals lead back to bind() or bindProgress(), which
 * read the state again and set texts and visibility. The model comes from the services and is not
 * deleted here, so it must outlive the view. Construction announces the screen with screenShown()
 * and destruction closes that with screenLeft(). In the delegate, painting, size and click
 * handling share the same geometry and must change together.
 */
#include "screens/matching/import_view_view.h"

#include "app/services.h"
#include "screens/matching/correspondence_run_controls.h"
#include "screens/matching/import_view_model.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/rapprochement_cards.h"
#include "widgets/icons.h"
#include "widgets/shared_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Vertical gap inside a row, used by buttonRect(), paint() and sizeHint(). A different value in
// one of them would shift the button away from its text or cut the last line.
constexpr int rowPadding = 4;
// Strip at the right of a row reserved for the badge. The text lines stop 12 pixels before it, so
// a long name is elided and does not run under the badge.
constexpr int rightColumnWidth = 150;

RapprochementSectionCard *makeCard(QWidget *parent)
{
    return new RapprochementSectionCard(couleurs::blanc(), 0.72, parent);
}

// The scale multiplies the parent-derived font size, so 0.85 on a 12 point font gives 10.2. An
// invalid colour, the default, leaves the palette untouched. Word wrap is on, and a caller that
// needs a single line turns it off afterwards.
QLabel *makeLabel(const QString &text, QWidget *parent, qreal scale = 1.0, bool bold = false,
                  const QColor &color = QColor())
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

// ---------------------------------------------------------------------------

QRect ClientCorrespondanceDelegate::buttonRect(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The button is only painted, so this rectangle is both where paint() draws it and where
    // editorEvent() accepts a click. The font must stay the bold 0.85 caption that paint() uses
    // for the label, or the text would no longer fit the measured width.
    QFont f = option.font;
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setBold(true);
    const QFontMetrics fm(f);
    const QString label = index.data(ClientCorrespondancesModel::ButtonLabelRole).toString();
    // The size follows the label: a text 60 pixels wide and 13 high gives a button of 80 by 25.
    const int width = fm.horizontalAdvance(label) + 20;
    const int height = fm.height() + 12;
    const QRect area = option.rect.adjusted(0, rowPadding, -8, -rowPadding);
    // Starts below the badge line, which sits at the top of the same right-hand area, with 8
    // pixels between them.
    const int top = area.top() + QFontMetrics(f).height() + 8;
    return QRect(area.right() - width, top, width, height);
}

// Draws from the option's rectangle, font and palette without calling the base class, so no
// selection or focus decoration appears. The painter is saved and restored because the view goes
// on using it for other rows.
void ClientCorrespondanceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect.adjusted(8, rowPadding, -8, -rowPadding);
    QFont base = option.font;
    QFont caption = base;
    caption.setPointSizeF(base.pointSizeF() * 0.85);
    QFont bold = base;
    bold.setBold(true);
    const QColor secondary = option.palette.color(QPalette::PlaceholderText);

    // In a row 400 pixels wide the area is 384 wide after its margins, and 384 - 150 - 12 leaves
    // 222 for the text.
    const QRect left = area.adjusted(0, 0, -rightColumnWidth - 12, 0);
    int y = left.top();
    const auto line = [&](const QString &text, const QFont &font, const QColor &color) {
        // An empty text returns before y moves, so the following lines climb up and leave no gap.
        // sizeHint() makes the matching deduction for the store line.
        if (text.isEmpty())
            return;
        painter->setFont(font);
        painter->setPen(color);
        const QFontMetrics fm(font);
        // A little room under the text: underscores sit below the baseline.
        painter->drawText(QRect(left.left(), y, left.width(), fm.height() + 3), Qt::AlignLeft | Qt::AlignTop,
                          fm.elidedText(typographie::francaise(text), Qt::ElideRight, left.width()));
        // The step is one pixel more than the drawn rectangle's height, so successive lines do not
        // overlap.
        y += fm.height() + 4;
    };
    line(index.data(ClientCorrespondancesModel::StoreLineRole).toString(), caption, secondary);
    line(index.data(ClientCorrespondancesModel::WooLineRole).toString(), bold, option.palette.color(QPalette::Text));
    line(index.data(ClientCorrespondancesModel::CogilogLineRole).toString(), base, couleurs::gris());
    line(index.data(ClientCorrespondancesModel::StatusLineRole).toString(), caption,
         index.data(ClientCorrespondancesModel::StatusWarningRole).toBool() ? couleurs::orange() : secondary);

    painter->setFont(caption);
    painter->setPen(secondary);
    const QFontMetrics cm(caption);
    // A rect taller than the line and aligned at its top: centred in a rect
    // of exactly the line's height, the accent of a capital (« À ») is cut.
    painter->drawText(QRect(area.right() - rightColumnWidth, area.top(), rightColumnWidth, cm.height() + 4),
                      Qt::AlignRight | Qt::AlignTop, index.data(ClientCorrespondancesModel::BadgeRole).toString());

    const QRect button = buttonRect(option, index);
    const bool ignored = index.data(ClientCorrespondancesModel::IgnoredRole).toBool();
    // An ignored row gets a blue button and the others a red one. Fill and outline are the same
    // tone at 12% and 35% opacity.
    const QColor tone = ignored ? couleurs::bleu() : couleurs::rouge();
    QColor fill = tone;
    fill.setAlphaF(0.12);
    QColor outline = tone;
    outline.setAlphaF(0.35);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on pixel centres, which keeps its
    // straight edges sharp under antialiasing.
    path.addRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->fillPath(path, fill);
    painter->setPen(QPen(outline, 1));
    painter->drawPath(path);
    QFont buttonFont = caption;
    buttonFont.setBold(true);
    painter->setFont(buttonFont);
    painter->setPen(tone);
    painter->drawText(button, Qt::AlignCenter, index.data(ClientCorrespondancesModel::ButtonLabelRole).toString());

    painter->setPen(couleurs::opacite(couleurs::noir(), 0.08));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// Must add up the same line steps as paint(). With a 16 pixel base font and a 13 pixel caption,
// the steps are 20 and 17: 2 * 20 + 17 = 57, plus 17 when there is a store line, then 14 for
// padding and margin, so 71 or 88.
QSize ClientCorrespondanceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QFont caption = option.font;
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const int captionHeight = QFontMetrics(caption).height() + 4;
    const int lineHeight = QFontMetrics(option.font).height() + 4;
    int height = 2 * lineHeight + captionHeight;
    if (!index.data(ClientCorrespondancesModel::StoreLineRole).toString().isEmpty())
        height += captionHeight;
    return QSize(400, height + 2 * rowPadding + 6);
}

// Reacts to the release of the left button inside the painted button and reports only the row
// number; the model does the toggling. Other events return false, and the base class is not
// consulted.
bool ClientCorrespondanceDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                               const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && buttonRect(option, index).contains(mouse->position().toPoint())) {
            emit toggleRequested(index.row());
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

ImportView::ImportView(Services &services, QWidget *parent)
    : QScrollArea(parent)
    , m_model(&services.runs.clients(services))
{
    // Lets the content follow the viewport's width, so that wrapped labels reflow when the window
    // is resized.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(this);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(18);

    // Default-shop card.
    m_storeCard = new RapprochementDefaultStoreCard(content);
    body->addWidget(m_storeCard);

    // Actions card.
    RapprochementSectionCard *actions = makeCard(content);
    auto *actionsLayout = actions->contentLayout();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_run = new StyledButton(ButtonStyle::BoutonRouge, QStringLiteral("Rapprochement Automatique Clients"), actions);
    m_allStores = new StyledButton(ButtonStyle::BoutonRouge, QStringLiteral("Toutes les boutiques"), actions);
    m_options = new RapprochementOptionsMenuLabel(actions);
    m_options->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the menu is parented to its button. This one instance
    // is kept and refilled by rebuildMenu().
    m_options->setMenu(new QMenu(m_options));
    buttons->addWidget(m_run);
    buttons->addWidget(m_allStores);
    buttons->addSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_options);
    actionsLayout->addLayout(buttons);
    m_hint = makeLabel(QString(), actions, 0.85, false, couleurs::texteSecondaire());
    actionsLayout->addWidget(m_hint);
    body->addWidget(actions);

    // Processing card.
    m_processingCard = makeCard(content);
    auto *processing = new QHBoxLayout;
    processing->setSpacing(14);
    processing->addWidget(new IndicateurChargement(36, m_processingCard));
    // The shop's pages read against its page count, once that is known.
    m_bar = new QProgressBar(m_processingCard);
    // The progress bar works in integers, so the fraction is shown in thousandths; see
    // bindProgress().
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(120);
    processing->addWidget(m_bar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeLabel(QStringLiteral("Traitement en cours"), m_processingCard, 1.05, true));
    texts->addWidget(makeLabel(QStringLiteral("Import WooCommerce et rapprochement des clients."), m_processingCard,
                               0.9, false, couleurs::texteSecondaire()));
    m_stepLabel = makeLabel(QString(), m_processingCard, 0.85, false, couleurs::texteSecondaire());
    texts->addWidget(m_stepLabel);
    processing->addLayout(texts, 1);
    m_processingCard->contentLayout()->addLayout(processing);
    body->addWidget(m_processingCard);

    // Correspondences card.
    m_correspondancesCard = makeCard(content);
    auto *section = m_correspondancesCard->contentLayout();
    m_emptyMessage = makeLabel(QString(), m_correspondancesCard, 1.05, true, couleurs::texteSecondaire());
    section->addWidget(m_emptyMessage);
    m_header = new QWidget(m_correspondancesCard);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    auto *headerIcon = new QLabel(m_header);
    headerIcon->setPixmap(
        icons::symbol(QStringLiteral("person.crop.circle.badge.checkmark"), couleurs::texte()).pixmap(20, 20));
    m_headerText = makeLabel(QString(), m_header, 1.05, true);
    m_headerText->setWordWrap(false);
    auto *sharedBadge = new Pastille(m_header);
    QFont badgeFont = sharedBadge->font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.85);
    badgeFont.setWeight(QFont::DemiBold);
    sharedBadge->setFont(badgeFont);
    sharedBadge->setTone(couleurs::orange(), 0.14);
    m_sharedBadge = sharedBadge;
    header->setSpacing(8);
    header->addWidget(headerIcon);
    header->addWidget(m_headerText);
    header->addStretch(1);
    header->addWidget(m_sharedBadge);
    section->addWidget(m_header);
    m_message = makeLabel(QString(), m_correspondancesCard, 0.9, false, couleurs::texteSecondaire());
    section->addWidget(m_message);
    m_list = new QListView(m_correspondancesCard);
    // Set once: row changes reach the list through this item model, while bind() only shows or
    // hides the list.
    m_list->setModel(m_model->rowsModel());
    auto *delegate = new ClientCorrespondanceDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setFixedHeight(300);
    // Rows with a store line are taller than those without, so the list must ask for each size and
    // not reuse the first.
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows are tall compared with the 300 pixel list, so scrolling by whole items would jump.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    section->addWidget(m_list);
    m_ignoredNote = makeLabel(QString(), m_correspondancesCard, 0.85, false, couleurs::texteSecondaire());
    section->addWidget(m_ignoredNote);
    m_generate = new StyledButton(ButtonStyle::BoutonBleu, QStringLiteral("Générer Fichier Correspondances"),
                                  m_correspondancesCard);
    section->addWidget(m_generate, 0, Qt::AlignLeft);
    body->addWidget(m_correspondancesCard);

    // File card.
    m_fileCard = makeCard(content);
    m_fileButton = new StyledButton(
        ButtonStyle::BoutonBleu,
        QStringLiteral("Afficher l'emplacement du fichier correspondances-clients.txt à importer dans Cogilog"),
        m_fileCard);
    m_fileCard->contentLayout()->addWidget(m_fileButton, 0, Qt::AlignLeft);
    body->addWidget(m_fileCard);
    // Takes up the spare height, so that the cards stay packed at the top when some are hidden.
    body->addStretch(1);
    // Comes after the layout is installed and filled; the scroll area then owns the content and
    // the cards in it.
    setWidget(content);

    connect(m_run, &QPushButton::clicked, m_model, [this] { m_model->runClientMatchingDefaultStore(); });
    connect(m_allStores, &QPushButton::clicked, m_model, [this] { m_model->runClientMatchingAllStores(); });
    connect(m_generate, &QPushButton::clicked, m_model, [this] { m_model->generateClientCorrespondanceFile(); });
    connect(m_fileButton, &QPushButton::clicked, m_model, [this] { m_model->ouvrirDossierDocuments(); });
    connect(delegate, &ClientCorrespondanceDelegate::toggleRequested, m_model,
            [this](int row) { m_model->toggleClientRowIgnored(row); });
    connect(m_model, &ImportViewModel::changed, this, &ImportView::bind);
    connect(m_model, &ImportViewModel::progressChanged, this, &ImportView::bindProgress);
    // Called after the connections, so a change signalled from here is already received. The
    // bind() that follows fills the widgets even if nothing was signalled.
    m_model->screenShown();
    bind();
}

// Kept apart from bind() so that a progress step updates only the bar and the step text, without
// refilling the menu or touching the other cards.
void ImportView::bindProgress()
{
    // The busy indicator alone until the shop's pages can be counted.
    const double progress = m_model->progress();
    m_bar->setVisible(progress > 0);
    // A progress of 0.25 gives 250 out of 1000; the conversion drops any remainder.
    m_bar->setValue(int(progress * 1000));
    m_stepLabel->setText(typographie::francaise(m_model->currentStep()));
}

ImportView::~ImportView()
{
    // Runs before the base class deletes the child widgets, so a signal sent by the model during
    // this call still finds them alive.
    m_model->screenLeft();
}

void ImportView::rebuildMenu()
{
    fillResetMenu(*m_options->menu(), *m_model);
}

// Sets the widgets from the model's present state and keeps nothing between calls, so it can run
// at any time and repeatedly. It serves both the first display and each changed() signal.
void ImportView::bind()
{
    const ImportViewModel &model = *m_model;
    bindRunControls(model, *m_storeCard, *m_run, *m_allStores, *m_options);
    rebuildMenu();
    m_hint->setText(typographie::francaise(model.hintLine()));

    m_processingCard->setVisible(model.showsProcessingCard());
    // Refreshed here as well, so the bar and step text match the state when the card appears,
    // without waiting for a progressChanged() signal.
    bindProgress();
    m_correspondancesCard->setVisible(model.showsCorrespondancesSection());
    // The same message has two possible places. With no rows it stands alone in the large label;
    // with rows it goes under the header, and only if it is not empty. The two labels are
    // therefore not shown together.
    const bool empty = model.correspondances().isEmpty();
    m_emptyMessage->setVisible(empty);
    m_emptyMessage->setText(typographie::francaise(model.rapprochementMessage()));
    m_header->setVisible(!empty);
    m_headerText->setText(model.headerText());
    m_sharedBadge->setText(model.sharedBadgeText());
    m_sharedBadge->setVisible(!model.sharedBadgeText().isEmpty());
    m_message->setVisible(!empty && !model.rapprochementMessage().isEmpty());
    m_message->setText(typographie::francaise(model.rapprochementMessage()));
    m_list->setVisible(!empty);
    m_ignoredNote->setText(typographie::francaise(model.ignoredNote()));
    m_ignoredNote->setVisible(!model.ignoredNote().isEmpty());
    // Visibility and availability are separate questions to the model, so the button can be shown
    // greyed out.
    m_generate->setVisible(model.showsGenerateButton());
    m_generate->setEnabled(model.canGenerateFile());
    m_fileCard->setVisible(model.showsFileCard());
}
