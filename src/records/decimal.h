#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// An exact base-10 number, as a PostgreSQL numeric column gives it. Values
// that differ only in their written form (1.5 and 1.50) are equal and hash
// alike.
class Decimal {
public:
    // Zero.
    Decimal() = default;

    // Plain decimal text: an optional sign, digits with at most one ".", and an
    // optional exponent ("e" or "E", optional sign, digits). Blanks at either
    // end are not accepted. Nothing when the text is not such a number or is
    // beyond the supported size (about a thousand significant digits, exponent
    // within +-1000).
    static std::optional<Decimal> fromString(QStringView text);
    static Decimal fromInteger(qint64 value);
    // The shortest decimal text that reads back to the same double; nothing for
    // NaN and infinities.
    static std::optional<Decimal> fromDouble(double value);

    // Canonical text: no exponent, no trailing fractional zeros, "0" for zero,
    // "-" before negative values ("12.5", "-3", "0.001").
    QString toString() const;
    double toDouble() const;

    bool isZero() const { return m_digits.isEmpty(); }
    bool isNegative() const { return m_negative; }

    friend bool operator==(const Decimal &a, const Decimal &b) = default;
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

private:
    // value = (-1)^negative * digits * 10^exponent; digits has no leading or
    // trailing '0' and is empty for zero (then exponent is 0 and negative false).
    bool m_negative = false;
    QByteArray m_digits;
    int m_exponent = 0;

    void normalize();
};

size_t qHash(const Decimal &value, size_t seed = 0);
