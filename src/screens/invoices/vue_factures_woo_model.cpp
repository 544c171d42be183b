/*
 * Turns ticks on listed orders into one invoice import. The ticked keys are kept here, and after a
 * confirmation the export runs in stages: exportSelectedOrders queues the ticked orders,
 * refetchNext and refetchDone read them again from their shops, writeInvoiceImportFile passes them
 * to a background run, and finishExport publishes the outcome. Ticks travel in a loop: the table
 * model emits toggleRequested, the set changes here, and setSelection pushes it back to the table.
 * The stages share the queue, the in-flight count and the collected lists, while m_generation
 * tells each answer whether it still belongs to the current export.
 */
#include "screens/invoices/vue_factures_woo_model.h"

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "platform/run.h"
#include "screens/invoices/cogilog_launcher.h"
#include "screens/invoices/order_table_model.h"
#include "woocommerce/network_manager.h"

#include <QFuture>
#include <QSet>

namespace {

// Used when no order came back, be it that all requests failed or that nothing was ticked.
const QString aucuneCommande =
    QStringLiteral("Aucune commande n'a pu être récupérée. Vérifiez la connexion WooCommerce ou les droits API.");

} // namespace

NetworkManager *VueFacturesWooModel::makeNetworkManager(Services &services, QObject *parent)
{
    // The screen's own holder: its order list is shared with no other screen.
    return new NetworkManager(services, parent);
}

// m_dialogs has to be initialised before m_launcher, because the default launcher receives it. The
// category list starts with a placeholder of id 0, and later readings are appended behind it.
VueFacturesWooModel::VueFacturesWooModel(Services &services, std::shared_ptr<LanceurCogilog> launcher, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_dialogs(services.dialogs, this)
    , m_launcher(launcher ? std::move(launcher) : std::make_shared<LanceurCogilogSysteme>(services.desktop, m_dialogs))
    , m_networkManager(makeNetworkManager(services, this))
    , m_table(new OrderTableModel(this))
    , m_run(new Run(this))
    , m_categoriesRun(new Run(this))
    , m_categoriesClients{CategorieClient{0, QStringLiteral("Choisir une catégorie")}}
{
    connect(m_networkManager, &NetworkManager::estChargeChanged, this, &VueFacturesWooModel::estChargeChanged);
    connect(m_networkManager, &NetworkManager::ordersChanged, this,
            [this] { m_table->setOrders(m_networkManager->orders()); });
    connect(m_table, &OrderTableModel::toggleRequested, this, &VueFacturesWooModel::toggleOrderAt);
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &VueFacturesWooModel::shopsChanged);
}

VueFacturesWooModel::~VueFacturesWooModel() = default;

bool VueFacturesWooModel::estCharge() const
{
    return m_networkManager->estCharge();
}

QString VueFacturesWooModel::libelleBoutonCreationFactures() const
{
    // One ticked order gives the singular label, two or more the plural. With none the text is
    // empty, and the view hides the button then.
    if (m_selectedOrders.size() == 1)
        return QStringLiteral("Création de la facture...");
    if (m_selectedOrders.size() >= 2)
        return QStringLiteral("Création des factures...");
    return QString();
}

QString VueFacturesWooModel::shopLine() const
{
    const qsizetype count = m_services.settings.configuredStores().size();
    if (count == 0)
        return QStringLiteral("Aucune boutique WooCommerce complète n'est configurée dans Réglages.");
    return QString::number(count) + QStringLiteral(" boutique(s) utilisée(s) pour cette liste.");
}

bool VueFacturesWooModel::countButtonsEnabled() const
{
    // Asks the same list as shopLine, so the buttons go off exactly when that line says that no
    // shop is configured.
    return !m_services.settings.configuredStores().isEmpty();
}

// The one place that writes the ticked set. The button flag and the table's ticks are updated with
// it, and the signal comes last, when all of them agree; writing m_selectedOrders elsewhere would
// leave the view out of step.
void VueFacturesWooModel::setSelection(const QSet<QString> &keys)
{
    m_selectedOrders = keys;
    m_afficheBoutonCreatFact = !m_selectedOrders.isEmpty();
    m_table->setSelection(m_selectedOrders);
    emit selectionChanged();
}

void VueFacturesWooModel::reloadOrders(int count)
{
    // The ticks are dropped before the request starts, because their keys belong to the list about
    // to be replaced.
    setSelection({});
    m_networkManager->chargerCommandes(count);
}

