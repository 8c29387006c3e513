#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quorvel::sql {

// The one way a value enters SQL text. Prefer parameters; where a statement must be text (a
// filter a user builds, a key list, a dataset's SELECT), every value goes through these.

// 'text' with every quote doubled.
QString literal(const QString &text);

// A number written with '.' whatever the locale; non-finite values are refused (DatasetError).
QString literal(double value);
QString literal(qint64 value);

// DATE 'yyyy-mm-dd' and TIMESTAMP 'yyyy-mm-dd hh:mm:ss.zzz'.
QString literal(const QDate &date);
QString literal(const QDateTime &dateTime);

// By the variant's type: null as NULL, strings quoted, numbers and dates as above.
QString literal(const QVariant &value);

// A LIKE pattern that matches the text literally: '%', '_' and the escape character itself are
// escaped. Use with `LIKE <pattern> ESCAPE '\'`; `contains` wraps it in '%'.
QString likeLiteral(const QString &text, bool contains = false, bool startsWith = false);
inline constexpr const char *kLikeEscape = " ESCAPE '\\'";

// Whether a name may be written into a statement's text as it is: a letter, then letters,
// digits, '_' or '$' (the engine's regular identifiers).
bool isPlainIdentifier(const QString &name);

// A column or table name checked to be a plain identifier; anything else is refused
// (DatasetError), so a name can never carry SQL.
QString identifier(const QString &name);

// "(v1, v2, …)" for an IN list; an empty list gives "(NULL)", which matches nothing.
QString inList(const QVariantList &values);

} // namespace quorvel::sql
