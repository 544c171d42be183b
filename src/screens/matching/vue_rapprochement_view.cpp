/*
 * Builds the matching panel and swaps its single content page when a tab is chosen. showTab()
 * deletes the old page, records the tab in the model, builds the new page from pageFactories()
 * and, for the information page, starts the name lookup. Edits go from the widgets to the model
 * and its settings; the model's changed() then comes back to refreshInfos(), which updates
 * whichever information widgets exist at that moment. RapprochementPage wraps the panel, creating
 * it on show and discarding it on hide.
 */
#include "screens/matching/vue_rapprochement_view.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "screens/matching/default_pickers_view.h"
#include "screens/matching/import_view_produits_view.h"
#include "screens/matching/import_view_view.h"
#include "screens/matching/matching_icons.h"
#include "screens/matching/rapprochement_cards.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace matching_style;

namespace {

// Lays out one step of the guide as a round arrow badge beside a title and its detail. The
// returned row belongs to the given parent and still has to be placed in a layout by the caller.
QWidget *guideStep(const QString &title, const QString &detail, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto *badgeLabel = new QLabel(row);
    badgeLabel->setFixedSize(26, 26);
    badgeLabel->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 26 pixel side, which makes the badge a circle; the two
    // values must change together.
    badgeLabel->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 13px; }")
                                  .arg(couleurs::css(couleurs::opacite(couleurs::rouge(), 0.12))));
    badgeLabel->setPixmap(
        matching_icons::symbol(QStringLiteral("arrow.right"), couleurs::rouge(), 12, row->devicePixelRatioF()));
    // Aligned to the top so the badge stays beside the title when the detail runs over several
    // lines.
    h->addWidget(badgeLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(title, headline(row->font()), QColor(), row));
    texts->addWidget(label(detail, row->font(), secondaryColor(), row));
    h->addLayout(texts, 1);
    return row;
}

} // namespace

// The closing showTab() call relies on everything before it: the tab buttons, the content layout
// and the connection to the model must already exist.
VueRapprochement::VueRapprochement(Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_model(services)
    , m_tabs(new QButtonGroup(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    // Header.
    auto *header = new RapprochementSectionCard(couleurCogilog(), 1.0, this);
    auto *row = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(QStringLiteral("Rapprochement"), title2(font()), QColor(), header, false));
    titles->addWidget(label(QStringLiteral("Paramètres, produits et clients dans un même panneau."),
                            subheadline(font()), secondaryColor(), header, false));
    row->addLayout(titles);
    row->addSpacing(18);
    row->addStretch();
    auto *segments = new QFrame(header);
    // The style sheet below selects the frame by this name, so its grey background stays off other
    // frames inside it.
    segments->setObjectName(QStringLiteral("segments"));
    segments->setFixedWidth(280);
    segments->setStyleSheet(
        QStringLiteral("QFrame#segments { background: %1; border-radius: 8px; }"
                       "QToolButton { border: none; border-radius: 6px; padding: 4px 8px; background: transparent; }"
                       "QToolButton:checked { background: %2; border: 1px solid %3; }")
            .arg(couleurs::css(couleurs::opacite(couleurs::gris(), 0.12)), couleurs::css(couleurs::blanc()),
                 couleurs::css(couleurs::opacite(couleurs::noir(), 0.1))));
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(2, 2, 2, 2);
    segmentsLayout->setSpacing(2);
    // The loop index becomes the button's id in the group, and that id is later used both as the
    // model's tab number and as the index into pageFactories(). The three must keep the same
    // order.
    const QList<VueRapprochementTab> tabs = VueRapprochementModel::tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        auto *button = new QToolButton(segments);
        button->setText(tabs.at(i).title);
        button->setCheckable(true);
        // Expanding widths make the buttons share the fixed 280 pixels of the frame.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!tabs.at(i).iconName.isEmpty()) {
            button->setIcon(QIcon(
                matching_icons::symbol(tabs.at(i).iconName, couleurs::texteSecondaire(), 16, devicePixelRatioF())));
            // A tool button shows only its icon by default, so a tab with an icon would lose its
            // title without this.
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // The group is exclusive by default: checking one tab unchecks the previous one.
        m_tabs->addButton(button, i);
        segmentsLayout->addWidget(button);
    }
    row->addWidget(segments);
    header->contentLayout()->addLayout(row);
    column->addWidget(header);

    // Holds one page at a time and takes all the height the header leaves.
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentLayout, 1);

    // idClicked reports clicks only, so the setChecked() call inside showTab() does not lead back
    // here.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { showTab(id); });
    connect(&m_model, &VueRapprochementModel::changed, this, &VueRapprochement::refreshInfos);
    // The model already starts on this tab, but showTab() still builds the page because m_page is
    // null.
    showTab(VueRapprochementModel::InfosTab);
}

