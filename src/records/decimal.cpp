/*
 * Keeps numbers exact as a sign, a string of digits and a power of ten, and converts them from and
 * to text, integers and doubles. Both fromString and fromInteger fill these parts and then call
 * normalize(), which leaves a single representation for each value. Equality, ordering and hashing
 * all depend on that. Doubles pass through text and so obey the limits of fromString too.
 */
#include "records/decimal.h"

#include <QHashFunctions>
#include <QLocale>

#include <cmath>

namespace {
constexpr qsizetype maxDigits = 1000;
constexpr int maxExponent = 1000;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

// Leading zeros are dropped, while trailing ones move into the exponent: 15.00 arrives as digits
// 1500 with exponent -2 and leaves as 15 with exponent 0.
void Decimal::normalize()
{
    qsizetype lead = 0;
    while (lead < m_digits.size() && m_digits.at(lead) == '0')
        ++lead;
    m_digits.remove(0, lead);
    qsizetype trail = 0;
    while (trail < m_digits.size() && m_digits.at(m_digits.size() - 1 - trail) == '0')
        ++trail;
    m_digits.chop(trail);
    m_exponent += int(trail);
    // No digits left means zero. Clearing the sign and exponent makes "-0" and "0.000" equal to a
    // default Decimal.
    if (m_digits.isEmpty()) {
        m_exponent = 0;
        m_negative = false;
    }
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    Decimal d;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        d.m_negative = text[i] == QLatin1Char('-');
        ++i;
    }
    qsizetype intDigits = 0;
    qsizetype fracDigits = 0;
    while (i < n && isAsciiDigit(text[i])) {
        // A zero before the first significant digit is not stored but still counts in intDigits,
        // so "0" passes the check for at least one digit.
        if (!(d.m_digits.isEmpty() && text[i] == QLatin1Char('0')))
            d.m_digits.append(char(text[i].unicode()));
        ++intDigits;
        ++i;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isAsciiDigit(text[i])) {
            d.m_digits.append(char(text[i].unicode()));
            ++fracDigits;
            ++i;
        }
    }
    // Refuses a lone sign or ".", yet accepts "5." and ".5". The upper limit also keeps the
    // exponent arithmetic below within an int.
    if (intDigits + fracDigits == 0 || intDigits + fracDigits > 100000)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        qsizetype expDigits = 0;
        while (i < n && isAsciiDigit(text[i])) {
            exponent = exponent * 10 + (text[i].unicode() - '0');
            // Tested after each digit, so exponent never gets past 1000009 and cannot overflow,
            // however long the text.
            if (exponent > 100000)
                return std::nullopt;
            ++expDigits;
            ++i;
        }
        if (expDigits == 0)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over, such as a trailing blank or a second ".", makes the whole text invalid.
    if (i != n)
        return std::nullopt;
    // Leading zeros of the fraction stay in m_digits until normalize().
    exponent -= fracDigits;
    // For "12.50e1" the digits are 1250 and the exponent is 1 - 2 = -1; normalize() turns this
    // into 125 with exponent 0.
    d.m_exponent = int(exponent);
    d.normalize();
    // The limits apply after normalize(), so padding zeros do not use up the digit allowance.
    if (d.m_digits.size() > maxDigits)
        return std::nullopt;
    // The upper bound is on the exponent, the lower one on the position of the leading digit:
    // 1e-1001 gives -1001 + 1 = -1000 and passes, 1e-1002 does not. This also bounds the zeros
    // that toString() writes.
    if (!d.isZero() && (d.m_exponent > maxExponent || d.m_exponent + d.m_digits.size() < -maxExponent))
        return std::nullopt;
    return d;
}

Decimal Decimal::fromInteger(qint64 value)
{
    Decimal d;
    d.m_negative = value < 0;
    // Works for the minimum value too: the text of the magnitude is built from
    // the unsigned value.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    d.m_digits = QByteArray::number(magnitude);
    d.normalize();
    return d;
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The value is the shortest text, not the binary expansion: 0.1 becomes digit 1 with exponent
    // -1. The 'g' format may write an exponent, which fromString reads.
    return fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

QString Decimal::toString() const
{
    if (isZero())
        return QStringLiteral("0");
    QByteArray out;
    if (m_negative)
        out.append('-');
    if (m_exponent >= 0) {
        out.append(m_digits);
        out.append(QByteArray(m_exponent, '0'));
    } else {
        const qsizetype fraction = -qsizetype(m_exponent);
        // Digits 125 with exponent -1 take the else branch and give "12.5"; digit 1 with exponent
        // -3 needs 3 - 1 = 2 filler zeros and gives "0.001".
        if (fraction >= m_digits.size()) {
            out.append("0.");
            out.append(QByteArray(fraction - m_digits.size(), '0'));
            out.append(m_digits);
        } else {
            out.append(m_digits.left(m_digits.size() - fraction));
            out.append('.');
            out.append(m_digits.right(fraction));
        }
    }
    return QString::fromLatin1(out);
}

double Decimal::toDouble() const
{
    if (isZero())
        return 0.0;
    QByteArray text;
    if (m_negative)
        text.append('-');
    text.append(m_digits);
    text.append('e');
    text.append(QByteArray::number(m_exponent));
    // Parsing the text once avoids the rounding errors of scaling by powers of ten. A value beyond
    // the range of double, such as 1e1000, gives an infinity.
    return text.toDouble();
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    const int signA = a.isZero() ? 0 : (a.m_negative ? -1 : 1);
    const int signB = b.isZero() ? 0 : (b.m_negative ? -1 : 1);
    if (signA != signB)
        return signA <=> signB;
    if (signA == 0)
        return std::strong_ordering::equal;
    // Compare magnitudes: first the position of the leading digit, then digits.
    std::strong_ordering magnitude = std::strong_ordering::equal;
    // With no leading zeros, digit count plus exponent places the leading digit: 12.5 gives 3 - 1
    // = 2 and 9 gives 1 + 0 = 1, so 12.5 is larger.
    const qint64 topA = qint64(a.m_digits.size()) + a.m_exponent;
    const qint64 topB = qint64(b.m_digits.size()) + b.m_exponent;
    if (topA != topB) {
        magnitude = topA <=> topB;
    } else {
        const qsizetype len = std::max(a.m_digits.size(), b.m_digits.size());
        for (qsizetype k = 0; k < len && magnitude == std::strong_ordering::equal; ++k) {
            // The shorter number is padded on the right with zeros: 1.5 against 1.52 is decided at
            // the third digit, '0' against '2'.
            const char ca = k < a.m_digits.size() ? a.m_digits.at(k) : '0';
            const char cb = k < b.m_digits.size() ? b.m_digits.at(k) : '0';
            magnitude = ca <=> cb;
        }
    }
    // Between two negative numbers the larger magnitude is the smaller value, so the result is
    // reversed.
    if (signA < 0) {
        if (magnitude == std::strong_ordering::less)
            return std::strong_ordering::greater;
        if (magnitude == std::strong_ordering::greater)
            return std::strong_ordering::less;
    }
    return magnitude;
}

size_t qHash(const Decimal &value, size_t seed)
{
    return qHash(value.toString(), seed);
}
