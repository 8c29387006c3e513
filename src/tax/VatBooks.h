#pragma once

#include "data/fb/Connection.h"

#include <QDate>
#include <QList>
#include <QString>

namespace quorvel {

// The VAT books (libros registro de facturas expedidas 'E' y recibidas 'R'): one line per
// document and VAT rate, as the tax agency's book layout asks. The documents are those the
// quarterly VAT figures count (Modelo303): sales invoices neither pro-forma nor annulled, and
// every expense.
struct VatBookLine
{
    char book = 'E';
    int id = 0;
    QDate fecha;
    QString serie;
    QString numero;         // the document's number as printed (NUMDOCU, or the expense's reference)
    bool rectifying = false; // series R
    QString nif;            // the party's tax id as stored
    QString country;        // ISO code; empty or "ES" for Spain
    QString nombre;
    bool firstOfDocument = true; // the invoice's totals go on its first line only
    qint64 totalCents = 0;
    qint64 baseCents = 0;
    double vatRate = 0;
    qint64 vatCents = 0;
    double surchargeRate = 0;
    qint64 surchargeCents = 0;
    double irpfRate = 0;
    qint64 irpfCents = 0;
};

// The lines of a book for a quarter (1 to 4) or, with quarter 0, the whole year; by date.
QList<VatBookLine> vatBook(fb::Connection &connection, char book, int year, int quarter);

// The file name of a book: year, the company's tax id and the book's letter ("2026B12345678E.xlsx").
QString vatBookFileName(int year, const QString &nif, char book);

} // namespace quorvel
