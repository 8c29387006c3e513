// RTF writer and the codec's entry points. What is written is 7-bit text: WIN1252 letters as \'xx
// and every other character as \uN, so a memo column in WIN1252 takes any text.
#include "base/RtfCodec.h"

#include "base/RtfCodePages.h"
#include "base/RtfReader.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

namespace quorvel {

namespace {

// RTF measures in twips, 1/1440 inch; at 96 pixels an inch, one pixel is 15 of them.
constexpr int kTwipsPerPixel = 15;
constexpr int kPageTextTwips = 9638; // A4 with 2 cm margins: the width tables are spread over

int twips(double pixels) { return qRound(pixels * kTwipsPerPixel); }

bool isBulletStyle(QTextListFormat::Style s)
{
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare;
}

char16_t bulletOf(QTextListFormat::Style s)
{
    // Circle and square get marks of their own; a disc, or any other style, gets the round bullet
    // U+2022.
    return s == QTextListFormat::ListCircle ? 0x25CB : s == QTextListFormat::ListSquare ? 0x25AA : 0x2022;
}

// The \levelnfc number of a list style: 0 Arabic, 1 and 2 upper and lower Roman, 3 and 4 upper and
// lower letters, and 23, the bullet, for every other style.
int nfcOf(QTextListFormat::Style s)
{
    switch (s) {
    case QTextListFormat::ListDecimal:
        return 0;
    case QTextListFormat::ListUpperRoman:
        return 1;
    case QTextListFormat::ListLowerRoman:
        return 2;
    case QTextListFormat::ListUpperAlpha:
        return 3;
    case QTextListFormat::ListLowerAlpha:
        return 4;
    default:
        return 23;
    }
}

// Turns a QTextDocument into RTF in one pass over its frames. The body goes into m_body while
// fonts, colours and lists are numbered on first use. write() then puts the header tables, which
// need those numbers, in front of the body. A Writer serves one write() call, as RtfCodec::write
// uses it.
class Writer
{
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc)
    {
        const QFont f = doc.defaultFont();
        m_defaultFamily = f.family();
        // RTF sizes are in half points, so 12 pt gives 24; a font sized in pixels has no point
        // size and falls back to 24.
        m_defaultHalfPoints = f.pointSizeF() > 0 ? qRound(f.pointSizeF() * 2) : 24;
        // Registering the default family first gives it index 0, the font \deff0 names in the
        // header.
        fontIndex(m_defaultFamily);
    }

    QString write()
    {
        m_body.reserve(m_doc.characterCount() * 2);
        // Lists are numbered before the body is written, so each block's \ls index already matches
        // its entry in the tables put into the header afterwards.
        collectLists(m_doc.rootFrame());
        writeFrame(m_doc.rootFrame(), false);

        QString out;
        out.reserve(m_body.size() + 1024);
        out += QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl");
        for (int i = 0; i < m_fonts.size(); ++i) {
            // Every font is declared with \fcharset0, so nothing switches away from the document's
            // code page 1252.
            out += QStringLiteral("{\\f%1\\fnil\\fcharset0 ").arg(i);
            appendText(out, m_fonts.at(i));
            out += QStringLiteral(";}");
        }
        // The colour table opens with an empty entry, the automatic colour, so listed colours take
        // indices from 1, as colorIndex hands them out.
        out += QStringLiteral("}\n{\\colortbl ;");
        for (const QColor &c : std::as_const(m_colors))
            out += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
        out += QStringLiteral("}\n");
        writeListTables(out);
        out += QStringLiteral("{\\*\\generator Quorvel;}\\viewkind4\n");
        out += m_body;
        out += QStringLiteral("}\n");
        return out;
    }

