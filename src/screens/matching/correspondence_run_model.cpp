/*
 * Drives matching runs, resets, row loads and file generation for one kind of correspondence, as
 * work on the store's queue whose end handlers update the state the screen reads. A matching run
 * goes from startMatching through the Cogilog refresh to processStore, which hands shops to
 * readStore and ends in finishStores, where the rows are loaded. Runs and resets first take the
 * store's activity hold, and drop the model's copy before announcing their end. CorrespondenceRows
 * adds the part that depends on the row type, working through the functions held in m_kind.
 */
#include "screens/matching/correspondence_run_model.h"

#include "app/app_settings.h"
#include "app/services.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "screens/matching/client_correspondances_model.h"
#include "screens/matching/correspondence_row_rules.h"
#include "screens/matching/matching_runs.h"
#include "screens/matching/product_correspondances_model.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString resetMessage = QStringLiteral(
    "Cette opération supprime uniquement les rapprochements et les exclusions « Ne pas rapprocher » enregistrés "
    "dans la base SQLite locale de Tavelin. Les données WooCommerce et Cogilog ne sont pas modifiées.");

} // namespace

CorrespondenceRunModel::CorrespondenceRunModel(Services &services, const CorrespondenceTexts &texts,
                                               CogilogRefresh refresh, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_texts(texts)
    , m_dialogs(services.dialogs, this)
    , m_store(services.store)
    , m_published(services.runs.progress())
    , m_cogilogRefresh(std::move(refresh))
{
    // A new value and a new step text both surface as progressChanged, so a listener reads the two
    // again together.
    connect(&publishedProgress(), &PublishedProgress::progressChanged, this, &CorrespondenceRunModel::progressChanged);
    connect(&publishedProgress(), &PublishedProgress::currentStepChanged, this,
            &CorrespondenceRunModel::progressChanged);
    // The can... getters are computed on demand from the store, the settings and the file work.
    // Each of these sources is relayed as changed, otherwise buttons would keep their old state.
    connect(&m_store.activity(), &StoreActivity::busyChanged, this, &CorrespondenceRunModel::changed);
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &CorrespondenceRunModel::changed);
    connect(&m_services.settings, &AppSettings::selectedWooStoreIDChanged, this, &CorrespondenceRunModel::changed);
    connect(&m_file, &Run::runningChanged, this, &CorrespondenceRunModel::changed);
    // What the store work reports becomes the store's published progress;
    // the reset of each new step of the chain (0, no text) is not shown.
    connect(&m_work, &Run::progressChanged, this, [this] {
        // A change signalled while no work is running is dropped, so it cannot overwrite a value
        // published through step.
        if (m_work.isRunning())
            publishedProgress().setProgress(m_work.progress());
    });
    connect(&m_work, &Run::stepChanged, this, [this] {
        if (m_work.isRunning() && !m_work.step().isEmpty())
            publishedProgress().setCurrentStep(m_work.step());
    });
}

CorrespondenceRunModel::~CorrespondenceRunModel() = default;

// ---------------------------------------------------------------------------
// Shops and rules

std::optional<WooStoreConfiguration> CorrespondenceRunModel::defaultStore() const
{
    return m_services.settings.activeStore();
}

QList<WooStoreConfiguration> CorrespondenceRunModel::configuredStores() const
{
    return m_services.settings.configuredStores();
}

// The shops of the last run or reset come before the default shop. After a run on two shops, row
// loads, exclusions and the file therefore still cover both, even if the default shop changes;
// resetScreenState empties the list and brings the default shop back.
QList<WooStoreConfiguration> CorrespondenceRunModel::targetStores() const
{
    if (!m_processedStores.isEmpty())
        return m_processedStores;
    if (const auto active = defaultStore())
        return {*active};
    return {};
}

DefaultStoreCardContent CorrespondenceRunModel::defaultStoreCard() const
{
    const int count = int(configuredStores().size());
    return defaultStoreCardContent(m_texts.cardIcon, m_texts.cardTitle, defaultStore(), count,
                                   count < 2 ? m_texts.cardHintOneStore : m_texts.cardHintStores);
}

QString CorrespondenceRunModel::hintLine() const
{
    return showsAllStoresButton()
        ? m_texts.hintAllStores
        : QStringLiteral("Le rapprochement agit sur la boutique par défaut affichée ci-dessus.");
}

