/*
 * Drives a screen that pairs paying WooCommerce customers with Cogilog clients for the active
 * shop. The matches live in the network manager; this model filters them, its customers and the
 * Cogilog clients it loads itself, and pushes the result into three list models through refresh(),
 * often by way of a queued call. Store lookups, Cogilog loading, automatic pairing and file
 * writing run as background tasks on copied data, and their completions update the model.
 * afficher() starts the loads, and the filters work on whatever has arrived so far.
 */
#include "screens/matching/vue_clients_model.h"

#include "app/app_settings.h"
#include "app/couleurs.h"
#include "app/dialogs.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "matching/correspondence_files.h"
#include "matching/customer_prematching.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "records/text.h"
#include "store/database_manager.h"
#include "woocommerce/network_manager.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <mutex>

// ---------------------------------------------------------------------------
// List models

void VueClientsWooListModel::setClients(const QList<Client> &clients, qint64 selected)
{
    // The selected id is stored with the rows, so a change of selection alone also passes through
    // this full reset, and views drop their old indexes.
    beginResetModel();
    m_clients = clients;
    m_selected = selected;
    endResetModel();
}

int VueClientsWooListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_clients.size());
}

QVariant VueClientsWooListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_clients.size())
        return {};
    const Client &client = m_clients.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        // A customer lacking either billing name gets an empty line, even when a company or city
        // is known.
        if (client.billing.firstname.isEmpty() || client.billing.lastname.isEmpty())
            return QString();
        QString line = client.billing.firstname + QLatin1Char(' ') + client.billing.lastname;
        if (!client.shipping.company.isEmpty())
            line += QStringLiteral(" de la société ") + client.shipping.company;
        return line + QStringLiteral(" (") + client.billing.city.toUpper() + QLatin1Char(')');
    }
    case ClientIDRole:
        return client.id;
    case SelectedRole:
        return client.id == m_selected;
    case Qt::BackgroundRole:
        // An invalid QVariant leaves the other rows with the view's own background.
        return client.id == m_selected ? QVariant(couleurs::orange()) : QVariant();
    case FirstNameRole:
        return client.billing.firstname;
    case LastNameRole:
        return client.billing.lastname;
    case CompanyRole:
        return client.shipping.company;
    case CityRole:
        return client.billing.city.toUpper();
    default:
        return {};
    }
}

void VueClientsCogilogListModel::setRows(const QList<ClientMatchOptional> &rows, qint64 selected)
{
    beginResetModel();
    m_rows = rows;
    m_selected = selected;
    endResetModel();
}

int VueClientsCogilogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VueClientsCogilogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ClientMatchOptional &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QLatin1Char(' ') + row.clientCogilog.nom2 + QLatin1Char(' ') + row.clientCogilog.compad1;
    case CogilogIDRole:
        return row.clientCogilog.id;
    case SelectedRole:
        return row.clientCogilog.id == m_selected;
    case Qt::BackgroundRole:
        return row.clientCogilog.id == m_selected ? QVariant(couleurs::orange()) : QVariant();
    case WooLineRole:
        // Rows built by cogilogRows() carry no customer and give an empty text here.
        if (!row.clientWoo)
            return QString();
        return QStringLiteral("Client Woo:") + QString::number(row.clientWoo->id) + QLatin1Char(' ')
            + row.clientWoo->billing.firstname + QLatin1Char(' ') + row.clientWoo->billing.lastname
            + row.clientWoo->billing.company + QLatin1Char(' ');
    case NomRole:
        return row.clientCogilog.nom2;
    case AdresseRole:
        return row.clientCogilog.compad1;
    default:
        return {};
    }
}

void VueClientsMatchesListModel::setRows(const QList<ActiveClientMatch> &rows, const QHash<qint64, QStringList> &shared)
{
    beginResetModel();
    m_rows = rows;
    m_shared = shared;
    endResetModel();
}

int VueClientsMatchesListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VueClientsMatchesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ActiveClientMatch &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case WooNameRole:
        return row.match.clientWoo.billing.firstname + QLatin1Char(' ') + row.match.clientWoo.billing.lastname;
    case PositionRole:
        // The position in the network manager's full match list, not the row number, because
        // supprimerClientMatch() expects it. It holds only until that list changes, so the rows
        // must be rebuilt after an addition or a removal.
        return qint64(row.position);
    case CogilogNameRole:
        return row.match.clientCogilog.nom2;
    case SharedLineRole: {
        // refreshShared() fills the hash only for clients the store reports as shared, so a
        // missing key means there is nothing to show.
        const auto it = m_shared.constFind(row.match.clientCogilog.id);
        if (it == m_shared.cend())
            return QString();
        return QStringLiteral("Client partagé entre : ") + it->join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

struct VueClientsModel::PreMatchState {
    // Guards the list below, which the pre-matching task appends to and drainPreMatches() empties.
    std::mutex mutex;
    // Index pairs, Cogilog first, into the two lists copied when the run started; they mean
    // nothing against the live lists.
    QList<QPair<int, int>> found;
};

VueClientsModel::CogilogClientsReader VueClientsModel::defaultCogilogClientsReader()
{
    // Runs on a background task, so it uses only the snapshot and logger it is given and nothing
    // of the model. The loader fills the locals through the bindings, and its report becomes the
    // message returned beside the list.
    return [](const AppSettingsSnapshot &settings, FileLogger &logger) {
        QList<ClientCogilog> list;
        QSet<ClientCogilog> set;
        const BilanChargement bilan =
            lireClientsCogilog(connecterCogilog(settings, logger), Binding<QList<ClientCogilog>>(list),
                               Binding<QSet<ClientCogilog>>(set), logger);
        return ClientsCogilogLus(list,
                                 bilan.message(QStringLiteral("client Cogilog"), QStringLiteral("clients Cogilog")));
    };
}

VueClientsModel::VueClientsModel(Services &services, NetworkManager &networkManager, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_dialogs(services.dialogs, this)
    , m_network(networkManager)
    , m_cogilogReader(defaultCogilogClientsReader())
{
    // Pairs found in the background are taken in every 50 ms. preApparierClients() starts the
    // timer and the run's completion stops it.
    m_drain.setInterval(50);
    connect(&m_drain, &QTimer::timeout, this, &VueClientsModel::drainPreMatches);
    connect(&m_network, &NetworkManager::clientsChanged, this, &VueClientsModel::scheduleRefresh);
    // New or removed matches change which Cogilog clients must be looked up as shared, so the
    // store lookups run again too.
    connect(&m_network, &NetworkManager::clientMatchesChanged, this, [this] {
        scheduleRefresh();
        refreshShared();
    });
    connect(&m_network, &NetworkManager::clientWooChargeChanged, this, &VueClientsModel::changed);
    connect(&m_services.settings, &AppSettings::selectedWooStoreIDChanged, this, &VueClientsModel::scheduleRefresh);
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &VueClientsModel::scheduleRefresh);
}

VueClientsModel::~VueClientsModel()
{
    // A pre-matching still running stops at its next Cogilog client.
    m_preMatchRun.cancel();
}

// ---------------------------------------------------------------------------
// Conventions

std::optional<WooStoreConfiguration> VueClientsModel::activeStore() const
{
    return m_network.appSettings().activeStore();
}

QString VueClientsModel::activeShopID() const
{
    // Without an active shop the id is empty, and only matches with an empty storeID then count as
    // active.
    const auto shop = activeStore();
    return shop ? shop->id : QString();
}

QString VueClientsModel::newMatchShopName() const
{
    const auto shop = activeStore();
    return shop ? shop->displayName() : QStringLiteral("Boutique active");
}

QString VueClientsModel::expectedCode(const Client &client) const
{
    // The code a Cogilog client carries once linked to this customer: the decimal id scoped by the
    // shop, or the bare id without one, so 125 gives "125". The correspondence file builds its
    // codes the same way, and the two must stay in step.
    const QString decimal = QString::number(client.id);
    const auto shop = activeStore();
    return shop ? shop->scopedCode(decimal) : decimal;
}

QList<ActiveClientMatch> VueClientsModel::activeMatches() const
{
    const QString id = activeShopID();
    QList<ActiveClientMatch> out;
    const QList<ClientMatch> &all = m_network.clientMatches();
    // The index is recorded before filtering, so it still points into the full list: with matches
    // of shops A, B, A and A active, the positions are 0 and 2.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all.at(i).storeID == id)
            out.append({i, all.at(i)});
    return out;
}

// ---------------------------------------------------------------------------
// Columns

bool VueClientsModel::estClientWooAffichable(const Client &client, const QString &shopID,
                                             const std::optional<WooStoreConfiguration> &shop) const
{
    // A customer is shown only after passing each test below. The shop and its id are passed in,
    // so one lookup serves the whole list.
    if (!client.is_paying_customer)
        return false;
    if (!m_textRechercheClientWoo.isEmpty()) {
        const QString search = m_textRechercheClientWoo.toLower();
        // The search reads the account's last name and the shipping company, not the billing names
        // shown in the row.
        if (!client.last_name.toLower().contains(search) && !client.shipping.company.toLower().contains(search))
            return false;
    }
    for (const ClientMatch &match : m_network.clientMatches())
        if (match.storeID == shopID && match.clientWoo.id == client.id)
            return false;
    // Pairs known to the store as of the last completed refreshShared(), whether or not they are
    // in memory.
    if (m_storeMatched->contains(client.id))
        return false;
    const QString decimal = QString::number(client.id);
    const QString expected = shop ? shop->scopedCode(decimal) : decimal;
    // A loaded Cogilog client carrying this code counts as already linked to the customer.
    return !m_cogilogCodes.contains(expected);
}

QList<Client> VueClientsModel::clientsWooAffiches() const
{
    const auto shop = activeStore();
    const QString id = shop ? shop->id : QString();
    QList<Client> out;
    for (const Client &client : m_network.clients())
        if (estClientWooAffichable(client, id, shop))
            out.append(client);
    return out;
}

QList<Client> VueClientsModel::clientsWooNonRapproches() const
{
    // The paying customers not paired in memory or in the store for the
    // active shop, whose expected code no loaded Cogilog client carries.
    QSet<qint64> paired;
    // Ids and codes go into sets first, so the pass over the customers need not rescan both lists
    // for each one. Unlike in clientsWooAffiches(), the search text plays no part.
    for (const ActiveClientMatch &active : activeMatches())
        paired.insert(active.match.clientWoo.id);
    QSet<QString> codes;
    for (const ClientCogilog &client : m_clientsCogilog)
        codes.insert(client.code);
    QList<Client> out;
    for (const Client &client : m_network.clients()) {
        if (!client.is_paying_customer || paired.contains(client.id) || m_storeMatched->contains(client.id))
            continue;
        if (codes.contains(expectedCode(client)))
            continue;
        out.append(client);
    }
    return out;
}

QList<ClientCogilog> VueClientsModel::availableCogilogClients() const
{
    QSet<qint64> matched;
    for (const ActiveClientMatch &active : activeMatches())
        matched.insert(active.match.clientCogilog.id);
    QSet<QString> expected;
    // Codes of all the Woo customers, paying or not: a Cogilog client carrying one is already
    // linked and leaves the list.
    for (const Client &client : m_network.clients())
        expected.insert(expectedCode(client));
    const QString search = m_textRechercheClientCogilog.toLower();
    QList<ClientCogilog> out;
    // This list holds each client once, in order of arrival, which keeps the rows in a steady
    // order between refreshes.
    for (const ClientCogilog &client : m_ensembleOrder) {
        if (!search.isEmpty() && !client.nom2.toLower().contains(search))
            continue;
        if (matched.contains(client.id))
            continue;
        if (expected.contains(client.code))
            continue;
        out.append(client);
    }
    return out;
}

QList<ClientMatchOptional> VueClientsModel::cogilogRows() const
{
    const QString id = activeShopID();
    const QString name = newMatchShopName();
    QList<ClientMatchOptional> out;
    for (const ClientCogilog &client : availableCogilogClients())
        out.append({id, name, client, std::nullopt});
    return out;
}

QList<ClientMatchOptional> VueClientsModel::cogilogListContent() const
{
    // One or two characters give an empty list, an empty search the whole list, and three or more
    // the filtered one. refresh() applies the same test, so the two must change together.
    const qsizetype length = text::characterCount(m_textRechercheClientCogilog);
    if (length == 1 || length == 2)
        return {};
    return cogilogRows();
}

QList<ClientMatchOptional> VueClientsModel::proposals() const
{
    // Filtered at each call: a proposal disappears once its Cogilog client is matched for the
    // active shop, while m_clientsPreApparies still holds it.
    QSet<qint64> matched;
    for (const ActiveClientMatch &active : activeMatches())
        matched.insert(active.match.clientCogilog.id);
    const QString id = activeShopID();
    const QString name = newMatchShopName();
    QList<ClientMatchOptional> out;
    for (const PreMatchedPair &pair : m_clientsPreApparies)
        if (!matched.contains(pair.cogilog.id))
            out.append({id, name, pair.cogilog, pair.woo});
    return out;
}

QString VueClientsModel::fichierCreeAlertMessage() const
{
    return QStringLiteral("Le fichier a été créé à l'emplacement suivant : ") + m_createdFilePath.value_or(QString());
}

void VueClientsModel::setTextRechercheClientWoo(const QString &value)
{
    if (value == m_textRechercheClientWoo)
        return;
    m_textRechercheClientWoo = value;
    // The signal goes out at once; the rows follow when the event loop runs the queued refresh.
    emit changed();
    scheduleRefresh();
}

void VueClientsModel::setTextRechercheClientCogilog(const QString &value)
{
    if (value == m_textRechercheClientCogilog)
        return;
    m_textRechercheClientCogilog = value;
    emit changed();
    scheduleRefresh();
}

// ---------------------------------------------------------------------------
// Displays

void VueClientsModel::scheduleRefresh()
{
    // Several requests made before the event loop turns share a single refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh() in the meantime has cleared the flag, and the queued call then has
        // nothing left to do.
        if (m_refreshQueued)
            refresh();
    });
}

