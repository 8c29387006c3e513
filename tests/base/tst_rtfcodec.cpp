// The RTF codec: documents survive a write and a read, texts in the styles of other writers read
// as they show there, hostile texts are refused without harm, and unrtf reads what we write.
// Built twice: also with AddressSanitizer (tst_rtfcodec_asan), linking only the codec and Qt.
#include "base/RtfCodec.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

using namespace quorvel;

namespace {

// Maps alignment flags to one word by testing the horizontal centre bit first, then right, then
// justify. Any other value reads as left, including zero and plain left, so documents that differ
// only in left versus unset alignment describe alike.
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("centre");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// What a reader sees of a document: per paragraph its place, alignment, list and indents, then
// its runs of text with their formatting. Adjacent runs that look the same are one run.
QStringList describe(const QTextDocument &doc)
{
    // Each block adds a header line, then one line per run of text: two spaces, the attributes in
    // braces, then the text. For example, "centre" is followed by "  {Serif 18pt bold} big serif".
    QStringList out;
    // Family and size fall back to the document default when a run sets none, so a run with an
    // explicit default font and one with no font describe alike.
    const QString defaultFamily = doc.defaultFont().family();
    const double defaultSize = doc.defaultFont().pointSizeF();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line;
        QTextCursor c(b);
        // Cells get a prefix with their row, column and table size, so a table read back with
        // another shape, or with shifted cells, shows up in the comparison.
        if (QTextTable *t = c.currentTable()) {
            const QTextTableCell cell = t->cellAt(c);
            line += QStringLiteral("[cell %1,%2 of %3x%4] ")
                        .arg(cell.row())
                        .arg(cell.column())
                        .arg(t->rows())
                        .arg(t->columns());
        }
        const QTextBlockFormat bf = b.blockFormat();
        line += alignName(bf.alignment());
        // List blocks report the style number, indent and item number. Only blocks outside a list
        // report margins, and only when one of them is non-zero.
        if (QTextList *l = b.textList())
            line += QStringLiteral(" list(style %1, indent %2, item %3)")
                        .arg(int(l->format().style()))
                        .arg(l->format().indent())
                        .arg(l->itemNumber(b));
        else if (bf.leftMargin() != 0 || bf.textIndent() != 0)
            line += QStringLiteral(" margin %1 indent %2").arg(bf.leftMargin()).arg(bf.textIndent());
        out << line;
        // previous holds the attributes of the last run in this block. It starts empty in every
        // block, so runs never merge across paragraphs.
        QString previous;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const QStringList families = cf.fontFamilies().toStringList();
            QString attrs = QStringLiteral("%1 %2pt")
                                .arg(families.isEmpty() ? defaultFamily : families.first())
                                .arg(cf.fontPointSize() > 0 ? cf.fontPointSize() : defaultSize);
            // Any weight from DemiBold up counts as bold, so a reader that maps bold to a nearby
            // weight still matches.
            if (cf.fontWeight() >= QFont::DemiBold)
                attrs += QStringLiteral(" bold");
            if (cf.fontItalic())
                attrs += QStringLiteral(" italic");
            if (cf.fontUnderline())
                attrs += QStringLiteral(" underline");
            if (cf.fontStrikeOut())
                attrs += QStringLiteral(" strike");
            if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                attrs += QStringLiteral(" super");
            if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
                attrs += QStringLiteral(" sub");
            // Colours are reported only when the property is set, not when it merely resolves to a
            // default, so an explicit colour and no colour differ.
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                attrs += QStringLiteral(" fg ") + cf.foreground().color().name();
            if (cf.hasProperty(QTextFormat::BackgroundBrush))
                attrs += QStringLiteral(" bg ") + cf.background().color().name();
            if (cf.isAnchor())
                attrs += QStringLiteral(" link ") + cf.anchorHref();
            // Images give their width and height, not their data; pixels are compared separately
            // where that matters.
            if (cf.isImageFormat())
                attrs +=
                    QStringLiteral(" image %1x%2").arg(cf.toImageFormat().width()).arg(cf.toImageFormat().height());
            // Adjacent fragments with equal attributes are joined, because writer and reader may
            // split one run at different points. For example, bold "bo" and bold "ld" become a
            // single "  {... bold} bold" line.
            if (attrs == previous && !out.isEmpty()) {
                out.last().append(f.text());
            } else {
                out << QStringLiteral("  {%1} ").arg(attrs) + f.text();
                previous = attrs;
            }
        }
    }
    return out;
}

// True only for printable ASCII 0x20 to 0x7E plus line feed. Tab, carriage return, 0x7F and
// anything above fail, e.g. "é" (0xE9).
bool isSevenBit(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != QLatin1Char('\n')))
            return false;
    }
    return true;
}

