#pragma once

#include <QVariant>
#include <cmath>

namespace quorvel {

// Money is rounded to the nearest with exact halves to even, which is what nearbyint does in
// the default floating-point mode: line amounts to the company's factor, taxes and totals to
// cents.
inline double roundTo(double value, int factor) { return std::nearbyint(value * factor) / factor; }
inline double roundCents(long double value) { return double(std::nearbyintl(value * 100) / 100); }

// Rounding factor from the company's money decimals (EMPRESA.DECIMALES_B).
inline int roundingFactorFrom(const QVariant &decimales)
{
    if (decimales.isNull())
        return 1000;
    switch (decimales.toInt()) {
    case 0:
        return 1000;
    case 1:
        return 10;
    case 2:
        return 100;
    case 3:
        return 1000;
    case 4:
        return 10000;
    default:
        return 100000;
    }
}

} // namespace quorvel
