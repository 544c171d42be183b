/*
 * Scores how alike two product names are, from their shared tokens and their edit distance, and
 * answers only when the score reaches a wanted minimum. Names are first turned into compact
 * signatures: token numbers, attribute masks, sorted values and letter counts. Both sides must use
 * the same TokenDictionary, or their token numbers cannot be compared. AttributeIndex groups the
 * signatures by attributes and SignatureTable lays out small records in that order, so that a
 * search can pass over whole groups. The scoring functions go from cheap upper bounds to the exact
 * distance and stop once the result is settled.
 */
#include "matching/similarity_kernel.h"

#include "records/helpers.h"
#include "records/text.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace similarity {

namespace {

// Numbers the 37 letters of the normalised alphabet, as places in the count and pattern tables:
// 'c' gives 2, '3' gives 29, a space 36. The -1 for other characters is what makes a text not
// plain.
int letterIndex(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - u'a';
    if (c >= u'0' && c <= u'9')
        return 26 + (c - u'0');
    if (c == u' ')
        return 36;
    return -1;
}

int letterIndexOfByte(char c)
{
    return letterIndex(char16_t(static_cast<unsigned char>(c)));
}

// Each token must be a word of the table: an unknown one would get rank 0 and so the first word's
// bit. A rank must stay below 32 to fit the mask.
template <typename Tokens>
std::uint32_t maskOf(const Tokens &tokens, const QSet<QString> &table)
{
    // The tables are small and fixed: the bit of a word is its rank in the
    // sorted table, the same for every signature.
    static const QHash<const QSet<QString> *, QHash<QString, int>> ranks = [] {
        // Keyed by the address of the table, so maskOf must be given one of these two very
        // objects, not a copy; the lookup below does not check for a miss.
        QHash<const QSet<QString> *, QHash<QString, int>> all;
        for (const QSet<QString> *t : {&signatureMaterialWords(), &signatureColorWords()}) {
            QStringList words(t->cbegin(), t->cend());
            words.sort();
            QHash<QString, int> rank;
            for (int i = 0; i < words.size(); ++i)
                rank.insert(words.at(i), i);
            all.insert(t, rank);
        }
        return all;
    }();
    const QHash<QString, int> &rank = *ranks.constFind(&table);
    std::uint32_t mask = 0;
    for (const QString &token : tokens)
        mask |= std::uint32_t(1) << rank.value(token);
    return mask;
}

std::vector<qint64> sortedValues(const QSet<qint64> &set)
{
    // A QSet has no fixed order; disjoint and the comparisons of AttributeIndex need ascending
    // values.
    std::vector<qint64> values(set.cbegin(), set.cend());
    std::sort(values.begin(), values.end());
    return values;
}

// Two sorted ranges share no value.
bool disjoint(const qint64 *i, const qint64 *iEnd, const qint64 *j, const qint64 *jEnd)
{
    // The smaller value is passed over, since the other range holds only larger ones from there
    // on. With {6, 10} and {8, 10}, 6 goes, then 8, and the two 10s meet.
    while (i != iEnd && j != jEnd) {
        if (*i == *j)
            return false;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return true;
}

bool disjoint(const std::vector<qint64> &a, const std::vector<qint64> &b)
{
    return disjoint(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

int commonCount(const std::vector<int> &a, const std::vector<int> &b)
{
    // Both lists must be ascending. Equal entries are paired one to one, so {3, 3, 5} and {3, 5}
    // have 2 in common.
    int n = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) {
            ++n;
            ++i;
            ++j;
        } else if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return n;
}

// Myers' bit-vector algorithm, pattern of at most 64 letters.
int bitParallelDistance(const Pattern &a, const PlainText &b)
{
    // An empty pattern returns here, as the shift for the high bit needs at least one letter.
    const int m = a.text.length();
    if (m == 0)
        return b.length();
    const std::uint64_t high = std::uint64_t(1) << (m - 1);
    // One bit per pattern letter: pv marks the rows where the distance grows by one from the row
    // above, mv those where it drops by one. The first column is 0, 1, 2 up to m, hence all ones
    // and a score of m.
    std::uint64_t pv = ~std::uint64_t(0);
    std::uint64_t mv = 0;
    int score = m;
    for (char ch : b.bytes) {
        // The index cannot be -1: distanceAtMost comes here only with two plain texts.
        const std::uint64_t eq = a.equal[size_t(letterIndexOfByte(ch))];
        const std::uint64_t xv = eq | mv;
        const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
        std::uint64_t ph = mv | ~(xh | pv);
        std::uint64_t mh = pv & xh;
        // Only the last row matters for the result, so the score follows the change at its bit.
        // For "ab" against "ac" it starts at 2, falls to 1 after the a and stays at 1 after the c.
        if (ph & high)
            ++score;
        else if (mh & high)
            --score;
        // The 1 shifted in stands for the top row, which grows by one with each letter of b.
        // Without it the start of b could be skipped at no cost.
        ph = (ph << 1) | 1;
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
    }
    return score;
}

// Dynamic programming restricted to the diagonal band of width limit.
int bandedDistance(const std::string &a, const std::string &b, int limit)
{
    const int la = int(a.size());
    const int lb = int(b.size());
    // Each letter of length difference costs an edit. The value limit + 1 means "more than limit"
    // here, not an exact distance.
    if (std::abs(la - lb) > limit)
        return limit + 1;
    const int far = limit + 1;
    // Kept per thread to spare an allocation for each pair; both rows are refilled before use, so
    // nothing carries over from the last call.
    thread_local std::vector<int> previous;
    thread_local std::vector<int> current;
    previous.assign(size_t(lb + 1), far);
    current.assign(size_t(lb + 1), far);
    for (int j = 0; j <= std::min(lb, limit); ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= la; ++i) {
        // A cell further than limit from the diagonal has a distance above limit, so it is not
        // computed. With a limit of 2, row 5 covers columns 3 to 7.
        const int lo = std::max(1, i - limit);
        const int hi = std::min(lb, i + limit);
        current[0] = i <= limit ? i : far;
        // The rows are swapped and reused, so the cell left of the band may hold an older row's
        // value, and the first step of the loop reads it.
        if (lo > 1)
            current[size_t(lo - 1)] = far;
        int rowBest = current[0];
        for (int j = lo; j <= hi; ++j) {
            int v = previous[size_t(j - 1)] + (a[size_t(i - 1)] == b[size_t(j - 1)] ? 0 : 1);
            v = std::min(v, previous[size_t(j)] + 1);
            v = std::min(v, current[size_t(j - 1)] + 1);
            v = std::min(v, far);
            current[size_t(j)] = v;
            rowBest = std::min(rowBest, v);
        }
        // The band moves one column right in the next row, which then reads this cell as the one
        // above it.
        if (hi < lb)
            current[size_t(hi + 1)] = far;
        // The smallest value of a row never falls from one row to the next, so the final distance
        // is above the limit too.
        if (rowBest > limit)
            return far;
        std::swap(previous, current);
    }
    return std::min(previous[size_t(lb)], far);
}

} // namespace

PlainText PlainText::from(const QString &textIn)
{
    PlainText t;
    t.original = textIn;
    t.bytes.reserve(size_t(textIn.size()));
    for (QChar c : textIn) {
        const int index = letterIndex(c.unicode());
        // One foreign character makes the whole text not plain. The partial bytes and counts are
        // dropped, and the scoring works from the original text instead.
        if (index < 0) {
            t.plain = false;
            t.narrow = false;
            t.bytes.clear();
            t.counts = {};
            return t;
        }
        t.bytes.push_back(char(c.unicode()));
        ++t.counts[size_t(index)];
    }
    // Byte-sized copies of the counts, for narrowCountBound. A count above 255 is clipped and
    // clears narrow, and the callers here then use the full counts.
    for (size_t i = 0; i < t.counts.size(); ++i) {
        t.narrow = t.narrow && t.counts[i] <= 0xFF;
        t.narrowCounts[i] = std::uint8_t(std::min<std::uint16_t>(t.counts[i], 0xFF));
    }
    return t;
}

Pattern Pattern::from(const QString &textIn)
{
    Pattern p;
    p.text = PlainText::from(textIn);
    // One 64-bit word per letter of the alphabet, with bit i set where the text has that letter at
    // place i: "aba" sets bits 0 and 2 for a and bit 1 for b. Longer texts do not fit and go to
    // the banded distance.
    if (p.text.plain && p.text.length() <= 64) {
        p.bitParallel = true;
        for (int i = 0; i < p.text.length(); ++i)
            p.equal[size_t(letterIndexOfByte(p.text.bytes[size_t(i)]))] |= std::uint64_t(1) << i;
    }
    return p;
}

// A lower bound of the edit distance; both sides must have exact byte counts. "abc" and "abde"
// differ by one c, one d and one e: the sum is 3, the lengths differ by 1, and the bound is (3 +
// 1) / 2 = 2.
int narrowCountBound(const std::uint8_t *a, const std::uint8_t *b, int la, int lb)
{
    // The letters one text has more of (more) and fewer of (less): their
    // difference is that of the lengths, their sum that of the absolute
    // count differences, so max(more, less) = (sum + |la - lb|) / 2.
    int sum = 0;
#if defined(__SSE2__)
    __m128i total = _mm_setzero_si128();
    // Three unaligned loads of 16 bytes read 48 from each side, so both arrays must be that long,
    // beyond the 37 counts in use.
    for (int k = 0; k < 3; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 16 * k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 16 * k));
        total = _mm_add_epi64(total, _mm_sad_epu8(x, y));
    }
    // The byte differences are summed separately for each 8-byte half of the register; the two
    // halves are added here.
    sum = _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total));
#else
    for (size_t i = 0; i < kNarrowCounts; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
#endif
    return (sum + std::abs(la - lb)) / 2;
}

// A substitution mends one surplus letter and one missing letter, an insertion or deletion just
// one, so the distance is at least the larger of the two totals. A text that is not plain has no
// counts, and 0 rules nothing out.
int countBound(const PlainText &a, const PlainText &b)
{
    if (!a.plain || !b.plain)
        return 0;
    if (a.narrow && b.narrow)
        return narrowCountBound(a.narrowCounts.data(), b.narrowCounts.data(), a.length(), b.length());
    int more = 0;
    int less = 0;
    for (size_t i = 0; i < a.counts.size(); ++i) {
        const int d = int(a.counts[i]) - int(b.counts[i]);
        if (d > 0)
            more += d;
        else
            less -= d;
    }
    return std::max(more, less);
}

// A result up to limit is the exact distance. Above it, only the fact of being above counts: the
// banded path returns limit + 1 where the bit-parallel one returns the true distance. Callers must
// compare with limit first.
int distanceAtMost(const Pattern &a, const PlainText &b, int limit)
{
    if (!a.text.plain || !b.plain)
        return int(levenshteinDistance(a.text.original, b.original));
    if (a.bitParallel)
        return bitParallelDistance(a, b);
    return bandedDistance(a.text.bytes, b.bytes, limit);
}

