#pragma once

// Small stateless text routines behind every banking feature: IBANs, SEPA creditor identifiers,
// tax-id cleaning, fixed-width fields and the Spanish bank-code to BIC table.

#include <QChar>
#include <QString>
#include <QStringView>
#include <stdexcept>

namespace quorvel {

// "0" to "9".
bool EsNumerico(QChar c);
// "A" to "Z" and "a" to "z" only; digits and accented letters are not.
bool EsAlfanumerico(QChar c);

// The text without leading and trailing blanks.
QString Trim(const QString &text);
// c repeated count times; empty when count is 0 or negative.
QString Replicate(QChar c, int count);

// Upper-cased tax id keeping only "0"-"9" and "A"-"Z"; "0" when nothing is given.
QString AjustaCIF(const QString &taxId);

// Fits text into exactly width characters: trimmed, padded with pad in front (mode "I",
// right-aligned) or behind (any other mode), then cut to its leftmost width characters.
QString Ajusta(const QString &text, const QString &mode, int width, QChar pad = QLatin1Char(' '));

// Raised when the digits of a creditor identifier do not fit a 64-bit integer.
class ConversionError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// SEPA creditor identifier: country + ISO 7064 MOD 97-10 check + business code ("000" when
// empty) + tax id as given. The business code takes no part in the check.
// Throws ConversionError when the digit form has more than 18 digits.
QString DC_MOD_97_10(const QString &taxId, const QString &country, const QString &suffix);

// The BIC of a four-digit Spanish bank code, or empty text when the code is unknown.
QString GetBic(const QString &bankCode);

// The BIC of the bank of a Spanish IBAN (GetBic of its positions 5-8); empty for an IBAN of
// another country, whose positions 5-8 are no Spanish bank code.
QString bicOfIban(const QString &iban);

// The same two without building a text: the BIC as a static string, or null when unknown.
const char *bicOfCode(QStringView bankCode);
const char *bicOfIbanRaw(QStringView iban);

// Number of entries in the BIC table and one entry by position (table order).
int bicTableSize();
QString bicTableCode(int index);
QString bicTableBic(int index);

// IBAN of a national account number ("9999-9999-99-9999999999"), ISO 13616 check digits.
// Empty when the account is blank, longer than 34 characters or has no letters or digits.
// A text that is already a complete IBAN comes back cleaned when its check digits hold, and
// empty when they do not.
QString Generar_IBAN(const QString &country, const QString &account);

// Remainder modulo 97 of a text of letters and digits, letters read as two digits ("A" = 10);
// -1 when the text holds anything else.
int mod97(const QString &alnum);

// Whether text is an IBAN with valid check digits (no blanks inside).
bool isValidIban(const QString &iban);

// The text in the character set SEPA files admit (letters a-z A-Z, digits, "/-?:().,'+" and
// blank): Ñ and Ç become N and C, accented letters their plain letter, anything else a blank.
// One output character per character (a surrogate pair counts as one).
QString toSepaText(const QString &text);

// The same conversion into out, which has room for text.size() characters; returns how many
// were written.
qsizetype toSepaChars(QStringView text, char *out);

// The same conversion for one code point, as a plain ASCII character.
char sepaChar(char32_t ucs4);

// A text field of a SEPA file: text converted into out without the blanks it starts with,
// stopping after width characters. Returns how many characters were written (trailing blanks
// are kept); out is not touched past them. Writes into the caller's buffer so that a file of
// many debits allocates nothing.
qsizetype toSepaField(QStringView text, char *out, qsizetype width);

} // namespace quorvel
