/*
 * Formats numbers and date-times through picture strings and reads typed numbers and dates back,
 * taking separators, signs, names and date order from a QLocale. A number picture splits on
 * unquoted ';' into positive, negative and zero sections. Each section is parsed into placeholder,
 * point and literal tokens with digit counts, and rendering rounds through decimalDigits before
 * placing digits among the literals. Date-time pictures are walked one run of a repeated letter at
 * a time, and some runs expand through recursive calls with default pictures. Parsing strips
 * currency, blanks and group marks before conversion, and splits dates by the locale's short-date
 * order unless the year comes first.
 */
#include "PictureFormat.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace quorvel::picture {

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers

struct Token
{
    // Zero is a "0" placeholder, which always shows a digit; Hash is a "#", which shows one only
    // when needed; Point is the first "." of a section.
    enum Kind { Zero, Hash, Point, Literal } kind;
    QString text; // literals only
};

// Parsed form of one ';'-separated part of a number picture. For "#,##0.0#": thousands on, minInt
// 1, minDec 1, maxDec 2; a ',' sets the flag wherever it stands and leaves no token.
struct Section
{
    QList<Token> tokens;
    bool thousands = false;
    bool scientific = false;
    QChar expSign;     // '+' shows the sign always, '-' only for negative exponents
    int expDigits = 0; // minimum exponent digits
    int minInt = 0;    // placeholders from the first "0" up to the decimal point
    int minDec = 0;    // decimals always shown
    int maxDec = 0;    // decimals shown when significant
    bool hasPlaceholders = false;
};

QStringList splitSections(const QString &picture)
{
    // Splits on ';' outside quotes; quote characters stay in the text so parseSection can still
    // find the literals. "0.00;(0.00);'-'" gives three sections, "" one empty section.
    QStringList out;
    QString current;
    QChar quote;
    for (const QChar c : picture) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    out.append(current);
    return out;
}

void addLiteral(Section &s, const QString &text)
{
    // Adjacent literal characters merge into one token, so a run of literals counts as a single
    // token when renderSection walks the tokens.
    if (!s.tokens.isEmpty() && s.tokens.last().kind == Token::Literal)
        s.tokens.last().text += text;
    else
        s.tokens.append(Token{Token::Literal, text});
}

Section parseSection(const QString &text)
{
    Section s;
    bool pointSeen = false;
    bool zeroSeen = false;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quoted run becomes one literal without its quotes; an unclosed quote takes the
            // rest of the section.
            int j = text.indexOf(c, i + 1);
            if (j < 0)
                j = n;
            addLiteral(s, text.mid(i + 1, j - i - 1));
            i = j;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            s.hasPlaceholders = true;
            const bool zero = c == QLatin1Char('0');
            s.tokens.append(Token{zero ? Token::Zero : Token::Hash, {}});
            // After the point each placeholder raises maxDec and a "0" lifts minDec up to it, so
            // "0.#0" always shows two decimals.
            if (pointSeen) {
                ++s.maxDec;
                if (zero)
                    s.minDec = s.maxDec;
            } else {
                // Integer placeholders count toward minInt from the first "0" on: "#0#" gives
                // minInt 2.
                zeroSeen = zeroSeen || zero;
                if (zeroSeen)
                    ++s.minInt;
            }
        } else if (c == QLatin1Char('.') && !pointSeen) {
            // Only the first '.' is the decimal point; a later one falls through to a literal.
            pointSeen = true;
            s.tokens.append(Token{Token::Point, {}});
        } else if (c == QLatin1Char(',')) {
            s.thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < n &&
                   (text[i + 1] == QLatin1Char('+') || text[i + 1] == QLatin1Char('-'))) {
            // E+ or E- makes the section scientific; the placeholders after it are consumed here
            // and add no tokens, only one expDigits for each "0". The final --i offsets the loop's
            // own increment. An 'E' without a sign stays a literal.
            s.scientific = true;
            s.expSign = text[i + 1];
            i += 2;
            while (i < n && (text[i] == QLatin1Char('0') || text[i] == QLatin1Char('#'))) {
                if (text[i] == QLatin1Char('0'))
                    ++s.expDigits;
                ++i;
            }
            --i;
        } else {
            addLiteral(s, QString(c));
        }
    }
    return s;
}