    // Text as 7-bit RTF.
    static void appendText(QString &out, QStringView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // Printable ASCII goes as itself, with the three characters RTF gives meaning to
            // escaped by a backslash.
            if (c >= 0x20 && c < 0x7F) {
                if (c == u'\\' || c == u'{' || c == u'}')
                    out += QLatin1Char('\\');
                out += QChar(c);
                continue;
            }
            switch (c) {
            // Tab, line separator, no-break space, soft hyphen and no-break hyphen have control
            // symbols of their own; the object replacement character stands for an inline object
            // and carries no text, so it is dropped.
            case u'\t':
                out += QLatin1String("\\tab ");
                continue;
            case QChar::LineSeparator:
                out += QLatin1String("\\line ");
                continue;
            case 0x00A0:
                out += QLatin1String("\\~");
                continue;
            case 0x00AD:
                out += QLatin1String("\\-");
                continue;
            case 0x2011:
                out += QLatin1String("\\_");
                continue;
            case QChar::ObjectReplacementCharacter:
                continue;
            default:
                break;
            }
            // Other C0 control characters and DEL are dropped.
            if (c < 0x20 || c == 0x7F)
                continue;
            const int byte = QChar::isSurrogate(c) ? -1 : rtfEncode1252(c);
            if (byte >= 0) {
                static const char hex[] = "0123456789abcdef";
                out += QLatin1String("\\'");
                out += QLatin1Char(hex[byte >> 4]);
                out += QLatin1Char(hex[byte & 15]);
            } else {
                // \u takes a signed 16-bit number; characters beyond 16 bits go as their two halves.
                out += QLatin1String("\\u");
                out += QString::number(c > 0x7FFF ? int(c) - 0x10000 : int(c));
                out += QLatin1String(
                    "\\'3f"); // the fallback '?', escaped: some readers lose the rest of a word after a bare one
            }
        }
    }

private:
    // Index of the family in the font table, the N of \fN; a family seen for the first time is
    // added at the end.
    int fontIndex(const QString &family)
    {
        const auto it = m_fontIndex.constFind(family);
        if (it != m_fontIndex.cend())
            return *it;
        m_fonts.append(family);
        m_fontIndex.insert(family, int(m_fonts.size()) - 1);
        return int(m_fonts.size()) - 1;
    }

