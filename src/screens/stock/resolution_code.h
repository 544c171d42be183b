#pragma once

// Which shop product a Cogilog code designates. After the active shop's
// prefix, the code is tried as a product id (ASCII digits only) and as a SKU;
// a product found by id must have that id, one found by SKU must carry that
// SKU exactly (the shop's loose search results are discarded). A code whose
// id and SKU designate two different products is ambiguous: nothing may be
// written for it. The same rule serves the panel's lookup and the bulk runs.

#include "records/product.h"
#include "records/product_reference.h"
#include "records/store_configuration.h"

#include <QList>
#include <QString>

#include <optional>

namespace stock {

// A shop product or variation as the resolution sees it.
struct ProduitDesigne {
    qint64 id = 0;
    // The variable product of a variation; 0 for any other product.
    qint64 parent = 0;
    std::optional<QString> sku;
    std::optional<QString> nom;

    bool estVariation() const { return parent != 0; }
    static ProduitDesigne depuis(const ProduitsWoo &produit);
    // From a short read of a product or variation; a variation of a
    // parent's own list has its parent given.
    static ProduitDesigne depuis(const ProductReference &reference, qint64 parentConnu = 0);
};

// What a Cogilog code asks of the shop.
struct RechercheCode {
    // The code cleaned as the store cleans codes, without the active shop's
    // prefix.
    QString cle;
    // The id to try: the key when it is made of ASCII digits only (within 64
    // bits).
    std::optional<qint64> id;
    // The SKU to try: the key; empty for an empty code.
    QString sku() const { return cle; }
};

RechercheCode rechercheDuCode(const QString &code, const WooStoreConfiguration &shop);

// Whether a product found by SKU carries the code's SKU exactly, as the store
// compares codes (the SKU cleaned, then compared as it is).
bool porteLeSKU(const ProduitDesigne &produit, const RechercheCode &recherche);

struct ResolutionCode {
    enum class Etat { Trouve, Aucun, Ambigu };
    Etat etat = Etat::Aucun;
    // Found: the product designated. Ambiguous: the product of the id.
    std::optional<ProduitDesigne> produit;
    // Ambiguous: the other product (by SKU).
    std::optional<ProduitDesigne> autre;
};

// The product designated, given what the id lookup found (the product
// answered for the id, if any) and the SKU lookup's answer as the shop
// listed it.
ResolutionCode resoudreCode(const RechercheCode &recherche, const std::optional<ProduitDesigne> &parId,
                            const QList<ProduitDesigne> &parSKU);

// A product named for the operator: « name » (produit 123, SKU ABC).
QString nommerProduit(const ProduitDesigne &produit);
// Why nothing is written for an ambiguous code: both products named.
QString raisonAmbiguite(const QString &code, const ResolutionCode &resolution);

} // namespace stock