// Gives null for an id the group does not know.
QToolButton *VueRapprochement::tabButton(int tab) const
{
    return qobject_cast<QToolButton *>(m_tabs->button(tab));
}

ElidedLabel *VueRapprochement::fraisPortName() const
{
    // The guarded pointer turns null when the information page is deleted, so callers must expect
    // null on the other tabs.
    return m_fraisPortName.data();
}

VueChoixProduitsCogilog *VueRapprochement::productChooser() const
{
    return m_chooser.data();
}

RapprochementDefaultStoreCard *VueRapprochement::infosStoreCard() const
{
    return m_infosStoreCard.data();
}

ImportViewProduits *VueRapprochement::productsScreen() const
{
    // The cast answers the question of which tab is shown: any other page, or none, gives null.
    return qobject_cast<ImportViewProduits *>(m_page.data());
}

// Entries follow the Tab enum. Each builder makes the panel the parent of its page, and showTab()
// deletes that page when the tab is left.
QList<VueRapprochement::PageFactory> VueRapprochement::pageFactories()
{
    return {
        [](VueRapprochement &panel, Services &) { return panel.buildInfosPage(); },
        [](VueRapprochement &panel, Services &services) -> QWidget * {
            return new ImportViewProduits(services, &panel);
        },
        [](VueRapprochement &panel, Services &services) -> QWidget * { return new ImportView(services, &panel); },
    };
}

void VueRapprochement::showTab(int tab)
{
    const QList<PageFactory> factories = pageFactories();
    // A number outside the list falls back to the last page: with three factories, -1 and 7 both
    // give 2, the clients tab.
    const int index = tab >= 0 && tab < factories.size() ? tab : int(factories.size()) - 1;
    // Choosing the current tab again keeps its page and what was entered there. The test on m_page
    // lets the very first call through.
    if (m_page && m_model.selectedTab() == index)
        return;
    // Leaving a tab drops its screen and whatever it showed.
    delete m_page.data();
    // This emits changed(), which runs refreshInfos() immediately. The old page is already gone
    // and the new one not yet built, so the guarded pointers are null and that pass does nothing.
    m_model.setSelectedTab(index);
    // A click has already checked the button; this covers calls made from code, such as the one in
    // the constructor.
    if (QAbstractButton *button = m_tabs->button(index))
        button->setChecked(true);
    m_page = factories.at(index)(*this, m_services);
    m_contentLayout->addWidget(m_page);
    // Starts the lookup only once the page exists. The name arrives later, through changed().
    if (index == VueRapprochementModel::InfosTab)
        m_model.infosPageShown();
    // Fills the new page. The changed() above came too early for it, and on the first call there
    // was none at all, so without this the shop card would stay without content until the next
    // change.
    refreshInfos();
}

