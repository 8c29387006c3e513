/*
 * Reads and writes report templates as XML. Reader wraps one QXmlStreamReader: read() checks the
 * <report> root and page set-up, then walks its variable, band and group children, handing bands
 * to readBand and their children to readObject. Any fault is thrown as a TemplateError carrying
 * the reader's line and column, so parsing stops at the first one. writeTemplate goes the other
 * way, and writeBand leaves out each attribute that equals the default the reader assumes when it
 * is absent. Groups are kept apart from bands in memory, but allBands and the writer place them
 * around the master data band.
 */
#include "reports/ReportTemplate.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace quorvel::reports {

namespace {

// Pairs each band type with its XML type attribute; readBand looks names up here and bandTypeName
// looks types up, so both directions use the one table.
struct NameOf
{
    BandType type;
    const char *name;
};
constexpr NameOf kBandNames[] = {
    {BandType::Title, "title"},
    {BandType::PageHeader, "pageHeader"},
    {BandType::ColumnHeader, "columnHeader"},
    {BandType::GroupHeader, "groupHeader"},
    {BandType::MasterData, "masterData"},
    {BandType::GroupFooter, "groupFooter"},
    {BandType::Summary, "summary"},
    {BandType::PageFooter, "pageFooter"},
};

struct ObjectName
{
    ObjectType type;
    const char *name;
};
// Element names for the objects inside a band; readObject maps a tag to a type and writeBand maps
// a type back to its tag.
constexpr ObjectName kObjectNames[] = {
    {ObjectType::Text, "text"}, {ObjectType::RichText, "rich"}, {ObjectType::Picture, "picture"},
    {ObjectType::Line, "line"}, {ObjectType::Rect, "rect"},     {ObjectType::QrCode, "qr"},
};

// Every check calls fail, so the error reports the reader's position at the moment the fault was
// found.
class Reader
{
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    [[noreturn]] void fail(const QString &message) const
    {
        throw TemplateError(message, m_xml.lineNumber(), m_xml.columnNumber());
    }

    // Reads an attribute of the element the reader currently stands on; an absent attribute gives
    // the fallback, while a present but empty one gives an empty string.
    QString attr(const char *name, const QString &fallback = {}) const
    {
        const auto a = m_xml.attributes();
        return a.hasAttribute(QLatin1String(name)) ? a.value(QLatin1String(name)).toString() : fallback;
    }

    double number(const char *name, double fallback) const
    {
        const QString t = attr(name);
        if (t.isEmpty())
            return fallback;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || v < 0)
            fail(QStringLiteral("El atributo «%1» debe ser un número no negativo: «%2»").arg(QLatin1String(name), t));
        return v;
    }

    // Compared after lowering the case, so "TRUE" and "Yes" read as true; any other non-empty
    // word, such as "on", throws.
    bool flag(const char *name, bool fallback) const
    {
        const QString t = attr(name).toLower();
        if (t.isEmpty())
            return fallback;
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no"))
            return false;
        fail(QStringLiteral("El atributo «%1» debe ser true o false: «%2»").arg(QLatin1String(name), t));
    }

    // The text goes to QColor::fromString, so a form such as "#ff0000" is accepted; one it cannot
    // read gives an invalid colour and throws.
    QColor color(const char *name, const QColor &fallback) const
    {
        const QString t = attr(name);
        if (t.isEmpty())
            return fallback;
        QColor c = QColor::fromString(t);
        if (!c.isValid())
            fail(QStringLiteral("Color no válido en «%1»: «%2»").arg(QLatin1String(name), t));
        return c;
    }

