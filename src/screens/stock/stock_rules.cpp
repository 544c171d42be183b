/*
 * Pure functions behind the stock list, the shop ids, the prices and the texts. The codes go
 * through a chain: the shop's prefix is removed, the rest must be digits, and the number must fit
 * 64 bits. Prices sent to the shop are rounded on their decimal digits rather than in binary,
 * through the private helpers split, plusOne and rounded2. Input that cannot be read mostly gives
 * an empty optional, which the caller has to test.
 */
#include "screens/stock/stock_rules.h"

#include <QTextDocumentFragment>

#include <limits>

namespace stock {

const QStringList &colonnes()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList titres{colonneDesignation, colonneStock, colonnePrix};
    return titres;
}

bool passeRecherche(const QString &nomMinuscule, const QString &rechercheMinuscule)
{
    return rechercheMinuscule.isEmpty() || nomMinuscule.contains(rechercheMinuscule);
}

bool passeLeFiltre(const ProduitCogilog &produit, const QString &textRecherche, qint64 selectedFamilleId)
{
    // Both texts are lower-cased here because passeRecherche compares them as given.
    if (!passeRecherche(produit.nom.toLower(), textRecherche.toLower()))
        return false;
    return selectedFamilleId == 0 || produit.idfamille == selectedFamilleId;
}