TokenDictionary::TokenDictionary()
{
    // Numbers start at 1, so a thread's fresh cache, at 0, matches no dictionary. A dictionary
    // built where an earlier one stood still has its own number, and old cached ids are not taken
    // for its own.
    static std::atomic<std::uint64_t> generations{0};
    m_generation = generations.fetch_add(1) + 1;
}

// Looks in a cache of the calling thread first, without a lock, and asks the shared shards only
// for a token new to the thread.
int TokenDictionary::id(const QString &token)
{
    struct Known {
        std::uint64_t generation = 0;
        QHash<QString, int> ids;
    };
    thread_local Known known;
    // A thread caches one dictionary at a time; changing to another empties the cache, which costs
    // time but not correctness.
    if (known.generation != m_generation) {
        known.generation = m_generation;
        known.ids.clear();
    }
    const auto it = known.ids.constFind(token);
    if (it != known.ids.constEnd())
        return it.value();
    const int found = sharedID(token);
    known.ids.insert(token, found);
    return found;
}

int TokenDictionary::sharedID(const QString &token)
{
    // A token goes to the same shard each time, and its mutex covers both the search and the
    // insertion, so two threads cannot number it twice. The counter is common to the shards, so
    // two tokens never share a number. Which number a token gets depends on thread timing; only
    // equality has a meaning.
    Shard &shard = m_shards[qHash(token) % kShards];
    std::lock_guard lock(shard.mutex);
    const auto it = shard.ids.constFind(token);
    if (it != shard.ids.constEnd())
        return it.value();
    const int next = m_next.fetch_add(1);
    shard.ids.insert(token, next);
    return next;
}

