#include "Decimal.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace quorvel {

namespace {

using Int = __int128;

// Exponents above 38 are refused because 10^39 no longer fits in a signed 128-bit integer, and a
// negative exponent has no integer power.
Int powerOfTen(int n)
{
    if (n < 0 || n > 38)
        throw std::overflow_error("decimal scale out of range");
    Int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

Int checkedMul(Int a, Int b)
{
    Int r;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("decimal out of range");
    return r;
}

Int checkedAdd(Int a, Int b)
{
    Int r;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("decimal out of range");
    return r;
}

// Each digit comes from the remainder, which is negative for a negative v, so even the most
// negative value is printed without being negated.
QString digits(Int v)
{
    if (v == 0)
        return QStringLiteral("0");
    const bool negative = v < 0;
    QString s;
    while (v != 0) {
        int d = int(v % 10);
        s.prepend(QChar(u'0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    if (negative)
        s.prepend(QLatin1Char('-'));
    return s;
}

// q = n / d rounded to nearest, halves to even; d > 0.
Int divideRounded(Int n, Int d)
{
    // Twice the remainder is compared with d. For 2345 / 10, q = 234 and r = 5, so twice is 10,
    // equal to d, and the even 234 stays. For 2355 / 10 the odd 235 becomes 236. The step follows
    // n's sign because C++ division truncates toward zero.
    Int q = n / d;
    Int r = n % d;
    if (r == 0)
        return q;
    const Int twice = checkedMul(r < 0 ? -r : r, 2);
    const int sign = (n < 0) ? -1 : 1;
    if (twice > d || (twice == d && (q % 2 != 0)))
        q += sign;
    return q;
}

} // namespace

Int Decimal::scaled(Int mantissa, int by) { return checkedMul(mantissa, powerOfTen(by)); }

void Decimal::normalise()
{
    if (m_mantissa == 0) {
        m_scale = 0;
        return;
    }
    // Trailing zeros are stripped so equal values share one form: 1500 at scale 3 becomes 15 at
    // scale 1, both meaning 1.5.
    while (m_scale > 0 && m_mantissa % 10 == 0) {
        m_mantissa /= 10;
        --m_scale;
    }
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("not a finite number");
    // Negative zero also compares equal here, so no "-0" text reaches the parser.
    if (value == 0)
        return {};
    // The shortest text may carry an exponent, such as "1e-05", which fromString accepts.
    return fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

Decimal Decimal::fromString(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    Int m = 0;
    int scale = 0;
    bool any = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // Only ASCII digits are taken, because QChar::isDigit also accepts the digits of other
        // scripts.
        if (c.isDigit() && c.unicode() < 128) {
            m = checkedAdd(checkedMul(m, 10), c.unicode() - u'0');
            any = true;
            if (point)
                ++scale;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            // A second point or any other character ends the digits; anything left after an
            // optional exponent makes the whole text invalid.
            break;
        }
    }
    if (!any)
        throw std::invalid_argument("not a decimal number");
    int exponent = 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        bool ok = false;
        exponent = t.mid(i + 1).toInt(&ok);
        if (!ok)
            throw std::invalid_argument("not a decimal number");
        i = int(t.size());
    }
    if (i != t.size())
        throw std::invalid_argument("not a decimal number");
    // Example: "1.5e2" gives mantissa 15 at scale 1. The exponent 2 leaves scale -1, so the
    // mantissa becomes 150 at scale 0.
    scale -= exponent;
    if (scale < 0) {
        m = scaled(m, -scale);
        scale = 0;
    }
    return Decimal(negative ? -m : m, scale);
}

Decimal Decimal::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return fromString(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return Decimal(value.toLongLong());
    default:
        // Other types, unsigned integers included, go through their double value.
        return fromDouble(value.toDouble());
    }
}

double Decimal::toDouble() const
{
    if (m_mantissa == 0)
        return 0.0;
    // strtod rounds a decimal text correctly to the nearest double.
    const QByteArray text = (digits(m_mantissa) + QStringLiteral("e-") + QString::number(m_scale)).toLatin1();
    return std::strtod(text.constData(), nullptr);
}

QString Decimal::toString() const
{
    QString s = digits(m_mantissa < 0 ? -m_mantissa : m_mantissa);
    if (m_scale > 0) {
        // Zeros are padded in so a leading "0." appears: mantissa 5 at scale 3 becomes "0005" and
        // then "0.005".
        if (s.size() <= m_scale)
            s.prepend(QString(m_scale - s.size() + 1, QLatin1Char('0')));
        s.insert(s.size() - m_scale, QLatin1Char('.'));
    }
    return m_mantissa < 0 ? QLatin1Char('-') + s : s;
}

Decimal Decimal::rounded(int places) const
{
    // A value already within the requested places is returned unchanged, never padded to more
    // decimals.
    if (m_scale <= places)
        return *this;
    return Decimal(divideRounded(m_mantissa, powerOfTen(m_scale - places)), places);
}

Decimal Decimal::dividedBy(const Decimal &divisor, int places) const
{
    if (divisor.m_mantissa == 0)
        throw std::domain_error("division by zero");
    // (a / 10^sa) / (b / 10^sb) at `places`: a × 10^(sb + places - sa) / b.
    Int n = m_mantissa;
    Int d = divisor.m_mantissa;
    // Example: 1 / 3 at 2 places gives shift 2, so 100 / 3 rounds to 33, that is 0.33.
    const int shift = divisor.m_scale + places - m_scale;
    if (shift >= 0)
        n = scaled(n, shift);
    else
        d = scaled(d, -shift);
    // divideRounded needs a positive divisor, so a negative divisor moves its sign to the
    // numerator.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return Decimal(divideRounded(n, d), places);
}

Decimal Decimal::percent(const Decimal &rate) const
{
    const Decimal p = *this * rate;
    // Dividing by 100 only raises the scale by two: 200 × 21 is 4200, read at scale 2 as 42.
    return Decimal(p.m_mantissa, p.m_scale + 2);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    // Both operands are brought to the larger scale first: 1.5 + 0.25 adds 150 and 25 at scale 2.
    const int s = std::max(a.m_scale, b.m_scale);
    return Decimal(checkedAdd(Decimal::scaled(a.m_mantissa, s - a.m_scale), Decimal::scaled(b.m_mantissa, s - b.m_scale)),
                   s);
}

Decimal operator-(const Decimal &a, const Decimal &b) { return a + (-b); }

Decimal operator*(const Decimal &a, const Decimal &b)
{
    return Decimal(checkedMul(a.m_mantissa, b.m_mantissa), a.m_scale + b.m_scale);
}

Decimal Decimal::operator-() const { return Decimal(-m_mantissa, m_scale); }

int Decimal::compare(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    // Bringing the operands to a common scale can itself overflow, so comparing values of very
    // different scales may throw.
    const Int x = scaled(a.m_mantissa, s - a.m_scale);
    const Int y = scaled(b.m_mantissa, s - b.m_scale);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int placesOfFactor(int factor)
{
    int places = 0;
    // This counts divisions until the value falls below 10, so a factor that is not a power of ten
    // counts its digits less one: 250 gives 2, and 1 or less gives 0.
    while (factor >= 10) {
        factor /= 10;
        ++places;
    }
    return places;
}

} // namespace quorvel