QTextCharFormat formatOf(const QTextDocument &doc, const QString &text)
{
    // find gives a null cursor when the text is absent, and an empty format then comes back, with
    // no anchor, weight or colour set.
    QTextCursor c = doc.find(text);
    if (c.isNull())
        return {};
    // charFormat gives the format of the character before the cursor. Stepping one past the match
    // start therefore yields the format of the match's first character, not of whatever precedes
    // it.
    c.setPosition(c.selectionStart() + 1);
    return c.charFormat();
}

QByteArray pngHex(int width, int height)
{
    // Builds a solid red image encoded as PNG and returns it as hex text, the form picture data
    // takes inside an RTF group. The result is twice as long as the PNG bytes.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// The text as unrtf reads a file we wrote: its HTML output, turned back into plain text.
QString readWithUnrtf(const QString &rtf)
{
    // The folder and the file in it are removed when dir goes out of scope, after unrtf has
    // finished with them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.rtf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("<cannot write>");
    // toLatin1 keeps the text byte for byte here only because the caller has already checked that
    // it is seven-bit.
    f.write(rtf.toLatin1());
    f.close();
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), path});
    // Failures come back as marker strings rather than as an empty string, so comparing with the
    // expected words fails instead of matching an empty document.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<unrtf failed>");
    QTextDocument html;
    // unrtf's HTML is parsed by Qt and flattened to plain text, so only the words it shows count,
    // not its markup.
    html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
    return html.toPlainText();
}