void VueClientsModel::refreshNow()
{
    // For callers that need the lists rebuilt on return, without waiting for the event loop.
    refresh();
}

void VueClientsModel::refresh()
{
    // Cleared first, so that a change made during the rebuild, such as the pairs added below, can
    // queue another refresh.
    m_refreshQueued = false;
    m_wooModel.setClients(clientsWooAffiches(), m_clientSelectionne);
    const qsizetype length = text::characterCount(m_textRechercheClientCogilog);
    if (length == 1 || length == 2) {
        // No list: nothing is watched.
        m_cogilogModel.setRows({}, m_clientCogilogSelectionne);
        // With the snapshot forgotten, the next full refresh records a new baseline instead of
        // comparing with an old one.
        m_shownProposals.reset();
    } else {
        m_cogilogModel.setRows(cogilogRows(), m_clientCogilogSelectionne);
        const QList<ClientMatchOptional> current = proposals();
        // The first snapshot after a reset never counts as a change. Later ones do when they
        // differ: from an empty list to two proposals, the two are handed on.
        const bool changedSinceLast = m_shownProposals && *m_shownProposals != current;
        m_shownProposals = current;
        if (m_boutonPreAppariePresse && changedSinceLast)
            ajouterPairesPreAppariees(current);
    }
    // The names come from the last completed lookup, so a new match gains its sharing line only
    // after refreshShared() has finished.
    m_matchesModel.setRows(activeMatches(), m_sharedNames);
    emit listsChanged();
}

