/*
 * Turns a DBGrid's shown columns and rows into an ExportTable of typed values, then writes that
 * table either as a one-sheet xlsx workbook through libxlsxwriter or as a semicolon-separated
 * UTF-8 CSV file. exportTableOf decides each column's kind from its field type, and both writers
 * switch on that kind for every cell, leaving null or invalid values empty. In a table built by
 * exportTableOf, each row holds one value per column in column order, so cell c of a row belongs
 * to columns[c]. Both writers return false on failure and, when error is non-null, fill it with a
 * message.
 */
#include "GridExport.h"

#include "DBGrid.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <xlsxwriter.h>

namespace quorvel {

ExportTable exportTableOf(const DBGrid &grid)
{
    ExportTable table;
    // Kept parallel to table.columns: the grid column index and the field of each exported column,
    // the fields supplying every row's values below.
    QList<int> cols;
    QList<const Field *> fields;
    for (int c : grid.columnsInViewOrder()) {
        const Field *f = grid.fieldOf(c);
        // Columns with no field, or hidden in the grid, are left out of both the titles and the
        // row values.
        if (!f || !grid.gridColumnVisible(c))
            continue;
        ExportColumn col;
        col.title = grid.titleText(c);
        col.width = grid.gridColumnWidth(c);
        switch (f->type()) {
        case FieldType::Small:
        case FieldType::Integer:
        case FieldType::LargeInt:
            col.kind = ExportColumn::Integer;
            break;
        case FieldType::Double:
            // A Double column exports as Money when the grid column is marked money or the field
            // itself is a currency field, otherwise as a plain Number.
            col.kind = grid.gridColumn(c).money || f->currency() ? ExportColumn::Money : ExportColumn::Number;
            break;
        case FieldType::Date:
            col.kind = ExportColumn::Date;
            break;
        case FieldType::DateTime:
            col.kind = ExportColumn::DateTime;
            break;
        // Every other field type is exported as text.
        default:
            col.kind = ExportColumn::Text;
            break;
        }
        table.columns.append(col);
        cols.append(c);
        fields.append(f);
    }
    Dataset *ds = grid.dataset();
    // Without a dataset the table keeps its columns but has no rows, so the writers still produce
    // a title line.
    if (!ds)
        return table;
    // Values are read by view row, in the order rowsToProcess gives them.
    for (int v : grid.rowsToProcess()) {
        QVariantList row;
        row.reserve(fields.size());
        for (const Field *f : std::as_const(fields))
            row.append(ds->viewValue(v, f->index()));
        table.rows.append(row);
    }
    return table;
}

// The workbook is assembled through libxlsxwriter and produced by workbook_close, whose status
// decides the result for everything after workbook_new.
bool writeXlsx(const ExportTable &table, const QString &fileName, QString *error)
{
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *book = workbook_new(path.constData());
    // When workbook_new cannot start, the only message available is the file name itself.
    if (!book) {
        if (error)
            *error = fileName;
        return false;
    }
    // A null name gives the sheet the library's default name.
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    // Formats are created once and shared by every cell of their kind; Integer and Text cells are
    // written with no format.
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    format_set_bg_color(bold, 0xE8EEF5);
    format_set_border(bold, LXW_BORDER_THIN);
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    lxw_format *number = workbook_add_format(book);
    format_set_num_format(number, "#,##0.00");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm");

    for (int c = 0; c < table.columns.size(); ++c) {
        const QByteArray title = table.columns[c].title.toUtf8();
        worksheet_write_string(sheet, 0, lxw_col_t(c), title.constData(), bold);
        // Columns fitted to their content: the width shown in the grid, in characters.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), qMax(8.0, table.columns[c].width / 7.0), nullptr);
    }
    // Freezing the first row keeps the titles in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);
    for (int r = 0; r < table.rows.size(); ++r) {
        const QVariantList &row = table.rows[r];
        // Sheet row 0 holds the titles, so table row 0 lands on sheet row 1.
        const lxw_row_t xr = lxw_row_t(r + 1);
        // The bound on row.size() lets a short row leave its trailing cells empty instead of
        // reading past its end.
        for (int c = 0; c < table.columns.size() && c < row.size(); ++c) {
            const QVariant &v = row[c];
            // Null values leave the cell blank rather than writing zero or an empty string.
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t xc = lxw_col_t(c);
            switch (table.columns[c].kind) {
            case ExportColumn::Integer:
                worksheet_write_number(sheet, xr, xc, v.toDouble(), nullptr);
                break;
            case ExportColumn::Number:
                worksheet_write_number(sheet, xr, xc, v.toDouble(), number);
                break;
            case ExportColumn::Money:
                worksheet_write_number(sheet, xr, xc, v.toDouble(), money);
                break;
            case ExportColumn::Date: {
                const QDate d = v.toDate();
                // A date cell carries a midnight time.
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, xr, xc, &dt, date);
                break;
            }
            case ExportColumn::DateTime: {
                const QDateTime d = v.toDateTime();
                // lxw_datetime takes seconds as a double; the milliseconds of the QDateTime are
                // dropped here.
                lxw_datetime dt{d.date().year(), d.date().month(), d.date().day(), d.time().hour(), d.time().minute(),
                                double(d.time().second())};
                worksheet_write_datetime(sheet, xr, xc, &dt, dateTime);
                break;
            }
            case ExportColumn::Text: {
                // Written as a string cell: "=..." stays text and is never evaluated.
                const QByteArray text = v.toString().toUtf8();
                worksheet_write_string(sheet, xr, xc, text.constData(), nullptr);
                break;
            }
            }
        }
    }
    // The autofilter spans the title row and every data row: with 3 columns and 10 rows it covers
    // sheet rows 0 to 10 and columns 0 to 2. With no columns the last column would be -1, hence
    // the check.
    if (!table.columns.isEmpty())
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), lxw_col_t(table.columns.size() - 1));
    // The status of workbook_close is the only report of a failed write of the file.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

