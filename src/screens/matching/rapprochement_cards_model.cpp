#include "screens/matching/rapprochement_cards_model.h"

StoreModeBadge storeModeBadge(const std::optional<WooStoreConfiguration> &store)
{
    if (!store)
        return {QStringLiteral("Aucune boutique sélectionnée"), CardTone::Blue};
    if (store->usesLegacyIdentifiers)
        return {QStringLiteral("Mode historique"), CardTone::Orange};
    return {QStringLiteral("Préfixe ") + store->effectiveNamespace(), CardTone::Blue};
}

QString configuredStoresLabel(int count)
{
    if (count <= 0)
        return QStringLiteral("Aucune boutique configurée");
    if (count == 1)
        return QStringLiteral("1 boutique configurée");
    return QString::number(count) + QStringLiteral(" boutiques configurées");
}

QString defaultStoreName(const std::optional<WooStoreConfiguration> &store)
{
    return store ? store->displayName() : QStringLiteral("Aucune boutique WooCommerce configurée");
}

DefaultStoreCardContent defaultStoreCardContent(const QString &iconName, const QString &title,
                                                const std::optional<WooStoreConfiguration> &store,
                                                int configuredStoresCount, const QString &hint)
{
    return {iconName,
            title,
            defaultStoreName(store),
            hint,
            storeModeBadge(store),
            configuredStoresLabel(configuredStoresCount)};
}
