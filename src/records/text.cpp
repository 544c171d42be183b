/*
 * Trims, cuts, counts and compares text by what a reader sees rather than by UTF-16 code units.
 * Both trims share trimWith and differ in their predicate. Splitting, counting and prefixes go
 * through walkGraphemes, which hands cluster bounds to a callback that can stop the walk.
 * Comparison and hashing rest on NFC, so composed and decomposed accents agree.
 */
#include "records/text.h"

#include <QTextBoundaryFinder>

namespace text {

namespace {

bool isUnicodeSpace(char32_t c)
{
    return QChar::isSpace(c);
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Pred>
QString trimWith(const QString &s, Pred pred)
{
    // The two indexes close in on the text to keep: for "  a " begin stops at 2 and end at 3, so
    // mid(2, 1) gives "a". For blanks alone begin reaches end, and the second loop does not run.
    qsizetype begin = 0;
    qsizetype end = s.size();
    // None of the characters trimmed lies outside the BMP, so code units suffice.
    while (begin < end && pred(s.at(begin).unicode()))
        ++begin;
    while (end > begin && pred(s.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

// Calls visit(begin, end) for each grapheme of s in turn, until it returns
// false. Returns the end of the last grapheme visited (0 when none was).
template <typename Visit>
qsizetype walkGraphemes(const QString &s, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        // Skips a boundary that would make an empty cluster, so visit receives at least one code
        // unit each time.
        if (pos > last) {
            const qsizetype begin = last;
            last = pos;
            if (!visit(begin, pos))
                break;
        }
    }
    return last;
}

} // namespace

QString trimmed(const QString &s)
{
    return trimWith(s, isUnicodeSpace);
}

QString trimmedNewlines(const QString &s)
{
    return trimWith(s, isNewline);
}

QStringList graphemes(const QString &s)
{
    QStringList out;
    if (s.isEmpty())
        return out;
    const qsizetype end = walkGraphemes(s, [&](qsizetype begin, qsizetype pos) {
        out.append(s.mid(begin, pos - begin));
        return true;
    });
    // Keeps a tail that the walk did not cover, so the joined pieces give back the whole text.
    if (end < s.size())
        out.append(s.mid(end));
    return out;
}

qsizetype characterCount(const QString &s)
{
    bool ascii = true;
    for (QChar c : s) {
        // In ASCII one code unit is one cluster, except that "\r\n" forms a single cluster of two
        // units. A carriage return therefore also forces the slow walk.
        if (c.unicode() >= 0x80 || c.unicode() == u'\r') {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return s.size();
    qsizetype count = 0;
    walkGraphemes(s, [&count](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString stringPrefix(const QString &s, qsizetype n)
{
    if (n <= 0)
        return QString();
    qsizetype count = 0;
    // The walk stops at the nth cluster: with n = 2, "abc" stops after "b" with end = 2 and gives
    // "ab". With n = 5 the count ends at 3, differs from n, and the whole text is returned.
    const qsizetype end = walkGraphemes(s, [&](qsizetype, qsizetype) { return ++count < n; });
    return count == n ? s.left(end) : s;
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // Reached when the code units differ, which spares equal texts the cost of normalizing: U+00E9
    // and "e" followed by U+0301 become the same text here.
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString canonical(const QString &s)
{
    return s.normalized(QString::NormalizationForm_C);
}

} // namespace text
