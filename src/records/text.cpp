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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        if (pos > start) {
            out.append(s.mid(start, pos - start));
            start = pos;
        }
    }
    if (start < s.size())
        out.append(s.mid(start));
    return out;
}

qsizetype characterCount(const QString &s)
{
    bool ascii = true;
    for (QChar c : s) {
        if (c.unicode() >= 0x80 || c.unicode() == u'\r') {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return s.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > last) {
            ++count;
            last = finder.position();
        }
    }
    return count;
}

QString stringPrefix(const QString &s, qsizetype n)
{
    if (n <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > last) {
            ++count;
            last = finder.position();
            if (count == n)
                return s.left(last);
        }
    }
    return s;
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString canonical(const QString &s)
{
    return s.normalized(QString::NormalizationForm_C);
}

} // namespace text