CompactSignature compact(const ProductNameSignature &signature, TokenDictionary &dictionary)
{
    CompactSignature c;
    c.tokens.reserve(size_t(signature.significantTokens.size()));
    for (const QString &token : signature.significantTokens)
        c.tokens.push_back(dictionary.id(token));
    // Ascending by number, as the merge in commonCount needs; the order of the words is lost.
    std::sort(c.tokens.begin(), c.tokens.end());
    c.materials = maskOf(signature.materialTokens, signatureMaterialWords());
    c.colors = maskOf(signature.colorTokens, signatureColorWords());
    c.diameters = sortedValues(signature.diametersMM);
    c.weights = sortedValues(signature.weightsGrams);
    c.name = PlainText::from(signature.normalizedName);
    return c;
}

CompactSignature compact(const ProductNameParts &parts, TokenDictionary &dictionary)
{
    CompactSignature c;
    c.tokens.reserve(size_t(parts.significantTokens.size()));
    for (const QString &token : parts.significantTokens)
        c.tokens.push_back(dictionary.id(token));
    std::sort(c.tokens.begin(), c.tokens.end());
    c.materials = maskOf(parts.materialTokens, signatureMaterialWords());
    c.colors = maskOf(parts.colorTokens, signatureColorWords());
    // Taken over as they are, unlike the sets of the other overload: the parts must already hold
    // ascending values.
    c.diameters = parts.diametersMM;
    c.weights = parts.weightsGrams;
    c.name = PlainText::from(parts.normalizedName);
    return c;
}

CompactPattern compactPattern(const ProductNameParts &parts, TokenDictionary &dictionary)
{
    CompactPattern p;
    p.signature = compact(parts, dictionary);
    // The letter masks are built once here, then serve each comparison of this name with another.
    p.name = Pattern::from(parts.normalizedName);
    return p;
}

CompactPattern compactPattern(const ProductNameSignature &signature, TokenDictionary &dictionary)
{
    CompactPattern p;
    p.signature = compact(signature, dictionary);
    p.name = Pattern::from(signature.normalizedName);
    return p;
}

// An attribute that one side does not state rules nothing out; stated on both sides, it must have
// something in common. Masks 011 and 100 clash, 011 and 010 do not, and 0 goes with both.
bool compatible(const CompactSignature &a, const CompactSignature &b)
{
    if (a.materials && b.materials && !(a.materials & b.materials))
        return false;
    if (a.colors && b.colors && !(a.colors & b.colors))
        return false;
    if (!a.diameters.empty() && !b.diameters.empty() && disjoint(a.diameters, b.diameters))
        return false;
    if (!a.weights.empty() && !b.weights.empty() && disjoint(a.weights, b.weights))
        return false;
    return true;
}

