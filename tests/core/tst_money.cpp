// Money to the cent: amounts at true decimal halves, a large random comparison against a
// reference worked in plain integers, the product price rules, and the demo company recomputed
// from what it stores.
#include "base/Decimal.h"
#include "base/Money.h"
#include "core/Totals.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cstdlib>

using namespace quorvel;

namespace {

using i128 = __int128;

// n / d rounded to nearest, halves to even, on integers only (d > 0).
i128 roundHalfEven(i128 n, i128 d)
{
    // C++ division truncates toward zero, so q is the quotient rounded toward zero and r has the
    // sign of n. Only r's size matters for the comparison below.
    i128 q = n / d, r = n % d;
    if (r < 0) {
        r = -r;
    }
    // q moves away from zero when the remainder is over half, or exactly half with q odd. For
    // example 45/10 stays at 4 (0.045 to 0.04), 135/10 becomes 14, and -25/10 stays at -2.
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        q += n < 0 ? -1 : 1;
    return q;
}

// The double nearest units × 10^-places, by the C library's correctly rounded reading.
double nearest(i128 units, int places)
{
    // The decimal text, for example "30750e-2" for 307.50, goes to strtod instead of a double
    // division, which could add its own rounding error. The units must fit in qint64.
    const QByteArray text = QByteArray::number(qint64(units)) + "e-" + QByteArray::number(places);
    return std::strtod(text.constData(), nullptr);
}

// The header has VAT slot 0 at the given rate and slots 1 to 3 at 10, 4 and 0, with the document
// discount and withholding as given.
DocumentTotals salesHeader(double iva1, double dto, double irpf)
{
    DocumentTotals t;
    t.iva[0] = iva1;
    t.iva[1] = 10;
    t.iva[2] = 4;
    t.iva[3] = 0;
    t.dto = dto;
    t.irpf = irpf;
    return t;
}

} // namespace

class TstMoney : public QObject
{
    Q_OBJECT

private slots:
    void decimalBasics()
    {
        // fromDouble keeps the shortest digits that read back to the same double. 0.1 + 0.2 keeps
        // its visible error, while 64.575 reads as exactly 64.575 even though the binary value
        // lies just below it.
        QCOMPARE(Decimal::fromDouble(0.1 + 0.2).toString(), QStringLiteral("0.30000000000000004"));
        QCOMPARE(Decimal::fromDouble(64.575).toString(), QStringLiteral("64.575"));
        QCOMPARE(Decimal::fromDouble(1e-7).toString(), QStringLiteral("0.0000001"));
        // rounded rounds halves to even, so -2.5 gives -2 and 3.5 gives 4.
        QCOMPARE(Decimal::fromDouble(-2.5).rounded(0).toString(), QStringLiteral("-2"));
        QCOMPARE(Decimal::fromDouble(3.5).rounded(0).toString(), QStringLiteral("4"));
        // 12.1 / 1.21 is exactly 10, which prints with no trailing zeros.
        QCOMPARE(Decimal::fromString(QStringLiteral("12.1")).dividedBy(Decimal::fromString(QStringLiteral("1.21")), 2)
                     .toString(),
                 QStringLiteral("10"));
        // Parsing is strict: a comma decimal separator throws instead of being read as a point.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Decimal::fromString(QStringLiteral("1,5")));
        QVERIFY_THROWS_EXCEPTION(std::domain_error, Decimal(1).dividedBy(Decimal(), 2));
        // A product of 1e60 is out of range and throws instead of being approximated.
        QVERIFY_THROWS_EXCEPTION(std::overflow_error,
                                 Decimal::fromDouble(1e30) * Decimal::fromDouble(1e30));
    }

