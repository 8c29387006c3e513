/*
 * Turns pages of primitives into paint. paintPage walks one page and scales every millimetre value
 * by the painter device's logical resolution, so one routine serves a preview image, a printer and
 * a PDF. renderPage wraps it in a white image at a chosen dpi. writePdf drives a QPdfWriter page
 * by page, giving each page its own size, and the file overload keeps the result only on success.
 * Rich text is laid out again with layOutRichText, and for a part split across pages only the
 * lines inside that part's window are drawn or, for pageText, read out.
 */
#include "reports/ReportPaint.h"

#include "reports/ReportTextMetrics.h"

#include <QAbstractTextDocumentLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <exception>

namespace quorvel::reports {

namespace {

// The plain text of the lines a (possibly split) rich text shows.
QString richTextShown(const Primitive &p)
{
    // Laid out the same way as in paintRichText, so the lines picked here are the ones that get
    // painted.
    QTextDocument doc;
    layOutRichText(doc, p);
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        if (!tl)
            continue;
        const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
        QString text;
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const double top = pxToMm(origin.y() + line.y());
            // Half-open window [htmlTop, htmlTop + height) with 0.01 mm slack, so each line
            // belongs to exactly one part. With htmlTop 40 and height 20, a line at 39.995 is kept
            // and a line at 59.995 is left for the next part.
            if (top >= p.htmlTop - 0.01 && top < p.htmlTop + p.rect.height() - 0.01)
                text += b.text().mid(line.textStart(), line.textLength());
        }
        // Blocks with no line in this part add nothing, so no blank entries appear.
        if (!text.isEmpty())
            out << text.trimmed();
    }
    return out.join(QLatin1Char('\n'));
}

// Paints a rich text laid out exactly as it was measured (so a text split across pages shows
// each of its lines on one page only), kx and ky being the painter's units per mm.
void paintRichText(QPainter &painter, const Primitive &p, double kx, double ky)
{
    QTextDocument doc;
    layOutRichText(doc, p);
    const double top = mmToPx(p.htmlTop);
    painter.save();
    // Order matters: move to the rect in device units, scale layout pixels to device units, then
    // shift up by htmlTop so the part's first line lands at the rect's top.
    painter.translate(p.rect.x() * kx, p.rect.y() * ky);
    painter.scale(kx / mmToPx(1), ky / mmToPx(1));
    painter.translate(0, -top);
    if (p.htmlTop <= 0 && !p.htmlGoesOn) {
        // The whole text is drawn in one go; the box is 1 px wider and 0.3 mm taller so the last
        // line's edges are not cut.
        doc.drawContents(&painter, QRectF(0, 0, mmToPx(p.rect.width()) + 1, mmToPx(p.rect.height() + 0.3)));
    } else {
        // A part of a text split across pages: its own lines only, one by one (a clip would
        // still draw the line above it, hidden but there in a PDF's text).
        const double bottom = top + mmToPx(p.rect.height());
        const double tolerance = mmToPx(0.05);
        // Line-by-line drawing uses the painter's pen, so the primitive's colour is set here.
        painter.setPen(p.color);
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextLayout *tl = b.layout();
            if (!tl)
                continue;
            const QPointF origin = tl->position();
            for (int i = 0; i < tl->lineCount(); ++i) {
                const QTextLine line = tl->lineAt(i);
                const double y = origin.y() + line.y();
                // Same window as richTextShown, but in layout pixels with a 0.05 mm tolerance.
                if (y >= top - tolerance && y < bottom - tolerance)
                    line.draw(&painter, origin);
            }
        }
    }
    painter.restore();
}

} // namespace

QString PageList::pageText(int index) const
{
    QStringList out;
    // An index outside the list gives an empty string; only Text and RichText primitives
    // contribute.
    if (index < 0 || index >= pages.size())
        return {};
    for (const Primitive &p : pages[index].items) {
        if (p.kind == Primitive::Kind::Text)
            out << p.lines.join(QLatin1Char('\n'));
        else if (p.kind == Primitive::Kind::RichText)
            out << richTextShown(p);
    }
    return out.join(QLatin1Char('\n'));
}

std::function<void(int page)> &pdfPageHookForTests()
{
    // One hook for the whole process, empty unless a test sets it.
    static std::function<void(int)> hook;
    return hook;
}

