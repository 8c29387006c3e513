#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVector>
#include <stdexcept>

namespace quorvel::reports {

// A report template: page set-up, bands and the objects on them, read from and written to a
// readable XML file. Lengths are millimetres; object positions are relative to their band.

enum class BandType { Title, PageHeader, ColumnHeader, GroupHeader, MasterData, GroupFooter, Summary, PageFooter };

enum class ObjectType { Text, RichText, Picture, Line, Rect, QrCode };

struct FontStyle
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontStyle &) const = default;
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Middle, Bottom };

struct ReportObject
{
    ObjectType type = ObjectType::Text;
    QString name;
    QRectF rect; // x, y, width, height in mm inside the band
    // Text and rich text: the content with [expressions]; picture: an expression giving a blob or
    // a file name; QR code: an expression giving the text to encode.
    QString text;
    QString printIf; // expression; empty: always printed
    FontStyle font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = true;
    bool stretch = false; // grows downwards to show all its text
    bool frame = false;
    double frameWidth = 0.2; // mm
    QColor color = Qt::black;
    QColor fill;           // invalid: none
    bool hideZero = false; // a text whose value is empty or zero prints nothing
};

struct Band
{
    BandType type = BandType::MasterData;
    QString name;
    double height = 10;
    bool stretch = false;    // grows to its tallest stretching object
    bool split = false;      // may continue on the next page when it does not fit
    bool onFirstPage = true; // page header/footer: printed on the first page too
    QString printIf;
    int columns = 1;      // master data: bands side by side (labels)
    double columnGap = 0; // mm between them
    QVector<ReportObject> objects;
};

// A group: a header printed when the condition's value changes, a footer when the group ends.
struct Group
{
    QString name;
    QString condition;
    bool newPage = false;          // each group starts on a page of its own
    bool resetPageNumbers = false; // page numbers and page count count within the group
    Band header;
    bool hasHeader = false;
    Band footer;
    bool hasFooter = false;
};

struct Variable
{
    QString name;
    QString expression;
};

struct ReportTemplate
{
    QString name;
    QString title;
    double pageWidth = 210, pageHeight = 297;
    double marginLeft = 15, marginTop = 12, marginRight = 15, marginBottom = 12;
    QString dataSource; // the master data band's source
    QVector<Variable> variables;
    QVector<Band> bands;   // every band but the group ones, in file order
    QVector<Group> groups; // outermost first

    const Band *band(BandType type) const;
    Band *band(BandType type);
    // Every band, group bands included, for the designer and the name look-up.
    QVector<Band *> allBands();
    ReportObject *findObject(const QString &name);
};

class TemplateError : public std::runtime_error
{
public:
    TemplateError(const QString &message, qint64 line, qint64 column);
    QString message() const { return m_message; }
    qint64 line() const { return m_line; }
    qint64 column() const { return m_column; }

private:
    QString m_message;
    qint64 m_line, m_column;
};

// Reading throws TemplateError with the line and column of the fault.
ReportTemplate parseTemplate(const QByteArray &xml);
ReportTemplate loadTemplate(const QString &fileName);
QByteArray writeTemplate(const ReportTemplate &report);
// Writes through a temporary file and a rename, so a failed save leaves the old file whole.
bool saveTemplate(const ReportTemplate &report, const QString &fileName, QString *error = nullptr);

QString bandTypeName(BandType type);

} // namespace quorvel::reports
