/*
 * Validates Spanish tax ids, EU VAT numbers and IBANs, and returns a verdict holding the compacted
 * id and a state. checkTaxId sends Spanish or country-less ids to checkNif and all others to
 * checkVatNumber. checkVatNumber strips a known EU prefix, hands Spanish numbers back to checkNif,
 * and otherwise only matches the country's form. checkIban checks the form, the registry length
 * and MOD 97, then, for Spain, the two account control digits.
 */
#include "TaxIds.h"

#include "base/Mod97.h"

#include <QRegularExpression>

#include <array>

namespace quorvel {

namespace {

bool allDigits(QStringView s)
{
    // Only ASCII 0 to 9 count; an empty view is not all digits.
    for (QChar c : s)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    return !s.isEmpty();
}

QChar dniLetter(QStringView digits)
{
    static const char letters[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    return QLatin1Char(letters[digits.toULongLong() % 23]);
}

// Luhn check digit of the seven digits of a CIF.
int cifDigit(QStringView digits)
{
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        int d = digits.at(i).unicode() - u'0';
        if (i % 2 == 0) { // odd positions from the left are doubled (the count ends on one)
            d *= 2;
            d = d / 10 + d % 10;
        }
        sum += d;
    }
    // Example: 1234567 doubles 1, 3, 5 and 7 to 2, 6, 1 (10 → 1+0) and 5 (14 → 1+4), which sum to
    // 14; adding 2+4+6 gives 26, so the digit is (10 − 6) % 10 = 4. The outer % 10 turns 10 into
    // 0.
    return (10 - sum % 10) % 10;
}

IdVerdict verdict(IdState state, const QString &compact) { return IdVerdict{state, compact}; }

struct CountryForm
{
    const char *iso;
    const char *pattern; // the number without its prefix
};

// The forms the EU's VAT-number service publishes. Greece uses "EL" on VAT numbers.
const std::array<CountryForm, 27> &euForms()
{
    // Each pattern covers the part after the country prefix; checkVatNumber anchors it and caches
    // the compiled form by its index here.
    static const std::array<CountryForm, 27> forms{{
        {"AT", "U\\d{8}"},
        {"BE", "[01]\\d{9}"},
        {"BG", "\\d{9,10}"},
        {"CY", "\\d{8}[A-Z]"},
        {"CZ", "\\d{8,10}"},
        {"DE", "\\d{9}"},
        {"DK", "\\d{8}"},
        {"EE", "\\d{9}"},
        {"EL", "\\d{9}"},
        {"ES", "[A-Z0-9]\\d{7}[A-Z0-9]"},
        {"FI", "\\d{8}"},
        {"FR", "[0-9A-HJ-NP-Z]{2}\\d{9}"},
        {"HR", "\\d{11}"},
        {"HU", "\\d{8}"},
        {"IE", "\\d{7}[A-W][A-I]?|\\d[A-Z+*]\\d{5}[A-W]"},
        {"IT", "\\d{11}"},
        {"LT", "\\d{9}|\\d{12}"},
        {"LU", "\\d{8}"},
        {"LV", "\\d{11}"},
        {"MT", "\\d{8}"},
        {"NL", "\\d{9}B\\d{2}"},
        {"PL", "\\d{10}"},
        {"PT", "\\d{9}"},
        {"RO", "[1-9]\\d{1,9}"},
        {"SE", "\\d{10}01"},
        {"SI", "\\d{8}"},
        {"SK", "\\d{10}"},
    }};
    return forms;
}

const CountryForm *euForm(QStringView iso)
{
    for (const CountryForm &f : euForms())
        if (iso == QLatin1String(f.iso))
            return &f;
    return nullptr;
}

// Length of the IBAN of each country of the IBAN registry.
int ibanLength(QStringView country)
{
    static const char table[] =
        "AD24AE23AL28AT20AZ28BA20BE16BG22BH22BI27BR29BY28CH21CR22CY28CZ24DE22DJ27DK18DO28EE20EG29"
        "ES24FI18FO18FR27GB22GE22GI23GL18GR27GT28HR21HU28IE22IL23IQ23IS26IT27JO30KW30KZ20LB28LC32"
        "LI21LT20LU20LV21LY25MC27MD24ME22MK19MR27MT31MU30NL18NO15PK24PL28PS29PT25QA29RO24RS22RU33"
        "SA24SC31SD18SE24SI19SK24SM27ST25SV28TL23TN24TR26UA29VA22VG24XK20";
    // Entries are four characters long, the country code and then a two-digit length; an unknown
    // code, or a view that is not two characters long, gives 0.
    for (const char *p = table; *p; p += 4)
        if (country.size() == 2 && country.at(0) == QLatin1Char(p[0]) && country.at(1) == QLatin1Char(p[1]))
            return (p[2] - '0') * 10 + (p[3] - '0');
    return 0;
}

// One control digit of a Spanish account number: weights 2^i mod 11 over ten digits.
int cccDigit(QStringView tenDigits)
{
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += (tenDigits.at(i).unicode() - u'0') * ((1 << i) % 11);
    const int check = sum % 11;
    // Results 0 and 1 are kept, since 11 − 0 and 11 − 1 would not fit in one digit; the weights
    // run 1, 2, 4, 8, 5, 10, 9, 7, 3, 6.
    return check < 2 ? check : 11 - check;
}

} // namespace

IdVerdict checkNif(const QString &id)
{
    const QString n = spanishTaxIdKey(id);
    if (n.isEmpty())
        return verdict(IdState::Empty, n);
    // Every form shares seven digits in positions 1 to 7; only the first and last characters vary.
    if (n.size() != 9 || !allDigits(QStringView(n).mid(1, 7)))
        return verdict(IdState::BadForm, n);
    const QChar first = n.at(0);
    const QChar last = n.at(8);
    if (first.isDigit()) {
        if (!allDigits(QStringView(n).left(8)))
            return verdict(IdState::BadForm, n);
        return verdict(dniLetter(QStringView(n).left(8)) == last ? IdState::Valid : IdState::BadCheck, n);
    }
    if (QStringLiteral("XYZ").contains(first)) {
        // X, Y and Z become 0, 1 and 2 in front of the seven digits: Y1234567 is checked as
        // 11234567.
        const QString digits = QString::number(first.unicode() - u'X') + n.mid(1, 7);
        return verdict(dniLetter(digits) == last ? IdState::Valid : IdState::BadCheck, n);
    }
    if (QStringLiteral("KLM").contains(first))
        return verdict(dniLetter(QStringView(n).mid(1, 7)) == last ? IdState::Valid : IdState::BadCheck, n);
    if (QStringLiteral("ABCDEFGHJNPQRSUVW").contains(first)) {
        // The control is a digit or its letter; which one depends on the kind of body, and
        // both are met in practice, so either is taken.
        const int d = cifDigit(QStringView(n).mid(1, 7));
        // A computed digit of 4 accepts either "4" or the letter at index 4, "D".
        const bool ok = last == QLatin1Char(char('0' + d)) || last == QLatin1Char("JABCDEFGHI"[d]);
        return verdict(ok ? IdState::Valid : IdState::BadCheck, n);
    }
    return verdict(IdState::BadForm, n);
}

IdVerdict checkVatNumber(const QString &id, const QString &isoCountry)
{
    QString n = compactId(id);
    if (n.isEmpty())
        return verdict(IdState::Empty, n);
    QString iso = isoCountry.toUpper();
    // A two-letter start is taken as the country only when it is an EU prefix or GR; anything else
    // stays in the number, and isoCountry decides the country.
    if (n.size() > 2 && n.at(0).isLetter() && n.at(1).isLetter() &&
        (euForm(QStringView(n).left(2)) || n.startsWith(QLatin1String("GR")))) {
        iso = n.left(2);
        n = n.mid(2);
    }
    if (iso == QLatin1String("GR"))
        iso = QStringLiteral("EL");
    if (iso == QLatin1String("ES"))
        return checkNif(n);
    const CountryForm *form = euForm(iso);
    if (!form)
        return verdict(IdState::Unchecked, n);
    static QRegularExpression cache[27];
    const int index = int(form - euForms().data());
    // Each pattern is compiled the first time its country is checked; the anchors make
    // alternations, such as Ireland's two forms, apply to the whole number.
    if (!cache[index].isValid() || cache[index].pattern().isEmpty())
        cache[index].setPattern(QStringLiteral("^(?:%1)$").arg(QLatin1String(form->pattern)));
    return verdict(cache[index].match(n).hasMatch() ? IdState::Unchecked : IdState::BadForm, n);
}

IdVerdict checkTaxId(const QString &id, const QString &isoCountry)
{
    if (isoCountry.isEmpty() || isoCountry.compare(QLatin1String("ES"), Qt::CaseInsensitive) == 0)
        return checkNif(id);
    return checkVatNumber(id, isoCountry);
}

IdVerdict checkIban(const QString &iban)
{
    QString n = compactId(iban);
    if (n.isEmpty())
        return verdict(IdState::Empty, n);
    if (n.size() < 5 || n.size() > 34 || !n.at(0).isLetter() || !n.at(1).isLetter() || !n.at(2).isDigit() ||
        !n.at(3).isDigit())
        return verdict(IdState::BadForm, n);
    const int length = ibanLength(QStringView(n).left(2));
    if (length == 0 || n.size() != length)
        return verdict(IdState::BadForm, n);
    // The body after the first four characters is reduced first, and its remainder is carried into
    // the country code and check digits. This checks the IBAN as if those four were moved to the
    // end. A negative remainder counts as a bad form.
    const int rest = mod97(QStringView(n).mid(4));
    if (rest < 0 || mod97(QStringView(n).left(4), rest) < 0)
        return verdict(IdState::BadForm, n);
    if (mod97(QStringView(n).left(4), rest) != 1)
        return verdict(IdState::BadCheck, n);
    if (n.startsWith(QLatin1String("ES"))) {
        const QStringView ccc = QStringView(n).mid(4);
        if (!allDigits(ccc))
            return verdict(IdState::BadForm, n);
        // The first control digit covers bank and branch, padded with two zeros to ten digits; the
        // second covers the ten-digit account that follows both controls.
        const int d1 = cccDigit(QString(QStringLiteral("00") + ccc.left(8).toString()));
        const int d2 = cccDigit(ccc.mid(10));
        if (ccc.at(8).unicode() - u'0' != d1 || ccc.at(9).unicode() - u'0' != d2)
            return verdict(IdState::BadCheck, n);
    }
    return verdict(IdState::Valid, n);
}

} // namespace quorvel
