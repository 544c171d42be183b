/*
 * Turns WooCommerce products into the text of a tab-separated product creation file, and names
 * such files after the shop. contenuFichierCreationProduits() starts from the header, works out
 * each price and has ligneFichierCreationProduit() lay out the numbered fields, with secondary
 * accounts derived by adding an offset. The functions keep no state, and missing or unreadable
 * values end in a default or in the original text, not in an error.
 */
#include "screens/product_creation/import_produits.h"

#include "records/helpers.h"
#include "records/tax.h"
#include "records/text.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

// Keeps only a-z and 0-9 and turns each run of other characters into one dash, written when the
// next kept character arrives, so no dash opens or closes the result. Accented letters count as
// separators: "Café Déco" gives "caf-d-co".
QString slugBoutique(const QString &label)
{
    const QString lower = label.toLower();
    QString slug;
    bool pendingDash = false;
    for (const QChar c : lower) {
        const bool kept =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!kept) {
            pendingDash = true;
            continue;
        }
        if (pendingDash && !slug.isEmpty())
            slug += QLatin1Char('-');
        pendingDash = false;
        slug += c;
    }
    return slug;
}

QString nomFichierCreationProduits(const std::optional<WooStoreConfiguration> &shop)
{
    const QString slug = shop ? slugBoutique(shop->displayName()) : QString();
    // Covers both a missing shop and a name without a single usable character.
    if (slug.isEmpty())
        return QStringLiteral("produits.txt");
    return QStringLiteral("produits-") + slug + QStringLiteral(".txt");
}

QString nomFichierRapprochementProduit(const std::optional<WooStoreConfiguration> &shop, qint64 productID)
{
    const QString slug = shop ? slugBoutique(shop->displayName()) : QString();
    const QString id = QString::number(productID);
    if (slug.isEmpty())
        return QStringLiteral("correspondances-produits-") + id + QStringLiteral(".txt");
    return QStringLiteral("correspondances-produits-") + slug + QLatin1Char('-') + id + QStringLiteral(".txt");
}

std::optional<qint64> valeurEntiereCompte(const QString &account)
{
    // The pattern is stricter than toLongLong(), which tolerates surrounding spaces. Numbers too
    // large for a qint64 pass it and are refused by ok.
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(account).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = account.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// "707000" with offset 100 gives "707100". Text that is no whole number, a zero account or an
// overflowing sum gives "0". Leading zeros are lost: "0701" becomes "801".
QString compteDerive(const QString &account, qint64 offset)
{
    const std::optional<qint64> value = valeurEntiereCompte(account);
    if (!value || *value == 0)
        return QStringLiteral("0");
    qint64 sum = 0;
    if (__builtin_add_overflow(*value, offset, &sum))
        return QStringLiteral("0");
    return QString::number(sum);
}

namespace {

QString compteOuDefaut(const std::optional<QString> &account, const QString &fallback)
{
    // An account made of blanks counts as missing; any other is returned as entered, without
    // trimming.
    if (!account || text::trimmed(*account).isEmpty())
        return fallback;
    return *account;
}

} // namespace

QString compteVentesProduit(const ProduitsWoo &product)
{
    return compteOuDefaut(product.compteComptableVentes, compteVentesParDefaut);
}

QString compteAchatsProduit(const ProduitsWoo &product)
{
    return compteOuDefaut(product.compteComptableAchats, compteAchatsParDefaut);
}

QString texteChamp(const QString &value)
{
    QString out = value;
    // Tabs and line breaks would split a field or a line of the file. Each becomes one space, so
    // "\r\n" leaves two.
    for (QChar &c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

double tauxTaxeProduit(const ProduitsWoo &product, const TauxParClasse &taux)
{
    const std::optional<QString> classe = taux_produit::classeATaxer(product.tax_status, product.tax_class);
    if (!classe)
        return 0.0;
    // The rate is a percentage. An untaxed product and a class absent from the table both give 0.
    return taux.value(*classe, 0.0);
}

QString textePrixProduit(const ProduitsWoo &product, bool conversion, const TauxParClasse &taux)
{
    // The sale price wins over the regular one, and the general price serves when neither is set.
    const QString base = product.salePrice ? *product.salePrice
        : product.regularPrice             ? *product.regularPrice
                                           : product.price;
    if (!conversion)
        return base;
    QString number = text::trimmed(base);
    // Allows a decimal comma. Text that still cannot be read as a number is returned as it was.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    if (number.isEmpty())
        return base;
    std::optional<double> value = lireNombreDecimal(number);
    if (!value)
        return base;
    const double rate = tauxTaxeProduit(product, taux);
    double x = *value;
    // Takes the tax out of the price: "12,00" at 20 % is 12 / 1.2, written "10.00". At rate 0 only
    // the format changes, "5" becoming "5.00".
    if (rate != 0)
        x = x / (rate / 100.0 + 1.0);
    return QString::number(x, 'f', 2);
}

QString codeTVAProduit(qint64 tauxTVAChoisi, const ProduitsWoo &product)
{
    // 0 means no choice was made: the product's own code then applies, and "1" when it has none.
    if (tauxTVAChoisi != 0)
        return QString::number(tauxTVAChoisi);
    if (product.tauxTVAId)
        return *product.tauxTVAId;
    return QStringLiteral("1");
}

QByteArray ligneFichierCreationProduit(const ProduitAExporter &item, const QString &prix)
{
    const ProduitsWoo &p = item.produit;
    QList<QString> fields(champsParLigneProduit);
    // Field numbers count from 1 and the list from 0. Fields never set stay empty but still take
    // their place, and the list must hold at least 84.
    const auto set = [&fields](int number, const QString &value) { fields[number - 1] = value; };
    const QString ventes = compteVentesProduit(p);
    const QString achats = compteAchatsProduit(p);
    set(1, item.famille.value_or(QStringLiteral("N/A")));
    set(2, QString::number(p.id));
    set(3, p.name.value_or(QString()));
    set(4, QStringLiteral("U"));
    set(5, prix);
    set(6, QStringLiteral("0"));
    set(7, item.codeTVA);
    set(8, ventes);
    set(9, compteDerive(ventes, 100));
    set(10, compteDerive(ventes, 200));
    set(11, p.manage_stock ? QStringLiteral("OUI") : QStringLiteral("NON"));
    set(12, QStringLiteral("OUI"));
    set(13, p.stock_quantity ? QString::number(*p.stock_quantity) : QString());
    set(31, achats);
    set(33, compteDerive(achats, 100));
    set(71, p.weight.value_or(QString()));
    set(84, compteDerive(achats, 200));

    QByteArray line;
    line.reserve(256);
    for (int i = 0; i < champsParLigneProduit; ++i) {
        if (i > 0)
            line += '\t';
        // Every field is cleaned here, at the single point of output, so the values set above may
        // contain anything.
        line += texteChamp(fields.at(i)).toUtf8();
    }
    line += '\n';
    return line;
}

ContenuFichierCreation contenuFichierCreationProduits(const QList<ProduitAExporter> &produits, bool conversion,
                                                      const TauxParClasse &taux)
{
    ContenuFichierCreation contenu;
    // The header is not counted in lignes: an empty list gives the header alone and adds no line.
    contenu.texte = enTeteFichierCreationProduits;
    for (const ProduitAExporter &item : produits) {
        contenu.texte += ligneFichierCreationProduit(item, textePrixProduit(item.produit, conversion, taux));
        ++contenu.lignes;
    }
    return contenu;
}
