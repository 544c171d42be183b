#pragma once

#include "matching/name_signature.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Fast forms of the name comparisons used by the matching engine. Every score
// computed here is bit for bit the value the plain functions give; what is
// saved is the work on pairs that cannot reach the score a caller needs.
namespace similarity {

// A text of the normalised alphabet (a to z, 0 to 9 and the blank) kept as
// bytes with its letter counts. A text holding anything else is "not plain"
// and compared with the general edit distance.
inline constexpr size_t kNarrowCounts = 48;

struct PlainText {
    std::string bytes;
    std::array<std::uint16_t, 37> counts{};
    // The same counts as bytes, padded with zeros, when none is above 255
    // (then `narrow`, never for a text that is not plain): the count bound
    // of two such texts is a few vector instructions.
    std::array<std::uint8_t, kNarrowCounts> narrowCounts{};
    bool narrow = true;
    bool plain = true;
    QString original;

    static PlainText from(const QString &text);
    int length() const { return int(bytes.size()); }
};

// The first side of many comparisons, prepared once.
struct Pattern {
    PlainText text;
    std::array<std::uint64_t, 37> equal{};
    bool bitParallel = false;

    static Pattern from(const QString &text);
};

// Edit distance between the two texts when it is at most limit; otherwise some
// value above limit.
int distanceAtMost(const Pattern &a, const PlainText &b, int limit);

// Lower bound of the edit distance from the letter counts.
int countBound(const PlainText &a, const PlainText &b);
// The same from the narrow counts (kNarrowCounts bytes each) of two plain
// texts of lengths la and lb.
int narrowCountBound(const std::uint8_t *a, const std::uint8_t *b, int la, int lb);

// Interned significant tokens. Any thread may intern: the table is split in
// shards, each under its own lock. Ids are only ever compared for equality,
// so the order in which threads intern does not change any result.
// Each thread also keeps the ids it has asked for (the same few material
// and colour words come back in nearly every name), so that the shards'
// locks are taken only for tokens new to the thread.
class TokenDictionary {
public:
    TokenDictionary();
    int id(const QString &token);

private:
    int sharedID(const QString &token);

    static constexpr size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        QHash<QString, int> ids;
    };
    std::array<Shard, kShards> m_shards;
    std::atomic<int> m_next{0};
    // Tells this dictionary's entries in the threads' own tables from
    // those of an earlier one.
    std::uint64_t m_generation = 0;
};

struct CompactSignature {
    std::vector<int> tokens; // sorted token ids
    std::uint32_t materials = 0;
    std::uint32_t colors = 0;
    std::vector<qint64> diameters; // sorted
    std::vector<qint64> weights;   // sorted
    PlainText name;
};

CompactSignature compact(const ProductNameSignature &signature, TokenDictionary &dictionary);
CompactSignature compact(const ProductNameParts &parts, TokenDictionary &dictionary);

struct CompactPattern {
    CompactSignature signature;
    Pattern name;
};

CompactPattern compactPattern(const ProductNameSignature &signature, TokenDictionary &dictionary);
CompactPattern compactPattern(const ProductNameParts &parts, TokenDictionary &dictionary);

bool compatible(const CompactSignature &a, const CompactSignature &b);

// signatureSimilarity(a, b) when it is at least need (above need when strict);
// nothing otherwise. need must be above 0.
std::optional<double> similarityReaching(const CompactPattern &a, const CompactSignature &b, double need, bool strict);

// What the pair loop reads first of a signature, packed in 32 bytes so that
// a block of them stays in cache: the attribute masks, one-bit-per-value
// summaries of the diameters, weights and tokens (two sets whose summaries
// share no bit share no value), the token count and where the tokens lie in
// the table's one token array, and the name's length (0xFFFF when the name
// is outside the normalised alphabet or too long: the general path then).
struct PackedSignature {
    static constexpr std::uint32_t kSeveral = 0xFFFFFFFFu;

