#pragma once

#include <QString>
#include <QVariant>
#include <compare>

namespace quorvel {

// An exact decimal number: an integer mantissa over a power of ten. Money is worked in it so a
// true decimal half rounds the way a person rounds it on paper; amounts come from the stored
// doubles by their shortest decimal text (the figure the user reads) and go back as the double
// nearest the result.
//
// The mantissa is a 128-bit integer (38 digits), far beyond any amount with its rates; should a
// computation ever leave that range it throws std::overflow_error instead of going wrong.
class Decimal
{
public:
    constexpr Decimal() = default;
    Decimal(int value) : m_mantissa(value) {} // NOLINT: integers are decimals
    Decimal(long long value) : m_mantissa(value) {}

    // The decimal the double prints as (shortest text that reads back as the same double).
    // Non-finite values throw std::invalid_argument.
    static Decimal fromDouble(double value);
    // "123.45", "-0.5", "1e-3"; std::nullopt-like failure: throws std::invalid_argument.
    static Decimal fromString(const QString &text);
    // Null or invalid variants are 0; numbers by fromDouble, text by fromString.
    static Decimal fromVariant(const QVariant &value);

    double toDouble() const; // the nearest double
    QString toString() const; // plain decimal text, no exponent, no trailing zeros

    // Rounded to `places` decimals, an exact half going to the even neighbour.
    Decimal rounded(int places) const;
    Decimal roundedCents() const { return rounded(2); }
    // this / divisor rounded to `places` decimals (half to even); divisor 0 throws std::domain_error.
    Decimal dividedBy(const Decimal &divisor, int places) const;
    // this × rate / 100, exact.
    Decimal percent(const Decimal &rate) const;

    bool isZero() const { return m_mantissa == 0; }
    int scale() const { return m_scale; }

    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal operator-() const;
    Decimal &operator+=(const Decimal &b) { return *this = *this + b; }
    Decimal &operator-=(const Decimal &b) { return *this = *this - b; }
    friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) { return compare(a, b) <=> 0; }

private:
    using Int = __int128;
    Decimal(Int mantissa, int scale) : m_mantissa(mantissa), m_scale(scale) { normalise(); }
    void normalise();
    static int compare(const Decimal &a, const Decimal &b);
    static Int scaled(Int mantissa, int by); // mantissa × 10^by, overflow checked

    Int m_mantissa = 0;
    int m_scale = 0; // value = mantissa / 10^scale, scale ≥ 0
};

// Places of a rounding factor (10 → 1, 100 → 2 …).
int placesOfFactor(int factor);

// Shorthands for the common steps, on doubles as the datasets hold them.
inline double roundDecimal(double value, int places) { return Decimal::fromDouble(value).rounded(places).toDouble(); }

} // namespace quorvel
