#pragma once

#include "records/matches.h"
#include "records/product.h"
#include "records/store_configuration.h"

#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

// The product and client rows of the code-replacement table, built from the
// store's matches, and the direct product match.

// The code a matched Cogilog product should carry: the shop product's SKU
// (cleaned, in the shop's scope) when useSKU is on and it has one, else its
// id in the shop's scope.
QString productTargetCode(const WooStoreConfiguration &shop, qint64 wooID, const std::optional<QString> &sku,
                          bool useSKU);

// The key a shop customer's Cogilog code is made from: its id, or for a
// customer without an account (negative id) the guest hash of its name key,
// phone and e-mail. guestName is the name the invoice export keys the guest
// on (last name, else company, else last word); without it the last word of
// the stored name stands in.
QString customerKey(qint64 wooID, const QString &nom, const std::optional<QString> &telephone,
                    const std::optional<QString> &email, const std::optional<QString> &guestName = std::nullopt);

// Sorting: by shop label, then Cogilog name, then shop name, each compared
// without regard to letter case in the user's language; names that differ
// only in case are put in code-point order, and rows equal on every name in
// order of shop id, shop record id and Cogilog id, so that the order is total.
// The shop labels come from the given shop list (the settings' shops).
bool compareProductCorrespondanceRows(const ProductCorrespondanceRow &a, const ProductCorrespondanceRow &b,
                                      const QList<WooStoreConfiguration> &shops);
bool compareClientCorrespondanceRows(const ClientCorrespondanceRow &a, const ClientCorrespondanceRow &b,
                                     const QList<WooStoreConfiguration> &shops);
void sortProductCorrespondanceRows(QList<ProductCorrespondanceRow> &rows, const QList<WooStoreConfiguration> &shops);
void sortClientCorrespondanceRows(QList<ClientCorrespondanceRow> &rows, const QList<WooStoreConfiguration> &shops);

using OptionalShop = std::optional<WooStoreConfiguration>;

QList<ProductCorrespondanceRow> fetchProductCorrespondanceRows(DatabaseManager &store, const OptionalShop &shop,
                                                               bool useSKU);
QList<ProductCorrespondanceRow>
fetchSortedProductCorrespondanceRows(DatabaseManager &store, const QList<WooStoreConfiguration> &shops, bool useSKU);
int exportProductCorrespondances(DatabaseManager &store, const QString &fileName,
                                 const QList<WooStoreConfiguration> &shops, bool useSKU);
std::optional<ProductCorrespondanceRow> addDirectProductMatch(DatabaseManager &store, const ProduitsWoo &product,
                                                              qint64 cogilogID, const OptionalShop &shop, bool useSKU);

QList<ClientCorrespondanceRow> fetchClientCorrespondanceRows(DatabaseManager &store,
                                                             const OptionalShop &shop = std::nullopt);
QList<ClientCorrespondanceRow> fetchSortedClientCorrespondanceRows(DatabaseManager &store,
                                                                   const QList<WooStoreConfiguration> &shops);
QList<ClientCorrespondanceRow> fetchClientCorrespondanceRowsLogged(DatabaseManager &store,
                                                                   const OptionalShop &shop = std::nullopt);
QList<ClientCorrespondanceRow> fetchSortedClientCorrespondanceRowsLogged(DatabaseManager &store,
                                                                         const QList<WooStoreConfiguration> &shops);
int exportClientCorrespondances(DatabaseManager &store, const QString &fileName,
                                const QList<WooStoreConfiguration> &shops);
