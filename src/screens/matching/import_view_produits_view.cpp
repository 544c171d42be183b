/*
 * Shows the products tab and keeps its widgets in step with the model obtained from services.runs.
 * The constructor builds the cards once and connects the controls to the model's actions; the
 * model's changed and progressChanged signals then lead to refresh and refreshProgress, which
 * rewrite the widgets from the model's current state. The list's rows are painted by a delegate,
 * button included, so a click on that button is found by geometry: paint and editorEvent must
 * compute the same rectangle. The model is told when the screen appears and when it goes away.
 */
#include "screens/matching/import_view_produits_view.h"

#include "app/services.h"
#include "screens/matching/correspondence_run_controls.h"
#include "screens/matching/matching_icons.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/rapprochement_cards.h"
#include "widgets/shared_controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace matching_style;

namespace {

// Width kept free of text at the right of a row. The badge is drawn inside it, while the button
// takes its width from its label.
constexpr int rightColumnWidth = 170;

// Works on its own copy of the colour, so the caller's colour keeps its opacity. The alpha runs
// from 0 to 1.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// Row delegate

QSize ProductCorrespondanceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The delegate's parent is the list view, which gives the width of the visible area. Without a
    // view as parent, the width falls back on the option's rectangle. The height is the same for
    // any row, as the view's uniform item sizes require.
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    return QSize(view ? view->viewport()->width() : option.rect.width(), rowHeight);
}

// Cuts the row at the right edge of the visible area, so the badge and button stay on screen when
// the item is wider. QRect's right edge is inclusive, hence the - 1: a viewport 600 pixels wide
// gives at most 599. A narrower row is left as it is.
QRect ProductCorrespondanceDelegate::rowRect(const QRect &itemRect) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    QRect r = itemRect;
    if (view)
        r.setRight(qMin(r.right(), view->viewport()->width() - 1));
    return r;
}

// Shared by paint and editorEvent, which must pass the same row rectangle, base font and label, or
// clicks would miss the drawn button. The label gets 10 pixels on either side and 6 above and
// below. With a label 60 wide and both caption fonts 14 high, the button measures 80 by 26 and
// starts 26 pixels under the row's top: 4, then 14 for the badge, then 8.
QRect ProductCorrespondanceDelegate::buttonRect(const QRect &rect, const QFont &font, const QString &label) const
{
    const QFont f = caption(font, true);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(label) + 20;
    const int h = fm.height() + 12;
    const QFontMetrics badgeMetrics(caption(font));
    const int top = rect.top() + 4 + badgeMetrics.height() + 8;
    return QRect(rect.right() - 8 - w, top, w, h);
}

void ProductCorrespondanceDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // The painter is shared with the other rows, so the pen, brush, font and render hint set here
    // are undone by restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = rowRect(option.rect);
    // The separator belongs to the top of a row, so the first row has none and no line appears
    // above the list.
    if (index.row() > 0) {
        p->setPen(couleurs::opacite(couleurs::noir(), 0.09));
        p->drawLine(r.topLeft() + QPoint(8, 0), r.topRight() - QPoint(8, 0));
    }
    const QFont base = option.font;
    const QFont captionFont = caption(base);
    const int left = r.left() + 8;
    // The 24 pixels are the left margin, the right margin and the gap between the columns. A row
    // 800 wide leaves 606 for text, from 8 to 613, and the right column starts at 621.
    const int textWidth = r.width() - rightColumnWidth - 24;
    int y = r.top() + 6;

    // Draws one line of text and moves y down for the next, so the order of the calls is the order
    // on screen. The text is cut with an ellipsis after its typography is applied, because that
    // step can change its width.
    auto line = [&](const QString &text, const QFont &font, const QColor &color) {
        const QFontMetrics fm(font);
        p->setFont(font);
        p->setPen(color);
        p->drawText(QRect(left, y, textWidth, fm.height() + 3), Qt::AlignLeft | Qt::AlignTop,
                    fm.elidedText(typographie::francaise(text), Qt::ElideRight, textWidth));
        y += fm.height() + 4;
    };
    // Without a shop line nothing is drawn and y does not move, so the lines below start higher
    // instead of leaving a gap.
    const QString storeLine = index.data(ProductCorrespondancesModel::StoreLineRole).toString();
    if (!storeLine.isEmpty())
        line(storeLine, captionFont, secondaryColor());
    line(index.data(ProductCorrespondancesModel::WooLineRole).toString(), base, option.palette.color(QPalette::Text));
    line(index.data(ProductCorrespondancesModel::CogilogLineRole).toString(), base, couleurs::gris());
    const auto statusTone = CardTone(index.data(ProductCorrespondancesModel::StatusToneRole).toInt());
    line(index.data(ProductCorrespondancesModel::StatusLineRole).toString(), captionFont, toneColor(statusTone));

    // Right column: badge text, then the exclusion button.
    const QFontMetrics cm(captionFont);
    p->setFont(captionFont);
    p->setPen(secondaryColor());
    // The offset of 4 and the caption height are counted again in buttonRect, which places the
    // button under this badge; change them together.
    p->drawText(QRect(r.right() - 8 - rightColumnWidth, r.top() + 4, rightColumnWidth, cm.height() + 4),
                Qt::AlignRight | Qt::AlignTop, index.data(ProductCorrespondancesModel::BadgeRole).toString());
    const QString label = index.data(ProductCorrespondancesModel::ButtonLabelRole).toString();
    const QColor tone = toneColor(CardTone(index.data(ProductCorrespondancesModel::ButtonToneRole).toInt()));
    // Half a pixel inwards puts the one-pixel outline on whole pixels, so it stays sharp with
    // antialiasing. The click test uses the full rectangle.
    const QRectF button = QRectF(buttonRect(r, base, label)).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(withAlpha(tone, 0.35), 1));
    p->setBrush(withAlpha(tone, 0.12));
    p->drawRoundedRect(button, 8, 8);
    p->setFont(caption(base, true));
    p->setPen(tone);
    p->drawText(button, Qt::AlignCenter, label);
    p->restore();
}