    ReportTemplate read()
    {
        ReportTemplate r;
        // The first start element must be <report>; a document with none throws, with the XML
        // reader's own message when the text is malformed.
        if (!m_xml.readNextStartElement())
            fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("El fichero está vacío"));
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("Se esperaba el elemento <report>"));
        r.name = attr("name");
        r.title = attr("title");
        r.dataSource = attr("dataSource");
        r.pageWidth = number("pageWidth", 210);
        r.pageHeight = number("pageHeight", 297);
        r.marginLeft = number("marginLeft", 15);
        r.marginTop = number("marginTop", 12);
        r.marginRight = number("marginRight", 15);
        r.marginBottom = number("marginBottom", 12);
        // Only the page size has a lower bound, 20 mm each way; the margins are taken as read.
        if (r.pageWidth < 20 || r.pageHeight < 20)
            fail(QStringLiteral("La página es demasiado pequeña"));
        // Reads the children of <report> until its end tag; each branch must leave the reader past
        // the child's end so the next call lands on the following sibling.
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == QLatin1String("variable")) {
                Variable v{attr("name"), attr("value")};
                if (v.name.isEmpty())
                    fail(QStringLiteral("Variable sin nombre"));
                r.variables.append(v);
                // Skipping moves past any content inside <variable>, which is ignored.
                m_xml.skipCurrentElement();
            } else if (n == QLatin1String("band")) {
                Band b = readBand();
                // Group header and footer bands are accepted only inside <group>, where they are
                // stored in the Group rather than in bands.
                if (b.type == BandType::GroupHeader || b.type == BandType::GroupFooter)
                    fail(QStringLiteral("Las bandas de grupo van dentro de <group>"));
                r.bands.append(b);
            } else if (n == QLatin1String("group")) {
                Group g;
                g.name = attr("name");
                g.condition = attr("condition");
                g.newPage = flag("newPage", false);
                g.resetPageNumbers = flag("resetPageNumbers", false);
                // A group needs a condition; its name and both flags are optional.
                if (g.condition.isEmpty())
                    fail(QStringLiteral("Grupo sin condición"));
                // Reads the group's bands up to </group>; a second header or footer replaces the
                // first one read.
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() != QLatin1String("band"))
                        fail(QStringLiteral("Elemento inesperado <%1> en un grupo").arg(m_xml.name().toString()));
                    Band b = readBand();
                    if (b.type == BandType::GroupHeader) {
                        g.header = b;
                        g.hasHeader = true;
                    } else if (b.type == BandType::GroupFooter) {
                        g.footer = b;
                        g.hasFooter = true;
                    } else {
                        fail(QStringLiteral("Un grupo solo lleva groupHeader y groupFooter"));
                    }
                }
                r.groups.append(g);
            } else {
                fail(QStringLiteral("Elemento inesperado <%1>").arg(n.toString()));
            }
        }
        // readNextStartElement also returns false on an XML error, so reaching the loop's end
        // alone does not mean the document was well formed.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return r;
    }

    Band readBand()
    {
        Band b;
        const QString type = attr("type");
        bool known = false;
        // A missing type attribute reads as empty, matches no name and throws like an unknown
        // type.
        for (const auto &bn : kBandNames)
            if (type == QLatin1String(bn.name)) {
                b.type = bn.type;
                known = true;
            }
        if (!known)
            fail(QStringLiteral("Tipo de banda desconocido: «%1»").arg(type));
        b.name = attr("name");
        b.height = number("height", 10);
        b.stretch = flag("stretch", false);
        b.split = flag("split", false);
        b.onFirstPage = flag("onFirstPage", true);
        b.printIf = attr("printIf");
        // Truncated to an int and raised to at least 1: "2.7" gives 2 columns, "0" gives 1.
        b.columns = std::max(1, int(number("columns", 1)));
        b.columnGap = number("columnGap", 0);
        // Every child element of <band> is read as an object until </band>.
        while (m_xml.readNextStartElement())
            b.objects.append(readObject());
        return b;
    }

    ReportObject readObject()
    {
        ReportObject o;
        bool known = false;
        // The element's tag, not an attribute, decides the object type.
        for (const auto &on : kObjectNames)
            if (m_xml.name() == QLatin1String(on.name)) {
                o.type = on.type;
                known = true;
            }
        if (!known)
            fail(QStringLiteral("Objeto desconocido <%1>").arg(m_xml.name().toString()));
        o.name = attr("name");
        // Missing coordinates default to x 0, y 0 and a 10 × 5 mm box.
        o.rect = QRectF(number("x", 0), number("y", 0), number("w", 10), number("h", 5));
        o.printIf = attr("printIf");
        // Family and size fall back to FontStyle's defaults, the same values writeBand compares
        // against when it leaves them out.
        o.font.family = attr("font", o.font.family);
        o.font.size = number("size", o.font.size);
        o.font.bold = flag("bold", false);
        o.font.italic = flag("italic", false);
        const QString align = attr("align", QStringLiteral("left"));
        if (align == QLatin1String("left"))
            o.align = HAlign::Left;
        else if (align == QLatin1String("center"))
            o.align = HAlign::Center;
        else if (align == QLatin1String("right"))
            o.align = HAlign::Right;
        else if (align == QLatin1String("justify"))
            o.align = HAlign::Justify;
        else
            fail(QStringLiteral("Alineación desconocida: «%1»").arg(align));
        const QString valign = attr("valign", QStringLiteral("top"));
        if (valign == QLatin1String("top"))
            o.valign = VAlign::Top;
        else if (valign == QLatin1String("middle"))
            o.valign = VAlign::Middle;
        else if (valign == QLatin1String("bottom"))
            o.valign = VAlign::Bottom;
        else
            fail(QStringLiteral("Alineación vertical desconocida: «%1»").arg(valign));
        o.wordWrap = flag("wrap", true);
        o.stretch = flag("stretch", false);
        o.frame = flag("frame", false);
        // Lines default to a 0.3 mm stroke and every other object to 0.2 mm; writeBand applies the
        // same rule when it omits the attribute.
        o.frameWidth = number("frameWidth", o.type == ObjectType::Line ? 0.3 : 0.2);
        o.color = color("color", Qt::black);
        // No fill attribute leaves an invalid QColor, which stands for no fill.
        o.fill = color("fill", QColor());
        o.hideZero = flag("hideZero", false);
        // Pictures and QR codes take their expression from the source attribute and ignore the
        // element's content; lines and rectangles carry no text at all.
        if (o.type == ObjectType::Picture || o.type == ObjectType::QrCode) {
            o.text = attr("source");
            m_xml.skipCurrentElement();
        } else if (o.type == ObjectType::Line || o.type == ObjectType::Rect) {
            m_xml.skipCurrentElement();
        } else {
            // Text and rich text take the element's character content; a nested element is an
            // error here, so rich markup must appear escaped in the file.
            o.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_xml.hasError())
                fail(m_xml.errorString());
        }
        return o;
    }

