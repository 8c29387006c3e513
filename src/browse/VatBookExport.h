#pragma once

#include "tax/VatBooks.h"

#include <QStringList>

namespace quorvel {

// The VAT books as .xlsx files in the tax agency's column layout: two heading rows (the groups,
// then their columns), one row per line of the book.

// Writes one book to path through a temporary file beside it. False with the reason in *error.
bool writeVatBookXlsx(const QList<VatBookLine> &lines, char book, int year, int quarter, const QString &path,
                      QString *error);

// Both books of the quarter (0: the year) of the company into folder, named by vatBookFileName;
// returns the files written. Throws std::runtime_error with the reason when one cannot be written.
QStringList writeVatBooks(fb::Connection &connection, int year, int quarter, const QString &folder);

// The headings of a book's columns, group and column ("Identificación de la Factura", "Serie").
QList<std::pair<QString, QString>> vatBookHeadings(char book);

} // namespace quorvel
