/*
 * Measures report text in millimetres by laying it out against one 1 × 1 image set to 1200 dots
 * per inch, so results do not depend on any screen. layoutText breaks plain text into lines for a
 * width and keeps each result in a shared cache. layOutRichText and richTextLines do the same work
 * for HTML through QTextDocument. reportFont turns a FontStyle into a QFont cached per thread,
 * which both paths use, and pxToMm and mmToPx convert at the measuring resolution.
 */
#include "reports/ReportTextMetrics.h"

#include "reports/ReportCache.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quorvel::reports {

namespace {

// At this resolution 1 mm is 1200 / 25.4 ≈ 47.24 device pixels, so 100 mm of width is about 4724
// px.
constexpr double kMeasureDpi = 1200;

const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 1200 dpi is 1200 / 0.0254 ≈ 47244 dots per metre after rounding.
        const int dpm = qRound(kMeasureDpi / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return device;
}

// Documents repeat most of their texts (captions, the company's lines): lay each out once.
struct LayoutKey
{
    QString text;
    FontStyle font;
    double width;
    bool wrap;
    bool operator==(const LayoutKey &) const = default;
};

// Hashes every field that operator== compares, so equal keys hash equally.
size_t qHash(const LayoutKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font.family, k.font.size, k.font.bold, k.font.italic, k.width, k.wrap);
}

LaidText layoutTextUncached(const QString &text, const FontStyle &font, double widthMm, bool wrap)
{
    LaidText out;
    const QFont f = reportFont(font);
    const QFontMetricsF fm(f, &measureDevice());
    // Line height is set before the empty check, so empty text gives no lines but still a line
    // height.
    out.lineHeight = pxToMm(fm.lineSpacing());
    QString t = text;
    // CR LF and a lone CR both become LF, so "a\r\nb" and "a\rb" each give two paragraphs.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.isEmpty())
        return out;
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    // A width below 1 mm is raised to 1 mm before conversion.
    const double widthPx = mmToPx(std::max(1.0, widthMm));
    for (const QString &para : paragraphs) {
        // Without wrap each paragraph is one line whatever its width; an empty paragraph stays as
        // a blank line.
        if (!wrap || para.isEmpty()) {
            out.lines << para;
            continue;
        }
        QTextLayout tl(para, f, &measureDevice());
        QTextOption opt;
        // A word longer than the width is broken inside the word rather than running past it.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        for (;;) {
            QTextLine line = tl.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(widthPx);
        }
        tl.endLayout();
        for (int i = 0; i < tl.lineCount(); ++i) {
            const QTextLine l = tl.lineAt(i);
            QString s = para.mid(l.textStart(), l.textLength());
            // Spaces at a break stay on the line before; trimming them leaves each line with its
            // visible characters only.
            while (s.endsWith(QLatin1Char(' ')))
                s.chop(1);
            out.lines << s;
        }
    }
    return out;
}

} // namespace

double pxToMm(double px) { return px * 25.4 / kMeasureDpi; }

double mmToPx(double mm) { return mm * kMeasureDpi / 25.4; }

void layOutRichText(QTextDocument &doc, const Primitive &p)
{
    // No document margin, so text starts at the primitive's edge; the paint device is set before
    // setHtml so the layout uses the measuring resolution.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(reportFont(p.font));
    doc.documentLayout()->setPaintDevice(const_cast<QImage *>(&measureDevice()));
    doc.setHtml(p.html);
    doc.setTextWidth(mmToPx(p.rect.width()));
}

QVector<QPair<double, double>> richTextLines(const Primitive &p)
{
    QTextDocument doc;
    layOutRichText(doc, p);
    QVector<QPair<double, double>> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        if (!tl)
            continue;
        // Line positions are relative to their block, so the block's top is added before each line
        // is turned into a millimetre pair of top and bottom.
        const QPointF origin = doc.documentLayout()->blockBoundingRect(b).topLeft();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const double top = origin.y() + line.y();
            out.append({pxToMm(top), pxToMm(top + line.height())});
        }
    }
    return out;
}

QFont reportFont(const FontStyle &setup)
{
    // One table per thread: a font keeps the glyph engine of the thread that last used it, so
    // the same font object must not be used by two threads at once.
    thread_local QHash<QString, QFont> fonts;
    // A key such as "DejaVu Sans|9|b-" stands for 9 pt, bold, not italic.
    const QString key = setup.family + QLatin1Char('|') + QString::number(setup.size) +
                        QLatin1Char(setup.bold ? 'b' : '-') + QLatin1Char(setup.italic ? 'i' : '-');
    auto it = fonts.constFind(key);
    if (it != fonts.constEnd())
        return *it;
    QFont f(setup.family);
    f.setPointSizeF(setup.size);
    f.setBold(setup.bold);
    f.setItalic(setup.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    fonts.insert(key, f);
    return f;
}

LaidText layoutText(const QString &text, const FontStyle &font, double widthMm, bool wrap)
{
    // One cache shared by all callers, keyed on text, font, width and wrap, so the same text at
    // another width is laid out separately; the lambda lays the text out when the cache asks for a
    // value.
    static ReportCache<LayoutKey, LaidText> cache(20000);
    return cache.value(LayoutKey{text, font, widthMm, wrap},
                       [&] { return layoutTextUncached(text, font, widthMm, wrap); });
}

} // namespace quorvel::reports