private:
    QXmlStreamReader m_xml;
};

// Ten significant digits without trailing zeros: 210 writes "210", 0.3 writes "0.3", 1.0/3 writes
// "0.3333333333".
QString num(double v) { return QString::number(v, 'g', 10); }

void writeBand(QXmlStreamWriter &w, const Band &b)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
    if (!b.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), b.name);
    w.writeAttribute(QStringLiteral("height"), num(b.height));
    if (b.stretch)
        w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("true"));
    if (b.split)
        w.writeAttribute(QStringLiteral("split"), QStringLiteral("true"));
    if (!b.onFirstPage)
        w.writeAttribute(QStringLiteral("onFirstPage"), QStringLiteral("false"));
    if (!b.printIf.isEmpty())
        w.writeAttribute(QStringLiteral("printIf"), b.printIf);
    // columns and columnGap are written only for more than one column, so a gap on a single-column
    // band is not written.
    if (b.columns > 1) {
        w.writeAttribute(QStringLiteral("columns"), QString::number(b.columns));
        w.writeAttribute(QStringLiteral("columnGap"), num(b.columnGap));
    }
    // A default-constructed object supplies the font values to compare against.
    const ReportObject defaults;
    for (const ReportObject &o : b.objects) {
        QString tag;
        for (const auto &on : kObjectNames)
            if (on.type == o.type)
                tag = QLatin1String(on.name);
        // Each ObjectType has an entry in kObjectNames, so the loop above always finds a tag.
        w.writeStartElement(tag);
        if (!o.name.isEmpty())
            w.writeAttribute(QStringLiteral("name"), o.name);
        w.writeAttribute(QStringLiteral("x"), num(o.rect.x()));
        w.writeAttribute(QStringLiteral("y"), num(o.rect.y()));
        w.writeAttribute(QStringLiteral("w"), num(o.rect.width()));
        w.writeAttribute(QStringLiteral("h"), num(o.rect.height()));
        if (!o.printIf.isEmpty())
            w.writeAttribute(QStringLiteral("printIf"), o.printIf);
        const bool textual = o.type == ObjectType::Text || o.type == ObjectType::RichText;
        // Font, alignment, wrap, stretch and hideZero are written only for text and rich text; for
        // other objects they are not written and read back as their defaults.
        if (textual) {
            if (o.font.family != defaults.font.family)
                w.writeAttribute(QStringLiteral("font"), o.font.family);
            if (o.font.size != defaults.font.size)
                w.writeAttribute(QStringLiteral("size"), num(o.font.size));
            if (o.font.bold)
                w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
            if (o.font.italic)
                w.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
            // Indexed by the enum value, so these arrays must keep the order of HAlign and VAlign
            // and spell the names readObject accepts.
            static const char *aligns[] = {"left", "center", "right", "justify"};
            if (o.align != HAlign::Left)
                w.writeAttribute(QStringLiteral("align"), QLatin1String(aligns[int(o.align)]));
            static const char *valigns[] = {"top", "middle", "bottom"};
            if (o.valign != VAlign::Top)
                w.writeAttribute(QStringLiteral("valign"), QLatin1String(valigns[int(o.valign)]));
            if (!o.wordWrap)
                w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("false"));
            if (o.stretch)
                w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("true"));
            if (o.hideZero)
                w.writeAttribute(QStringLiteral("hideZero"), QStringLiteral("true"));
        }
        if (o.frame)
            w.writeAttribute(QStringLiteral("frame"), QStringLiteral("true"));
        // The same type-dependent default that readObject falls back to.
        if (o.frameWidth != (o.type == ObjectType::Line ? 0.3 : 0.2))
            w.writeAttribute(QStringLiteral("frameWidth"), num(o.frameWidth));
        // name() gives the #rrggbb form, which color() parses back on reading.
        if (o.color != QColor(Qt::black))
            w.writeAttribute(QStringLiteral("color"), o.color.name());
        if (o.fill.isValid())
            w.writeAttribute(QStringLiteral("fill"), o.fill.name());
        if (o.type == ObjectType::Picture || o.type == ObjectType::QrCode)
            w.writeAttribute(QStringLiteral("source"), o.text);
        else if (textual)
            w.writeCharacters(o.text);
        w.writeEndElement();
    }
    w.writeEndElement();
}

} // namespace

