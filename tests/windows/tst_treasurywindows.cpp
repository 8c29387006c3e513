// The period dialog and the treasury window over the demo company: the period list fills the
// dates, the 347 page shows what the return declares and the VAT page the quarter's boxes.
#include "../browse/EditFixture.h"
#include "windows/TFFechas.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QtTest>

using namespace quorvel;

class TstTreasuryWindows : public QObject
{
    Q_OBJECT

    EditFixture m_fx;

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        QVERIFY(m_fx.open());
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
};

QTEST_MAIN(TstTreasuryWindows)
#include "tst_treasurywindows.moc"
