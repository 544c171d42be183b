/*
 * Keeps the settings in memory and carries them to and from the keychain. The load reads the items
 * one by one, decodes or migrates the shops and hands them to updateStores; commitSelection then
 * picks the active shop and replaces list, selection and mirrored credentials together. Accounts
 * the load could not read stay in m_unreadAccounts, and a save skips them until a setter or the
 * settings sheet lifts the mark. A save takes its values on the calling thread and leaves the
 * writing to the pool. The load has to precede the first save, or initial values would replace the
 * stored ones.
 */
#include "app/app_settings.h"

#include "app/file_logger.h"
#include "app/keychain.h"
#include "platform/console.h"
#include "platform/keychain_secret_store.h"
#include "records/text.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace {

const QString kConsumerKey = QStringLiteral("consumerKey");
const QString kConsumerSecret = QStringLiteral("consumerSecret");
const QString kUrlBoutique = QStringLiteral("urlBoutique");
const QString kMdp = QStringLiteral("mdp");
const QString kIpServeurAdresse = QStringLiteral("ipServeurAdresse");
const QString kSelectedCategorieId = QStringLiteral("selectedCategorieId");
const QString kSelectedCompteComptable = QStringLiteral("selectedCompteComptable");
const QString kFraisPort = QStringLiteral("fraisPort");

// The items that describe the shops: they are written together.
QStringList shopAccounts()
{
    return {AppSettings::wooStoresKey, AppSettings::selectedWooStoreIDKey, kConsumerKey, kConsumerSecret, kUrlBoutique};
}

// Every item, in the order of the load.
QStringList loadOrder()
{
    // Must match the order of the textOf calls in loadFromKeychain: after an error, the accounts
    // from the failing one to the end of this list are protected. A failure at kIpServeurAdresse,
    // index 6, protects that account and the three after it.
    return {kConsumerKey,
            kConsumerSecret,
            kUrlBoutique,
            AppSettings::wooStoresKey,
            AppSettings::selectedWooStoreIDKey,
            kMdp,
            kIpServeurAdresse,
            kSelectedCategorieId,
            kSelectedCompteComptable,
            kFraisPort};
}

} // namespace

// The selected shop wins even when it is incomplete; only an id that matches no shop leads to the
// first complete shop, then to the first of the list. The result is a normalized copy, and nothing
// when the list is empty.
std::optional<WooStoreConfiguration> AppSettingsSnapshot::activeStore() const
{
    for (const WooStoreConfiguration &s : wooStores)
        if (s.id == selectedWooStoreID)
            return AppSettings::normalizedStore(s);
    const QList<WooStoreConfiguration> complete = configuredStores();
    if (!complete.isEmpty())
        return complete.first();
    if (!wooStores.isEmpty())
        return AppSettings::normalizedStore(wooStores.first());
    return std::nullopt;
}

QList<WooStoreConfiguration> AppSettingsSnapshot::configuredStores() const
{
    QList<WooStoreConfiguration> out;
    for (const WooStoreConfiguration &s : wooStores) {
        // Completeness is judged on the trimmed values, and the normalized copy is what the caller
        // gets.
        const WooStoreConfiguration n = AppSettings::normalizedStore(s);
        if (n.isComplete())
            out.append(n);
    }
    return out;
}

AppSettings::AppSettings(QObject *parent)
    : AppSettings(nullptr, parent)
{ }

AppSettings::AppSettings(FileLogger *logger, QObject *parent)
    : QObject(parent)
    , m_logger(logger)
    , m_writes(std::make_unique<QThreadPool>())
{
    // One writer: saves reach the keychain one after the other, in order.
    m_writes->setMaxThreadCount(1);
    m_writes->setObjectName(QStringLiteral("keychainWrites"));
}

// The pool's destructor waits for the saves still running.
AppSettings::~AppSettings() = default;

bool AppSettings::waitForSaves(int msecs)
{
    return m_writes->waitForDone(msecs);
}

