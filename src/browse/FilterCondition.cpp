/*
 * Builds the dynamic filter's condition lines from a column's catalogue type code and the user's
 * state. The operator's item chooses the operator's text and its SQL form, and each value is
 * checked and rewritten into its stored form. The result is an SQL fragment and a sentence in the
 * locale's formats. Fragments are joined with AND, and a list of states is written to and read
 * back from a small XML packet.
 */
#include "FilterCondition.h"

#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/SharedRoutines.h"
#include "data/SqlText.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace quorvel {

namespace {

bool isNumberType(int tipo) { return tipo == 4 || tipo == 8; }
bool isTextType(int tipo) { return tipo == 9 || tipo == 15; }
bool isDateType(int tipo) { return tipo == 12 || tipo == 14; }

// Ordered like the number operators in filterOperatorTexts, so item n uses entry n-1.
const char *const kNumberOps[] = {" = ", " <> ", " > ", " < ", " >= ", " <= "};

// A title that parses as an integer is a text id: "125" becomes txt(125). Any other title is shown
// as it stands.
QString translatedTitle(const QString &titulo)
{
    bool number = false;
    const int id = titulo.toInt(&number);
    return number ? txt(id) : titulo;
}

} // namespace

// Item n is entry n-1 of the list. For date types, items 1 to 5 are named periods and item 6 is an
// explicit range.
QList<int> filterOperatorTexts(int tipo)
{
    if (isNumberType(tipo))
        return {516, 517, 518, 519, 520, 521};
    if (isTextType(tipo))
        return {522, 524, 523, 516, 517};
    if (isDateType(tipo))
        return {513, 511, 512, 514, 515, 510};
    if (tipo == 3)
        return {25, 26};
    return {};
}

// ponFechas works on date-times, so the dates go in at midnight and only their date parts come
// back.
void filterPeriod(int item, const QDate &today, QDate &from, QDate &to)
{
    QDateTime d(from, QTime(0, 0)), h(to, QTime(0, 0));
    ponFechas(d, h, item, today);
    from = d.date();
    to = h.date();
}

QString filterDateText(const QDate &date) { return date.toString(QStringLiteral("MM/dd/yyyy")); }