bool CorrespondenceRunModel::showsAllStoresButton() const
{
    return configuredStores().size() >= 2;
}

bool CorrespondenceRunModel::storeBusy() const
{
    return m_store.activity().isBusy();
}

// Besides a free store this needs a default shop, which canRunAllStores does not ask for.
bool CorrespondenceRunModel::canRunDefaultStore() const
{
    return !m_isProcessing && !storeBusy() && defaultStore().has_value();
}

// The button is shown with two or more configured shops (showsAllStoresButton)
// and is disabled only while a run or reset holds the store.
bool CorrespondenceRunModel::canRunAllStores() const
{
    return !m_isProcessing && !storeBusy();
}

bool CorrespondenceRunModel::optionsMenuEnabled() const
{
    return canRunDefaultStore();
}

// The boolean is allStores, which picks the request the menu item sends. One configured shop that
// is the default gives the first item alone; a second configured shop adds the item for all shops.
QList<CorrespondenceResetMenuItem> CorrespondenceRunModel::resetMenuItems() const
{
    QList<CorrespondenceResetMenuItem> items;
    if (const auto active = defaultStore())
        items.append(
            {QStringLiteral("Réinitialiser SQLite pour ") + active->displayName() + QStringLiteral("…"), false});
    if (showsAllStoresButton())
        items.append({QStringLiteral("Réinitialiser SQLite pour toutes les boutiques…"), true});
    return items;
}

// No shop is required here: generateCorrespondanceFile checks that itself. A file already being
// written blocks a second one.
bool CorrespondenceRunModel::canGenerateFile() const
{
    return !m_isProcessing && !storeBusy() && !m_file.isRunning();
}

double CorrespondenceRunModel::progress() const
{
    return m_published.progress();
}

QString CorrespondenceRunModel::currentStep() const
{
    return m_published.currentStep();
}

void CorrespondenceRunModel::step(double progress, const QString &text)
{
    m_published.setProgress(progress);
    m_published.setCurrentStep(text);
}

// The state is dropped when the last screen leaves, and then only if nothing is running, so a run
// in progress keeps its results for a screen opened later. The test on zero keeps an unmatched
// call from making the count negative.
void CorrespondenceRunModel::screenLeft()
{
    if (m_screens > 0)
        --m_screens;
    if (m_screens == 0 && isIdle())
        resetScreenState();
}

// m_isProcessing spans a whole chain, including the moments between two works; the three Run
// objects cover loads and file writing, which do not set it.
bool CorrespondenceRunModel::isIdle() const
{
    return !m_isProcessing && !m_work.isRunning() && !m_loads.isRunning() && !m_file.isRunning();
}

// Emptying m_processedStores also changes what targetStores returns. m_lastFilePath is left as it
// is.
void CorrespondenceRunModel::resetScreenState()
{
    m_rapprochementEffectue = false;
    m_fichierGenere = false;
    m_rapprochementMessage.clear();
    m_processedStores.clear();
    m_resetAlertContext.reset();
    m_failures.clear();
    m_cogilogFailure.reset();
    clearRows();
    emit changed();
}

void CorrespondenceRunModel::ouvrirDossierDocuments()
{
    m_services.desktop.openDocumentsFolder();
}

// ---------------------------------------------------------------------------
// Matching run

bool CorrespondenceRunModel::runDefaultStore()
{
    // The default shop goes through the same path as a list of one.
    if (const auto active = defaultStore())
        return startMatching({*active});
    m_isProcessing = false;
    emit changed();
    return false;
}

bool CorrespondenceRunModel::runAllStores()
{
    const QList<WooStoreConfiguration> stores = configuredStores();
    if (!stores.isEmpty())
        return startMatching(stores);
    m_isProcessing = false;
    emit changed();
    return false;
}