namespace {

// Takes the logger as an argument, so the save task can log from the pool thread without an
// AppSettings pointer.
void logTo(FileLogger *logger, bool error, const QString &message)
{
    if (logger)
        logger->log(error ? LogLevel::Error : LogLevel::Info, message);
}

} // namespace

void AppSettings::logLine(bool error, const QString &message) const
{
    logTo(m_logger, error, message);
}

AppSettingsSnapshot AppSettings::snapshot() const
{
    // Pairs with the locks in assign and commitSelection. The returned copy is made before the
    // guard is released.
    std::lock_guard lock(m_mutex);
    return m_values;
}

void AppSettings::setMdp(const QString &v)
{
    // This setter and setIpServeurAdresse leave the unread mark in place, unlike the three after
    // them: only a save from the settings sheet lifts it for these two accounts.
    assign(&AppSettingsSnapshot::mdp, v, &AppSettings::mdpChanged);
}
void AppSettings::setIpServeurAdresse(const QString &v)
{
    assign(&AppSettingsSnapshot::ipServeurAdresse, v, &AppSettings::ipServeurAdresseChanged);
}
void AppSettings::setSelectedCategorieId(qint64 v)
{
    // A value set here supersedes the stored item that could not be read, so the next save may
    // write it. The load calls assign directly instead, which keeps the mark it has just set.
    m_unreadAccounts.remove(kSelectedCategorieId);
    assign(&AppSettingsSnapshot::selectedCategorieId, v, &AppSettings::selectedCategorieIdChanged);
}
void AppSettings::setSelectedCompteComptable(qint64 v)
{
    m_unreadAccounts.remove(kSelectedCompteComptable);
    assign(&AppSettingsSnapshot::selectedCompteComptable, v, &AppSettings::selectedCompteComptableChanged);
}
void AppSettings::setFraisPort(const QString &v)
{
    m_unreadAccounts.remove(kFraisPort);
    assign(&AppSettingsSnapshot::fraisPort, v, &AppSettings::fraisPortChanged);
}
void AppSettings::setAfficherPreferencesView(bool v)
{
    m_afficherPreferencesView = v;
    emit afficherPreferencesViewChanged();
}
void AppSettings::setSettingsSaved(bool v)
{
    m_settingsSaved = v;
    emit settingsSavedChanged();
}

WooStoreConfiguration AppSettings::normalizedStore(const WooStoreConfiguration &shop)
{
    WooStoreConfiguration n = shop;
    n.urlBoutique = shop.baseAddress();
    n.consumerKey = text::trimmed(shop.consumerKey);
    n.consumerSecret = text::trimmed(shop.consumerSecret);
    // The effective namespace is filled in only for a shop that has an address or a namespace that
    // survives sanitizing; otherwise the field ends up empty.
    if (!sanitizeNamespace(shop.codeNamespace).isEmpty() || !n.urlBoutique.isEmpty())
        n.codeNamespace = shop.effectiveNamespace();
    else
        n.codeNamespace.clear();
    return n;
}

// The namespace and the id do not count: a row with nothing but a namespace is blank, and
// updateStores drops it.
bool AppSettings::isBlankStore(const WooStoreConfiguration &shop)
{
    return shop.baseAddress().isEmpty() && text::trimmed(shop.consumerKey).isEmpty()
        && text::trimmed(shop.consumerSecret).isEmpty();
}

void AppSettings::updateStores(const QList<WooStoreConfiguration> &shops, const std::optional<QString> &preferredID)
{
    QList<WooStoreConfiguration> kept;
    for (const WooStoreConfiguration &s : shops) {
        const WooStoreConfiguration n = normalizedStore(s);
        if (!isBlankStore(n))
            kept.append(n);
    }
    commitSelection(kept, preferredID, true);
}

void AppSettings::selectActiveStore(const std::optional<QString> &preferredID)
{
    commitSelection(m_values.wooStores, preferredID, false);
}

