// Document totals computed on the data module's invoice and expense datasets over a real
// database: the reference invoice to the cent, the awkward lines and headers, a deleted last
// line, and the expense's discount.
#include "core/CommercialCore.h"
#include "core/Totals.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QWidget>
#include <QtTest>
#include <memory>

using namespace quorvel;

// Stands in for the invoice window: counts its refreshes and notes whether the figures were
// on display again by then.
class TFFacturaVenta : public QWidget
{
    Q_OBJECT
public:
    // Holds a reference to the header dataset, so that dataset must outlive the window; each test
    // here destroys the window before cleanup resets the data module.
    explicit TFFacturaVenta(const Dataset &header) : m_header(header) {}
    int refreshes = 0;
    bool displayOnAtRefresh = false;
    QString totalAtRefresh;
public slots:
    // Records, at the moment of the call, how many refreshes there have been, whether the header's
    // controls were enabled and what TOTAL showed, so the test can check that the refresh came
    // after the display was switched back on.
    void actualizaControles()
    {
        ++refreshes;
        displayOnAtRefresh = !m_header.controlsDisabled();
        totalAtRefresh = m_header.field(QStringLiteral("TOTAL")).asString();
    }

private:
    const Dataset &m_header;
};

class TstTotals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        // globals() is shared by every test, so the factor is set again before each one rather
        // than once for the run.
        globals().roundingFactor = 100;
        m_log = std::make_unique<MessageLog>();
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        // Installed after crea() so the rules act on the datasets just created; cleanup clears
        // them again before the data module goes away.
        installCommercialHooks();
        // An empty document to fill, not the demo company's invoices.
        m_datos->ZCab.close();
        m_datos->ZCab.setSql(QStringLiteral("SELECT * FROM VENTAS WHERE ID = -1"));
        m_datos->ZCab.open();
        m_datos->ZLin.close();
        m_datos->ZLin.setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1"));
        m_datos->ZLin.open();
    }

    void cleanup()
    {
        // Hooks are cleared first, then the data module, then the database it was opened on, then
        // the log.
        commercialHooks() = {};
        m_datos.reset();
        m_db.reset();
        m_log.reset();
    }

    void workedExample()
    {
        // Header: rates 21/10/4/0, a 10% document discount and 15% IRPF, with no surcharge.
        header({21, 10, 4, 0}, {5.2, 1.4, 0.5, 0}, 10, false, 15);
        // 3 units × 10 less 5% = 28.5 at 21%; the next line is 100 at 10%. The base is 128.5, and
        // the 10% discount leaves 115.65 (25.65 + 90). IVA is 25.65×0.21 = 5.3865, giving 5.39,
        // plus 9.0, so 14.39. IRPF is 115.65×0.15 = 17.3475, giving 17.35. The total is 115.65 +
        // 14.39 − 17.35 = 112.69.
        addLine(3, 10.0, 5, 21);
        addLine(1, 100.0, 0, 10);
        Dataset &lines = m_datos->ZLin;
        lines.first(); // the current line is found again afterwards
        calculo();

        Dataset &h = m_datos->ZCab;
        // The computation leaves the header in edit, not posted.
        QCOMPARE(h.state(), Dataset::State::Edit);
        QCOMPARE(lines.recNo(), 1);
        QVERIFY(!lines.controlsDisabled());
        QVERIFY(!h.controlsDisabled());
        QCOMPARE(lineColumn("TOTAL"), (QVariantList{28.5, 100.0}));
        QCOMPARE(lineColumn("ORDEN"), (QVariantList{1, 2}));
        const QList<std::pair<const char *, double>> expected{
            {"BASE1", 28.5},     {"BASE2", 100.0},  {"BASE3", 0},       {"BASE4", 0},        {"BASE", 128.5},
            {"BASEDES", 115.65}, {"BASED1", 25.65}, {"BASED2", 90.0},   {"IMPIVA1", 5.39},   {"IMPIVA2", 9.0},
            {"IMPIVA", 14.39},   {"IMPDTO", 12.85}, {"IMPIRPF", 17.35}, {"TOTAL", 112.69},   {"IMPRE1", 0}};
        for (const auto &[name, value] : expected)
            QCOMPARE(h.field(QString::fromLatin1(name)).asFloat(), value);
        // Compared again as whole cents, so 112.69 must round to exactly 11269 with no float
        // tolerance.
        QCOMPARE(cents(h.field(QStringLiteral("TOTAL")).asFloat()), 11269);
    }

    // The open invoice window is asked to refresh after a computation of an invoice, once the
    // display is back on; a proforma kind or no open window asks nothing.
    void openWindowIsRefreshed()
    {
        header({21, 10, 4, 0}, {5.2, 1.4, 0.5, 0}, 0, false, 0);
        addLine(2, 10.0, 0, 21);
        // The window check looks for a window that exists, so this first run must leave the count
        // untouched.
        calculo(); // no window open: nothing to ask
        auto window = std::make_unique<TFFacturaVenta>(m_datos->ZCab);
        calculo();
        QCOMPARE(window->refreshes, 1);
        QVERIFY(window->displayOnAtRefresh);
        QCOMPARE(window->totalAtRefresh, m_datos->ZCab.field(QStringLiteral("TOTAL")).asString());
        // Only sales invoices have that window.
        m_datos->ZCab.field(QStringLiteral("TIPO")).setValue(QStringLiteral("PV"));
        // Only the kind has changed, so a second refresh here would mean the kind check was not
        // made.
        calculo();
        QCOMPARE(window->refreshes, 1);
    }

    // Each line: quantity, price (null: none), discount, rate (null: none), stored total.
    void edgeCases_data()
    {
        QTest::addColumn<QVariantList>("rates");
        QTest::addColumn<bool>("recargo");
        QTest::addColumn<QList<QVariantList>>("lines");
        QTest::addColumn<QVariantList>("lineTotals");
        QTest::addColumn<QVariantList>("bases");
        QTest::addColumn<double>("impre1");
        QTest::addColumn<double>("total");
        const QVariant none;
        const QVariantList usual{21.0, 10.0, 4.0, 0.0};
        // A null price keeps the stored 12.34, and 12.34×1.21 = 14.9314 shows as 14.93.
        QTest::newRow("empty price keeps the total")
            << usual << false << QList<QVariantList>{{2, none, 0, 21, 12.34}} << QVariantList{12.34}
            << QVariantList{12.34, 0.0, 0.0, 0.0} << 0.0 << 14.93;
        QTest::newRow("quantity 0 counts once")
            << usual << false << QList<QVariantList>{{0, 8.0, 0, 21, 0}} << QVariantList{8.0}
            << QVariantList{8.0, 0.0, 0.0, 0.0} << 0.0 << 9.68;
        // Rate 7 matches no header slot, so its 10 reaches neither a base nor the total; the line
        // with no rate lands in slot 4, whose rate is 0.
        QTest::newRow("unmatched rate adds to no base")
            << usual << false << QList<QVariantList>{{1, 10.0, 0, 7, 0}, {1, 5.0, 0, none, 0}}
            << QVariantList{10.0, 5.0} << QVariantList{0.0, 0.0, 0.0, 5.0} << 0.0 << 5.0;
        // Slots 2 and 3 both hold 10%; the line goes to slot 3.
        QTest::newRow("equal rates: the higher slot")
            << QVariantList{21.0, 10.0, 10.0, 0.0} << false << QList<QVariantList>{{1, 100.0, 0, 10, 0}}
            << QVariantList{100.0} << QVariantList{0.0, 0.0, 100.0, 0.0} << 0.0 << 110.0;
        // The only row with surcharge. 100.05×0.052 = 5.2026 gives 5.2, and IVA is 21.0105, giving
        // 21.01, so the total is 126.26.
        QTest::newRow("surcharge to cents")
            << usual << true << QList<QVariantList>{{1, 100.05, 0, 21, 0}} << QVariantList{100.05}
            << QVariantList{100.05, 0.0, 0.0, 0.0} << 5.2 << 126.26;
        // Ties go to the even cent: 0.125 gives 0.12 and 0.375 gives 0.38. All three lines are at
        // rate 0, so they sum into BASE4 as 2.26.
        QTest::newRow("halves to even")
            << usual << false << QList<QVariantList>{{1, 0.125, 0, 0, 0}, {1, 0.375, 0, 0, 0}, {2, 1.0, 12.5, 0, 0}}
            << QVariantList{0.12, 0.38, 1.76} << QVariantList{0.0, 0.0, 0.0, 2.26} << 0.0 << 2.26;
        QTest::newRow("discount 100")
            << usual << false << QList<QVariantList>{{2, 50.0, 100, 21, 0}} << QVariantList{0.0}
            << QVariantList{0.0, 0.0, 0.0, 0.0} << 0.0 << 0.0;
    }

    void edgeCases()
    {
        QFETCH(QVariantList, rates);
        QFETCH(bool, recargo);
        QFETCH(QList<QVariantList>, lines);
        QFETCH(QVariantList, lineTotals);
        QFETCH(QVariantList, bases);
        QFETCH(double, impre1);
        QFETCH(double, total);
        header(rates, {5.2, 1.4, 0.5, 0}, 0, recargo, 0);
        // Each row is, in order: quantity, price, discount, rate and stored total.
        for (const QVariantList &l : lines)
            addLine(l[0], l[1], l[2], l[3], l[4]);
        calculo();
        QCOMPARE(lineColumn("TOTAL"), lineTotals);
        Dataset &h = m_datos->ZCab;
        for (int n = 0; n < 4; ++n)
            QCOMPARE(h.field(QStringLiteral("BASE%1").arg(n + 1)).asFloat(), bases[n].toDouble());
        QCOMPARE(h.field(QStringLiteral("IMPRE1")).asFloat(), impre1);
        // RE4 is 0 in every row, so no surcharge ever reaches slot 4.
        QCOMPARE(h.field(QStringLiteral("IMPRE4")).asFloat(), 0.0);
        QCOMPARE(h.field(QStringLiteral("TOTAL")).asFloat(), total);
    }

    // However the line list is sorted or filtered, every line counts once: posting a line moves
    // it in a sorted view, and a filter only hides lines from the eye.
    void linesInTheOrderShown_data()
    {
        QTest::addColumn<QString>("sortField");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QVariantList>("totalsShown"); // line totals in the order shown afterwards
        QTest::newRow("as entered") << QString() << int(Qt::AscendingOrder) << false
                                    << QVariantList{10.0, 20.0, 30.0, 40.0};
        QTest::newRow("by ORDEN descending") << QStringLiteral("ORDEN") << int(Qt::DescendingOrder) << false
                                             << QVariantList{10.0, 20.0, 30.0, 40.0};
        QTest::newRow("by TOTAL descending") << QStringLiteral("TOTAL") << int(Qt::DescendingOrder) << false
                                             << QVariantList{40.0, 30.0, 20.0, 10.0};
        QTest::newRow("filtered to two lines") << QString() << int(Qt::AscendingOrder) << true
                                               << QVariantList{10.0, 30.0};
    }

    void linesInTheOrderShown()
    {
        QFETCH(QString, sortField);
        QFETCH(int, order);
        QFETCH(bool, filtered);
        QFETCH(QVariantList, totalsShown);
        header({21, 10, 4, 0}, {0, 0, 0, 0}, 0, false, 0);
        // Four lines at 21% give BASE1 100 and a total of 121, whatever the view.
        for (double pvp : {10.0, 20.0, 30.0, 40.0})
            addLine(1, pvp, 0, 21);
        calculo();
        Dataset &lines = m_datos->ZLin;
        // Every row starts from a sorted view; the row's own sort then replaces it, or clearSort
        // removes it.
        lines.sortBy(QStringLiteral("ORDEN"), Qt::DescendingOrder);
        if (!sortField.isEmpty())
            lines.sortBy(sortField, Qt::SortOrder(order));
        else
            lines.clearSort();
        if (filtered) {
            // Only 10 and 30 pass, since 20 and 40 are multiples of 20; the hidden lines must
            // still count in BASE1.
            lines.setFilter([](const Dataset &ds) { return int(ds.field(QStringLiteral("TOTAL")).asFloat()) % 20 != 0; });
            lines.setFiltered(true);
        }
        // This second computation is the one under test: it renumbers ORDEN in the order now
        // shown.
        calculo();
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("BASE1")).asFloat(), 100.0);
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("TOTAL")).asFloat(), 121.0);
        QCOMPARE(lines.filtered(), filtered);
        // lineColumn walks only the lines the view shows, so the filtered row yields two values.
        QCOMPARE(lineColumn("TOTAL"), totalsShown);
        // Renumbered 1..4 in the order the user saw (hidden lines where they sit).
        lines.setFiltered(false);
        lines.sortBy(QStringLiteral("ORDEN"));
        QCOMPARE(lineColumn("ORDEN"), (QVariantList{1, 2, 3, 4}));
        const QVariantList entered{10.0, 20.0, 30.0, 40.0}, reversed{40.0, 30.0, 20.0, 10.0};
        // With no sort the lines were renumbered as entered. A view showing 40 first gave that
        // line ORDEN 1, so ascending ORDEN now lists 40, 30, 20, 10.
        QCOMPARE(lineColumn("TOTAL"), sortField.isEmpty() ? entered : reversed);
    }

    // Deleting the last line and recomputing leaves nothing behind, and renumbers the rest.
    void lastLineDeleted()
    {
        header({21, 10, 4, 0}, {0, 0, 0, 0}, 0, false, 0);
        addLine(1, 10.0, 0, 21);
        addLine(1, 20.0, 0, 21);
        calculo();
        // 10 + 20 = 30 at 21% gives 36.3.
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("TOTAL")).asFloat(), 36.3);
        Dataset &lines = m_datos->ZLin;
        lines.first();
        // The first line goes, so the remaining one must be renumbered from 2 to 1.
        lines.remove();
        calculo();
        QCOMPARE(lineColumn("ORDEN"), (QVariantList{1}));
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("BASE1")).asFloat(), 20.0);
        lines.first();
        lines.remove();
        calculo();
        // With no lines left, both the base and the total must go back to 0, not keep the last
        // values.
        QVERIFY(lines.isEmpty());
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("BASE1")).asFloat(), 0.0);
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("TOTAL")).asFloat(), 0.0);
    }

    // The discount of an expense lowers the taxable total only; the slot keeps its base.
    void expenseDiscount()
    {
        Dataset &g = m_datos->ZGasto;
        if (!g.isActive())
            g.open();
        g.append();
        const QVariantMap values{{"BASE1", 100.0}, {"BASE2", 50.0}, {"IVA1", 21.0}, {"IVA2", 10.0},
                                 {"IVA3", 4.0},    {"DTO", 10.00004}, {"IRPF", 15.0}, {"GASTO1", 0.0},
                                 {"GASTO2", 0.0}};
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            g.field(it.key()).setValue(it.value());
        // The expense stays in insert; the computation does not post it.
        calculoGastos();
        QCOMPARE(g.state(), Dataset::State::Insert);
        QCOMPARE(g.field(QStringLiteral("BASE")).asFloat(), 150.0);
        // The discount leaves the slot's base at 100, so IVA is charged on the undiscounted slots:
        // 21 + 5.
        QCOMPARE(g.field(QStringLiteral("BASED1")).asFloat(), 100.0);
        QCOMPARE(g.field(QStringLiteral("BASEDES")).asFloat(), 135.0); // discount held to 4 decimals
        QCOMPARE(g.field(QStringLiteral("IMPIVA1")).asFloat(), 21.0);
        QCOMPARE(g.field(QStringLiteral("IMPIVA2")).asFloat(), 5.0);
        // IRPF is taken on the discounted total: 135×0.15 = 20.25. The total is 135 + 26 − 20.25 =
        // 140.75.
        QCOMPARE(g.field(QStringLiteral("IMPIRPF")).asFloat(), 20.25);
        QCOMPARE(g.field(QStringLiteral("TOTAL")).asFloat(), 140.75);
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TDatos> m_datos;
    std::unique_ptr<MessageLog> m_log;

    // lround sends halves away from zero, so a value such as 112.69 becomes the integer 11269 for
    // an exact comparison.
    static int cents(double v) { return int(std::lround(v * 100)); }

    // iva and re must each hold four entries, one per slot; RECARGO is stored as 1 or 0.
    void header(const QVariantList &iva, const QVariantList &re, double dto, bool recargo, double irpf)
    {
        Dataset &h = m_datos->ZCab;
        h.append();
        h.field(QStringLiteral("TIPO")).setValue(QStringLiteral("FV"));
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("A"));
        h.field(QStringLiteral("FECHA")).setValue(QDate(2025, 4, 1));
        for (int n = 0; n < 4; ++n) {
            h.field(QStringLiteral("IVA%1").arg(n + 1)).setValue(iva[n]);
            h.field(QStringLiteral("RE%1").arg(n + 1)).setValue(re[n]);
        }
        h.field(QStringLiteral("DTO")).setValue(dto);
        h.field(QStringLiteral("IRPF")).setValue(irpf);
        h.field(QStringLiteral("RECARGO")).setValue(recargo ? 1 : 0);
        h.field(QStringLiteral("GASTO1")).setValue(0.0);
        h.field(QStringLiteral("GASTO2")).setValue(0.0);
        h.post();
    }

    // The stored total is kept by the computation only when the price is null, as the first
    // edge-case row shows.
    void addLine(const QVariant &unidades, const QVariant &pvp, const QVariant &dto, const QVariant &iva,
                 const QVariant &total = 0)
    {
        Dataset &l = m_datos->ZLin;
        l.append();
        l.field(QStringLiteral("UNIDADES")).setValue(unidades);
        l.field(QStringLiteral("PVP")).setValue(pvp);
        l.field(QStringLiteral("DTO")).setValue(dto);
        l.field(QStringLiteral("IVA")).setValue(iva);
        l.field(QStringLiteral("TOTAL")).setValue(total);
        l.post();
    }

    QVariantList lineColumn(const char *name)
    {
        Dataset &l = m_datos->ZLin;
        // The current line is restored afterwards, so calling this does not change which line the
        // tests treat as current.
        const Bookmark mark = l.bookmark();
        QVariantList out;
        for (l.first(); !l.eof(); l.next())
            out.append(l.field(QString::fromLatin1(name)).value());
        l.gotoBookmark(mark);
        return out;
    }
};

QTEST_MAIN(TstTotals)
#include "tst_totals.moc"
