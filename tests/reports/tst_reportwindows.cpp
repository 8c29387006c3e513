// The preview and the designer as real windows (offscreen): navigation, find, lazy drawing and
// PDF export in the preview; picking, dragging and resizing with the mouse, inserting fields and
// saving in the designer. Pictures of both are left in the build folder to look at.
#include "data/fb/Statement.h"
#include "reports/ReportDesigner.h"
#include "reports/ReportPreview.h"
#include "reports/TInformes.h"
#include "support/TestDb.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::reports;

// m_reports belongs to the test object, so every test shares one folder; init copies the templates
// into it before each test, and QFile::copy leaves alone any file already there, so a template the
// designer saved is what later tests find.
class TstReportWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Built on m_db's connection, so cleanup resets it before the database.
    std::unique_ptr<TInformes> m_informes;
    QTemporaryDir m_reports;

    // A demo invoice stretched to 80 lines (three pages).
    int longInvoice()
    {
        fb::Connection &c = m_db->connection();
        // Uses the lowest series-A invoice ID. A NULL result (no such invoice) would become 0
        // through toInt().
        const int id =
            fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'")).toInt();
        // Adds 80 one-unit lines with IDs 8800000 to 8800079 and ORDEN 100 to 179. Their
        // descriptions run from "Línea añadida 1" to "Línea añadida 80", and the preview test
        // searches for the last of these.
        for (int i = 0; i < 80; ++i)
            fb::execute(
                c,
                QStringLiteral("INSERT INTO LIN_VEN (ID, ORIGEN, ORDEN, ARTICULO, DESCRIPCION, UNIDADES, PVP, IVA, "
                               "TOTAL) VALUES (?, ?, ?, 'X', ?, 1, 1, 21, 1)"),
                {8800000 + i, id, 100 + i, QStringLiteral("Línea añadida %1").arg(i + 1)});
        return id;
    }