void VueClientsModel::refreshShared()
{
    // Shop and ids are copied here so that the task reads no model state; the store pointer is all
    // it shares.
    const auto shop = activeStore();
    QList<qint64> ids;
    for (const ActiveClientMatch &active : activeMatches())
        ids.append(active.match.clientCogilog.id);
    DatabaseManager *store = &m_services.store;
    struct Lookups {
        QHash<qint64, QStringList> shared;
        QSet<qint64> matched;
    };
    m_sharedLoad.start<Lookups>(
        [store, shop, ids](const RunContext &) {
            Lookups lookups;
            // A Cogilog client can occur in several matches; once recorded as shared it is not
            // looked up again.
            for (qint64 id : ids)
                if (!lookups.shared.contains(id) && store->isClientCogilogShared(id, shop))
                    lookups.shared.insert(id, store->linkedStoreNamesForClientCogilog(id, shop));
            // Without a shop there are no stored pairs to collect. Pairs marked as ignored are
            // left out, so they do not hide their customer from the Woo column.
            if (shop)
                if (const auto rows = store->readClientMatches(shop->id))
                    for (const StoreMatchRow &row : *rows)
                        if (!store->isClientMatchIgnored(row.storeID, row.wooID, row.cogilogID))
                            lookups.matched.insert(row.wooID);
            return lookups;
        },
        [this](const RunResult<Lookups> &result) {
            // The results replace the earlier ones outright, and a failed run counts as no sharing
            // and no stored pairs.
            const Lookups lookups = result.value.value_or(Lookups{});
            m_sharedNames = lookups.shared;
            *m_storeMatched = lookups.matched;
            // Listeners see the new lookups here but still the old rows; listsChanged() announces
            // the rebuilt ones.
            emit storeLookupsLoaded();
            refresh();
        },
        // The store's queue: the store waits for it before it goes.
        m_services.store.activity().queue());
}

