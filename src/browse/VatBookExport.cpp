/*
 * Writes the VAT books as .xlsx workbooks with libxlsxwriter. columnsOf builds the ordered column
 * table of a book: 'E' gives the issued book and any other character the received one. Each column
 * holds a group heading, a title, a cell kind and a function that gives the value from a line, the
 * year and the quarter. vatBookHeadings and writeVatBookXlsx read the same table, so the headings
 * and the cells stay in step. writeVatBooks reads the company's tax id and writes both books of a
 * period, turning any failure into an exception.
 */
#include "VatBookExport.h"

#include "base/Decimal.h"
#include "data/fb/Statement.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <stdexcept>
#include <xlsxwriter.h>

namespace quorvel {

namespace {

// The kind picks the libxlsxwriter call and the number format for every cell of a column.
enum class Kind { Text, Integer, Money, Rate, Date };

struct Column
{
    const char *group; // the heading over several columns; empty for a column of its own
    const char *title;
    Kind kind;
    // An invalid or null result leaves the cell empty.
    std::function<QVariant(const VatBookLine &, int year, int quarter)> value;
};

// Cents become a two-decimal number through Decimal: 123456 gives 1234.56.
QVariant money(qint64 cents) { return Decimal(static_cast<long long>(cents)).dividedBy(100, 2).toDouble(); }
QVariant none(const VatBookLine &, int, int) { return {}; }
// Quarter 0 stands for the whole year and gives "0A"; quarter 3 gives "3T".
QVariant period(int quarter) { return quarter == 0 ? QStringLiteral("0A") : QStringLiteral("%1T").arg(quarter); }
// An empty country counts as Spanish.
bool spanish(const VatBookLine &l) { return l.country.isEmpty() || l.country == QLatin1String("ES"); }

// The party's identification: a Spanish tax id stands alone; others carry their country and the
// kind of id (02: VAT number).
QList<Column> partyColumns(const char *group)
{
    return {
        {group, "Tipo", Kind::Text, [](const VatBookLine &l, int, int) { return spanish(l) ? QVariant() : QVariant(QStringLiteral("02")); }},
        {group, "Código País", Kind::Text, [](const VatBookLine &l, int, int) { return spanish(l) ? QVariant() : QVariant(l.country); }},
        {group, "Identificación", Kind::Text, [](const VatBookLine &l, int, int) { return QVariant(l.nif); }},
    };
}

QList<Column> columnsOf(char book)
{
    // Every value lambda takes the same three parameters so it fits Column::value, even when it
    // ignores some of them.
    const auto year = [](const VatBookLine &, int y, int) { return QVariant(y); };
    const auto quarter = [](const VatBookLine &, int, int q) { return period(q); };
    const auto kind = [](const VatBookLine &l, int, int) { return QVariant(l.rectifying ? QStringLiteral("R1") : QStringLiteral("F1")); };
    const auto date = [](const VatBookLine &l, int, int) { return QVariant(l.fecha); };
    const auto serie = [](const VatBookLine &l, int, int) { return QVariant(l.serie); };
    const auto number = [](const VatBookLine &l, int, int) { return QVariant(l.numero); };
    const auto name = [](const VatBookLine &l, int, int) { return QVariant(l.nombre); };
    const auto key = [](const VatBookLine &, int, int) { return QVariant(QStringLiteral("01")); };
    // The total is written only on the first line of a document. An invoice split into a 21% line
    // and a 10% line shows its total once, on the first row.
    const auto total = [](const VatBookLine &l, int, int) { return l.firstOfDocument ? money(l.totalCents) : QVariant(); };
    const auto base = [](const VatBookLine &l, int, int) { return money(l.baseCents); };
    const auto rate = [](const VatBookLine &l, int, int) { return QVariant(l.vatRate); };
    const auto quota = [](const VatBookLine &l, int, int) { return money(l.vatCents); };
    // The surcharge rate and the IRPF rate are shown only when their amount is not zero, so a row
    // without surcharge or withholding leaves both cells empty.
    const auto reRate = [](const VatBookLine &l, int, int) { return l.surchargeCents ? QVariant(l.surchargeRate) : QVariant(); };
    const auto re = [](const VatBookLine &l, int, int) { return l.surchargeCents ? money(l.surchargeCents) : QVariant(); };
    const auto irpfRate = [](const VatBookLine &l, int, int) { return l.irpfCents ? QVariant(l.irpfRate) : QVariant(); };
    const auto irpf = [](const VatBookLine &l, int, int) { return l.irpfCents ? money(l.irpfCents) : QVariant(); };
    // These leading columns come in the same order in both books; only two titles change with the
    // book.
    QList<Column> c = {
        {"Autoliquidación", "Ejercicio", Kind::Integer, year},
        {"Autoliquidación", "Periodo", Kind::Text, quarter},
        {"Actividad", "Código", Kind::Text, none},
        {"Actividad", "Tipo", Kind::Text, none},
        {"Actividad", "Epígrafe", Kind::Text, none},
        {"", "Tipo de Factura", Kind::Text, kind},
        {"", book == 'E' ? "Concepto de Ingreso" : "Concepto de Gasto", Kind::Text, none},
        {"", book == 'E' ? "Ingreso Computable" : "Gasto Deducible", Kind::Money, none},
        {"", "Fecha Expedición", Kind::Date, date},
        {"", "Fecha Operación", Kind::Date, date},
        {"Identificación de la Factura", "Serie", Kind::Text, serie},
        {"Identificación de la Factura", "Número", Kind::Text, number},
        {"Identificación de la Factura", "Número-Final", Kind::Text, none},
    };
    if (book == 'E') {
        c << partyColumns("NIF Destinatario");
        // Calificación is "S1" only for a line with a VAT rate other than zero; otherwise the cell
        // stays empty.
        c << Column{"", "Nombre Destinatario", Kind::Text, name} << Column{"", "Clave de Operación", Kind::Text, key}
          << Column{"", "Calificación de la Operación", Kind::Text,
                    [](const VatBookLine &l, int, int) { return l.vatRate != 0 ? QVariant(QStringLiteral("S1")) : QVariant(); }}
          << Column{"", "Operación Exenta", Kind::Text, none} << Column{"", "Total Factura", Kind::Money, total}
          << Column{"", "Base Imponible", Kind::Money, base} << Column{"", "Tipo de IVA", Kind::Rate, rate}
          << Column{"", "Cuota IVA Repercutida", Kind::Money, quota}
          << Column{"", "Tipo de Recargo eq.", Kind::Rate, reRate} << Column{"", "Cuota Recargo eq.", Kind::Money, re}
          << Column{"Cobro", "Fecha", Kind::Date, none} << Column{"Cobro", "Importe", Kind::Money, none}
          << Column{"Cobro", "Medio Utilizado", Kind::Text, none}
          << Column{"Cobro", "Identificación Medio Utilizado", Kind::Text, none};
    } else {
        // The received book puts its three reception columns before the issuer's identification.
        c << Column{"", "Fecha Recepción", Kind::Date, date} << Column{"", "Número Recepción", Kind::Text, none}
          << Column{"", "Número Recepción Final", Kind::Text, none};
        c << partyColumns("NIF Expedidor");
        c << Column{"", "Nombre Expedidor", Kind::Text, name} << Column{"", "Clave de Operación", Kind::Text, key}
          << Column{"", "Bien de Inversión", Kind::Text, [](const VatBookLine &, int, int) { return QVariant(QStringLiteral("N")); }}
          << Column{"", "Inversión del Sujeto Pasivo", Kind::Text, [](const VatBookLine &, int, int) { return QVariant(QStringLiteral("N")); }}
          << Column{"", "Deducible en Periodo Posterior", Kind::Text, [](const VatBookLine &, int, int) { return QVariant(QStringLiteral("N")); }}
          << Column{"Periodo Deducción", "Ejercicio", Kind::Integer, none} << Column{"Periodo Deducción", "Periodo", Kind::Text, none}
          << Column{"", "Total Factura", Kind::Money, total} << Column{"", "Base Imponible", Kind::Money, base}
          << Column{"", "Tipo de IVA", Kind::Rate, rate} << Column{"", "Cuota IVA Soportado", Kind::Money, quota}
          << Column{"", "Cuota Deducible", Kind::Money, quota}
          << Column{"", "Tipo de Recargo eq.", Kind::Rate, reRate} << Column{"", "Cuota Recargo eq.", Kind::Money, re}
          << Column{"Pago", "Fecha", Kind::Date, none} << Column{"Pago", "Importe", Kind::Money, none}
          << Column{"Pago", "Medio Utilizado", Kind::Text, none}
          << Column{"Pago", "Identificación Medio Utilizado", Kind::Text, none};
    }
    // The trailing columns are shared by both books. Referencia Externa carries the line's id as
    // text.
    c << Column{"", "Tipo Retención IRPF", Kind::Rate, irpfRate} << Column{"", "Importe Retenido IRPF", Kind::Money, irpf}
      << Column{"", "Registro Acuerdo Facturación", Kind::Text, none}
      << Column{"Inmueble", "Situación", Kind::Text, none} << Column{"Inmueble", "Referencia Catastral", Kind::Text, none}
      << Column{"", "Referencia Externa", Kind::Text,
                [](const VatBookLine &l, int, int) { return QVariant(QString::number(l.id)); }};
    return c;
}

} // namespace

QList<std::pair<QString, QString>> vatBookHeadings(char book)
{
    QList<std::pair<QString, QString>> out;
    // The titles are decoded as UTF-8 because the literals contain accented letters.
    for (const Column &c : columnsOf(book))
        out.append({QString::fromUtf8(c.group), QString::fromUtf8(c.title)});
    return out;
}

bool writeVatBookXlsx(const QList<VatBookLine> &lines, char book, int year, int quarter, const QString &path,
                      QString *error)
{
    // The workbook is built in path plus ".part", and a file already at path is replaced only
    // after the workbook has closed without error.
    const QString temporary = path + QStringLiteral(".part");
    const QByteArray file = QFile::encodeName(temporary);
    lxw_workbook *wb = workbook_new(file.constData());
    if (!wb) {
        if (error)
            *error = temporary;
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(wb, book == 'E' ? "Expedidas" : "Recibidas");
    lxw_format *head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_bg_color(head, 0xE8EEF5);
    format_set_border(head, LXW_BORDER_THIN);
    lxw_format *moneyFormat = workbook_add_format(wb);
    format_set_num_format(moneyFormat, "0.00");
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd/mm/yyyy");

    const QList<Column> columns = columnsOf(book);
    for (int c = 0; c < columns.size();) {
        // A group heading spans its columns; a column of its own spans both heading rows.
        const QByteArray group = columns[c].group;
        int last = c;
        while (!group.isEmpty() && last + 1 < columns.size() && group == columns[last + 1].group)
            ++last;
        if (group.isEmpty())
            worksheet_merge_range(sheet, 0, lxw_col_t(c), 1, lxw_col_t(c), columns[c].title, head);
        else {
            // A group with a single column is written as a plain cell, because a merge range must
            // cover more than one cell.
            if (last > c)
                worksheet_merge_range(sheet, 0, lxw_col_t(c), 0, lxw_col_t(last), group.constData(), head);
            else
                worksheet_write_string(sheet, 0, lxw_col_t(c), group.constData(), head);
            for (int k = c; k <= last; ++k)
                worksheet_write_string(sheet, 1, lxw_col_t(k), columns[k].title, head);
        }
        // The loop moves past the whole run, so every column is headed exactly once.
        c = last + 1;
    }
    // Every column gets the same width of 14.
    worksheet_set_column(sheet, 0, lxw_col_t(columns.size() - 1), 14, nullptr);
    // Freezing after row 2 keeps both heading rows in view while scrolling.
    worksheet_freeze_panes(sheet, 2, 0);
    for (int r = 0; r < lines.size(); ++r) {
        // Data starts at row 2, under the two heading rows.
        const lxw_row_t row = lxw_row_t(r + 2);
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = columns[c].value(lines[r], year, quarter);
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            switch (columns[c].kind) {
            case Kind::Integer:
            case Kind::Rate:
                // Years and rates are written as plain numbers, with no format.
                worksheet_write_number(sheet, row, col, v.toDouble(), nullptr);
                break;
            case Kind::Money:
                worksheet_write_number(sheet, row, col, v.toDouble(), moneyFormat);
                break;
            case Kind::Date: {
                const QDate d = v.toDate();
                // A date is written as a date-time at midnight with the dd/mm/yyyy format.
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, row, col, &dt, dateFormat);
                break;
            }
            case Kind::Text: {
                const QByteArray text = v.toString().toUtf8();
                worksheet_write_string(sheet, row, col, text.constData(), nullptr);
                break;
            }
            }
        }
    }
    // The file is only written out when the workbook is closed. On an error the partial file is
    // removed and the reason comes from lxw_strerror.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temporary);
        if (error)
            *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    // The old file is removed first because QFile::rename does not overwrite an existing
    // destination.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        // When the rename fails, the temporary file is removed and the reason is the target path.
        if (error)
            *error = path;
        return false;
    }
    return true;
}

QStringList writeVatBooks(fb::Connection &connection, int year, int quarter, const QString &folder)
{
    // The company's tax id is read from the first row of EMPRESA and used only to build the file
    // names.
    const QString nif = fb::queryValue(connection, QStringLiteral("SELECT FIRST 1 CIF FROM EMPRESA")).toString();
    QStringList written;
    // The issued book is written before the received one. A failure on the received book throws
    // after the issued file is already on disk.
    for (char book : {'E', 'R'}) {
        const QString path = QDir(folder).filePath(vatBookFileName(year, nif, book));
        QString error;
        if (!writeVatBookXlsx(vatBook(connection, book, year, quarter), book, year, quarter, path, &error))
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, error).toStdString());
        written << path;
    }
    return written;
}

} // namespace quorvel