bool VueFacturesWooModel::isOrderSelected(const StoreOrder &storeOrder) const
{
    return m_selectedOrders.contains(selectionKey(storeOrder));
}

void VueFacturesWooModel::toggleOrderSelection(const StoreOrder &storeOrder)
{
    QSet<QString> keys = m_selectedOrders;
    const QString key = selectionKey(storeOrder);
    // QSet::remove returns false when the key was absent, so a single call decides between
    // unticking and ticking.
    if (!keys.remove(key))
        keys.insert(key);
    setSelection(keys);
}

void VueFacturesWooModel::toggleOrderAt(int row)
{
    // A clicked row refers to the table's own list, so it is looked up there and not in the
    // manager's. A row outside that list is ignored.
    const QList<StoreOrder> &orders = m_table->orders();
    if (row >= 0 && row < orders.size())
        toggleOrderSelection(orders.at(row));
}

// The result follows the order of the input list, not the order of ticking, since the selection is
// an unordered set of keys.
QList<StoreOrder> VueFacturesWooModel::filterSelectedOrders(const QList<StoreOrder> &orders,
                                                            const std::function<bool(const StoreOrder &)> &predicate)
{
    QList<StoreOrder> out;
    for (const StoreOrder &order : orders) {
        if (predicate(order))
            out.append(order);
    }
    return out;
}

void VueFacturesWooModel::requestInvoiceCreation()
{
    // The keys are matched against the manager's present list, so a key whose order is no longer
    // listed is left out.
    const QList<StoreOrder> selected = filterSelectedOrders(
        m_networkManager->orders(), [this](const StoreOrder &order) { return isOrderSelected(order); });
    QSet<QString> shops;
    for (const StoreOrder &order : selected)
        shops.insert(order.boutique.id);
    // Distinct shop ids decide: five orders of one shop give size 1 and the plain confirmation,
    // two orders of two shops give size 2 and the warning. An empty selection also takes the first
    // branch.
    setActiveAlert(shops.size() < 2 ? FactureAlert::confirm() : FactureAlert::multiStoreWarning());
}

// Records the alert, announces it, then opens its dialog. Passing nullopt clears the recorded
// alert and opens nothing.
void VueFacturesWooModel::setActiveAlert(const std::optional<FactureAlert> &alert)
{
    m_activeAlert = alert;
    emit activeAlertChanged();
    if (!alert)
        return;
    DialogRequest request;
    switch (alert->kind) {
    case FactureAlert::Kind::confirm:
        request.kind = DialogRequest::Kind::Question;
        request.title = QStringLiteral("Confirmation");
        request.message =
            QStringLiteral("Êtes-vous sûr de vouloir créer les factures Cogilog correspondant à ces commandes ?");
        request.boldMessage = true;
        // The confirming choice must stay first, here and in the multi-shop warning, because the
        // callback below tests for button 0.
        request.buttons = {{QStringLiteral("Oui"), DialogButton::Role::Destructive},
                           {QStringLiteral("Non"), DialogButton::Role::Cancel}};
        break;
    case FactureAlert::Kind::multiStoreWarning:
        request.kind = DialogRequest::Kind::Warning;
        request.title = QStringLiteral("Export multi-boutiques");
        request.message = QStringLiteral(
            "Vous exportez des commandes issues de plusieurs boutiques. Vérifiez que le rapprochement Clients et "
            "Produits a bien été réalisé pour chaque boutique non historique avant de continuer.");
        request.buttons = {{QStringLiteral("Continuer"), DialogButton::Role::Destructive},
                           {QStringLiteral("Annuler"), DialogButton::Role::Cancel}};
        break;
    case FactureAlert::Kind::error:
        request.kind = DialogRequest::Kind::Critical;
        request.title = QStringLiteral("Erreur d'export");
        request.message = alert->message;
        request.buttons = {{QStringLiteral("OK"), DialogButton::Role::Accept}};
        break;
    }
    // Copied because the callback can outlive the reference passed in.
    const FactureAlert shown = *alert;
    m_dialogs.show(request, [this, shown](int button) {
        // Another alert may have taken this one's place before the answer arrives. Only a matching
        // kind and message is cleared, so the newer one stays recorded.
        if (m_activeAlert && m_activeAlert->kind == shown.kind && m_activeAlert->message == shown.message) {
            m_activeAlert.reset();
            emit activeAlertChanged();
        }
        // The single OK of an error alert is button 0 too, so the kind is tested to keep it from
        // starting an export.
        if (shown.kind != FactureAlert::Kind::error && button == 0)
            exportSelectedOrders();
    });
}

