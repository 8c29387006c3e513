#pragma once

#include "data/fb/Connection.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace quorvel {

// The figures of the quarterly VAT return (modelo 303) a small company fills from its books: the
// bases and quotas of its invoices by VAT rate and surcharge rate, the deductible VAT of its
// expenses, and the totals. Which box takes which rate is read from MODELO303_CASILLAS for the
// year, so the agency's changes are rows of that table.
//
// Counted: sales invoices (not pro-forma, not annulled) and expenses dated in the quarter, slot by
// slot as they were stored. A sales slot at 0 % is exempt, not subject or reverse charge and goes
// to none of these boxes; any other rate the table lacks is reported, never dropped silently.

// The sales invoices the VAT return and books count (VENTAS): neither pro-forma nor annulled.
inline constexpr const char *kVatSalesCondition =
    "TIPO = 'FV' AND COALESCE(PROFORMA, 0) <> 1 AND COALESCE(ANULADA, 0) <> 1";

// One document's part in a box.
struct Box303Entry
{
    char book = 'E'; // 'E' sales invoice (VENTAS), 'R' expense (GASTOS)
    int id = 0;
    QString numdocu;
    QDate fecha;
    QString nombre;
    qint64 cents = 0;
};

// A rate found in the documents that the box table does not place.
struct Unplaced303
{
    char book = 'E';
    QString tax; // "IVA" or "RE"
    double rate = 0;
    qint64 baseCents = 0;
    qint64 quotaCents = 0;
    int documents = 0;
};

struct Modelo303Result
{
    int year = 0;
    int quarter = 0;
    QMap<QString, qint64> boxes;                 // box ("01", "27" …) -> cents
    QMap<QString, QList<Box303Entry>> documents; // the documents each rate box adds up
    QList<Unplaced303> unplaced;
    QSet<QString> quotaBoxes; // the boxes of quotas, which the totals add up

    qint64 box(const QString &number) const { return boxes.value(number); }
    // The documents behind a box; for a total (27, 45, 46) each document of the quota boxes it
    // adds up, once, with the quota it brings.
    QList<Box303Entry> documentsOf(const QString &number) const;
};

// The figures of the quarter (1 to 4) of the year.
Modelo303Result modelo303(fb::Connection &connection, int year, int quarter);

} // namespace quorvel
