/*
 * Wraps one column of a Dataset: each read fetches the current row's value from the dataset by
 * m_index and coerces it to the requested type, throwing FieldValueError through refuse() when it
 * cannot. A write goes convert (to the column's storage type), then checkStorable (character set
 * and length), then the dataset's beginFieldWrite, the optional onValidate hook and finally
 * storeFieldValue. setText layers case folding and the onSetText hook on top of that path.
 * defaultText, formatDisplay and formatEdit turn values back into text, using the display and edit
 * pictures when set.
 */
#include "Field.h"

#include "Dataset.h"
#include "DatasetErrors.h"
#include "PictureFormat.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// Dates are lifted to a date-time at 00:00 so date and date-time values share one formatter and
// one parser.
QDateTime atMidnight(const QDate &d) { return QDateTime(d, QTime(0, 0)); }

// Compares the trimmed, lower-cased text with fixed token lists, e.g. " Yes " gives true and "0"
// gives false; for anything else such as "2" it returns false and leaves *value as it was.
bool parseBool(const QString &text, bool *value)
{
    const QString t = text.trimmed().toLower();
    static const QStringList yes = {QStringLiteral("1"),   QStringLiteral("s"), QStringLiteral("si"),
                                    QStringLiteral("sí"),  QStringLiteral("y"), QStringLiteral("yes"),
                                    QStringLiteral("true")};
    static const QStringList no = {QStringLiteral("0"), QStringLiteral("n"), QStringLiteral("no"),
                                   QStringLiteral("false")};
    if (yes.contains(t)) {
        *value = true;
        return true;
    }
    if (no.contains(t)) {
        *value = false;
        return true;
    }
    return false;
}

// Bool counts as a number here, so a bool can be written into numeric fields (as 0 or 1) and
// numbers into Bool fields.
bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Treats an invalid QVariant and a typed null alike as SQL null.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

} // namespace

Field::Field(Dataset *dataset, const QString &name, FieldType type, int size)
    : m_dataset(dataset), m_name(name), m_type(type), m_size(size)
{
    // Numbers line up on the right, everything else on the left; both are centred vertically.
    m_alignment = (isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

bool Field::isNumeric() const
{
    return m_type == FieldType::Small || m_type == FieldType::Integer || m_type == FieldType::LargeInt ||
           m_type == FieldType::Double;
}

// Gives "RELATION.COLUMN" only when both parts are known, otherwise empty.
QString Field::origin() const
{
    if (m_relation.isEmpty() || m_column.isEmpty())
        return {};
    return m_relation + QLatin1Char('.') + m_column;
}

// Never returns, since it always throws; this is why switch cases that end in refuse() need no
// return of their own.
void Field::refuse(const QString &message) const { throw FieldValueError(m_name, message); }

// ---------------------------------------------------------------------------------------------
// Reading

QVariant Field::value() const { return m_dataset->currentValue(m_index); }

bool Field::isNull() const { return quorvel::isNull(value()); }

QVariant Field::oldValue() const { return m_dataset->currentOldValue(m_index); }

QString Field::asString() const { return defaultText(value()); }

// Null reads as 0. Doubles are rounded half away from zero, so 2.5 gives 3, and text is parsed
// with the picture rules, blank text counting as 0. Date, time and blob fields are refused.
qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (quorvel::isNull(v))
        return 0;
    switch (m_type) {
    case FieldType::Double:
        return qRound64(v.toDouble());
    case FieldType::String:
    case FieldType::Memo: {
        double d = 0;
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return 0;
        if (!picture::parseNumber(t, &d))
            refuse(txt(3001).arg(t, displayLabel()));
        return qRound64(d);
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Blob:
        refuse(txt(3003).arg(displayLabel()));
    default:
        return v.toLongLong();
    }
}

int Field::asInteger() const { return int(asLargeInt()); }

// Like asLargeInt but without rounding; Bool fields are accepted and read as 0 or 1.
double Field::asFloat() const
{
    const QVariant v = value();
    if (quorvel::isNull(v))
        return 0;
    if (isText()) {
        double d = 0;
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return 0;
        if (!picture::parseNumber(t, &d))
            refuse(txt(3001).arg(t, displayLabel()));
        return d;
    }
    if (!isNumeric() && m_type != FieldType::Bool)
        refuse(txt(3003).arg(displayLabel()));
    return v.toDouble();
}

// For numeric fields any non-zero value is true, e.g. 0.1; text must be one of parseBool's tokens
// or the read is refused.
bool Field::asBoolean() const
{
    const QVariant v = value();
    if (quorvel::isNull(v))
        return false;
    if (isText()) {
        bool b = false;
        if (!parseBool(v.toString(), &b))
            refuse(txt(3004).arg(v.toString(), displayLabel()));
        return b;
    }
    if (isNumeric())
        return v.toDouble() != 0;
    return v.toBool();
}

// A bare time is placed on 1899-12-30, the same day formatDisplay uses for Time fields, so the two
// agree.
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (quorvel::isNull(v))
        return {};
    switch (m_type) {
    case FieldType::Date:
        return atMidnight(v.toDate());
    case FieldType::DateTime:
        return v.toDateTime();
    case FieldType::Time:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case FieldType::String:
    case FieldType::Memo: {
        QDateTime dt;
        if (!picture::parseDateTime(v.toString(), &dt))
            refuse(txt(3005).arg(v.toString(), displayLabel()));
        return dt;
    }
    default:
        refuse(txt(3007).arg(displayLabel()));
    }
}

QDate Field::asDate() const { return asDateTime().date(); }

// Byte arrays are returned as they are; any other value goes through asString, so it follows
// defaultText's formatting, encoded as UTF-8.
QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (quorvel::isNull(v))
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return asString().toUtf8();
}

