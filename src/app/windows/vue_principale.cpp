/*
 * Holds one stacked page per screen and brings forward the one AppState designates. The
 * constructor fills the stack, then choose() runs once and again on each change of a screen flag.
 * Pages differ in lifetime: matching and stock are built once, invoices and customers are replaced
 * on each new visit, and product creation exists only while shown. Page positions must keep
 * matching the AppState::Screen values, since those values serve as stack indexes.
 */
#include "app/windows/vue_principale.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "screens/invoices/vue_factures_woo_view.h"
#include "screens/matching/vue_clients_view.h"
#include "screens/matching/vue_rapprochement_view.h"
#include "screens/product_creation/vue_limitee_produits_woo_view.h"
#include "screens/stock/ecran_stocks_model.h"
#include "screens/stock/ecran_stocks_view.h"
#include "woocommerce/network_manager.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Ties a screen to the title used as its placeholder text or object name. The title is UTF-8,
// hence the fromUtf8() conversions.
struct Page {
    AppState::Screen screen;
    const char *title;
};

// One page per screen, in the order of the enumeration. The other screens
// hold their title until the screen itself takes its place.
constexpr Page pages[] = {
    {AppState::Screen::Rapprochement, "Rapprochement"},
    {AppState::Screen::Clients, "Clients"},
    {AppState::Screen::FactureWoo, "Factures"},
    {AppState::Screen::Produits, "Produits"},
    {AppState::Screen::Stocks, "Stocks"},
};

} // namespace

VuePrincipale::VuePrincipale(Services &services, AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_state(state)
    , m_stack(new QStackedWidget(this))
    , m_stocks(new EcranStocksModel(services, this))
    , m_vueStocks(nullptr)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // Each pass adds exactly one widget to the stack, whichever branch it takes; skipping one
    // would shift the index of every later page.
    for (const Page &page : pages) {
        if (page.screen == AppState::Screen::Rapprochement) {
            auto *panel = new RapprochementPage(m_services, m_stack);
            panel->setObjectName(QString::fromUtf8(page.title));
            m_stack->addWidget(panel);
            continue;
        }
        if (page.screen == AppState::Screen::Stocks) {
            m_vueStocks = new EcranStocksView(*m_stocks, m_stack);
            // The model outlives any single appearance of the view, so it is the signal, not the
            // construction, that starts a load.
            connect(m_vueStocks, &EcranStocksView::apparu, m_stocks, &EcranStocksModel::chargerEcranStocks);
            m_stack->addWidget(m_vueStocks);
            continue;
        }
        if (page.screen == AppState::Screen::Produits) {
            // The product creation screen is built on each visit.
            auto *holder = new QWidget(m_stack);
            holder->setObjectName(QString::fromUtf8(page.title));
            auto *holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            m_stack->addWidget(holder);
            continue;
        }
        // Reached for the customer and invoice screens: the label keeps their place in the stack
        // until choose() swaps in the real view on the first visit.
        auto *label = new QLabel(QString::fromUtf8(page.title), m_stack);
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 1.6);
        f.setBold(true);
        label->setFont(f);
        label->setObjectName(QString::fromUtf8(page.title));
        m_stack->addWidget(label);
    }
    // Saved settings may reach another Cogilog server, or the first one: the
    // stock list shown reads its products again.
    connect(&m_services.settings, &AppSettings::settingsSavedChanged, this, [this] {
        // A stock list out of sight is left alone here, since it loads again when it next appears.
        if (m_screen == AppState::Screen::Stocks && m_vueStocks->isVisible())
            m_stocks->chargerEcranStocks();
    });
    // One navigation may change several flags and so call choose() several times; a call that
    // finds the screen unchanged rebuilds nothing.
    connect(&m_state, &AppState::rapprochementChanged, this, &VuePrincipale::choose);
    connect(&m_state, &AppState::clientsChanged, this, &VuePrincipale::choose);
    connect(&m_state, &AppState::factureWooChanged, this, &VuePrincipale::choose);
    connect(&m_state, &AppState::produitsChanged, this, &VuePrincipale::choose);
    // Without this first call the stack would stay on its first page, whatever the flags say.
    choose();
}

void VuePrincipale::choose()
{
    // Read before m_screen is overwritten: comparing the two is how a new visit is told from a
    // repeated call.
    const AppState::Screen previous = m_screen;
    m_screen = m_state.screen();
    // The invoice screen starts afresh on every visit, with its own order list.
    if (m_screen == AppState::Screen::FactureWoo && (previous != m_screen || !m_factures)) {
        const int index = static_cast<int>(AppState::Screen::FactureWoo);
        QWidget *old = m_stack->widget(index);
        m_factures = new VueFacturesWoo(m_services, {}, m_stack);
        // Inserting before removing keeps the other pages in place. With invoices at 2, the old
        // page moves to 3 and Stocks from 4 to 5; taking the old page out brings Stocks back to 4.
        // removeWidget() does not delete the page, hence the deleteLater().
        m_stack->insertWidget(index, m_factures);
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    // The older customer screen starts afresh on every visit; its matches
    // live in the window's data holder.
    if (m_screen == AppState::Screen::Clients && (previous != m_screen || !m_clients)) {
        // Made once and then kept, so a rebuilt customer view finds the matches of earlier visits.
        if (!m_networkManager)
            m_networkManager = std::make_unique<NetworkManager>(m_services);
        const int index = static_cast<int>(AppState::Screen::Clients);
        QWidget *old = m_stack->widget(index);
        m_clients = new VueClients(m_services, *m_networkManager, m_stack);
        m_stack->insertWidget(index, m_clients);
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    // Done before the page change, so that the product page is already filled when it comes
    // forward.
    showProduits(m_screen == AppState::Screen::Produits);
    m_stack->setCurrentIndex(static_cast<int>(m_screen));
}

// Members are destroyed before the QWidget base deletes its children. Left to that order,
// m_networkManager would go first and the customer view would still refer to it. If the screen was
// never opened the pointer is null and the delete does nothing.
VuePrincipale::~VuePrincipale()
{
    // The screen goes before the data holder it shows.
    delete m_clients.data();
}

void VuePrincipale::showProduits(bool shown)
{
    // Nothing to do when the view already exists and is wanted, or is absent and not wanted. This
    // lets choose() call here on every run.
    if (shown == (m_vueProduits != nullptr))
        return;
    if (!shown) {
        // Deleting the view also takes it out of the holder's layout; the holder stays in the
        // stack and keeps the page index.
        delete m_vueProduits;
        m_vueProduits = nullptr;
        return;
    }
    QWidget *holder = m_stack->widget(static_cast<int>(AppState::Screen::Produits));
    m_vueProduits = new VueLimiteeProduitsWoo(m_services, holder);
    holder->layout()->addWidget(m_vueProduits);
}
