// pdf-invoices: 1,000 invoice PDFs, one file each, through the report engine (data read, template
// laid out, pages painted into a PDF) against a plain QPdfWriter program painting the same texts,
// boxes and lines at the same places (prepared beforehand, so it does no work but the drawing).
//
// Usage: bench_pdf_invoices DATABASE
//
// A problem is printed and the exit status is 1: a run that cannot complete fails.
#include "data/fb/Connection.h"
#include "data/fb/Statement.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPaint.h"
#include "reports/TInformes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

using namespace quorvel;
using namespace quorvel::reports;

namespace {

// An upper bound: the query takes the first 1,000 series-A invoices by ID, fewer if the database
// has fewer.
constexpr int kInvoices = 1000;
// Printed beside the ratio of engine to plain time; never checked against it.
constexpr double kTarget = 1.5;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// The plain program: a QPdfWriter and a QPainter drawing the texts, boxes and lines themselves.
void plainPdf(const PageList &pages, const QString &file)
{
    // 1,200 dpi on a 210 × 297 mm page with no margins, so the layout's millimetre positions map
    // straight onto device units.
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    // Millimetres to device units: 1200 / 25.4 ≈ 47.24, so a 10 mm box becomes about 472 units.
    const double k = 1200 / 25.4;
    for (int i = 0; i < pages.pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        for (const Primitive &it : pages.pages[i].items) {
            const QRectF r(it.rect.x() * k, it.rect.y() * k, it.rect.width() * k, it.rect.height() * k);
            if (it.kind == Primitive::Kind::Text) {
                QFont f(it.font.family);
                f.setPointSizeF(it.font.size);
                f.setBold(it.font.bold);
                p.setFont(f);
                p.setPen(it.color);
                // Each already wrapped line is drawn at its own top offset and one line height
                // tall, so this side does no wrapping of its own.
                for (int l = 0; l < it.lines.size(); ++l)
                    p.drawText(QRectF(r.x(), r.y() + it.lineTops[l] * k, r.width(), it.lineHeight * k),
                               Qt::AlignLeft | Qt::AlignTop, it.lines[l]);
            } else if (it.kind == Primitive::Kind::Rect) {
                // A pen width of 0 means no outline and an invalid fill means no brush.
                p.setPen(it.penWidth > 0 ? QPen(it.color, it.penWidth * k) : QPen(Qt::NoPen));
                p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
                p.drawRect(r);
            } else if (it.kind == Primitive::Kind::Line) {
                p.setPen(QPen(it.color, it.penWidth * k));
                // A line runs from its rectangle's top-left to its bottom-right corner, so the
                // rectangle carries the two endpoints.
                p.drawLine(r.topLeft(), r.bottomRight());
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        out() << "usage: bench_pdf_invoices DATABASE\n";
        return 2;
    }
    try {
        fb::ConnectionParams params;
        params.database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        fb::Connection c;
        c.open(params);
        // The report templates are found relative to the executable's folder, not the current
        // directory.
        const QString reports = QCoreApplication::applicationDirPath() + QStringLiteral("/../Data/Reports/");
        TInformes informes(c, reports);
        QList<int> ids;
        fb::Statement st(c,
                         QStringLiteral("SELECT FIRST %1 ID FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A' ORDER BY ID")
                             .arg(kInvoices));
        st.execute();
        while (st.fetch())
            ids << st.value(0).toInt();
        if (ids.isEmpty()) {
            out() << "bench_pdf_invoices: no invoices\n";
            return 1;
        }
        QTemporaryDir dir;
        // The reference's input: the same pages, laid out before its clock starts.
        QList<PageList> prepared;
        // Times reading and layout of every invoice; it is printed as the share of the engine's
        // work and kept out of the plain side's clock.
        QElapsedTimer layoutClock;
        layoutClock.start();
        for (int id : ids) {
            QString error;
            // Any invoice that cannot be laid out ends the run with status 1 and no figures.
            std::optional<PageList> pages = informes.documentPages(id, QStringLiteral("FV"), nullptr, &error);
            if (!pages) {
                out() << "bench_pdf_invoices: " << error << "\n";
                return 1;
            }
            prepared << *pages;
        }
        const double layout = layoutClock.elapsed();
        QElapsedTimer t;
        t.start();
        // One file per invoice in the temporary folder, which is removed when dir goes out of
        // scope.
        for (int i = 0; i < prepared.size(); ++i)
            plainPdf(prepared[i], dir.filePath(QStringLiteral("plain%1.pdf").arg(i)));
        const double plain = t.elapsed();
        t.restart();
        int failures = 0;
        // The engine starts again from each ID, so reading and layout are repeated inside its own
        // timing.
        for (int id : ids) {
            QString error;
            if (!informes.renderDocument(id, QStringLiteral("FV"), dir.filePath(QStringLiteral("inv%1.pdf").arg(id)),
                                         nullptr, &error))
                ++failures;
        }
        const double engine = t.elapsed();
        // Failures are counted without stopping the loop; any at all suppresses the BENCH line and
        // gives status 1.
        if (failures) {
            out() << "bench_pdf_invoices: " << failures << " invoices failed\n";
            return 1;
        }
        // The plain time is floored at 1 ms so a very fast reference cannot divide by zero.
        out() << "BENCH pdf-invoices " << QString::number(engine, 'f', 0)
              << " ms ratio=" << QString::number(engine / std::max(plain, 1.0), 'f', 2) << " target=" << kTarget
              << "\n";
        out() << "  (" << ids.size() << " invoices; plain QPdfWriter " << QString::number(plain, 'f', 0)
              << " ms; of the engine's time, reading and laying out " << QString::number(layout, 'f', 0) << " ms)\n";
    } catch (const fb::DbError &e) {
        out() << "bench_pdf_invoices: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