namespace {

// Example: =SUM(A1) becomes '=SUM(A1), and a"b;c becomes "a""b;c" with the inner quote doubled. A
// field with commas only is not quoted, since ';' is the separator.
QString csvField(const QString &text)
{
    // A leading formula character is neutralised: a spreadsheet must never run a cell (a tab or
    // a carriage return first is skipped by some of them before they look for one).
    QString t = text;
    if (!t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.at(0)))
        t.prepend(QLatin1Char('\''));
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return t;
}

} // namespace

// Writes one title line and then one line per row, each ended by CRLF; Truncate replaces whatever
// the file held before.
bool writeCsv(const ExportTable &table, const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(true);
    // A default-constructed QLocale is the application's default locale, which sets the decimal
    // separator of Number and Money columns.
    const QLocale locale;
    QStringList line;
    for (const ExportColumn &c : table.columns)
        line << csvField(c.title);
    out << line.join(QLatin1Char(';')) << "\r\n";
    for (const QVariantList &row : table.rows) {
        line.clear();
        for (int c = 0; c < table.columns.size(); ++c) {
            // value() gives an invalid variant when the row is shorter than the columns, which
            // ends up as an empty field.
            const QVariant v = row.value(c);
            if (!v.isValid() || v.isNull()) {
                line << QString();
                continue;
            }
            switch (table.columns[c].kind) {
            case ExportColumn::Integer:
                // Integers go through toLongLong with no locale grouping, so large ids stay exact.
                line << QString::number(v.toLongLong());
                break;
            case ExportColumn::Number:
            case ExportColumn::Money:
                // Two decimals with the locale's decimal separator and no group separators: 1234.5
                // in a locale with a decimal comma and dot grouping becomes 1234,50 rather than
                // 1.234,50.
                line << locale.toString(v.toDouble(), 'f', 2).remove(locale.groupSeparator());
                break;
            case ExportColumn::Date:
                // Dates and times are written unquoted; their formats hold no separator, quote or
                // line break.
                line << v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
                break;
            case ExportColumn::DateTime:
                line << v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
                break;
            case ExportColumn::Text:
                line << csvField(v.toString());
                break;
            }
        }
        out << line.join(QLatin1Char(';')) << "\r\n";
    }
    // QTextStream buffers, so the stream is flushed before the file's error state is checked.
    out.flush();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel
