#pragma once

// The rules of the stock screen that need no state: the list's filter and
// sort, the reading of Cogilog codes as shop ids, the addresses and bodies of
// the pushes, the price conversions and the texts of the panel.

#include "records/cogilog_rows.h"
#include "records/decimal.h"
#include "records/store_configuration.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace stock {

// The three column titles of the product list, in display order.
inline const QString colonneDesignation = QStringLiteral("Désignation du produit");
inline const QString colonneStock = QStringLiteral("Stock");
inline const QString colonnePrix = QStringLiteral("Prix HT");
const QStringList &colonnes();

// The search test of the list: an empty search passes; otherwise the name,
// lower-cased, holds the search text, lower-cased (no other folding).
bool passeRecherche(const QString &nomMinuscule, const QString &rechercheMinuscule);
// The whole display filter: search, then family (0: no family filter).
bool passeLeFiltre(const ProduitCogilog &produit, const QString &textRecherche, qint64 selectedFamilleId);

// Unicode scalar value order of two texts (UTF-16 order differs from it
// beyond the surrogates); the texts are compared as given.
int comparerScalaires(const QString &a, const QString &b);

// True when a is listed before b under the sort column and direction.
// Names are compared after canonical composition.
bool comparerProduits(const ProduitCogilog &a, const ProduitCogilog &b, const QString &colonneDeTri, bool ordreDeTri);

// The code read as a decimal integer: optional sign, ASCII digits only,
// within the signed 64-bit range.
std::optional<qint64> lireEntier(const QString &code);

// The part of a Cogilog code after the active shop's prefix ("namespace_"),
// for a shop whose codes are scoped; the code itself otherwise.
QString codeSansPrefixe(const QString &code, const WooStoreConfiguration &shop);

// A text of ASCII digits only (within 64 bits) read as a number.
std::optional<qint64> idChiffres(const QString &text);

// The shop id a bulk run writes: the code after the shop's prefix when it is
// made of ASCII digits only (within 64 bits); nothing otherwise, so that no
// other text ever reaches a request path.
std::optional<qint64> idBoutique(const QString &code, const WooStoreConfiguration &shop);

// A shop product in a failure text: its name in guillemets, then its id in
// brackets; the id alone when it has no name.
QString designationProduit(const std::optional<QString> &nom, qint64 id);

// Rounded to two decimals, halves away from zero, exactly.
Decimal arrondi2(const Decimal &value);
// Two decimals, "." as separator ("12.50").
QString texteDeuxDecimales(const Decimal &value);

// The regular price to send for a Cogilog price without tax: the price itself
// for a shop whose prices exclude tax; with tax added at the rate (percent)
// for one whose prices include it. Rounded to two decimals.
QString prixAEnvoyer(const Decimal &prixHT, bool prixInclutTaxe, const std::optional<Decimal> &taux);

// The shop price without tax (nothing for a price that is not a number).
std::optional<Decimal> prixWooHT(const QString &price, const std::optional<bool> &inclutTaxe,
                                 const std::optional<Decimal> &taux);

// Whether the stock push button may be offered for the shop stock w and the
// Cogilog stock c (without the flags).
bool stocksDifferent(qint64 w, qint64 c);

// Currency text of an amount in the given locale; "Invalid amount" when the
// locale gives no text.
QString formaterPrixDevise(const Decimal &montant, const QLocale &locale = QLocale());

// The plain text of an HTML fragment: markup removed, references decoded.
QString texteDepuisHTML(const QString &html);

// An address the browser may open: a valid http or https URL with a host.
std::optional<QUrl> urlPourNavigateur(const QString &text);

// The edit page of a product in the shop's administration.
QString lienModification(const QString &urlBoutique, qint64 idProduit);

// A text safe for one log line: control characters replaced by blanks.
QString pourJournal(const QString &text);

} // namespace stock
