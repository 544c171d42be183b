/*
 * Turns the store's recorded matches between shop records and Cogilog records into table rows that
 * set the code a record carries now against the code it should carry. Both per-shop fetches read
 * the matches of all shops first, because a row's shared shops depend on the other shops' matches,
 * then build the rows of one shop and drop those that are already in order. The sorted fetches
 * join the rows of several shops and sort them once, and the exports pass that list to the file
 * writers. A direct match is written to the store first and its row is then built with the same
 * helper as the fetched ones.
 */
#include "matching/correspondence_rows.h"

#include "app/app_settings.h"
#include "matching/correspondence_files.h"
#include "platform/console.h"
#include "records/guest_keys.h"
#include "records/text.h"
#include "store/database_manager.h"
#include "store/engine_store_io.h"

#include <QCollator>

#include <algorithm>

namespace {

// Each tab or line break left after the trim becomes one blank, so "A\tB" gives "A B". The target
// then already has the form the tab-separated file can hold, and the comparison with the current
// code sees that same form.
QString cleanedSKU(const QString &sku)
{
    QString s = text::trimmed(sku);
    for (QChar &c : s) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return s;
}

// A default-constructed collator follows the default locale, so the order of accented letters can
// differ from one user to another.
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
    // The collator can return 0 for two different strings such as "Abc" and "abc". This second
    // comparison separates them, so 0 comes back only for identical strings and callers may take
    // it to mean "go on to the next key".
    return QString::compare(a, b, Qt::CaseSensitive);
}

// The shop labels come in as arguments so that a sort can look them up once per row. Each test
// returns as soon as its key differs, and two rows equal on every key give false both ways, which
// std::sort requires of its ordering.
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

// Pairs each row with its shop label before sorting, so storeName runs once per row and not in
// each comparison. std::sort doesn't keep the order of equal elements; the ids at the end of
// rowBefore make the result independent of the input order.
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
    // A set per Cogilog id, so several matches from one shop count once: shop A linking records 5
    // and 6 to Cogilog 9 and shop B linking 7 to it give {A, B}. If B's pair is excluded, {A} is
    // left and the code is no longer shared.
    QHash<qint64, QSet<QString>> linked;
    for (const StoreMatchRow &row : rows) {
        // A shop without exclusions has no entry, and value() then gives an empty set. The test
        // needs both ids, so excluding one pair leaves the other matches of the same record
        // counted.
        if (excluded.value(row.storeID).contains({row.wooID, row.cogilogID}))
            continue;
        linked[row.cogilogID].insert(row.storeID);
    }
    return linked;
}

// A failed read of the exclusions is reported but doesn't stop the caller, which goes on as if no
// pair were excluded. `error` is a reference to the string that the read in the same call fills,
// so its text is current here whatever order the arguments are evaluated in.
QHash<QString, ExcludedPairs> exclusionsOrNone(const DatabaseManager &store,
                                               std::optional<QHash<QString, ExcludedPairs>> read,
                                               const QString &failureText, const QString &error)
{
    if (read)
        return *read;
    store.reportFailure(failureText + error);
    return {};
}

} // namespace

QString productTargetCode(const WooStoreConfiguration &shop, qint64 wooID, const std::optional<QString> &sku,
                          bool useSKU)
{
    if (useSKU) {
        // A missing SKU and one that is blank after cleaning both end up empty and fall through to
        // the id, so a code is not built from an empty SKU.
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
    // A Cogilog product without a code gets an empty current code here, and the later comparison
    // with the target treats it like any other text.
    row.currentCode = cogilog.code.value_or(QString());
    row.targetCode = productTargetCode(shop, woo.id, woo.code, useSKU);
    return row;
}

} // namespace

// The sign of the id decides: 12 gives "12" and 0 is also used as an id, while -3 leads to the
// guest hash. The number itself doesn't enter the hash, so a guest's key depends on name, phone
// and e-mail alone.
QString customerKey(qint64 wooID, const QString &nom, const std::optional<QString> &telephone,
                    const std::optional<QString> &email, const std::optional<QString> &guestName)
{
    if (wooID >= 0)
        return QString::number(wooID);
    // Only an absent guestName falls back to the last word of the stored name; one that is present
    // but empty goes into the hash as it is.
    return guestClientHash(guestName ? *guestName : lastWord(nom), telephone, email);
}