// |value| rounded half away from zero to maxDec decimals, working on its 15 significant digits
// as the classic formatter does (so 2.675 shows as 2.68, not as its binary 2.67499...).
void decimalDigits(double absValue, int maxDec, QString *intPart, QString *fracPart)
{
    intPart->clear();
    fracPart->clear();
    if (absValue == 0 || !std::isfinite(absValue))
        return;
    // 14 decimals in 'e' notation give 15 significant digits: 1.25 becomes "1.25000000000000e+00",
    // so digits is "125000000000000" and pointPos, the count of digits before the point, is 1.
    const QString e = QString::number(absValue, 'e', 14);
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    int pointPos = e.mid(ePos + 1).toInt() + 1;
    // keep counts the digits up to the last shown decimal; below zero the value is under a tenth
    // of that place and shows as nothing (0.0004 with 2 decimals: pointPos -3, keep -1).
    const int keep = pointPos + maxDec;
    if (keep < 0)
        return;
    if (keep < digits.size()) {
        const bool up = digits[keep] >= QLatin1Char('5');
        digits.truncate(keep);
        // Rounds half up on the kept digits, carrying through nines; a carry past the first digit
        // adds a digit and moves the point: 9.995 to 2 decimals becomes "1000" with pointPos 2,
        // that is 10.00. With keep 0, 0.006 carries into an empty string and becomes "1" at
        // pointPos -1, which is 0.01.
        if (up) {
            int i = digits.size() - 1;
            while (i >= 0 && digits[i] == QLatin1Char('9'))
                digits[i--] = QLatin1Char('0');
            if (i < 0) {
                digits.prepend(QLatin1Char('1'));
                ++pointPos;
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
            }
        }
    }
    // The point falls before, after or inside the digits, and zeros fill the gap on either side.
    if (pointPos <= 0) {
        *fracPart = QString(-pointPos, QLatin1Char('0')) + digits;
    } else if (pointPos >= digits.size()) {
        *intPart = digits + QString(pointPos - digits.size(), QLatin1Char('0'));
    } else {
        *intPart = digits.left(pointPos);
        *fracPart = digits.mid(pointPos);
    }
    // Leading integer zeros and trailing decimal zeros are stripped, so zero is two empty strings
    // and callers pad back to minInt and minDec.
    while (!intPart->isEmpty() && intPart->at(0) == QLatin1Char('0'))
        intPart->remove(0, 1);
    while (!fracPart->isEmpty() && fracPart->endsWith(QLatin1Char('0')))
        fracPart->chop(1);
}

QString grouped(const QString &digits, const QString &separator)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes before each digit that leaves a multiple of three digits to its right:
        // "1234567" gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

QString renderScientific(double absValue, const Section &s, const QLocale &locale)
{
    // The mantissa is scaled into [1,10) from the floor of log10. When rounding pushes it to 10,
    // as 9.996 with 2 decimals does, the exponent grows by one and the digits are redone, so
    // "0.00E+0" shows 1.00E+1.
    int exponent = absValue == 0 ? 0 : int(std::floor(std::log10(absValue)));
    double mantissa = absValue == 0 ? 0 : absValue / std::pow(10.0, exponent);
    QString intPart, fracPart;
    decimalDigits(mantissa, s.maxDec, &intPart, &fracPart);
    if (intPart.size() > 1) { // rounding carried to 10
        ++exponent;
        decimalDigits(absValue / std::pow(10.0, exponent), s.maxDec, &intPart, &fracPart);
    }
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    while (fracPart.size() < s.minDec)
        fracPart += QLatin1Char('0');
    // The exponent is padded to expDigits, at least one digit; a minus always shows, a plus only
    // for E+.
    QString exp = QString::number(std::abs(exponent)).rightJustified(qMax(1, s.expDigits), QLatin1Char('0'));
    if (exponent < 0)
        exp.prepend(QLatin1Char('-'));
    else if (s.expSign == QLatin1Char('+'))
        exp.prepend(QLatin1Char('+'));
    QString out = intPart;
    if (!fracPart.isEmpty())
        out += locale.decimalPoint() + fracPart;
    return out + QLatin1Char('E') + exp;
}

