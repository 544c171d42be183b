/*
 * Turns a shop code into at most one product. rechercheDuCode derives the key and optional id to
 * look up, and resoudreCode weighs the answers of both lookups and reports found, none or
 * ambiguous. The depuis functions bring two record types to the one form that this comparison
 * needs, and the last two functions word the result for the operator. Nothing here sends a request
 * or keeps state.
 */
#include "screens/stock/resolution_code.h"

#include "screens/stock/stock_rules.h"

#include <algorithm>

namespace stock {

ProduitDesigne ProduitDesigne::depuis(const ProduitsWoo &produit)
{
    ProduitDesigne p;
    p.id = produit.id;
    // The parent is kept for variations only, because estVariation() judges by a parent other than
    // 0.
    if (produit.type == QStringLiteral("variation") && produit.parent_id)
        p.parent = *produit.parent_id;
    p.sku = produit.sku;
    p.nom = produit.name;
    return p;
}

ProduitDesigne ProduitDesigne::depuis(const ProductReference &reference, qint64 parentConnu)
{
    ProduitDesigne p;
    p.id = reference.id;
    p.parent = parentConnu;
    // A parent given by the caller wins over the one in the reference.
    if (p.parent == 0 && reference.isVariation())
        p.parent = reference.parentId;
    p.sku = reference.sku;
    p.nom = reference.name;
    return p;
}

RechercheCode rechercheDuCode(const QString &code, const WooStoreConfiguration &shop)
{
    RechercheCode recherche;
    // Cleaning comes first, so that the prefix is compared on the cleaned code.
    recherche.cle = codeSansPrefixe(cleanedIdentifier(code), shop);
    recherche.id = idChiffres(recherche.cle);
    return recherche;
}

bool porteLeSKU(const ProduitDesigne &produit, const RechercheCode &recherche)
{
    // Without the test for an empty key, a product whose SKU cleans to nothing would match an
    // empty code.
    return !recherche.cle.isEmpty() && produit.sku && cleanedIdentifier(*produit.sku) == recherche.cle;
}

ResolutionCode resoudreCode(const RechercheCode &recherche, const std::optional<ProduitDesigne> &parId,
                            const QList<ProduitDesigne> &parSKU)
{
    std::optional<ProduitDesigne> parIdExact;
    if (parId && recherche.id && parId->id == *recherche.id)
        parIdExact = parId;
    QList<ProduitDesigne> exacts;
    for (const ProduitDesigne &p : parSKU) {
        if (!porteLeSKU(p, recherche))
            continue;
        // A product listed twice under one id is still one product and must not count as an
        // ambiguity.
        const bool dejaVu =
            std::any_of(exacts.cbegin(), exacts.cend(), [&p](const ProduitDesigne &e) { return e.id == p.id; });
        if (!dejaVu)
            exacts.append(p);
    }

    ResolutionCode resolution;
    if (parIdExact) {
        resolution.produit = parIdExact;
        // For the code "123", product 123 that also has the SKU "123" is found, but a product 456
        // with the SKU "123" makes the code ambiguous.
        for (const ProduitDesigne &p : exacts) {
            if (p.id != parIdExact->id) {
                resolution.etat = ResolutionCode::Etat::Ambigu;
                resolution.autre = p;
                return resolution;
            }
        }
        resolution.etat = ResolutionCode::Etat::Trouve;
        return resolution;
    }
    // The state is still Aucun here, its default.
    if (exacts.isEmpty())
        return resolution;
    resolution.produit = exacts.first();
    if (exacts.size() > 1) {
        // Two products carry the same SKU: the shop cannot tell which one.
        resolution.etat = ResolutionCode::Etat::Ambigu;
        resolution.autre = exacts.at(1);
        return resolution;
    }
    resolution.etat = ResolutionCode::Etat::Trouve;
    return resolution;
}

QString nommerProduit(const ProduitDesigne &produit)
{
    QString texte = produit.nom && !produit.nom->isEmpty() ? QStringLiteral("« %1 » ").arg(*produit.nom) : QString();
    // The bracket opened here is closed by the return, after the optional SKU.
    texte += produit.estVariation() ? QStringLiteral("(variation %1 du produit %2").arg(produit.id).arg(produit.parent)
                                    : QStringLiteral("(produit %1").arg(produit.id);
    if (produit.sku && !produit.sku->isEmpty())
        texte += QStringLiteral(", SKU %1").arg(*produit.sku);
    return texte + QLatin1Char(')');
}

QString raisonAmbiguite(const QString &code, const ResolutionCode &resolution)
{
    if (!resolution.produit || !resolution.autre)
        return QString();
    // One arg() call with three texts fills the places in a single pass, so a "%2" inside a code
    // or name is not replaced.
    return QStringLiteral("le code Cogilog « %1 » désigne deux produits de la boutique, %2 et %3 : rien n’a été écrit")
        .arg(code, nommerProduit(*resolution.produit), nommerProduit(*resolution.autre));
}

} // namespace stock
