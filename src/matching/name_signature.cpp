#include "matching/name_signature.h"

#include "records/helpers.h"
#include "records/text.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *w : words)
        set.insert(QString::fromLatin1(w));
    return set;
}

std::optional<qint64> wholeNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Reads the attribute of one significant token: a diameter or a weight.
void readAttribute(const QString &token, ProductNameSignature &signature)
{
    if (token.endsWith(QLatin1String("mm"))) {
        if (const auto n = wholeNumber(token.chopped(2))) {
            signature.diametersMM.insert(*n);
            return;
        }
    }
    if (token.endsWith(QLatin1String("kg"))) {
        if (const auto n = wholeNumber(token.chopped(2))) {
            // A weight too large to be counted in grams is dropped.
            if (*n <= std::numeric_limits<qint64>::max() / 1000)
                signature.weightsGrams.insert(*n * 1000);
            return;
        }
    }
    if (token.endsWith(QLatin1String("gr"))) {
        if (const auto n = wholeNumber(token.chopped(2))) {
            signature.weightsGrams.insert(*n);
            return;
        }
    }
    if (token.endsWith(QLatin1Char('g'))) {
        if (const auto n = wholeNumber(token.chopped(1)))
            signature.weightsGrams.insert(*n);
    }
}

template <typename T>
bool conflict(const QSet<T> &a, const QSet<T> &b)
{
    return !a.isEmpty() && !b.isEmpty() && !a.intersects(b);
}

} // namespace

const QSet<QString> &signatureStopWords()
{
    static const QSet<QString> words = wordSet(
        {"bobine", "filament", "bon", "plan", "diam", "diametre", "pack", "lot", "promo", "special", "offre"});
    return words;
}

const QSet<QString> &signatureMaterialWords()
{
    static const QSet<QString> words = wordSet(
        {"pla", "abs", "petg", "asa", "hips", "tpu", "nylon", "resine", "resin", "pc", "pa", "pva", "pp"});
    return words;
}

const QSet<QString> &signatureColorWords()
{
    static const QSet<QString> words = wordSet({"noir",        "black",   "blanc",  "white",  "rouge",  "red",
                                                 "bleu",        "blue",    "vert",   "green",  "jaune",  "yellow",
                                                 "orange",      "violet",  "purple", "rose",   "pink",   "gris",
                                                 "gray",        "grey",    "argent", "silver", "transparent",
                                                 "translucide", "naturel", "natural", "brun",  "brown",  "cuivre",
                                                 "copper",      "or",      "gold"});
    return words;
}

QString foldCaseAndDiacritics(const QString &textIn)
{
    const QString decomposed = textIn.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        kept.append(c);
    }
    return kept.toCaseFolded().toLower();
}

QString normalizeProductName(const QString &name)
{
    static const QRegularExpression decimal(QStringLiteral("(\\d)\\s*[,\\.]\\s*(\\d)"));
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString s = foldCaseAndDiacritics(name).toLower();
    s.replace(decimal, QStringLiteral("\\1\\2"));
    s.replace(outside, QStringLiteral(" "));
    s.replace(blanks, QStringLiteral(" "));
    return text::trimmed(s);
}

ProductNameSignature makeProductNameSignature(const QString &name)
{
    ProductNameSignature signature;
    signature.normalizedName = normalizeProductName(name);
    const QStringList tokens = signature.normalizedName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        if (!token.isEmpty() && !signatureStopWords().contains(token))
            signature.significantTokens.insert(token);
    }
    for (const QString &token : std::as_const(signature.significantTokens)) {
        readAttribute(token, signature);
        if (signatureMaterialWords().contains(token))
            signature.materialTokens.insert(token);
        if (signatureColorWords().contains(token))
            signature.colorTokens.insert(token);
    }
    return signature;
}

bool signaturesCompatible(const ProductNameSignature &a, const ProductNameSignature &b)
{
    return !conflict(a.materialTokens, b.materialTokens) && !conflict(a.colorTokens, b.colorTokens)
        && !conflict(a.diametersMM, b.diametersMM) && !conflict(a.weightsGrams, b.weightsGrams);
}

double signatureSimilarity(const ProductNameSignature &a, const ProductNameSignature &b)
{
    if (a.significantTokens.isEmpty() || b.significantTokens.isEmpty())
        return 0;
    if (!signaturesCompatible(a, b))
        return 0;
    qsizetype common = 0;
    for (const QString &token : a.significantTokens) {
        if (b.significantTokens.contains(token))
            ++common;
    }
    const double n = double(common);
    const double sizeA = double(a.significantTokens.size());
    const double sizeB = double(b.significantTokens.size());
    const double coverage = n / sizeA;
    const double dice = (2.0 * n) / (sizeA + sizeB);
    const double longest = double(std::max(text::characterCount(a.normalizedName),
                                           text::characterCount(b.normalizedName)));
    const double edit = 1.0 - double(levenshteinDistance(a.normalizedName, b.normalizedName)) / longest;
    return std::max({coverage, dice, edit});
}

QSet<QString> candidateCodesForWooProduct(const WooStoreConfiguration &store, qint64 wooID,
                                          const std::optional<QString> &code)
{
    QSet<QString> codes;
    const QString byID = store.scopedCode(QString::number(wooID));
    if (!byID.isEmpty())
        codes.insert(byID);
    const QString byCode = store.scopedCode(code.value_or(QString()));
    if (!byCode.isEmpty())
        codes.insert(byCode);
    return codes;
}

QString normalizeCode(const QString &code)
{
    QString s = text::trimmed(code);
    for (QChar &c : s) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return s.toLower();
}

QStringList normalizeCodeSet(const QSet<QString> &codes)
{
    QStringList list;
    list.reserve(codes.size());
    for (const QString &code : codes)
        list.append(normalizeCode(code));
    return list;
}