// Builds a collator and looks up both labels on each call. For a whole list the sort functions
// give the same order and do this work once.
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

// An empty list can mean a closed store, no resolved shop, a failed read or simply no row to show;
// callers can't tell these apart from the result. The closed store and the failed reads are
// reported here.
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
    // The second read is skipped when the first fails, so `error` still holds the first failure's
    // text for the report below.
    const auto own = all ? store.readProductMatches(shop->id, &error) : std::nullopt;
    if (!all || !own) {
        store.reportFailure(failure + error);
        return {};
    }
    const QHash<QString, ExcludedPairs> excluded =
        exclusionsOrNone(store, engine_store::allProductExclusions(store, &error),
                         QStringLiteral("❌ Erreur lors de la vérification d'un produit ignoré : "), error);
    // Reduced to the three ids that linkedShops needs. Client matches are already read in that
    // form, which lets both kinds share the helper.
    QList<StoreMatchRow> keys;
    for (const StoredProductMatch &m : *all)
        keys.append({m.storeID, m.idWoo, m.idCogilog});
    const QHash<qint64, QSet<QString>> linked = linkedShops(keys, excluded);

    QList<ProductCorrespondanceRow> rows;
    // value() returns a temporary; binding it to a const reference keeps it alive for the whole
    // loop.
    const ExcludedPairs &ownExcluded = excluded.value(shop->id);
    for (const StoredProductMatch &m : *own) {
        ProductCorrespondanceRow row = productRow(*shop, {m.idWoo, m.nomWoo, m.codeWoo, m.prixWoo},
                                                  {m.idCogilog, m.nomCogilog, m.codeCogilog, m.prixCogilog}, useSKU);
        row.sharedStoreNames = storeNamesForStoreIDs(linked.value(m.idCogilog), store.shops());
        row.isIgnored = ownExcluded.contains({m.idWoo, m.idCogilog});
        // A row is dropped only if nothing about it needs attention. With current and target both
        // "X", it goes when one shop is linked, but stays when two shops share the record or when
        // the pair is ignored. Kept rows are therefore not all exportable: the file writer applies
        // its own test.
        const bool aligned = row.sharedStoreNames.size() < 2 && !row.isIgnored && row.currentCode == row.targetCode;
        if (!aligned)
            rows.append(row);
    }
    console::print(QStringLiteral("✅ ") + QString::number(rows.size())
                   + QStringLiteral(" produits rapprochés récupérés."));
    return rows;
}

// A shop whose fetch fails adds no rows and the others are still listed. The labels for sorting
// come from store.shops(), not from the `shops` argument, which may be only a part of them.
QList<ProductCorrespondanceRow>
fetchSortedProductCorrespondanceRows(DatabaseManager &store, const QList<WooStoreConfiguration> &shops, bool useSKU)
{
    QList<ProductCorrespondanceRow> rows;
    for (const WooStoreConfiguration &shop : shops)
        rows.append(fetchProductCorrespondanceRows(store, shop, useSKU));
    sortProductCorrespondanceRows(rows, store.shops());
    return rows;
}

// Returns the number of lines written, so 0 stands for a failure as well as for nothing to export.
// Testing the store up front gives one report; otherwise the fetch would repeat it for each shop.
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

