/*
 * Builds the result in one pass, copying each character to an output string and deciding at a mark
 * from the last character already written and the next one still to come. The helpers only
 * classify characters and keep no state, so calls don't depend on each other.
 */
#include "app/typographie.h"

namespace typographie {

namespace {

constexpr QChar insecable(0x00A0);

bool estMarqueDouble(QChar c)
{
    return c == u':' || c == u';' || c == u'?' || c == u'!';
}

// The end of a word: what may carry a mark glued to it.
bool finitUnMot(QChar c)
{
    return c.isLetterOrNumber() || c == u')' || c == u']' || c == u'"' || c == u'\'' || c == QChar(0x2019)
        || c == QChar(0x2026) || c == QChar(0x00BB);
}

// A character reference ("&amp;", "&#233;") ends at this ";".
bool finitUneReference(const QString &out)
{
    // Walks back from the end over letters, digits and "#". With "&amp" written it stops on "&" at
    // 0, so the ";" stays glued; a bare "&" has nothing after it and doesn't count.
    qsizetype i = out.size() - 1;
    while (i >= 0 && (out.at(i).isLetterOrNumber() || out.at(i) == u'#'))
        --i;
    return i >= 0 && i < out.size() - 1 && out.at(i) == u'&';
}

} // namespace

QString francaise(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (estMarqueDouble(c) && !(c == u';' && finitUneReference(out))) {
            const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
            const bool finDeMot =
                next.isNull() || next.isSpace() || next == QChar(0x00BB) || next == u')' || next == u'"';
            if (!out.isEmpty()) {
                // In "Quoi ?!" the space becomes no-break, then "!" finds "?" behind it, neither a
                // space nor a word end, and is only copied.
                const QChar previous = out.back();
                if (previous == u' ')
                    out.back() = insecable;
                else if (finDeMot && finitUnMot(previous))
                    out.append(insecable);
            }
            out.append(c);
            continue;
        }
        if (c == u' ' && !out.isEmpty() && out.back() == QChar(0x00AB)) {
            out.append(insecable);
            continue;
        }
        if (c == QChar(0x00BB) && !out.isEmpty() && out.back() == u' ') {
            out.back() = insecable;
            out.append(c);
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace typographie
