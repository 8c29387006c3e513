#pragma once

#include "base/TaxIdText.h"

#include <QString>

namespace quorvel {

// Checks of the identifiers typed into a party: Spanish NIF / NIE / CIF, the VAT number of an
// EU country and IBANs. Widget-free, so the party windows and any import use the same rules.

// What a check found. Unchecked: the form is right but there is no check digit we know of
// (most foreign VAT numbers); the window warns and lets the user keep it.
enum class IdState { Empty, Valid, Unchecked, BadForm, BadCheck };

struct IdVerdict
{
    IdState state = IdState::Empty;
    QString compact; // the id without blanks, dots and dashes, in capitals

    bool isValid() const { return state == IdState::Valid; }
    // A wrong check digit or a form no country uses: never accepted silently.
    bool isWrong() const { return state == IdState::BadForm || state == IdState::BadCheck; }
};

// Spanish tax id: DNI (8 digits and letter), NIE (X/Y/Z, 7 digits, letter), K/L/M personal
// ids and CIF (organisation letter, 7 digits, digit or letter). An "ES" prefix is ignored.
IdVerdict checkNif(const QString &id);

// VAT number of an EU country: the form of the country given by the number's own two-letter
// prefix, or by isoCountry when the number has none. Spanish numbers get the full check.
// A prefix or country outside the EU gives Unchecked (we know nothing to check).
IdVerdict checkVatNumber(const QString &id, const QString &isoCountry);

// The tax id of a party of the country isoCountry ("ES" for Spain, empty taken as Spain).
IdVerdict checkTaxId(const QString &id, const QString &isoCountry);

// IBAN: check digits (ISO 7064 MOD 97-10), the length of its country and, for Spain, the
// account's own control digits. An unknown country gives BadForm.
IdVerdict checkIban(const QString &iban);

} // namespace quorvel
