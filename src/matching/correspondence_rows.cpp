#include "matching/correspondence_rows.h"

#include "app/app_settings.h"
#include "matching/correspondence_files.h"
#include "platform/console.h"
#include "records/guest_keys.h"
#include "records/text.h"
#include "store/database_manager.h"
#include "store/engine_store_io.h"
#include "store/sqlite_database.h"

#include <QCollator>

#include <algorithm>

namespace {

QString cleanedSKU(const QString &sku)
{
    QString s = text::trimmed(sku);
    for (QChar &c : s) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return s;
}

QCollator caseInsensitiveCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Negative when a goes first.
int compareName(const QCollator &collator, const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    const int c = collator.compare(a, b);
    if (c != 0)
        return c;
    return QString::compare(a, b, Qt::CaseSensitive);
}

template <typename Row>
bool rowBefore(const QCollator &collator, const QString &labelA, const Row &a, const QString &labelB, const Row &b)
{
    if (const int c = compareName(collator, labelA, labelB))
        return c < 0;
    if (const int c = compareName(collator, a.cogilogNom, b.cogilogNom))
        return c < 0;
    if (const int c = compareName(collator, a.wooNom, b.wooNom))
        return c < 0;
    if (const int c = QString::compare(a.storeID, b.storeID, Qt::CaseSensitive))
        return c < 0;
    if (a.wooID != b.wooID)
        return a.wooID < b.wooID;
    return a.cogilogID < b.cogilogID;
}

template <typename Row>
void sortRows(QList<Row> &rows, const QList<WooStoreConfiguration> &shops)
{
    const QCollator collator = caseInsensitiveCollator();
    QList<std::pair<QString, Row>> keyed;
    keyed.reserve(rows.size());
    for (const Row &row : rows)
        keyed.append({row.storeName(shops), row});
    std::sort(keyed.begin(), keyed.end(), [&collator](const auto &a, const auto &b) {
        return rowBefore(collator, a.first, a.second, b.first, b.second);
    });
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = keyed.at(i).second;
}

// Shop ids with non-excluded matches, per Cogilog id.
QHash<qint64, QSet<QString>> linkedShops(const QList<StoreMatchRow> &rows,
                                         const QHash<QString, ExcludedPairs> &excluded)
{
    QHash<qint64, QSet<QString>> linked;
    for (const StoreMatchRow &row : rows) {
        if (excluded.value(row.storeID).contains({row.wooID, row.cogilogID}))
            continue;
        linked[row.cogilogID].insert(row.storeID);
    }
    return linked;
}

QHash<QString, ExcludedPairs> exclusionsOrNone(const DatabaseManager &store,
                                               std::optional<QHash<QString, ExcludedPairs>> read,
                                               const QString &failureText, const QString &error)
{
    if (read)
        return *read;
    store.reportFailure(failureText + error);
    return {};
}

bool hasColumn(DatabaseManager &store, const QString &table, const QString &column)
{
    auto access = store.file().access();
    if (!access)
        return false;
    try {
        sqlite::Statement info(*access.db(), QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        while (info.step()) {
            if (info.columnCount() >= 2 && info.isText(1) && info.text(1) == column)
                return true;
        }
    } catch (const sqlite::Error &) { }
    return false;
}

} // namespace

QString productTargetCode(const WooStoreConfiguration &shop, qint64 wooID, const std::optional<QString> &sku,
                          bool useSKU)
{
    if (useSKU) {
        const QString cleaned = cleanedSKU(sku.value_or(QString()));
        if (!cleaned.isEmpty())
            return shop.scopedCode(cleaned);
    }
    return shop.scopedCode(QString::number(wooID));
}

namespace {

// The row of one accepted pair; its shared shops and exclusion are the caller's.
ProductCorrespondanceRow productRow(const WooStoreConfiguration &shop, const MatchingProduct &woo,
                                    const MatchingProduct &cogilog, bool useSKU)
{
    ProductCorrespondanceRow row;
    row.storeID = shop.id;
    row.wooID = woo.id;
    row.wooNom = woo.nom;
    row.wooCode = woo.code;
    row.cogilogID = cogilog.id;
    row.cogilogNom = cogilog.nom;
    row.currentCode = cogilog.code.value_or(QString());
    row.targetCode = productTargetCode(shop, woo.id, woo.code, useSKU);
    return row;
}

} // namespace

QString customerKey(qint64 wooID, const QString &nom, const std::optional<QString> &telephone,
                    const std::optional<QString> &email, const std::optional<QString> &guestName)
{
    if (wooID >= 0)
        return QString::number(wooID);
    return guestClientHash(guestName ? *guestName : lastWord(nom), telephone, email);
}

bool compareProductCorrespondanceRows(const ProductCorrespondanceRow &a, const ProductCorrespondanceRow &b,
                                      const QList<WooStoreConfiguration> &shops)
{
    return rowBefore(caseInsensitiveCollator(), a.storeName(shops), a, b.storeName(shops), b);
}

bool compareClientCorrespondanceRows(const ClientCorrespondanceRow &a, const ClientCorrespondanceRow &b,
                                     const QList<WooStoreConfiguration> &shops)
{
    return rowBefore(caseInsensitiveCollator(), a.storeName(shops), a, b.storeName(shops), b);
}

void sortProductCorrespondanceRows(QList<ProductCorrespondanceRow> &rows, const QList<WooStoreConfiguration> &shops)
{
    sortRows(rows, shops);
}

void sortClientCorrespondanceRows(QList<ClientCorrespondanceRow> &rows, const QList<WooStoreConfiguration> &shops)
{
    sortRows(rows, shops);
}

QList<ProductCorrespondanceRow> fetchProductCorrespondanceRows(DatabaseManager &store, const OptionalShop &shopArgument,
                                                               bool useSKU)
{
    if (!store.isOpen()) {
        store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return {};
    }
    const OptionalShop shop = store.resolveShop(shopArgument);
    if (!shop)
        return {};
    const QString failure = QStringLiteral("❌ Erreur lors de la récupération des produits rapprochés : ");
    QString error;
    const auto all = store.readProductMatches(std::nullopt, &error);
    const auto own = all ? store.readProductMatches(shop->id, &error) : std::nullopt;
    if (!all || !own) {
        store.reportFailure(failure + error);
        return {};
    }
    const QHash<QString, ExcludedPairs> excluded =
        exclusionsOrNone(store, engine_store::allProductExclusions(store, &error),
                         QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : "), error);
    QList<StoreMatchRow> keys;
    for (const StoredProductMatch &m : *all)
        keys.append({m.storeID, m.idWoo, m.idCogilog});
    const QHash<qint64, QSet<QString>> linked = linkedShops(keys, excluded);

    QList<ProductCorrespondanceRow> rows;
    const ExcludedPairs &ownExcluded = excluded.value(shop->id);
    for (const StoredProductMatch &m : *own) {
        ProductCorrespondanceRow row = productRow(*shop, {m.idWoo, m.nomWoo, m.codeWoo, m.prixWoo},
                                                  {m.idCogilog, m.nomCogilog, m.codeCogilog, m.prixCogilog}, useSKU);
        row.sharedStoreNames = storeNamesForStoreIDs(linked.value(m.idCogilog), store.shops());
        row.isIgnored = ownExcluded.contains({m.idWoo, m.idCogilog});
        const bool aligned = row.sharedStoreNames.size() < 2 && !row.isIgnored && row.currentCode == row.targetCode;
        if (!aligned)
            rows.append(row);
    }
    console::print(QStringLiteral("✅ ") + QString::number(rows.size())
                   + QStringLiteral(" produits rapprochés récupérés."));
    return rows;
}

QList<ProductCorrespondanceRow>
fetchSortedProductCorrespondanceRows(DatabaseManager &store, const QList<WooStoreConfiguration> &shops, bool useSKU)
{
    QList<ProductCorrespondanceRow> rows;
    for (const WooStoreConfiguration &shop : shops)
        rows.append(fetchProductCorrespondanceRows(store, shop, useSKU));
    sortProductCorrespondanceRows(rows, store.shops());
    return rows;
}

int exportProductCorrespondances(DatabaseManager &store, const QString &fileName,
                                 const QList<WooStoreConfiguration> &shops, bool useSKU)
{
    if (!store.isOpen()) {
        store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return 0;
    }
    if (shops.isEmpty()) {
        console::print(
            QStringLiteral("❌ Impossible d'exporter les correspondances produits sans boutiques configurées."));
        return 0;
    }
    return writeProductCorrespondanceFile(fetchSortedProductCorrespondanceRows(store, shops, useSKU), fileName).lines;
}

std::optional<ProductCorrespondanceRow> addDirectProductMatch(DatabaseManager &store, const ProduitsWoo &product,
                                                              qint64 cogilogID, const OptionalShop &shopArgument,
                                                              bool useSKU)
{
    if (!store.isOpen()) {
        store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return std::nullopt;
    }
    const OptionalShop shop = store.resolveShop(shopArgument);
    if (!shop) {
        console::print(QStringLiteral("❌ Impossible d'ajouter une correspondance produit sans boutique active."));
        return std::nullopt;
    }
    // Nothing more is written when the shop product could not be (its line is printed).
    if (!store.saveProduitWoo(product, shop))
        return std::nullopt;

    const QString failure = QStringLiteral("❌ Erreur lors de l'ajout d'une correspondance produit directe : ");
    MatchingProduct cogilog;
    {
        auto access = store.file().access();
        if (!access) {
            store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
            return std::nullopt;
        }
        try {
            sqlite::Statement select(*access.db(),
                                     QStringLiteral("SELECT id, nom, code, prix FROM produits_cogilog "
                                                    "WHERE id = ?1 LIMIT 1"));
            select.bind(1, cogilogID);
            if (!select.step()) {
                console::print(QStringLiteral("❌ Produit Cogilog introuvable pour créer la correspondance directe."));
                return std::nullopt;
            }
            cogilog = {select.int64(0), select.text(1), select.optionalText(2), select.real(3)};
        } catch (const sqlite::Error &e) {
            store.reportFailure(failure + e.message());
            return std::nullopt;
        }
    }
    const MatchingProduct woo{product.id, product.name.value_or(QStringLiteral("Nom inconnu")), product.sku,
                              priceFromText(product.price)};
    {
        // The match and the end of the pair's exclusion go together or not at all.
        auto access = store.file().access();
        if (!access) {
            console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
            return std::nullopt;
        }
        try {
            sqlite::Transaction transaction(*access.db());
            QString error;
            if (!engine_store::insertProductMatch(store, shop->id, {woo, cogilog}, &error)) {
                store.reportFailure(failure + error);
                return std::nullopt;
            }
            sqlite::Statement remove(*access.db(),
                                     QStringLiteral("DELETE FROM produits_rapproches_ignores WHERE "
                                                    "store_id = ?1 AND id_woo = ?2 AND id_cogilog = ?3"));
            remove.bind(1, shop->id).bind(2, product.id).bind(3, cogilogID);
            remove.run();
            transaction.commit();
        } catch (const sqlite::Error &e) {
            store.reportFailure(failure + e.message());
            return std::nullopt;
        }
    }
    ProductCorrespondanceRow row = productRow(*shop, woo, cogilog, useSKU);
    const QStringList linked = store.storeIDsLinkedToProduitCogilog(cogilog.id);
    QSet<QString> ids(linked.cbegin(), linked.cend());
    ids.insert(shop->id);
    row.sharedStoreNames = storeNamesForStoreIDs(ids, store.shops());
    row.isIgnored = false;
    return row;
}

QList<ClientCorrespondanceRow> fetchClientCorrespondanceRows(DatabaseManager &store, const OptionalShop &shopArgument)
{
    if (!store.isOpen())
        return {};
    const OptionalShop shop = store.resolveShop(shopArgument);
    if (!shop)
        return {};
    const QString failure = QStringLiteral("❌ Erreur lors de la récupération des correspondances clients : ");
    QString error;
    const auto all = store.readClientMatches(std::nullopt, &error);
    if (!all) {
        store.reportFailure(failure + error);
        return {};
    }
    const QHash<QString, ExcludedPairs> excluded =
        exclusionsOrNone(store, engine_store::allClientExclusions(store, &error),
                         QStringLiteral("❌ Erreur lors de la vérification d'un client ignoré : "), error);
    const QHash<qint64, QSet<QString>> linked = linkedShops(*all, excluded);
    const ExcludedPairs &ownExcluded = excluded.value(shop->id);
    const bool guestNames = hasColumn(store, QStringLiteral("clients_woocommerce"), kGuestNameColumn);

    QList<ClientCorrespondanceRow> rows;
    auto access = store.file().access();
    if (!access)
        return {};
    try {
        sqlite::Statement select(
            *access.db(),
            QStringLiteral("SELECT w.id, w.nom, w.email, w.telephone, %1, c.id, c.nom, c.email, c.code "
                           "FROM clients_rapproches r "
                           "JOIN clients_woocommerce w ON w.store_id = r.store_id AND w.id = r.id_woocommerce "
                           "JOIN clients_cogilog c ON c.id = r.id_cogilog WHERE r.store_id = ?1")
                .arg(guestNames ? QStringLiteral("w.") + kGuestNameColumn : QStringLiteral("NULL")));
        select.bind(1, shop->id);
        while (select.step()) {
            ClientCorrespondanceRow row;
            row.storeID = shop->id;
            row.wooID = select.int64(0);
            row.wooNom = select.text(1);
            const std::optional<QString> email = select.optionalText(2);
            const std::optional<QString> telephone = select.optionalText(3);
            const std::optional<QString> guestName = select.optionalText(4);
            row.wooEmail = email.value_or(QString());
            row.cogilogID = select.int64(5);
            row.cogilogNom = select.text(6);
            row.cogilogEmail = select.optionalText(7).value_or(QString());
            row.currentCode = select.text(8);
            row.targetCode = shop->scopedCode(customerKey(row.wooID, row.wooNom, telephone, email, guestName));
            row.sharedStoreNames = storeNamesForStoreIDs(linked.value(row.cogilogID), store.shops());
            row.isIgnored = ownExcluded.contains({row.wooID, row.cogilogID});
            if (row.sharedStoreNames.size() >= 2 || row.isIgnored || row.currentCode != row.targetCode)
                rows.append(row);
        }
    } catch (const sqlite::Error &e) {
        store.reportFailure(failure + e.message());
        return {};
    }
    return rows;
}

QList<ClientCorrespondanceRow> fetchSortedClientCorrespondanceRows(DatabaseManager &store,
                                                                   const QList<WooStoreConfiguration> &shops)
{
    QList<ClientCorrespondanceRow> rows;
    for (const WooStoreConfiguration &shop : shops)
        rows.append(fetchClientCorrespondanceRows(store, shop));
    sortClientCorrespondanceRows(rows, store.shops());
    return rows;
}

QList<ClientCorrespondanceRow> fetchClientCorrespondanceRowsLogged(DatabaseManager &store, const OptionalShop &shop)
{
    const QList<ClientCorrespondanceRow> rows = fetchClientCorrespondanceRows(store, shop);
    console::print(QStringLiteral("📊 Nombre de correspondances récupérées avec détails : ")
                   + QString::number(rows.size()));
    return rows;
}

QList<ClientCorrespondanceRow> fetchSortedClientCorrespondanceRowsLogged(DatabaseManager &store,
                                                                         const QList<WooStoreConfiguration> &shops)
{
    const QList<ClientCorrespondanceRow> rows = fetchSortedClientCorrespondanceRows(store, shops);
    console::print(QStringLiteral("📊 Nombre de correspondances multi-boutiques récupérées avec détails : ")
                   + QString::number(rows.size()));
    return rows;
}

int exportClientCorrespondances(DatabaseManager &store, const QString &fileName,
                                const QList<WooStoreConfiguration> &shops)
{
    if (!store.isOpen()) {
        store.reportFailure(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        return 0;
    }
    if (shops.isEmpty()) {
        console::print(
            QStringLiteral("❌ Impossible d'exporter les correspondances clients sans boutiques configurées."));
        return 0;
    }
    return writeClientCorrespondanceFile(fetchSortedClientCorrespondanceRows(store, shops), fileName).lines;
}
