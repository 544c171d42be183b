#pragma once

// The rows of the store's tables as their readers give them, and the names
// of the tables.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Names of the store's tables and columns.
namespace store_tables {
inline const QString clientsWooCommerce = QStringLiteral("clients_woocommerce");
inline const QString clientsCogilog = QStringLiteral("clients_cogilog");
inline const QString clientsRapproches = QStringLiteral("clients_rapproches");
inline const QString clientsRapprochesIgnores = QStringLiteral("clients_rapproches_ignores");
inline const QString produitsWooCommerce = QStringLiteral("produits_woocommerce");
inline const QString produitsCogilog = QStringLiteral("produits_cogilog");
inline const QString produitsRapproches = QStringLiteral("produits_rapproches");
inline const QString produitsRapprochesIgnores = QStringLiteral("produits_rapproches_ignores");
} // namespace store_tables

// The column of clients_woocommerce that holds a guest's name key, read when
// the store has it.
inline const QString kGuestNameColumn = QStringLiteral("nom_cle_invite");

// One row of produits_woocommerce.
struct StoredProduitWoo {
    QString storeID;
    qint64 id = 0;
    QString nom;
    std::optional<QString> code;
    double prix = 0;
    double stockqte = 0;
    std::optional<QString> description;
    friend bool operator==(const StoredProduitWoo &, const StoredProduitWoo &) = default;
};

// One row of produits_cogilog.
struct StoredProduitCogilog {
    qint64 id = 0;
    QString nom;
    std::optional<QString> code;
    std::optional<qint64> idGtprod;
    // Nothing when Cogilog has none: the product is still known to the
    // diagnosis by its code and name.
    std::optional<double> prix;
    std::optional<double> stockqte;
    std::optional<QString> description;
    friend bool operator==(const StoredProduitCogilog &, const StoredProduitCogilog &) = default;
};

// The key of a match or exclusion row of either kind (products: id_woo,
// clients: id_woocommerce).
struct StoreMatchRow {
    QString storeID;
    qint64 wooID = 0;
    qint64 cogilogID = 0;
    friend bool operator==(const StoreMatchRow &, const StoreMatchRow &) = default;
};

// One row of produits_rapproches: both sides' name, code and price at match time.
struct StoredProductMatch {
    QString storeID;
    qint64 idWoo = 0;
    QString nomWoo;
    std::optional<QString> codeWoo;
    double prixWoo = 0;
    qint64 idCogilog = 0;
    QString nomCogilog;
    std::optional<QString> codeCogilog;
    double prixCogilog = 0;
    StoreMatchRow key() const { return {storeID, idWoo, idCogilog}; }
    friend bool operator==(const StoredProductMatch &, const StoredProductMatch &) = default;
};

// One row of clients_cogilog, code included.
struct StoredClientCogilog {
    qint64 id = 0;
    QString nom;
    std::optional<QString> email;
    std::optional<QString> telephone;
    std::optional<QString> adresse;
    QString code;
    friend bool operator==(const StoredClientCogilog &, const StoredClientCogilog &) = default;
};

// A customer entry as fetchClientsWoo and fetchClientsCogilog return them.
struct StoredClient {
    qint64 id = 0;
    QString nom;
    std::optional<QString> email;
    std::optional<QString> telephone;
    std::optional<QString> adresse;
    friend bool operator==(const StoredClient &, const StoredClient &) = default;
};

// Outcome of a Cogilog import. On failure the copy keeps the rows it held
// before the import.
struct CogilogImportResult {
    bool succeeded = false;
    qint64 rowsWritten = 0;
    qint64 rowsRejected = 0;
    QString error;
};

// The records as the matching engine reads and writes them.

// A pair of ids (shop record, Cogilog record) within one shop.
struct MatchPair {
    qint64 wooID = 0;
    qint64 cogilogID = 0;
    friend bool operator==(const MatchPair &, const MatchPair &) = default;
};
inline size_t qHash(const MatchPair &p, size_t seed = 0)
{
    return qHashMulti(seed, p.wooID, p.cogilogID);
}
using ExcludedPairs = QSet<MatchPair>;

struct MatchingProduct {
    qint64 id = 0;
    QString nom;
    std::optional<QString> code;
    double prix = 0;
    friend bool operator==(const MatchingProduct &, const MatchingProduct &) = default;
};

// One pair found, both sides as read from the store.
struct PendingProductMatch {
    MatchingProduct woo;
    MatchingProduct cogilog;
    friend bool operator==(const PendingProductMatch &, const PendingProductMatch &) = default;
};

// A shop customer or a Cogilog client as the client matching sees it.
struct MatchingClient {
    qint64 id = 0;
    QString nom;
    std::optional<QString> email;
    std::optional<QString> telephone;
};

// The texts of a set in ascending order, compared code point by code point.
QStringList sortedStringSet(const QSet<QString> &set);

// A text read whole as a decimal number by the records' parser (Decimal:
// point, optional sign and exponent); nothing for an empty text, blanks, a
// text that is not such a number ("nan", "inf", "0x10") or a value beyond the
// range of a double.
std::optional<double> decimalFromText(const QString &text);
// The number of a shop's price text, or 0.
double priceFromText(const QString &text);