namespace {

// The score of two names of the normalised alphabet (lengths la and lb)
// whose token sets share n of sizeA and sizeB tokens, when it reaches need;
// the cheap bounds first, the edit distance last and only when it decides.
template <typename CountBound>
std::optional<double> scoreOfPlainNames(const Pattern &a, const PlainText &b, int la, int lb, double n, double sizeA,
                                        double sizeB, double need, bool strict, const CountBound &countBoundOf)
{
    // With strict the score must beat need; otherwise equalling it is enough.
    const auto reaches = [need, strict](double x) { return strict ? x > need : x >= need; };
    // Coverage is relative to the first name, so swapping the names can change the score. With 2
    // shared tokens out of 2 and 5, coverage is 1 and dice 4/7.
    const double coverage = n / sizeA;
    const double dice = (2.0 * n) / (sizeA + sizeB);
    const double tokenScore = std::max(coverage, dice);
    const double longest = double(std::max(la, lb));
    // The best the edit term can be, given the lengths: 20 and 15 letters allow at most 0.75.
    const double lengthEdit = 1.0 - double(std::abs(la - lb)) / longest;
    if (!reaches(std::max(tokenScore, lengthEdit)))
        return std::nullopt;
    // The edit term cannot pass the token score, which is then the final score; the test above has
    // shown that it reaches need.
    if (lengthEdit <= tokenScore)
        return tokenScore;
    // A tighter ceiling of the edit term, computed only when the lengths have not settled the
    // matter.
    const double countEdit = 1.0 - double(countBoundOf()) / longest;
    if (!reaches(std::max(tokenScore, countEdit)))
        return std::nullopt;
    if (countEdit <= tokenScore)
        return tokenScore;
    // A distance above limit gives an edit term below need and below the
    // token score's reach: only smaller distances need an exact value.
    const int limit = int((1.0 - need) * longest) + 1;
    // For need 0.75 and 20 letters the limit is 5 + 1 = 6. Distance 5 scores exactly 0.75, and the
    // spare 1 guards against a product rounded just below a whole number.
    const int d = distanceAtMost(a, b, limit);
    if (d > limit)
        return reaches(tokenScore) ? std::optional<double>(tokenScore) : std::nullopt;
    const double edit = 1.0 - double(d) / longest;
    const double score = std::max({coverage, dice, edit});
    return reaches(score) ? std::optional<double>(score) : std::nullopt;
}

} // namespace

std::optional<double> similarityReaching(const CompactPattern &pa, const CompactSignature &b, double need, bool strict)
{
    const CompactSignature &a = pa.signature;
    const auto reaches = [need, strict](double x) { return strict ? x > need : x >= need; };
    // A name without tokens gets no score, however alike the letters; this also keeps the
    // divisions by sizeA away from zero.
    if (a.tokens.empty() || b.tokens.empty())
        return std::nullopt;
    if (!compatible(a, b))
        return std::nullopt;
    const double n = double(commonCount(a.tokens, b.tokens));
    const double sizeA = double(a.tokens.size());
    const double sizeB = double(b.tokens.size());
    const int la = pa.name.text.plain ? pa.name.text.length() : int(text::characterCount(pa.name.text.original));
    const int lb = b.name.plain ? b.name.length() : int(text::characterCount(b.name.original));
    if (!pa.name.text.plain || !b.name.plain) {
        // Outside the normalised alphabet: the general measure, no shortcut.
        const double coverage = n / sizeA;
        const double dice = (2.0 * n) / (sizeA + sizeB);
        const double longest = double(std::max(la, lb));
        const double edit = 1.0 - double(levenshteinDistance(pa.name.text.original, b.name.original)) / longest;
        const double score = std::max({coverage, dice, edit});
        return reaches(score) ? std::optional<double>(score) : std::nullopt;
    }
    return scoreOfPlainNames(pa.name, b.name, la, lb, n, sizeA, sizeB, need, strict,
                             [&] { return countBound(pa.name.text, b.name); });
}