void VueClientsModel::afficher()
{
    // The Cogilog load and the store lookups each end in a refresh of their own; the one queued
    // below shows what is already in memory without waiting for them.
    m_network.chargerClientsWoo(std::nullopt, 1);
    chargerClientsCogilogPourVue();
    refreshShared();
    scheduleRefresh();
}

void VueClientsModel::chargerClientsCogilogPourVue()
{
    // Settings and reader are copied before the start, so the task touches neither the live
    // settings nor the model.
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const CogilogClientsReader reader = m_cogilogReader;
    // The connection writes its own diagnosis to the program's logger.
    FileLogger *logger = &m_services.logger;
    m_cogilogLoad.start<ClientsCogilogLus>(
        [settings, reader, logger](const RunContext &) { return reader(settings, *logger); },
        [this](const RunResult<ClientsCogilogLus> &result) {
            // Cogilog unreachable: the column stays as it is, with no message.
            if (result.error)
                m_services.logger.log(QStringLiteral("ERROR"),
                                      QStringLiteral("Clients Cogilog non chargés : ") + *result.error);
            if (result.ok()) {
                m_clientsCogilogIgnores = result.value->ignores;
                for (const ClientCogilog &client : result.value->clients) {
                    m_clientsCogilog.append(client);
                    m_cogilogCodes.insert(client.code);
                    // The set answers whether a client is known and the list keeps the order, so
                    // both must be updated together.
                    if (!m_ensembleClient.contains(client)) {
                        m_ensembleClient.insert(client);
                        m_ensembleOrder.append(client);
                    }
                }
            }
            emit changed();
            // New codes can hide Woo customers as well as add Cogilog rows, so all the lists are
            // rebuilt. This happens after a failure too.
            refresh();
            emit cogilogLoaded();
        });
}

// ---------------------------------------------------------------------------
// Pairing by hand

void VueClientsModel::clearSelections()
{
    // 0 means that nothing is selected on that side.
    m_clientSelectionne = 0;
    m_clientCogilogSelectionne = 0;
}

void VueClientsModel::selectionnerClientWoo(const Client &client)
{
    // Recorded before the Cogilog side is looked up: if no loaded client has the selected id, the
    // customer stays selected until accepterPairePreAppariee() completes the pair.
    m_clientSelectionne = client.id;
    const ClientCogilog *cogilog = nullptr;
    for (const ClientCogilog &candidate : m_clientsCogilog)
        if (candidate.id == m_clientCogilogSelectionne) {
            cogilog = &candidate;
            break;
        }
    if (cogilog) {
        const ClientMatch match{activeShopID(), newMatchShopName(), client, *cogilog};
        // Done before the match is handed over, so a refresh set off by the addition finds no row
        // still highlighted.
        clearSelections();
        m_network.appendClientMatch(match);
    }
    emit changed();
    refresh();
}

void VueClientsModel::accepterPairePreAppariee(const ClientMatchOptional &row)
{
    // Serves both kinds of row. A proposal brings its own customer; a plain Cogilog row takes the
    // Woo customer selected earlier, and without one only this selection is kept.
    m_clientCogilogSelectionne = row.clientCogilog.id;
    std::optional<Client> woo = row.clientWoo;
    if (!woo) {
        // Searched in the full customer list, so a selected customer now hidden by the search text
        // can still be paired.
        for (const Client &client : m_network.clients())
            if (client.id == m_clientSelectionne) {
                woo = client;
                break;
            }
    }
    if (woo) {
        const ClientMatch match{activeShopID(), newMatchShopName(), *woo, row.clientCogilog};
        clearSelections();
        m_network.appendClientMatch(match);
    }
    emit changed();
    refresh();
}

// ---------------------------------------------------------------------------
// Pre-matching