// Renders |value| with a section; placeholders take the digits, literals stay where they are.
QString renderSection(double absValue, const Section &s, const QLocale &locale)
{
    // A section without placeholders, such as a zero section reading "nil", prints only its
    // literals and ignores the value.
    if (!s.hasPlaceholders) {
        QString out;
        for (const Token &t : s.tokens)
            if (t.kind == Token::Literal)
                out += t.text;
        return out;
    }
    // first and last are the outermost placeholder tokens and point the decimal point token;
    // literals outside first..last become prefix and suffix below.
    int first = -1, last = -1, point = -1;
    for (int i = 0; i < s.tokens.size(); ++i) {
        const Token::Kind k = s.tokens[i].kind;
        if (k == Token::Zero || k == Token::Hash) {
            if (first < 0)
                first = i;
            last = i;
        } else if (k == Token::Point) {
            point = i;
        }
    }
    // Literals before the first placeholder and after the last wrap the number, e.g. "$" and "
    // net".
    QString prefix, suffix;
    for (int i = 0; i < first; ++i)
        if (s.tokens[i].kind == Token::Literal)
            prefix += s.tokens[i].text;
    for (int i = last + 1; i < s.tokens.size(); ++i)
        if (s.tokens[i].kind == Token::Literal)
            suffix += s.tokens[i].text;

    if (s.scientific)
        return prefix + renderScientific(absValue, s, locale) + suffix;

    QString intPart, fracPart;
    decimalDigits(absValue, s.maxDec, &intPart, &fracPart);
    // Integer digits are left-padded to minInt, so "0" makes zero show as "0" rather than "";
    // decimals are padded to minDec.
    if (intPart.size() < s.minInt)
        intPart = QString(s.minInt - intPart.size(), QLatin1Char('0')) + intPart;
    while (fracPart.size() < s.minDec)
        fracPart += QLatin1Char('0');

    bool interior = false;
    for (int i = first; i <= last; ++i)
        interior = interior || s.tokens[i].kind == Token::Literal;
    // With no literal between placeholders the number is written whole, and group separators are
    // added only on this path.
    if (!interior) {
        QString out = prefix + (s.thousands ? grouped(intPart, locale.groupSeparator()) : intPart);
        if (!fracPart.isEmpty())
            out += locale.decimalPoint() + fracPart;
        return out + suffix;
    }

    // Literals among the placeholders: digits fill the integer placeholders from the right
    // (extra digits go to the leftmost one) and the decimal placeholders from the left.
    const int intEnd = point >= 0 ? qMin(point, last + 1) : last + 1;
    QString intText;
    int remaining = intPart.size();
    int leftmost = -1;
    for (int i = first; i < intEnd; ++i)
        if (s.tokens[i].kind != Token::Literal) {
            leftmost = i;
            break;
        }
    // For "000-00": 12345 gives "123-45" and 1234567 gives "12345-67", the leftmost placeholder
    // taking every remaining digit.
    for (int i = intEnd - 1; i >= first; --i) {
        const Token &t = s.tokens[i];
        if (t.kind == Token::Literal) {
            intText.prepend(t.text);
        } else if (t.kind != Token::Point) {
            if (i == leftmost) {
                intText.prepend(intPart.left(remaining));
                remaining = 0;
            } else if (remaining > 0) {
                intText.prepend(intPart[--remaining]);
            }
        }
    }
    QString decText;
    // Decimal placeholders take fraction digits left to right; those beyond the rounded fraction
    // get nothing.
    if (point >= 0 && point < last) {
        int next = 0;
        for (int i = point + 1; i <= last; ++i) {
            const Token &t = s.tokens[i];
            if (t.kind == Token::Literal)
                decText += t.text;
            else if (next < fracPart.size())
                decText += fracPart[next++];
        }
    }
    QString out = prefix + intText;
    // The decimal point and decimal part appear only when the rounded value has a fraction or
    // minDec forces one.
    if (!fracPart.isEmpty())
        out += locale.decimalPoint() + decText;
    return out + suffix;
}

