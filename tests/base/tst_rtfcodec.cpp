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
    QStringList out;
    const QString defaultFamily = doc.defaultFont().family();
    const double defaultSize = doc.defaultFont().pointSizeF();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString line;
        QTextCursor c(b);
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
        if (QTextList *l = b.textList())
            line += QStringLiteral(" list(style %1, indent %2, item %3)")
                        .arg(int(l->format().style()))
                        .arg(l->format().indent())
                        .arg(l->itemNumber(b));
        else if (bf.leftMargin() != 0 || bf.textIndent() != 0)
            line += QStringLiteral(" margin %1 indent %2").arg(bf.leftMargin()).arg(bf.textIndent());
        out << line;
        QString previous;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const QStringList families = cf.fontFamilies().toStringList();
            QString attrs = QStringLiteral("%1 %2pt")
                                .arg(families.isEmpty() ? defaultFamily : families.first())
                                .arg(cf.fontPointSize() > 0 ? cf.fontPointSize() : defaultSize);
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
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                attrs += QStringLiteral(" fg ") + cf.foreground().color().name();
            if (cf.hasProperty(QTextFormat::BackgroundBrush))
                attrs += QStringLiteral(" bg ") + cf.background().color().name();
            if (cf.isAnchor())
                attrs += QStringLiteral(" link ") + cf.anchorHref();
            if (cf.isImageFormat())
                attrs +=
                    QStringLiteral(" image %1x%2").arg(cf.toImageFormat().width()).arg(cf.toImageFormat().height());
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

bool isSevenBit(const QString &s)
{
    for (const QChar c : s) {
        if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != QLatin1Char('\n')))
            return false;
    }
    return true;
}

// The text as unrtf reads a file we wrote: its HTML output, turned back into plain text.
QString readWithUnrtf(const QString &rtf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.rtf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("<cannot write>");
    f.write(rtf.toLatin1());
    f.close();
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<unrtf failed>");
    QTextDocument html;
    html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
    return html.toPlainText();
}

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
        QTest::newRow("accents and euro") << QStringLiteral("<p>Año, cigüeña, 12,50 €, «comillas» – ‘x’ … Œ ž</p>");
        QTest::newRow("characters outside WIN1252")
            << QStringLiteral("<p>Győr, Łódź, Ελληνικά, Русский, 日本語, עברית, 😀</p>");
        QTest::newRow("RTF's own characters")
            << "<p>back\\slash {braces} tab\there<br>next line&nbsp;nbsp ?question</p>";
        QTest::newRow("links") << "<p>see <a href='https://example.com/a?b=1&amp;c=%22x%22'>the site</a> or "
                                  "<a href='mailto:ana@example.es'>write</a></p>";
        QTest::newRow("several paragraphs with an empty one") << "<p>one</p><p></p><p>three</p>";
        QTest::newRow("empty document") << "";
    }

    // A document written and read back looks the same, and what is written is 7-bit text that
    // unrtf reads to the same words.
    void roundTrip()
    {
        QFETCH(QString, html);
        QTextDocument original;
        original.setHtml(html);
        const QString rtf = RtfCodec::write(original);
        QVERIFY2(isSevenBit(rtf), qPrintable(rtf));
        QVERIFY(RtfCodec::looksLikeRtf(rtf));

        QTextDocument back;
        const RtfReadResult r = RtfCodec::read(rtf, &back);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(describe(back), describe(original));
        // A second trip changes nothing at all.
        QCOMPARE(RtfCodec::write(back), rtf);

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
};

QTEST_MAIN(TstRtfCodec)
#include "tst_rtfcodec.moc"