// ---------------------------------------------------------------------------------------------
// Writing

QVariant Field::convert(const QVariant &v) const
{
    // Maps any incoming value to the column's storage type or throws; null in gives an invalid
    // QVariant out, which stands for SQL null.
    if (quorvel::isNull(v))
        return {};
    const int id = v.typeId();
    const bool text = id == QMetaType::QString;
    const QString label = displayLabel();
    switch (m_type) {
    case FieldType::String:
    case FieldType::Memo:
        if (text)
            return v;
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        // The C locale keeps the stored text free of the user's decimal and group separators.
        if (id == QMetaType::Double)
            return picture::formatGeneral(v.toDouble(), QLocale::c());
        return v.toString();

    case FieldType::Small:
    case FieldType::Integer:
    case FieldType::LargeInt: {
        qint64 n = 0;
        if (text) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return {};
            double d = 0;
            // Text must hold a whole number: "12.0" passes and "12.5" is refused. The 9.2e18 bound
            // keeps llround inside qint64.
            if (!picture::parseNumber(t, &d) || std::fabs(d - std::round(d)) > 1e-9 || std::fabs(d) > 9.2e18)
                refuse(txt(3002).arg(t, label));
            n = qint64(std::llround(d));
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                refuse(txt(3008).arg(QString::number(d), label));
            n = qRound64(d);
        } else if (isNumberType(id)) {
            n = v.toLongLong();
        } else {
            refuse(txt(3009).arg(label, v.toString()));
        }
        // Bounds are two's-complement, e.g. for Small 32767 and -32768 pass but 40000 is refused.
        const qint64 limit = m_type == FieldType::Small     ? 32767
                             : m_type == FieldType::Integer ? qint64(std::numeric_limits<int>::max())
                                                            : std::numeric_limits<qint64>::max();
        if (n > limit || n < -limit - 1)
            refuse(txt(3008).arg(QString::number(n), label));
        // Small and Integer are carried as int and only LargeInt as qint64.
        return m_type == FieldType::LargeInt ? QVariant(n) : QVariant(int(n));
    }

    case FieldType::Double: {
        if (text) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return {};
            double d = 0;
            if (!picture::parseNumber(t, &d))
                refuse(txt(3001).arg(t, label));
            return d;
        }
        if (!isNumberType(id))
            refuse(txt(3009).arg(label, v.toString()));
        return v.toDouble();
    }

    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time: {
        QDateTime dt;
        if (text) {
            const QString t = v.toString().trimmed();
            if (t.isEmpty())
                return {};
            // The last argument asks for a time-only parse for Time fields.
            if (!picture::parseDateTime(t, &dt, m_type == FieldType::Time)) {
                refuse(txt(m_type == FieldType::Time ? 3006 : 3005).arg(t, label));
            }
        } else if (id == QMetaType::QDate) {
            dt = atMidnight(v.toDate());
        } else if (id == QMetaType::QDateTime) {
            dt = v.toDateTime();
        } else if (id == QMetaType::QTime && m_type == FieldType::Time) {
            // A QTime is taken directly only by Time fields; an invalid time becomes null.
            return v.toTime().isValid() ? v : QVariant();
        } else {
            refuse(txt(3009).arg(label, v.toString()));
        }
        // An invalid parse result is stored as null rather than refused.
        if (!dt.isValid())
            return {};
        if (m_type == FieldType::Date)
            return dt.date();
        if (m_type == FieldType::Time)
            return dt.time();
        return dt;
    }

    case FieldType::Bool: {
        if (text) {
            bool b = false;
            if (v.toString().trimmed().isEmpty())
                return {};
            if (!parseBool(v.toString(), &b))
                refuse(txt(3004).arg(v.toString(), label));
            return b;
        }
        if (!isNumberType(id))
            refuse(txt(3009).arg(label, v.toString()));
        return v.toDouble() != 0;
    }

    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return v;
        return v.toString().toUtf8();
    }
    return v;
}