int comparerScalaires(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // Surrogates (U+D800–U+DFFF) stand for scalars above U+FFFF: move
        // them above U+E000–U+FFFF.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter comes first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool comparerProduits(const ProduitCogilog &a, const ProduitCogilog &b, const QString &colonneDeTri, bool ordreDeTri)
{
    // The direction is applied by swapping the operands, not by negating the result: equal
    // products then give false both ways, which sorting algorithms require of a comparison.
    const ProduitCogilog &premier = ordreDeTri ? a : b;
    const ProduitCogilog &second = ordreDeTri ? b : a;
    if (colonneDeTri == colonneStock)
        return premier.stock < second.stock;
    if (colonneDeTri == colonnePrix)
        return premier.prix < second.prix;
    // Any column title other than stock and price sorts by name. Composition makes an "é" written
    // as one character equal to one written as a letter plus accent.
    return comparerScalaires(premier.nom.normalized(QString::NormalizationForm_C),
                             second.nom.normalized(QString::NormalizationForm_C))
        < 0;
}

std::optional<qint64> lireEntier(const QString &code)
{
    qsizetype i = 0;
    bool negatif = false;
    if (i < code.size() && (code.at(i) == QLatin1Char('+') || code.at(i) == QLatin1Char('-'))) {
        negatif = code.at(i) == QLatin1Char('-');
        ++i;
    }
    // An empty text or a lone sign is not a number.
    if (i == code.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range is one wider.
    qint64 valeur = 0;
    for (; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int chiffre = c - u'0';
        // Tests before multiplying, so the value itself cannot overflow. After 922337203685477580,
        // a digit 8 just reaches the minimum and passes, while a 9 is refused.
        if (valeur < (std::numeric_limits<qint64>::min() + chiffre) / 10)
            return std::nullopt;
        valeur = valeur * 10 - chiffre;
    }
    if (!negatif) {
        // The minimum has no positive counterpart: 9223372036854775808 is valid only with a minus
        // sign.
        if (valeur == std::numeric_limits<qint64>::min())
            return std::nullopt;
        return -valeur;
    }
    return valeur;
}

QString codeSansPrefixe(const QString &code, const WooStoreConfiguration &shop)
{
    if (shop.usesLegacyIdentifiers)
        return code;
    const QString prefixe = shop.effectiveNamespace() + QLatin1Char('_');
    // The code must be longer than the prefix, so stripping cannot leave an empty key: with the
    // namespace "shop", "shop_123" gives "123" but "shop_" stays whole.
    if (code.size() > prefixe.size() && code.startsWith(prefixe))
        return code.mid(prefixe.size());
    return code;
}

std::optional<qint64> idChiffres(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Signs are refused here although lireEntier accepts them, so "-5" is no id. Leading zeros
    // pass: "007" gives 7.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return lireEntier(text);
}

std::optional<qint64> idBoutique(const QString &code, const WooStoreConfiguration &shop)
{
    return idChiffres(codeSansPrefixe(code, shop));
}

QString designationProduit(const std::optional<QString> &nom, qint64 id)
{
    // A name made only of blanks counts as no name.
    const QString texte = nom ? nom->trimmed() : QString();
    if (texte.isEmpty())
        return QString::number(id);
    return QStringLiteral("« %1 » (%2)").arg(texte).arg(id);
}

namespace {

// The digits of a non-negative decimal text "123.4567" as integer part and
// fraction part.
struct Parts {
    bool negative = false;
    QString integer;
    QString fraction;
};

Parts split(const Decimal &value)
{
    Parts parts;
    QString text = value.toString();
    if (text.startsWith(QLatin1Char('-'))) {
        parts.negative = true;
        text.remove(0, 1);
    }
    // A text without a point is all integer part, with an empty fraction.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    parts.integer = dot < 0 ? text : text.left(dot);
    parts.fraction = dot < 0 ? QString() : text.mid(dot + 1);
    return parts;
}

// Adds one to a text of digits.
QString plusOne(QString digits)
{
    qsizetype i = digits.size() - 1;
    // Carries from the right: "129" becomes "130", and "99" runs out of digits and gets a leading
    // 1 to become "100".
    while (i >= 0) {
        if (digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            --i;
        } else {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

// The two-decimal digits "iii.ff" of the rounded magnitude, and its sign.
Parts rounded2(const Decimal &value)
{
    Parts parts = split(value);
    // Padding to three digits ensures there is a third one to decide the rounding. "1.005" gives
    // the digits "100", rounded up to "101", hence 1.01, and "9.999" carries over to 10.00.
    QString fraction = parts.fraction.leftJustified(3, QLatin1Char('0'));
    const bool up = fraction.at(2) >= QLatin1Char('5');
    QString digits = parts.integer + fraction.left(2);
    if (up)
        digits = plusOne(digits);
    // At least three digits are needed to leave one for the integer part once the last two are cut
    // off.
    digits = digits.rightJustified(3, QLatin1Char('0'));
    parts.integer = digits.left(digits.size() - 2);
    parts.fraction = digits.right(2);
    return parts;
}

} // namespace

Decimal arrondi2(const Decimal &value)
{
    const Parts parts = rounded2(value);
    const QString text =
        (parts.negative ? QStringLiteral("-") : QString()) + parts.integer + QLatin1Char('.') + parts.fraction;
    return Decimal::fromString(text).value_or(Decimal());
}

QString texteDeuxDecimales(const Decimal &value)
{
    const Parts parts = rounded2(value);
    QString integer = parts.integer;
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    // A small negative value that rounds to zero loses its sign: -0.001 gives "0.00".
    const bool zero = integer == QStringLiteral("0") && parts.fraction == QStringLiteral("00");
    return (parts.negative && !zero ? QStringLiteral("-") : QString()) + integer + QLatin1Char('.') + parts.fraction;
}

QString prixAEnvoyer(const Decimal &prixHT, bool prixInclutTaxe, const std::optional<Decimal> &taux)
{
    // Without a known rate, the price goes out without tax even for a shop whose prices include
    // it. A caller that must not do this checks the rate first.
    if (!prixInclutTaxe || !taux)
        return texteDeuxDecimales(prixHT);
    // The product is formed in double precision; its shortest decimal text
    // gives back the exact product of two short decimals before rounding.
    const double ttc = prixHT.toDouble() * (1.0 + taux->toDouble() / 100.0);
    return texteDeuxDecimales(Decimal::fromDouble(ttc).value_or(Decimal()));
}

std::optional<Decimal> prixWooHT(const QString &price, const std::optional<bool> &inclutTaxe,
                                 const std::optional<Decimal> &taux)
{
    bool ok = false;
    const QString trimmed = price;
    if (trimmed.isEmpty())
        return std::nullopt;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    double ht = value;
    // An unknown tax setting counts as prices without tax. With tax at 20 percent, 12.00 gives 10,
    // and no rounding to two decimals happens here.
    if (inclutTaxe.value_or(false) && taux)
        ht = value / (taux->toDouble() / 100.0 + 1.0);
    return Decimal::fromDouble(ht);
}

bool stocksDifferent(qint64 w, qint64 c)
{
    // A negative Cogilog stock is treated like zero: with c = -3, a shop stock of 5 differs but 0
    // does not.
    return (c >= 0 && w != c) || (c < 0 && w > 0);
}

QString formaterPrixDevise(const Decimal &montant, const QLocale &locale)
{
    const QString text = locale.toCurrencyString(montant.toDouble(), QString(), 2);
    return text.isEmpty() ? QStringLiteral("Invalid amount") : text;
}

QString texteDepuisHTML(const QString &html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

std::optional<QUrl> urlPourNavigateur(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // QUrl puts the scheme in lower case, so "HTTPS" is accepted too. Relative addresses fail for
    // want of a host or scheme.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return std::nullopt;
    return url;
}

QString lienModification(const QString &urlBoutique, qint64 idProduit)
{
    // The shop address is joined as it stands, so one ending in a slash would give a double slash.
    return urlBoutique + QStringLiteral("/wp-admin/post.php?post=") + QString::number(idProduit)
        + QStringLiteral("&action=edit");
}

QString pourJournal(const QString &text)
{
    QString cleaned = text;
    // The line and paragraph separators are not control characters in Unicode, so they are tested
    // by name. Each replacement is one for one and keeps the length.
    for (QChar &c : cleaned)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return cleaned;
}

} // namespace stock
