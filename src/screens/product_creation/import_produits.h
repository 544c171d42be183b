#pragma once

// The Cogilog product import file of the product creation screen and the
// rules behind each of its fields: file names, prices net of tax, VAT codes
// and accounting accounts. Pure functions: no thread, no I/O.

#include "records/helpers.h"
#include "records/product.h"
#include "records/store_configuration.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Tax class ("standard" for the empty class) to percentage (20 for 20 %).
using TauxParClasse = QMap<QString, double>;

inline constexpr int champsParLigneProduit = 85;
inline const QByteArray enTeteFichierCreationProduits = QByteArrayLiteral("**Gestion\tProduits\t\n");
inline const QString compteVentesParDefaut = QStringLiteral("701100");
inline const QString compteAchatsParDefaut = QStringLiteral("601100");

// The shop label lower-cased, every run of characters outside a-z and 0-9
// turned into one "-", "-" trimmed from both ends.
QString slugBoutique(const QString &label);
// "produits-<slug>.txt", or "produits.txt" without a shop or with an empty slug.
QString nomFichierCreationProduits(const std::optional<WooStoreConfiguration> &shop);
// "correspondances-produits-<slug>-<id>.txt", or "correspondances-produits-<id>.txt".
QString nomFichierRapprochementProduit(const std::optional<WooStoreConfiguration> &shop, qint64 productID);

// The integer value of an account text: an optional sign and decimal digits
// only, within the signed 64-bit range.
std::optional<qint64> valeurEntiereCompte(const QString &account);
// The account's integer value plus offset in decimal, or "0" when the value is
// 0, the text is not an integer or the sum leaves the 64-bit range.
QString compteDerive(const QString &account, qint64 offset);
// The account texts written for a product: the operator's text, or the
// default when there is none or it is blank.
QString compteVentesProduit(const ProduitsWoo &product);
QString compteAchatsProduit(const ProduitsWoo &product);

// A value as it may stand in a field: every tab, carriage return and line
// feed becomes a blank.
QString texteChamp(const QString &value);

// The shop rate of a product, from the rates read by class: 0 unless its
// tax_status is "taxable"; else the rate of its class ("standard" for an
// absent or blank class), 0 for a class without rate rows.
double tauxTaxeProduit(const ProduitsWoo &product, const TauxParClasse &taux);

// The price text of a product: its sale price, else regular price, else price;
// with conversion on, a readable price becomes the price net of tax with two decimals ("%.2f", C locale).
QString textePrixProduit(const ProduitsWoo &product, bool conversion, const TauxParClasse &taux);

// The VAT code: the rate id chosen in the row when it is not 0, else the
// product's tauxTVAId, else "1".
QString codeTVAProduit(qint64 tauxTVAChoisi, const ProduitsWoo &product);

// What the file build needs of one product, taken on the GUI thread.
struct ProduitAExporter {
    ProduitsWoo produit;
    // The chosen family's name; "N/A" is written when absent.
    std::optional<QString> famille;
    QString codeTVA;
};

// One line of 85 fields with its line feed.
QByteArray ligneFichierCreationProduit(const ProduitAExporter &item, const QString &prix);

struct ContenuFichierCreation {
    QByteArray texte;
    int lignes = 0;
};

// The header and one line per product, in the given order.
ContenuFichierCreation contenuFichierCreationProduits(const QList<ProduitAExporter> &produits, bool conversion,
                                                      const TauxParClasse &taux);