    std::uint64_t tokenBits = 0;
    std::uint32_t materials = 0;
    std::uint32_t colors = 0;
    std::uint32_t tokenOffset = 0;
    std::uint16_t tokenCount = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t diameterBits = 0;
    std::uint16_t weightBits = 0;
    // Every token sets a bit of its own in tokenBits: the shared tokens are
    // then at most the shared bits.
    bool distinctTokenBits = false;
    // The name's letter counts are in the table's narrow counts.
    bool narrowName = false;
    // The one diameter or weight when there is exactly one below kSeveral;
    // kSeveral otherwise (then the full signature holds the values).
    std::uint32_t diameter = kSeveral;
    std::uint32_t weight = kSeveral;
};

// False when the attributes alone make the two signatures incompatible,
// without reaching for the full signatures; true when they may be
// compatible (the full check then decides).
inline bool mayBeCompatible(const PackedSignature &a, const PackedSignature &b)
{
    // Without branches: this runs on nearly every pair.
    const auto clash = [](std::uint32_t x, std::uint32_t y) { return (x != 0) & (y != 0) & ((x & y) == 0); };
    const auto valuesClash = [](std::uint16_t xBits, std::uint16_t yBits, std::uint32_t x, std::uint32_t y) {
        const bool both = (xBits != 0) & (yBits != 0);
        const bool singlesDiffer = (x != PackedSignature::kSeveral) & (y != PackedSignature::kSeveral) & (x != y);
        return both & (((xBits & yBits) == 0) | singlesDiffer);
    };
    const bool incompatible = clash(a.materials, b.materials) | clash(a.colors, b.colors)
        | valuesClash(a.diameterBits, b.diameterBits, a.diameter, b.diameter)
        | valuesClash(a.weightBits, b.weightBits, a.weight, b.weight) | (a.tokenCount == 0) | (b.tokenCount == 0);
    return !incompatible;
}

// False when the pair certainly stays below need (at or below it when
// strict) whatever the full comparison finds: the token terms at their
// best (every token of the smaller side shared, none when no summary bit is
// shared) and the edit term at its best (the length difference alone).
inline bool mayReach(const PackedSignature &a, const PackedSignature &b, double need, bool strict)
{
    constexpr std::uint16_t general = 0xFFFF;
    if (a.nameLength == general || b.nameLength == general || a.tokenCount == general || b.tokenCount == general)
        return true;
    const double sizeA = double(a.tokenCount);
    const double sizeB = double(b.tokenCount);
    const std::uint64_t shared = a.tokenBits & b.tokenBits;
    int most = std::min(a.tokenCount, b.tokenCount);
    if (a.distinctTokenBits || b.distinctTokenBits) {
        int bits = 0; // few bits are set: one step each
        for (std::uint64_t rest = shared; rest != 0 && bits < most; rest &= rest - 1)
            ++bits;
        most = bits;
    }
    const double n = shared ? double(most) : 0.0;
    const double coverage = n / sizeA;
    const double dice = (2.0 * n) / (sizeA + sizeB);
    const int la = a.nameLength;
    const int lb = b.nameLength;
    const double longest = double(std::max(la, lb));
    const double lengthEdit = 1.0 - double(std::abs(la - lb)) / longest;
    const double best = std::max({coverage, dice, lengthEdit});
    return strict ? best > need : best >= need;
}

// Many signatures side by side: the packed records in one array, the token
// ids of all of them in another, the full signatures for the rare pairs that
// need more.
class SignatureTable {
public:
    // The table of signatures[order[0]], signatures[order[1]], and so on;
    // the signatures are kept where they are, not moved one by one.
    void assign(std::vector<CompactSignature> signatures, const std::vector<int> &order);
    const PackedSignature &packed(size_t i) const { return m_packed[i]; }
    const CompactSignature &full(size_t i) const { return m_full[size_t(m_fullAt[i])]; }
    // The name's narrow letter counts (valid when its name is narrow).
    const std::uint8_t *counts(size_t i) const { return m_counts.data() + i * kNarrowCounts; }
    const int *tokens(size_t i) const { return m_tokens.data() + m_packed[i].tokenOffset; }

