#pragma once

#include "data/fb/Connection.h"

#include <QList>
#include <QString>

namespace quorvel {

// The yearly return of operations with third parties (modelo 347): every party in Spain whose
// operations of the year, VAT and surcharge included, exceed 3,005.06 € in absolute value, sales
// (key B) and purchases (key A) apart, with the four quarters and, for sales, what the party paid
// in cash when that exceeds 6,000 €.
//
// Left out, as the agency's rules say: pro-forma and annulled invoices, parties outside Spain
// (their supplies go in other returns), and documents with income-tax withholding (declared in
// the withholding returns) unless the document's INCLUIR_347 switch brings it in (premises let).
// The amount is base + VAT + surcharge, not net of the withholding. Parties are one row per tax id
// whatever the spelling or the name they had on each document.

// Cents of the thresholds: declared when the total is strictly above the first, cash when
// strictly above the second.
inline constexpr qint64 kThreshold347Cents = 300506;
inline constexpr qint64 kCashThreshold347Cents = 600000;

struct Party347
{
    enum class Problem { None, NoTaxId, BadTaxId };

    char key = 'B';   // 'A' purchases, 'B' sales
    QString nif;      // the tax id without blanks, dashes or an "ES" prefix
    QString name;     // the party's current fiscal name (or the last document's)
    int province = 0; // the two-digit province code, 0 when unknown
    int origin = 0;   // the customer or supplier of the latest document
    qint64 cents = 0; // the year, with sign
    qint64 quarterCents[4] = {};
    qint64 cashCents = 0; // cash received, only when above the cash threshold
    int documents = 0;
    Problem problem = Problem::None;
};

struct Modelo347Result
{
    int year = 0;
    QList<Party347> declared; // by key, then tax id
    // Above the threshold but without a usable tax id: they cannot go in the return until their
    // tax id is put right (each is one party by its customer or supplier record).
    QList<Party347> notDeclarable;

    qint64 totalCents() const;
};

// The 347 of the given year from the stored invoices and expenses.
Modelo347Result modelo347(fb::Connection &connection, int year);

// Cents as the user reads them: "-3005,07".
QString centsText(qint64 cents);

// The message a party that cannot be declared deserves, for lists and command lines.
QString notDeclarableWarning(const Party347 &party);

} // namespace quorvel
