#pragma once

#include "matching/name_signature.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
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
struct PlainText {
    std::string bytes;
    std::array<std::uint16_t, 37> counts {};
    bool plain = true;
    QString original;

    static PlainText from(const QString &text);
    int length() const { return int(bytes.size()); }
};

// The first side of many comparisons, prepared once.
struct Pattern {
    PlainText text;
    std::array<std::uint64_t, 37> equal {};
    bool bitParallel = false;

    static Pattern from(const QString &text);
};

// Edit distance between the two texts when it is at most limit; otherwise some
// value above limit.
int distanceAtMost(const Pattern &a, const PlainText &b, int limit);

// Lower bound of the edit distance from the letter counts.
int countBound(const PlainText &a, const PlainText &b);

// Interned significant tokens.
class TokenDictionary {
public:
    int id(const QString &token);

private:
    QHash<QString, int> m_ids;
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

struct CompactPattern {
    CompactSignature signature;
    Pattern name;
};

CompactPattern compactPattern(const ProductNameSignature &signature, TokenDictionary &dictionary);

bool compatible(const CompactSignature &a, const CompactSignature &b);

// signatureSimilarity(a, b) when it is at least need (above need when strict);
// nothing otherwise. need must be above 0.
std::optional<double> similarityReaching(const CompactPattern &a, const CompactSignature &b, double need, bool strict);

// 1 - d / m of two names (m the longer length) when it is above need; nothing
// otherwise. a must not be empty.
std::optional<double> nameScoreAbove(const Pattern &a, const PlainText &b, double need);

} // namespace similarity