// Returns a scroll area that owns the whole page, so deleting it removes every card and clears the
// guarded pointers. The shop card and the product name are left blank here for refreshInfos() to
// fill.
QWidget *VueRapprochement::buildInfosPage()
{
    auto *scroll = new QScrollArea(this);
    // Makes the page follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the usable width constant whatever the height of the
    // content.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    // Needs no parent: setWidget() below hands it to the scroll area.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 4, 8, 4);
    column->setSpacing(18);

    m_infosStoreCard = new RapprochementDefaultStoreCard(page);
    column->addWidget(m_infosStoreCard);

    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    auto *guide = new RapprochementSectionCard(couleurs::blanc(), 0.72, page);
    guide->addWidget(label(QStringLiteral("Documentation"), title2(font()), QColor(), guide));
    guide->addWidget(label(QStringLiteral("Préparez ces réglages avant de lancer les rapprochements automatiques."),
                           subheadline(font()), secondaryColor(), guide));
    guide->addWidget(guideStep(QStringLiteral("Choisir la catégorie client par défaut"),
                               QStringLiteral("Les factures générées à partir de WooCommerce doivent être rattachées à "
                                              "une catégorie client Cogilog, notion absente côté WooCommerce."),
                               guide));
    guide->addWidget(
        guideStep(QStringLiteral("Définir le compte comptable par défaut"),
                  QStringLiteral("Ce compte est utilisé pour les nouveaux clients créés depuis Tavelin. En "
                                 "pratique, il s'agit souvent du compte 411000."),
                  guide));
    guide->addWidget(guideStep(QStringLiteral("Renseigner le produit Cogilog pour les frais de port"),
                               QStringLiteral("WooCommerce traite les frais de port comme une prestation annexe alors "
                                              "que Cogilog les manipule comme un produit. Ce rapprochement est donc "
                                              "indispensable."),
                               guide));
    auto *divider = new QFrame(guide);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(couleurs::css(couleurs::opacite(couleurs::noir(), 0.12))));
    guide->addWidget(divider);
    guide->addWidget(label(QStringLiteral("Une fois ces éléments en place, vous pouvez lancer les rapprochements "
                                          "Produits et Clients. Ces opérations comparent les données WooCommerce avec "
                                          "Cogilog et peuvent être longues selon la taille des catalogues."),
                           font(), secondaryColor(), guide));
    auto *picture = new QLabel(guide);
    picture->setObjectName(QStringLiteral("ongletsRapprochement"));
    picture->setPixmap(matching_icons::ongletsRapprochement(devicePixelRatioF()));
    picture->setFixedSize(190, 25);
    auto *pictureRow = new QHBoxLayout;
    pictureRow->setContentsMargins(0, 4, 0, 0);
    pictureRow->addStretch();
    pictureRow->addWidget(picture);
    pictureRow->addStretch();
    guide->contentLayout()->addLayout(pictureRow);
    // The guide takes the width left over by the fixed box of defaults, and the top alignment lets
    // each side keep its own height.
    row->addWidget(guide, 1, Qt::AlignTop);

    auto *defaults = new QVBoxLayout;
    defaults->setSpacing(18);
    auto *categoryCard = new RapprochementSectionCard(couleurs::blanc(), 0.72, page);
    categoryCard->addWidget(
        label(QStringLiteral("Catégorie par défaut des nouveaux clients"), headline(font()), QColor(), categoryCard));
    // The two picker views differ only in their kind, which decides the rows read and the setting
    // written. They work straight on the services, not through this panel's model.
    categoryCard->addWidget(
        new CogilogDefaultPickerView(m_services, CogilogDefaultPickerModel::Kind::Categories, categoryCard));
    auto *accountCard = new RapprochementSectionCard(couleurs::blanc(), 0.72, page);
    accountCard->addWidget(label(QStringLiteral("Compte comptable par défaut des nouveaux clients"), headline(font()),
                                 QColor(), accountCard));
    accountCard->addWidget(
        new CogilogDefaultPickerView(m_services, CogilogDefaultPickerModel::Kind::Comptes, accountCard));
    accountCard->addWidget(
        label(QStringLiteral("Généralement ce code est le 411000."), caption(font()), secondaryColor(), accountCard));
    defaults->addWidget(categoryCard);
    defaults->addWidget(accountCard);
    defaults->addStretch();
    auto *defaultsBox = new QWidget(page);
    // Wide enough for the longest placeholder of the pickers.
    defaultsBox->setFixedWidth(440);
    defaultsBox->setLayout(defaults);
    // As the layout of a widget it would otherwise get the style's margins, which would narrow the
    // cards inside the 440 pixels.
    defaults->setContentsMargins(0, 0, 0, 0);
    row->addWidget(defaultsBox, 0, Qt::AlignTop);
    column->addLayout(row);

    auto *shipping = new RapprochementSectionCard(couleurs::blanc(), 0.72, page);
    shipping->addWidget(
        label(QStringLiteral("Produit Cogilog utilisé pour les frais de port"), headline(font()), QColor(), shipping));
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(12);
    idRow->addWidget(label(QStringLiteral("Identifiant"), font(), secondaryColor(), shipping, false));
    m_fraisPortField = new QLineEdit(shipping);
    m_fraisPortField->setPlaceholderText(QStringLiteral("ID produit"));
    m_fraisPortField->setFixedWidth(100);
    m_fraisPortField->setText(m_model.fraisPort());
    idRow->addWidget(m_fraisPortField);
    m_fraisPortName = new ElidedLabel(shipping);
    // The name takes the rest of the row after the 100 pixel field.
    idRow->addWidget(m_fraisPortName, 1);
    shipping->contentLayout()->addLayout(idRow);
    m_chooser = new VueChoixProduitsCogilog(m_services, shipping);
    shipping->addWidget(m_chooser);
    shipping->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    column->addWidget(shipping);
    column->addStretch();

    // textEdited fires for typing but not for setText(), so refreshInfos() can rewrite the field
    // without sending the text back to the model. Each keystroke updates the setting and starts a
    // new name lookup.
    connect(m_fraisPortField, &QLineEdit::textEdited, &m_model, &VueRapprochementModel::setFraisPort);
    // A choice reaches the field indirectly: the model writes the id to the settings, their signal
    // raises changed(), and refreshInfos() copies the text here.
    connect(m_chooser, &VueChoixProduitsCogilog::selectedProductIdChanged, &m_model,
            &VueRapprochementModel::onSelectedProductIdChange);
    return scroll;
}

