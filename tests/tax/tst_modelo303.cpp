// The quarterly VAT figures: the demo company's first quarter against sums taken straight from
// the stored documents, the drill-down from a box to its documents, and a new rate placed by a row
// of the box table alone.
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "tax/Modelo303.h"

#include <QtTest>

using namespace quorvel;

namespace {

// A NULL sum converts to 0. Example: 7.5 gives 750.
qint64 toCents(const QVariant &sum) { return qRound64(sum.toDouble() * 100); }

// The four slots of every document of a book in the quarter, one row per slot.
QString everySlot(const QString &select, const QString &from)
{
    // For n = 1..4, '#' becomes n ("BASED# AS B" becomes "BASED2 AS B") and the FROM clause
    // follows. UNION ALL keeps duplicate rows, so equal slots still add up. Each part repeats the
    // two date placeholders of the FROM clause, giving 8 parameters in start/end pairs.
    QStringList parts;
    for (int n = 1; n <= 4; ++n)
        parts << QString(select).replace(QLatin1Char('#'), QString::number(n)) + QLatin1Char(' ') + from;
    return parts.join(QStringLiteral(" UNION ALL "));
}

// A NULL in PROFORMA or ANULADA counts as neither, so the invoice is included.
const QString kSales = QStringLiteral("FROM VENTAS WHERE TIPO = 'FV' AND FECHA BETWEEN ? AND ? AND "
                                      "COALESCE(PROFORMA, 0) <> 1 AND COALESCE(ANULADA, 0) <> 1");
const QString kExpenses = QStringLiteral("FROM GASTOS WHERE FECHA BETWEEN ? AND ?");

} // namespace

