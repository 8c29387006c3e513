// rtf-roundtrip: reading a 200 KB RTF note into a document and writing it back, against
// QTextDocument's own HTML round trip of the same text (setHtml, then toHtml).
//
// Usage: bench_rtf_roundtrip [DATABASE]   (the database is not used: the note is made in memory)
//
// Best of nine runs on each side, alternating. A problem is printed and the exit status is 1.
#include "base/RtfCodec.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextStream>
#include <QTextTable>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

using namespace quorvel;

namespace {

// The sizing loop stops once the written RTF reaches this many QString characters, which are
// UTF-16 units and not bytes, so accented text makes the file bigger on disk.
constexpr qsizetype kNoteBytes = 200 * 1024;
constexpr int kRuns = 9;
// Only printed on the BENCH line; nothing here compares the ratio with it or changes the exit
// status.
constexpr double kTarget = 2;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// One section of a customer's notes as people write them: paragraphs with bold and coloured
// words, accented Spanish, amounts in euros, a list and a small table.
void addSection(QTextCursor &c, int n)
{
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(QColor(192, 0, 0));
    QTextCharFormat italic;
    italic.setFontItalic(true);
    QTextBlockFormat para;
    // Each section opens a block with a default format, so list or table formatting from the
    // section before does not carry into it.
    c.insertBlock(para);
    c.insertText(QStringLiteral("Visita %1: ").arg(n), bold);
    c.insertText(QStringLiteral("el cliente pidió presupuesto para la reforma del almacén de Logroño; "
                                "se acordó un descuento del 5 % sobre "),
                 plain);
    c.insertText(QStringLiteral("1.250,00 €"), red);
    c.insertText(QStringLiteral(" y el pago a 30 días. Próxima llamada en "), plain);
    c.insertText(QStringLiteral("señal de compromiso"), italic);
    c.insertText(QStringLiteral(". Contacto: Íñigo Peña, teléfono 941 000 000."), plain);
    QTextListFormat lf;
    // Odd sections get bullet lists and even ones numbered lists: n = 3 gives a disc, n = 4 gives
    // decimal, so both list styles are written.
    lf.setStyle(n % 2 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
    c.insertBlock(para);
    c.createList(lf);
    c.insertText(QStringLiteral("Revisar el pedido pendiente nº %1").arg(n * 7), plain);
    // A block inserted without a format stays in the current list, so the second item joins the
    // first.
    c.insertBlock();
    c.insertText(QStringLiteral("Enviar catálogo de productos «Otoño»"), plain);
    c.insertBlock(para);
    // The new block is taken out of the list so the text after it is a plain paragraph; void()
    // gives both branches of the conditional the same type.
    c.currentList() ? c.currentList()->remove(c.block()) : void();
    c.setBlockFormat(para);
    // Every fourth section (n = 4, 8, 12 …) also gets a 3×3 table.
    if (n % 4 == 0) {
        QTextTable *t = c.insertTable(3, 3);
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 3; ++col)
                t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("Línea %1.%2").arg(r).arg(col));
        }
        // lastPosition is the last position inside the table; one past it is the block after the
        // table, so the next section goes after it and not into its last cell.
        c.setPosition(t->lastPosition() + 1);
    }
}

// Nanoseconds to milliseconds: 1,500,000 ns gives 1.5 ms.
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    // Without a display the offscreen platform lets the application start; a platform the user
    // already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        QTextDocument note;
        QTextCursor c(&note);
        QString rtf;
        // The RTF is written again only every 20 sections to keep sizing cheap, so the note grows
        // 20 sections at a time and ends up past the size.
        for (int n = 1; rtf.size() < kNoteBytes; ++n) {
            addSection(c, n);
            if (n % 20 == 0)
                rtf = RtfCodec::write(note);
        }
        rtf = RtfCodec::write(note);
        const QString html = note.toHtml();

        double best = std::numeric_limits<double>::max();
        double bestReference = std::numeric_limits<double>::max();
        // Each run times our side and then the HTML side, keeping the minimum of each, so a slow
        // moment of the machine weighs on both.
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            QTextDocument ours;
            const RtfReadResult r = RtfCodec::read(rtf, &ours);
            const QString written = RtfCodec::write(ours);
            // The time is taken before the checks, so only reading and writing are measured.
            best = std::min(best, msSince(t));
            if (!r.ok)
                throw std::runtime_error(("the note cannot be read: " + r.error).toStdString());
            // The round trip must keep the plain text exactly and give at least half as much RTF
            // as was read.
            if (ours.toPlainText() != note.toPlainText() || written.size() < rtf.size() / 2)
                throw std::runtime_error("the note read back is not the note written");

            t.restart();
            QTextDocument reference;
            reference.setHtml(html);
            const QString back = reference.toHtml();
            bestReference = std::min(bestReference, msSince(t));
            if (back.isEmpty())
                throw std::runtime_error("the HTML round trip gave nothing");
        }
        out() << "# rtf-roundtrip: " << rtf.size() << " bytes of RTF, " << html.size() << " of HTML; ours "
              << QString::number(best, 'f', 1) << " ms, HTML " << QString::number(bestReference, 'f', 1) << " ms\n";
        out() << "BENCH rtf-roundtrip " << QString::number(best, 'f', 1)
              << " ms ratio=" << QString::number(best / std::max(bestReference, 0.001), 'f', 2) << " target=" << kTarget
              << '\n';
        out().flush();
    } catch (const std::exception &e) {
        out() << "bench_rtf_roundtrip: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
