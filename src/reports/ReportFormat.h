#pragma once

#include "base/Decimal.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace quorvel::reports {

// Figures as a Spanish document prints them: "1.234,56 €", "5,2 %", "21/03/2025". Grouping starts
// at the thousands (unlike the locale's own rule, which leaves four-digit figures ungrouped).

// Digits grouped by thousands with '.', decimals after ',', exactly `decimals` of them, rounded
// half to even on the exact decimal value.
QString formatNumber(const Decimal &value, int decimals);
// Money with the euro sign after a blank.
QString formatMoney(const Decimal &value, int decimals = 2);
// A rate with the decimals it has ("21 %", "5,2 %", "1,75 %"), a blank before the sign.
QString formatPercent(const Decimal &rate);
// A rate with its decimals and no sign ("15", "7,5").
QString formatRate(const Decimal &rate);
QString formatDate(const QDate &date); // dd/MM/yyyy; "" for an invalid date
// The month's name in Spanish with a capital first letter ("Marzo").
QString monthName(int month);

// What an expression's value prints as when no format is asked for.
QString displayValue(const QVariant &value);

} // namespace quorvel::reports