    static PackedSignature pack(const CompactSignature &signature, std::uint32_t tokenOffset);

private:
    std::vector<PackedSignature> m_packed;
    std::vector<int> m_tokens;
    std::vector<CompactSignature> m_full;
    std::vector<int> m_fullAt; // where each record's full signature is in m_full
    std::vector<std::uint8_t> m_counts;
};

// Signatures ordered by their attributes (materials, colours, diameters,
// weights), so that a search reads only those compatible with its own: the
// signatures stating the same attributes lie side by side, in ascending
// index, under a four-level tree of the attribute values met. Signatures
// without tokens (never similar to anything) are left out.
class AttributeIndex {
public:
    AttributeIndex() = default;
    explicit AttributeIndex(const std::vector<CompactSignature> &signatures);

    // The signatures' indices in index order.
    const std::vector<int> &order() const { return m_order; }

    // Calls visit(begin, end, same) for each run [begin, end) of positions
    // in order() whose attributes are all compatible with a's (either side
    // states none, or both share a value); the signatures of one run share
    // their attributes and are in ascending index; same tells the run whose
    // attributes are exactly a's.
    template <typename Visit>
    void forEachCompatible(const CompactSignature &a, Visit &&visit) const;

private:
    // A value met at one level: a mask (materials, colours) or a sorted set
    // (diameters, weights, in m_values), and the range of its children at
    // the next level (at the last level, the range of positions).
    struct Node {
        std::uint32_t mask = 0;
        std::uint32_t valuesBegin = 0;
        std::uint32_t valuesEnd = 0;
        std::uint32_t childBegin = 0;
        std::uint32_t childEnd = 0;
    };
    static bool masksMeet(std::uint32_t a, std::uint32_t b) { return a == 0 || b == 0 || (a & b) != 0; }
    bool valuesMeet(const std::vector<qint64> &a, const Node &node) const;
    bool valuesEqual(const std::vector<qint64> &a, const Node &node) const
    {
        return std::equal(a.begin(), a.end(), m_values.begin() + node.valuesBegin, m_values.begin() + node.valuesEnd);
    }

    std::array<std::vector<Node>, 4> m_levels;
    std::vector<qint64> m_values;
    std::vector<int> m_order;
};

template <typename Visit>
void AttributeIndex::forEachCompatible(const CompactSignature &a, Visit &&visit) const
{
    for (const Node &material : m_levels[0]) {
        if (!masksMeet(a.materials, material.mask))
            continue;
        const bool sameMaterials = a.materials == material.mask;
        for (std::uint32_t c = material.childBegin; c < material.childEnd; ++c) {
            const Node &colour = m_levels[1][c];
            if (!masksMeet(a.colors, colour.mask))
                continue;
            const bool sameColours = sameMaterials && a.colors == colour.mask;
            for (std::uint32_t d = colour.childBegin; d < colour.childEnd; ++d) {
                const Node &diameter = m_levels[2][d];
                if (!valuesMeet(a.diameters, diameter))
                    continue;
                const bool sameDiameters = sameColours && valuesEqual(a.diameters, diameter);
                for (std::uint32_t w = diameter.childBegin; w < diameter.childEnd; ++w) {
                    const Node &weight = m_levels[3][w];
                    if (valuesMeet(a.weights, weight))
                        visit(int(weight.childBegin), int(weight.childEnd),
                              sameDiameters && valuesEqual(a.weights, weight));
                }
            }
        }
    }
}

// similarityReaching(a, table.full(i), need, strict), reading the packed
// record first; aPacked is SignatureTable::pack of a's signature.
std::optional<double> similarityReaching(const CompactPattern &a, const PackedSignature &aPacked,
                                         const SignatureTable &table, size_t i, double need, bool strict);

// 1 - d / m of two names (m the longer length) when it is at least need
// (above need when strict); nothing otherwise. a must not be empty.
std::optional<double> nameScoreReaching(const Pattern &a, const PlainText &b, double need, bool strict);

} // namespace similarity
