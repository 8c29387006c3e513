// The period dialog and the treasury window over the demo company: the period list fills the
// dates, the 347 page shows what the return declares and the VAT page the quarter's boxes.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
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
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace quorvel;

namespace {

QString money(qint64 cents) { return reports::formatMoney(Decimal(static_cast<long long>(cents)).dividedBy(100, 2)); }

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
    int m_year = 0;

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        QVERIFY(m_fx.open());
        registerTFTesoreria();
        m_year = fb::queryValue(m_fx.datos->db(), QStringLiteral("SELECT EXTRACT(YEAR FROM MAX(FECHA)) FROM VENTAS")).toInt();
        QVERIFY(m_year > 2000);
    }
    void cleanupTestCase() { m_fx.close(); }

    void periodDialogFillsTheDates()
    {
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
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QList<Case> cases = {
            {2, monday, monday.addDays(6)},
            {3, QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), today.daysInMonth())},
            {4, lastMonth, QDate(lastMonth.year(), lastMonth.month(), lastMonth.daysInMonth())},
            {5, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)},
        };
        for (const Case &c : cases) {
            dlg.cbFechas()->setCurrentIndex(c.entry);
            QCOMPARE(dlg.desde(), c.from);
            QCOMPARE(dlg.hasta(), c.to);
        }
        // between dates keeps what the user set; all dates closes both fields
        dlg.fDesde()->setDate(QDate(2025, 2, 3));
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
        dlg.cbActivos()->setCurrentIndex(2);
        QCOMPARE(dlg.activos(), 2);
    }

    void treasuryWindowIsRegisteredAsAModalDialog()
    {
        QVERIFY(isModuleWindowRegistered(QStringLiteral("TFTesoreria")));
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
            w.vistas()->button(view)->click();
            w.cbTrimestre()->setCurrentIndex(2); // second quarter: April to June
            w.actualizaControles();
            QTableWidget *months = w.gridMeses();
            QCOMPARE(months->rowCount(), 3 + 1); // the months and the totals
            qint64 debeYear = 0;
            for (int m = 4; m <= 6; ++m) {
                const QVariant debe = fb::queryValue(m_fx.datos->db(),
                                                     QStringLiteral("SELECT SUM(DEBE) FROM %1 WHERE ANIO = ? AND MES = ?")
                                                         .arg(views[view]),
                                                     {m_year, m});
                const qint64 cents = qRound64(debe.toDouble() * 100);
                debeYear += cents;
                QCOMPARE(cell(months, m - 4, 0), reports::monthName(m));
                QCOMPARE(cell(months, m - 4, 1), money(cents));
            }
            QCOMPARE(cell(months, 3, 1), money(debeYear));
            const int lines = fb::queryValue(m_fx.datos->db(),
                                             QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANIO = ? AND MES BETWEEN 4 AND 6")
                                                 .arg(views[view]),
                                             {m_year})
                                  .toInt();
            QCOMPARE(w.gridDiario()->rowCount(), lines + 1);
            QCOMPARE(cell(w.gridDiario(), lines, 3), money(debeYear));
        }
        w.cbTrimestre()->setCurrentIndex(0); // the whole year lists its twelve months
        w.actualizaControles();
        QCOMPARE(w.gridMeses()->rowCount(), 12 + 1);
        EditFixture::grab(&w, QStringLiteral("tftesoreria-diario"));
    }

    // Every declared party of the demo year is one row with the return's figures, money as the
    // user reads it; the parties that cannot be declared are the warnings.
    void page347ShowsTheReturn()
    {
        TFTesoreria w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pages()->setCurrentIndex(1);
        w.setYear(m_year);
        QCOMPARE(w.year(), m_year);
        const Modelo347Result r = modelo347(m_fx.datos->db(), m_year);
        QVERIFY2(!r.declared.isEmpty(), "the demo year declares no party");
        QTableWidget *g = w.grid347();
        QCOMPARE(g->rowCount(), r.declared.size());
        for (int i = 0; i < r.declared.size(); ++i) {
            const Party347 &p = r.declared[i];
            QCOMPARE(cell(g, i, 0), p.nif);
            QCOMPARE(cell(g, i, 1), p.name);
            QCOMPARE(cell(g, i, 2), QString(QLatin1Char(p.key)));
            for (int q = 0; q < 4; ++q)
                QCOMPARE(cell(g, i, 4 + q), money(p.quarterCents[q]));
            QCOMPARE(cell(g, i, 8), money(p.cents));
            QVERIFY(cell(g, i, 8).endsWith(QStringLiteral(" €")));
        }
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
                if (docs.isEmpty() || drilled)
                    continue;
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
    }
};

QTEST_MAIN(TstTreasuryWindows)
#include "tst_treasurywindows.moc"