bool roundsToZero(double absValue, const Section &s)
{
    // A value counts as zero when it shows as all zeros at the section's decimals, so -0.004 with
    // "0.00" takes the zero path and shows no minus; scientific sections match only an exact 0.
    if (s.scientific)
        return absValue == 0;
    QString i, f;
    decimalDigits(absValue, s.maxDec, &i, &f);
    return i.isEmpty() && f.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Dates

QChar separatorIn(const QString &format, QChar fallback)
{
    // The first character of the locale's short format that is not a letter, blank, quote or
    // comma: "dd.MM.yyyy" gives '.'.
    for (const QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'') && c != QLatin1Char(','))
            return c;
    return fallback;
}

QChar dateSeparator(const QLocale &locale)
{
    return separatorIn(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}
QChar timeSeparator(const QLocale &locale)
{
    return separatorIn(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

// 'd', 'm' and 'y' in the order the locale writes a short date.
QString dateOrder(const QLocale &locale)
{
    QString order;
    // "M/d/yy" gives "mdy"; a format lacking any of the three letters falls back to "dmy".
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        const QChar l = c.toLower();
        if ((l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) && !order.contains(l))
            order += l;
    }
    return order.size() == 3 ? order : QStringLiteral("dmy");
}

int runLength(const QString &text, int from, QChar lower)
{
    int j = from;
    while (j < text.size() && text[j].toLower() == lower)
        ++j;
    return j - from;
}

bool hasAmPm(const QString &picture)
{
    QChar quote;
    // Any unquoted am/pm, a/p or ampm anywhere in the picture switches every hour field to 12-hour
    // form.
    for (int i = 0; i < picture.size(); ++i) {
        const QChar c = picture[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c.toLower() == QLatin1Char('a') &&
                   (picture.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0 ||
                    picture.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0 ||
                    picture.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0)) {
            return true;
        }
    }
    return false;
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

} // namespace

QString formatNumber(double value, const QString &picture, const QLocale &locale)
{
    if (picture.isEmpty())
        return formatGeneral(value, locale);
    // Only the first three sections are used: positive, negative and zero. A negative value uses
    // the second when it is present and not empty.
    const QStringList texts = splitSections(picture);
    QList<Section> sections;
    for (const QString &t : texts.mid(0, 3))
        sections.append(parseSection(t));

    const double absValue = std::fabs(value);
    int index = 0;
    if (value < 0 && sections.size() >= 2 && !texts[1].isEmpty())
        index = 1;
    // The zero test uses the chosen section's decimals; the third section renders it when present,
    // else the first renders 0.
    if (roundsToZero(absValue, sections[index])) {
        if (sections.size() >= 3 && !texts[2].isEmpty())
            return renderSection(0, sections[2], locale);
        return renderSection(0, sections[0], locale);
    }
    QString out = renderSection(absValue, sections[index], locale);
    // The second section carries its own sign, so the locale minus is added only when the first
    // formats a negative: with "#,##0.00;(#,##0.00)", -1234.5 gives "(1,234.50)".
    if (value < 0 && index == 0)
        out.prepend(locale.negativeSign());
    return out;
}

QString formatGeneral(double value, const QLocale &locale)
{
    if (value == 0)
        return QStringLiteral("0");
    // Up to 15 significant digits, in exponent form for very large or small values; the locale's
    // decimal point and minus then replace the C ones.
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('.'), locale.decimalPoint());
    if (s.startsWith(QLatin1Char('-')))
        s.replace(0, 1, locale.negativeSign());
    return s;
}

QString formatCurrency(double value, const QLocale &locale)
{
    // The amount is formatted unsigned with grouping and two decimals, then set into the locale's
    // currency layout where that layout writes 1.00 or -1.00, so symbol and minus sit where the
    // locale puts them. Amounts that show as 0.00 get no minus.
    const QString number = formatNumber(std::fabs(value), QStringLiteral(",0.00"), locale);
    const bool negative = value < 0 && !roundsToZero(std::fabs(value), parseSection(QStringLiteral("0.00")));
    const QString layout = locale.toCurrencyString(negative ? -1.0 : 1.0, QString(), 2);
    const QString one = locale.toString(1.0, 'f', 2);
    const int at = layout.indexOf(one);
    // If the layout does not contain 1.00 as the locale writes it, the locale's own currency
    // string for the value is returned.
    if (at < 0)
        return locale.toCurrencyString(value, QString(), 2);
    return layout.left(at) + number + layout.mid(at + one.size());
}

QString defaultDatePicture(const QLocale &locale)
{
    QString out;
    // Parts are always joined by '/', which formatDateTime turns into the locale's separator, and
    // the year has four digits: "dmy" gives "dd/mm/yyyy".
    for (const QChar c : dateOrder(locale)) {
        if (!out.isEmpty())
            out += QLatin1Char('/');
        out += c == QLatin1Char('d')   ? QStringLiteral("dd")
               : c == QLatin1Char('m') ? QStringLiteral("mm")
                                       : QStringLiteral("yyyy");
    }
    return out;
}

QString defaultDateTimePicture(const QLocale &locale)
{
    // In these pictures 'n' is the minutes letter.
    return defaultDatePicture(locale) + QStringLiteral(" hh:nn:ss");
}

QString formatDateTime(const QDateTime &value, const QString &picture, const QLocale &locale)
{
    // An invalid value formats as empty text.
    if (!value.isValid())
        return {};
    const QDate date = value.date();
    const QTime time = value.time();
    const bool twelveHours = hasAmPm(picture);
    QString out;
    bool afterHour = false; // "m" right after an hour means minutes
    const int n = picture.size();
    // The picture is walked by runs of one letter in any case; quoted text is copied without its
    // quotes, and an unclosed quote runs to the end.
    for (int i = 0; i < n;) {
        const QChar c = picture[i];
        const QChar l = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = picture.indexOf(c, i + 1);
            if (j < 0)
                j = n;
            out += picture.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        // am/pm and ampm write the locale's AM/PM text, while a/p always writes lowercase "a" or
        // "p".
        if (l == QLatin1Char('a') && hasAmPm(picture.mid(i, 5))) {
            const bool pm = time.hour() >= 12;
            if (picture.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
                out += pm ? locale.pmText() : locale.amText();
                i += 5;
            } else if (picture.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
                out += pm ? locale.pmText() : locale.amText();
                i += 4;
            } else {
                out += pm ? QStringLiteral("p") : QStringLiteral("a");
                i += 3;
            }
            continue;
        }
        const int run = runLength(picture, i, l);
        // For d, runs of 1 and 2 give the day number, 3 and 4 the short and long weekday name, 5
        // the default short date and 6 or more the locale's long date.
        if (l == QLatin1Char('d')) {
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += twoDigits(date.day());
            else if (run == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (run == 4)
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (run == 5)
                out += formatDateTime(value, defaultDatePicture(locale), locale);
            else
                out += locale.toString(date, QLocale::LongFormat);
            afterHour = false;
        } else if (l == QLatin1Char('m')) {
            // m runs are taken at most four letters at a time. One or two letters after an hour
            // field mean minutes; otherwise month number, short or long name. Separators and
            // literals in between leave afterHour set, so "hh:mm" shows minutes.
            const int used = qMin(run, 4);
            if (afterHour && used <= 2)
                out += used == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            else if (used == 1)
                out += QString::number(date.month());
            else if (used == 2)
                out += twoDigits(date.month());
            else if (used == 3)
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            else
                out += locale.monthName(date.month(), QLocale::LongFormat);
            afterHour = false;
            i += used;
            continue;
        } else if (l == QLatin1Char('y')) {
            // One or two y give the year modulo 100 in two digits; three or more give at least
            // four digits.
            out += run <= 2 ? twoDigits(date.year() % 100)
                            : QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            afterHour = false;
        } else if (l == QLatin1Char('h')) {
            int h = time.hour();
            // With am/pm in the picture, hours run 1..12: 0 becomes 12 and 13 becomes 1.
            if (twelveHours) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += run == 1 ? QString::number(h) : twoDigits(h);
            afterHour = true;
        } else if (l == QLatin1Char('n')) {
            out += run == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            afterHour = false;
        } else if (l == QLatin1Char('s')) {
            out += run == 1 ? QString::number(time.second()) : twoDigits(time.second());
            afterHour = false;
        } else if (l == QLatin1Char('z')) {
            // z and zz show milliseconds unpadded; three or more letters pad them to three digits.
            out += run < 3 ? QString::number(time.msec())
                           : QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
            afterHour = false;
        } else if (l == QLatin1Char('c') && run == 1) {
            // c is the default short date plus hh:nn:ss unless the time is midnight; cc and longer
            // runs, like unknown letters, are copied as they stand.
            out += formatDateTime(value, defaultDatePicture(locale), locale);
            if (time != QTime(0, 0))
                out += QLatin1Char(' ') + formatDateTime(value, QStringLiteral("hh:nn:ss"), locale);
        } else if (l == QLatin1Char('t') && run <= 2) {
            // t gives hh:nn and tt gives hh:nn:ss; longer runs are copied as text.
            out += formatDateTime(value, run == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), locale);
        } else if (c == QLatin1Char('/')) {
            // '/' and ':' stand for the locale's date and time separators, once per character.
            out += QString(dateSeparator(locale)).repeated(run);
        } else if (c == QLatin1Char(':')) {
            out += QString(timeSeparator(locale)).repeated(run);
        } else {
            out += picture.mid(i, run);
        }
        i += run;
    }
    return out;
}

bool parseNumber(const QString &text, double *value, const QLocale &locale)
{
    QString t;
    // The currency symbol, blanks, no-break spaces and '%' are dropped; '%' does not scale the
    // value.
    const QString currency = locale.currencySymbol();
    QString source = text;
    if (!currency.isEmpty())
        source.remove(currency);
    for (const QChar c : source)
        if (!c.isSpace() && c != QChar(0x00A0) && c != QChar(0x202F) && c != QLatin1Char('%'))
            t += c;
    if (t.isEmpty())
        return false;
    // A trailing minus ("12-") is a sign too.
    if (t.endsWith(QLatin1Char('-')) && !t.startsWith(QLatin1Char('-')))
        t = QLatin1Char('-') + t.chopped(1);
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // When the text holds the locale's own decimal point, groups are removed and the point becomes
    // '.': "1.234,5" in a German locale reads 1234.5.
    if (point != QLatin1String(".") && t.contains(point)) {
        if (!group.isEmpty())
            t.remove(group);
        t.replace(point, QStringLiteral("."));
    } else if (point != QLatin1String(".")) {
        // No locale decimal point: one "." is the keypad's decimal point, several are groups.
        if (t.count(QLatin1Char('.')) > 1)
            t.remove(QLatin1Char('.'));
        // Unless the group separator is '.', it is removed too, so a single '.' stays the decimal
        // point: "1.234.567" reads 1234567, "12.5" reads 12.5.
        if (group != QLatin1String("."))
            t.remove(group);
    } else if (!group.isEmpty()) {
        t.remove(group);
    }
    // After cleanup only digits, '.', signs and exponent letters may remain; anything else fails.
    for (const QChar c : t)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+') &&
            c != QLatin1Char('e') && c != QLatin1Char('E'))
            return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool parseDateTime(const QString &text, QDateTime *value, bool timeOnly, const QLocale &locale)
{
    // Times are h:m with optional seconds and 1 to 3 fraction digits, ':' or '.' between; dates
    // are two or three numbers split by '/', '.' or '-', optionally followed by blanks or 'T' and
    // a time.
    static const QRegularExpression timeRe(
        QStringLiteral("^(\\d{1,2})[:.](\\d{1,2})(?:[:.](\\d{1,2})(?:[.,](\\d{1,3}))?)?$"));
    static const QRegularExpression dateRe(
        QStringLiteral("^(\\d{1,4})[/.-](\\d{1,2})(?:[/.-](\\d{1,4}))?(?:[ T]+(.+))?$"));
    const QString t = text.trimmed();

    auto readTime = [](const QRegularExpressionMatch &m, QTime *out) {
        // The fraction is read as milliseconds after padding on the right: ".5" is 500 ms and
        // ".05" 50 ms. QTime rejects hour 24 or minute 60.
        const QTime tm(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).isEmpty() ? 0 : m.captured(4).leftJustified(3, QLatin1Char('0')).toInt());
        *out = tm;
        return tm.isValid();
    };

    if (timeOnly) {
        const QRegularExpressionMatch m = timeRe.match(t);
        QTime tm;
        if (!m.hasMatch() || !readTime(m, &tm))
            return false;
        *value = QDateTime(QDate(2000, 1, 1), tm);
        return true;
    }

    const QRegularExpressionMatch m = dateRe.match(t);
    if (!m.hasMatch())
        return false;
    int day, month, year;
    const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
    if (a.size() > 2) { // ISO: year first
        // A first part of three or four digits means year-month-day, and then the day must be
        // given.
        if (c.isEmpty())
            return false;
        year = a.toInt();
        month = b.toInt();
        day = c.toInt();
    } else {
        // Otherwise parts follow the locale's short-date order: in a "dmy" locale "12/3" is 12
        // March of the current year and "12/3/24" is in 2024.
        const QString order = dateOrder(locale);
        QList<QString> parts = {a, b, c};
        int y = -1;
        day = month = 0;
        int k = 0;
        for (const QChar o : order) {
            if (o == QLatin1Char('y')) {
                if (k < 3 && !parts[k].isEmpty())
                    y = k;
                if (k == 0) // a year-first order needs the year; it is never left out
                    return false;
                ++k;
                continue;
            }
            const int v = parts[k++].toInt();
            (o == QLatin1Char('d') ? day : month) = v;
        }
        // The year may be left out only when it comes last in the order.
        if (order.indexOf(QLatin1Char('y')) != 2 && c.isEmpty())
            return false;
        if (y < 0) {
            year = QDate::currentDate().year();
        } else {
            year = parts[y].toInt();
            // Years of one or two digits fall in 1950..2049: 49 gives 2049 and 50 gives 1950;
            // three or four digits are taken as written.
            if (parts[y].size() <= 2)
                year += year < 50 ? 2000 : 1900;
        }
    }
    const QDate date(year, month, day);
    // Impossible dates such as 31/02 fail.
    if (!date.isValid())
        return false;
    QTime tm(0, 0);
    // A time after the date must match the time pattern; without one the result is at midnight.
    if (!m.captured(4).isEmpty()) {
        const QRegularExpressionMatch tmMatch = timeRe.match(m.captured(4).trimmed());
        if (!tmMatch.hasMatch() || !readTime(tmMatch, &tm))
            return false;
    }
    *value = QDateTime(date, tm);
    return true;
}

} // namespace quorvel::picture
