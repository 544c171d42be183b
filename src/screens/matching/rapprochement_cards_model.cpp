/*
 * Turns an optional shop configuration and a shop count into the French texts and badge tone of
 * the default-shop card, with a fallback text wherever the shop or the count is missing.
 */
#include "screens/matching/rapprochement_cards_model.h"

StoreModeBadge storeModeBadge(const std::optional<WooStoreConfiguration> &shop)
{
    if (!shop)
        return {QStringLiteral("Aucune boutique sélectionnée"), CardTone::Blue};
    // Tested before the namespace, so a shop on legacy identifiers shows the orange badge whatever
    // its namespace.
    if (shop->usesLegacyIdentifiers)
        return {QStringLiteral("Mode historique"), CardTone::Orange};
    return {QStringLiteral("Préfixe ") + shop->effectiveNamespace(), CardTone::Blue};
}

QString configuredStoresLabel(int count)
{
    // Zero and negative counts share this text, so the plural below starts at 2.
    if (count <= 0)
        return QStringLiteral("Aucune boutique configurée");
    if (count == 1)
        return QStringLiteral("1 boutique configurée");
    return QString::number(count) + QStringLiteral(" boutiques configurées");
}

QString defaultStoreName(const std::optional<WooStoreConfiguration> &shop)
{
    return shop ? shop->displayName() : QStringLiteral("Aucune boutique WooCommerce configurée");
}

DefaultStoreCardContent defaultStoreCardContent(const QString &iconName, const QString &title,
                                                const std::optional<WooStoreConfiguration> &shop,
                                                int configuredStoresCount, const QString &hint)
{
    return {iconName,
            title,
            defaultStoreName(shop),
            hint,
            storeModeBadge(shop),
            configuredStoresLabel(configuredStoresCount)};
}