QDate filterDateFromText(const QString &text) { return QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy")); }

std::optional<FilterLine> buildFilterLine(const FilterField &field, const FilterState &state, const QDate &today,
                                          const QLocale &locale)
{
    const QList<int> ops = filterOperatorTexts(field.tipo);
    // Item 0 means no condition. An item past the list is refused too: text has five operators, so
    // item 6 gives none.
    if (state.item <= 0 || state.item > ops.size())
        return std::nullopt;
    QString column;
    try {
        column = sql::identifier(field.campo);
    } catch (const DatasetError &) {
        return std::nullopt; // a catalogue name that is not a plain column never reaches SQL
    }
    const QString title = translatedTitle(field.titulo);
    const QString opText = txt(ops[state.item - 1]);
    FilterLine line;
    line.campo = field.campo;
    line.state = state;
    // The stored state always names the field it was built for, whatever campo it arrived with.
    line.state.campo = field.campo;

    // Item 1 stores "1" and any other valid item stores "0", and the second value is dropped.
    if (field.tipo == 3) {
        const QString v = state.item == 1 ? QStringLiteral("1") : QStringLiteral("0");
        line.state.valor1 = v;
        line.state.valor2.clear();
        line.fragment = column + QStringLiteral(" = ") + v;
        line.sentence = title + QStringLiteral(" = ") + opText;
        return line;
    }
    if (isNumberType(field.tipo)) {
        bool ok = false;
        const double value = state.valor1.trimmed().toDouble(&ok); // stored form: '.' decimal
        // NaN and infinity parse but are refused.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        // An integer column drops the fraction: "12.7" with item 3 gives the fragment with " > "
        // and 12, and the sentence shows 12 in the locale's digits.
        const double shown = field.tipo == 4 ? std::trunc(value) : value;
        line.state.valor1 = sql::literal(shown);
        line.state.valor2.clear();
        line.fragment = column + QLatin1String(kNumberOps[state.item - 1]) + sql::literal(shown);
        line.sentence = title + QLatin1Char(' ') + opText + QLatin1Char(' ') +
                        (field.tipo == 4 ? locale.toString(qint64(shown)) : locale.toString(shown, 'f', 2));
        return line;
    }
    if (isTextType(field.tipo)) {
        const QString text = state.valor1;
        // An empty text would match everything or nothing, so it gives no line.
        if (text.isEmpty())
            return std::nullopt;
        line.state.valor2.clear();
        QString pattern;
        // Items 1 to 3 use LIKE through sql::likeLiteral with the escape clause added; item 4 is
        // equality and any other item is inequality.
        switch (state.item) {
        case 1:
            pattern = QStringLiteral(" LIKE ") + sql::likeLiteral(text, false, true) + QLatin1String(sql::kLikeEscape);
            break;
        case 2:
            pattern = QStringLiteral(" LIKE ") + sql::likeLiteral(text, true) + QLatin1String(sql::kLikeEscape);
            break;
        case 3: {
            const QString lit = sql::likeLiteral(text);
            // The literal's first character is dropped and "'%" is put in its place, so the match
            // may start anywhere.
            pattern = QStringLiteral(" LIKE '%") + lit.mid(1) + QLatin1String(sql::kLikeEscape);
            break;
        }
        case 4:
            pattern = QStringLiteral(" = ") + sql::literal(text);
            break;
        default:
            pattern = QStringLiteral(" <> ") + sql::literal(text);
            break;
        }
        line.fragment = column + pattern;
        line.sentence = title + QLatin1Char(' ') + opText + QLatin1Char(' ') + text;
        return line;
    }
    if (isDateType(field.tipo)) {
        QDate from, to;
        // Named periods are worked out from today and ignore the stored values; only item 6 reads
        // the two stored dates.
        if (state.item >= 1 && state.item <= 5) {
            filterPeriod(state.item, today, from, to);
        } else {
            from = filterDateFromText(state.valor1);
            to = filterDateFromText(state.valor2);
        }
        // Unparsable stored text gives an invalid date, and the line is refused.
        if (!from.isValid() || !to.isValid())
            return std::nullopt;
        line.state.valor1 = filterDateText(from);
        line.state.valor2 = filterDateText(to);
        // Whole days: a date-time column holds times within the last day too.
        line.fragment = column + QStringLiteral(" >= ") + sql::literal(from) + QStringLiteral(" AND ") + column +
                        QStringLiteral(" < ") + sql::literal(to.addDays(1));
        // An explicit range reads "from" txt(450) "to" in the locale's short format; a named
        // period reads as the title, " es " and the operator text.
        if (state.item == 6)
            line.sentence = title + QLatin1Char(' ') + opText + QLatin1Char(' ') +
                            locale.toString(from, QLocale::ShortFormat) + QLatin1Char(' ') + txt(450) +
                            QLatin1Char(' ') + locale.toString(to, QLocale::ShortFormat);
        else
            line.sentence = title + QStringLiteral(" es ") + opText;
        return line;
    }
    return std::nullopt;
}

// Blank fragments are skipped and each kept one is trimmed: {"a = 1", " ", "b < 2"} gives "(a = 1)
// AND (b < 2)".
QString joinConditions(const QStringList &fragments)
{
    QStringList parts;
    for (const QString &f : fragments)
        if (!f.trimmed().isEmpty())
            parts << QLatin1Char('(') + f.trimmed() + QLatin1Char(')');
    return parts.join(QStringLiteral(" AND "));
}

// Each state becomes one empty ROW element inside DATAPACKET/ROWDATA, with its four values as
// attributes.
QString serializeFilterState(const QList<FilterState> &states)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const FilterState &s : states) {
        w.writeEmptyElement(QStringLiteral("ROW"));
        w.writeAttribute(QStringLiteral("CAMPO"), s.campo);
        w.writeAttribute(QStringLiteral("ITEM"), QString::number(s.item));
        w.writeAttribute(QStringLiteral("VALOR1"), s.valor1);
        w.writeAttribute(QStringLiteral("VALOR2"), s.valor2);
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// A ROW element is read wherever it appears in the packet. A missing ITEM reads as 0, and a row
// without CAMPO is dropped.
QList<FilterState> parseFilterState(const QString &text)
{
    QList<FilterState> states;
    QXmlStreamReader r(text);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != QLatin1String("ROW"))
            continue;
        const QXmlStreamAttributes a = r.attributes();
        FilterState s;
        s.campo = a.value(QStringLiteral("CAMPO")).toString();
        s.item = a.value(QStringLiteral("ITEM")).toInt();
        s.valor1 = a.value(QStringLiteral("VALOR1")).toString();
        s.valor2 = a.value(QStringLiteral("VALOR2")).toString();
        if (!s.campo.isEmpty())
            states.append(s);
    }
    return states;
}

} // namespace quorvel
