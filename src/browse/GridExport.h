#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace quorvel {

class DBGrid;

// What a grid exports: the visible columns in the order shown, with their titles, and the rows
// to process (selected ones, else every row shown) in the order shown, as typed values.
struct ExportColumn
{
    QString title;
    enum Kind { Text, Integer, Number, Money, Date, DateTime } kind = Text;
    int width = 100; // pixels
};

struct ExportTable
{
    QList<ExportColumn> columns;
    QList<QVariantList> rows;
};

ExportTable exportTableOf(const DBGrid &grid);

// An .xlsx workbook with one sheet: titles in bold, numbers as numbers, money with two
// decimals, dates as dates; text always as text (a value beginning with '=' is never a formula).
// False with a message in *error when the file cannot be written.
bool writeXlsx(const ExportTable &table, const QString &fileName, QString *error = nullptr);

// The same as CSV (';' separated, quoted where needed, UTF-8 with a byte order mark so
// spreadsheets read the accents); numbers with the locale's decimal comma.
bool writeCsv(const ExportTable &table, const QString &fileName, QString *error = nullptr);

} // namespace quorvel