    int colorIndex(const QColor &c)
    {
        // Colours are keyed by their RGB value, so colours that differ only in alpha share one
        // entry.
        const QRgb rgb = c.rgb();
        const auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.cend())
            return *it;
        m_colors.append(c);
        m_colorIndex.insert(rgb, int(m_colors.size())); // index 0 is the automatic colour
        return int(m_colors.size());
    }

    // Walks every frame, tables included, and numbers each QTextList from 1 up the first time one
    // of its blocks is met; these are the \listid and \ls numbers.
    void collectLists(QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                collectLists(child);
            } else if (QTextList *list = it.currentBlock().textList(); list && !m_listIndex.contains(list)) {
                m_lists.append(list);
                m_listIndex.insert(list, int(m_lists.size()));
            }
        }
    }

    void writeListTables(QString &out) const
    {
        if (m_lists.isEmpty())
            return;
        out += QStringLiteral("{\\*\\listtable\n");
        for (int i = 0; i < m_lists.size(); ++i) {
            const QTextListFormat::Style style = m_lists.at(i)->format().style();
            const int nfc = nfcOf(style);
            out += QStringLiteral("{\\list\\listtemplateid%1").arg(i + 1);
            // Each list is declared with all nine levels, all in the same style, each indented 720
            // twips more than the one before.
            for (int level = 0; level < 9; ++level) {
                out += QStringLiteral("{\\listlevel\\levelnfc%1\\levelnfcn%1\\leveljc0\\leveljcn0\\levelfollow0"
                                      "\\levelstartat1")
                           .arg(nfc);
                // A bullet level's text is one character long. A numbered level's text has two:
                // the level's number placeholder, one hex digit since level stays below 9, then a
                // dot; \levelnumbers points at position 1.
                if (nfc == 23) {
                    out += QStringLiteral("{\\leveltext\\'01");
                    appendText(out, QString(QChar(bulletOf(style))));
                    out += QStringLiteral(";}{\\levelnumbers;}");
                } else
                    out += QStringLiteral("{\\leveltext\\'02\\'0%1.;}{\\levelnumbers\\'01;}").arg(level);
                out += QStringLiteral("\\fi-360\\li%1}").arg(720 * (level + 1));
            }
            out += QStringLiteral("\\listid%1}\n").arg(i + 1);
        }
        // Each list gets one override with the same number, so \lsN in a paragraph and \listidN
        // name the same list.
        out += QStringLiteral("}\n{\\*\\listoverridetable");
        for (int i = 0; i < m_lists.size(); ++i)
            out += QStringLiteral("{\\listoverride\\listid%1\\listoverridecount0\\ls%1}").arg(i + 1);
        out += QStringLiteral("}\n");
    }

    // Blocks of a frame; `inTable` marks the paragraphs of table cells.
    void writeFrame(QTextFrame *frame, bool inTable)
    {
        // first puts \par only between paragraphs; it is set again after each child frame, so the
        // paragraph that follows a frame gets no \par of its own.
        bool first = true;
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (QTextTable *table = qobject_cast<QTextTable *>(child); table && !inTable)
                    writeTable(table);
                else
                    writeFrame(child, inTable); // nested tables go in as their paragraphs
                first = true;
                continue;
            }
            if (!first)
                m_body += QStringLiteral("\\par\n");
            first = false;
            writeBlock(it.currentBlock(), inTable);
        }
    }

    void writeTable(QTextTable *table)
    {
        // Each column's right edge is the running sum of the widths: a fixed width converted from
        // pixels, a percentage taken of kPageTextTwips, anything else an equal share, and none
        // below 100. For example, 3 columns with no constraints give 3212 each, so the edges are
        // 3212, 6424 and 9636.
        const int columns = table->columns();
        QList<int> edges;
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            int w = kPageTextTwips / columns;
            if (c < widths.size() && widths.at(c).type() == QTextLength::FixedLength)
                w = twips(widths.at(c).rawValue());
            else if (c < widths.size() && widths.at(c).type() == QTextLength::PercentageLength)
                w = qRound(kPageTextTwips * widths.at(c).rawValue() / 100.0);
            x += qMax(w, 100);
            edges.append(x);
        }
        // writeFrame puts no \par before a frame, so this ends the paragraph written before the
        // table.
        m_body += QStringLiteral("\\par\n");
        for (int r = 0; r < table->rows(); ++r) {
            m_body += QStringLiteral("\\trowd\\trgaph108\\trleft0");
            for (int c = 0; c < columns;) {
                const QTextTableCell cell = table->cellAt(r, c);
                // On a position covered by a cell merged from a row above, cellAt returns that
                // cell, whose row differs from r, and the position takes one column. Otherwise the
                // span moves c past the cell, and its \cellx is the edge of the last column it
                // covers: a 2-wide cell at column 0 ends at edges[1].
                const int span = cell.row() == r ? qMax(1, cell.columnSpan()) : 1;
                c += span;
                m_body += QStringLiteral("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                                         "\\clbrdrr\\brdrs\\brdrw10\\cellx%1")
                              .arg(edges.at(qMin(c, columns) - 1));
            }
            m_body += QLatin1Char('\n');
            // The cells' contents are written in the same order as the \cellx list above, one
            // \cell each, so the two stay paired.
            for (int c = 0; c < columns;) {
                const QTextTableCell cell = table->cellAt(r, c);
                const bool covered = cell.row() != r; // under a cell spanning rows: left empty
                c += covered ? 1 : qMax(1, cell.columnSpan());
                if (covered) {
                    m_body += QStringLiteral("\\pard\\intbl\\cell\n");
                    continue;
                }
                bool firstBlock = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame *child = it.currentFrame()) {
                        writeFrame(child, true);
                        continue;
                    }
                    if (!firstBlock)
                        m_body += QStringLiteral("\\par\n");
                    firstBlock = false;
                    writeBlock(it.currentBlock(), true);
                }
                // An empty cell still needs a paragraph marked \intbl before its \cell.
                if (firstBlock)
                    m_body += QStringLiteral("\\pard\\intbl");
                m_body += QStringLiteral("\\cell\n");
            }
            m_body += QStringLiteral("\\row\n");
        }
        // \pard resets the paragraph properties, so text after the table is no longer read as
        // inside it.
        m_body += QStringLiteral("\\pard");
    }

    void writeBlock(const QTextBlock &block, bool inTable)
    {
        const QTextBlockFormat bf = block.blockFormat();
        m_body += QStringLiteral("\\pard");
        if (inTable)
            m_body += QStringLiteral("\\intbl");
        const Qt::Alignment a = bf.alignment();
        if (a & Qt::AlignHCenter)
            m_body += QStringLiteral("\\qc");
        else if (a & Qt::AlignRight)
            m_body += QStringLiteral("\\qr");
        else if (a & Qt::AlignJustify)
            m_body += QStringLiteral("\\qj");
        QTextList *list = block.textList();
        if (list) {
            // The list format's indent counts from 1 and RTF levels from 0, held to 0-8, the
            // levels the list table declares; indent 2 gives \ilvl1 with \li1440, matching that
            // level's entry.
            const int level = qBound(0, list->format().indent() - 1, 8);
            m_body += QStringLiteral("\\fi-360\\li%1\\ls%2\\ilvl%3")
                          .arg(720 * (level + 1))
                          .arg(m_listIndex.value(list))
                          .arg(level);
        } else {
            // Outside lists, the left indent is the margin plus the block's indent steps at the
            // document's indentWidth, both in pixels.
            const double left = bf.leftMargin() + bf.indent() * m_doc.indentWidth();
            if (left != 0)
                m_body += QStringLiteral("\\li%1").arg(twips(left));
            if (bf.textIndent() != 0)
                m_body += QStringLiteral("\\fi%1").arg(twips(bf.textIndent()));
        }
        if (bf.rightMargin() != 0)
            m_body += QStringLiteral("\\ri%1").arg(twips(bf.rightMargin()));
        // Clearing m_last makes the first run of each paragraph write its character controls again
        // instead of relying on the paragraph before.
        m_last.clear();
        if (list) {
            // The marker as text, for readers that do not number lists themselves.
            m_body += QStringLiteral("{\\listtext\\f0 ");
            if (isBulletStyle(list->format().style()))
                appendText(m_body, QString(QChar(bulletOf(list->format().style()))));
            else
                appendText(m_body, list->itemText(block));
            // The marker sits in a \listtext group, so its \f0 does not carry into the paragraph's
            // runs.
            m_body += QStringLiteral("\\tab}");
        }
        QString href;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat cf = frag.charFormat();
            // Only http, https and mailto targets become links; any other anchor is written as
            // plain text.
            const QString link =
                cf.isAnchor() && RtfCodec::isSafeLink(QUrl(cf.anchorHref())) ? cf.anchorHref() : QString();
            // A field is opened and closed only where the target changes, so neighbouring
            // fragments with the same target share one link.
            if (link != href) {
                if (!href.isEmpty())
                    closeLink();
                if (!link.isEmpty())
                    openLink(link);
                href = link;
            }
            if (cf.isImageFormat())
                writeImage(cf.toImageFormat());
            else
                writeRun(cf, frag.text());
        }
        if (!href.isEmpty())
            closeLink();
    }

    void openLink(const QString &href)
    {
        // The blank before HYPERLINK is as Word writes it; some readers show the link's text only then.
        m_body += QStringLiteral("{\\field{\\*\\fldinst{ HYPERLINK \"");
        // The target is written fully percent-encoded, and any quote left is encoded too, so it
        // cannot end the quoted HYPERLINK argument.
        QString target = QUrl(href).toString(QUrl::FullyEncoded);
        target.replace(QLatin1Char('"'), QLatin1String("%22"));
        appendText(m_body, target);
        m_body += QStringLiteral("\" }}{\\fldrslt{");
        // The field result is a group of its own, so the controls in force outside it are saved
        // for closeLink to restore, and the first run inside writes its own.
        m_outerLast = m_last;
        m_last.clear();
    }

    void closeLink()
    {
        // Closes the three groups openLink left open: the inner result group, \fldrslt and \field.
        m_body += QStringLiteral("}}}");
        m_last = m_outerLast;
    }

    void writeRun(const QTextCharFormat &cf, const QString &text)
    {
        // \plain resets every character property, so each run lists all of its own. The string is
        // written only when it differs from m_last: two bold runs in a row write \plain\f0\fs24\b
        // once.
        QString controls = QStringLiteral("\\plain\\f%1").arg(fontIndex(familyOf(cf)));
        const int halfPoints = cf.fontPointSize() > 0 ? qRound(cf.fontPointSize() * 2) : m_defaultHalfPoints;
        controls += QStringLiteral("\\fs%1").arg(halfPoints);
        // Any weight from DemiBold up is written as bold.
        if (cf.fontWeight() >= QFont::DemiBold)
            controls += QStringLiteral("\\b");
        if (cf.fontItalic())
            controls += QStringLiteral("\\i");
        if (cf.fontUnderline())
            controls += QStringLiteral("\\ul");
        if (cf.fontStrikeOut())
            controls += QStringLiteral("\\strike");
        if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            controls += QStringLiteral("\\super");
        else if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
            controls += QStringLiteral("\\sub");
        // A colour is written only when the format sets a brush; otherwise the reader's automatic
        // colour stays.
        if (cf.hasProperty(QTextFormat::ForegroundBrush) && cf.foreground().style() != Qt::NoBrush)
            controls += QStringLiteral("\\cf%1").arg(colorIndex(cf.foreground().color()));
        if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
            controls += QStringLiteral("\\highlight%1").arg(colorIndex(cf.background().color()));
        if (controls != m_last) {
            m_body += controls;
            m_body += QLatin1Char(' ');
            m_last = controls;
        }
        appendText(m_body, text);
    }

    QString familyOf(const QTextCharFormat &cf) const
    {
        const QStringList families = cf.fontFamilies().toStringList();
        // The format's first family is used; a format with none, or with an empty first name, uses
        // the document's default font.
        return families.isEmpty() || families.first().isEmpty() ? m_defaultFamily : families.first();
    }

    void writeImage(const QTextImageFormat &f)
    {
        // The image is looked up by name among the document's resources, as a QImage, a QPixmap or
        // encoded bytes; anything else, or data that does not decode or save as PNG, leaves the
        // image out.
        const QVariant res = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage image;
        if (res.typeId() == QMetaType::QImage)
            image = res.value<QImage>();
        else if (res.typeId() == QMetaType::QPixmap)
            image = res.value<QPixmap>().toImage();
        else if (res.typeId() == QMetaType::QByteArray)
            image = QImage::fromData(res.toByteArray());
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        // \picw and \pich hold the picture's own size in pixels; the shown size, taken from the
        // format when it is set, goes in twips.
        const double w = f.width() > 0 ? f.width() : image.width();
        const double h = f.height() > 0 ? f.height() : image.height();
        m_body += QStringLiteral("{\\pict\\pngblip\\picw%1\\pich%2\\picwgoal%3\\pichgoal%4\n")
                      .arg(image.width())
                      .arg(image.height())
                      .arg(twips(w))
                      .arg(twips(h));
        const QByteArray hex = png.toHex();
        // The PNG goes as hex in lines of 128 characters, 64 bytes each.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            m_body += QLatin1String(hex.constData() + i, qMin<qsizetype>(128, hex.size() - i));
            m_body += QLatin1Char('\n');
        }
        m_body += QLatin1Char('}');
    }

    const QTextDocument &m_doc;
    QString m_body;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
    QList<QTextList *> m_lists;
    QHash<QTextList *, int> m_listIndex;
    QString m_last; // character controls in force
    QString m_outerLast;
};