bool CorrespondenceRunModel::startMatching(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty()) {
        m_isProcessing = false;
        emit changed();
        return false;
    }
    if (m_isProcessing)
        return false;
    // The hold is requested before any state is touched, so a refusal leaves the rows and message
    // of the previous run on screen.
    StoreActivity::Hold hold = m_store.activity().tryBegin(m_texts.runActivity);
    if (!hold) {
        console::print(m_texts.busyNote);
        return false;
    }
    // This copy stays in the model through the whole chain, until finishStores resets it. The work
    // below carries another copy for its own duration.
    m_hold = hold;
    m_runStores = stores;
    // Failures belong to one run: left in place, they would show up again in the notes of this
    // one.
    m_failures.clear();
    m_cogilogFailure.reset();
    setProcessingStarted(stores);
    // A count of zero or less leaves the published total as it was.
    if (m_texts.runTotalSteps > 0)
        publishedProgress().setTotalSteps(m_texts.runTotalSteps);
    step(0, m_texts.runFirstStep);

    // The work captures the store pointer and copies, not this, so it reads no member of the model
    // while it runs on the queue.
    DatabaseManager *store = &m_store;
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const CogilogRefresh refresh = m_cogilogRefresh;
    const auto prepare = m_texts.prepareRun;
    m_work.start<CogilogImportResult>(
        [store, settings, refresh, prepare, hold](const RunContext &context) mutable {
            // Moving the hold into a local ends it when the work returns, not when the lambda is
            // destroyed; this is why the lambda is mutable.
            const StoreActivity::Hold keep = std::move(hold);
            if (prepare)
                prepare(*store, context);
            // The import replaces the copy only when it has read it whole.
            return refresh(*store, settings);
        },
        [this](const RunResult<CogilogImportResult> &result) {
            // Two failures are told apart: the work itself did not complete, with a default text
            // if it gave no error, or the import completed and reported that it did not succeed.
            if (!result.ok())
                m_cogilogFailure = result.error.value_or(m_texts.cogilogInterrupted);
            else if (!result.value->succeeded)
                m_cogilogFailure = result.value->error;
            // Reached after a failed refresh too: the shops are then matched against the previous
            // Cogilog copy, and runNotes says so.
            processStore(0);
        },
        m_store.activity().queue());
    return true;
}

// Everything the previous run left is cleared before the single changed signal, so listeners do
// not see old rows beside the new shops.
void CorrespondenceRunModel::setProcessingStarted(const QList<WooStoreConfiguration> &stores)
{
    m_isProcessing = true;
    m_rapprochementEffectue = false;
    m_fichierGenere = false;
    m_rapprochementMessage.clear();
    clearRows();
    m_processedStores = stores;
    emit changed();
}

// The index may equal the number of shops, which marks the end. With two shops, 0 and 1 go to
// readStore and 2 goes to finishStores.
void CorrespondenceRunModel::processStore(int index)
{
    if (index >= m_runStores.size())
        finishStores();
    else
        readStore(index);
}

void CorrespondenceRunModel::recordFailure(const WooStoreConfiguration &shop, const QString &reason)
{
    m_failures.append({shop, reason});
}

// The reason starts in lower case because runNotes places it after "non lue : ".
void CorrespondenceRunModel::recordIncompleteShop(const WooStoreConfiguration &shop)
{
    recordFailure(shop,
                  QStringLiteral("l'adresse, la clé ou le secret de la boutique manque dans les "
                                 "Réglages ; la boutique n'a pas été lue."));
}

void CorrespondenceRunModel::finishStores()
{
    // Copied so that the final load works on the shops of this run even if a runFinished listener
    // starts another one.
    const QList<WooStoreConfiguration> stores = m_runStores;
    m_isProcessing = false;
    m_rapprochementEffectue = true;
    step(1.0, QStringLiteral("✅ Rapprochement terminé !"));
    // Released before changed is emitted, because the listeners read the button rules again at
    // that point and a hold still in place would count as busy.
    m_hold.reset();
    emit changed();
    emit runFinished();
    // The shops are passed explicitly. The message was emptied at the start of the run, and
    // applyRows fills it once this load ends.
    loadCorrespondances(stores);
}

QString CorrespondenceRunModel::runNotes() const
{
    QStringList notes;
    // cogilogNotRefreshed has to leave a parenthesis open: the closing one is added after the
    // error text.
    if (m_cogilogFailure)
        notes.append(m_texts.cogilogNotRefreshed + *m_cogilogFailure
                     + QStringLiteral(") : la copie précédente a servi au rapprochement."));
    for (const CorrespondenceRunShopFailure &failure : m_failures)
        notes.append(QStringLiteral("Boutique ") + failure.store.displayName() + QStringLiteral(" non lue : ")
                     + failure.reason + m_texts.keptRowsNote);
    return notes.join(QLatin1Char(' '));
}

