// The period dialog and the treasury window over the demo company: the period list fills the
// dates, the 347 page shows what the return declares and the VAT page the quarter's boxes.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
#include "reports/TInformes.h"
#include "support/CliRun.h"
#include "support/FileDialogAnswer.h"
#include "support/XlsxRead.h"
#include "tax/Modelo347File.h"
#include "tax/VatBooks.h"
#include "data/fb/Statement.h"
#include "reports/ReportFormat.h"
#include "tax/Modelo303.h"
#include "tax/Modelo347.h"
#include "windows/TFFechas.h"
#include "windows/TFTesoreria.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QPieSeries>

using namespace quorvel;

namespace {

// Builds the expected text the way the window does: cents go to a Decimal with two places, then
// through formatMoney. For example, 12345 becomes 123.45 before formatting.
QString money(qint64 cents) { return reports::formatMoney(Decimal(static_cast<long long>(cents)).dividedBy(100, 2)); }

// A missing item gives an empty string, so a comparison fails cleanly instead of dereferencing
// null.
QString cell(QTableWidget *t, int row, int col)
{
    const QTableWidgetItem *item = t->item(row, col);
    return item ? item->text() : QString();
}

} // namespace

class TstTreasuryWindows : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    // The latest year with sales, set once in initTestCase and used by every test.
    int m_year = 0;
    // Kept for the whole case because the windows print through it.
    std::unique_ptr<TInformes> m_informes;
    // Every preview the handler receives is appended here. The printing test clears the list
    // before each print and reads the last entry.
    QList<reports::PageList> m_previews;

    // Joins every page of the latest preview, one newline after each. It is empty when nothing was
    // previewed.
    QString previewText() const
    {
        QString text;
        if (!m_previews.isEmpty())
            for (int p = 0; p < m_previews.last().pages.size(); ++p)
                text += m_previews.last().pageText(p) + QLatin1Char('\n');
        return text;
    }
    // The document number of the month's first journal line, ordered by date and then IG. The
    // print test uses it to see that a month's lines are in the report.
    QString firstNumber(int month)
    {
        return fb::queryValue(m_fx.datos->db(),
                              QStringLiteral("SELECT FIRST 1 NUMDOCU FROM VDIARIO WHERE ANIO = ? AND MES = ? ORDER BY FECHA, IG"),
                              {m_year, month})
            .toString();
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        QVERIFY(m_fx.open());
        // Registered before any test looks the window up by name.
        registerTFTesoreria();
        m_year = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT EXTRACT(YEAR FROM MAX(FECHA)) FROM VENTAS")).toInt();
        // With no sales, MAX(FECHA) is null and the year reads as 0. This check stops the case
        // there.
        QVERIFY(m_year > 2000);
        m_informes = std::make_unique<TInformes>(m_fx.datos->db(), QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Reports/"));
        // Previews are recorded instead of shown. cleanupTestCase removes the handler by passing
        // an empty function.
        TInformes::setPreviewHandler([this](const reports::PageList &pages, const QString &,
                                            std::function<reports::PageList()>) { m_previews << pages; });
    }
    void cleanupTestCase()
    {
        TInformes::setPreviewHandler({});
        m_informes.reset();
        m_fx.close();
    }

    void periodDialogFillsTheDates()
    {
        // With false the dialog has no task-state panel, which stays hidden. The next test passes
        // true.
        TFFechas dlg(nullptr, false);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QDate today = QDate::currentDate();
        // at creation: today, both dates open, no task states
        QCOMPARE(dlg.periodo(), 1);
        QCOMPARE(dlg.desde(), today);
        QCOMPARE(dlg.hasta(), today);
        QVERIFY(dlg.fDesde()->isEnabled());
        QVERIFY(dlg.pTareas()->isHidden());
        QCOMPARE(dlg.cbFechas()->itemText(0), QStringLiteral("Todas las fechas"));

        struct Case { int entry; QDate from, to; };
        // dayOfWeek runs from 1 for Monday, so a Thursday (4) steps back 3 days to its Monday. The
        // week entry ends six days later.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        // Taken from the first of this month, so in January the previous month is December of the
        // year before.
        const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QList<Case> cases = {
            {2, monday, monday.addDays(6)},
            {3, QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), today.daysInMonth())},
            {4, lastMonth, QDate(lastMonth.year(), lastMonth.month(), lastMonth.daysInMonth())},
            {5, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)},
        };
        // Each of entries 2 to 5 must set both dates to its range as soon as it is chosen.
        for (const Case &c : cases) {
            dlg.cbFechas()->setCurrentIndex(c.entry);
            QCOMPARE(dlg.desde(), c.from);
            QCOMPARE(dlg.hasta(), c.to);
        }
        // between dates keeps what the user set; all dates closes both fields
        dlg.fDesde()->setDate(QDate(2025, 2, 3));
        // Entry 6 (between dates) keeps the "from" date just typed and leaves "to" editable. Entry
        // 0 disables both fields.
        dlg.cbFechas()->setCurrentIndex(6);
        QCOMPARE(dlg.desde(), QDate(2025, 2, 3));
        QVERIFY(dlg.fHasta()->isEnabled());
        dlg.cbFechas()->setCurrentIndex(0);
        QVERIFY(!dlg.fDesde()->isEnabled());
        QVERIFY(!dlg.fHasta()->isEnabled());
        EditFixture::grab(&dlg, QStringLiteral("tffechas"));
    }

    void periodDialogForTasksAsksTheState()
    {
        TFFechas dlg(nullptr, true);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.pTareas()->isVisible());
        QCOMPARE(dlg.activos(), 0);
        QCOMPARE(dlg.cbActivos()->itemText(2), QStringLiteral("Todos"));
        // The task dialog starts with state 0, and choosing entry 2 makes activos() return 2.
        dlg.cbActivos()->setCurrentIndex(2);
        QCOMPARE(dlg.activos(), 2);
    }

    void treasuryWindowIsRegisteredAsAModalDialog()
    {
        QVERIFY(isModuleWindowRegistered(QStringLiteral("TFTesoreria")));
        // The window must open as a fresh modal dialog, not as a reused window.
        QCOMPARE(moduleWindowKind(QStringLiteral("TFTesoreria")), OpenKind::DialogFresh);
    }

    // The journal page's month table and lines add up to the same as the view, per month of the
    // chosen quarter, for income/expenses and for collections/payments.
    void journalPageSumsTheMonths()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.pages()->currentIndex(), 0);
        w.setYear(m_year);
        const QStringList views = {QStringLiteral("VDIARIO"), QStringLiteral("VTESORERIA")};
        for (int view = 0; view < views.size(); ++view) {
            // Button 0 of the view group shows VDIARIO and button 1 shows VTESORERIA, in the same
            // order as `views`.
            w.vistas()->button(view)->click();
            w.cbTrimestre()->setCurrentIndex(2); // second quarter: April to June
            // actualizaControles is called after changing the quarter so the tables reload before
            // they are read.
            w.actualizaControles();
            QTableWidget *months = w.gridMeses();
            QCOMPARE(months->rowCount(), 3 + 1); // the months and the totals
            qint64 debeYear = 0;
            for (int m = 4; m <= 6; ++m) {
                const QVariant debe = fb::queryValue(m_fx.datos->db(),
                                                     QStringLiteral("SELECT SUM(DEBE) FROM %1 WHERE ANIO = ? AND MES = ?")
                                                         .arg(views[view]),
                                                     {m_year, m});
                // The sum comes back as a double, and rounding after multiplying avoids
                // truncation. For example, 10.1 × 100 gives 1009.999… and qRound64 makes it 1010.
                const qint64 cents = qRound64(debe.toDouble() * 100);
                debeYear += cents;
                // April is row 0, so month m sits in row m - 4. The totals row is row 3.
                QCOMPARE(cell(months, m - 4, 0), reports::monthName(m));
                QCOMPARE(cell(months, m - 4, 1), money(cents));
            }
            QCOMPARE(cell(months, 3, 1), money(debeYear));
            const int lines = fb::queryValue(m_fx.datos->db(),
                                             QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANIO = ? AND MES BETWEEN 4 AND 6")
                                                 .arg(views[view]),
                                             {m_year})
                                  .toInt();
            // The journal grid has one row per line plus a closing row, whose column 3 holds the
            // quarter's debit total.
            QCOMPARE(w.gridDiario()->rowCount(), lines + 1);
            QCOMPARE(cell(w.gridDiario(), lines, 3), money(debeYear));
        }
        // Index 0 of the quarter box is the whole year.
        w.cbTrimestre()->setCurrentIndex(0); // the whole year lists its twelve months
        w.actualizaControles();
        QCOMPARE(w.gridMeses()->rowCount(), 12 + 1);
        EditFixture::grab(&w, QStringLiteral("tftesoreria-diario"));
    }

    // The chart draws the month table: bars and lines of both sides per month of the quarter,
    // a pie of one side's months; the month filter narrows the lines to the month table's row
    // and is let go when the period changes.
    void journalChartAndMonthFilter()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setYear(m_year);
        w.vistas()->button(0)->click();
        w.cbTrimestre()->setCurrentIndex(2); // April to June
        w.actualizaControles();
        QList<qint64> debe, haber;
        for (int m = 4; m <= 6; ++m) {
            // COALESCE makes a month without lines count as 0 rather than null.
            const QVariantList sums = {
                fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT COALESCE(SUM(DEBE), 0) FROM VDIARIO WHERE ANIO = ? AND MES = ?"), {m_year, m}),
                fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT COALESCE(SUM(HABER), 0) FROM VDIARIO WHERE ANIO = ? AND MES = ?"), {m_year, m})};
            debe << qRound64(sums[0].toDouble() * 100);
            haber << qRound64(sums[1].toDouble() * 100);
        }
        auto cents = [](qreal v) { return qRound64(v * 100); };

        // bars at start, titled by the view
        QCOMPARE(w.graficos()->checkedId(), 0);
        QCOMPARE(w.grafico()->title(), txt(555));
        QCOMPARE(w.grafico()->series().size(), 1);
        auto *bars = qobject_cast<QBarSeries *>(w.grafico()->series().first());
        QVERIFY(bars);
        // Two bar sets, labelled txt(568) and txt(569). Value i of each set belongs to month 4 +
        // i.
        QCOMPARE(bars->count(), 2);
        QCOMPARE(bars->barSets()[0]->label(), txt(568));
        QCOMPARE(bars->barSets()[1]->label(), txt(569));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cents(bars->barSets()[0]->at(i)), debe[i]);
            QCOMPARE(cents(bars->barSets()[1]->at(i)), haber[i]);
        }
        EditFixture::grab(&w, QStringLiteral("tftesoreria-barras"));

        // Button 1 draws lines as well: two series, the second named txt(569) with one point per
        // month.
        w.graficos()->button(1)->click();
        QCOMPARE(w.grafico()->series().size(), 2);
        auto *line = qobject_cast<QLineSeries *>(w.grafico()->series()[1]);
        QVERIFY(line);
        QCOMPARE(line->name(), txt(569));
        QCOMPARE(line->count(), 3);
        QCOMPARE(cents(line->at(2).y()), haber[2]);

        // The pie takes its title from the side it draws and has one slice per month, labelled by
        // month name.
        w.graficos()->button(3)->click(); // the expenses pie
        QCOMPARE(w.grafico()->title(), txt(569));
        auto *pie = qobject_cast<QPieSeries *>(w.grafico()->series().first());
        QVERIFY(pie);
        QCOMPARE(pie->count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(pie->slices()[i]->label(), reports::monthName(4 + i));
            QCOMPARE(cents(pie->slices()[i]->value()), haber[i]);
        }
        EditFixture::grab(&w, QStringLiteral("tftesoreria-tarta"));

        // the filter lists May alone, and the lines follow the month table's row
        QCOMPARE(w.mesesLista(), QStringLiteral("4,5,6"));
        // Row 1 of the month table is May. With the filter on, the journal shows only May's lines
        // plus the total row, whose column 3 is May's debit.
        w.gridMeses()->setCurrentCell(1, 0);
        w.btFilter()->click();
        const int may = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT COUNT(*) FROM VDIARIO WHERE ANIO = ? AND MES = 5"), {m_year}).toInt();
        QVERIFY2(may > 0, "the demo year has no May lines");
        QCOMPARE(w.gridDiario()->rowCount(), may + 1);
        QCOMPARE(cell(w.gridDiario(), may, 3), money(debe[1]));
        // While the filter is on, moving the month table's current row re-filters the journal to
        // that month.
        w.gridMeses()->setCurrentCell(2, 0);
        const int june = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT COUNT(*) FROM VDIARIO WHERE ANIO = ? AND MES = 6"), {m_year}).toInt();
        QCOMPARE(w.gridDiario()->rowCount(), june + 1);
        w.btFilter()->click(); // released: the quarter again
        const int quarter = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT COUNT(*) FROM VDIARIO WHERE ANIO = ? AND MES BETWEEN 4 AND 6"), {m_year}).toInt();
        QCOMPARE(w.gridDiario()->rowCount(), quarter + 1);
        // The filter is turned on again, and changing the period must release it and list all
        // twelve months.
        w.btFilter()->click();
        w.cbTrimestre()->setCurrentIndex(0);
        w.actualizaControles();
        QVERIFY(!w.btFilter()->isChecked());
        QCOMPARE(w.mesesLista(), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));
    }

    // Every declared party of the demo year is one row with the return's figures, money as the
    // user reads it; the parties that cannot be declared are the warnings.
    void page347ShowsTheReturn()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The 347 page is selected before the year is set.
        w.pages()->setCurrentIndex(1);
        w.setYear(m_year);
        QCOMPARE(w.year(), m_year);
        const Modelo347Result r = modelo347(m_fx.datos->db(), m_year);
        QVERIFY2(!r.declared.isEmpty(), "the demo year declares no party");
        QTableWidget *g = w.grid347();
        QCOMPARE(g->rowCount(), r.declared.size());
        for (int i = 0; i < r.declared.size(); ++i) {
            // Column 0 holds the NIF, 1 the name, 2 the key letter, 4 to 7 the four quarters, and
            // 8 the yearly total with " €".
            const Party347 &p = r.declared[i];
            QCOMPARE(cell(g, i, 0), p.nif);
            QCOMPARE(cell(g, i, 1), p.name);
            QCOMPARE(cell(g, i, 2), QString(QLatin1Char(p.key)));
            for (int q = 0; q < 4; ++q)
                QCOMPARE(cell(g, i, 4 + q), money(p.quarterCents[q]));
            QCOMPARE(cell(g, i, 8), money(p.cents));
            QVERIFY(cell(g, i, 8).endsWith(QStringLiteral(" €")));
        }
        // The warnings list has one entry per party that cannot be declared, in the same order,
        // each worded by notDeclarableWarning.
        QCOMPARE(w.warnings347()->count(), r.notDeclarable.size());
        for (int i = 0; i < r.notDeclarable.size(); ++i)
            QCOMPARE(w.warnings347()->item(i)->text(), notDeclarableWarning(r.notDeclarable[i]));
        QCOMPARE(w.grid347()->horizontalHeaderItem(0)->text(), QStringLiteral("CIF/NIF"));
        EditFixture::grab(&w, QStringLiteral("tftesoreria-347"));

        // a year without documents empties the page
        w.setYear(2010);
        QCOMPARE(g->rowCount(), 0);
    }

    // Each quarter's boxes are Modelo303's figures; a double click lists the box's documents.
    void vatPageShowsTheQuarterBoxes()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setYear(m_year);
        w.pages()->setCurrentIndex(2);
        bool drilled = false;
        // For each quarter, the grid has one row per box, with the box name and its amount as
        // Modelo303 computes them.
        for (int quarter = 1; quarter <= 4; ++quarter) {
            w.setQuarter(quarter);
            const Modelo303Result r = modelo303(m_fx.datos->db(), m_year, quarter);
            QTableWidget *g = w.gridIva();
            QCOMPARE(g->rowCount(), r.boxes.size());
            for (int row = 0; row < g->rowCount(); ++row) {
                const QString box = cell(g, row, 0);
                QVERIFY2(r.boxes.contains(box), qPrintable(box));
                QCOMPARE(cell(g, row, 1), money(r.box(box)));
                const QList<Box303Entry> docs = r.documentsOf(box);
                // Only the first box with documents, across all four quarters, is drilled into.
                // The flag skips the rest, and the test fails if no box ever had documents.
                if (docs.isEmpty() || drilled)
                    continue;
                // Fills gridDocs for that row: column 2 holds the document number and column 4 its
                // amount.
                w.muestraDocumentos(row);
                QCOMPARE(w.gridDocs()->rowCount(), docs.size());
                for (int i = 0; i < docs.size(); ++i) {
                    QCOMPARE(cell(w.gridDocs(), i, 2), docs[i].numdocu);
                    QCOMPARE(cell(w.gridDocs(), i, 4), money(docs[i].cents));
                }
                drilled = true;
                EditFixture::grab(&w, QStringLiteral("tftesoreria-iva"));
            }
        }
        QVERIFY2(drilled, "no box of the demo year lists documents");

        // the quarter's VAT books go to the folder chosen, named by year, tax id and book
        QTemporaryDir dir;
        {
            // Kept in its own block so the dialog answer is destroyed right after the click it
            // serves.
            FileDialogAnswer answer(dir.path());
            w.findChild<QPushButton *>(QStringLiteral("btLibrosIva"))->click();
            QVERIFY(answer.answered);
        }
        const QString nif = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT CIF FROM EMPRESA")).toString();
        // The folder must hold exactly the two books, 'E' and 'R', for the year and the company's
        // CIF.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList({vatBookFileName(m_year, nif, 'E'), vatBookFileName(m_year, nif, 'R')}));
        QVERIFY(m_fx.log->texts().last().startsWith(txt(4278)));
    }

    // The file the 347 page writes through its save dialog is byte for byte the one the command
    // line writes for the same company and year.
    void file347ButtonWritesWhatTheCommandLineWrites()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pages()->setCurrentIndex(1);
        w.setYear(m_year);
        QTemporaryDir dir;
        const QString fromWindow = dir.filePath(QStringLiteral("ventana.txt"));
        {
            FileDialogAnswer answer(fromWindow);
            w.btFichero347()->click();
            QVERIFY(answer.answered);
            // The save dialog offers 347_<year>.txt. The log's last line names the path actually
            // written.
            QCOMPARE(QFileInfo(answer.offeredFile).fileName(), QStringLiteral("347_%1.txt").arg(m_year));
        }
        QVERIFY(m_fx.log->texts().last().contains(fromWindow));

        TestDb sameCompany; // the command line cannot open the file the window holds
        const QString fromCli = dir.filePath(QStringLiteral("cli.txt"));
        // Runs the modelo347 command on a second copy of the company's database, for the same
        // year, writing to cli.txt.
        const CliRun cli = runCli({"modelo347", "--db", sameCompany.path(), "--year", QString::number(m_year), "--out", fromCli});
        QVERIFY2(cli.exitCode == 0, qPrintable(cli.output));
        QFile a(fromWindow), b(fromCli);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray written = a.readAll();
        QVERIFY(written.size() >= 1000); // the declarant and at least one party
        // Compared byte for byte with the file the window wrote.
        QCOMPARE(written, b.readAll());
    }

    // Each page prints through its template: the journal the whole period whatever the month
    // filter, the 347 every declared party under its kind, the tax lines of the chosen quarter.
    void pagesPrintThroughTheReportHost()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setYear(m_year);
        w.vistas()->button(0)->click();
        w.cbTrimestre()->setCurrentIndex(2);
        w.actualizaControles();
        w.gridMeses()->setCurrentCell(1, 0);
        // With May alone on screen, the print must still hold April and June and their first
        // document numbers, so printing ignores the month filter.
        w.btFilter()->click(); // May alone on screen
        m_previews.clear();
        w.findChild<QPushButton *>(QStringLiteral("btPrintIG"))->click();
        QCOMPARE(m_previews.size(), 1);
        QString text = previewText();
        QVERIFY(m_previews.last().warnings.isEmpty());
        for (const QString &expected : {txt(555), txt(551) + QStringLiteral(": ") + QString::number(m_year),
                                        reports::monthName(4), reports::monthName(6), firstNumber(4), firstNumber(6)})
            QVERIFY2(text.contains(expected), qPrintable(expected));

        w.pages()->setCurrentIndex(1);
        m_previews.clear();
        w.findChild<QPushButton *>(QStringLiteral("btPrint347"))->click();
        QCOMPARE(m_previews.size(), 1);
        QVERIFY2(m_previews.last().warnings.isEmpty(), qPrintable(m_previews.last().warnings.join(QLatin1Char('\n'))));
        text = previewText();
        const Modelo347Result r = modelo347(m_fx.datos->db(), m_year);
        for (const Party347 &p : r.declared) {
            QVERIFY2(text.contains(p.nif), qPrintable(p.nif));
            // Every declared party's NIF is in the print, along with txt(100) for key 'B' parties
            // or txt(143) for the others.
            QVERIFY(text.contains(txt(p.key == 'B' ? 100 : 143)));
        }

        w.pages()->setCurrentIndex(2);
        w.setQuarter(1);
        m_previews.clear();
        w.findChild<QPushButton *>(QStringLiteral("btPrintIvaIrpf"))->click();
        QCOMPARE(m_previews.size(), 1);
        // The VAT print for the first quarter ends with "Total registros:" followed by the number
        // of journal lines from January to March.
        const int lines = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT COUNT(*) FROM VDIARIO WHERE ANIO = ? AND MES BETWEEN 1 AND 3"), {m_year}).toInt();
        QVERIFY2(previewText().contains(QStringLiteral("Total registros: %1").arg(lines)), qPrintable(previewText().right(300)));
        QVERIFY(previewText().contains(firstNumber(1)));
    }

    // Each page's table goes to a spreadsheet as shown: its titles, then its rows with money as
    // numbers and dates as dates.
    void pagesExportToSpreadsheets()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setYear(m_year);
        QTemporaryDir dir;
        // Each entry gives the page, its export button, the getter for its table, and the column
        // that holds money.
        const struct { int page; const char *button; QTableWidget *(TFTesoreria::*table)() const; int moneyColumn; } pages[] = {
            {0, "btExcel", &TFTesoreria::gridDiario, 3},
            {1, "btExcel347", &TFTesoreria::grid347, 8},
            {2, "btExcelIva", &TFTesoreria::gridIva, 1},
        };
        for (const auto &p : pages) {
            w.pages()->setCurrentIndex(p.page);
            // Calls the page's table getter through the member pointer.
            QTableWidget *t = (w.*p.table)();
            QVERIFY(t->rowCount() > 1);
            const QString file = dir.filePath(QStringLiteral("page%1.xlsx").arg(p.page));
            FileDialogAnswer answer(file);
            w.findChild<QPushButton *>(QLatin1String(p.button))->click();
            QVERIFY(answer.answered);
            QVERIFY(answer.offeredFile.endsWith(QLatin1String(".xlsx")));
            QVERIFY2(QFile::exists(file), qPrintable(m_fx.log->texts().join(QLatin1Char('\n'))));
            const QJsonArray rows = readXlsx(file).value(QStringLiteral("rows")).toArray();
            // The spreadsheet has one title row followed by one row per table row. Its column 1
            // title matches the table's header.
            QCOMPARE(rows.size(), t->rowCount() + 1);
            QCOMPARE(xlsxCell(rows[0].toArray(), 1).value(QStringLiteral("v")).toString(), t->horizontalHeaderItem(1)->text());
            qint64 sum = 0, expected = 0;
            for (int r = 0; r < t->rowCount(); ++r) {
                const QJsonObject cell = xlsxCell(rows[r + 1].toArray(), p.moneyColumn);
                // Money cells must be numeric ("n"). Their sum in cents must equal the sum of the
                // numbers kept under Qt::UserRole in the table's items, not the formatted text.
                QCOMPARE(cell.value(QStringLiteral("t")).toString(), QStringLiteral("n"));
                sum += qRound64(cell.value(QStringLiteral("v")).toString().toDouble() * 100);
                expected += qRound64(t->item(r, p.moneyColumn)->data(Qt::UserRole).toDouble() * 100);
            }
            QCOMPARE(sum, expected);
            if (p.page == 0) // the first line's date is a date cell, its number a text
                QCOMPARE(xlsxCell(rows[1].toArray(), 1).value(QStringLiteral("v")).toString(), t->item(0, 1)->text());
        }
    }

    // The letters to the parties: one PDF, each party's letter on its own page with its address
    // and its figures.
    void lettersToThePartiesInOnePdf()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pages()->setCurrentIndex(1);
        w.setYear(m_year);
        const Modelo347Result r = modelo347(m_fx.datos->db(), m_year);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("cartas.pdf"));
        {
            FileDialogAnswer answer(pdf);
            w.findChild<QPushButton *>(QStringLiteral("btCartas347"))->click();
            QVERIFY(answer.answered);
        }
        QVERIFY(QFile::exists(pdf));
        QProcess p;
        // pdftotext writes the text to standard output ("-"). Pages are split on form feeds, and
        // SkipEmptyParts drops the piece after the last page.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QStringList letters = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(letters.size(), r.declared.size());
        QList<Party347> parties = r.declared;
        // Letters come with key 'B' before key 'A'. The stable sort keeps the return's order
        // within each key, so parties[i] matches letters[i].
        std::stable_sort(parties.begin(), parties.end(), [](const Party347 &a, const Party347 &b) { return a.key > b.key; });
        for (int i = 0; i < parties.size(); ++i) {
            const Party347 &party = parties[i];
            // The town comes from CLIENTES for key 'B' parties and from PROVEEDORES otherwise,
            // looked up by the party's origin.
            const QString place = fb::queryValue(m_fx.datos->db(),
                                                 QStringLiteral("SELECT POBLACION FROM %1 WHERE ID = ?")
                                                     .arg(party.key == 'B' ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES")),
                                                 {party.origin}).toString();
            for (const QString &expected : {party.nif, place, money(party.cents), money(party.quarterCents[0]),
                                            QString(party.key == 'B' ? QStringLiteral("clave B") : QStringLiteral("clave A"))})
                QVERIFY2(letters[i].contains(expected), qPrintable(expected + QStringLiteral(" in\n") + letters[i]));
        }
        QVERIFY(m_fx.log->texts().last().contains(pdf));

        // a year without parties writes nothing and says so
        w.setYear(2010);
        // In a year without parties the button writes no PDF, and the log's last line is txt(4276)
        // filled in with that year.
        w.findChild<QPushButton *>(QStringLiteral("btCartas347"))->click();
        QCOMPARE(m_fx.log->texts().last(), txt(4276).arg(2010));
    }
};

// QtTest creates the application and runs the private slots in declaration order.
QTEST_MAIN(TstTreasuryWindows)
#include "tst_treasurywindows.moc"