// A complete shop is preferred to the requested one. With A incomplete, B complete and A
// requested, A becomes the candidate and B is chosen; with A and C both incomplete and C
// requested, C is chosen. Without a usable request or a complete shop, the current selection stays
// if it is still listed, else the first shop is taken, and an empty list gives an empty id.
void AppSettings::commitSelection(const QList<WooStoreConfiguration> &shops, const std::optional<QString> &preferredID,
                                  bool listReplaced)
{
    // Built apart from m_values, since selectActiveStore passes m_values.wooStores itself as the
    // source.
    QList<WooStoreConfiguration> list;
    for (const WooStoreConfiguration &s : shops)
        list.append(normalizedStore(s));

    std::optional<QString> chosen;
    std::optional<QString> candidate;
    if (preferredID) {
        for (const WooStoreConfiguration &s : std::as_const(list)) {
            if (s.id == *preferredID) {
                if (s.isComplete())
                    chosen = s.id;
                else
                    candidate = s.id;
                break;
            }
        }
    }
    if (!chosen) {
        for (const WooStoreConfiguration &s : std::as_const(list)) {
            if (s.isComplete()) {
                chosen = s.id;
                break;
            }
        }
    }
    if (!chosen && candidate)
        chosen = candidate;
    if (!chosen) {
        const QString current = m_values.selectedWooStoreID;
        bool present = false;
        for (const WooStoreConfiguration &s : std::as_const(list))
            present = present || s.id == current;
        if (present)
            chosen = current;
        else
            chosen = list.isEmpty() ? QString() : list.first().id;
    }

    // Points into the local list, which must not change until the mirror is filled. It stays null
    // only for an empty list, and the three mirrored values then become empty.
    const WooStoreConfiguration *active = nullptr;
    for (const WooStoreConfiguration &s : std::as_const(list)) {
        if (s.id == *chosen) {
            active = &s;
            break;
        }
    }

    // One lock for the list, the selection and the mirror, so that a worker's
    // copy never pairs one shop's id with another shop's credentials.
    {
        std::lock_guard lock(m_mutex);
        m_values.wooStores = list;
        m_values.selectedWooStoreID = *chosen;
        m_values.consumerKey = active ? active->consumerKey : QString();
        m_values.consumerSecret = active ? active->consumerSecret : QString();
        m_values.urlBoutique = active ? active->baseAddress() : QString();
    }
    // The signals go out after the lock is released: m_mutex is not recursive, so a directly
    // connected slot that calls snapshot() would otherwise deadlock.
    if (listReplaced)
        emit wooStoresChanged();
    emit wooStoresChanged();
    emit selectedWooStoreIDChanged();
    emit consumerKeyChanged();
    emit consumerSecretChanged();
    emit urlBoutiqueChanged();
}

