#pragma once

#include <QString>
#include <QStringList>

// Text handling shared by the whole program. Texts are counted, cut and
// compared as user-perceived characters (extended grapheme clusters), and two
// texts are equal when they are canonically equivalent.
namespace text {

// Unicode whitespace and newlines removed at both ends (categories Zs, Zl, Zp,
// U+0009 to U+000D and U+0085).
QString trimmed(const QString &s);

// Only line breaks (U+000A to U+000D, U+0085, U+2028, U+2029) removed at both ends.
QString trimmedNewlines(const QString &s);

// The grapheme clusters of a text, in order.
QStringList graphemes(const QString &s);

// Number of grapheme clusters.
qsizetype characterCount(const QString &s);

// The first n grapheme clusters (the whole text when it is shorter; empty for n <= 0).
QString stringPrefix(const QString &s, qsizetype n);

// Canonical equivalence (both sides in NFC).
bool canonicallyEqual(const QString &a, const QString &b);

// The NFC form, used where canonically equivalent texts must hash alike.
QString canonical(const QString &s);

} // namespace text