void paintPage(QPainter &painter, const Page &page)
{
    // Device units per mm; 96 dpi gives about 3.78, the PDF's 1200 about 47.2.
    const double kx = painter.device()->logicalDpiX() / 25.4;
    const double ky = painter.device()->logicalDpiY() / 25.4;
    auto R = [&](const QRectF &r) { return QRectF(r.x() * kx, r.y() * ky, r.width() * kx, r.height() * ky); };
    // Saved and restored so the hints and pens set below do not leak to the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const Primitive &p : page.items) {
        switch (p.kind) {
        case Primitive::Kind::Rect:
            // A pen width of 0 means no outline; an invalid fill colour means no fill.
            painter.setPen(p.penWidth > 0 ? QPen(p.color, p.penWidth * kx) : QPen(Qt::NoPen));
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(R(p.rect));
            break;
        case Primitive::Kind::Line: {
            // Never thinner than 0.05 mm, so zero-width lines still show; flat caps end the line
            // at its endpoints.
            painter.setPen(QPen(p.color, std::max(p.penWidth, 0.05) * kx, Qt::SolidLine, Qt::FlatCap));
            const QRectF r = R(p.rect);
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case Primitive::Kind::Text: {
            painter.setFont(reportFont(p.font));
            painter.setPen(p.color);
            int h = Qt::AlignLeft;
            if (p.align == HAlign::Center)
                h = Qt::AlignHCenter;
            else if (p.align == HAlign::Right)
                h = Qt::AlignRight;
            // Bounded by both lists, so if the counts differ only matching pairs are drawn.
            for (int i = 0; i < p.lines.size() && i < p.lineTops.size(); ++i) {
                // Each line sits at its own lineTops offset, inset by kTextPadX on both sides;
                // TextDontClip lets glyphs overhang the box.
                const QRectF line((p.rect.x() + kTextPadX) * kx, (p.rect.y() + p.lineTops[i]) * ky,
                                  (p.rect.width() - 2 * kTextPadX) * kx, p.lineHeight * ky);
                painter.drawText(line, h | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, p.lines[i]);
            }
            break;
        }
        case Primitive::Kind::RichText:
            paintRichText(painter, p, kx, ky);
            break;
        case Primitive::Kind::Image:
            painter.drawImage(R(p.rect), p.image);
            break;
        case Primitive::Kind::QrCode: {
            // Without a size nothing is drawn, not even the white background.
            if (p.side <= 0)
                break;
            const QRectF r = R(p.rect);
            // Module size from the width alone; 25 modules in 20 mm at 96 dpi give 75.6 / 25 ≈
            // 3.02 px each.
            const double m = r.width() / p.side;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRect(r);
            painter.setBrush(Qt::black);
            // Antialiasing off keeps module edges sharp; it is turned back on after the code.
            painter.setRenderHint(QPainter::Antialiasing, false);
            for (int y = 0; y < p.side; ++y) {
                int x = 0;
                // Runs of dark modules merge into one rectangle: a row 0,1,1,1,0 draws a single
                // rect from x = 1, 3 modules wide.
                while (x < p.side) {
                    if (!p.modules[y * p.side + x]) {
                        ++x;
                        continue;
                    }
                    int end = x;
                    while (end < p.side && p.modules[y * p.side + end])
                        ++end;
                    // A hair of overlap so no seam shows between modules.
                    painter.drawRect(QRectF(r.x() + x * m, r.y() + y * m, (end - x) * m + 0.02 * m, m + 0.02 * m));
                    x = end;
                }
            }
            painter.setRenderHint(QPainter::Antialiasing, true);
            break;
        }
        }
    }
    painter.restore();
}

QImage renderPage(const Page &page, double dpi)
{
    // 210 mm at 96 dpi is 793.7, rounded to 794 px.
    const QSize px(qRound(page.size.width() / 25.4 * dpi), qRound(page.size.height() / 25.4 * dpi));
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    // Stored so paintPage reads the requested dpi back from the image: 96 / 0.0254 ≈ 3780 dots per
    // metre.
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // The format has alpha, so the page is filled with opaque white before painting.
    img.fill(Qt::white);
    QPainter painter(&img);
    paintPage(painter, page);
    painter.end();
    return img;
}

bool writePdf(const PageList &pages, QIODevice &device, QString *error, const QString &title)
{
    try {
        QPdfWriter writer(&device);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("Quorvel"));
        writer.setTitle(title.isEmpty() ? pages.title : title);
        // Set before begin(), which opens the first page; an empty list falls back to 210 × 297
        // mm.
        const QSizeF first = pages.pages.isEmpty() ? QSizeF(210, 297) : pages.pages.first().size;
        writer.setPageSize(QPageSize(first, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        // Zero margins put the painter's origin at the paper corner, where the primitives are
        // measured from.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("No se puede empezar el PDF");
            return false;
        }
        for (int i = 0; i < pages.pages.size(); ++i) {
            if (i > 0) {
                // The size has to be set before newPage() for the new page to take it.
                writer.setPageSize(
                    QPageSize(pages.pages[i].size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
                writer.newPage();
            }
            // The hook may throw; the catch below turns that into false with the exception's text.
            if (pdfPageHookForTests())
                pdfPageHookForTests()(i);
            paintPage(painter, pages.pages[i]);
        }
        // Ending the painter finishes the PDF, so its failure is reported as well.
        if (!painter.end()) {
            if (error)
                *error = QStringLiteral("No se pudo terminar el PDF");
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool writePdf(const PageList &pages, const QString &fileName, QString *error, const QString &title)
{
    // QSaveFile writes elsewhere and replaces the target only on commit().
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (!writePdf(pages, file, error, title)) {
        // Cancelled so an existing file of that name is left as it was.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("No se puede escribir %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace quorvel::reports