// what() carries the message with line and column appended; message() returns it without them.
TemplateError::TemplateError(const QString &message, qint64 line, qint64 column)
    : std::runtime_error(QStringLiteral("%1 (línea %2, columna %3)").arg(message).arg(line).arg(column).toStdString()),
      m_message(message), m_line(line), m_column(column)
{}

// Gives an empty string for a type not listed in kBandNames.
QString bandTypeName(BandType type)
{
    for (const auto &bn : kBandNames)
        if (bn.type == type)
            return QLatin1String(bn.name);
    return {};
}

// The first band of that type in file order, or nullptr; group bands are not searched. The pointer
// stays valid only while bands is not resized.
const Band *ReportTemplate::band(BandType type) const
{
    for (const Band &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

Band *ReportTemplate::band(BandType type)
{
    for (Band &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Lists bands in print nesting: before each master data band the group headers outermost first,
// after it the footers innermost first. With groups A and B that is A header, B header, master
// data, B footer, A footer. Group bands appear only next to a master data band.
QVector<Band *> ReportTemplate::allBands()
{
    QVector<Band *> out;
    for (Band &b : bands) {
        if (b.type == BandType::MasterData)
            for (Group &g : groups)
                if (g.hasHeader)
                    out.append(&g.header);
        out.append(&b);
        if (b.type == BandType::MasterData)
            for (auto it = groups.rbegin(); it != groups.rend(); ++it)
                if (it->hasFooter)
                    out.append(&it->footer);
    }
    return out;
}

// Returns the first object with that name in allBands order, or nullptr; an empty name matches the
// first unnamed object.
ReportObject *ReportTemplate::findObject(const QString &objectName)
{
    for (Band *b : allBands())
        for (ReportObject &o : b->objects)
            if (o.name == objectName)
                return &o;
    return nullptr;
}

ReportTemplate parseTemplate(const QByteArray &xml) { return Reader(xml).read(); }

ReportTemplate loadTemplate(const QString &fileName)
{
    QFile f(fileName);
    // An unreadable file throws with line and column 0, as no position in the XML applies.
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("No se puede leer la plantilla %1: %2").arg(fileName, f.errorString()), 0,
                            0);
    return parseTemplate(f.readAll());
}

QByteArray writeTemplate(const ReportTemplate &r)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    // The name is written even when empty; title and data source only when set, while page size
    // and margins always go out.
    w.writeAttribute(QStringLiteral("name"), r.name);
    if (!r.title.isEmpty())
        w.writeAttribute(QStringLiteral("title"), r.title);
    if (!r.dataSource.isEmpty())
        w.writeAttribute(QStringLiteral("dataSource"), r.dataSource);
    w.writeAttribute(QStringLiteral("pageWidth"), num(r.pageWidth));
    w.writeAttribute(QStringLiteral("pageHeight"), num(r.pageHeight));
    w.writeAttribute(QStringLiteral("marginLeft"), num(r.marginLeft));
    w.writeAttribute(QStringLiteral("marginTop"), num(r.marginTop));
    w.writeAttribute(QStringLiteral("marginRight"), num(r.marginRight));
    w.writeAttribute(QStringLiteral("marginBottom"), num(r.marginBottom));
    for (const Variable &v : r.variables) {
        w.writeStartElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), v.name);
        w.writeAttribute(QStringLiteral("value"), v.expression);
        w.writeEndElement();
    }
    // Groups are emitted just before the master data band; read() accepts <group> anywhere among
    // the children, so this position does not change what is read back.
    for (const Band &b : r.bands) {
        if (b.type == BandType::MasterData)
            for (const Group &g : r.groups) {
                w.writeStartElement(QStringLiteral("group"));
                if (!g.name.isEmpty())
                    w.writeAttribute(QStringLiteral("name"), g.name);
                w.writeAttribute(QStringLiteral("condition"), g.condition);
                if (g.newPage)
                    w.writeAttribute(QStringLiteral("newPage"), QStringLiteral("true"));
                if (g.resetPageNumbers)
                    w.writeAttribute(QStringLiteral("resetPageNumbers"), QStringLiteral("true"));
                if (g.hasHeader)
                    writeBand(w, g.header);
                if (g.hasFooter)
                    writeBand(w, g.footer);
                w.writeEndElement();
            }
        writeBand(w, b);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool saveTemplate(const ReportTemplate &report, const QString &fileName, QString *error)
{
    QSaveFile f(fileName);
    // The chain stops at the first failing step, and errorString then describes that step.
    if (!f.open(QIODevice::WriteOnly) || f.write(writeTemplate(report)) < 0 || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace quorvel::reports
