#pragma once

#include "Decimal.h"

#include <QVariant>

namespace quorvel {

// Money is rounded to the nearest with exact halves to even, worked in decimal on the figure
// the double prints as: line amounts to the company's factor, taxes and totals to cents.
inline double roundTo(double value, int factor) { return roundDecimal(value, placesOfFactor(factor)); }
inline double roundCents(double value) { return roundDecimal(value, 2); }

// A product's price with tax from its price before tax, always to cents.
inline double priceWithTax(double pvp, double iva)
{
    const Decimal p = Decimal::fromDouble(pvp);
    return (p.percent(Decimal::fromDouble(iva)) + p).roundedCents().toDouble();
}

// A product's price before tax from its price with tax, to the company's factor. A rate of
// -100 % has no price before tax: the price is left as it is.
inline double priceBeforeTax(double total, double iva, int factor, double unchanged)
{
    const Decimal divisor = Decimal::fromDouble(iva) + Decimal(100);
    if (divisor.isZero())
        return unchanged;
    return (Decimal::fromDouble(total) * Decimal(100)).dividedBy(divisor, placesOfFactor(factor)).toDouble();
}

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
