#pragma once

// What the matching cards show, worked out without widgets: the default-shop
// card's shop name, mode badge and count label.

#include "records/store_configuration.h"

#include <QString>

#include <optional>

// The named colours the cards draw their badges and lines in.
enum class CardTone { Blue, Orange, Red, Secondary };

struct StoreModeBadge {
    QString text;
    CardTone tone = CardTone::Blue;
    friend bool operator==(const StoreModeBadge &, const StoreModeBadge &) = default;
};

// The default-shop card's texts, ready to show.
struct DefaultStoreCardContent {
    QString iconName;
    QString title;
    QString storeName;
    QString hint;
    StoreModeBadge badge;
    QString countLabel;
};

// "Aucune boutique sélectionnée", "Mode historique" or "Préfixe <namespace>".
StoreModeBadge storeModeBadge(const std::optional<WooStoreConfiguration> &shop);
// "1 boutique configurée", "<n> boutiques configurées"; "Aucune boutique
// configurée" for none.
QString configuredStoresLabel(int count);
// The shop's display name, or "Aucune boutique WooCommerce configurée".
QString defaultStoreName(const std::optional<WooStoreConfiguration> &shop);

DefaultStoreCardContent defaultStoreCardContent(const QString &iconName, const QString &title,
                                                const std::optional<WooStoreConfiguration> &shop,
                                                int configuredStoresCount, const QString &hint);