void VueFacturesWooModel::reportExportError(const QString &message)
{
    m_services.logger.log(QStringLiteral("ERROR"), QStringLiteral("Export factures : ") + message);
    showErrors({message});
}

void VueFacturesWooModel::showErrors(const QStringList &messages)
{
    if (messages.isEmpty())
        return;
    const QString text = messages.join(QStringLiteral("\n"));
    // Queued so that the callers finish first: refetchDone and finishExport call this before they
    // clear the running flag and emit exportFinished, and the dialog opens from the event loop
    // after both.
    QMetaObject::invokeMethod(
        this, [this, text] { setActiveAlert(FactureAlert::error(text)); }, Qt::QueuedConnection);
}

void VueFacturesWooModel::setExportEnCours(bool value)
{
    // An export that supersedes another finds the flag already true, so listeners see one unbroken
    // run.
    if (m_exportEnCours == value)
        return;
    m_exportEnCours = value;
    emit exportEnCoursChanged();
}

void VueFacturesWooModel::exportSelectedOrders()
{
    // A new export supersedes the one still running: its answers are dropped.
    const quint64 generation = ++m_generation;
    m_run->cancel();
    // The selection is frozen here: ticks changed while the export runs do not alter what it
    // fetches.
    m_toRefetch = filterSelectedOrders(m_networkManager->orders(),
                                       [this](const StoreOrder &order) { return isOrderSelected(order); });
    m_nextRefetch = 0;
    m_inFlight = 0;
    m_collected.clear();
    m_fetchErrors.clear();
    setExportEnCours(true);
    // With nothing to fetch, no answer would ever call refetchDone. The direct call reports that
    // no order came back and ends the export.
    if (m_toRefetch.isEmpty()) {
        refetchDone(generation);
        return;
    }
    refetchNext(generation);
}

// Fills the free request slots. With 10 orders the first call sends 6; each answer frees a slot,
// and refetchDone comes back here to send the next until m_nextRefetch reaches 10.
void VueFacturesWooModel::refetchNext(quint64 generation)
{
    while (m_inFlight < maxRefetchesInFlight && m_nextRefetch < m_toRefetch.size()) {
        // Copied, since the callbacks need the shop and the order id after a newer export may have
        // replaced m_toRefetch.
        const StoreOrder storeOrder = m_toRefetch.at(m_nextRefetch++);
        ++m_inFlight;
        m_networkManager->commandePublisher(storeOrder.order.id, storeOrder.boutique)
            .then(this,
                  [this, generation, storeOrder](const Order &order) {
                      // A late answer must touch nothing: exportSelectedOrders has already set
                      // m_inFlight back to 0, and a decrement here would spoil the new export's
                      // count.
                      if (generation != m_generation)
                          return;
                      m_collected.append(NetworkManager::creerStoreOrder(storeOrder.boutique, order));
                      --m_inFlight;
                      refetchDone(generation);
                  })
            .onFailed(this,
                      [this, generation, storeOrder](const RequestFailure &failure) {
                          if (generation != m_generation)
                              return;
                          logOrderFetchError(storeOrder, failure.localizedDescription());
                          --m_inFlight;
                          refetchDone(generation);
                      })
            .onFailed(this, [this, generation, storeOrder] {
                // Reached for failures other than RequestFailure. Without this handler such an
                // order would keep its slot and the export would never end.
                if (generation != m_generation)
                    return;
                logOrderFetchError(storeOrder, QStringLiteral("erreur inattendue"));
                --m_inFlight;
                refetchDone(generation);
            });
    }
}

void VueFacturesWooModel::logOrderFetchError(const StoreOrder &storeOrder, const QString &description)
{
    const QString message = QStringLiteral("Commande ") + QString::number(storeOrder.order.id) + QStringLiteral(" [")
        + storeOrder.boutique.displayName() + QStringLiteral("] : ") + description;
    m_services.logger.log(QStringLiteral("ERROR"), QStringLiteral("Export factures : ") + message);
    // One failed order does not stop the others. The messages wait here and are shown together at
    // the end.
    m_fetchErrors.append(message);
}