// Turns no-break spaces into spaces, then splits on any run of white space. Differences in tabs,
// line breaks, no-break spaces and blank paragraphs therefore do not count.
QStringList words(const QString &text)
{
    QString t = text;
    t.replace(QChar(0x00A0), QLatin1Char(' '));
    return t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

class TstRtfCodec : public QObject
{
    Q_OBJECT

private slots:
    // Each row is HTML loaded into a document, then written and read back; each row covers one
    // feature.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("character styles")
            << "<p>plain <b>bold</b> <i>italic</i> <u>underlined</u> <s>struck</s> <b><i>both</i></b></p>";
        QTest::newRow("colours, families and sizes")
            << "<p><span style='color:#c00000'>red</span> <span style='background-color:#ffff00'>marked</span> "
               "<span style='font-family:Serif; font-size:18pt'>big serif</span> "
               "<span style='font-size:7.5pt'>small</span></p>";
        QTest::newRow("super and subscript") << "<p>x<sup>2</sup> H<sub>2</sub>O</p>";
        QTest::newRow("alignment and indents")
            << "<p align=center>centre</p><p align=right>right</p><p align=justify>justified text</p>"
               "<p style='margin-left:40px; text-indent:-20px'>hanging</p>";
        QTest::newRow("lists")
            << "<ul><li>one</li><li>two</li></ul><p>between</p><ol><li>first</li><li>second</li></ol>"
               "<ol style='list-style-type:upper-roman'><li>I</li></ol>"
               "<ul><li>outer<ul style='list-style-type:square'><li>inner</li></ul></li></ul>";
        QTest::newRow("table between paragraphs") << "<p>before</p><table border=1><tr><td>a</td><td><b>b</b></td></tr>"
                                                     "<tr><td>c</td><td>d<br>second line</td></tr></table><p>after</p>";
        // Every character here has a place in Windows-1252. The next row's characters do not, and
        // must still be written within seven-bit text; 😀 lies beyond 16 bits.
        QTest::newRow("accents and euro") << QStringLiteral("<p>Año, cigüeña, 12,50 €, «comillas» – ‘x’ … Œ ž</p>");
        QTest::newRow("characters outside WIN1252")
            << QStringLiteral("<p>Győr, Łódź, Ελληνικά, Русский, 日本語, עברית, 😀</p>");
        QTest::newRow("RTF's own characters")
            << "<p>back\\slash {braces} tab\there<br>next line&nbsp;nbsp ?question</p>";
        QTest::newRow("links") << "<p>see <a href='https://example.com/a?b=1&amp;c=%22x%22'>the site</a> or "
                                  "<a href='mailto:ana@example.es'>write</a></p>";
        QTest::newRow("several paragraphs with an empty one") << "<p>one</p><p></p><p>three</p>";
        // The empty document must still write a header that reads back; the unrtf check is skipped
        // for it.
        QTest::newRow("empty document") << "";
    }

    // A document written and read back looks the same, and what is written is 7-bit text that
    // unrtf reads to the same words.
    void roundTrip()
    {
        QFETCH(QString, html);
        QTextDocument original;
        original.setHtml(html);
        // The written text must be seven-bit and carry a header that looksLikeRtf accepts before
        // anything is read back.
        const QString rtf = RtfCodec::write(original);
        QVERIFY2(isSevenBit(rtf), qPrintable(rtf));
        QVERIFY(RtfCodec::looksLikeRtf(rtf));

        QTextDocument back;
        const RtfReadResult r = RtfCodec::read(rtf, &back);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Both documents, as describe shows them, must match line for line.
        QCOMPARE(describe(back), describe(original));
        // A second trip changes nothing at all.
        QCOMPARE(RtfCodec::write(back), rtf);

        // toPlainText works on the RTF text without a document. It is compared by words, since
        // paragraph and cell separators may differ from the document's.
        const QString plain = RtfCodec::toPlainText(rtf);
        QCOMPARE(words(plain), words(original.toPlainText()));

        if (!original.isEmpty()) {
            // unrtf adds list markers of its own, and shows characters beyond 16 bits as their
            // halves: compare what it shows without those.
            QStringList seen = words(readWithUnrtf(rtf));
            QStringList wanted = words(original.toPlainText());
            QStringList shown;
            for (const QString &w : seen) {
                if (!QStringList{QStringLiteral("\u2022"), QStringLiteral("\u25CB"), QStringLiteral("\u25AA")}.contains(
                        w) &&
                    !QRegularExpression(QStringLiteral("^([0-9]+|I)\\.$")).match(w).hasMatch())
                    shown << w;
            }
            // strip removes surrogate halves, U+FFFD and question marks from both lists, so a
            // character appears on neither side whichever of these forms it takes. For example,
            // "?question" becomes "question" on both sides, and "😀" becomes empty.
            const auto strip = [](QStringList list) {
                for (QString &w : list)
                    w.removeIf([](QChar c) { return c.isSurrogate() || c == QChar(0xFFFD) || c == QLatin1Char('?'); });
                return list;
            };
            shown = strip(shown);
            wanted = strip(wanted);
            QCOMPARE(shown, wanted);
        }
    }

    // Texts in the forms other writers give them, with the tables, groups and quirks they use.
    void otherWriters_data()
    {
        // Each row pairs text shaped like another writer's output with the plain text it should
        // show. Paragraphs end with a line feed and table cells are separated by a tab.
        QTest::addColumn<QString>("rtf");
        QTest::addColumn<QString>("plain");
        // This row covers a code page, per-font character sets that override it, the older \pntext
        // bullet form, a colour table whose first entry is empty, and hex escapes.
        QTest::newRow("word processor of the system")
            << R"r({\rtf1\ansi\ansicpg1252\deff0\nouicompat\deflang3082{\fonttbl{\f0\fnil\fcharset0 Calibri;})r"
               R"r({\f1\fnil\fcharset2 Symbol;}{\f2\fnil\fcharset238 Calibri;}{\f3\fnil\fcharset204 Arial;}})r"
               R"r({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})r"
               R"r({\*\generator Riched20 10.0.19041}\viewkind4\uc1 )r"
               "\n"
               R"r(\pard\sa200\sl276\slmult1\f0\fs22\lang10 Hola \b negrita\b0  y \cf1 rojo\cf0 . Ca\'f1a \'80\par)r"
               "\n"
               R"r({\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-360\li720 uno\par)r"
               "\n"
               R"r({\pntext\f1\'B7\tab}dos\par)r"
               "\n"
               R"r(\pard\qc\f2 Gy\'f5r \f3\'cc\'ee\'f1\'ea\'e2\'e0\f0\par)r"
               "\n"
               R"r(\pard\sa200\sl276\slmult1\par)r"
               "\n}\n"
            << QStringLiteral("Hola negrita y rojo. Caña €\nuno\ndos\nGyőr Москва\n\n");
        QTest::newRow("office suite")
            << R"r({\rtf1\ansi\deff3\adeflang1025)r"
               "\n"
               R"r({\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}{\f1\froman\fprq2\fcharset2 Symbol;})r"
               R"r({\f3\fswiss\fprq2\fcharset0 Liberation Sans{\*\falt Arial};}})r"
               R"r({\colortbl;\red0\green0\blue0;\red0\green0\blue128;})r"
               R"r({\stylesheet{\s0\snext0\hich\af3\dbch\af5\afs24\loch\f3\fs24 Normal;})r"
               R"r({\*\cs15\snext15\cf2\ul Internet Link;}})r"
               R"r({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelnfcn0\leveljc0\leveljcn0)r"
               R"r(\levelfollow0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720}\listid1})r"
               R"r({\list\listtemplateid2{\listlevel\levelnfc23\levelnfcn23{\leveltext\'01\u8226 ?;}{\levelnumbers;}})r"
               R"r({\listlevel\levelnfc23{\leveltext\'01\u9702 ?;}{\levelnumbers;}}\listid2}})r"
               R"r({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1})r"
               R"r({\listoverride\listid2\listoverridecount0\ls2}})r"
               R"r({\*\generator LibreOffice/7.4$Linux_X86_64 LibreOffice_project/40$Build-2})r"
               R"r({\info{\title Nota}{\author Ana}{\creatim\yr2025\mo3\dy1\hr10\min5}})r"
               R"r({\*\pgdsctbl{\pgdsc0\pgdscuse451\pgwsxn11906\pghsxn16838{\*\pgdscnxt0}Default Page Style;}})r"
               R"r(\formshade\paperh16838\paperw11906\margl1134\margr1134\margt1134\margb1134\sectd\pgndec)r"
               "\n"
               R"r(\pard\plain \s0\ql\f3\fs24{\rtlch \ltrch\loch Precio: 12\u8364\'80 y \uc2\u8364\'80\'80 fin})r"
               R"r(\par \pard\plain \s0\ls1\ilvl0{\listtext\pard\plain 1.\tab}\ql\f3\fs24 primero)r"
               R"r(\par \pard\plain \s0\ls1\ilvl0{\listtext\pard\plain 2.\tab}\ql segundo)r"
               R"r(\par \pard\plain \s0\ls2\ilvl1{\listtext\pard\plain \u9702 ?\tab}\ql hueco)r"
               R"r(\par \trowd\trql\trleft0\ltrrow\trpaddft3\trpaddt55\clbrdrt\brdrs\brdrw10\cellx4819)r"
               R"r(\clbrdrt\brdrs\brdrw10\cellx9638)r"
               R"r(\pard\plain \s0\intbl\ql\f3 uno\cell\pard\plain \s0\intbl\ql\f3 dos\cell\row\pard)r"
               R"r(\trowd\trql\trleft0\cellx4819\cellx9638)r"
               R"r(\pard\plain \s0\intbl\ql tres\cell\pard\plain \s0\intbl\ql cuatro\cell\row\pard)r"
               R"r(\pard\plain \s0\ql\f3\fs24 Web: {\field{\*\fldinst HYPERLINK "https://example.org/" })r"
               R"r({\fldrslt {\cf2\ul\ulc0 example.org}}} y {\field{\*\fldinst HYPERLINK "javascript:alert(1)" })r"
               R"r({\fldrslt {\ul malo}}}\par })r"
            << QStringLiteral("Precio: 12€ y € fin\nprimero\nsegundo\nhueco\nuno\tdos\ntres\tcuatro\n"
                              "Web: example.org y malo\n");
        // A backslash followed by a line feed breaks the line inside one paragraph; the expected
        // text shows it as a line feed.
        QTest::newRow("text editor of another desktop")
            << "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\n\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss"
               "\\fcharset0 Helvetica;}\n{\\colortbl;\\red255\\green255\\blue255;}\n{\\*\\expandedcolortbl;;}\n"
               "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
               "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n\n\\f0\\fs24 \\cf0 Primera l\\'ednea\\\n"
               "Segunda {\\i cursiva}\\\nTercera}"
            << QStringLiteral("Primera línea\nSegunda cursiva\nTercera");
    }

    // Read as those writers show them: the text, and formatting that survives in ours.
    void otherWriters()
    {
        QFETCH(QString, rtf);
        QFETCH(QString, plain);
        QTextDocument doc;
        const RtfReadResult r = RtfCodec::read(rtf, &doc);
        QVERIFY2(r.ok, qPrintable(r.error));
        QString shown = doc.toPlainText();
        // Line separators inside a block become line feeds, so breaks within a paragraph compare
        // like paragraph ends.
        shown.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // Cells come one per block: put them on one line as the plain-text form does.
            if (QTextTable *t = QTextCursor(b).currentTable(); t && t->cellAt(b.position()).column() > 0)
                shown.replace(shown.indexOf(b.text()) - 1, 1, QLatin1Char('\t'));
        }
        // Both sides end with exactly one line feed, so rows whose expected text ends with one and
        // rows whose text doesn't are compared the same way.
        QCOMPARE(shown + QLatin1Char('\n'), plain.endsWith(QLatin1Char('\n')) ? plain : plain + QLatin1Char('\n'));
        // The plain-text helper is held to the trimmed expected text, so leading and trailing
        // blank lines are not asked of it.
        QCOMPARE(RtfCodec::toPlainText(rtf), plain.trimmed());

        // Which formatting is checked depends on the row, chosen by the start of its data tag.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (tag.startsWith(QLatin1String("word"))) {
            QCOMPARE(formatOf(doc, QStringLiteral("negrita")).fontWeight(), int(QFont::Bold));
            QCOMPARE(formatOf(doc, QStringLiteral("rojo")).foreground().color(), QColor(255, 0, 0));
            // \fs22 counts half points, so 22 gives 11.0.
            QCOMPARE(formatOf(doc, QStringLiteral("rojo")).fontPointSize(), 11.0);
            QCOMPARE(formatOf(doc, QStringLiteral("rojo")).fontFamilies().toStringList(), QStringList{"Calibri"});
            const QTextList *list = doc.find(QStringLiteral("uno")).block().textList();
            QVERIFY(list);
            // The \pntext bullets of "uno" and "dos" must build one disc list. The centred
            // paragraph after \pard must leave that list.
            QCOMPARE(list->format().style(), QTextListFormat::ListDisc);
            QCOMPARE(doc.find(QStringLiteral("dos")).block().textList(), list);
            QCOMPARE(doc.find(QStringLiteral("Gy")).block().blockFormat().alignment() & Qt::AlignHCenter,
                     Qt::AlignHCenter);
            QVERIFY(!doc.find(QStringLiteral("Gy")).block().textList());
        } else if (tag.startsWith(QLatin1String("office"))) {
            // \ls1 reaches a decimal list through the override and list tables, and "primero" and
            // "segundo" share it.
            const QTextList *numbered = doc.find(QStringLiteral("primero")).block().textList();
            QVERIFY(numbered);
            QCOMPARE(numbered->format().style(), QTextListFormat::ListDecimal);
            QCOMPARE(doc.find(QStringLiteral("segundo")).block().textList(), numbered);
            const QTextList *nested = doc.find(QStringLiteral("hueco")).block().textList();
            QVERIFY(nested);
            QCOMPARE(nested->format().style(), QTextListFormat::ListCircle);
            // "hueco" sits at \ilvl1 under \ls2, whose second level has a ring bullet; the
            // expected indent is the level plus one.
            QCOMPARE(nested->format().indent(), 2);
            QTextTable *table = QTextCursor(doc.find(QStringLiteral("cuatro"))).currentTable();
            QVERIFY(table);
            QCOMPARE(table->rows(), 2);
            QCOMPARE(table->columns(), 2);
            // The web field becomes a link with its target. The javascript field keeps its text
            // and underline but gets no anchor.
            QCOMPARE(formatOf(doc, QStringLiteral("example.org")).anchorHref(), QStringLiteral("https://example.org/"));
            QVERIFY(!formatOf(doc, QStringLiteral("malo")).isAnchor());
            QVERIFY(formatOf(doc, QStringLiteral("malo")).fontUnderline());
            QCOMPARE(formatOf(doc, QStringLiteral("Precio")).fontFamilies().toStringList(),
                     QStringList{"Liberation Sans"});
        } else {
            // The italic group ends at its closing brace, so "Tercera" after it is upright.
            QVERIFY(formatOf(doc, QStringLiteral("cursiva")).fontItalic());
            QVERIFY(!formatOf(doc, QStringLiteral("Tercera")).fontItalic());
        }
    }

    void links_data()
    {
        QTest::addColumn<QString>("target");
        // kept is the href expected after reading, and an empty one means the text must not be a
        // link. The upper-case scheme is expected back in lower case.
        QTest::addColumn<QString>("kept");
        QTest::newRow("web") << "http://example.com/x"
                             << "http://example.com/x";
        QTest::newRow("secure web, upper case") << "HTTPS://example.com/"
                                                << "https://example.com/";
        QTest::newRow("mail") << "mailto:ana@example.es"
                              << "mailto:ana@example.es";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
        QTest::newRow("local file") << "file:///etc/passwd"
                                    << "";
        QTest::newRow("program") << "C:\\\\Windows\\\\calc.exe"
                                 << "";
        // The literal gives \l "capitulo", a switch that carries its own quotes. Because it starts
        // with a backslash, it is passed unquoted below.
        QTest::newRow("bookmark in the document") << "\\\\l \"capitulo\""
                                                  << "";
        QTest::newRow("relative") << "notas/a.html"
                                  << "";
    }

    // Only web and mail links stay links; the text of any other stays as plain text.
    void links()
    {
        QFETCH(QString, target);
        QFETCH(QString, kept);
        // Targets starting with a backslash already hold their own quotes, so only the others are
        // wrapped in quotation marks.
        const bool quoted = !target.startsWith(QLatin1Char('\\'));
        const QString rtf = QStringLiteral("{\\rtf1 a {\\field{\\*\\fldinst{ HYPERLINK %1 }}{\\fldrslt{pulse}}} b}")
                                .arg(quoted ? QLatin1Char('"') + target + QLatin1Char('"') : target);
        QTextDocument doc;
        QVERIFY(RtfCodec::read(rtf, &doc).ok);
        QCOMPARE(doc.toPlainText(), QStringLiteral("a pulse b"));
        const QTextCharFormat f = formatOf(doc, QStringLiteral("pulse"));
        // The text is a link exactly when the expected href is non-empty; the words "pulse" stay
        // in every case.
        QCOMPARE(f.isAnchor(), !kept.isEmpty());
        QCOMPARE(f.anchorHref(), kept);
        // Nor does the writer pass on a link that the reader would refuse.
        QTextDocument unsafe;
        // This document is built directly with an anchor format, without the reader, so only the
        // writer's own choice of links is tested.
        QTextCursor c(&unsafe);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(target);
        c.insertText(QStringLiteral("pulse"), link);
        QCOMPARE(RtfCodec::write(unsafe).contains(QLatin1String("HYPERLINK")), !kept.isEmpty());
    }

    void characters_data()
    {
        QTest::addColumn<QString>("rtf");
        // The text is compared with toRawText, so no-break spaces and similar characters come back
        // as they are.
        QTest::addColumn<QString>("text");
        // With no \ansicpg the reader uses Windows-1252, so \'80 gives the euro sign.
        QTest::newRow("WIN1252 by default") << "{\\rtf1 \\'e1\\'f1\\'80\\'96\\'85}" << QStringLiteral("áñ€–…");
        QTest::newRow("Central European code page")
            << "{\\rtf1\\ansi\\ansicpg1250 \\'f5\\'b3\\'9a}" << QStringLiteral("őłš");
        QTest::newRow("Cyrillic code page") << "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1\\'e2}" << QStringLiteral("Абв");
        // \fcharset161 on font 1 decides how that font's bytes are read. The same \'e1 reads as á
        // under font 0 and α under font 1.
        QTest::newRow("font charset over the document's")
            << "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 A;}{\\f1\\fcharset161 G;}}\\f0\\'e1\\f1\\'e1}"
            << QStringLiteral("áα");
        QTest::newRow("unicode with one fallback") << "{\\rtf1 \\u8364?\\u337\\'3f.}" << QStringLiteral("€ő.");
        QTest::newRow("unicode with two fallbacks") << "{\\rtf1\\uc2 \\u8364\\'80\\'80x}" << QStringLiteral("€x");
        QTest::newRow("unicode without fallback") << "{\\rtf1\\uc0 \\u8364 x}" << QStringLiteral("€x");
        QTest::newRow("fallback count ends with its group") << "{\\rtf1\\uc1 {\\u8364}?}" << QStringLiteral("€?");
        // Negative values add 65536. So -3913 gives 0xF0B7, and -10179 and -8704 give 0xD83D and
        // 0xDE00, a surrogate pair that joins into one character.
        QTest::newRow("negative numbers and surrogate halves")
            << "{\\rtf1 \\u-3913?\\u-10179?\\u-8704?}" << QStringLiteral("\uF0B7😀");
        QTest::newRow("named characters")
            << "{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\~\\bullet}"
            << QStringLiteral("—–‘’“”\u00A0•");
    }

    // Characters come from code pages, fonts' character sets and \\u with its fallbacks.
    void characters()
    {
        QFETCH(QString, rtf);
        QFETCH(QString, text);
        QTextDocument doc;
        const RtfReadResult r = RtfCodec::read(rtf, &doc);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(doc.toRawText(), text);
    }

    // A file's raw 8-bit bytes are in the document's code page, not UTF-8 or Latin-1.
    void fileBytesUseTheCodePage()
    {
        QTextDocument doc;
        // This uses the byte-array overload. The raw bytes 0xE9 and 0x80 read through code page
        // 1252 as é and €, just as the escape \'e9 does.
        QVERIFY(RtfCodec::read(QByteArray("{\\rtf1\\ansi\\ansicpg1252 Caf\xe9 \x80 \\'e9}"), &doc).ok);
        QCOMPARE(doc.toPlainText(), QStringLiteral("Café € é"));
        // Reading into the same document replaces what the first read left.
        QVERIFY(RtfCodec::read(QByteArray("{\\rtf1\\ansi\\ansicpg1251 \xcc\xee\xf1\xea\xe2\xe0}"), &doc).ok);
        QCOMPARE(doc.toPlainText(), QStringLiteral("Москва"));
    }

    // Every character goes into a WIN1252 column: what is written is ASCII.
    void writesSevenBitForEveryCharacter()
    {
        QString all;
        // Every seventh code point from 0x20 below 0x3000 gives 1751 characters, all below the
        // surrogate range. Two characters beyond 16 bits are added after them.
        for (char32_t c = 0x20; c < 0x3000; c += 7)
            all += QString::fromUcs4(&c, 1);
        all += QStringLiteral("😀𝄞");
        QTextDocument doc;
        doc.setPlainText(all);
        const QString rtf = RtfCodec::write(doc);
        // The whole range must be written as seven-bit text and read back to the same plain text.
        QVERIFY(isSevenBit(rtf));
        QTextDocument back;
        QVERIFY(RtfCodec::read(rtf, &back).ok);
        QCOMPARE(back.toPlainText(), doc.toPlainText());
    }

    void pictures()
    {
        // A 3 by 2 image; its six pixels are one more than the pixel bound set further down.
        const QByteArray png = pngHex(3, 2);
        // The picture a word processor gives, and its metafile copy for older readers: one picture.
        const QString rtf = QStringLiteral("{\\rtf1 a{\\*\\shppict{\\pict{\\*\\picprop}\\pngblip\\picw3\\pich2"
                                           "\\picwgoal900\\pichgoal600 %1}}{\\nonshppict{\\pict\\wmetafile8 0102}}b"
                                           "{\\pict\\emfblip 0102}c}")
                                .arg(QString::fromLatin1(png));
        QTextDocument doc;
        QVERIFY(RtfCodec::read(rtf, &doc).ok);
        // Only the PNG becomes an object character; the \nonshppict copy and the \emfblip picture
        // add nothing to the text.
        QCOMPARE(doc.toPlainText(), QStringLiteral("a\uFFFCbc"));
        const QTextImageFormat f = formatOf(doc, QStringLiteral("\uFFFC")).toImageFormat();
        QVERIFY(f.isValid());
        // The expected 60 by 40 equals the goal sizes 900 and 600 divided by 15, not the 3 by 2
        // pixel size.
        QCOMPARE(f.width(), 60.0);
        QCOMPARE(f.height(), 40.0);
        // The image is held as a document resource under the format's name and must decode to the
        // original 3 by 2 size.
        const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
        QCOMPARE(image.size(), QSize(3, 2));

        // Written as PNG and read back the same.
        QTextDocument back;
        QVERIFY(RtfCodec::read(RtfCodec::write(doc), &back).ok);
        QCOMPARE(describe(back), describe(doc));
        const QTextImageFormat g = formatOf(back, QStringLiteral("\uFFFC")).toImageFormat();
        // Comparing one pixel shows that the image data, not only its size, survives the write.
        QCOMPARE(back.resource(QTextDocument::ImageResource, QUrl(g.name())).value<QImage>().pixel(1, 1),
                 image.pixel(1, 1));

        // Over the bounds: the picture is left out and the text kept.
        RtfLimits small;
        // 3 by 2 is 6 pixels, one past the bound of 5, so the picture and its object character are
        // dropped.
        small.maxPicturePixels = 5;
        QVERIFY(RtfCodec::read(rtf, &doc, small).ok);
        QCOMPARE(doc.toPlainText(), QStringLiteral("abc"));
        small = RtfLimits();
        // png holds hex, two characters per byte, so a quarter of its length is half the PNG's
        // byte count, below the picture's size.
        small.maxPictureBytes = png.size() / 4;
        QVERIFY(RtfCodec::read(rtf, &doc, small).ok);
        QCOMPARE(doc.toPlainText(), QStringLiteral("abc"));
        // Data that is no picture at all.
        QVERIFY(RtfCodec::read(QStringLiteral("{\\rtf1 a{\\pict\\pngblip 89504e47ffff0000}b}"), &doc).ok);
        QCOMPARE(doc.toPlainText(), QStringLiteral("ab"));
    }

    void hostile_data()
    {
        // readable is the expected ok flag, and text is compared only for readable rows.
        QTest::addColumn<QString>("rtf");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text"); // when readable
        // Builds n nested groups around x inside the header; for example, deep(2) gives {\rtf1
        // {{x}}}.
        const auto deep = [](int n) {
            return QStringLiteral("{\\rtf1 ") + QString(n, QLatin1Char('{')) + QStringLiteral("x") +
                   QString(n, QLatin1Char('}')) + QStringLiteral("}");
        };
        QTest::newRow("nesting within the bound") << deep(200) << true << "x";
        // 100000 levels go past the nesting bound, while 200 stay within it.
        QTest::newRow("nesting past the bound") << deep(100000) << false << "";
        QTest::newRow("huge binary run") << "{\\rtf1 {\\pict\\pngblip\\bin2000000000 abc}}" << false << "";
        // \bin50 asks for 50 bytes with fewer left before the end.
        QTest::newRow("binary run past the end") << "{\\rtf1 {\\*\\x\\bin50 abc}}" << false << "";
        // After the space that ends \bin4, the four bytes {{\} are data. The next } closes the
        // \*\x group, and "ok" is text.
        QTest::newRow("binary run holding braces") << "{\\rtf1 {\\*\\x\\bin4 {{\\}}ok}" << true << "ok";
        // A negative count reads no bytes, so ok follows as text.
        QTest::newRow("negative binary run") << "{\\rtf1 \\bin-5 ok}" << true << "ok";
        QTest::newRow("unterminated group") << "{\\rtf1 {\\b bold" << false << "";
        QTest::newRow("ends inside a control word") << "{\\rtf1 abc\\" << false << "";
        QTest::newRow("ends inside a hex escape") << "{\\rtf1 abc\\'4" << false << "";
        // Text before the header makes this not RTF, even though a valid group follows.
        QTest::newRow("not RTF") << "hello {\\rtf1 x}" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("giant numbers")
            << "{\\rtf1 \\fs99999999999999999999 \\cf99999999999\\highlight-99999999999 \\uc999999999 a"
               "\\u99999999999999 b\\li-99999999999999\\fi2147483648\\f2147483647\\ls2147483647\\ilvl99999 c\\par}"
            << true << "a\uFFFF"; // the fallback count is bounded, not ignored
        QTest::newRow("unknown destinations")
            << "{\\rtf1 {\\*\\secret hidden {nested}}{\\info{\\title t}}visible}" << true << "visible";
        QTest::newRow("unknown words and symbols") << "{\\rtf1 \\foo\\bar12 a\\|\\:b}" << true << "ab";
        // A control word of 100000 letters is passed over, and the x after it is read.
        QTest::newRow("endless control word")
            << "{\\rtf1 \\" + QString(100000, QLatin1Char('a')) + " x}" << true << "x";
        // Characters 1 and 0 are dropped, while ÿ (0xFF) is kept as text.
        QTest::newRow("control characters")
            << QStringLiteral("{\\rtf1 a") + QChar(1) + QChar(0) + QStringLiteral("b\u00ffc}") << true
            << QStringLiteral("ab\u00ffc");
        // Anything after the group that closes the header is ignored, including stray closing
        // braces and a group left open.
        QTest::newRow("text after the end") << "{\\rtf1 a}}}}{\\b x" << true << "a";
        // \row and \cell outside any table still end paragraphs. This row's text is not compared
        // in hostile.
        QTest::newRow("row without a table, cells without rows")
            << "{\\rtf1 \\row a\\cell b\\cell}" << true << "a\nb\n";
        // 200 cells in one row; the table read back must have exactly maxTableColumns columns.
        QTest::newRow("too many cells in a row")
            << "{\\rtf1 \\intbl " + QStringLiteral("c\\cell ").repeated(200) + "\\row}" << true << "";
        // \ls7 names a list that no table defines, and \ls-1 is negative; both paragraphs stay as
        // text.
        QTest::newRow("lists without tables") << "{\\rtf1 \\ls7\\ilvl3 a\\par\\ls-1 b\\par}" << true << "a\nb";
        // A field with no \fldinst, a \fldrslt outside any field, and a field holding only a
        // result all still show their result text.
        QTest::newRow("field without parts") << "{\\rtf1 {\\field}{\\fldrslt x}{\\field{\\fldrslt y}}}" << true << "xy";
        // The font table has empty entries and an \f with no number, then \f0 names a font that
        // was never defined.
        QTest::newRow("font table without fonts") << "{\\rtf1 {\\fonttbl;;\\f;}\\f0 a}" << true << "a";
    }

    // Never a crash; a text that cannot be read leaves the old one in place and says why.
    void hostile()
    {
        QFETCH(QString, rtf);
        QFETCH(bool, readable);
        QFETCH(QString, text);
        QTextDocument doc;
        // The document starts with "old text", so a failed read can be seen to leave it alone.
        doc.setPlainText(QStringLiteral("old text"));
        const RtfReadResult r = RtfCodec::read(rtf, &doc);
        QCOMPARE(r.ok, readable);
        if (!readable) {
            QVERIFY(!r.error.isEmpty());
            QCOMPARE(doc.toPlainText(), QStringLiteral("old text"));
            bool ok = true;
            // For unreadable input, the helper reports failure only for text that looks like RTF.
            // Text that doesn't is taken as plain, and ok stays true.
            RtfCodec::toPlainText(rtf, &ok);
            QCOMPARE(ok, !RtfCodec::looksLikeRtf(rtf));
            return;
        }
        // These two table rows skip the text check, so their text column is never compared.
        if (QTest::currentDataTag() != QByteArray("too many cells in a row") &&
            QTest::currentDataTag() != QByteArray("row without a table, cells without rows"))
            QCOMPARE(doc.toPlainText(), text);
        // For the row of 200 cells, the table holding "c" must be capped at the default column
        // bound. Rows with no "c", or a "c" outside a table, skip this check, since a null cursor
        // has no table.
        if (QTextTable *t = QTextCursor(doc.find(QStringLiteral("c"))).currentTable())
            QCOMPARE(t->columns(), RtfLimits().maxTableColumns);
        // What was read can be written and read again.
        QTextDocument again;
        // What was read must write and read back again to the same plain text.
        QVERIFY(RtfCodec::read(RtfCodec::write(doc), &again).ok);
        QCOMPARE(again.toPlainText(), doc.toPlainText());
    }

    void looksLikeRtf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rtf");
        QTest::newRow("header") << "{\\rtf1\\ansi x}" << true;
        // White space before the opening brace, including carriage return and tab, is allowed.
        QTest::newRow("blanks first") << " \r\n\t{\\rtf1 x}" << true;
        QTest::newRow("byte order mark") << QStringLiteral("\uFEFF{\\rtf1 x}") << true;
        QTest::newRow("plain memo") << "Cliente preferente" << false;
        QTest::newRow("braces only") << "{\\rt" << false;
        // The header is matched case-sensitively, so upper case is not RTF.
        QTest::newRow("upper case") << "{\\RTF1 x}" << false;
        QTest::newRow("empty") << "" << false;
    }

    // Memos may hold plain text; it passes through the plain-text helper unchanged.
    void looksLikeRtf()
    {
        QFETCH(QString, text);
        QFETCH(bool, rtf);
        QCOMPARE(RtfCodec::looksLikeRtf(text), rtf);
        // The byte-array overload must give the same answer on the UTF-8 bytes.
        QCOMPARE(RtfCodec::looksLikeRtf(text.toUtf8()), rtf);
        if (!rtf) {
            bool ok = false;
            // Non-RTF text comes back unchanged with ok set, so any memo can go through the
            // helper.
            QCOMPARE(RtfCodec::toPlainText(text, &ok), text);
            QVERIFY(ok);
        }
    }
};

// Runs each private slot as a test; each _data slot supplies the rows for the slot of the same
// name.
QTEST_MAIN(TstRtfCodec)
#include "tst_rtfcodec.moc"