// The notes are rebuilt on each call, so a reload after an exclusion still shows them, until the
// next run or reset clears the failures. They come before the result; an empty part is skipped so
// that no stray space remains.
void CorrespondenceRunModel::applyRowsMessage(const QString &resultMessage)
{
    QStringList parts;
    if (const QString notes = runNotes(); !notes.isEmpty())
        parts.append(notes);
    if (!resultMessage.isEmpty())
        parts.append(resultMessage);
    m_rapprochementMessage = parts.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------
// Reset

void CorrespondenceRunModel::requestResetDefaultStore()
{
    // Without a default shop no alert is prepared.
    if (const auto active = defaultStore())
        makeResetAlertContext({*active});
}

void CorrespondenceRunModel::requestResetAllStores()
{
    makeResetAlertContext(configuredStores());
}

void CorrespondenceRunModel::makeResetAlertContext(const QList<WooStoreConfiguration> &stores)
{
    if (stores.isEmpty())
        return;
    CorrespondenceResetAlertContext context;
    context.id = QUuid::createUuid();
    // The wording depends on the number of shops, not on the request: asking for all shops with
    // one configured names that shop.
    if (stores.size() == 1) {
        const QString label = stores.first().displayName();
        context.title = QStringLiteral("Réinitialiser SQLite pour ") + label + QStringLiteral(" ?");
        context.confirmLabel = QStringLiteral("Réinitialiser ") + label;
    } else {
        context.title = QStringLiteral("Réinitialiser SQLite pour toutes les boutiques ?");
        context.confirmLabel = QStringLiteral("Réinitialiser toutes les boutiques");
    }
    context.message = resetMessage;
    context.stores = stores;
    m_resetAlertContext = context;
    emit changed();
    // The id ties the closing callback to this alert. If a second request has replaced the context
    // meanwhile, closing the first dialog leaves the newer context in place.
    const QUuid id = context.id;
    // The callbacks run later and may find the model gone, hence the guarded pointer tested in
    // both.
    QPointer<CorrespondenceRunModel> self(this);
    auto closeAlert = [self, id] {
        if (self && self->m_resetAlertContext && self->m_resetAlertContext->id == id) {
            self->m_resetAlertContext.reset();
            emit self->changed();
        }
    };
    // The shops are captured by value, so the reset covers those the alert was built for even if
    // the settings change while it is open. Confirming clears the alert context before the reset
    // starts; cancelling just clears it.
    m_dialogs.confirm(
        context.title, context.message, context.confirmLabel, QStringLiteral("Annuler"),
        [self, closeAlert, stores] {
            closeAlert();
            if (self)
                self->confirmReset(stores);
        },
        closeAlert, true);
}

bool CorrespondenceRunModel::confirmReset(const QList<WooStoreConfiguration> &stores)
{
    // Tested again here because a run may have begun while the dialog was open.
    if (stores.isEmpty() || m_isProcessing)
        return false;
    StoreActivity::Hold hold = m_store.activity().tryBegin(m_texts.resetActivity);
    if (!hold) {
        console::print(m_texts.busyNote);
        return false;
    }
    // Same pair of holds as in startMatching: this one lasts until the end handler, the captured
    // one until the work returns.
    m_hold = hold;
    m_failures.clear();
    m_cogilogFailure.reset();
    setProcessingStarted(stores);
    if (m_texts.resetTotalSteps > 0)
        publishedProgress().setTotalSteps(m_texts.resetTotalSteps);
    step(0, m_texts.resetFirstStep);

    DatabaseManager *store = &m_store;
    const auto resetStore = m_texts.resetStore;
    const bool showsShops = m_texts.showsResetShops;
    m_work.start<void>(
        [store, stores, resetStore, showsShops, hold](const RunContext &context) mutable {
            const StoreActivity::Hold keep = std::move(hold);
            const qsizetype n = stores.size();
            for (qsizetype i = 0; i < n; ++i) {
                const WooStoreConfiguration &shop = stores.at(i);
                resetStore(*store, shop);
                // The fraction counts the shops done: with three shops it goes 1/3, 2/3, 1. An
                // empty list was refused above, so n is at least 1.
                if (showsShops)
                    context.report(double(i + 1) / double(n),
                                   QStringLiteral("Réinitialisation SQLite pour ") + shop.displayName()
                                       + QStringLiteral("..."));
            }
        },
        [this, stores](const RunResult<void> &) {
            m_isProcessing = false;
            m_rapprochementEffectue = true;
            // Set directly and not through applyRowsMessage, since no load follows a reset.
            m_rapprochementMessage = stores.size() == 1
                ? QStringLiteral("Réinitialisation SQLite terminée pour ") + stores.first().displayName()
                    + QStringLiteral(". Relancez un rapprochement automatique.")
                : QStringLiteral("Réinitialisation SQLite terminée pour toutes les boutiques "
                                 "configurées. Relancez un rapprochement automatique.");
            // Emptied a second time because a load started before the reset may have delivered its
            // rows in the meantime.
            clearRows();
            step(1.0, QStringLiteral("✅ Réinitialisation terminée !"));
            // As in finishStores, the hold goes before changed so that the buttons are read with
            // the store released.
            m_hold.reset();
            emit changed();
            emit resetFinished();
        },
        m_store.activity().queue());
    return true;
}

// ---------------------------------------------------------------------------
// File

void CorrespondenceRunModel::applyFileResult(const CorrespondanceFileResult &result, const QString &name,
                                             const QString &noExportableRowsMessage)
{
    // A write failure is told twice, in the screen's message and in a critical alert, and
    // withdraws the generated flag.
    if (result.status == CorrespondanceFileResult::Status::WriteFailed) {
        m_fichierGenere = false;
        const QString message = QStringLiteral("Le fichier ") + name + QStringLiteral(" n'a pas pu être écrit : ")
            + result.error + m_texts.fileNotWrittenTail;
        m_rapprochementMessage = message;
        emit changed();
        m_dialogs.alert(QStringLiteral("Fichier non écrit"), message, {}, DialogRequest::Kind::Critical);
    } else {
        // A file written with no line does not count as generated and gets the message explaining
        // why nothing was exportable. A file with lines and no conflict leaves the current message
        // unchanged.
        m_fichierGenere = result.written() && result.lines > 0;
        // Updated on success alone, so the path of an earlier file survives a later failure.
        if (m_fichierGenere)
            m_lastFilePath = result.path;
        if (!m_fichierGenere)
            m_rapprochementMessage = noExportableRowsMessage;
        else if (!result.conflictingCodes.isEmpty())
            m_rapprochementMessage = fileWrittenWithConflictsMessage(result);
        emit changed();
    }
    emit fileFinished();
}

// ---------------------------------------------------------------------------
// Rows of one kind

template <typename Row, typename RowsModel>
bool CorrespondenceRows<Row, RowsModel>::hasExportableRows() const
{
    // Same test as the one behind the ToExport status; it stops at the first match and gives false
    // for an empty list.
    return std::any_of(rows().begin(), rows().end(), isExportableCorrespondenceRow<Row>);
}

template <typename Row, typename RowsModel>
void CorrespondenceRows<Row, RowsModel>::clearRows()
{
    m_rows.setRows({}, false, {});
}

template <typename Row, typename RowsModel>
void CorrespondenceRows<Row, RowsModel>::applyRows(const LoadedCorrespondences<Row> &loaded)
{
    // Rows name their shop when the targets are two or more; with one shop the line would repeat
    // itself.
    m_rows.setRows(loaded.rows, targetStores().size() >= 2, services().settings.wooStores());
    applyRowsMessage(m_kind.resultMessage(loaded.rows, loaded.matched, loaded.total));
    // The callback is optional for a kind. It runs once rows and message are in place, before the
    // two signals.
    if (m_kind.announceRows)
        m_kind.announceRows(loaded.rows);
    emit changed();
    emit rowsLoaded();
}

template <typename Row, typename RowsModel>
void CorrespondenceRows<Row, RowsModel>::loadCorrespondances(const std::optional<QList<WooStoreConfiguration>> &given)
{
    // A list that is given wins even when empty: it clears the rows and does not fall back on the
    // target shops.
    const QList<WooStoreConfiguration> stores = given ? *given : targetStores();
    if (stores.isEmpty()) {
        clearRows();
        emit changed();
        // Emitted without any load as well, so a listener waiting for the end of loading is not
        // left hanging.
        emit rowsLoaded();
        return;
    }
    DatabaseManager *store = &this->store();
    // Read now and captured: a change of this option after the call does not affect the load
    // already queued.
    const bool sku = useSKU();
    const auto load = m_kind.loadRows;
    m_loads.template start<LoadedCorrespondences<Row>>(
        [store, stores, sku, load](const RunContext &) { return load(*store, stores, sku); },
        [this](const RunResult<LoadedCorrespondences<Row>> &result) {
            // A failed load is applied as an empty one, so the old rows go away and rowsLoaded is
            // still emitted.
            applyRows(result.ok() ? *result.value : LoadedCorrespondences<Row>{});
        },
        this->store().activity().queue());
}

template <typename Row, typename RowsModel>
void CorrespondenceRows<Row, RowsModel>::toggleRowIgnored(int index)
{
    // The index comes from outside and may refer to a list replaced since, so it is checked;
    // during a run or reset the call is ignored.
    if (index < 0 || index >= rows().size() || m_isProcessing)
        return;
    // A copy, because the model's list can be replaced before the queued work uses the row.
    const Row row = rows().at(index);
    // A file generated earlier does not reflect the new choice, so it no longer counts as
    // generated.
    m_fichierGenere = false;
    emit changed();
    DatabaseManager *store = &this->store();
    const QList<WooStoreConfiguration> stores = targetStores();
    const bool sku = useSKU();
    const auto setIgnored = m_kind.setIgnored;
    const auto load = m_kind.loadRows;
    // The exclusion is written before the reload reads, in the same work.
    m_loads.template start<LoadedCorrespondences<Row>>(
        [store, stores, sku, row, setIgnored, load](const RunContext &) {
            // The new state is the opposite of the one in the copied row: an ignored row passes
            // false and is included again.
            setIgnored(*store, !row.isIgnored, row);
            // The exclusion is stored even without a target shop; there is then nothing to read
            // back.
            return stores.isEmpty() ? LoadedCorrespondences<Row>{} : load(*store, stores, sku);
        },
        [this](const RunResult<LoadedCorrespondences<Row>> &result) {
            applyRows(result.ok() ? *result.value : LoadedCorrespondences<Row>{});
        },
        this->store().activity().queue());
}

template <typename Row, typename RowsModel>
void CorrespondenceRows<Row, RowsModel>::generateCorrespondanceFile(const QString &name)
{
    const QList<WooStoreConfiguration> stores = targetStores();
    // Returns without a message or signal, so callers should consult canGenerateFile to disable
    // their button.
    if (stores.isEmpty() || !canGenerateFile())
        return;
    DatabaseManager *store = &this->store();
    const bool sku = useSKU();
    const auto fileRows = m_kind.fileRows;
    const auto write = m_kind.writeFile;
    m_file.template start<CorrespondanceFileResult>(
        [store, stores, sku, name, fileRows, write](const RunContext &) {
            // Checked inside the work, when the store is about to be read, and not when the file
            // was requested.
            if (!store->isOpen()) {
                store->reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
                return CorrespondanceFileResult{};
            }
            // The rows are read again now, with the choices of now.
            return write(fileRows(*store, stores, sku), name);
        },
        [this, name](const RunResult<CorrespondanceFileResult> &result) {
            CorrespondanceFileResult outcome;
            if (result.ok()) {
                outcome = *result.value;
            } else {
                // Work that did not complete is turned into a write failure, so applyFileResult
                // handles both in one place.
                outcome.status = CorrespondanceFileResult::Status::WriteFailed;
                outcome.error = result.error.value_or(this->texts().fileInterrupted);
            }
            // The explanation is built from the rows on screen, whereas the file came from rows
            // read again in the work.
            applyFileResult(outcome, name, m_kind.noExportableRowsMessage(rows()));
        },
        this->store().activity().queue());
}

// The template bodies live in this source file, so each row kind needs its explicit instantiation
// here; a new kind without one would fail at link time.
template class CorrespondenceRows<ProductCorrespondanceRow, ProductCorrespondancesModel>;
template class CorrespondenceRows<ClientCorrespondanceRow, ClientCorrespondancesModel>;