AppSettings &AppSettings::shared()
{
    static AppSettings *instance = [] {
        auto *s = new AppSettings(&FileLogger::shared());
        // The first call may come from a worker thread; the object is then moved to the
        // application's thread, so that queued signals reach it there.
        if (QCoreApplication::instance())
            s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return *instance;
}

void AppSettings::loadAtStartUp(const std::function<std::optional<QString>()> &detectServer)
{
    // Tested before the detector is called, so a repeated start does not run the detection again.
    // The flag itself is set in the other overload.
    if (m_startedUp)
        return;
    loadAtStartUp(detectServer ? detectServer() : std::nullopt);
}

void AppSettings::loadAtStartUp(const std::optional<QString> &detectedServer)
{
    if (m_startedUp)
        return;
    // Set before the load, so a slot that answers one of its signals by calling this again returns
    // at once.
    m_startedUp = true;
    if (const std::optional<QString> &address = detectedServer) {
        // Set before the keychain is read: a stored address replaces the detected one, which
        // remains only when no readable item is stored.
        setIpServeurAdresse(*address);
        console::print(QStringLiteral("ipServeurAdresse init : ") + *address);
    }
    loadFromKeychain();
}

void AppSettings::setKeychainStorage(std::shared_ptr<SecretStore> secretStore, const std::optional<QString> &service)
{
    m_secretStore = std::move(secretStore);
    m_keychainService = service;
}

QStringList AppSettings::unreadAccounts() const
{
    QStringList accounts(m_unreadAccounts.cbegin(), m_unreadAccounts.cend());
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

void AppSettings::protectAccounts(const QStringList &accounts)
{
    for (const QString &a : accounts)
        m_unreadAccounts.insert(a);
}

void AppSettings::loadFromKeychain()
{
    // The system keychain is the default only when no storage was given, so setKeychainStorage has
    // to be called before a load or save that should use another.
    if (!m_secretStore)
        m_secretStore = std::make_shared<KeychainSecretStore>();
    const Keychain keychain(m_secretStore, m_keychainService.value_or(Keychain::applicationService()));
    const QStringList order = loadOrder();
    QString reading;

    // Reads one item as text; bytes that are not UTF-8 count as a missing
    // item, and the stored item is kept from the next automatic save.
    auto textOf = [&](const QString &account) -> std::optional<QString> {
        // Noted before the read, because the read may throw and the handler below needs to know
        // which account failed.
        reading = account;
        const std::optional<QByteArray> bytes = keychain.get(account);
        // A missing item is not marked as unread, so a later save is free to create it.
        if (!bytes)
            return std::nullopt;
        std::optional<QString> t = utf8Text(*bytes);
        // One unreadable shop item protects the whole group of shop accounts; otherwise a save
        // could leave a new list beside an old selection or old credentials.
        if (!t)
            protectAccounts(shopAccounts().contains(account) ? shopAccounts() : QStringList{account});
        return t;
    };

    try {
        // The shop items stay in locals until updateStores, so an error midway leaves the shops in
        // memory as they were. The simple settings below are assigned as they are read and keep
        // what was read before the error.
        const std::optional<QString> storedKey = textOf(kConsumerKey);
        const std::optional<QString> storedSecret = textOf(kConsumerSecret);
        const std::optional<QString> storedAddress = textOf(kUrlBoutique);
        const std::optional<QString> storedList = textOf(wooStoresKey);
        const std::optional<QString> storedSelection = textOf(selectedWooStoreIDKey);

        assign(&AppSettingsSnapshot::mdp, textOf(kMdp).value_or(QString()), &AppSettings::mdpChanged);
        const std::optional<QString> address = textOf(kIpServeurAdresse);
        // Falls back to the value in memory rather than to an empty text, which keeps the address
        // preset by loadAtStartUp.
        assign(&AppSettingsSnapshot::ipServeurAdresse, address.value_or(m_values.ipServeurAdresse),
               &AppSettings::ipServeurAdresseChanged);
        auto integerOf = [&](const QString &account) -> qint64 {
            const std::optional<QString> t = textOf(account);
            // A missing item, bytes that are not UTF-8 and text the parser rejects all give 0.
            return t ? parseDecimalInteger(*t).value_or(0) : 0;
        };
        const qint64 categorie = integerOf(kSelectedCategorieId);
        assign(&AppSettingsSnapshot::selectedCategorieId, categorie, &AppSettings::selectedCategorieIdChanged);
        const qint64 compte = integerOf(kSelectedCompteComptable);
        assign(&AppSettingsSnapshot::selectedCompteComptable, compte, &AppSettings::selectedCompteComptableChanged);
        assign(&AppSettingsSnapshot::fraisPort, textOf(kFraisPort).value_or(QStringLiteral("0")),
               &AppSettings::fraisPortChanged);

        bool listUnreadable = false;
        QList<WooStoreConfiguration> shops = decodeStoredStores(storedList, &listUnreadable, m_logger);
        // The marks keep the stored list from an automatic save even if the migration below puts a
        // shop in memory.
        if (listUnreadable)
            protectAccounts(shopAccounts());
        if (shops.isEmpty())
            shops = migrateLegacyStore(storedKey, storedSecret, storedAddress);
        // Without a stored selection the first complete shop becomes the active one.
        updateStores(shops, storedSelection);

        // Reached only when no read threw; after a keychain error the preferences are not
        // requested from here.
        if (configuredStores().isEmpty()) {
            setAfficherPreferencesView(true);
            logLine(true,
                    QStringLiteral("Aucune boutique WooCommerce valide n'a été trouvée dans le trousseau d'accès."));
        }
    } catch (const KeychainError &error) {
        // The item that failed and every later one were not read, and the
        // shop list was not built: none of them may be overwritten by an
        // automatic save.
        protectAccounts(order.mid(order.indexOf(reading)));
        // Needed besides the line above: a failure at kMdp, index 5, protects only kMdp and what
        // follows, although the shop items read before it never reached m_values.
        protectAccounts(shopAccounts());
        logLine(true, QStringLiteral("Erreur lors de la lecture du trousseau d'accès: ") + error.description());
    }
}

void AppSettings::saveToKeychain(SaveOrigin origin)
{
    if (!m_secretStore)
        m_secretStore = std::make_shared<KeychainSecretStore>();
    const Keychain keychain(m_secretStore, m_keychainService.value_or(Keychain::applicationService()));

    // The three other settings are not lifted here; their own setters do that.
    if (origin == SaveOrigin::SettingsSheet) {
        for (const QString &account : shopAccounts())
            m_unreadAccounts.remove(account);
        m_unreadAccounts.remove(kMdp);
        m_unreadAccounts.remove(kIpServeurAdresse);
    }

    const QList<WooStoreConfiguration> current = m_values.wooStores;
    // Saving also tidies the settings in memory: blank shops are dropped, an incomplete selection
    // gives way to a complete shop, and the change signals are emitted before anything is written.
    updateStores(current, m_values.selectedWooStoreID);
    QString listText = utf8Text(encodeShopList(m_values.wooStores)).value_or(QStringLiteral("[]"));
    const std::optional<WooStoreConfiguration> active = activeStore();

    // Listed in the order of the writes. The credentials come from the active shop just settled,
    // so they match the saved selection.
    const QList<std::pair<QString, QString>> items = {
        {wooStoresKey, listText},
        {selectedWooStoreIDKey, m_values.selectedWooStoreID},
        {kConsumerKey, active ? active->consumerKey : QString()},
        {kConsumerSecret, active ? active->consumerSecret : QString()},
        {kUrlBoutique, active ? active->baseAddress() : QString()},
        {kMdp, m_values.mdp},
        {kIpServeurAdresse, m_values.ipServeurAdresse},
        {kSelectedCategorieId, QString::number(m_values.selectedCategorieId)},
        {kSelectedCompteComptable, QString::number(m_values.selectedCompteComptable)},
        {kFraisPort, m_values.fraisPort},
    };
    QList<std::pair<QString, QByteArray>> writes;
    for (const auto &[account, value] : items) {
        // The marks are tested here, not in the task, so m_unreadAccounts is not touched from the
        // pool thread.
        if (!m_unreadAccounts.contains(account))
            writes.append({account, value.toUtf8()});
    }
    // The keychain answers on its own thread and may take a while: the
    // values are written off the GUI thread, each save after the previous one.
    FileLogger *logger = m_logger;
    // The task holds its own keychain object and bytes and no pointer to this object, so a setting
    // changed after the call does not alter a save already queued. The logger is held by pointer
    // and has to outlive the task.
    m_writes->start([keychain, writes = std::move(writes), logger] {
        try {
            // The first error ends the loop: accounts before it hold their new values, and the
            // later ones keep what was stored.
            for (const auto &[account, bytes] : writes)
                keychain.set(bytes, account);
            const QString done = QStringLiteral("Données sauvegardées dans le Keychain.");
            console::print(done);
            logTo(logger, false, done);
        } catch (const KeychainError &error) {
            console::print(QStringLiteral("Erreur lors de la sauvegarde dans le Keychain: ") + error.value());
            logTo(logger, true,
                  QStringLiteral("Erreur lors de la sauvegarde dans le Keychain: ") + error.description());
        }
    });
}
