/*
 * Holds a draft of the settings that the sheet edits without touching AppSettings. loadDraft()
 * fills it, the setters change it and emit changed(), and save() writes it back. The selection is
 * kept as a shop id and looked up in the list at each use, so the methods on the selected shop go
 * through selectedIndex() and do nothing or return a fallback when the id matches no shop.
 */
#include "app/preferences_model.h"

#include "app/app_settings.h"
#include "app/keychain.h"

PreferencesModel::PreferencesModel(AppSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{ }

void PreferencesModel::loadDraft()
{
    m_wooStores = m_settings.wooStores();
    // The active shop is selected if there is one, else the first in the list, else none.
    if (const auto active = m_settings.activeStore())
        m_selectedWooStoreID = active->id;
    else if (!m_wooStores.isEmpty())
        m_selectedWooStoreID = m_wooStores.first().id;
    else
        m_selectedWooStoreID.reset();
    m_ipServeurAdresse = m_settings.ipServeurAdresse();
    m_mdp = m_settings.mdp();
    emit changed();
}

std::optional<qsizetype> PreferencesModel::selectedIndex() const
{
    if (!m_selectedWooStoreID)
        return std::nullopt;
    // The first match wins if an id occurs twice. An id that is not in the list gives nothing, the
    // same as no selection.
    for (qsizetype i = 0; i < m_wooStores.size(); ++i)
        if (m_wooStores.at(i).id == *m_selectedWooStoreID)
            return i;
    return std::nullopt;
}

std::optional<WooStoreConfiguration> PreferencesModel::selectedShop() const
{
    // The caller gets a copy; changes to the draft go through setSelectedField().
    if (const auto i = selectedIndex())
        return m_wooStores.at(*i);
    return std::nullopt;
}

int PreferencesModel::completeStoresCount() const
{
    int n = 0;
    for (const WooStoreConfiguration &s : m_wooStores)
        n += s.isComplete() ? 1 : 0;
    return n;
}

QString PreferencesModel::selectedStoreName() const
{
    if (const auto s = selectedShop())
        return s->displayName();
    return QStringLiteral("Aucune");
}

QString PreferencesModel::countLine() const
{
    const int n = completeStoresCount();
    // French uses the singular for 0 as well as 1, so 0 gives "0 boutique est" and 2 gives "2
    // boutiques sont".
    return QString::number(n)
        + (n < 2 ? QStringLiteral(" boutique est complètement configurée.")
                 : QStringLiteral(" boutiques sont complètement configurées."));
}

PreferencesModel::ShopRow PreferencesModel::rowOf(const WooStoreConfiguration &shop)
{
    ShopRow row;
    row.name = shop.displayName();
    row.address = shop.baseAddress();
    if (row.address.isEmpty())
        row.address = QStringLiteral("URL non renseignée");
    row.mode = shop.usesLegacyIdentifiers ? QStringLiteral("Mode historique")
                                          : QStringLiteral("Préfixe ") + shop.effectiveNamespace();
    return row;
}

// The first entry is the title and the rest are body lines: two entries in legacy mode, three
// otherwise, none without a selection.
QStringList PreferencesModel::codingModeLines() const
{
    const auto s = selectedShop();
    if (!s)
        return {};
    if (s->usesLegacyIdentifiers)
        return {QStringLiteral("Mode de codage: historique"),
                QStringLiteral("Cette boutique conserve les codes Cogilog déjà utilisés. Si elle fonctionnait avant la "
                               "mise à jour, aucun nouveau rapprochement n'est requis pour elle.")};
    return {
        QStringLiteral("Mode de codage: multi-boutiques"),
        QStringLiteral("Préfixe exporté : ") + s->effectiveNamespace(),
        QStringLiteral("Après ajout de cette boutique, lancez un rapprochement Clients et Produits avant la première "
                       "création de facture.")};
}

QString PreferencesModel::selectedField(ShopField field) const
{
    // An empty result can mean an empty field or no selected shop.
    const auto s = selectedShop();
    if (!s)
        return QString();
    switch (field) {
    case ShopField::UrlBoutique:
        return s->urlBoutique;
    case ShopField::ConsumerKey:
        return s->consumerKey;
    case ShopField::ConsumerSecret:
        return s->consumerSecret;
    }
    return QString();
}

void PreferencesModel::setSelectedField(ShopField field, const QString &value)
{
    const auto i = selectedIndex();
    if (!i)
        return;
    // A reference into the draft's own list, so the assignment below changes the stored shop and
    // not a copy.
    WooStoreConfiguration &s = m_wooStores[*i];
    switch (field) {
    case ShopField::UrlBoutique:
        s.urlBoutique = value;
        break;
    case ShopField::ConsumerKey:
        s.consumerKey = value;
        break;
    case ShopField::ConsumerSecret:
        s.consumerSecret = value;
        break;
    }
    emit changed();
}

// The id is not checked against the list; an unknown one acts as no selection until a shop has it.
void PreferencesModel::select(const std::optional<QString> &id)
{
    m_selectedWooStoreID = id;
    emit changed();
}

void PreferencesModel::setIpServeurAdresse(const QString &value)
{
    m_ipServeurAdresse = value;
    emit changed();
}

void PreferencesModel::setMdp(const QString &value)
{
    m_mdp = value;
    emit changed();
}

void PreferencesModel::addStore()
{
    // Read before the append, because only a shop added to an empty list gets the legacy mode.
    // This also holds after all shops have been deleted.
    const bool wasEmpty = m_wooStores.isEmpty();
    WooStoreConfiguration shop;
    shop.id = newShopIdentifier();
    shop.usesLegacyIdentifiers = wasEmpty;
    m_wooStores.append(shop);
    m_selectedWooStoreID = shop.id;
    emit changed();
}

void PreferencesModel::deleteSelectedStore()
{
    const auto i = selectedIndex();
    if (!i)
        return;
    m_wooStores.removeAt(*i);
    // The shop that moved into the freed place is selected, or the new last one when the end was
    // removed. With A, B, C, deleting B at index 1 selects C; deleting C at index 2 selects B.
    if (*i < m_wooStores.size())
        m_selectedWooStoreID = m_wooStores.at(*i).id;
    else if (!m_wooStores.isEmpty())
        m_selectedWooStoreID = m_wooStores.last().id;
    else
        m_selectedWooStoreID.reset();
    emit changed();
}

void PreferencesModel::save()
{
    // The whole draft goes into the settings before saveToKeychain() is called, so that the save
    // comes after every update.
    m_settings.setIpServeurAdresse(m_ipServeurAdresse);
    m_settings.setMdp(m_mdp);
    m_settings.updateStores(m_wooStores, m_selectedWooStoreID);
    m_settings.saveToKeychain(AppSettings::SaveOrigin::SettingsSheet);
    // The flag is flipped, not set to true, so its value differs after each save. Only the change
    // carries meaning, and it comes last, after the save call.
    m_settings.setSettingsSaved(!m_settings.settingsSaved());
}