// The button is painted, not a widget, so its clicks are recognised here. Acting on the release of
// the left button inside the rectangle, it emits the row number and returns true to mark the event
// as handled; other events go to the base class.
bool ProductCorrespondanceDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The type has to be checked before the cast, since only mouse events may be treated as
    // QMouseEvent.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The label is read again because the button's width depends on it and it can differ from
        // row to row.
        const QString label = index.data(ProductCorrespondancesModel::ButtonLabelRole).toString();
        if (mouse->button() == Qt::LeftButton
            && buttonRect(rowRect(option.rect), option.font, label).contains(mouse->position().toPoint())) {
            emit toggleRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------------------
// Screen

ImportViewProduits::~ImportViewProduits()
{
    // Counterpart of screenShown() in the constructor. The child widgets still exist here, as
    // QWidget's destructor deletes them later, so a refresh set off by this call would still find
    // them.
    m_model.screenLeft();
}

// The order matters: widgets first, then connections, then screenShown(). refresh() uses nearly
// all the member widgets without checking them, so it must not be reachable before they are built.
ImportViewProduits::ImportViewProduits(Services &services, QWidget *parent)
    : QScrollArea(parent)
    , m_model(services.runs.products(services))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    // 1. Default shop.
    m_storeCard = new RapprochementDefaultStoreCard(content);
    column->addWidget(m_storeCard);

    // 2. Controls.
    auto *controls = new RapprochementSectionCard(couleurs::blanc(), 0.72, content);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Created without a parent: the widgets get one when their layout is added to the card's.
    m_runDefault = new StyledButton(ButtonStyle::BoutonRouge, QStringLiteral("Rapprochement Automatique Produits"));
    m_runAll = new StyledButton(ButtonStyle::BoutonRouge, QStringLiteral("Toutes les boutiques"));
    m_options = new RapprochementOptionsMenuLabel;
    m_menu = new QMenu(m_options);
    m_options->setMenu(m_menu);
    buttons->addWidget(m_runDefault);
    buttons->addWidget(m_runAll);
    buttons->addStretch();
    buttons->addWidget(m_options);
    controls->contentLayout()->addLayout(buttons);
    m_sku = new QCheckBox(QStringLiteral("Utiliser le SKU WooCommerce au lieu de l'ID"));
    controls->addWidget(m_sku);
    m_explanation = label(QStringLiteral("Le SKU sera utilisé pour identifier les produits WooCommerce. Il "
                                         "s'inscrira dans le champ « Code produit » de la fiche produit COGILOG. "
                                         "Si vous décochez cette option, alors c'est l'identifiant WooCommerce "
                                         "qui sera utilisé."),
                          subheadline(font()));
    // The style sheet below selects the label by this name, so the two must match. Naming it also
    // keeps the border and padding off other labels.
    m_explanation->setObjectName(QStringLiteral("skuExplanation"));
    m_explanation->setStyleSheet(
        QStringLiteral(
            "QLabel#skuExplanation { background: %1; border: 1px solid %2; border-radius: 12px; padding: 12px; }")
            .arg(couleurs::css(couleurs::opacite(couleurs::jaune(), 0.22)),
                 couleurs::css(couleurs::opacite(couleurs::jaune(), 0.55))));
    controls->addWidget(m_explanation);
    m_hint = label(QString(), caption(font()), secondaryColor());
    controls->addWidget(m_hint);
    column->addWidget(controls);

    // 3. Progress.
    m_progressCard = new RapprochementSectionCard(couleurs::blanc(), 0.72, content);
    m_barLabel = label(QString(), font());
    m_bar = new QProgressBar;
    // refreshProgress multiplies the progress by 1000 to fit this range, which lets the bar move
    // by tenths of a percent.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_stepLabel = label(QString(), headline(font()), secondaryColor());
    m_progressCard->addWidget(m_barLabel);
    m_progressCard->addWidget(m_bar);
    m_progressCard->addWidget(m_stepLabel);
    column->addWidget(m_progressCard);

    // 4. Correspondences.
    m_correspondancesCard = new RapprochementSectionCard(couleurs::blanc(), 0.72, content);
    m_emptyMessage = label(QString(), headline(font()), secondaryColor());
    m_correspondancesCard->addWidget(m_emptyMessage);
    m_header = new QWidget;
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    auto *headerIcon = new QLabel;
    headerIcon->setPixmap(matching_icons::symbol(QStringLiteral("shippingbox.and.arrow.triangle.2.circlepath"),
                                                 palette().color(QPalette::WindowText), 20, devicePixelRatioF()));
    m_headerText = label(QString(), headline(font()), QColor(), nullptr, false);
    m_sharedBadge = badge(QString(), CardTone::Orange);
    header->addWidget(headerIcon);
    header->addWidget(m_headerText);
    header->addStretch();
    header->addWidget(m_sharedBadge);
    m_correspondancesCard->addWidget(m_header);
    m_message = label(QString(), subheadline(font()), secondaryColor());
    m_correspondancesCard->addWidget(m_message);
    m_rowsView = new QListView;
    // The view must be the parent: sizeHint and rowRect find the viewport through it. It also
    // settles ownership, since setItemDelegate does not take the delegate over.
    m_delegate = new ProductCorrespondanceDelegate(m_rowsView);
    m_rowsView->setModel(m_model.rowsModel());
    m_rowsView->setItemDelegate(m_delegate);
    // Lets the view measure one row and reuse the size, which holds as long as sizeHint gives a
    // single height.
    m_rowsView->setUniformItemSizes(true);
    // Lays the rows out again when the view is resized, so their width follows the viewport that
    // sizeHint reads.
    m_rowsView->setResizeMode(QListView::Adjust);
    m_rowsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsView->setSelectionMode(QAbstractItemView::NoSelection);
    m_rowsView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_rowsView->setFrameShape(QFrame::NoFrame);
    m_rowsView->setMouseTracking(true);
    m_correspondancesCard->addWidget(m_rowsView);
    m_generate = new StyledButton(ButtonStyle::BoutonBleu, QStringLiteral("Générer Fichier Correspondances"));
    m_correspondancesCard->contentLayout()->addWidget(m_generate, 0, Qt::AlignLeft);
    m_notice = noticeBox();
    m_notice->setMaximumWidth(760);
    m_noticeMessage = label(QString(), subheadline(font()));
    QFont semibold = subheadline(font());
    semibold.setWeight(QFont::DemiBold);
    m_noticeMessage->setFont(semibold);
    m_noticeAdvice = label(QString(), subheadline(font()));
    m_notice->layout()->addWidget(m_noticeMessage);
    m_notice->layout()->addWidget(m_noticeAdvice);
    m_notice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 against 0 lets the notice take the row's width, up to its maximum of 760.
    noticeRow->addWidget(m_notice, 1);
    noticeRow->addStretch(0);
    m_correspondancesCard->contentLayout()->addLayout(noticeRow);
    m_ignoredNote = label(QString(), caption(font()), secondaryColor());
    m_correspondancesCard->addWidget(m_ignoredNote);
    column->addWidget(m_correspondancesCard);

    // 5. File location.
    m_fileCard = new RapprochementSectionCard(couleurs::blanc(), 0.72, content);
    m_fileLocation = new StyledButton(ButtonStyle::BoutonBleu,
                                      QStringLiteral("Afficher l'emplacement du fichier correspondances-produits.txt "
                                                     "à importer dans Cogilog"));
    m_fileCard->contentLayout()->addWidget(m_fileLocation, 0, Qt::AlignLeft);
    column->addWidget(m_fileCard);
    column->addStretch(1);

    // The returned bool is dropped by the connection: a refused run is not reported from here.
    connect(m_runDefault, &QPushButton::clicked, &m_model, &ImportViewProduitsModel::runProductMatchingDefaultStore);
    connect(m_runAll, &QPushButton::clicked, &m_model, &ImportViewProduitsModel::runProductMatchingAllStores);
    // The menu is filled again each time it opens, so its entries match the model at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &ImportViewProduits::rebuildMenu);
    // toggled also fires when setChecked changes the box from code, which is why refresh() blocks
    // the box's signals.
    connect(m_sku, &QCheckBox::toggled, &m_model, &ImportViewProduitsModel::setUtiliserSKU);
    // The lambda lets the default file name apply; a pointer to the member function carries no
    // default arguments.
    connect(m_generate, &QPushButton::clicked, this, [this] { m_model.generateProductCorrespondanceFile(); });
    connect(m_fileLocation, &QPushButton::clicked, &m_model, [this] { m_model.ouvrirDossierDocuments(); });
    connect(m_delegate, &ProductCorrespondanceDelegate::toggleRequested, &m_model,
            &ImportViewProduitsModel::toggleProductRowIgnored);
    connect(&m_model, &ImportViewProduitsModel::changed, this, &ImportViewProduits::refresh);
    connect(&m_model, &ImportViewProduitsModel::progressChanged, this, &ImportViewProduits::refreshProgress);
    // Called once the connections are in place, so signals sent in response reach the view. The
    // three calls after it fill the widgets even if the model sends none.
    m_model.screenShown();
    rebuildMenu();
    refresh();
    refreshProgress();
}