    // Every kind of amount at a true decimal half, where binary doubles land on either side.
    void halves_data()
    {
        QTest::addColumn<double>("pvp");
        QTest::addColumn<double>("unidades");
        QTest::addColumn<double>("lineDto");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("dto");
        QTest::addColumn<double>("irpf");
        QTest::addColumn<double>("lineTotal");
        QTest::addColumn<double>("impiva");
        QTest::addColumn<double>("impdto");
        QTest::addColumn<double>("impirpf");
        QTest::addColumn<double>("total");
        // name: pvp, units, line dto, VAT, doc dto, IRPF → line, VAT, discount, IRPF, total
        QTest::newRow("21% of 307.50") << 307.50 << 1.0 << 0.0 << 21.0 << 0.0 << 0.0 << 307.50 << 64.58 << 0.0
                                       << 0.0 << 372.08;
        QTest::newRow("10% of 935.85") << 935.85 << 1.0 << 0.0 << 10.0 << 0.0 << 0.0 << 935.85 << 93.58 << 0.0
                                       << 0.0 << 1029.43;
        QTest::newRow("10% of 100.35") << 100.35 << 1.0 << 0.0 << 10.0 << 0.0 << 0.0 << 100.35 << 10.04 << 0.0
                                       << 0.0 << 110.39;
        // 0.125 goes down to 0.12 and 0.375 goes up to 0.38.
        QTest::newRow("25% of 0.50") << 0.50 << 1.0 << 0.0 << 25.0 << 0.0 << 0.0 << 0.50 << 0.12 << 0.0 << 0.0
                                     << 0.62;
        QTest::newRow("25% of 1.50") << 1.50 << 1.0 << 0.0 << 25.0 << 0.0 << 0.0 << 1.50 << 0.38 << 0.0 << 0.0
                                     << 1.88;
        // Withholding rounds the same way: 15.015 gives 15.02 and 15.045 gives 15.04. Each total
        // is the base minus the withholding.
        QTest::newRow("IRPF 15% of 100.10") << 100.10 << 1.0 << 0.0 << 0.0 << 0.0 << 15.0 << 100.10 << 0.0 << 0.0
                                            << 15.02 << 85.08;
        QTest::newRow("IRPF 15% of 100.30") << 100.30 << 1.0 << 0.0 << 0.0 << 0.0 << 15.0 << 100.30 << 0.0 << 0.0
                                            << 15.04 << 85.26;
        // The discounted base 0.045 to even: 0.04; the discount printed is what the slot lost.
        QTest::newRow("document discount 10% of 0.05") << 0.05 << 1.0 << 0.0 << 0.0 << 10.0 << 0.0 << 0.05 << 0.0
                                                       << 0.01 << 0.0 << 0.04;
        QTest::newRow("document discount 10% of 0.15") << 0.15 << 1.0 << 0.0 << 0.0 << 10.0 << 0.0 << 0.15 << 0.0
                                                       << 0.01 << 0.0 << 0.14; // 0.135 to even: 0.14
        // The line net rounds after the line discount: 0.575 gives 0.58 and 0.625 gives 0.62.
        QTest::newRow("line net with discount 50% of 1.15") << 1.15 << 1.0 << 50.0 << 0.0 << 0.0 << 0.0 << 0.58
                                                            << 0.0 << 0.0 << 0.0 << 0.58;
        QTest::newRow("line net with discount 50% of 1.25") << 1.25 << 1.0 << 50.0 << 0.0 << 0.0 << 0.0 << 0.62
                                                            << 0.0 << 0.0 << 0.0 << 0.62;
        // 2.5 × 0.21 = 0.525, which rounds to 0.52.
        QTest::newRow("quantity 2.5 of 0.21") << 0.21 << 2.5 << 0.0 << 0.0 << 0.0 << 0.0 << 0.52 << 0.0 << 0.0
                                              << 0.0 << 0.52;
        // A quantity of 0 prices the line as one unit: 4.35, with VAT 0.435 going to 0.44 and a
        // total of 4.79.
        QTest::newRow("quantity 0 counts once") << 4.35 << 0.0 << 0.0 << 10.0 << 0.0 << 0.0 << 4.35 << 0.44 << 0.0
                                                << 0.0 << 4.79;
    }

    void halves()
    {
        QFETCH(double, pvp);
        QFETCH(double, unidades);
        QFETCH(double, lineDto);
        QFETCH(double, iva);
        QFETCH(double, dto);
        QFETCH(double, irpf);
        DocumentTotals t = salesHeader(iva, dto, irpf);
        QList<DocumentLine> lines{{unidades, pvp, lineDto, iva, 0}};
        // A factor of 100 rounds prices to cents, as a factor of 1000 gives three decimals in
        // productPrices. The call fills in the line's total.
        computeSalesTotals(t, lines, 100);
        QTEST(lines[0].total, "lineTotal");
        // VAT is summed over the four slots, so the check does not depend on which slot took the
        // line.
        QTEST(t.impiva[0] + t.impiva[1] + t.impiva[2] + t.impiva[3], "impiva");
        QTEST(t.impdto, "impdto");
        QTEST(t.impirpf, "impirpf");
        QTEST(t.total, "total");
    }

