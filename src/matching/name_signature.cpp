/*
 * Reduces free-text product names to comparable signatures and scores how alike two of them are. A
 * name is folded to plain lower-case ASCII words, split into sorted tokens, and each token outside
 * the stop words is kept and also tested as a diameter, weight, material or colour. The scoring
 * first rejects pairs whose attributes contradict each other, then takes the best of three
 * measures. Product codes follow a separate, milder normalisation that keeps their accents and
 * punctuation.
 */
#include "matching/name_signature.h"

#include "records/helpers.h"
#include "records/text.h"

#include <algorithm>
#include <limits>

namespace {

// The words must be written as normalizeProductName would leave them, without accents or capitals,
// since tokens are looked up here as they are.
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
    // toLongLong would also accept a sign or surrounding blanks, so the digits are checked first.
    // A number too large for 64 bits is still refused through ok.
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
void readAttribute(const QString &token, ProductNameParts &parts)
{
    // The unit must be attached to its number: "175mm" gives 175, while a lone "mm" leaves an
    // empty text that wholeNumber refuses. A name's "1.75mm" arrives here as "175mm", its
    // separator already dropped.
    if (token.endsWith(QLatin1String("mm"))) {
        if (const auto n = wholeNumber(token.chopped(2))) {
            parts.diametersMM.push_back(*n);
            return;
        }
    }
    // Kilograms are turned into grams so that "1kg" and "1000g" both give 1000 and agree when
    // signatures are compared.
    if (token.endsWith(QLatin1String("kg"))) {
        if (const auto n = wholeNumber(token.chopped(2))) {
            // A weight too large to be counted in grams is dropped.
            if (*n <= std::numeric_limits<qint64>::max() / 1000)
                parts.weightsGrams.push_back(*n * 1000);
            return;
        }
    }
    if (token.endsWith(QLatin1String("gr"))) {
        if (const auto n = wholeNumber(token.chopped(2))) {
            parts.weightsGrams.push_back(*n);
            return;
        }
    }
    if (token.endsWith(QLatin1Char('g'))) {
        if (const auto n = wholeNumber(token.chopped(1)))
            parts.weightsGrams.push_back(*n);
    }
}

void sortUnique(std::vector<qint64> &values)
{
    // std::unique drops just adjacent repeats, hence the sort before it.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

template <typename T>
bool conflict(const QSet<T> &a, const QSet<T> &b)
{
    // An attribute missing on either side proves nothing, and one shared value is enough to agree:
    // {noir} against {} or against {noir, rouge} is no conflict, {noir} against {rouge} is.
    return !a.isEmpty() && !b.isEmpty() && !a.intersects(b);
}

} // namespace

const QSet<QString> &signatureStopWords()
{
    // Built once, on the first call, and never changed afterwards, so the returned reference stays
    // valid and concurrent first calls are handled by the language.
    static const QSet<QString> words =
        wordSet({"bobine", "filament", "bon", "plan", "diam", "diametre", "pack", "lot", "promo", "special", "offre"});
    return words;
}

const QSet<QString> &signatureMaterialWords()
{
    static const QSet<QString> words =
        wordSet({"pla", "abs", "petg", "asa", "hips", "tpu", "nylon", "resine", "resin", "pc", "pa", "pva", "pp"});
    return words;
}

const QSet<QString> &signatureColorWords()
{
    static const QSet<QString> words =
        wordSet({"noir",    "black",   "blanc", "white",  "rouge",  "red",    "bleu",        "blue",
                 "vert",    "green",   "jaune", "yellow", "orange", "violet", "purple",      "rose",
                 "pink",    "gris",    "gray",  "grey",   "argent", "silver", "transparent", "translucide",
                 "naturel", "natural", "brun",  "brown",  "cuivre", "copper", "or",          "gold"});
    return words;
}

QString foldCaseAndDiacritics(const QString &textIn)
{
    // Plain ASCII has nothing to decompose and folds to its lower case.
    bool ascii = true;
    for (QChar c : textIn) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QString lowered = textIn;
        for (QChar &c : lowered)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
        return lowered;
    }
    // Decomposing first splits "É" into "E" and its accent, so that the loop can drop the accent
    // alone and leave the letter.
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

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The blanks a pattern's "\\s" stands for: ASCII white space only.
bool isAsciiBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

bool isKeptCharacter(QChar c)
{
    // Capitals are not kept, so the text must already be lower-case; otherwise they would act as
    // separators.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || isAsciiDigit(c);
}

// A decimal number's separator, with the blanks around it, between two
// digits is dropped ("1, 75" reads "175"). Left to right, a digit joined
// once is not joined again: "1,2,3" gives "12,3".
QString joinDecimalDigits(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (isAsciiDigit(c)) {
            qsizetype j = i + 1;
            while (j < n && isAsciiBlank(s.at(j)))
                ++j;
            if (j < n && (s.at(j) == QLatin1Char(',') || s.at(j) == QLatin1Char('.'))) {
                qsizetype k = j + 1;
                while (k < n && isAsciiBlank(s.at(k)))
                    ++k;
                // Both digits are consumed together, which is why the second can't start another
                // join. In "12.5" the "1" is copied alone, then "2.5" becomes "25", giving "125".
                // When the look-ahead fails, just the current digit is consumed and the blanks
                // after it are read again.
                if (k < n && isAsciiDigit(s.at(k))) {
                    out.append(c);
                    out.append(s.at(k));
                    i = k + 1;
                    continue;
                }
            }
        }
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace

QString normalizeProductName(const QString &name)
{
    // Folded text, decimal separators between digits dropped, every run of
    // anything but a-z and 0-9 as one blank, no blank at either end.
    const QString joined = joinDecimalDigits(foldCaseAndDiacritics(name).toLower());
    QString out;
    out.reserve(joined.size());
    // The blank is held back until another kept character follows, which leaves none at the ends:
    // "PLA - Noir (1,75mm)" becomes "pla noir 175mm". Decimal digits had to be joined before this
    // pass, or "1,75" would split into "1" and "75".
    bool pendingBlank = false;
    for (QChar c : joined) {
        if (isKeptCharacter(c)) {
            if (pendingBlank && !out.isEmpty())
                out.append(QLatin1Char(' '));
            pendingBlank = false;
            out.append(c);
        } else {
            pendingBlank = true;
        }
    }
    return out;
}

ProductNameParts readProductNameParts(const QString &name)
{
    ProductNameParts parts;
    parts.normalizedName = normalizeProductName(name);
    QStringList tokens = parts.normalizedName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Sorting makes the result independent of word order and puts repeats side by side for
    // std::unique.
    tokens.sort();
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    parts.significantTokens.reserve(tokens.size());
    for (const QString &token : std::as_const(tokens)) {
        if (token.isEmpty() || signatureStopWords().contains(token))
            continue;
        // Material, colour and attribute words stay among the significant tokens, so they count in
        // the similarity as well as in the compatibility test. "Bobine PLA Noir 1,75mm 1kg" keeps
        // 175mm, 1kg, noir and pla, with diameter 175 and weight 1000.
        parts.significantTokens.append(token);
        readAttribute(token, parts);
        if (signatureMaterialWords().contains(token))
            parts.materialTokens.append(token);
        if (signatureColorWords().contains(token))
            parts.colorTokens.append(token);
    }
    // Distinct tokens can still give the same number, as "1kg" and "1000g" do, so the values need
    // their own removal of repeats.
    sortUnique(parts.diametersMM);
    sortUnique(parts.weightsGrams);
    return parts;
}

ProductNameSignature makeProductNameSignature(const QString &name)
{
    const ProductNameParts parts = readProductNameParts(name);
    ProductNameSignature signature;
    signature.normalizedName = parts.normalizedName;
    signature.significantTokens = QSet<QString>(parts.significantTokens.cbegin(), parts.significantTokens.cend());
    signature.materialTokens = QSet<QString>(parts.materialTokens.cbegin(), parts.materialTokens.cend());
    signature.colorTokens = QSet<QString>(parts.colorTokens.cbegin(), parts.colorTokens.cend());
    signature.diametersMM = QSet<qint64>(parts.diametersMM.cbegin(), parts.diametersMM.cend());
    signature.weightsGrams = QSet<qint64>(parts.weightsGrams.cbegin(), parts.weightsGrams.cend());
    return signature;
}

bool signaturesCompatible(const ProductNameSignature &a, const ProductNameSignature &b)
{
    // A single contradicting attribute is enough to make the pair incompatible, however many other
    // words agree.
    return !conflict(a.materialTokens, b.materialTokens) && !conflict(a.colorTokens, b.colorTokens)
        && !conflict(a.diametersMM, b.diametersMM) && !conflict(a.weightsGrams, b.weightsGrams);
}

double signatureSimilarity(const ProductNameSignature &a, const ProductNameSignature &b)
{
    // This also keeps the divisions below defined: a signature with a significant token has a
    // token count and a name length above zero.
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
    // Coverage ignores extra words in b: "pla noir" against "pla noir mat 1kg" gives 2/2 = 1, but
    // 2/4 with the sides swapped. Dice is symmetric and gives 4/6 either way.
    const double coverage = n / sizeA;
    const double dice = (2.0 * n) / (sizeA + sizeB);
    const double longest =
        double(std::max(text::characterCount(a.normalizedName), text::characterCount(b.normalizedName)));
    const double edit = 1.0 - double(levenshteinDistance(a.normalizedName, b.normalizedName)) / longest;
    // The best measure wins, so close spelling can make up for differing words: "pla noir satin"
    // against "pla noir mat" has coverage and dice of 2/3, but 3 edits over 14 characters give
    // about 0.79.
    return std::max({coverage, dice, edit});
}

QSet<QString> candidateCodesForWooProduct(const WooStoreConfiguration &shop, qint64 wooID,
                                          const std::optional<QString> &code)
{
    // A set, so an id and a code that lead to the same scoped code count once; empty scoped codes
    // are left out.
    QSet<QString> codes;
    const QString byID = shop.scopedCode(QString::number(wooID));
    if (!byID.isEmpty())
        codes.insert(byID);
    const QString byCode = shop.scopedCode(code.value_or(QString()));
    if (!byCode.isEmpty())
        codes.insert(byCode);
    return codes;
}

QString normalizeCode(const QString &code)
{
    // Canonically equivalent codes (a precomposed "É" and "E" with its
    // combining accent) compare equal, as texts do everywhere else.
    QString s = text::canonical(text::trimmed(code));
    // Each tab or line break becomes one blank and runs are not merged: a carriage return and line
    // feed inside a code leave two blanks.
    for (QChar &c : s) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return s.toLower();
}

QStringList normalizeCodeSet(const QSet<QString> &codes)
{
    // The list follows the set's unspecified order and may hold repeats, since "AB1" and "ab1" are
    // distinct in the set but normalise alike.
    QStringList list;
    list.reserve(codes.size());
    for (const QString &code : codes)
        list.append(normalizeCode(code));
    return list;
}