namespace {

// The multiplication carries differences of the low bits into the high ones, which the callers
// keep: a shift by 58 leaves 0 to 63, one by 60 leaves 0 to 15.
std::uint64_t spread(std::uint64_t value)
{
    return value * 0x9E3779B97F4A7C15ull;
}

// Equal values set the same bit, so two summaries without a common bit prove the sets disjoint. A
// common bit proves nothing, and 0 means an empty set.
std::uint16_t valueBits(const std::vector<qint64> &values)
{
    std::uint16_t bits = 0;
    for (qint64 v : values)
        bits |= std::uint16_t(1u << (spread(std::uint64_t(v)) >> 60));
    return bits;
}

int commonCount(const int *a, int na, const int *b, int nb)
{
    int n = 0;
    int i = 0;
    int j = 0;
    while (i < na && j < nb) {
        if (a[i] == b[j]) {
            ++n;
            ++i;
            ++j;
        } else if (a[i] < b[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return n;
}

// Stands in nameLength for a name that is not plain or whose length does not fit below it.
constexpr std::uint16_t kGeneralName = 0xFFFF;

} // namespace

void SignatureTable::assign(std::vector<CompactSignature> signatures, const std::vector<int> &order)
{
    // The full signatures keep their original indices, while the packed records and counts follow
    // order. A position in this table is therefore a place in order, and m_fullAt leads back to
    // the signature. Signatures absent from order get no packed record.
    m_full = std::move(signatures);
    m_fullAt = order;
    m_packed.clear();
    m_tokens.clear();
    m_counts.clear();
    m_packed.reserve(order.size());
    m_counts.reserve(order.size() * kNarrowCounts);
    m_tokens.reserve(order.size() * 4);
    for (int i : order) {
        const CompactSignature &signature = m_full[size_t(i)];
        m_counts.insert(m_counts.end(), signature.name.narrowCounts.begin(), signature.name.narrowCounts.end());
        // Packed before its tokens are appended, so that the current size of m_tokens is the
        // offset of its first token.
        m_packed.push_back(pack(signature, std::uint32_t(m_tokens.size())));
        m_tokens.insert(m_tokens.end(), signature.tokens.begin(), signature.tokens.end());
    }
}

PackedSignature SignatureTable::pack(const CompactSignature &signature, std::uint32_t tokenOffset)
{
    PackedSignature p;
    for (int token : signature.tokens)
        p.tokenBits |= std::uint64_t(1) << (spread(std::uint64_t(token)) >> 58);
    p.materials = signature.materials;
    p.colors = signature.colors;
    p.tokenOffset = tokenOffset;
    p.tokenCount = std::uint16_t(std::min<size_t>(signature.tokens.size(), 0xFFFF));
    // True when no two tokens fell on the same bit: three tokens that set only two bits give
    // false.
    p.distinctTokenBits = std::popcount(p.tokenBits) == int(signature.tokens.size());
    p.narrowName = signature.name.narrow;
    p.nameLength = signature.name.plain && signature.name.length() < kGeneralName
        ? std::uint16_t(signature.name.length())
        : kGeneralName;
    p.diameterBits = valueBits(signature.diameters);
    p.weightBits = valueBits(signature.weights);
    // A single value that fits is kept exactly. An empty list also gives kSeveral, and is told
    // apart by its bits being 0.
    const auto single = [](const std::vector<qint64> &values) {
        return values.size() == 1 && values.front() >= 0 && values.front() < qint64(PackedSignature::kSeveral)
            ? std::uint32_t(values.front())
            : PackedSignature::kSeveral;
    };
    p.diameter = single(signature.diameters);
    p.weight = single(signature.weights);
    return p;
}

std::optional<double> similarityReaching(const CompactPattern &pa, const PackedSignature &ap,
                                         const SignatureTable &table, size_t index, double need, bool strict)
{
    // Here ap must be packed from pa.signature, and index is a position in the table's order, not
    // in the original list.
    const PackedSignature &bp = table.packed(index);
    if (!mayBeCompatible(ap, bp))
        return std::nullopt;
    // Sets of several values that share a summary bit: the values decide.
    if (ap.diameterBits && bp.diameterBits
        && (ap.diameter == PackedSignature::kSeveral || bp.diameter == PackedSignature::kSeveral)
        && disjoint(pa.signature.diameters, table.full(index).diameters))
        return std::nullopt;
    if (ap.weightBits && bp.weightBits
        && (ap.weight == PackedSignature::kSeveral || bp.weight == PackedSignature::kSeveral)
        && disjoint(pa.signature.weights, table.full(index).weights))
        return std::nullopt;
    // Names outside the normalised alphabet (and huge token lists) take the general path.
    if (ap.nameLength == kGeneralName || bp.nameLength == kGeneralName || ap.tokenCount == 0xFFFF
        || bp.tokenCount == 0xFFFF)
        return similarityReaching(pa, table.full(index), need, strict);

    // Without a common bit no token is shared, and the token lists need not be read.
    const double n = (ap.tokenBits & bp.tokenBits)
        ? double(commonCount(pa.signature.tokens.data(), int(pa.signature.tokens.size()), table.tokens(index),
                             int(bp.tokenCount)))
        : 0.0;
    // Neither count may be zero: AttributeIndex leaves out signatures without tokens, and
    // findProductMatches skips such shop names.
    const double sizeA = double(ap.tokenCount);
    const double sizeB = double(bp.tokenCount);

    const PlainText &bName = table.full(index).name;
    return scoreOfPlainNames(pa.name, bName, ap.nameLength, bp.nameLength, n, sizeA, sizeB, need, strict, [&] {
        return pa.name.text.narrow && bp.narrowName
            ? narrowCountBound(pa.name.text.narrowCounts.data(), table.counts(index), ap.nameLength, bp.nameLength)
            : countBound(pa.name.text, bName);
    });
}

AttributeIndex::AttributeIndex(const std::vector<CompactSignature> &signatures)
{
    m_order.reserve(signatures.size());
    // Signatures without tokens can never score, so they get no position.
    for (size_t i = 0; i < signatures.size(); ++i) {
        if (!signatures[i].tokens.empty())
            m_order.push_back(int(i));
    }
    // Level by level: 0 materials, 1 colours, 2 diameters, 3 weights.
    const auto compareAt = [&signatures](int level, int x, int y) {
        // Lists compare value by value, then by length: {6, 8} comes before {6, 10}, and {6}
        // before both.
        const CompactSignature &a = signatures[size_t(x)];
        const CompactSignature &b = signatures[size_t(y)];
        switch (level) {
        case 0:
            return a.materials < b.materials ? -1 : a.materials > b.materials ? 1 : 0;
        case 1:
            return a.colors < b.colors ? -1 : a.colors > b.colors ? 1 : 0;
        case 2:
            return a.diameters < b.diameters ? -1 : a.diameters > b.diameters ? 1 : 0;
        default:
            return a.weights < b.weights ? -1 : a.weights > b.weights ? 1 : 0;
        }
    };
    // Stable: the signatures of one combination stay in ascending index.
    std::stable_sort(m_order.begin(), m_order.end(), [&compareAt](int x, int y) {
        for (int level = 0; level < 4; ++level) {
            if (const int c = compareAt(level, x, y))
                return c < 0;
        }
        return false;
    });

    const auto nodeOf = [&](int level, int x) {
        const CompactSignature &s = signatures[size_t(x)];
        Node node;
        if (level == 0) {
            node.mask = s.materials;
        } else if (level == 1) {
            node.mask = s.colors;
        } else {
            const std::vector<qint64> &values = level == 2 ? s.diameters : s.weights;
            // The values of all nodes lie in one array, and a node keeps just its range; an empty
            // range means the attribute is not stated.
            node.valuesBegin = std::uint32_t(m_values.size());
            m_values.insert(m_values.end(), values.begin(), values.end());
            node.valuesEnd = std::uint32_t(m_values.size());
        }
        return node;
    };
    // A run of positions shares the values of the levels above `level`;
    // its nodes at `level` are added, each with its children below.
    const auto build = [&](auto &self, int level, size_t begin, size_t end) -> void {
        size_t p = begin;
        while (p < end) {
            // The positions are sorted, so equal values are neighbours. Materials 1, 1, 2 give two
            // nodes, for positions 0 to 1 and position 2.
            size_t q = p + 1;
            while (q < end && compareAt(level, m_order[p], m_order[q]) == 0)
                ++q;
            Node node = nodeOf(level, m_order[p]);
            // At the last level the child range counts positions in m_order; higher up it counts
            // nodes of the next level.
            if (level == 3) {
                node.childBegin = std::uint32_t(p);
                node.childEnd = std::uint32_t(q);
                m_levels[3].push_back(node);
            } else {
                // Children first in a list of their own level, so that the
                // range stays contiguous: the node is added before them.
                const size_t at = m_levels[size_t(level)].size();
                m_levels[size_t(level)].push_back(node);
                // The recursion appends this node's children one after another, so the sizes of
                // the next level before and after it bound their range.
                const std::uint32_t childBegin = std::uint32_t(m_levels[size_t(level) + 1].size());
                self(self, level + 1, p, q);
                m_levels[size_t(level)][at].childBegin = childBegin;
                m_levels[size_t(level)][at].childEnd = std::uint32_t(m_levels[size_t(level) + 1].size());
            }
            p = q;
        }
    };
    // The lambda is passed to itself because it cannot name itself. Without positions, no node is
    // added.
    build(build, 0, 0, m_order.size());
}

// The same rule as in compatible, against the values of a whole node: an empty side meets
// anything.
bool AttributeIndex::valuesMeet(const std::vector<qint64> &a, const Node &node) const
{
    if (a.empty() || node.valuesBegin == node.valuesEnd)
        return true;
    return !disjoint(a.data(), a.data() + a.size(), m_values.data() + node.valuesBegin,
                     m_values.data() + node.valuesEnd);
}

// The edit term alone, without tokens or attributes, with the same order of bounds as the full
// score.
std::optional<double> nameScoreReaching(const Pattern &a, const PlainText &b, double need, bool strict)
{
    const auto reaches = [need, strict](double x) { return strict ? x > need : x >= need; };
    if (!a.text.plain || !b.plain) {
        const double longest =
            double(std::max(text::characterCount(a.text.original), text::characterCount(b.original)));
        if (longest == 0)
            return std::nullopt;
        const double score = 1.0 - double(levenshteinDistanceTwoRows(b.original, a.text.original)) / longest;
        return reaches(score) ? std::optional<double>(score) : std::nullopt;
    }
    const int la = a.text.length();
    const int lb = b.length();
    const int m = std::max(la, lb);
    // Two empty names have no score; this also avoids dividing by zero.
    if (m == 0)
        return std::nullopt;
    const double longest = double(m);
    if (!reaches(1.0 - double(std::abs(la - lb)) / longest))
        return std::nullopt;
    if (!reaches(1.0 - double(countBound(a.text, b)) / longest))
        return std::nullopt;
    // For need 0.9 and 30 letters the product comes out just under 3 and is cut to 2; the added 1
    // lets distance 3, which scores 0.9, through. The last test drops a distance within the limit
    // that still scores too low.
    const int limit = int((1.0 - need) * longest) + 1;
    const int d = distanceAtMost(a, b, limit);
    if (d > limit)
        return std::nullopt;
    const double score = 1.0 - double(d) / longest;
    return reaches(score) ? std::optional<double>(score) : std::nullopt;
}

} // namespace similarity
