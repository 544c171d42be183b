#include "app/app_settings.h"

#include "records/text.h"

#include <QCoreApplication>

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
        const WooStoreConfiguration n = AppSettings::normalizedStore(s);
        if (n.isComplete())
            out.append(n);
    }
    return out;
}

AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
{
}

AppSettingsSnapshot AppSettings::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

void AppSettings::setMdp(const QString &v) { assign(&AppSettingsSnapshot::mdp, v, &AppSettings::mdpChanged); }
void AppSettings::setIpServeurAdresse(const QString &v)
{
    assign(&AppSettingsSnapshot::ipServeurAdresse, v, &AppSettings::ipServeurAdresseChanged);
}
void AppSettings::setSelectedCategorieId(qint64 v)
{
    assign(&AppSettingsSnapshot::selectedCategorieId, v, &AppSettings::selectedCategorieIdChanged);
}
void AppSettings::setSelectedCompteComptable(qint64 v)
{
    assign(&AppSettingsSnapshot::selectedCompteComptable, v, &AppSettings::selectedCompteComptableChanged);
}
void AppSettings::setFraisPort(const QString &v) { assign(&AppSettingsSnapshot::fraisPort, v, &AppSettings::fraisPortChanged); }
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

WooStoreConfiguration AppSettings::normalizedStore(const WooStoreConfiguration &store)
{
    WooStoreConfiguration n = store;
    n.urlBoutique = store.baseAddress();
    n.consumerKey = text::trimmed(store.consumerKey);
    n.consumerSecret = text::trimmed(store.consumerSecret);
    if (!sanitizeNamespace(store.codeNamespace).isEmpty() || !n.urlBoutique.isEmpty())
        n.codeNamespace = store.effectiveNamespace();
    else
        n.codeNamespace.clear();
    return n;
}

bool AppSettings::isBlankStore(const WooStoreConfiguration &store)
{
    return store.baseAddress().isEmpty() && text::trimmed(store.consumerKey).isEmpty()
        && text::trimmed(store.consumerSecret).isEmpty();
}

void AppSettings::updateStores(const QList<WooStoreConfiguration> &stores, const std::optional<QString> &preferredID)
{
    QList<WooStoreConfiguration> kept;
    for (const WooStoreConfiguration &s : stores) {
        const WooStoreConfiguration n = normalizedStore(s);
        if (!isBlankStore(n))
            kept.append(n);
    }
    assign(&AppSettingsSnapshot::wooStores, kept, &AppSettings::wooStoresChanged);
    selectActiveStore(preferredID);
}

void AppSettings::selectActiveStore(const std::optional<QString> &preferredID)
{
    QList<WooStoreConfiguration> list;
    for (const WooStoreConfiguration &s : m_values.wooStores)
        list.append(normalizedStore(s));
    assign(&AppSettingsSnapshot::wooStores, list, &AppSettings::wooStoresChanged);

    std::optional<QString> chosen;
    std::optional<QString> candidate;
    if (preferredID) {
        for (const WooStoreConfiguration &s : list) {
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
        for (const WooStoreConfiguration &s : list) {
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
        for (const WooStoreConfiguration &s : list)
            present = present || s.id == current;
        if (present)
            chosen = current;
        else
            chosen = list.isEmpty() ? QString() : list.first().id;
    }
    assign(&AppSettingsSnapshot::selectedWooStoreID, *chosen, &AppSettings::selectedWooStoreIDChanged);

    const WooStoreConfiguration *active = nullptr;
    for (const WooStoreConfiguration &s : list) {
        if (s.id == *chosen) {
            active = &s;
            break;
        }
    }
    assign(&AppSettingsSnapshot::consumerKey, active ? active->consumerKey : QString(), &AppSettings::consumerKeyChanged);
    assign(&AppSettingsSnapshot::consumerSecret, active ? active->consumerSecret : QString(),
           &AppSettings::consumerSecretChanged);
    assign(&AppSettingsSnapshot::urlBoutique, active ? active->baseAddress() : QString(), &AppSettings::urlBoutiqueChanged);
}

AppSettings &AppSettings::shared()
{
    // The keychain load and the server detection at creation are added by the
    // application start-up; here the instance only comes into being once.
    static AppSettings *instance = [] {
        auto *s = new AppSettings;
        if (QCoreApplication::instance())
            s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return *instance;
}
