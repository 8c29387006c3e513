/*
 * Turns a read-only QTableWidget into an ExportTable for spreadsheet export. One pass over the
 * visible columns takes each header text and width and picks the column kind. A second pass over
 * the visible rows writes one value per visible column.
 */
#include "ReadOnlyTable.h"

#include <QDate>

namespace quorvel {

ExportTable exportTableOf(const QTableWidget &table)
{
    ExportTable out;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (table.isColumnHidden(c))
            continue;
        ExportColumn col;
        const QTableWidgetItem *header = table.horizontalHeaderItem(c);
        col.title = header ? header->text() : QString();
        col.width = table.columnWidth(c);
        // A column is of the kind of the values its cells keep beside their text.
        for (int r = 0; r < table.rowCount(); ++r) {
            const QTableWidgetItem *item = table.item(r, c);
            const QVariant v = item ? item->data(Qt::UserRole) : QVariant();
            if (!v.isValid())
                continue;
            // The first cell that keeps a value decides: a QDate makes the column Date and any
            // other value makes it Money; otherwise the column keeps its default kind.
            col.kind = v.typeId() == QMetaType::QDate ? ExportColumn::Date : ExportColumn::Money;
            break;
        }
        out.columns.append(col);
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.isRowHidden(r))
            continue;
        QVariantList row;
        // Counts visible columns only, so it matches the indexes of out.columns.
        int col = 0;
        for (int c = 0; c < table.columnCount(); ++c) {
            if (table.isColumnHidden(c))
                continue;
            const QTableWidgetItem *item = table.item(r, c);
            const QVariant kept = item ? item->data(Qt::UserRole) : QVariant();
            const bool typed = out.columns[col++].kind != ExportColumn::Text;
            row.append(typed ? kept : QVariant(item && !item->text().isEmpty() ? item->text() : QString()));
        }
        out.rows.append(row);
    }
    return out;
}

} // namespace quorvel