// Text the column cannot hold is refused as it is set, naming the field, rather than by the
// engine at save time, when it would take the whole record (an invoice with its lines) with it.
// Only text that reaches the database is checked, and what the code declared in memory.
void Field::checkStorable(const QVariant &value) const
{
    // Only text values are checked; read-only fields are skipped unless their dataset lives in
    // memory.
    if (!isText() || quorvel::isNull(value) || (!m_updatable && m_dataset->kind() != Dataset::Kind::Memory))
        return;
    const QList<uint> chars = value.toString().toUcs4();
    // A negative m_charSet means the character set is unknown, so no characters are checked.
    if (m_charSet >= 0) {
        for (const uint c : chars) {
            if (fb::charSetHolds(m_charSet, char32_t(c)))
                continue;
            const char32_t one[] = {char32_t(c)};
            refuse(txt(3011).arg(displayLabel(), QString::fromUcs4(one, 1),
                                 QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper()));
        }
    }
    // Lengths count code points, e.g. with a limit of 5, "abcde   " passes (only blanks past 5)
    // but "abcdef" is refused.
    const int limit = maxLength();
    if (limit <= 0 || chars.size() <= limit)
        return;
    // Like the engine, blanks past the end are let go; anything else would be lost.
    for (qsizetype i = limit; i < chars.size(); ++i)
        if (chars[i] != ' ')
            refuse(txt(3010).arg(displayLabel(), QString::number(limit), QString::number(chars.size())));
}

void Field::setValue(const QVariant &value)
{
    // Conversion and storage checks run before the dataset hears of the write, so a refused value
    // throws before beginFieldWrite is reached.
    const QVariant converted = convert(value);
    checkStorable(converted);
    m_dataset->beginFieldWrite(*this);
    // The hook sees the converted value after beginFieldWrite and before anything is stored.
    if (onValidate)
        onValidate(*this, converted);
    m_dataset->storeFieldValue(*this, converted);
}

void Field::setValueFitted(const QVariant &value)
{
    // Cuts strings to maxLength first, e.g. with a limit of 3, "abcdef" is stored as "abc" instead
    // of being refused by checkStorable.
    if (maxLength() > 0 && value.metaType().id() == QMetaType::QString && value.toString().size() > maxLength())
        setValue(value.toString().left(maxLength()));
    else
        setValue(value);
}