void VueClientsModel::demanderPreAppariement()
{
    // Nothing changes until the user answers "Oui"; cancelling leaves earlier proposals in place.
    m_dialogs.confirm(QStringLiteral("Avertissement"),
                      QStringLiteral("Voulez-vous vraiment pré-apparier les clients? Ce processus peut prendre "
                                     "plusieurs minutes, en fonction de la quantité de clients"),
                      QStringLiteral("Oui"), QStringLiteral("Annuler"), [this] { preApparierClients(); });
}

void VueClientsModel::preApparierClients()
{
    m_preAppariementEnProgression = true;
    m_clientsPreApparies.clear();
    m_boutonPreAppariePresse = true;
    // Both lists are fixed for the whole run. Clients loaded or matched later do not enter it, and
    // the indexes it reports stay valid.
    const QList<Client> woo = clientsWooNonRapproches();
    const QList<ClientCogilog> cogilog = availableCogilogClients();
    // Each run has its own state, shared with its task, so an older loop still stopping writes
    // into its own list and not into this one.
    auto state = std::make_shared<PreMatchState>();
    m_preMatch = state;
    // The lists the loop reads, for drainPreMatches.
    m_preMatchCogilog = cogilog;
    m_preMatchWoo = woo;
    emit changed();
    scheduleRefresh();

    // Pairs are handed over as they are found; the screen takes them in
    // loop order at short intervals, and the rest at the end. Starting again
    // stops the loop under way.
    m_drain.start();
    m_preMatchRun.start<QPair<QList<ClientCogilog>, QList<Client>>>(
        [state, cogilog, woo](const RunContext &context) {
            // The cancellation test lets the search end early when a new run replaces it or the
            // model is destroyed.
            prematching::findPairs(
                cogilog, woo,
                [&state](int c, int w) {
                    // Held just for the append, since the drain takes the same lock.
                    std::lock_guard lock(state->mutex);
                    state->found.append({c, w});
                },
                [&context] { return context.isCancelled(); });
            return qMakePair(cogilog, woo);
        },
        [this, state](const RunResult<QPair<QList<ClientCogilog>, QList<Client>>> &) {
            // A run that has been replaced must not stop the timer or clear the state of the newer
            // one.
            if (m_preMatch != state)
                return;
            m_drain.stop();
            // Takes in the pairs found since the last tick. It must come before the reset, as
            // draining without a state returns at once.
            drainPreMatches();
            m_preMatch.reset();
            m_preAppariementEnProgression = false;
            m_boutonPreAppariePresse = true;
            emit changed();
            emit preMatchingFinished();
        });
}

void VueClientsModel::drainPreMatches()
{
    if (!m_preMatch)
        return;
    QList<QPair<int, int>> found;
    {
        std::lock_guard lock(m_preMatch->mutex);
        // The swap takes the whole batch and leaves an empty list, so each pair is taken once and
        // the lock is released before the pairs are copied out.
        found.swap(m_preMatch->found);
    }
    if (found.isEmpty())
        return;
    // {2, 0} joins the third Cogilog client to the first customer. Appending keeps the order in
    // which the pairs were found.
    for (const auto &[c, w] : found)
        m_clientsPreApparies.append({m_preMatchCogilog.at(c), m_preMatchWoo.at(w)});
    scheduleRefresh();
}

void VueClientsModel::ajouterPairesPreAppariees(const QList<ClientMatchOptional> &given)
{
    const int n = int(given.size());
    // Only rows beyond the last index handed over are added: with the index at 2 and five rows
    // given, rows 3 and 4 go out and the index becomes 4.
    if (m_lastAddedIndex + 1 >= n)
        return;
    for (int i = m_lastAddedIndex + 1; i < n; ++i)
        m_network.ajouterClientMatch(given.at(i));
    m_lastAddedIndex = n - 1;
}

// ---------------------------------------------------------------------------
// Correspondences and file

void VueClientsModel::supprimerClientMatch(qsizetype position)
{
    // Counts in the full match list, as PositionRole gives it, not in the active shop's rows.
    m_network.removeClientMatchAt(position);
}