class TestModelo303 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        // The year of the earliest stored invoice. Its first-quarter result is computed once and
        // shared by every case.
        m_year =
            fb::queryValue(m_db->connection(), "SELECT EXTRACT(YEAR FROM MIN(FECHA)) FROM VENTAS WHERE TIPO = 'FV'")
                .toInt();
        QVERIFY(m_year > 2000);
        m_result = modelo303(m_db->connection(), m_year, 1);
    }

    // Each rate's boxes hold what an independent sum over the stored slots gives.
    void firstQuarterOfTheDemoCompany_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("baseBox");
        QTest::addColumn<QString>("quotaBox");
        // Only %1 is filled here; each row's .arg fills %2 with its rate.
        const QString vat = QStringLiteral("SELECT SUM(B), SUM(Q) FROM (%1) WHERE R = %2")
                                .arg(everySlot("SELECT BASED# AS B, IMPIVA# AS Q, IVA# AS R", kSales));
        // Q <> 0 keeps slots without a surcharge amount out of the surcharge base.
        const QString surcharge = QStringLiteral("SELECT SUM(B), SUM(Q) FROM (%1) WHERE R = %2 AND Q <> 0")
                                      .arg(everySlot("SELECT BASED# AS B, IMPRE# AS Q, RE# AS R", kSales));
        QTest::newRow("21 %") << vat.arg(21) << "07"
                              << "09";
        QTest::newRow("10 %") << vat.arg(10) << "04"
                              << "06";
        QTest::newRow("4 %") << vat.arg(4) << "01"
                             << "03";
        // QString::arg(double) writes 5.2 as "5.2", matching the stored rate.
        QTest::newRow("surcharge 5.2 %") << surcharge.arg(5.2) << "22"
                                         << "24";
        QTest::newRow("surcharge 1.4 %") << surcharge.arg(1.4) << "19"
                                         << "21";
        QTest::newRow("surcharge 0.5 %") << surcharge.arg(0.5) << "16"
                                         << "18";
        // Expenses take BASE# rather than BASED#, and any nonzero rate counts.
        QTest::newRow("deductible") << QStringLiteral("SELECT SUM(B), SUM(Q) FROM (%1) WHERE R <> 0")
                                           .arg(everySlot("SELECT BASE# AS B, IMPIVA# AS Q, IVA# AS R", kExpenses))
                                    << "28"
                                    << "29";
    }

    void firstQuarterOfTheDemoCompany()
    {
        QFETCH(QString, sql);
        QFETCH(QString, baseBox);
        QFETCH(QString, quotaBox);
        fb::Statement st(m_db->connection(), sql);
        // Parameters 0, 2, 4 and 6 get the first day of the quarter, and 1, 3, 5 and 7 the last
        // day.
        for (int i = 0; i < st.parameterCount(); i += 2) {
            st.bind(i, QDate(m_year, 1, 1));
            st.bind(i + 1, QDate(m_year, 3, 31));
        }
        st.execute();
        QVERIFY(st.fetch());
        QCOMPARE(m_result.box(baseBox), toCents(st.value(0)));
        QCOMPARE(m_result.box(quotaBox), toCents(st.value(1)));
    }

    void totals()
    {
        QVERIFY(m_result.unplaced.isEmpty());
        fb::Connection &c = m_db->connection();
        const QVariantList q1{QDate(m_year, 1, 1), QDate(m_year, 3, 31)};
        // Output tax is the VAT plus all four surcharge amounts, with NULL counted as 0.
        const qint64 output = toCents(fb::queryValue(
            c,
            "SELECT SUM(COALESCE(IMPIVA, 0) + COALESCE(IMPRE1, 0) + COALESCE(IMPRE2, 0) + COALESCE(IMPRE3, 0) + "
            "COALESCE(IMPRE4, 0)) " +
                kSales,
            q1));
        const qint64 deductible = toCents(fb::queryValue(c, "SELECT SUM(IMPIVA) " + kExpenses, q1));
        QVERIFY(output > 0);
        QVERIFY(deductible > 0);
        QCOMPARE(m_result.box("27"), output);
        QCOMPARE(m_result.box("45"), deductible);
        // Box 46 is box 27 minus box 45.
        QCOMPARE(m_result.box("46"), output - deductible);
    }

    // From a box to the documents behind it: they add up to the box, all in the quarter.
    void drillDown()
    {
        for (const QString &box : {QStringLiteral("07"), QStringLiteral("09"), QStringLiteral("29"),
                                   QStringLiteral("27"), QStringLiteral("45")}) {
            const QList<Box303Entry> docs = m_result.documentsOf(box);
            QVERIFY2(!docs.isEmpty(), qPrintable(box));
            qint64 sum = 0;
            for (const Box303Entry &e : docs) {
                QVERIFY(e.fecha >= QDate(m_year, 1, 1) && e.fecha <= QDate(m_year, 3, 31));
                QVERIFY(!e.numdocu.isEmpty());
                sum += e.cents;
            }
            QCOMPARE(sum, m_result.box(box));
        }
        // Box 27 must list exactly one entry per invoice with nonzero VAT.
        const int invoices =
            fb::queryValue(m_db->connection(), "SELECT COUNT(*) " + kSales + " AND COALESCE(IMPIVA, 0) <> 0",
                           {QDate(m_year, 1, 1), QDate(m_year, 3, 31)})
                .toInt();
        QCOMPARE(m_result.documentsOf("27").size(), invoices);
    }

    // A rate the table does not know is reported, never dropped; one row places it.
    void newRateIsARowOfTheTable()
    {
        // A fresh copy keeps the inserted invoice and table row away from m_db's cases.
        TestDb db;
        fb::Connection &c = db.connection();
        // One invoice in May 2031, the second quarter: base 100 at 7.5 %, a rate no table row
        // places yet.
        fb::execute(c,
                    "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, NOMBRE, BASED1, IVA1, IMPIVA1, BASEDES, IMPIVA, "
                    "TOTAL) VALUES (900001, 'FV', 'N-1', '2031-05-05', 'Nuevo Tipo', 100, 7.5, 7.5, 100, 7.5, 107.5)");
        Modelo303Result before = modelo303(c, 2031, 2);
        QCOMPARE(before.unplaced.size(), 1);
        QCOMPARE(before.unplaced.first().rate, 7.5);
        QCOMPARE(before.unplaced.first().quotaCents, 750LL);
        // An unplaced quota stays out of the output total.
        QCOMPARE(before.box("27"), 0LL);

        // The row applies from 2031 (DESDE) and sends the base to box 900 and the quota to box
        // 902.
        fb::execute(c, "INSERT INTO MODELO303_CASILLAS (ID, DESDE, LIBRO, CONCEPTO, TIPO, CASILLA_BASE, "
                       "CASILLA_CUOTA) VALUES (900, 2031, 'E', 'IVA', 7.5, '900', '902')");
        const Modelo303Result after = modelo303(c, 2031, 2);
        QVERIFY(after.unplaced.isEmpty());
        // A base of 100 € is 10000 cents.
        QCOMPARE(after.box("900"), 10000LL);
        QCOMPARE(after.box("902"), 750LL);
        QCOMPARE(after.box("27"), 750LL);
        QCOMPARE(after.documentsOf("902").first().numdocu, QStringLiteral("N-1"));
        // A year before the row starts does not see it.
        QCOMPARE(modelo303(c, 2030, 2).box("902"), 0LL);
    }

private:
    std::unique_ptr<TestDb> m_db;
    int m_year = 0;
    Modelo303Result m_result;
};

QTEST_GUILESS_MAIN(TestModelo303)
#include "tst_modelo303.moc"
