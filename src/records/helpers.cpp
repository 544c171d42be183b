/*
 * Holds independent conversions: edit distances, strict number reading, and dates placed in the
 * system time zone or written out in French. Both distance functions compare the units made by
 * canonicalCharacters. convertDate tries two parsers in turn, moves the result to local time and
 * formats it through capitaliseWords. Text that cannot be read gives an empty optional.
 */
#include "records/helpers.h"

#include "platform/console.h"
#include "records/text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QStringList canonicalCharacters(const QString &s)
{
    QStringList chars = text::graphemes(s);
    // Composing each character makes an accented letter equal whether it is stored as one code
    // point or as a letter plus a combining mark.
    for (QString &c : chars)
        c = c.normalized(QString::NormalizationForm_C);
    return chars;
}

} // namespace

qsizetype levenshteinDistance(const QString &a, const QString &b)
{
    const QStringList ca = canonicalCharacters(a);
    const QStringList cb = canonicalCharacters(b);
    const qsizetype m = ca.size();
    const qsizetype n = cb.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b. The extra
    // row and column stand for the empty text, whose distance to a prefix is that prefix's length.
    std::vector<std::vector<qsizetype>> d(size_t(m + 1), std::vector<qsizetype>(size_t(n + 1), 0));
    for (qsizetype i = 1; i <= m; ++i)
        d[size_t(i)][0] = i;
    for (qsizetype j = 1; j <= n; ++j)
        d[0][size_t(j)] = j;
    for (qsizetype j = 1; j <= n; ++j) {
        for (qsizetype i = 1; i <= m; ++i) {
            // Equal characters cost nothing. Otherwise one edit is added to the cheapest of a
            // substitution, a deletion and an insertion; the loop order has already filled all
            // three cells.
            if (ca.at(i - 1) == cb.at(j - 1))
                d[size_t(i)][size_t(j)] = d[size_t(i - 1)][size_t(j - 1)];
            else
                d[size_t(i)][size_t(j)] = 1
                    + std::min({d[size_t(i - 1)][size_t(j - 1)], d[size_t(i - 1)][size_t(j)],
                                d[size_t(i)][size_t(j - 1)]});
        }
    }
    return d[size_t(m)][size_t(n)];
}

qsizetype levenshteinDistanceTwoRows(const QString &a, const QString &b)
{
    const QStringList ca = canonicalCharacters(a);
    const QStringList cb = canonicalCharacters(b);
    const size_t m = size_t(ca.size());
    // Each row depends only on the one before, so two are enough. previous[j] is the distance
    // between the first j characters of a and the part of b handled so far.
    std::vector<qsizetype> previous(m + 1);
    std::vector<qsizetype> current(m + 1);
    for (size_t j = 0; j <= m; ++j)
        previous[j] = qsizetype(j);
    for (qsizetype k = 0; k < cb.size(); ++k) {
        current[0] = k + 1;
        for (size_t j = 0; j < m; ++j) {
            if (ca.at(qsizetype(j)) == cb.at(k))
                current[j + 1] = previous[j];
            else
                current[j + 1] = 1 + std::min({previous[j], previous[j + 1], current[j]});
        }
        // The finished row becomes previous; the stale values now in current are all overwritten
        // in the next round. The result is therefore in previous, also when b is empty and the
        // loop never runs.
        std::swap(previous, current);
    }
    return previous[m];
}

std::optional<QString> leadingDigits(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

QDateTime dateFromEpochText(const QDateTime &timestamp)
{
    // Attaching the zone to the same date and time keeps 14:00 as 14:00, where a zone conversion
    // could shift it.
    return QDateTime(timestamp.date(), timestamp.time(), QTimeZone::systemTimeZone());
}

std::optional<QDateTime> dateFromYMD(const std::optional<QString> &s)
{
    if (!s)
        return std::nullopt;
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    if (!shape.match(*s).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(*s, QStringLiteral("yyyy-M-d"));
    // The pattern checks only the form, so a day such as 2024-02-30 is refused here.
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0), QTimeZone::systemTimeZone());
}

namespace {

std::optional<QDateTime> parseInternetDateTime(const QString &s)
{
    // Full date, "T", full time with fractional seconds, then "Z" or an offset.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d+)(Z|[+-]\\d{2}:\\d{2})$"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Milliseconds need exactly three digits: "5" is padded to 500, and "123456" is cut to 123.
    // Without the padding, ".5" would count as 5 ms.
    QString fraction = m.captured(7).left(3);
    while (fraction.size() < 3)
        fraction.append(QLatin1Char('0'));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        // For "-05:30" this gives (5 * 3600 + 30 * 60) * -1 = -19800 seconds.
        offset = (zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60)
            * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset));
}

std::optional<QDateTime> parsePlainGmt(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$"));
    if (!re.match(s).hasMatch())
        return std::nullopt;
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    // fromString returns a local time; only its clock reading is kept and marked as UTC, with no
    // shift.
    return QDateTime(dt.date(), dt.time(), QTimeZone::utc());
}

QString capitaliseWords(const QString &s)
{
    const QLocale fr(QLocale::French, QLocale::France);
    QStringList words = s.split(QLatin1Char(' '));
    for (QString &w : words) {
        // Double spaces produce empty pieces. They are kept so that join restores the spacing, but
        // they have no first character to raise.
        if (w.isEmpty())
            continue;
        // Taking the first grapheme, not the first QChar, raises a letter together with its
        // combining marks.
        const QStringList chars = text::graphemes(w);
        w = fr.toUpper(chars.first()) + fr.toLower(w.mid(chars.first().size()));
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

std::optional<QString> convertDate(const std::optional<QString> &dateOrigine)
{
    if (!dateOrigine) {
        console::print(QStringLiteral("⛔️ convertDate: dateOrigine est nil"));
        return std::nullopt;
    }
    // The two forms cannot overlap: the first needs fractional seconds and a zone, the second has
    // neither and is taken as UTC. A text with a zone but no fraction matches neither and is
    // refused.
    auto parsed = parseInternetDateTime(*dateOrigine);
    if (!parsed)
        parsed = parsePlainGmt(*dateOrigine);
    if (!parsed) {
        console::print(QStringLiteral("❌ convertDate: impossible de parser la date : ") + *dateOrigine);
        return std::nullopt;
    }
    const QLocale fr(QLocale::French, QLocale::France);
    const QDateTime local = parsed->toTimeZone(QTimeZone::systemTimeZone());
    // Quoted parts of the pattern are literal. At UTC+1, 14:07 UTC gives "mardi 5 mars 2024 à
    // 15h07" before the words are capitalised.
    const QString formatted = fr.toString(local, QStringLiteral("dddd d MMMM yyyy 'à' HH'h'mm"));
    return capitaliseWords(formatted);
}

QString formaterDateJJMMAAAA(const QDateTime &date)
{
    // The zone is changed before formatting because it can change the day: 23:30 UTC on 31
    // December is already 01/01 at UTC+1.
    return date.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<double> lireNombreDecimal(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // QString::toDouble reads the C locale whatever the process locale.
    const double value = text.toDouble(&ok);
    // A well-formed text such as "1e999" can still overflow a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
