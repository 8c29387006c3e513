/*
 * Builds SQL text from values where a statement cannot take parameters: each value becomes a typed
 * literal, LIKE patterns are escaped, and names are checked against a plain-identifier rule. The
 * QVariant overload dispatches to the typed ones, and likeLiteral and inList finish through the
 * string and QVariant overloads.
 */
#include "SqlText.h"

#include "DatasetErrors.h"

#include <QLocale>
#include <cmath>

namespace quorvel::sql {

QString literal(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString literal(double value)
{
    if (!std::isfinite(value))
        throw DatasetError(QStringLiteral("Valor numérico no válido"));
    // QString::number ignores the locale, so 2.5 is written "2.5" with the fewest digits that read
    // back the same value.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString literal(qint64 value) { return QString::number(value); }

QString literal(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("NULL");
    return QStringLiteral("DATE '") + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

QString literal(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QStringLiteral("NULL");
    return QStringLiteral("TIMESTAMP '") + dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QLatin1Char('\'');
}

QString literal(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return literal(value.toLongLong());
    case QMetaType::Bool:
        // Booleans are written as 1 and 0, not TRUE and FALSE.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return literal(value.toDouble());
    case QMetaType::QDate:
        return literal(value.toDate());
    case QMetaType::QDateTime:
        return literal(value.toDateTime());
    default:
        // Any other type, strings included, goes through toString and is quoted.
        return literal(value.toString());
    }
}

QString likeLiteral(const QString &text, bool contains, bool startsWith)
{
    QString t;
    t.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            t += QLatin1Char('\\');
        t += c;
    }
    // For "50%_off" with contains the result is '%50\%\_off%'; contains takes precedence, so
    // startsWith applies only when contains is false.
    if (contains)
        t = QLatin1Char('%') + t + QLatin1Char('%');
    else if (startsWith)
        t += QLatin1Char('%');
    return literal(t);
}

bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        const bool more = (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
        // Only ASCII counts: the first character must be a letter, later ones may also be digits,
        // '_' or '$'; "A$1" passes, while "1A" and "ÑA" fail.
        if (!letter && (i == 0 || !more))
            return false;
    }
    return true;
}

QString identifier(const QString &name)
{
    if (!isPlainIdentifier(name))
        throw DatasetError(QStringLiteral("Nombre de columna no válido: ") + name);
    return name;
}

QString inList(const QVariantList &values)
{
    if (values.isEmpty())
        return QStringLiteral("(NULL)");
    QStringList parts;
    parts.reserve(values.size());
    for (const QVariant &v : values)
        parts << literal(v);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace quorvel::sql
