#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

// One searchable column of a list (a row of the dynamic filter), from the column catalogue.
struct FilterField
{
    int idCampo = 0;
    QString campo;  // column name
    QString titulo; // text id of its title
    QString lista;  // value-list table, empty for none
    int tipo = 0;   // catalogue SQL type code: 3 flag, 4 integer, 8 decimal, 9 text, 12 date, 14 date-time, 15 memo
    int pos = 0;
};

// What the user chose for one column: the operator's item (0 = no condition) and the values, in
// their stored forms: numbers with '.', dates "mm/dd/yyyy", flags "1"/"0", text as typed.
struct FilterState
{
    QString campo;
    int item = 0;
    QString valor1;
    QString valor2;
    bool operator==(const FilterState &) const = default;
};

// A condition line: the SQL fragment, the sentence the user reads and the state it came from.
struct FilterLine
{
    QString campo;
    QString fragment;
    QString sentence;
    FilterState state;
};

// The operator texts (text ids) offered for a column type, item 1 onwards; empty for types the
// filter does not handle.
QList<int> filterOperatorTexts(int tipo);

// The bounds of a named period (1 today … 5 this year), as dates.
void filterPeriod(int item, const QDate &today, QDate &from, QDate &to);

// Turns a column's state into its line; none when the state asks for nothing (item 0, an empty
// value, a value that is not of the column's type). Values only ever enter the fragment through
// the literal writers, so nothing typed can add a condition of its own; text matched with LIKE
// is matched literally ('%' and '_' included). Dates bound date-times by whole days: the range
// ends before the day after the last one.
std::optional<FilterLine> buildFilterLine(const FilterField &field, const FilterState &state, const QDate &today,
                                          const QLocale &locale = QLocale());

// The lines' fragments joined by AND, each in parentheses; empty for none.
QString joinConditions(const QStringList &fragments);

// Stored form of the filter's state: a small XML packet, also the format of the shipped default
// filter files. Reading skips what it cannot understand.
QString serializeFilterState(const QList<FilterState> &states);
QList<FilterState> parseFilterState(const QString &text);

// Stored date form, month first whatever the locale.
QString filterDateText(const QDate &date);
QDate filterDateFromText(const QString &text);

} // namespace quorvel