void VueClientsModel::demanderRapprochement()
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::Question;
    request.title = QStringLiteral("Confirmation");
    request.message = QStringLiteral("Êtes-vous sûr de vouloir créer le rapprochement entre les clients "
                                     "WooCommerce et les clients Cogilog ?");
    request.buttons = {{QStringLiteral("Oui"), DialogButton::Role::Destructive},
                       {QStringLiteral("Non"), DialogButton::Role::Cancel}};
    request.boldMessage = true;
    // Buttons are numbered in the order listed above, so 0 is "Oui"; reordering them would change
    // what this test accepts.
    m_dialogs.show(request, [this](int button) {
        if (button == 0)
            confirmerRapprochementClients();
    });
}

void VueClientsModel::confirmerRapprochementClients()
{
    ecrireFichierCorrespondancesClients(fileName);
}

QByteArray VueClientsModel::contenuFichierCorrespondancesClients(const QList<ClientMatch> &matches,
                                                                 const WooStoreConfiguration &shop,
                                                                 const std::function<bool(qint64)> &sharedCogilog,
                                                                 int *lines)
{
    // The active shop's matches, under the code files' own rule: a client
    // linked to another shop as well counts as shared, and a code already
    // carried is aligned.
    QList<CorrespondanceLine> rows;
    for (const ClientMatch &match : matches) {
        // Other shops' matches are left out, since the codes below are scoped by this shop.
        if (match.storeID != shop.id)
            continue;
        // An empty function is allowed and makes each client count as not shared.
        const bool shared = sharedCogilog && sharedCogilog(match.clientCogilog.id);
        // Sets the client's present Cogilog code against the code that expectedCode() gives for
        // the customer.
        rows.append(
            {match.clientCogilog.code, shop.scopedCode(QString::number(match.clientWoo.id)), shared ? 2 : 0, false});
    }
    return correspondanceFileContent(CorrespondanceKind::Clients, rows, lines);
}

void VueClientsModel::ecrireFichierCorrespondancesClients(const QString &name)
{
    const auto shop = activeStore();
    // One write at a time: a request made while one is running is dropped, as is one without an
    // active shop.
    if (!shop || m_file.isRunning())
        return;
    // A copy, so matches added or removed during the write do not reach the file.
    const QList<ClientMatch> matches = m_network.clientMatches();
    DatabaseManager *store = &m_services.store;
    struct Outcome {
        int lines = 0;
        bool failed = false;
        QString path;
        QString error;
    };
    m_file.start<Outcome>(
        [store, shop, matches, name](const RunContext &) {
            Outcome outcome;
            const QByteArray content = contenuFichierCorrespondancesClients(
                matches, *shop, [store, shop](qint64 id) { return store->isClientCogilogShared(id, shop); },
                &outcome.lines);
            // With no line to write, no file is created and the completion shows no message.
            if (outcome.lines == 0)
                return outcome;
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // The failure travels back in the outcome, because the alert is raised by the
            // completion and not by the task.
            outcome.failed = !writeFileAtomically(folder, name, content, &outcome.path, &outcome.error);
            if (outcome.failed)
                console::print(QStringLiteral("Erreur lors de l'écriture du fichier : ") + outcome.error);
            return outcome;
        },
        [this](const RunResult<Outcome> &result) {
            const Outcome outcome =
                result.value.value_or(Outcome{true, true, QString(), result.error.value_or(QString())});
            // Tested before the line count, because a run that ended without a value also arrives
            // here as a failed outcome, carrying the run's own error.
            if (outcome.failed) {
                m_afficheMessage = false;
                m_dialogs.alert(QStringLiteral("Fichier non écrit"),
                                QStringLiteral("Le fichier ") + fileName + QStringLiteral(" n'a pas pu être écrit : ")
                                    + outcome.error);
            } else if (outcome.lines == 0) {
                // There is no new file to name, so the path of an earlier one is forgotten.
                m_createdFilePath.reset();
                m_afficheMessage = false;
            } else {
                m_createdFilePath = outcome.path;
                m_afficheMessage = true;
            }
            // Both signals go out after a failure, an empty result and a success alike, so a
            // listener must read the state to tell them apart.
            emit changed();
            emit fileFinished();
        },
        m_services.store.activity().queue());
}

void VueClientsModel::ouvrirDossierFichierCree()
{
    if (m_createdFilePath) {
        const QString folder = QFileInfo(*m_createdFilePath).absolutePath();
        if (!folder.isEmpty())
            m_services.desktop.openFolder(folder);
    }
    // The message is dismissed whether or not a folder was opened; the path itself is kept.
    m_afficheMessage = false;
    emit changed();
}