// Saves the shop product, looks up the Cogilog product, then records the match. The order matters
// on failure: a shop product already saved stays saved when a later step stops. Unlike the fetch,
// this returns the new row even when its codes already agree.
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
    QString error;
    // Two levels of optional: an empty outer one means the read failed and `error` says why, an
    // empty inner one means the read worked but no product has this id.
    const auto found = engine_store::cogilogProduct(store, cogilogID, &error);
    if (!found) {
        store.reportFailure(error == engine_store::storeClosed ? QStringLiteral("❌ Erreur : Base SQLite non disponible")
                                                               : failure + error);
        return std::nullopt;
    }
    if (!*found) {
        console::print(QStringLiteral("❌ Produit Cogilog introuvable pour créer la correspondance directe."));
        return std::nullopt;
    }
    const MatchingProduct cogilog = **found;
    // The stored match keeps its own copy of the shop product's fields, so a product without a
    // name gets a fixed placeholder and its price is converted from text.
    const MatchingProduct woo{product.id, product.name.value_or(QStringLiteral("Nom inconnu")), product.sku,
                              priceFromText(product.price)};
    // The match and the end of the pair's exclusion go together or not at all.
    if (!engine_store::insertDirectProductMatch(store, shop->id, {woo, cogilog}, &error)) {
        if (error == engine_store::storeClosed)
            console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        else
            store.reportFailure(failure + error);
        return std::nullopt;
    }
    ProductCorrespondanceRow row = productRow(*shop, woo, cogilog, useSKU);
    const QStringList linked = store.storeIDsLinkedToProduitCogilog(cogilog.id);
    QSet<QString> ids(linked.cbegin(), linked.cend());
    // The current shop is added by hand, so it counts even if the lookup gave nothing; being a
    // set, it isn't doubled when the lookup already found the match just inserted.
    ids.insert(shop->id);
    row.sharedStoreNames = storeNamesForStoreIDs(ids, store.shops());
    row.isIgnored = false;
    return row;
}

// Follows the same steps as the product fetch, but a closed store gives an empty list without a
// report, both here and when the details read finds it closed.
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
    const auto details = engine_store::clientMatchDetails(store, shop->id, &error);
    if (!details) {
        if (error != engine_store::storeClosed)
            store.reportFailure(failure + error);
        return {};
    }

    QList<ClientCorrespondanceRow> rows;
    for (const engine_store::ClientMatchDetail &match : *details) {
        ClientCorrespondanceRow row;
        row.storeID = shop->id;
        row.wooID = match.wooID;
        row.wooNom = match.wooNom;
        row.wooEmail = match.wooEmail.value_or(QString());
        row.cogilogID = match.cogilogID;
        row.cogilogNom = match.cogilogNom;
        row.cogilogEmail = match.cogilogEmail.value_or(QString());
        row.currentCode = match.cogilogCode;
        // Clients have no SKU option: customer 12 gets "12" in the shop's scope, and a guest gets
        // its hash in that same scope. guestName takes precedence over the stored name, which
        // keeps the code in step with the one the invoice export uses.
        row.targetCode =
            shop->scopedCode(customerKey(row.wooID, row.wooNom, match.wooTelephone, match.wooEmail, match.guestName));
        row.sharedStoreNames = storeNamesForStoreIDs(linked.value(row.cogilogID), store.shops());
        row.isIgnored = ownExcluded.contains({row.wooID, row.cogilogID});
        // The product fetch's filter written the other way round: shared, ignored or differing
        // codes keep the row. A change to one of the two tests belongs in the other as well.
        if (row.sharedStoreNames.size() >= 2 || row.isIgnored || row.currentCode != row.targetCode)
            rows.append(row);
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

// The count is printed whatever happened, so a failed fetch shows as 0.
QList<ClientCorrespondanceRow> fetchClientCorrespondanceRowsLogged(DatabaseManager &store, const OptionalShop &shop)
{
    const QList<ClientCorrespondanceRow> rows = fetchClientCorrespondanceRows(store, shop);
    console::print(QStringLiteral("📊 Nombre de correspondances récupérées avec détails : ")
                   + QString::number(rows.size()));
    return rows;
}

// Goes through the unlogged fetch, so one total is printed for all shops and not a line for each.
QList<ClientCorrespondanceRow> fetchSortedClientCorrespondanceRowsLogged(DatabaseManager &store,
                                                                         const QList<WooStoreConfiguration> &shops)
{
    const QList<ClientCorrespondanceRow> rows = fetchSortedClientCorrespondanceRows(store, shops);
    console::print(QStringLiteral("📊 Nombre de correspondances multi-boutiques récupérées avec détails : ")
                   + QString::number(rows.size()));
    return rows;
}

// The check on the store matters more here than for products: the client fetch passes over a
// closed store silently, and this is where it gets reported.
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
