#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace quorvel {

class Dataset;

// Reopens a shared dataset on a query with one named parameter (the text is set only when it
// changed, so a prepared query is used again); true when it found a row.
bool reopenWith(Dataset &dataset, const QString &sql, const QString &param, const QVariant &value);

// The comparison used by list searches: 0 begins with, 1 equals (both by the user locale's
// collation, accents always significant), 2 contains; any other mode never matches.
bool CompareStrings(const QString &text, const QString &value, bool ignoreCase, int mode);

// Named date periods: 1 today, 2 the Monday-to-Sunday week of today (to 23:59:59.999 on
// Sunday), 3 this month, 4 last month, 5 this year; other kinds leave both dates unchanged.
void ponFechas(QDateTime &desde, QDateTime &hasta, int kind, const QDate &today = QDate::currentDate());

// Opens a web address, file or mail address with the desktop's own handler; empty does nothing.
void abrepagina(const QString &target);

} // namespace quorvel
