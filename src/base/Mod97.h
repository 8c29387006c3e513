#pragma once

#include <QChar>
#include <QStringView>

namespace quorvel {

// ISO 7064 MOD 97-10, the check behind IBANs and SEPA creditor identifiers.

// Value of a letter or digit: "0"-"9" as themselves, "A"-"Z" (either case) as 10-35; -1 for
// anything else.
int mod97Value(QChar c);

// Remainder modulo 97 of the number `start` followed by alnum, letters read as two digits;
// -1 when alnum holds anything but letters and digits.
int mod97(QStringView alnum, int start = 0);

} // namespace quorvel
