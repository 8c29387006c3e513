#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Display and edit pictures of the catalogue (MASCARA, MASCARA_EDICION) and the parsing of text
// typed into fields. Pictures follow the classic desktop syntax:
//   numbers: "0" digit always shown, "#" digit shown when significant, "." decimal point,
//            "," thousands separators on, up to three ";" sections (positive; negative; zero),
//            quoted or other characters literal ("%" too: the value is not scaled);
//   dates:   d dd ddd dddd, m mm mmm mmmm (minutes right after an hour), yy yyyy, h hh, n nn,
//            s ss, z zzz, am/pm, "/" and ":" as the locale's separators.
// Every function takes the locale whose separators and names it uses.
namespace quorvel::picture {

QString formatNumber(double value, const QString &picture, const QLocale &locale = QLocale());
QString formatDateTime(const QDateTime &value, const QString &picture, const QLocale &locale = QLocale());

// Money in the locale's currency layout, two decimals, thousands separated.
QString formatCurrency(double value, const QLocale &locale = QLocale());

// Shortest text that reads back as the same number, locale decimal point, no grouping.
QString formatGeneral(double value, const QLocale &locale = QLocale());

// The locale's day/month/year order with two-digit day and month and a four-digit year.
QString defaultDatePicture(const QLocale &locale = QLocale());
QString defaultDateTimePicture(const QLocale &locale = QLocale()); // date + " hh:nn:ss"

// Typed numbers: the locale's decimal point, or a lone "." (the numeric keypad); thousands
// separators, blanks, "%" and the currency symbol are ignored. False when it is not a number.
bool parseNumber(const QString &text, double *value, const QLocale &locale = QLocale());

// Typed dates: day, month and year in the locale's order ("1/2/25", "01-02-2025") or ISO
// ("2025-02-01"), optionally followed by a time ("10:30", "10:30:15"); a missing year is this
// year's. Time-only text is accepted when timeOnly is set. False when it is not a valid date.
bool parseDateTime(const QString &text, QDateTime *value, bool timeOnly = false, const QLocale &locale = QLocale());

} // namespace quorvel::picture
