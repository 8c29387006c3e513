/*
 * Lays a report template out into pages of positioned primitives. run walks the master source row
 * by row, watching group keys to print group footers and headers, then the master band and finally
 * the summary. Each band is first built into an Instance whose primitives sit relative to the
 * band's top; place then puts it at the running position m_y, splitting it or opening a page when
 * it does not fit. startPage prints title, page header and column header, and finishPage prints
 * the page footer. Aggregates read the row range held in m_aggBegin..m_aggEnd, and the total-pages
 * marker is swapped for each numbering set's count once every page exists.
 */
#include "reports/ReportLayout.h"

#include "base/RtfCodec.h"
#include "reports/ReportCache.h"
#include "reports/ReportExpr.h"
#include "reports/ReportTextMetrics.h"

#include <QImage>
#include <QSet>
#include <QTextDocument>
#include <qrencode.h>

namespace quorvel::reports {

namespace {

// Tolerance for comparing positions, so rounding in sums of heights does not push a band onto the
// next page.
constexpr double kEps = 1e-6;
const QString kTotalMarker = QStringLiteral("\u0001TP\u0001");
// Capacity of each of the two parse caches below.
constexpr qsizetype kParsedTexts = 20000; // expressions and texts kept parsed

// What a rich-text object paints: a stored RTF memo with its formatting, HTML as it is, plain
// text with its line breaks. A memo the reader cannot take prints as the text it could read.
QString richTextHtml(const QString &text)
{
    if (RtfCodec::looksLikeRtf(text)) {
        QTextDocument doc;
        if (RtfCodec::read(text, &doc))
            return doc.toHtml();
        return RtfCodec::toPlainText(text).trimmed().toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    }
    if (Qt::mightBeRichText(text))
        return text;
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// One built band: items have rects relative to the band's top, and height is the space the band
// takes, which may exceed its items' extent.
struct Instance
{
    double height = 0;
    QVector<Primitive> items;
};

class Layout : public EvalContext
{
public:
    Layout(const ReportTemplate &r, DataSources &sources, const ReportHooks &hooks,
           const QHash<QString, QVariant> &vars)
        : m_r(r), m_sources(sources), m_hooks(hooks), m_vars(vars)
    {
        // Keys that differ only in case collapse into one entry here, which name() searches
        // case-insensitively.
        for (auto it = vars.begin(); it != vars.end(); ++it)
            m_varsUpper.insert(it.key().toUpper(), it.value());
    }

    PageList run();

    // EvalContext
    std::optional<Value> field(const QString &source, const QString &column) override
    {
        // An empty source means the master source; a closed source or an unknown column gives
        // nullopt, leaving the caller to decide.
        DataSource *s = source.isEmpty() ? m_master : m_sources.find(source);
        if (!s || !s->isOpen() || s->columnIndex(column) < 0)
            return std::nullopt;
        return Value::fromVariant(s->current(column));
    }

    std::optional<Value> name(const QString &n) override
    {
        if (n.compare(QLatin1String("LINE"), Qt::CaseInsensitive) == 0 ||
            n.compare(QLatin1String("LINE#"), Qt::CaseInsensitive) == 0)
            return Value::ofNumber(Decimal(m_master ? m_master->row() + 1 : 0));
        for (const Variable &v : m_r.variables)
            if (v.name.compare(n, Qt::CaseInsensitive) == 0) {
                // A variable met again while it is still being evaluated, directly or through
                // other variables, yields a Null value instead of recursing without end.
                if (m_evaluating.contains(v.name))
                    return Value();
                m_evaluating.insert(v.name);
                const Value out = expression(v.expression).evaluate(*this);
                m_evaluating.remove(v.name);
                return out;
            }
        auto it = m_varsUpper.constFind(n.toUpper());
        if (it != m_varsUpper.constEnd())
            return Value::fromVariant(*it);
        if (m_hooks.unresolvedName)
            if (auto v = m_hooks.unresolvedName(n))
                return Value::fromVariant(*v);
        // A bare master column is left to field() without a warning; only dotless names that
        // nothing resolves are warned about, each once per report.
        if (!n.contains(QLatin1Char('.')) && m_master && m_master->isOpen() && m_master->columnIndex(n) >= 0)
            return std::nullopt; // a bare column of the master source: field() answers
        if (!n.contains(QLatin1Char('.')) && !m_warned.contains(n)) {
            m_warned.insert(n);
            m_out.warnings << QStringLiteral("Nombre desconocido: %1").arg(n);
        }
        return std::nullopt;
    }

    // The number within the current numbering set, so it restarts at 1 after a group that resets
    // page numbers.
    int pageNumber() override { return m_out.pages.isEmpty() ? 1 : m_out.pages.last().number; }
    QString totalPagesMarker() override { return kTotalMarker; }

    void forEachAggregateRow(const std::function<void()> &each) override
    {
        // The default scope (0, -1) is empty, so aggregates then run over no rows.
        if (!m_master || m_aggEnd < m_aggBegin)
            return;
        const int keep = m_master->row();
        for (int r = m_aggBegin; r <= m_aggEnd; ++r) {
            m_master->setRow(r);
            each();
        }
        // The master cursor is restored, so the band being built keeps reading the row it was on.
        m_master->setRow(keep);
    }

private:
    // Parsed once per process: the same templates run document after document. A text that does
    // not parse is kept with its message, which each report tells once.
    Expression expression(const QString &text)
    {
        // The cache is static, shared by every Layout and every run, while m_warned belongs to one
        // report, so a failing text warns once in each report that uses it.
        static ReportCache<QString, std::pair<Expression, QString>> cache(kParsedTexts);
        const auto entry = cache.value(text, [&] {
            std::pair<Expression, QString> made;
            try {
                made.first = Expression(text);
            } catch (const ExprError &err) {
                made.second = err.message();
            }
            return made;
        });
        warnOnce(entry.second);
        return entry.first;
    }

    TextTemplate textTemplate(const QString &text)
    {
        static ReportCache<QString, std::pair<TextTemplate, QString>> cache(kParsedTexts);
        const auto entry = cache.value(text, [&] {
            std::pair<TextTemplate, QString> made;
            try {
                made.first = TextTemplate(text);
            } catch (const ExprError &err) {
                made.second = err.message();
                // Doubling every '[' makes the whole text print literally: "Total [x" becomes
                // "Total [[x", which prints as "Total [x".
                made.first = TextTemplate(QString(text).replace(QLatin1Char('['), QLatin1String("[[")));
            }
            return made;
        });
        warnOnce(entry.second);
        return entry.first;
    }

    void warnOnce(const QString &message)
    {
        if (!message.isEmpty() && !m_warned.contains(message)) {
            m_warned.insert(message);
            m_out.warnings << message;
        }
    }

    bool printable(const QString &printIf)
    {
        // A blank condition always prints; otherwise the expression's truthiness decides.
        return printIf.trimmed().isEmpty() || expression(printIf).evaluate(*this).truthy();
    }

    void setScope(int begin, int end)
    {
        m_aggBegin = begin;
        m_aggEnd = end;
    }

    Instance build(const Band &band);
    void addObject(const Band &band, const ReportObject &o, QVector<Primitive> &items, double &growth);
    void place(Instance inst, bool split);
    bool splitInstance(const Instance &in, double cut, Instance &first, Instance &rest) const;
    void putOnPage(const Instance &inst, double top, double left = 0);
    void startPage(bool newSet);
    void finishPage();
    void printBand(const Band &band)
    {
        if (!printable(band.printIf))
            return;
        if (band.columns > 1) {
            placeInColumns(band);
            return;
        }
        // Resets the column so a later multi-column band starts a fresh row instead of continuing
        // a half-filled one.
        endColumns();
        place(build(band), band.split);
    }

    // Bands printed side by side (labels): a row of them moves down together.
    void placeInColumns(const Band &band)
    {
        const Instance inst = build(band);
        // Page width minus margins and gaps, shared by the columns: a 210 page with margins 10 and
        // 10, gap 5 and 3 columns gives (190 - 10) / 3 = 60, so the third column starts at 2 * 65
        // = 130.
        const double width =
            (m_r.pageWidth - m_r.marginLeft - m_r.marginRight - band.columnGap * (band.columns - 1)) / band.columns;
        if (m_column == 0) {
            // A page break is decided only at the start of a row, and not when the row is already
            // at the content top, where a new page would not give more room.
            if (inst.height > m_bottom - m_y + kEps && std::abs(m_y - m_contentTop) > kEps) {
                finishPage();
                startPage(false);
            }
            m_rowTop = m_y;
            m_rowBottom = m_y;
        }
        putOnPage(inst, m_rowTop, m_column * (width + band.columnGap));
        m_rowBottom = std::max(m_rowBottom, m_rowTop + inst.height);
        // m_y follows the tallest band of the row, so whatever prints next starts below it.
        m_y = m_rowBottom;
        m_column = (m_column + 1) % band.columns;
    }
    void endColumns() { m_column = 0; }

    const ReportTemplate &m_r;
    DataSources &m_sources;
    const ReportHooks &m_hooks;
    QHash<QString, QVariant> m_vars;
    QHash<QString, QVariant> m_varsUpper;
    DataSource *m_master = nullptr;
    PageList m_out;
    // m_y is the next free position, m_bottom the limit above the page footer and m_contentTop the
    // first position after the page's headers, used to tell whether a band already stands at the
    // top.
    double m_y = 0, m_bottom = 0, m_contentTop = 0;
    int m_set = 0;
    int m_column = 0;
    double m_rowTop = 0, m_rowBottom = 0;
    bool m_inData = false;
    // Rows covered by aggregates; m_pageRowBegin and m_lastRow are the first and last master rows
    // of the current page, the page footer's scope.
    int m_aggBegin = 0, m_aggEnd = -1;
    int m_pageRowBegin = 0, m_lastRow = -1;
    QSet<QString> m_evaluating, m_warned;
};

void Layout::addObject(const Band &band, const ReportObject &o, QVector<Primitive> &items, double &growth)
{
    growth = 0;
    Primitive p;
    p.objectName = o.name;
    p.rect = o.rect;
    p.color = o.color;
    // An object grows only if both it and its band may stretch.
    const bool canStretch = o.stretch && band.stretch;
    switch (o.type) {
    case ObjectType::Text: {
        bool empty = false;
        QString s = textTemplate(o.text).evaluate(*this, &empty);
        if (RtfCodec::looksLikeRtf(s))
            s = RtfCodec::toPlainText(s).trimmed();
        // `empty` comes from TextTemplate::evaluate through its allEmpty pointer, so a hide-zero
        // object prints nothing when its expressions came out empty.
        if (o.hideZero && empty)
            s.clear();
        const LaidText laid = layoutText(s, o.font, o.rect.width() - 2 * kTextPadX, o.wordWrap);
        p.kind = Primitive::Kind::Text;
        p.font = o.font;
        p.align = o.align;
        p.lineHeight = laid.lineHeight;
        p.lines = laid.lines;
        // Height the lines need including top and bottom padding.
        const double needed = laid.lines.size() * laid.lineHeight + 2 * kTextPadY;
        if (canStretch && needed > o.rect.height() + kEps) {
            growth = needed - o.rect.height();
            p.rect.setHeight(needed);
        } else if (!canStretch) {
            // A fixed box shows the lines that fit (at least one).
            const int fit =
                std::max(1, int((o.rect.height() - 2 * kTextPadY + kEps) / std::max(laid.lineHeight, 0.01)));
            while (p.lines.size() > fit)
                p.lines.removeLast();
        }
        const double textH = p.lines.size() * p.lineHeight;
        double start = kTextPadY;
        if (o.valign == VAlign::Middle)
            start = std::max(0.0, (p.rect.height() - textH) / 2);
        else if (o.valign == VAlign::Bottom)
            start = std::max(0.0, p.rect.height() - textH - kTextPadY);
        for (int i = 0; i < p.lines.size(); ++i)
            p.lineTops << start + i * p.lineHeight;
        // The frame or fill goes into the list before the text, as its own Rect primitive with the
        // same rect.
        if (o.frame || o.fill.isValid()) {
            Primitive box;
            box.kind = Primitive::Kind::Rect;
            box.objectName = o.name;
            box.rect = p.rect;
            box.fill = o.fill;
            box.penWidth = o.frame ? o.frameWidth : 0;
            box.color = o.color;
            items << box;
        }
        if (!p.lines.isEmpty())
            items << p;
        else if (!o.frame && !o.fill.isValid()) {
            // Keep an empty text so the designer can still pick it.
            items << p;
        }
        return;
    }
    case ObjectType::RichText: {
        const QString s = textTemplate(o.text).evaluate(*this);
        p.kind = Primitive::Kind::RichText;
        p.html = richTextHtml(s);
        p.font = o.font;
        QTextDocument doc;
        layOutRichText(doc, p);
        // The rich text is laid out at its box width and its pixel height converted to
        // millimetres.
        const double needed = pxToMm(doc.size().height());
        if (canStretch && needed > o.rect.height()) {
            growth = needed - o.rect.height();
            p.rect.setHeight(needed);
        }
        items << p;
        return;
    }
    case ObjectType::Picture: {
        const Value v = expression(o.text).evaluate(*this);
        QImage img;
        // Bytes are decoded as image data; any other non-empty value is taken as the name of an
        // image file.
        if (v.kind == Value::Kind::Bytes)
            img = QImage::fromData(v.bytes);
        else if (!v.toText().isEmpty())
            img = QImage(v.toText());
        if (img.isNull())
            return;
        // Fitted into its box, proportions kept, centred.
        QSizeF s = QSizeF(img.size()).scaled(o.rect.size(), Qt::KeepAspectRatio);
        p.kind = Primitive::Kind::Image;
        // A 100 x 50 image in a 40 x 40 box scales to 40 x 20 and sits 10 below the box's top.
        p.rect = QRectF(o.rect.x() + (o.rect.width() - s.width()) / 2, o.rect.y() + (o.rect.height() - s.height()) / 2,
                        s.width(), s.height());
        p.image = img;
        items << p;
        return;
    }
    case ObjectType::Line:
        p.kind = Primitive::Kind::Line;
        p.penWidth = o.frameWidth;
        items << p;
        return;
    case ObjectType::Rect:
        p.kind = Primitive::Kind::Rect;
        p.penWidth = o.frameWidth;
        p.fill = o.fill;
        items << p;
        return;
    case ObjectType::QrCode: {
        const QString data = expression(o.text).evaluate(*this).toText();
        if (data.isEmpty())
            return;
        const QByteArray utf8 = data.toUtf8();
        // Version 0 lets the library choose the smallest symbol that fits, with error correction
        // level M, 8-bit mode and case kept.
        QRcode *q = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        if (!q) {
            m_out.warnings << QStringLiteral("No se pudo codificar el QR «%1»").arg(o.name);
            return;
        }
        p.kind = Primitive::Kind::QrCode;
        p.side = q->width;
        p.modules.resize(q->width * q->width);
        for (int i = 0; i < q->width * q->width; ++i)
            p.modules[i] = q->data[i] & 1;
        QRcode_free(q);
        // The symbol is square, using the shorter side of the box from its top-left corner.
        const double side = std::min(o.rect.width(), o.rect.height());
        p.rect = QRectF(o.rect.x(), o.rect.y(), side, side);
        items << p;
        return;
    }
    }
}

Instance Layout::build(const Band &band)
{
    // The hook runs before any object of the band is evaluated.
    if (m_hooks.beforeBand)
        m_hooks.beforeBand(band);
    Instance inst;
    struct Grown
    {
        double bottom, growth, left, right;
    };
    QVector<Grown> grown;
    // Item range of each printed object, so a shift moves a text together with its frame box.
    QVector<QPair<int, int>> spans; // items of each object
    QVector<const ReportObject *> objs;
    for (const ReportObject &o : band.objects) {
        if (!printable(o.printIf))
            continue;
        const int first = inst.items.size();
        double growth = 0;
        addObject(band, o, inst.items, growth);
        spans.append({first, int(inst.items.size())});
        objs.append(&o);
        if (growth > kEps)
            grown.append({o.rect.bottom(), growth, o.rect.left(), o.rect.right()});
    }
    // What lies below a stretched object moves down by its growth.
    double originalBottom = 0;
    for (int k = 0; k < objs.size(); ++k) {
        const ReportObject &o = *objs[k];
        // The original extent counts printed objects only; objects hidden by printIf add nothing.
        originalBottom = std::max(originalBottom, o.rect.bottom());
        double shift = 0;
        for (const Grown &g : grown)
            // Only what stands below it (its columns overlap) moves.
            if (o.rect.top() >= g.bottom - kEps && o.rect.left() < g.right - kEps && o.rect.right() > g.left + kEps)
                shift = std::max(shift, g.growth);
        if (shift > 0)
            for (int i = spans[k].first; i < spans[k].second; ++i)
                inst.items[i].rect.translate(0, shift);
    }
    double maxBottom = 0;
    for (const Primitive &p : inst.items)
        maxBottom = std::max(maxBottom, p.rect.bottom());
    inst.height = band.height;
    if (band.stretch && !grown.isEmpty())
        inst.height = std::max(band.height, maxBottom + std::max(0.0, band.height - originalBottom));
    return inst;
}

bool Layout::splitInstance(const Instance &in, double cut, Instance &first, Instance &rest) const
{
    first = Instance();
    rest = Instance();
    bool progress = false;
    double delta = 0;
    QVector<Primitive> moved;  // below the cut, to be shifted by delta
    QVector<Primitive> placed; // remainders already at the top of the rest
    for (const Primitive &p : in.items) {
        if (p.rect.bottom() <= cut + kEps) {
            first.items << p;
            // An unfilled frame alone above the cut does not count as progress, so a band whose
            // only fitting part is frames moves whole rather than leaving empty boxes behind.
            if (p.kind != Primitive::Kind::Rect || p.fill.isValid())
                progress = true;
            continue;
        }
        // Items wholly below the cut go to the rest, moved up by the cut now and down by delta
        // once every split item is known.
        if (p.rect.top() >= cut - kEps) {
            Primitive q = p;
            q.rect.translate(0, -cut);
            moved << q;
            continue;
        }
        switch (p.kind) {
        case Primitive::Kind::Text: {
            int k = 0;
            // Counts lines whose bottom lies above the cut: with the text at 10, line tops 1, 5
            // and 9, line height 4 and a cut at 18, only the first line fits (k = 1).
            while (k < p.lines.size() && p.rect.top() + p.lineTops[k] + p.lineHeight <= cut + kEps)
                ++k;
            if (k > 0) {
                Primitive a = p;
                a.lines = p.lines.mid(0, k);
                a.lineTops = p.lineTops.mid(0, k);
                a.rect.setBottom(std::min(cut, p.rect.top() + a.lineTops.last() + a.lineHeight + kTextPadY));
                first.items << a;
                progress = true;
            }
            if (k < p.lines.size()) {
                Primitive b = p;
                b.lines = p.lines.mid(k);
                b.lineTops.clear();
                const double base = p.lineTops[k];
                for (int i = k; i < p.lines.size(); ++i)
                    b.lineTops << p.lineTops[i] - base + kTextPadY;
                const double height = b.lines.size() * b.lineHeight + 2 * kTextPadY;
                b.rect = QRectF(p.rect.x(), 0, p.rect.width(), height);
                placed << b;
                // The rest starts where the first unprinted line was.
                delta = std::max(delta, cut - (p.rect.top() + base - kTextPadY));
            }
            break;
        }
        case Primitive::Kind::RichText: {
            // Whole lines above the cut stay; the rest goes on, starting at the first line left.
            const QVector<QPair<double, double>> lines = richTextLines(p);
            const double room = cut - p.rect.top();
            double shown = p.htmlTop; // end of the last line that fits
            // A line counts only if it begins at or after the part already shown and ends within
            // the room above the cut.
            for (const auto &[top, bottom] : lines)
                if (top >= p.htmlTop - kEps && bottom - p.htmlTop <= room + kEps)
                    shown = bottom;
            if (shown > p.htmlTop + kEps) {
                Primitive a = p;
                a.rect.setHeight(shown - p.htmlTop);
                a.htmlGoesOn = true;
                first.items << a;
                progress = true;
            }
            const double left = p.rect.height() - (shown - p.htmlTop);
            if (left <= kEps)
                break;
            Primitive b = p;
            b.htmlTop = shown;
            b.rect = QRectF(p.rect.x(), 0, p.rect.width(), left);
            placed << b;
            delta = std::max(delta, cut - (p.rect.top() + (shown - p.htmlTop)));
            break;
        }
        case Primitive::Kind::Rect: {
            Primitive a = p, b = p;
            // A cut frame is drawn in two pieces, the lower one starting at the top of the rest.
            a.rect.setBottom(cut);
            b.rect = QRectF(p.rect.x(), 0, p.rect.width(), p.rect.bottom() - cut);
            first.items << a;
            placed << b;
            break;
        }
        case Primitive::Kind::Line:
            // Only vertical lines split like frames; any other line, image or QR code moves whole
            // to the top of the rest.
            if (std::abs(p.rect.width()) < kEps) {
                Primitive a = p, b = p;
                a.rect.setBottom(cut);
                b.rect = QRectF(p.rect.x(), 0, 0, p.rect.bottom() - cut);
                first.items << a;
                placed << b;
                break;
            }
            [[fallthrough]];
        default: {
            Primitive b = p;
            b.rect.moveTop(0);
            placed << b;
            delta = std::max(delta, cut - p.rect.top());
        }
        }
    }
    for (Primitive &q : moved)
        q.rect.translate(0, delta);
    // Frames that were cut grow with the shifted content below them.
    for (Primitive &q : placed)
        if (q.kind == Primitive::Kind::Rect || (q.kind == Primitive::Kind::Line && std::abs(q.rect.width()) < kEps))
            q.rect.setHeight(q.rect.height() + delta);
    rest.items = placed + moved;
    // The first part fills the page down to the cut; the rest keeps what lay below the cut plus
    // the space delta added back.
    first.height = cut;
    rest.height = std::max(0.0, in.height - cut + delta);
    return progress;
}

void Layout::putOnPage(const Instance &inst, double top, double left)
{
    Page &page = m_out.pages.last();
    for (Primitive p : inst.items) {
        // Band-relative positions become page positions: left margin plus the column offset, and
        // the given top.
        p.rect.translate(m_r.marginLeft + left, top);
        page.items << p;
    }
}

void Layout::place(Instance inst, bool split)
{
    // The guard caps the pages a single band may take.
    for (int guard = 0; guard < 10000; ++guard) {
        const double avail = m_bottom - m_y;
        if (inst.height <= avail + kEps) {
            putOnPage(inst, m_y);
            m_y += inst.height;
            return;
        }
        const bool atTop = std::abs(m_y - m_contentTop) < kEps;
        // A band that may split, or that already stands at the top of a page, is cut at the space
        // left; otherwise it moves whole to a new page.
        if (split || atTop) {
            Instance first, rest;
            if (avail > kEps && splitInstance(inst, avail, first, rest)) {
                putOnPage(first, m_y);
                m_y += first.height;
                finishPage();
                startPage(false);
                inst = rest;
                continue;
            }
            if (atTop) {
                // Nothing of it fits even on an empty page: print what fits and go on.
                putOnPage(inst, m_y);
                // The band runs past the page bottom, and m_y set to the bottom makes the next
                // band open a new page.
                m_y = m_bottom;
                return;
            }
        }
        finishPage();
        startPage(false);
    }
}

void Layout::startPage(bool newSet)
{
    // The very first page never starts a new set.
    if (newSet && !m_out.pages.isEmpty())
        ++m_set;
    Page page;
    page.size = QSizeF(m_r.pageWidth, m_r.pageHeight);
    page.set = m_set;
    // Numbering continues within a set and restarts at 1 on the first page of a new set.
    page.number = (!m_out.pages.isEmpty() && m_out.pages.last().set == m_set) ? m_out.pages.last().number + 1 : 1;
    const bool firstPage = m_out.pages.isEmpty();
    m_out.pages.append(page);
    m_column = 0;
    m_y = m_r.marginTop;
    const Band *footer = m_r.band(BandType::PageFooter);
    m_bottom = m_r.pageHeight - m_r.marginBottom - (footer ? footer->height : 0);
    m_contentTop = m_y;
    // The master cursor's row when the page opens is the first row the page footer's aggregates
    // cover.
    m_pageRowBegin = m_master ? m_master->row() : 0;
    // Title and page header aggregate over all master rows; the scope of the band being placed is
    // saved and restored around them.
    const int keepBegin = m_aggBegin, keepEnd = m_aggEnd;
    if (firstPage)
        if (const Band *t = m_r.band(BandType::Title)) {
            setScope(0, m_master ? m_master->rowCount() - 1 : -1);
            if (printable(t->printIf)) {
                const Instance inst = build(*t);
                putOnPage(inst, m_y);
                m_y += inst.height;
            }
        }
    if (const Band *h = m_r.band(BandType::PageHeader))
        if ((!firstPage || h->onFirstPage) && printable(h->printIf)) {
            setScope(0, m_master ? m_master->rowCount() - 1 : -1);
            const Instance inst = build(*h);
            putOnPage(inst, m_y);
            m_y += inst.height;
        }
    // The column header repeats on new pages only while master rows are printing; run prints it
    // itself on the first page.
    if (m_inData)
        if (const Band *c = m_r.band(BandType::ColumnHeader))
            if (printable(c->printIf)) {
                const Instance inst = build(*c);
                putOnPage(inst, m_y);
                m_y += inst.height;
            }
    setScope(keepBegin, keepEnd);
    // Set after the headers, so "at the top" means right below them.
    m_contentTop = m_y;
}

void Layout::finishPage()
{
    const Band *footer = m_r.band(BandType::PageFooter);
    if (!footer || m_out.pages.isEmpty())
        return;
    // With one page so far, the footer goes on it only if allowed on the first page.
    if (m_out.pages.size() == 1 && !footer->onFirstPage)
        return;
    const int keepBegin = m_aggBegin, keepEnd = m_aggEnd;
    setScope(m_pageRowBegin, m_lastRow);
    if (printable(footer->printIf)) {
        Instance inst = build(*footer);
        // Always at the same place, just above the bottom margin, in the room startPage kept free.
        putOnPage(inst, m_r.pageHeight - m_r.marginBottom - footer->height);
    }
    setScope(keepBegin, keepEnd);
}

PageList Layout::run()
{
    m_out.title = m_r.title;
    const Band *masterBand = m_r.band(BandType::MasterData);
    if (!m_r.dataSource.isEmpty()) {
        m_master = m_sources.find(m_r.dataSource);
        if (!m_master)
            m_out.warnings << QStringLiteral("Origen de datos desconocido: %1").arg(m_r.dataSource);
    }
    // A closed or missing master source means no rows: then only the title, headers and summary
    // print.
    const int rows = m_master && m_master->isOpen() ? m_master->rowCount() : 0;
    if (m_master)
        m_master->setRow(0);
    startPage(false);
    if (masterBand && rows > 0) {
        m_inData = true;
        if (const Band *c = m_r.band(BandType::ColumnHeader))
            if (printable(c->printIf)) {
                place(build(*c), false);
                // The column header counts as part of the page head, so bands right below it are
                // at the top.
                m_contentTop = m_y;
            }
        const int levels = m_r.groups.size();
        QVector<QString> keys(levels);
        QVector<int> starts(levels, 0);
        auto keyAt = [&](int level) { return expression(m_r.groups[level].condition).evaluate(*this).toText(); };
        auto footers = [&](int fromLevel, int lastRow) {
            for (int l = levels - 1; l >= fromLevel; --l) {
                const Group &g = m_r.groups[l];
                if (!g.hasFooter)
                    continue;
                setScope(starts[l], lastRow);
                printBand(g.footer);
            }
        };
        for (int r = 0; r < rows; ++r) {
            m_master->setRow(r);
            // changed ends as the shallowest level whose key differs from the previous row; every
            // deeper level restarts with it, whatever its own key.
            int changed = levels;
            for (int l = 0; l < levels; ++l) {
                const QString k = keyAt(l);
                if (r == 0 || k != keys[l]) {
                    changed = std::min(changed, l);
                }
                keys[l] = k;
            }
            if (r > 0 && changed < levels) {
                // The cursor goes back to the previous row so group footers read the values of the
                // group they close.
                m_master->setRow(r - 1);
                // Footers print deepest level first, each over the rows from its group's start to
                // r - 1.
                footers(changed, r - 1);
                bool fresh = false, newSet = false;
                for (int l = changed; l < levels; ++l) {
                    fresh = fresh || m_r.groups[l].newPage;
                    newSet = newSet || m_r.groups[l].resetPageNumbers;
                }
                // A new page is opened if any restarting level asks for one, and a new numbering
                // set if any of them resets page numbers; the cursor is set to r first so the new
                // page's footer scope begins at r.
                if (fresh) {
                    finishPage();
                    m_master->setRow(r);
                    startPage(newSet);
                }
                m_master->setRow(r);
            }
            if (r == 0 || changed < levels)
                for (int l = (r == 0 ? 0 : changed); l < levels; ++l) {
                    starts[l] = r;
                    const Group &g = m_r.groups[l];
                    if (g.hasHeader) {
                        // A group header aggregates over the current row only.
                        setScope(r, r);
                        printBand(g.header);
                    }
                }
            setScope(r, r);
            m_lastRow = r;
            printBand(*masterBand);
        }
        m_master->setRow(rows - 1);
        // At the end every group closes, deepest first, with the cursor on the last row.
        footers(0, rows - 1);
        m_inData = false;
    }
    if (const Band *s = m_r.band(BandType::Summary)) {
        // With no rows the scope is (0, -1), which is empty.
        setScope(0, rows - 1);
        printBand(*s);
    }
    // The last page gets its footer before totals are counted.
    finishPage();
    // The page count of each numbering set, now that it is known.
    QHash<int, int> totals;
    for (const Page &p : m_out.pages)
        totals[p.set] = std::max(totals.value(p.set), p.number);
    for (Page &p : m_out.pages) {
        const QString total = QString::number(totals.value(p.set));
        for (Primitive &item : p.items) {
            if (item.kind == Primitive::Kind::Text)
                for (QString &line : item.lines)
                    line.replace(kTotalMarker, total);
            else if (item.kind == Primitive::Kind::RichText)
                item.html.replace(kTotalMarker, total);
        }
    }
    return m_out;
}

} // namespace

PageList paginate(const ReportTemplate &report, DataSources &sources, const ReportHooks &hooks,
                  const QHash<QString, QVariant> &variables)
{
    // A fresh Layout per call, so page state and warnings never carry over; only the parse caches
    // persist.
    Layout layout(report, sources, hooks, variables);
    return layout.run();
}

} // namespace quorvel::reports