    // The surcharge is rounded to cents and the expense discount is held to 4 decimals at a half.
    void surchargeAndExpense()
    {
        DocumentTotals t = salesHeader(21, 0, 0);
        t.re[0] = 5.2;
        t.recargo = true;
        QList<DocumentLine> lines{{1, 100.05, 0, 21.0, 0}};
        // 100.05 × 21% = 21.0105 gives 21.01, and the 5.2% surcharge is 5.2026, which gives 5.20.
        computeSalesTotals(t, lines, 100);
        QCOMPARE(t.impre[0], 5.2);
        QCOMPARE(t.impreTotal, 5.2);
        QCOMPARE(t.total, 126.26); // 100.05 + 21.01 + 5.20

        DocumentTotals g;
        g.base[0] = 200;
        g.iva[0] = 21;
        g.dto = 12.34565; // held as 12.3456 (half to even), not 12.3457
        // 200 less 12.3456% is 175.3088, kept to four places. VAT here is 21% of the undiscounted
        // 200, which is 42, and 175.3088 + 42 rounds to the total of 217.31.
        computeExpenseTotals(g);
        QCOMPARE(g.basedes, 175.3088);
        QCOMPARE(g.impiva[0], 42.0);
        QCOMPARE(g.total, 217.31);
    }

    // Random bases, quantities, discounts and rates against a reference in integers: every
    // amount a sales document stores must be the one the rounding rule gives on paper.
    void randomAgainstIntegerReference()
    {
        // The fixed seed makes the same 100000 cases, and so any mismatch, come back on every run.
        QRandomGenerator rng(20261213);
        const int rates[] = {2100, 1000, 400, 500, 750, 1900, 1234};
        int mismatches = 0;
        QString first;
        for (int i = 0; i < 100000; ++i) {
            const qint64 B = rng.bounded(1, 1000001);                  // price in cents
            const qint64 Q = i % 3 == 0 ? 1000 : rng.bounded(1, 20000); // quantity in thousandths
            const qint64 L = i % 4 == 0 ? rng.bounded(0, 10001) : 0;    // line discount, hundredths of %
            const qint64 R = i % 5 == 0 ? rng.bounded(0, 3001) : rates[i % 7]; // VAT, hundredths of %
            const qint64 D = i % 2 == 0 ? rng.bounded(0, 5001) : 0;     // document discount
            const qint64 I = i % 3 == 1 ? rng.bounded(0, 2001) : 0;     // withholding

            // Reference: everything in integers of 10^-8 euros or cents.
            const i128 net6 = i128(B) * 10000 - i128(B) * L; // millionths
            const i128 netC = roundHalfEven(net6, 10000);
            // The quantity in thousandths is applied to the rounded net. Each later amount also
            // starts from cents already rounded, not from exact products.
            const i128 lineC = roundHalfEven(netC * Q, 1000);
            const i128 basedC = roundHalfEven(lineC * 10000 - lineC * D, 10000); // the slot's base, to cents
            const i128 impivaC = roundHalfEven(basedC * R, 10000);
            const i128 impdtoC = lineC - basedC; // what the slot lost
            const i128 impirpfC = roundHalfEven(basedC * I, 10000);
            const i128 totalC = basedC + impivaC - impirpfC; // the sum of what is printed

            // Each rate and price is given as the double nearest its decimal value, for example R
            // = 2100 gives 21.0, as a user would type it.
            DocumentTotals t = salesHeader(nearest(R, 2), nearest(D, 2), nearest(I, 2));
            t.iva[1] = t.iva[2] = t.iva[3] = -1; // only slot 1 takes the line
            QList<DocumentLine> lines{{nearest(Q, 3), nearest(B, 2), nearest(L, 2), nearest(R, 2), 0}};
            computeSalesTotals(t, lines, 100);
            // Doubles are compared exactly. The code must produce the very double nearest each
            // reference amount in cents, not something merely close to it.
            const bool ok = lines[0].total == nearest(lineC, 2) && t.based[0] == nearest(basedC, 2) &&
                            t.basedes == nearest(basedC, 2) && t.impiva[0] == nearest(impivaC, 2) &&
                            t.impdto == nearest(impdtoC, 2) && t.impirpf == nearest(impirpfC, 2) &&
                            t.total == nearest(totalC, 2);
            // Every mismatch is counted, but only the first one is formatted, with 17 significant
            // digits, for the failure message.
            if (!ok && mismatches++ == 0)
                first = QStringLiteral("B=%1 Q=%2 L=%3 R=%4 D=%5 I=%6: line %7 VAT %8 total %9")
                            .arg(B).arg(Q).arg(L).arg(R).arg(D).arg(I)
                            .arg(lines[0].total, 0, 'g', 17).arg(t.impiva[0], 0, 'g', 17).arg(t.total, 0, 'g', 17);
        }
        QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("%1 mismatches; first %2").arg(mismatches).arg(first)));
    }

    // The product window's pair of prices.
    void productPrices_data()
    {
        QTest::addColumn<double>("pvp");
        QTest::addColumn<double>("iva");
        QTest::addColumn<int>("factor");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("back");
        QTest::newRow("plain") << 10.0 << 21.0 << 100 << 12.1 << 10.0;
        // 0.50 at 25% is 0.625, which rounds to 0.62. Converting back gives 0.50 again.
        QTest::newRow("half to even") << 0.50 << 25.0 << 100 << 0.62 << 0.50;
        QTest::newRow("21% of 307.50") << 307.50 << 21.0 << 100 << 372.08 << 307.50; // 372.075 → 372.08
        // 10.00 / 1.21 = 8.2644…, which is 8.264 at a factor of 1000.
        QTest::newRow("three decimals") << 8.264 << 21.0 << 1000 << 10.0 << 8.264;
    }

    void productPrices()
    {
        QFETCH(double, pvp);
        QFETCH(double, iva);
        QFETCH(int, factor);
        QFETCH(double, total);
        QFETCH(double, back);
        QCOMPARE(priceWithTax(pvp, iva), total);
        QCOMPARE(priceBeforeTax(total, iva, factor, -1), back);
        // A rate of −100 leaves nothing to divide by, so the fourth argument (7.5) comes back
        // unchanged. In the line above that argument is −1 and is never returned.
        QCOMPARE(priceBeforeTax(total, -100, factor, 7.5), 7.5); // no price before tax: kept
    }

    // Every stored amount of the demo company is the rule applied in decimal to the stored
    // values: line totals, slot bases, taxes and totals of every sales document and expense.
    void demoCompanyRecomputed()
    {
        TestDb db;
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        // The rounding factor is derived from the company's stored DECIMALES_B value, not fixed at
        // 100.
        const int factor = roundingFactorFrom(fb::queryValue(c, QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")));

        QHash<qint64, QList<DocumentLine>> linesOf;
        {
            // Lines are grouped by document and ordered by ORDEN, so line k of the recomputation
            // is compared with stored line k.
            fb::Statement s(c, QStringLiteral("SELECT ORIGEN, UNIDADES, PVP, DTO, IVA, TOTAL FROM LIN_VEN ORDER BY ORIGEN, ORDEN"));
            s.execute();
            while (s.fetch()) {
                DocumentLine l;
                l.unidades = s.value(1).toDouble();
                // A null price or rate leaves the line's default value in place instead of reading
                // null as a number.
                if (!s.isNull(2))
                    l.pvp = s.value(2).toDouble();
                l.dto = s.value(3).toDouble();
                if (!s.isNull(4))
                    l.iva = s.value(4).toDouble();
                l.total = s.value(5).toDouble();
                linesOf[s.value(0).toLongLong()].append(l);
            }
        }
        const QStringList amounts{"BASE", "BASEDES", "IMPIVA", "IMPDTO", "IMPIRPF", "TOTAL"};
        int documents = 0;
        QStringList wrong;
        fb::Statement s(c, QStringLiteral("SELECT * FROM VENTAS"));
        s.execute();
        while (s.fetch()) {
            ++documents;
            DocumentTotals t;
            for (int n = 0; n < 4; ++n) {
                t.iva[n] = s.value(QStringLiteral("IVA%1").arg(n + 1)).toDouble();
                t.re[n] = s.value(QStringLiteral("RE%1").arg(n + 1)).toDouble();
            }
            t.dto = s.value(QStringLiteral("DTO")).toDouble();
            t.irpf = s.value(QStringLiteral("IRPF")).toDouble();
            t.gasto1 = s.value(QStringLiteral("GASTO1")).toDouble();
            t.gasto2 = s.value(QStringLiteral("GASTO2")).toDouble();
            t.recargo = s.value(QStringLiteral("RECARGO")).toInt() == 1;
            QList<DocumentLine> lines = linesOf.value(s.value(QStringLiteral("ID")).toLongLong());
            // The stored line totals are copied before computeSalesTotals overwrites them in
            // lines.
            const QList<DocumentLine> stored = lines;
            computeSalesTotals(t, lines, factor);
            const QString doc = s.value(QStringLiteral("TIPO")).toString() + QLatin1Char(' ') +
                                s.value(QStringLiteral("SERIE")).toString() + QLatin1Char('-') +
                                s.value(QStringLiteral("NUMERO")).toString();
            for (int k = 0; k < lines.size(); ++k)
                if (lines[k].total != stored[k].total)
                    wrong << doc + QStringLiteral(" line %1").arg(k + 1);
            // The six values are in the same order as the amounts list above.
            const double got[] = {t.baseTotal, t.basedes, t.impivaTotal, t.impdto, t.impirpf, t.total};
            for (int k = 0; k < amounts.size(); ++k)
                if (s.value(amounts[k]).toDouble() != got[k])
                    wrong << doc + QLatin1Char(' ') + amounts[k] + QStringLiteral(" stored %1, rule %2")
                                                                  .arg(s.value(amounts[k]).toDouble(), 0, 'g', 17)
                                                                  .arg(got[k], 0, 'g', 17);
            for (int n = 0; n < 4; ++n)
                if (s.value(QStringLiteral("IMPIVA%1").arg(n + 1)).toDouble() != t.impiva[n])
                    wrong << doc + QStringLiteral(" IMPIVA%1").arg(n + 1);
        }
        // The demo company must have over 100 documents, so the check cannot pass on an empty
        // table.
        QVERIFY(documents > 100);

        int expenses = 0;
        fb::Statement g(c, QStringLiteral("SELECT * FROM GASTOS"));
        g.execute();
        while (g.fetch()) {
            ++expenses;
            DocumentTotals t;
            for (int n = 0; n < 4; ++n) {
                t.iva[n] = g.value(QStringLiteral("IVA%1").arg(n + 1)).toDouble();
                t.base[n] = g.value(QStringLiteral("BASE%1").arg(n + 1)).toDouble();
                // For expenses, the slot bases and surcharges are inputs read as stored; only the
                // amounts in the list are recomputed.
                t.impre[n] = g.value(QStringLiteral("IMPRE%1").arg(n + 1)).toDouble();
            }
            t.dto = g.value(QStringLiteral("DTO")).toDouble();
            t.irpf = g.value(QStringLiteral("IRPF")).toDouble();
            t.gasto1 = g.value(QStringLiteral("GASTO1")).toDouble();
            t.gasto2 = g.value(QStringLiteral("GASTO2")).toDouble();
            computeExpenseTotals(t);
            const double got[] = {t.baseTotal, t.basedes, t.impivaTotal, t.impdto, t.impirpf, t.total};
            for (int k = 0; k < amounts.size(); ++k)
                if (g.value(amounts[k]).toDouble() != got[k])
                    wrong << QStringLiteral("expense %1 ").arg(g.value(QStringLiteral("ID")).toLongLong()) + amounts[k];
        }

        fb::Statement p(c, QStringLiteral("SELECT ARTICULO, PVP, IVA, TOTAL FROM ARTICULOS WHERE PVP IS NOT NULL"));
        p.execute();
        // Products with no stored total are skipped.
        while (p.fetch())
            if (!p.isNull(3) && p.value(3).toDouble() != priceWithTax(p.value(1).toDouble(), p.value(2).toDouble()))
                wrong << QStringLiteral("product ") + p.value(0).toString();

        // The message gives the counts and at most the first ten amounts that are off.
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 amounts off the rule (of %2 documents, %3 expenses): %4")
                                                 .arg(wrong.size()).arg(documents).arg(expenses)
                                                 .arg(wrong.mid(0, 10).join(QStringLiteral("; ")))));
    }
};

QTEST_GUILESS_MAIN(TstMoney)
#include "tst_money.moc"
