#pragma once

#include <QJsonObject>
#include <QString>

// Reads an .xlsx back with Python's zipfile: {"rows": [[{ref, t, v, formula}, ...], ...]}, each
// cell's type and value (shared strings resolved), from the sheet named as in the package
// ("sheet1" is the first).
QJsonObject readXlsx(const QString &file, const QString &sheet = QStringLiteral("sheet1"));