private slots:
    // QtTest runs this before each test function, so each test gets its own TestDb and a TInformes
    // bound to it.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        // The .qrt templates come from the build folder. Only the copies in m_reports are opened
        // and saved.
        QDir src(QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports"));
        for (const QString &f : src.entryList({QStringLiteral("*.qrt")}, QDir::Files))
            QFile::copy(src.filePath(f), m_reports.filePath(f));
        m_informes = std::make_unique<TInformes>(m_db->connection(), m_reports.path());
    }

    void cleanup()
    {
        // The order matters: m_informes holds a reference to m_db's connection, so it goes first.
        m_informes.reset();
        m_db.reset();
    }

    void preview()
    {
        const int id = longInvoice();
        QString error;
        // Asks for the "FV" document with the stretched invoice's ID. On failure the result is
        // empty and error holds the reason.
        std::optional<PageList> pages = m_informes->documentPages(id, QStringLiteral("FV"), nullptr, &error);
        QVERIFY2(pages, qPrintable(error));
        ReportPreview w(*pages, QStringLiteral("Factura"));
        w.resize(900, 1100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.pageCount(), 3);
        // Waiting for exposure lets the first paint happen. Of the three pages, only the visible
        // one has been drawn.
        QCOMPARE(w.view()->renderedPages(), 1); // only what was shown was drawn
        QVERIFY(w.find(QStringLiteral("Línea añadida 80")));
        QCOMPARE(w.currentPage(), 2);
        // The first search finds "Página" on the current page, so the page stays 2. The next
        // search continues past that match and wraps round to page 0.
        QVERIFY(w.find(QStringLiteral("Página")) && w.currentPage() == 2);
        QVERIFY(w.find(QStringLiteral("Página")));
        QCOMPARE(w.currentPage(), 0); // wrapped round
        QVERIFY(!w.find(QStringLiteral("no such text anywhere")));
        w.goToPage(1);
        QCOMPARE(w.currentPage(), 1);
        // Out-of-range pages are clamped to the last one: 9 becomes 2.
        w.goToPage(9);
        QCOMPARE(w.currentPage(), 2);
        const QString pdf = m_reports.filePath(QStringLiteral("export.pdf"));
        QVERIFY(w.exportPdf(pdf, &error));
        // The file must be over 1000 bytes, a rough check that pages were written and not just an
        // empty file.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        // Printing honours the range asked for, and a printer that cannot start says so.
        const auto printedPages = [](const QString &file) {
            QProcess info;
            info.start(QStringLiteral("pdfinfo"), {file});
            info.waitForFinished();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        // from and to are QPrinter's 1-based page numbers. With three pages, range 2–3 gives 2
        // pages and 3–9 gives only page 3. CurrentPage gives 1 page, page index 2 after
        // goToPage(9).
        const struct
        {
            QPrinter::PrintRange range;
            int from, to, pages;
        } ranges[] = {{QPrinter::AllPages, 0, 0, 3}, {QPrinter::PageRange, 2, 3, 2}, {QPrinter::PageRange, 3, 9, 1},
                      {QPrinter::CurrentPage, 0, 0, 1}};
        for (const auto &r : ranges) {
            // A new printer for each row, so no range carries over from the previous row.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            const QString file = m_reports.filePath(QStringLiteral("printed.pdf"));
            // Removing the old output means a print that writes nothing cannot pass on the last
            // row's file.
            QFile::remove(file);
            printer.setOutputFileName(file);
            printer.setPrintRange(r.range);
            // A from of 0 marks rows that set no page range.
            if (r.from > 0)
                printer.setFromTo(r.from, r.to);
            QVERIFY2(w.printTo(printer, &error), qPrintable(error));
            QCOMPARE(printedPages(file), r.pages);
        }
        QPrinter broken(QPrinter::HighResolution);
        broken.setOutputFormat(QPrinter::PdfFormat);
        // The folder does not exist, so the PDF cannot start.
        broken.setOutputFileName(m_reports.filePath(QStringLiteral("no/such/folder/printed.pdf")));
        // Cleared first, so a non-empty error can only have come from this printTo.
        error.clear();
        QVERIFY(!w.printTo(broken, &error));
        QVERIFY(!error.isEmpty());
        w.goToPage(0);
        w.setZoom(0.75);
        // Lets the page change and zoom repaint before the picture is grabbed.
        QApplication::processEvents();
        QVERIFY(w.grab().save(QStringLiteral(QUORVEL_BINARY_DIR "/tests/preview_fv1.png")));
    }

    void designer()
    {
        // The designer's sample: the first invoices of the demo, as the list window asks for.
        m_informes->beginRequest();
        // Loads the data sets named frxDBEmp and frxDBFac after beginRequest. These are the names
        // the field list shows.
        m_informes->reload(QStringLiteral("frxDBEmp"), QStringLiteral("SELECT * FROM EMPRESA"));
        m_informes->reload(QStringLiteral("frxDBFac"), TInformes::sampleSql(550, QStringLiteral("VFACTURAS")));
        // This is the copy in the temporary folder, so save overwrites the copy, not the build's
        // template.
        const QString file = m_reports.filePath(QStringLiteral("fv1.qrt"));
        ReportDesigner d(file, *m_informes);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.fieldList()->findItems(QStringLiteral("frxDBFac.NUMDOCU"), Qt::MatchExactly).size() == 1);
        // EMPRESA is loaded with SELECT *, yet its PASS column must not be offered as a field.
        QVERIFY(d.fieldList()->findItems(QStringLiteral("frxDBEmp.PASS"), Qt::MatchExactly).isEmpty());
        QVERIFY(!d.pages().pages.isEmpty());

        // Pick the total with the mouse and drag it 10 mm to the left and 5 mm down.
        ReportObject *total = d.report().findObject(QStringLiteral("Total"));
        QVERIFY(total);
        const QRectF before = total->rect;
        QRectF onPage;
        // Finds where Total was drawn on page 0. The mouse is aimed at this drawn rectangle, not
        // at the object's own rect.
        for (const Primitive &p : d.pages().pages[0].items)
            if (p.objectName == QLatin1String("Total"))
                onPage = p.rect;
        QVERIFY(!onPage.isNull());
        const double k = d.view()->pixelsPerMm();
        // Converts page millimetres to view pixels with a 10 px margin. With k = 4, the point (20,
        // 30) mm becomes (90, 130) px.
        auto toView = [k](const QPointF &mm) { return QPoint(qRound(10 + mm.x() * k), qRound(10 + mm.y() * k)); };
        // Aims 5 mm left of the centre, so the press lands inside the object rather than on a
        // grip.
        const QPoint start = toView(onPage.center() - QPointF(5, 0));
        QTest::mousePress(d.view(), Qt::LeftButton, {}, start);
        QCOMPARE(d.selectedObject(), QStringLiteral("Total"));
        QTest::mouseMove(d.view(), start + QPoint(qRound(-10 * k), qRound(5 * k)));
        // Each offset is rounded to whole pixels. The check below still expects an exact (-10, 5)
        // mm shift of the top-left corner.
        QTest::mouseRelease(d.view(), Qt::LeftButton, {}, start + QPoint(qRound(-10 * k), qRound(5 * k)));
        total = d.report().findObject(QStringLiteral("Total"));
        QCOMPARE(total->rect.topLeft(), before.topLeft() + QPointF(-10, 5));
        // Resize by its corner grip.
        QRectF moved;
        // Looks again at the drawn rectangle after the move, since the corner grip has moved with
        // the object.
        for (const Primitive &p : d.pages().pages[0].items)
            if (p.objectName == QLatin1String("Total"))
                moved = p.rect;
        const QPoint grip = toView(moved.bottomRight());
        QTest::mousePress(d.view(), Qt::LeftButton, {}, grip);
        // No mouseMove before the release: the release point alone must set the new size, 4 mm
        // wider and 2 mm taller.
        QTest::mouseRelease(d.view(), Qt::LeftButton, {}, grip + QPoint(qRound(4 * k), qRound(2 * k)));
        total = d.report().findObject(QStringLiteral("Total"));
        // Compares with the size before the drag. This proves the move kept the size and the
        // resize added exactly 4 × 2 mm.
        QCOMPARE(total->rect.size(), before.size() + QSizeF(4, 2));

        // A field from the list lands on the band of the selected object and shows on the page.
        d.insertField(QStringLiteral("frxDBFac.AGENTE"));
        QCOMPARE(d.selectedObject(), QStringLiteral("Campo1"));
        QApplication::processEvents();
        QVERIFY(d.grab().save(QStringLiteral(QUORVEL_BINARY_DIR "/tests/designer_fv1.png")));

        QString error;
        QVERIFY2(d.save(&error), qPrintable(error));
        // The template is read back from disk, so the checks below test the file rather than the
        // designer's memory.
        const ReportTemplate saved = loadTemplate(file);
        ReportTemplate copy = saved;
        QCOMPARE(copy.findObject(QStringLiteral("Total"))->rect, total->rect);
        QCOMPARE(copy.findObject(QStringLiteral("Campo1"))->text, QStringLiteral("[frxDBFac.AGENTE]"));
        // A successful save clears the modified flag.
        QVERIFY(!d.isModified());
    }
};

QTEST_MAIN(TstReportWindows)
#include "tst_reportwindows.moc"