// Case folding happens before the hook, so onSetText already receives the upper- or lower-cased
// text.
void Field::setText(const QString &text)
{
    QString t = text;
    if (m_charCase == CharCase::Upper)
        t = t.toUpper();
    else if (m_charCase == CharCase::Lower)
        t = t.toLower();
    if (onSetText)
        onSetText(*this, t);
    else
        applyText(t);
}

// Empty text is stored as null, not as an empty string.
void Field::applyText(const QString &text) { setValue(text.isEmpty() ? QVariant() : QVariant(text)); }

// ---------------------------------------------------------------------------------------------
// Text

QString Field::defaultText(const QVariant &v) const
{
    // Plain text without pictures; it is also the fallback for formatDisplay and formatEdit.
    if (quorvel::isNull(v))
        return {};
    switch (m_type) {
    case FieldType::String:
    case FieldType::Memo:
        return v.toString();
    case FieldType::Small:
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QString::number(v.toLongLong());
    case FieldType::Double:
        return picture::formatGeneral(v.toDouble());
    case FieldType::Date:
        return picture::formatDateTime(atMidnight(v.toDate()), picture::defaultDatePicture());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at midnight reads as its date alone.
        return picture::formatDateTime(dt, dt.time() == QTime(0, 0) ? picture::defaultDatePicture()
                                                                    : picture::defaultDateTimePicture());
    }
    case FieldType::Time:
        // The placeholder date only carries the time into the formatter; the pattern keeps only
        // hours, minutes and seconds.
        return picture::formatDateTime(QDateTime(QDate(2000, 1, 1), v.toTime()), QStringLiteral("hh:nn:ss"));
    case FieldType::Bool:
        // Booleans are shown with the program's own texts chosen by the value, not "true"/"false".
        return txt(v.toBool() ? 25 : 26);
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    return v.toString();
}

QString Field::formatDisplay(const QVariant &v) const
{
    // For numbers, a display picture wins over the currency flag, which wins over defaultText.
    if (quorvel::isNull(v))
        return {};
    switch (m_type) {
    case FieldType::Small:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Double:
        if (!m_displayFormat.isEmpty())
            return picture::formatNumber(v.toDouble(), m_displayFormat);
        if (m_currency)
            return picture::formatCurrency(v.toDouble());
        return defaultText(v);
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time:
        if (!m_displayFormat.isEmpty()) {
            const QDateTime dt = m_type == FieldType::Date   ? atMidnight(v.toDate())
                                 : m_type == FieldType::Time ? QDateTime(QDate(1899, 12, 30), v.toTime())
                                                             : v.toDateTime();
            return picture::formatDateTime(dt, m_displayFormat);
        }
        return defaultText(v);
    case FieldType::Bool:
        if (!m_displayFormat.isEmpty()) { // "yes text;no text"
            const QStringList parts = m_displayFormat.split(QLatin1Char(';'));
            // Without a ';' in the format, false reads as empty text.
            return v.toBool() ? parts.value(0) : parts.value(1);
        }
        return defaultText(v);
    default:
        return defaultText(v);
    }
}

QString Field::formatEdit(const QVariant &v) const
{
    if (quorvel::isNull(v))
        return {};
    // Editing uses the edit picture, falling back to the display picture; currency fields then get
    // a plain two-decimal pattern, with no currency formatting, so the text can be typed back.
    if (isNumeric()) {
        const QString &picture = m_editFormat.isEmpty() ? m_displayFormat : m_editFormat;
        if (!picture.isEmpty())
            return picture::formatNumber(v.toDouble(), picture);
        if (m_currency)
            return picture::formatNumber(v.toDouble(), QStringLiteral("0.00"));
    }
    return defaultText(v);
}

// The shown text for the current value, formatted with the display rules.
QString Field::displayText() const { return formatDisplay(value()); }

// The editable text for the current value, as formatEdit gives it.
QString Field::text() const { return formatEdit(value()); }

} // namespace quorvel