// Skips leading white space and byte order marks; the header is checked from there.
qsizetype headerStart(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == QChar(0xFEFF)))
        ++i;
    return i;
}

} // namespace

bool RtfCodec::looksLikeRtf(QStringView text)
{
    return text.mid(headerStart(text)).startsWith(QLatin1String("{\\rtf"));
}

bool RtfCodec::looksLikeRtf(const QByteArray &bytes)
{
    // Only the first 64 bytes are read, with a UTF-8 byte order mark dropped; Latin-1 maps each
    // byte to one character, so any 8-bit file can be checked.
    const QByteArray start = bytes.left(64);
    return looksLikeRtf(QString::fromLatin1(start.startsWith("\xEF\xBB\xBF") ? start.mid(3) : start));
}

RtfReadResult RtfCodec::read(const QString &rtf, QTextDocument *doc, const RtfLimits &limits)
{
    return rtfread::parse(rtf, false, limits, doc, nullptr);
}

RtfReadResult RtfCodec::read(const QByteArray &rtfFile, QTextDocument *doc, const RtfLimits &limits)
{
    // Latin-1 turns each byte into the character of the same value, so no byte is lost before
    // parse sees it.
    const QString text = QString::fromLatin1(rtfFile);
    return rtfread::parse(text, true, limits, doc, nullptr);
}

QString RtfCodec::write(const QTextDocument &doc) { return Writer(doc).write(); }

QString RtfCodec::toPlainText(const QString &text, bool *ok, const RtfLimits &limits)
{
    // Text without an RTF header is returned as it is and counts as read.
    if (!looksLikeRtf(text)) {
        if (ok)
            *ok = true;
        return text;
    }
    QString plain;
    // With no document and an output string, the parse yields plain text only; ok reports the
    // result, and whatever text was gathered is returned even when the parse failed.
    const RtfReadResult r = rtfread::parse(text, false, limits, nullptr, &plain);
    if (ok)
        *ok = r.ok;
    return plain;
}

bool RtfCodec::isSafeLink(const QUrl &url)
{
    // The scheme is compared in lower case, so HTTPS counts too; a relative URL has no scheme and
    // is refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

} // namespace quorvel