// Runs after each answer, good or bad. While orders are queued it sends more, and while requests
// are out it waits; the last answer passes both tests and closes the fetching stage.
void VueFacturesWooModel::refetchDone(quint64 generation)
{
    if (m_nextRefetch < m_toRefetch.size()) {
        refetchNext(generation);
        return;
    }
    if (m_inFlight > 0)
        return;
    emit refetchesFinished(int(m_collected.size()));
    if (m_collected.isEmpty()) {
        m_services.logger.log(QStringLiteral("ERROR"), QStringLiteral("Export factures : ") + aucuneCommande);
        showErrors(m_fetchErrors + QStringList{aucuneCommande});
        setExportEnCours(false);
        emit exportFinished(std::nullopt);
        return;
    }
    writeInvoiceImportFile(generation, m_collected);
}

// The settings are taken as a snapshot, so edits made during the export do not reach it. The store
// and the logger are passed as pointers, so the services must outlive the run.
void VueFacturesWooModel::writeInvoiceImportFile(quint64 generation, const QList<StoreOrder> &orders)
{
    InvoiceExportJob job;
    job.settings = m_services.settings.snapshot();
    job.store = &m_services.store;
    job.logger = &m_services.logger;
    job.today = m_today.value_or(QDate::currentDate());
    job.documentsFolder = m_documentsFolder.value_or(InvoiceExportJob::defaultDocumentsFolder());
    job.opener = m_opener;
    m_run->start<InvoiceExportOutcome>(
        [job, orders](const RunContext &context) {
            // The orders were collected as their answers arrived, which can differ from one export
            // to the next, so they are sorted before the job sees them.
            QList<StoreOrder> sorted = orders;
            NetworkManager::trierCommandesParDate(sorted);
            return job.run(sorted, &context);
        },
        [this, generation](const RunResult<InvoiceExportOutcome> &result) {
            // A superseded result leaves the running flag alone, because by then it belongs to the
            // newer export.
            if (generation != m_generation || result.cancelled)
                return;
            InvoiceExportOutcome outcome;
            // A run that gave no value becomes an outcome holding just an error, so finishExport
            // handles both cases in one path.
            if (result.value)
                outcome = *result.value;
            else
                outcome.error = result.error.value_or(QStringLiteral("Erreur inattendue pendant l'export."));
            finishExport(outcome);
        });
}

void VueFacturesWooModel::finishExport(const InvoiceExportOutcome &outcome)
{
    // Starts at 1 because the list kept here already begins with its own placeholder. An outcome
    // with 3 categories adds 2; one with a single entry adds none and emits nothing.
    for (qsizetype i = 1; i < outcome.categories.size(); ++i)
        m_categoriesClients.append(outcome.categories.at(i));
    if (outcome.categories.size() > 1)
        emit categoriesClientsChanged();
    // Errors and a written file can go together: if one order of three could not be read, its
    // message is here while the path is set.
    QStringList errors = m_fetchErrors;
    if (outcome.error) {
        if (!outcome.errorLogged)
            m_services.logger.log(QStringLiteral("ERROR"), QStringLiteral("Export factures : ") + *outcome.error);
        errors.append(*outcome.error);
    }
    if (outcome.path) {
        const QString path = *outcome.path;
        // Posted before the alert of showErrors, so the file is opened first, and both happen
        // after exportFinished.
        QMetaObject::invokeMethod(
            this, [this, path] { m_launcher->openInCogilogGestion(path); }, Qt::QueuedConnection);
    }
    showErrors(errors);
    setExportEnCours(false);
    emit exportFinished(outcome.path);
}

void VueFacturesWooModel::chargerCategoriesClientsFactures()
{
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const InvoiceExportJob::Opener opener = m_opener;
    FileLogger *logger = &m_services.logger;
    // This reading has a run of its own, so an export that cancels m_run does not stop it.
    m_categoriesRun->start<QList<CategorieClient>>(
        [settings, opener, logger](const RunContext &) {
            QList<CategorieClient> read;
            try {
                // An opener given through setCogilogOpener replaces the normal connection. It is
                // called before anything is read, so when it throws ConnexionError the result is
                // empty and the list is not touched.
                chargerCategoriesClients(opener ? opener(settings, *logger) : connecterCogilog(settings, *logger), read,
                                         *logger);
            } catch (const ConnexionError &) {
                // Left as it was, without a message.
            }
            return read;
        },
        [this](const RunResult<QList<CategorieClient>> &result) {
            if (result.value && !result.value->isEmpty()) {
                m_categoriesClients += *result.value;
                emit categoriesClientsChanged();
            }
            emit categoriesClientsLoaded();
        });
}
