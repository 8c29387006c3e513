/*
 * Turns decimals, dates and raw field values into printed text, with '.' grouping thousands and
 * ',' before the decimals. formatNumber, formatRate and displayValue all work from a decimal's
 * plain text form, splitting off the sign and cutting at the '.'; formatMoney and formatPercent
 * only append their sign.
 */
#include "reports/ReportFormat.h"

#include <QLocale>

namespace quorvel::reports {

namespace {

// Splits the plain decimal text of a rounded value into sign, integer digits and decimals.
QString groupDigits(const QString &digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A dot goes before each digit that starts a run of three ending at the last digit:
        // "1234567" (n = 7) gets dots before i = 1 and i = 4, giving "1.234.567"; three digits or
        // fewer get none.
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits[i];
    }
    return out;
}

} // namespace

QString formatNumber(const Decimal &value, int decimals)
{
    const Decimal r = value.rounded(decimals);
    QString text = r.toString(); // "-1234.5", no exponent
    bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString frac = text.section(QLatin1Char('.'), 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    // Pads, then cuts the fraction to exactly `decimals` digits: 1234.5 with 2 decimals gives
    // "1.234,50"; with 0 decimals no ',' is printed.
    while (frac.size() < decimals)
        frac += QLatin1Char('0');
    frac.truncate(decimals);
    // A value that rounds to zero prints without a minus sign.
    if (r.isZero())
        negative = false;
    QString out = (negative ? QStringLiteral("-") : QString()) + groupDigits(intPart);
    if (decimals > 0)
        out += QLatin1Char(',') + frac;
    return out;
}

QString formatMoney(const Decimal &value, int decimals) { return formatNumber(value, decimals) + QStringLiteral(" €"); }

QString formatRate(const Decimal &rate)
{
    // At most four decimals and no thousands grouping; only the '.' becomes ','.
    const Decimal r = rate.rounded(4);
    QString text = r.toString();
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString formatPercent(const Decimal &rate) { return formatRate(rate) + QStringLiteral(" %"); }

QString formatDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString monthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    const QString name = QLocale(QLocale::Spanish, QLocale::Spain).standaloneMonthName(month, QLocale::LongFormat);
    // Raises only the first letter and lowers the rest, whatever case the locale gives.
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString displayValue(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return formatDate(value.toDate());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    case QMetaType::Double:
    case QMetaType::Float: {
        // No rounding here: every decimal of the double's decimal text is printed, grouped like
        // formatNumber.
        const Decimal d = Decimal::fromDouble(value.toDouble());
        QString t = d.toString();
        const bool neg = t.startsWith(QLatin1Char('-'));
        if (neg)
            t.remove(0, 1);
        const QString i = t.section(QLatin1Char('.'), 0, 0), f = t.section(QLatin1Char('.'), 1);
        return (neg ? QStringLiteral("-") : QString()) + groupDigits(i.isEmpty() ? QStringLiteral("0") : i) +
               (f.isEmpty() ? QString() : QLatin1Char(',') + f);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

} // namespace quorvel::reports
