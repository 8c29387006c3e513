#pragma once

#include "base/Texts.h"
#include "browse/GridExport.h"

#include <QHeaderView>
#include <QTableWidget>

namespace quorvel {

// A table of computed rows (figures a window works out, not a dataset's rows): titled by text
// ids, read-only, whole rows selected, alternate rows shaded, the last column stretched.
inline QTableWidget *readOnlyTable(const QList<int> &titles, QWidget *parent, const QString &name = QString())
{
    auto *t = new QTableWidget(0, int(titles.size()), parent);
    if (!name.isEmpty())
        t->setObjectName(name);
    QStringList labels;
    for (int id : titles)
        labels.append(txt(id));
    t->setHorizontalHeaderLabels(labels);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAlternatingRowColors(true);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// What a spreadsheet export of such a table writes: the visible columns and rows as shown; cells
// that keep a value beside their text (Qt::UserRole: a date, or money as a number) are written as
// that value.
ExportTable exportTableOf(const QTableWidget &table);

} // namespace quorvel
