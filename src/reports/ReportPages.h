#pragma once

#include "reports/ReportTemplate.h"

#include <QImage>
#include <QLineF>
#include <QSizeF>
#include <QStringList>
#include <QVector>

namespace quorvel::reports {

// One drawing step on a page, in millimetres from the page's top left corner. The page list is
// what the preview, the printer and the PDF writer all paint, through the same code.
struct Primitive
{
    enum class Kind { Text, RichText, Line, Rect, Image, QrCode };
    Kind kind = Kind::Text;
    QRectF rect;
    QString objectName; // the template object it came from (the designer picks by it)
    // Text: one entry per laid-out line, each at its own offset below rect.top().
    QStringList lines;
    QVector<double> lineTops;
    double lineHeight = 0;
    FontStyle font;
    HAlign align = HAlign::Left;
    QColor color = Qt::black;
    // Rectangles and frames; lines go from rect.topLeft() to rect.bottomRight().
    QColor fill;
    double penWidth = 0;     // mm; 0: no outline
    QString html;            // rich text
    double htmlTop = 0;      // rich text split across pages: where this part starts in the text (mm)
    bool htmlGoesOn = false; // rich text split across pages: the text goes on after this part
    QImage image;
    QVector<quint8> modules; // QR code, side × side, row by row
    int side = 0;
};

struct Page
{
    QSizeF size; // mm
    QVector<Primitive> items;
    int set = 0;    // pages numbered together (a group may restart the numbering)
    int number = 1; // within its set
};

struct PageList
{
    QVector<Page> pages;
    QString title;
    QStringList warnings; // expressions that failed, names nobody knew
    // All text on the pages in order, for find and tests.
    QString pageText(int index) const;
};

} // namespace quorvel::reports