// Picks between the two message labels by the same test as refresh(), so it returns the text of
// the one meant to be seen, with or without rows.
QString ImportViewProduits::messageText() const
{
    return m_model.produitsRapproches().isEmpty() ? m_emptyMessage->text() : m_message->text();
}

QString ImportViewProduits::stepText() const
{
    return m_stepLabel->text();
}

// Runs once at construction and then before the menu is shown.
void ImportViewProduits::rebuildMenu()
{
    fillResetMenu(*m_menu, m_model);
}

// Rewrites the widgets from the model without relying on what they showed before, so it can be
// called at any time and any number of times.
void ImportViewProduits::refresh()
{
    bindRunControls(m_model, *m_storeCard, *m_runDefault, *m_runAll, *m_options);
    {
        // The option can change from the model's side, as when resetScreenState clears it;
        // blocking keeps setChecked from sending that value back. The braces end the blocking
        // right after, so the user's own clicks are heard.
        const QSignalBlocker blocker(m_sku);
        m_sku->setChecked(m_model.utiliserSKU());
    }
    m_explanation->setVisible(m_model.showsExplanation());
    m_hint->setText(m_model.hintLine());

    m_progressCard->setVisible(m_model.isProcessing());
    refreshProgress();

    const auto &rows = m_model.produitsRapproches();
    const bool hasRows = !rows.isEmpty();
    m_correspondancesCard->setVisible(m_model.showsCorrespondancesCard());
    // Both message labels receive the same text, and hasRows decides which can show: this one
    // alone in the card, or m_message under the header.
    m_emptyMessage->setVisible(!hasRows);
    m_emptyMessage->setText(m_model.rapprochementMessage());
    m_header->setVisible(hasRows);
    m_headerText->setText(productCorrespondancesHeaderText(rows));
    const QString shared = productSharedBadgeText(rows);
    m_sharedBadge->setVisible(!shared.isEmpty());
    setBadge(m_sharedBadge, shared, CardTone::Orange);
    m_message->setVisible(hasRows && !m_model.rapprochementMessage().isEmpty());
    m_message->setText(m_model.rapprochementMessage());
    m_rowsView->setVisible(hasRows);
    // The list sits in a page that scrolls itself, so its height is set from the number of rows
    // and not left to the layout.
    m_rowsView->setFixedHeight(productCorrespondancesListHeight(rows.size()));
    const bool exportable = m_model.hasExportableRows();
    // With rows on screen, either this button or the notice below shows, never both: the notice
    // takes over when no row can be exported. Without rows neither appears.
    m_generate->setVisible(hasRows && exportable);
    m_generate->setEnabled(m_model.canGenerateFile());
    m_notice->setVisible(hasRows && !exportable);
    // value() returns an empty string past the end of the list, so a warning of zero, one or two
    // texts needs no size check. With one text the advice label is hidden.
    const QStringList notice = sharedProductsWarning(rows);
    m_noticeMessage->setText(notice.value(0));
    m_noticeAdvice->setText(notice.value(1));
    m_noticeAdvice->setVisible(notice.size() > 1);
    const QString ignored = productIgnoredNote(rows);
    m_ignoredNote->setVisible(!ignored.isEmpty());
    m_ignoredNote->setText(ignored);

    m_fileCard->setVisible(m_model.showsFileCard());
}

// Connected by itself to progressChanged, so the steps of a run update two labels and the bar
// without redoing the rows and cards.
void ImportViewProduits::refreshProgress()
{
    const QString step = m_model.currentStep();
    m_barLabel->setText(step);
    m_stepLabel->setText(step);
    // Rounded and then held within the bar's range: 0.4567 gives 457, 1.2 gives 1000 and a
    // negative value gives 0.
    m_bar->setValue(qBound(0, qRound(m_model.progress() * 1000), 1000));
}
