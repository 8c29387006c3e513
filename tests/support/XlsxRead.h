#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reads an .xlsx back with Python's zipfile: {"rows": [[{ref, t, v, formula}, ...], ...]}, each
// cell's type and value (shared strings resolved), from the sheet named as in the package
// ("sheet1" is the first).
QJsonObject readXlsx(const QString &file, const QString &sheet = QStringLiteral("sheet1"));

// A row's cell by its column, counted from 0 (empty cells are not written, so not by position);
// an empty object when the cell is empty.
QJsonObject xlsxCell(const QJsonArray &row, int column);