// Runs on every model change, whichever tab is shown, hence a test on each guarded pointer before
// use.
void VueRapprochement::refreshInfos()
{
    if (m_infosStoreCard)
        m_infosStoreCard->setContent(m_model.defaultStoreCard());
    // setText() moves the cursor to the end, so it is skipped when the texts agree. Typing 5
    // between the digits of 12 puts 152 in both the field and the setting, and the cursor stays
    // after the 5.
    if (m_fraisPortField && m_fraisPortField->text() != m_model.fraisPort())
        m_fraisPortField->setText(m_model.fraisPort());
    if (m_fraisPortName) {
        m_fraisPortName->setFullText(m_model.fraisPortNameText());
        // The normal colour is taken from the panel's palette and not from the label's own, which
        // may still hold the secondary colour of an earlier pass.
        QPalette p = m_fraisPortName->palette();
        p.setColor(QPalette::WindowText,
                   m_model.hasFraisPortName() ? palette().color(QPalette::WindowText) : secondaryColor());
        m_fraisPortName->setPalette(p);
    }
}

// ---------------------------------------------------------------------------

RapprochementPage::RapprochementPage(Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    // Stays empty until the page is first shown; showEvent() adds the panel.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void RapprochementPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events also come when a minimised window is restored, and then the existing panel is
    // kept.
    if (!m_panel) {
        m_panel = new VueRapprochement(m_services, this);
        layout()->addWidget(m_panel);
        // The page is already visible at this point, so the new child is shown explicitly.
        m_panel->show();
    }
}

// Tells a real departure from a mere disappearance of the window. Minimising sends a spontaneous
// event, and hiding the whole window leaves the page visible relative to it; both keep the panel.
// Only hiding the page itself, or a container between it and the window, drops the panel.
void RapprochementPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Shown again later, the panel starts afresh; a minimised window keeps it.
    if (!event->spontaneous() && !isVisibleTo(window()) && m_panel) {
        m_panel->hide();
        // Deferred because the hide may have been triggered from code still running inside the
        // panel.
        m_panel->deleteLater();
        // The guarded pointer would clear itself only at the deferred deletion. Resetting it now
        // makes a show that comes sooner build a new panel instead of keeping the doomed one.
        m_panel = nullptr;
    }
}
