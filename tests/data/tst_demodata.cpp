// The demo company: the totals arithmetic its documents are written with, and the facts of the
// demo database that the program, the other tests and the benchmarks rely on.
#include "core/CommercialCore.h"
#include "core/DemoDocuments.h"
#include "core/DemoGrowth.h"
#include "banking/Remittances.h"
#include "base/Money.h"
#include "core/Totals.h"
#include "data/DatabaseCreator.h"
#include "data/DemoData.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using quorvel::DocumentLine;
using quorvel::DocumentTotals;

namespace {

// Suffixes "1" to "4" of the four VAT slots, used for every column name built per slot.
const QString kSlots[4] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};

// The header amounts by column name.
QMap<QString, double> amounts(const DocumentTotals &t)
{
    // Keys are the header column names: BASE, BASED, IMPIVA and IMPRE for each slot, plus six
    // document totals. The same map is compared with hand-written KEY=value expectations and with
    // stored rows read by column name. It has no key for the summed IMPRE.
    QMap<QString, double> m;
    for (int n = 0; n < 4; ++n) {
        m.insert(QStringLiteral("BASE") + kSlots[n], t.base[n]);
        m.insert(QStringLiteral("BASED") + kSlots[n], t.based[n]);
        m.insert(QStringLiteral("IMPIVA") + kSlots[n], t.impiva[n]);
        m.insert(QStringLiteral("IMPRE") + kSlots[n], t.impre[n]);
    }
    m.insert(QStringLiteral("BASE"), t.baseTotal);
    m.insert(QStringLiteral("BASEDES"), t.basedes);
    m.insert(QStringLiteral("IMPIVA"), t.impivaTotal);
    m.insert(QStringLiteral("IMPDTO"), t.impdto);
    m.insert(QStringLiteral("IMPIRPF"), t.impirpf);
    m.insert(QStringLiteral("TOTAL"), t.total);
    return m;
}

// Relative tolerance with a floor of one. Against b = 0 the difference must stay within 1e-9;
// against b = 1e6 it must stay within 1e-3. Both are far below a cent.
bool same(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

// "KEY=value KEY=value" against what was computed; returns the differences.
QStringList differences(const QMap<QString, double> &actual, const QString &expected)
{
    // Only the keys listed are checked. A key the map lacks, such as LINE3 when there are two
    // lines, is reported as unknown rather than ignored.
    QStringList out;
    for (const QString &pair : expected.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        // The text after the first '=' is parsed as a double; a pair with no '=' reads as 0.
        const double want = pair.section(QLatin1Char('='), 1).toDouble();
        if (!actual.contains(key))
            out << key + QStringLiteral(" unknown");
        else if (!same(actual.value(key), want))
            out << QStringLiteral("%1 %2 != %3").arg(key).arg(actual.value(key), 0, 'g', 17).arg(want);
    }
    return out;
}

// "UNITSxPRICE@RATE-DISCOUNT=TOTAL" per line, ";" between lines; "_" is an empty price or rate.
QList<DocumentLine> parseLines(const QString &text)
{
    // Per item: units (may be negative), 'x', price or '_', '@', rate or '_', an optional
    // "-discount" and an optional "=total". "3x10@21-5" gives units 3, price 10, rate 21 and
    // discount 5. With no "=total", the total parses from an empty capture as 0.
    static const QRegularExpression re(
        QStringLiteral(R"(^([-\d.]+)x([\d._]+)@([\d._]+)(?:-([\d.]+))?(?:=([-\d.]+))?$)"));
    QList<DocumentLine> lines;
    for (const QString &item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto m = re.match(item.trimmed());
        // A malformed item aborts the whole run, so a typo in a table row cannot pass silently.
        if (!m.hasMatch())
            qFatal("bad line %s", qPrintable(item));
        DocumentLine l;
        l.unidades = m.captured(1).toDouble();
        // "_" leaves pvp unassigned, which is how a row describes an empty price. The rate is
        // handled the same way below.
        if (m.captured(2) != QLatin1String("_"))
            l.pvp = m.captured(2).toDouble();
        if (m.captured(3) != QLatin1String("_"))
            l.iva = m.captured(3).toDouble();
        l.dto = m.captured(4).toDouble();
        l.total = m.captured(5).toDouble();
        lines.append(l);
    }
    return lines;
}

// Fills the four slots from "a/b/c/d". Missing parts read as 0, so "21/10" gives 21, 10, 0, 0.
void setRates(double (&target)[4], const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    for (int n = 0; n < 4; ++n)
        target[n] = parts.value(n).toDouble();
}

// Recomputes every sales document from its stored lines and header inputs; lists what differs.
QStringList checkSalesTotals(fb::Connection &c, int factor)
{
    // All lines are read first and grouped by their document id (ORIGEN) in ORDEN order. Their
    // ORDEN values are kept alongside for the numbering check.
    QHash<int, QList<DocumentLine>> lines;
    QHash<int, QList<int>> orders;
    fb::Statement ls(
        c, QStringLiteral("SELECT ORIGEN, ORDEN, UNIDADES, PVP, DTO, IVA, TOTAL FROM LIN_VEN ORDER BY ORIGEN, ORDEN"));
    ls.execute();
    while (ls.fetch()) {
        DocumentLine l;
        l.unidades = ls.value(2).toDouble();
        // A NULL price or rate is left unset, just like "_" in the hand-written rows.
        if (!ls.isNull(3))
            l.pvp = ls.value(3).toDouble();
        l.dto = ls.value(4).toDouble();
        if (!ls.isNull(5))
            l.iva = ls.value(5).toDouble();
        l.total = ls.value(6).toDouble();
        lines[ls.value(0).toInt()].append(l);
        orders[ls.value(0).toInt()].append(ls.value(1).toInt());
    }

    QStringList problems;
    fb::Statement hs(c, QStringLiteral("SELECT * FROM VENTAS ORDER BY ID"));
    hs.execute();
    int headers = 0;
    // Stops fetching headers once ten problems are listed. One header can still add several, so
    // more than ten may be returned.
    while (hs.fetch() && problems.size() < 10) {
        ++headers;
        const int id = hs.value(QStringLiteral("ID")).toInt();
        const QString doc = hs.value(QStringLiteral("NUMDOCU")).toString();
        DocumentTotals t;
        for (int n = 0; n < 4; ++n) {
            t.iva[n] = hs.value(QStringLiteral("IVA") + kSlots[n]).toDouble();
            t.re[n] = hs.value(QStringLiteral("RE") + kSlots[n]).toDouble();
        }
        t.dto = hs.value(QStringLiteral("DTO")).toDouble();
        t.irpf = hs.value(QStringLiteral("IRPF")).toDouble();
        t.gasto1 = hs.value(QStringLiteral("GASTO1")).toDouble();
        t.gasto2 = hs.value(QStringLiteral("GASTO2")).toDouble();
        t.recargo = hs.value(QStringLiteral("RECARGO")).toInt() == 1;
        // stored keeps the database's line totals. computed is a copy that computeSalesTotals
        // rewrites, so each line is compared before and after.
        const QList<DocumentLine> stored = lines.value(id);
        QList<DocumentLine> computed = stored;
        // Uses the company's rounding factor, not the fixed 100 of the hand-written cases.
        quorvel::computeSalesTotals(t, computed, factor);
        if (stored.isEmpty())
            problems << doc + QStringLiteral(": no lines");
        for (int i = 0; i < stored.size(); ++i) {
            if (!same(stored[i].total, computed[i].total))
                problems << QStringLiteral("%1 line %2: stored %3, computed %4")
                                .arg(doc)
                                .arg(i + 1)
                                .arg(stored[i].total)
                                .arg(computed[i].total);
            // Each document's ORDEN values must run 1, 2, 3… in the order read.
            if (orders.value(id).value(i) != i + 1)
                problems << QStringLiteral("%1: lines not numbered 1 to n").arg(doc);
        }
        // Every amount the computation produces is compared with the header column of the same
        // name.
        const QMap<QString, double> want = amounts(t);
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const double have = hs.value(it.key()).toDouble();
            if (!same(have, it.value()))
                problems << QStringLiteral("%1 %2: stored %3, computed %4")
                                .arg(doc, it.key())
                                .arg(have, 0, 'g', 17)
                                .arg(it.value(), 0, 'g', 17);
        }
        // Independent of the computation: the total is what the summary adds up to.
        const double sum =
            hs.value(QStringLiteral("BASEDES")).toDouble() + hs.value(QStringLiteral("IMPIVA")).toDouble() +
            hs.value(QStringLiteral("IMPRE")).toDouble() - hs.value(QStringLiteral("IMPIRPF")).toDouble();
        // 0.0051 allows half a cent of rounding between the stored parts. IMPRE here is the stored
        // header sum, which amounts does not compute.
        if (std::abs(sum - hs.value(QStringLiteral("TOTAL")).toDouble()) > 0.0051)
            problems << QStringLiteral("%1: TOTAL %2 is not its summary %3")
                            .arg(doc)
                            .arg(hs.value(QStringLiteral("TOTAL")).toDouble())
                            .arg(sum);
    }
    // Without this, an empty VENTAS table would report no problems.
    if (headers == 0)
        problems << QStringLiteral("no sales documents");
    return problems;
}

// Takes the remainder by 97 one digit at a time, so no value grows past 96 × 10 + 9. For "123" the
// steps are 1, 12, then 123 % 97 = 26.
int modulo97(const QString &digits)
{
    int rest = 0;
    for (const QChar c : digits)
        rest = (rest * 10 + c.digitValue()) % 97;
    return rest;
}

bool validIban(const QString &iban)
{
    // A value shorter than 15 characters, or one that does not start with two letters, fails at
    // once.
    if (iban.size() < 15 || !iban.at(0).isLetter() || !iban.at(1).isLetter())
        return false;
    QString digits;
    // Moves the first four characters to the end and turns each letter into two digits ('A' is 10,
    // 'E' is 14). The whole string must then leave remainder 1.
    for (const QChar c : iban.mid(4) + iban.left(4))
        digits += c.isDigit() ? QString(c) : QString::number(c.toUpper().unicode() - 'A' + 10);
    return modulo97(digits) == 1;
}

// Control digits of a Spanish account "EEEE-OOOO-DD-NNNNNNNNNN".
bool validAccount(const QString &account)
{
    // Captures the bank and office groups, the two control digits separately, and the ten-digit
    // number.
    static const QRegularExpression shape(QStringLiteral(R"(^(\d{4})-(\d{4})-(\d)(\d)-(\d{10})$)"));
    const auto m = shape.match(account);
    if (!m.hasMatch())
        return false;
    // Weighted sum of ten digits modulo 11, then 11 minus that remainder, with 11 mapped to 0 and
    // 10 to 1.
    auto control = [](const QString &ten) {
        static const int weights[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += ten[i].digitValue() * weights[i];
        const int d = 11 - sum % 11;
        return d == 11 ? 0 : d == 10 ? 1 : d;
    };
    // The first control digit covers "00", bank and office; the second covers the ten-digit
    // number. For 2100-0418-45-0200051332, "0021000418" sums to 95, 95 % 11 = 7 and 11 − 7 = 4.
    // "0200051332" sums to 105, 105 % 11 = 6 and 11 − 6 = 5, which matches "45".
    return control(QStringLiteral("00") + m.captured(1) + m.captured(2)) == m.captured(3).toInt() &&
           control(m.captured(5)) == m.captured(4).toInt();
}

// Spanish tax ids: a person's NIF (eight digits and a letter) or a company's CIF.
bool validTaxId(const QString &id)
{
    // Eight digits and a capital letter. The letter must be the table's character at the number
    // modulo 23.
    static const QRegularExpression nif(QStringLiteral(R"(^\d{8}[A-Z]$)"));
    // A leading letter from the listed set, seven digits, and a control that may be a digit or a
    // letter.
    static const QRegularExpression cif(QStringLiteral(R"(^[ABCDEFGHJNPQRSUVW]\d{7}[0-9A-J]$)"));
    if (nif.match(id).hasMatch())
        return id.at(8) == QLatin1Char("TRWAGMYFPDXBNJZSQVHLCKE"[id.left(8).toInt() % 23]);
    if (!cif.match(id).hasMatch())
        return false;
    int sum = 0;
    // Positions 1, 3, 5 and 7 are doubled and their digits summed; even positions are added as
    // they are.
    for (int i = 1; i <= 7; ++i) {
        const int d = id.at(i).digitValue();
        sum += i % 2 == 0 ? d : (2 * d) / 10 + (2 * d) % 10;
    }
    // Worked on B28765436: positions 1, 3, 5 and 7 hold 2, 7, 5 and 3, giving 4 + 5 + 1 + 6 = 16.
    // Even positions add 8 + 6 + 4 = 18, for a sum of 34. The control is (10 − 4) % 10 = 6, which
    // the final '6' matches.
    const int control = (10 - sum % 10) % 10;
    const QChar last = id.at(8);
    // Either that digit or the letter at the same index of the second table is accepted.
    return last == QChar(u'0' + control) || last == QLatin1Char("JABCDEFGHI"[control]);
}

// First column of the first row as an int, for the COUNT and MAX queries below.
int intValue(fb::Connection &c, const QString &sql) { return fb::queryValue(c, sql).toInt(); }

} // namespace

// The read-only checks share the template copy m_db. Growing and remaking write to databases of
// their own, so m_db stays as it was made.
class TstDemoData : public QObject
{
    Q_OBJECT

private slots:
    // m_factor comes from the company's DECIMALES_B and is used for every check against stored
    // documents.
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        m_factor = quorvel::roundingFactor(
            fb::queryValue(m_db.connection(), QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")).toInt());
    }

    // Each row holds lines in the parseLines notation, the VAT and surcharge rates as "a/b/c/d",
    // the surcharge-customer flag, the header discount, withholding, one charge, and the expected
    // KEY=value pairs. Keys left out are not checked.
    void salesTotals_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("rates");
        QTest::addColumn<QString>("surcharges");
        QTest::addColumn<bool>("recargo");
        QTest::addColumn<double>("dto");
        QTest::addColumn<double>("irpf");
        QTest::addColumn<double>("gasto1");
        QTest::addColumn<QString>("expected");

        const QString rates = QStringLiteral("21/10/4/0");
        const QString re = QStringLiteral("5.2/1.4/0.5/0");
        QTest::newRow("worked example: discounts and withholding")
            << "3x10@21-5; 1x100@10" << rates << re << false << 10.0 << 15.0 << 0.0
            << "LINE1=28.5 LINE2=100 BASE1=28.5 BASE2=100 BASE=128.5 BASEDES=115.65 BASED1=25.65 BASED2=90 "
               "IMPIVA1=5.39 IMPIVA2=9 IMPIVA=14.39 IMPDTO=12.85 IMPIRPF=17.35 TOTAL=112.69";
        // 0.5 × 25% = 0.125 and 1.5 × 25% = 0.375. Both halves go to the even cent, giving 0.12
        // and 0.38.
        QTest::newRow("VAT half rounds down to even")
            << "1x0.5@25"
            << "25/10/4/0" << re << false << 0.0 << 0.0 << 0.0 << "IMPIVA1=0.12 TOTAL=0.62";
        QTest::newRow("VAT half rounds up to even")
            << "1x1.5@25"
            << "25/10/4/0" << re << false << 0.0 << 0.0 << 0.0 << "IMPIVA1=0.38 TOTAL=1.88";
        // 0.99 less 15% is 0.8415, rounded to 0.84, times 7 = 5.88. Multiplying first would give
        // 5.8905, rounded to 5.89.
        QTest::newRow("line net price rounded before the quantity")
            << "7x0.99@21-15" << rates << re << false << 0.0 << 0.0 << 0.0 << "LINE1=5.88 BASE1=5.88";
        // 7% matches none of the header rates, so its 100 reaches no slot. The total is the 21%
        // line alone: 10 + 2.1.
        QTest::newRow("rate of no slot is left out") << "1x100@7; 1x10@21" << rates << re << false << 0.0 << 0.0 << 0.0
                                                     << "LINE1=100 BASE1=10 BASE=10 TOTAL=12.1";
        // With 10 in both slots 2 and 3, the line lands in slot 3 and slot 2 stays at 0.
        QTest::newRow("rate held twice goes to the higher slot")
            << "1x100@10"
            << "21/10/10/0" << re << false << 0.0 << 0.0 << 0.0 << "BASE2=0 BASE3=100 IMPIVA3=10 TOTAL=110";
        // An empty rate puts the 50 into slot 4, with no VAT.
        QTest::newRow("empty rate is the untaxed slot")
            << "2x25@_" << rates << re << false << 0.0 << 0.0 << 0.0 << "BASE4=50 IMPIVA=0 TOTAL=50";
        // 100.05 × 21% = 21.0105 → 21.01 and 100.05 × 5.2% = 5.2026 → 5.20, so the total is 100.05
        // + 21.01 + 5.2.
        QTest::newRow("surcharge to cents, total to cents") << "1x100.05@21" << rates << re << true << 0.0 << 0.0 << 0.0
                                                            << "IMPIVA1=21.01 IMPRE1=5.2 IMPRE2=0 TOTAL=126.26";
        // 9.576 twice: summed unrounded the total would be 22.12, one cent short of what prints.
        QTest::newRow("discounted slots to cents: the total is the printed parts")
            << "1x10.08@21; 1x10.08@10" << rates << re << false << 5.0 << 0.0 << 0.0
            << "BASED1=9.58 BASED2=9.58 BASEDES=19.16 IMPIVA=2.97 IMPDTO=1 TOTAL=22.13";
        // Each slot's surcharge rounds to a cent first: 0.0052 and 0.0056 both become 0.01. VAT
        // 0.021 and 0.04 gives 0.06, so the total is 0.5 + 0.06 + 0.02.
        QTest::newRow("surcharges to cents: the total is the printed parts")
            << "1x0.1@21; 1x0.4@10" << rates << re << true << 0.0 << 0.0 << 0.0
            << "IMPRE1=0.01 IMPRE2=0.01 IMPIVA=0.06 TOTAL=0.58";
        // Slot 4 carries no surcharge even though its surcharge rate here is 3.
        QTest::newRow("no surcharge on the untaxed slot")
            << "1x100@0" << rates << "5.2/1.4/0.5/3" << true << 0.0 << 0.0 << 0.0 << "BASE4=100 IMPRE4=0 TOTAL=100";
        QTest::newRow("surcharge only for surcharge customers")
            << "1x100@21" << rates << re << false << 0.0 << 0.0 << 0.0 << "IMPRE1=0 TOTAL=121";
        // A 100% discount empties the taxed base. The 12 charge still passes into BASEDES and the
        // total, untaxed.
        QTest::newRow("full discount leaves the charges")
            << "2x50@21" << rates << re << false << 100.0 << 0.0 << 12.0
            << "BASE1=100 BASED1=0 IMPIVA=0 BASEDES=12 IMPDTO=100 TOTAL=12";
        // VAT applies to the 200 only (42). Withholding applies to BASEDES 220, charge included
        // (33). 220 + 42 − 33 = 229.
        QTest::newRow("charge is taxed by nothing but withheld on")
            << "1x200@21" << rates << re << false << 0.0 << 15.0 << 20.0
            << "BASEDES=220 IMPIVA1=42 IMPIRPF=33 TOTAL=229";
        // With no price, the stored 40 is kept as the line amount.
        QTest::newRow("empty price keeps the stored line total")
            << "1x_@21=40" << rates << re << false << 0.0 << 0.0 << 0.0 << "LINE1=40 BASE1=40 TOTAL=48.4";
        // A zero quantity takes the price once: the line is 12.5, not 0.
        QTest::newRow("quantity 0 counts once")
            << "0x12.5@21" << rates << re << false << 0.0 << 0.0 << 0.0 << "LINE1=12.5 BASE1=12.5";
        QTest::newRow("negative quantities credit")
            << "-2x10@21" << rates << re << false << 0.0 << 0.0 << 0.0 << "LINE1=-20 IMPIVA1=-4.2 TOTAL=-24.2";
        // With no lines, BASEDES is the 10 charge, 15% of it is withheld (1.5), and the total is
        // 8.5.
        QTest::newRow("no lines: charges less withholding")
            << "" << rates << re << false << 0.0 << 15.0 << 10.0 << "BASE=0 BASEDES=10 IMPIRPF=1.5 TOTAL=8.5";
    }

    // The rounding factor is fixed at 100 here, so the expected values are in cents whatever the
    // demo company holds.
    void salesTotals()
    {
        QFETCH(QString, lines);
        QFETCH(QString, rates);
        QFETCH(QString, surcharges);
        QFETCH(bool, recargo);
        QFETCH(double, dto);
        QFETCH(double, irpf);
        QFETCH(double, gasto1);
        QFETCH(QString, expected);

        DocumentTotals t;
        setRates(t.iva, rates);
        setRates(t.re, surcharges);
        t.recargo = recargo;
        t.dto = dto;
        t.irpf = irpf;
        t.gasto1 = gasto1;
        QList<DocumentLine> docLines = parseLines(lines);
        quorvel::computeSalesTotals(t, docLines, 100);
        QMap<QString, double> actual = amounts(t);
        // Line totals, as rewritten by the computation, are added as LINE1, LINE2 and so on, next
        // to the header amounts.
        for (int i = 0; i < docLines.size(); ++i)
            actual.insert(QStringLiteral("LINE%1").arg(i + 1), docLines[i].total);
        // Comparing the joined differences with an empty string prints every mismatch at once on
        // failure.
        QCOMPARE(differences(actual, expected).join(QStringLiteral("; ")), QString());
    }

    // Expenses have no lines. They start from the four slot bases given as "a/b/c/d", with rates
    // fixed at 21/10/4/0.
    void expenseTotals_data()
    {
        QTest::addColumn<QString>("bases");
        QTest::addColumn<double>("dto");
        QTest::addColumn<double>("irpf");
        QTest::addColumn<double>("gasto1");
        QTest::addColumn<QString>("expected");

        // 10% off 170 gives BASEDES 153 and IMPDTO 17. The slots keep 100 and 50, so VAT is 21 + 5
        // and the total is 153 + 26 = 179.
        QTest::newRow("discount lowers the taxable total, not the slots")
            << "100/50/0/20" << 10.0 << 0.0 << 0.0
            << "BASE=170 BASED1=100 BASED2=50 BASED4=20 IMPIVA1=21 IMPIVA2=5 BASEDES=153 IMPDTO=17 TOTAL=179";
        QTest::newRow("discount held to four decimals")
            << "300/0/0/0" << 33.33333 << 0.0 << 0.0 << "BASEDES=200.0001 IMPDTO=100";
        // 280 × 21% = 58.8 and 280 × 15% = 42, so the total is 280 + 58.8 − 42 = 296.8.
        QTest::newRow("professional withholding")
            << "280/0/0/0" << 0.0 << 15.0 << 0.0 << "IMPIVA1=58.8 IMPIRPF=42 TOTAL=296.8";
        QTest::newRow("untaxed slot and a charge")
            << "0/0/0/480.5" << 0.0 << 0.0 << 12.0 << "BASE4=480.5 IMPIVA=0 BASEDES=492.5 TOTAL=492.5";
        // 0.5 × 21% = 0.105 is expected as 0.10, so the total is 0.6.
        QTest::newRow("VAT half to even") << "0.5/0/0/0" << 0.0 << 0.0 << 0.0 << "IMPIVA1=0.1 TOTAL=0.6";
    }

    void expenseTotals()
    {
        QFETCH(QString, bases);
        QFETCH(double, dto);
        QFETCH(double, irpf);
        QFETCH(double, gasto1);
        QFETCH(QString, expected);

        DocumentTotals t;
        setRates(t.iva, QStringLiteral("21/10/4/0"));
        setRates(t.base, bases);
        t.dto = dto;
        t.irpf = irpf;
        t.gasto1 = gasto1;
        quorvel::computeExpenseTotals(t);
        QCOMPARE(differences(amounts(t), expected).join(QStringLiteral("; ")), QString());
    }

    // Each row is a COUNT query and the inclusive range its result must fall in. any leaves the
    // top open; 0 to 0 means no such row may exist.
    void databaseFacts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        const int any = std::numeric_limits<int>::max();

        // What there must be.
        QTest::newRow("active customers") << "SELECT COUNT(*) FROM CLIENTES WHERE ACTIVO = 1" << 30 << any;
        QTest::newRow("customers with surcharge") << "SELECT COUNT(*) FROM CLIENTES WHERE RECARGO = 1" << 1 << any;
        QTest::newRow("customers abroad without VAT")
            << "SELECT COUNT(*) FROM CLIENTES WHERE IVA = 0 AND PAIS <> '724'" << 1 << any;
        QTest::newRow("suppliers") << "SELECT COUNT(*) FROM PROVEEDORES" << 10 << any;
        QTest::newRow("other contacts") << "SELECT COUNT(*) FROM OTROS" << 15 << any;
        // Exactly five distinct groups between 1 and 5, so every one of them is used.
        QTest::newRow("other contacts in each fixed group")
            << "SELECT COUNT(DISTINCT GRUPO) FROM OTROS WHERE GRUPO BETWEEN 1 AND 5" << 5 << 5;
        QTest::newRow("products and services") << "SELECT COUNT(*) FROM ARTICULOS" << 40 << any;
        QTest::newRow("services") << "SELECT COUNT(*) FROM ARTICULOS WHERE SERVICIO = 1" << 1 << any;
        QTest::newRow("families in use") << "SELECT COUNT(DISTINCT FAMILIA) FROM ARTICULOS" << 6 << any;
        QTest::newRow("company bank accounts") << "SELECT COUNT(*) FROM CUENTAS" << 2 << any;
        // The company's CUENTA must name exactly one row of CUENTAS.
        QTest::newRow("company default account")
            << "SELECT COUNT(*) FROM EMPRESA E JOIN CUENTAS C ON C.ID = E.CUENTA" << 1 << 1;
        QTest::newRow("invoices of last year") << "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND EXTRACT(YEAR FROM "
                                                  "FECHA) = EXTRACT(YEAR FROM CURRENT_DATE) - 1"
                                               << 100 << any;
        QTest::newRow("series B invoices")
            << "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'B'" << 1 << any;
        QTest::newRow("proforma invoices")
            << "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'P' AND PROFORMA = 1" << 1 << any;
        // The origin must be an invoice with the number the rectifying one quotes, not dated after
        // it, for the same customer. MOTIVO must be non-empty.
        QTest::newRow("rectifying invoices with their origin")
            << "SELECT COUNT(*) FROM VENTAS R JOIN VENTAS O ON O.ID = R.IDFAC_ORIGEN WHERE R.TIPO = 'FV' AND "
               "R.SERIE = 'R' AND R.RECTIFICATIVA = 1 AND O.TIPO = 'FV' AND O.NUMDOCU = R.NUMDOCU_ORIGEN AND "
               "O.FECHA <= R.FECHA AND O.ORIGEN = R.ORIGEN AND R.MOTIVO > ''"
            << 1 << any;
        QTest::newRow("quotes") << "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'PV' AND SERIE = 'P'" << 20 << any;
        // Pairs of series A invoices of one customer and one total, 25 to 35 days apart, the later
        // with the higher number and the same count of lines.
        QTest::newRow("invoices repeated a month later")
            << "SELECT COUNT(*) FROM VENTAS A JOIN VENTAS B ON B.ORIGEN = A.ORIGEN AND B.TOTAL = A.TOTAL AND "
               "B.FECHA BETWEEN A.FECHA + 25 AND A.FECHA + 35 AND B.NUMERO > A.NUMERO WHERE A.TIPO = 'FV' AND "
               "A.SERIE = 'A' AND B.TIPO = 'FV' AND B.SERIE = 'A' AND (SELECT COUNT(*) FROM LIN_VEN L WHERE "
               "L.ORIGEN = A.ID) = (SELECT COUNT(*) FROM LIN_VEN L WHERE L.ORIGEN = B.ID)"
            << 10 << any;
        QTest::newRow("quotes invoiced as they stood")
            << "SELECT COUNT(*) FROM VENTAS Q JOIN VENTAS F ON F.ID = Q.PASA_A WHERE Q.TIPO = 'PV' AND F.TIPO = 'FV' "
               "AND F.ORIGEN = Q.ORIGEN AND F.FECHA >= Q.FECHA AND F.TOTAL = Q.TOTAL"
            << 1 << any;
        // COALESCE counts a NULL rate as a rate of its own, so a document mixing taxed and untaxed
        // lines qualifies.
        QTest::newRow("documents with lines at several VAT rates")
            << "SELECT COUNT(*) FROM (SELECT ORIGEN FROM LIN_VEN GROUP BY ORIGEN HAVING COUNT(DISTINCT COALESCE(IVA, "
               "0)) > 1)"
            << 10 << any;
        QTest::newRow("documents with a discount") << "SELECT COUNT(*) FROM VENTAS WHERE DTO > 0" << 1 << any;
        QTest::newRow("invoices with withholding")
            << "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND IMPIRPF > 0" << 1 << any;
        QTest::newRow("documents with a charge") << "SELECT COUNT(*) FROM VENTAS WHERE GASTO1 > 0" << 1 << any;
        QTest::newRow("documents with surcharge") << "SELECT COUNT(*) FROM VENTAS WHERE IMPRE1 > 0" << 1 << any;
        QTest::newRow("collected invoices") << "SELECT COUNT(*) FROM VENTAS WHERE COBRADO = 1" << 1 << any;
        QTest::newRow("expenses") << "SELECT COUNT(*) FROM GASTOS WHERE TIPO = 'FC'" << 12 << any;
        QTest::newRow("expenses with professional withholding")
            << "SELECT COUNT(*) FROM GASTOS WHERE IRPF = 15 AND IMPIRPF > 0" << 1 << any;
        QTest::newRow("paid expenses") << "SELECT COUNT(*) FROM GASTOS WHERE PAGADO = 1 AND F_PAGADO IS NOT NULL" << 1
                                       << any;
        QTest::newRow("follow-up for every party kind")
            << "SELECT COUNT(DISTINCT GRUPO_ORIGEN) FROM SEGUIMIENTO WHERE TIPO_INCIDENCIA BETWEEN 1 AND 5" << 3 << 3;
        QTest::newRow("remittances") << "SELECT COUNT(*) FROM REMESA" << 1 << 1;
        QTest::newRow("invoices in the remittance")
            << "SELECT COUNT(*) FROM VENTAS V JOIN REMESA R ON R.ID = V.REMESA" << 3 << any;

        // What must not be.
        // Collected only once the file is handed to the bank; each debit on an active mandate.
        QTest::newRow("remittance invoices collected before their file, without an IBAN or a mandate")
            << "SELECT COUNT(*) FROM VENTAS V JOIN REMESA R ON R.ID = V.REMESA JOIN CLIENTES C ON C.ID = V.ORIGEN "
               "WHERE V.TIPO <> 'FV' OR V.COBRADO <> 0 OR V.F_COBRO IS NOT NULL OR C.IBAN IS NULL OR NOT EXISTS "
               "(SELECT 1 FROM MANDATOS M WHERE M.REFERENCIA = V.MANDATO AND M.CLIENTE = V.ORIGEN AND M.ESTADO = 0)"
            << 0 << 0;
        // A suffix other than '000', or an account id missing from CUENTAS, counts the remittance.
        QTest::newRow("remittance on no company account")
            << "SELECT COUNT(*) FROM REMESA R WHERE R.SUFIJO <> '000' OR NOT EXISTS "
               "(SELECT 1 FROM CUENTAS C WHERE C.ID = R.CUENTA)"
            << 0 << 0;
        // All ids minus distinct ids across the three party tables counts each repeat, so zero
        // means no id is used twice.
        QTest::newRow("party identifiers shared between tables")
            << "SELECT COUNT(*) - COUNT(DISTINCT ID) FROM (SELECT ID FROM CLIENTES UNION ALL SELECT ID FROM "
               "PROVEEDORES "
               "UNION ALL SELECT ID FROM OTROS)"
            << 0 << 0;
        // Repeated codes plus codes that are not five digits. Both parts are non-negative, so the
        // sum is zero only when each is.
        QTest::newRow("customer codes not five digits or repeated")
            << "SELECT COUNT(*) - COUNT(DISTINCT CODIGO) + SUM(CASE WHEN CODIGO SIMILAR TO '[0-9]{5}' THEN 0 ELSE 1 "
               "END) "
               "FROM CLIENTES"
            << 0 << 0;
        QTest::newRow("supplier codes not five digits or repeated")
            << "SELECT COUNT(*) - COUNT(DISTINCT CODIGO) + SUM(CASE WHEN CODIGO SIMILAR TO '[0-9]{5}' THEN 0 ELSE 1 "
               "END) "
               "FROM PROVEEDORES"
            << 0 << 0;
        QTest::newRow("parties on unknown provinces, countries or payment methods")
            << "SELECT COUNT(*) FROM CLIENTES C WHERE (C.PROVINCIA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
               "PROVINCIAS P "
               "WHERE P.ID = C.PROVINCIA AND P.PAIS = C.PAIS)) OR NOT EXISTS (SELECT 1 FROM PAISES A WHERE A.ID = "
               "C.PAIS) "
               "OR NOT EXISTS (SELECT 1 FROM FPAGO F WHERE F.ID = C.FORMAPAGO)"
            << 0 << 0;
        // The LEFT JOIN catches headers whose customer is gone. The nullable columns use IS
        // DISTINCT FROM so a NULL on one side only is caught, since <> against NULL is never true.
        QTest::newRow("headers that differ from their customer")
            << "SELECT COUNT(*) FROM VENTAS V LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN WHERE C.ID IS NULL OR "
               "V.NOMBRE <> C.NOMBRE OR V.CIF <> C.CIF OR V.NOMBREFISCAL <> C.NOMBREFISCAL OR V.RECARGO <> C.RECARGO "
               "OR V.IVA <> C.IVA OR V.PAIS <> C.PAIS OR V.FORMAPAGO <> C.FORMAPAGO OR V.DTO <> C.DESCUENTO OR "
               "V.PROVINCIA IS DISTINCT FROM C.PROVINCIA OR V.DOMICILIO IS DISTINCT FROM C.DOMICILIO"
            << 0 << 0;
        // An invoice made from a quote takes an empty account when the customer has no IBAN.
        QTest::newRow("invoices not carrying the customer's IBAN")
            << "SELECT COUNT(*) FROM VENTAS V JOIN CLIENTES C ON C.ID = V.ORIGEN WHERE V.TIPO = 'FV' AND "
               "COALESCE(V.CUENTA, '') <> COALESCE(C.IBAN, '')"
            << 0 << 0;
        // IS DISTINCT FROM treats two NULL accounts as equal and one NULL as a difference.
        QTest::newRow("quotes not carrying the customer's account")
            << "SELECT COUNT(*) FROM VENTAS V JOIN CLIENTES C ON C.ID = V.ORIGEN WHERE V.TIPO = 'PV' AND "
               "V.CUENTA IS DISTINCT FROM C.CUENTA"
            << 0 << 0;
        // For customers without VAT, every line must have a NULL rate.
        QTest::newRow("customers without VAT charged VAT")
            << "SELECT COUNT(*) FROM LIN_VEN L JOIN VENTAS V ON V.ID = L.ORIGEN WHERE V.IVA = 0 AND L.IVA IS NOT NULL"
            << 0 << 0;
        // Only an invoice made from a quote, with a method of no days, goes without a due date until
        // it is saved again (the save then gives it its own date).
        QTest::newRow("due dates off the payment method")
            << "SELECT COUNT(*) FROM VENTAS V JOIN FPAGO F ON F.ID = V.FORMAPAGO WHERE (F.DIAS > 0 AND "
               "V.F_VENCIMIENTO IS DISTINCT FROM V.FECHA + F.DIAS) OR (V.TIPO = 'FV' AND V.F_VENCIMIENTO IS NULL "
               "AND NOT (F.DIAS = 0 AND EXISTS (SELECT 1 FROM VENTAS Q WHERE Q.PASA_A = V.ID)))"
            << 0 << 0;
        // A collected document needs a collection date that is not in the future and not before
        // the document. A proforma may never be collected.
        QTest::newRow("collected without a date, in the future or as a proforma")
            << "SELECT COUNT(*) FROM VENTAS WHERE (COBRADO = 1 AND (F_COBRO IS NULL OR F_COBRO > CURRENT_DATE OR "
               "F_COBRO < FECHA)) OR (PROFORMA = 1 AND COBRADO = 1)"
            << 0 << 0;
        QTest::newRow("documents in the future") << "SELECT COUNT(*) FROM (SELECT FECHA FROM VENTAS UNION ALL SELECT "
                                                    "FECHA FROM GASTOS) WHERE FECHA > CURRENT_DATE"
                                                 << 0 << 0;
        // Lines pointing at no document, or naming a product that does not exist, are both
        // counted.
        QTest::newRow("lines of no document or of unknown products")
            << "SELECT COUNT(*) FROM LIN_VEN L WHERE NOT EXISTS (SELECT 1 FROM VENTAS V WHERE V.ID = L.ORIGEN) OR "
               "(L.ARTICULO IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ARTICULOS A WHERE A.ARTICULO = L.ARTICULO))"
            << 0 << 0;
        // The cross join compares every VENTAS and GASTOS header with the EMPRESA rows. Slot 4
        // must hold 0 for both VAT and surcharge.
        QTest::newRow("header rates other than the company's")
            << "SELECT COUNT(*) FROM (SELECT IVA1, IVA2, IVA3, IVA4, RE1, RE2, RE3, RE4 FROM VENTAS UNION ALL "
               "SELECT IVA1, IVA2, IVA3, IVA4, RE1, RE2, RE3, RE4 FROM GASTOS) D, EMPRESA E WHERE D.IVA1 <> "
               "E.IVA_GENERAL "
               "OR D.IVA2 <> E.IVA_REDUCIDO OR D.IVA3 <> E.IVA_SUPERREDUCIDO OR D.IVA4 <> 0 OR D.RE1 <> E.RE_GENERAL "
               "OR "
               "D.RE2 <> E.RE_REDUCIDO OR D.RE3 <> E.RE_SUPERREDUCIDO OR D.RE4 <> 0"
            << 0 << 0;
        // 0.0051 lets a product's stored price with VAT differ from PVP × (1 + IVA/100) by the
        // half cent rounding may introduce.
        QTest::newRow("products whose price with VAT is off")
            << "SELECT COUNT(*) FROM ARTICULOS WHERE ABS(TOTAL - PVP * (1 + IVA / 100)) > 0.0051" << 0 << 0;
        QTest::newRow("expenses of unknown suppliers or kinds")
            << "SELECT COUNT(*) FROM GASTOS G WHERE NOT EXISTS (SELECT 1 FROM PROVEEDORES P WHERE P.ID = G.ORIGEN AND "
               "P.CIF = G.CIF) OR NOT EXISTS (SELECT 1 FROM TIPO_GASTO T WHERE T.ID = G.TIPO_GASTO) OR G.REFERENCIA IS "
               "NULL"
            << 0 << 0;
        // IDAGENDA must be -1, and the party must exist in the table that GRUPO_ORIGEN selects.
        // Each guarded subquery contributes only for its own group value.
        QTest::newRow("follow-up entries about no party of their kind")
            << "SELECT COUNT(*) FROM SEGUIMIENTO S WHERE S.IDAGENDA <> -1 OR NOT EXISTS (SELECT 1 FROM CLIENTES C "
               "WHERE S.GRUPO_ORIGEN = 100 AND C.ID = S.ORIGEN UNION ALL SELECT 1 FROM PROVEEDORES P WHERE "
               "S.GRUPO_ORIGEN = 200 AND P.ID = S.ORIGEN UNION ALL SELECT 1 FROM OTROS O WHERE S.GRUPO_ORIGEN = 300 "
               "AND O.ID = S.ORIGEN)"
            << 0 << 0;
    }

    // Fails with the count found and the range wanted, so a failing row shows how far off it is.
    void databaseFacts()
    {
        QFETCH(QString, sql);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        const int n = intValue(m_db.connection(), sql);
        if (n < minimum || n > maximum)
            QFAIL(qPrintable(QStringLiteral("%1 rows, wanted %2 to %3").arg(n).arg(minimum).arg(maximum)));
    }

    // Each row pairs a document type and series with the EMPRESA column that holds that series'
    // last number.
    void numbering_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("counter");
        QTest::newRow("invoices A") << "FV"
                                    << "A"
                                    << "FACTURA_A";
        QTest::newRow("invoices B") << "FV"
                                    << "B"
                                    << "FACTURA_B";
        QTest::newRow("proformas") << "FV"
                                   << "P"
                                   << "PROFORMA";
        QTest::newRow("rectifying") << "FV"
                                    << "R"
                                    << "FACTURA_R";
        QTest::newRow("quotes") << "PV"
                                << "P"
                                << "PRESUPUESTO";
    }

    // Each series counts 1, 2, 3 ... in date order, and its counter holds the last number.
    void numbering()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, serie);
        QFETCH(QString, counter);
        fb::Connection &c = m_db.connection();
        fb::Statement st(
            c,
            QStringLiteral("SELECT NUMERO, NUMDOCU, FECHA FROM VENTAS WHERE TIPO = ? AND SERIE = ? ORDER BY NUMERO"));
        st.bind(0, tipo);
        st.bind(1, serie);
        st.execute();
        int expected = 0;
        QDate last;
        while (st.fetch()) {
            ++expected;
            QCOMPARE(st.value(0).toInt(), expected);
            // NUMDOCU is the series, a dash, and the number padded to five digits: number 7 of
            // series A is "A-00007".
            QCOMPARE(st.value(1).toString(), QStringLiteral("%1-%2").arg(serie).arg(expected, 5, 10, QLatin1Char('0')));
            // Dates may repeat but never go back as the numbers rise.
            QVERIFY2(!last.isValid() || st.value(2).toDate() >= last, qPrintable(st.value(1).toString()));
            last = st.value(2).toDate();
        }
        // A series with no documents fails, so an empty table cannot pass.
        QVERIFY(expected > 0);
        // The counter must equal the count. Since the numbers were checked to run 1 to n, it is
        // also the last number.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT %1 FROM EMPRESA").arg(counter)).toInt(), expected);
    }

    void storedTotalsMatchTheirLines()
    {
        // The problems are joined and compared with empty text, so every one is printed on
        // failure.
        QCOMPARE(checkSalesTotals(m_db.connection(), m_factor).join(QLatin1Char('\n')), QString());
    }

    void storedExpenseTotals()
    {
        fb::Statement st(m_db.connection(), QStringLiteral("SELECT * FROM GASTOS"));
        st.execute();
        QStringList problems;
        while (st.fetch()) {
            DocumentTotals t;
            // Rates, bases and the stored IMPRE slots are read back as inputs; only what the
            // computation produces is compared.
            for (int n = 0; n < 4; ++n) {
                t.iva[n] = st.value(QStringLiteral("IVA") + kSlots[n]).toDouble();
                t.base[n] = st.value(QStringLiteral("BASE") + kSlots[n]).toDouble();
                t.impre[n] = st.value(QStringLiteral("IMPRE") + kSlots[n]).toDouble();
            }
            t.dto = st.value(QStringLiteral("DTO")).toDouble();
            t.irpf = st.value(QStringLiteral("IRPF")).toDouble();
            t.gasto1 = st.value(QStringLiteral("GASTO1")).toDouble();
            t.gasto2 = st.value(QStringLiteral("GASTO2")).toDouble();
            quorvel::computeExpenseTotals(t);
            const QMap<QString, double> want = amounts(t);
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                // IMPRE keys are skipped because the stored surcharges were fed in as inputs
                // above.
                if (!it.key().startsWith(QLatin1String("IMPRE")) && !same(st.value(it.key()).toDouble(), it.value()))
                    problems << st.value(QStringLiteral("REFERENCIA")).toString() + QLatin1Char(' ') + it.key();
            }
        }
        QCOMPARE(problems.join(QLatin1Char('\n')), QString());
    }

    void bankAccountsAndTaxIds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("customers") << "SELECT NOMBRE, CUENTA, IBAN, CIF, PAIS FROM CLIENTES";
        QTest::newRow("suppliers") << "SELECT NOMBRE, CUENTA, IBAN, CIF, PAIS FROM PROVEEDORES";
        // Each query returns name, account, IBAN, tax id and country, in that order. Company
        // accounts have no tax id, so a typed NULL fills that column and the isNull check below
        // skips it.
        QTest::newRow("company accounts") << "SELECT ID, CUENTA, IBAN, CAST(NULL AS VARCHAR(20)), '724' FROM CUENTAS";
    }

    // Every IBAN checks modulo 97 and wraps its national account, whose control digits are right;
    // Spanish tax ids carry their control character.
    void bankAccountsAndTaxIds()
    {
        QFETCH(QString, sql);
        fb::Statement st(m_db.connection(), sql);
        st.execute();
        QStringList problems;
        int ibans = 0;
        while (st.fetch()) {
            const QString who = st.value(0).toString();
            const QString cuenta = st.value(1).toString();
            const QString iban = st.value(2).toString();
            if (!iban.isEmpty()) {
                ++ibans;
                if (!validIban(iban))
                    problems << who + QStringLiteral(": IBAN ") + iban;
                // The IBAN must wrap the national account: from the fifth character on it equals
                // the account with its dashes removed, and it must start with "ES".
                if (!validAccount(cuenta) || iban.mid(4) != QString(cuenta).remove(QLatin1Char('-')) ||
                    !iban.startsWith(QLatin1String("ES")))
                    problems << who + QStringLiteral(": account ") + cuenta + QStringLiteral(" / ") + iban;
            } else if (!cuenta.isEmpty()) {
                // An account without an IBAN is reported as well.
                problems << who + QStringLiteral(": account without IBAN");
            }
            // Tax ids are checked only on rows whose country column is '724', the value the
            // company-account query supplies.
            if (st.value(4).toString() == QLatin1String("724") && !st.isNull(3) && !validTaxId(st.value(3).toString()))
                problems << who + QStringLiteral(": tax id ") + st.value(3).toString();
        }
        QCOMPARE(problems.join(QLatin1Char('\n')), QString());
        // At least two IBANs per query, so the checks above did run.
        QVERIFY(ibans >= 2);
    }

    // The checks themselves must refuse what is wrong, or the test above proves nothing.
    void checksRefuseBadIdentifiers()
    {
        // Each valid example is followed by the same value with one control digit changed, which
        // must fail.
        QVERIFY(validIban(QStringLiteral("ES9121000418450200051332")));
        QVERIFY(!validIban(QStringLiteral("ES9221000418450200051332")));
        QVERIFY(validAccount(QStringLiteral("2100-0418-45-0200051332")));
        QVERIFY(!validAccount(QStringLiteral("2100-0418-46-0200051332")));
        QVERIFY(validTaxId(QStringLiteral("B28765436")));
        QVERIFY(!validTaxId(QStringLiteral("B28765437")));
        QVERIFY(validTaxId(QStringLiteral("12345678Z")));
        QVERIFY(!validTaxId(QStringLiteral("12345678A")));
    }

    // Each row names a counter for NEW_ID and the query for the highest value stored under it.
    void countersArePastStoredRows_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("sql");
        QTest::newRow("parties") << "CONTADOR"
                                 << "SELECT MAX(ID) FROM (SELECT ID FROM CLIENTES UNION ALL SELECT ID FROM PROVEEDORES "
                                    "UNION ALL SELECT ID FROM OTROS)";
        QTest::newRow("customer codes") << "CLIENTES"
                                        << "SELECT MAX(CAST(CODIGO AS INTEGER)) FROM CLIENTES";
        QTest::newRow("supplier codes") << "PROVEEDORES"
                                        << "SELECT MAX(CAST(CODIGO AS INTEGER)) FROM PROVEEDORES";
        QTest::newRow("sales documents") << "VENTAS"
                                         << "SELECT MAX(ID) FROM VENTAS";
        QTest::newRow("lines") << "LIN_VEN"
                               << "SELECT MAX(ID) FROM LIN_VEN";
        QTest::newRow("expenses") << "VVEN_GAS"
                                  << "SELECT MAX(ID) FROM GASTOS";
        QTest::newRow("remittances") << "REMESA"
                                     << "SELECT MAX(ID) FROM REMESA";
        QTest::newRow("follow-up") << "SEGUIMIENTO"
                                   << "SELECT MAX(ID) FROM SEGUIMIENTO";
        QTest::newRow("bank accounts") << "CUENTAS"
                                       << "SELECT MAX(ID) FROM CUENTAS";
    }

    void countersArePastStoredRows()
    {
        QFETCH(QString, counter);
        QFETCH(QString, sql);
        fb::Connection &c = m_db.connection();
        const int stored = intValue(c, sql);
        // NEW_ID's AVALUE for the counter must be above every stored value, so the next row made
        // cannot reuse one.
        const int next = fb::queryValue(c, QStringLiteral("SELECT AVALUE FROM NEW_ID(?)"), {counter}).toInt();
        QVERIFY2(stored > 0, "no rows");
        QVERIFY2(next > stored, qPrintable(QStringLiteral("next %1, stored %2").arg(next).arg(stored)));
    }

    // The same company every time: parties and products do not depend on the day it is made, and
    // the documents made through the program's operations depend on nothing but the day.
    void sameCompanyEveryTime()
    {
        // The template's remittance was made on the day the template was.
        const QDate day = fb::queryValue(m_db.connection(), QStringLiteral("SELECT MAX(FECHA) FROM REMESA")).toDate();
        // Remaking with this day lets the documents, which depend on the day, match the
        // template's.
        QVERIFY(day.isValid());
        QTemporaryDir dir;
        fb::ConnectionParams params;
        params.database = dir.filePath(QStringLiteral("again.fdb"));
        try {
            // The same Dice goes to both createDatabase and makeDocuments, so parties and
            // documents draw from one stream.
            quorvel::demo::Dice stream(0);
            quorvel::createDatabase(params, true, {}, &stream);
            QCOMPARE(makeDocuments(params, stream, day), QStringList());
        } catch (const fb::DbError &e) {
            QFAIL(qPrintable(e.message()));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        fb::Connection again;
        again.open(params);
        // Builds one line per row, columns joined with '|', over parties, products, sales
        // documents (with their line count and unit sum) and expenses. Each query is ordered, so
        // the two lists compare row by row.
        auto fingerprint = [](fb::Connection &c) {
            QStringList rows;
            for (const QString &sql :
                 {QStringLiteral("SELECT CODIGO, NOMBRE, CIF, IBAN, EMAIL, CUENTA FROM CLIENTES ORDER BY CODIGO"),
                  QStringLiteral("SELECT CODIGO, NOMBRE, CIF, IBAN, EMAIL, CUENTA FROM PROVEEDORES ORDER BY CODIGO"),
                  QStringLiteral(
                      "SELECT ARTICULO, DESCRIPCION, IVA, PVP, TOTAL, FAMILIA FROM ARTICULOS ORDER BY ARTICULO"),
                  QStringLiteral("SELECT V.TIPO, V.NUMDOCU, V.FECHA, C.CODIGO, V.TOTAL, V.COBRADO, V.F_COBRO, "
                                 "V.REMESA, V.NUMDOCU_ORIGEN, F.NUMDOCU, (SELECT COUNT(*) || '/' || SUM(L.UNIDADES) FROM "
                                 "LIN_VEN L WHERE L.ORIGEN = V.ID) FROM VENTAS V JOIN CLIENTES C ON C.ID = V.ORIGEN "
                                 "LEFT JOIN VENTAS F ON F.ID = V.PASA_A ORDER BY V.TIPO, V.NUMDOCU"),
                  QStringLiteral("SELECT REFERENCIA, FECHA, NOMBRE, TOTAL, PAGADO, F_PAGADO FROM GASTOS ORDER BY "
                                 "REFERENCIA")}) {
                fb::Statement st(c, sql);
                st.execute();
                while (st.fetch()) {
                    QStringList row;
                    for (int i = 0; i < st.columnCount(); ++i)
                        row << st.value(i).toString();
                    rows << row.join(QLatin1Char('|'));
                }
            }
            return rows;
        };
        const QStringList first = fingerprint(m_db.connection());
        // At least 1000 rows, so two near-empty fingerprints cannot match by accident.
        QVERIFY(first.size() >= 1000);
        QCOMPARE(fingerprint(again), first);
    }

    // Growing keeps every invoice consistent and the series counting on.
    void growInvoicesAddsConsistentInvoices()
    {
        // A copy of its own, since growing writes to it.
        TestDb db;
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        const QString invoices = QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV'");
        const int before = intValue(c, invoices);
        const int lastA = intValue(c, QStringLiteral("SELECT FACTURA_A FROM EMPRESA"));

        try {
            // The target is the total number of invoices, so 150 are added to reach before + 150.
            quorvel::growInvoices(c, before + 150);
        } catch (const fb::DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(intValue(c, invoices), before + 150);
        // All 150 land in series A. Its counter, its count of distinct numbers and its highest
        // number all reach lastA + 150.
        QCOMPARE(intValue(c, QStringLiteral("SELECT FACTURA_A FROM EMPRESA")), lastA + 150);
        QCOMPARE(
            intValue(c, QStringLiteral("SELECT COUNT(DISTINCT NUMERO) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'")),
            lastA + 150);
        QCOMPARE(intValue(c, QStringLiteral("SELECT MAX(NUMERO) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'")),
                 lastA + 150);
        // Every document, old and new, must still recompute to its stored totals.
        QCOMPARE(checkSalesTotals(c, m_factor).join(QLatin1Char('\n')), QString());

        quorvel::growInvoices(c, before); // already there: nothing to add
        QCOMPARE(intValue(c, invoices), before + 150);
    }

private:
    // The documents of a new demo database, made as the command-line tool makes them; returns the
    // messages the operations showed.
    static QStringList makeDocuments(const fb::ConnectionParams &params, const quorvel::demo::Dice &stream,
                                     const QDate &day)
    {
        using namespace quorvel;
        // Collects what the operations show while it exists; its said list is returned at the end.
        MessageLog messages;
        // The destructor clears the commercial hooks and restores the working directory on every
        // exit, including a throw from crea.
        struct Restore
        {
            QString folder = QDir::currentPath();
            ~Restore()
            {
                commercialHooks() = {};
                QDir::setCurrent(folder);
            }
        } restore;
        // TDatos and the operations run from the resources folder of the source tree.
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        TDatos datos(TDatos::Location{QString(), params.database, QString()});
        // A failed crea is thrown as a DbError, which the caller turns into a failure.
        if (!datos.crea())
            throw fb::DbError(datos.lastError());
        // The global rounding factor is set from the company before the hooks are installed and
        // the documents are made.
        globals().roundingFactor = roundingFactorFrom(datos.empresa(QStringLiteral("DECIMALES_B")));
        installCommercialHooks();
        // Each remittance gets its invoices added with a mandate callback that always answers with
        // the signing day it was given.
        makeDemoDocuments(
            stream,
            [&datos](int remittance, const QList<int> &invoices, const QDate &signedOn) {
                addInvoicesToRemittance(datos.db(), remittance, invoices,
                                        [signedOn](const MandateRequest &) { return std::optional<QDate>(signedOn); });
            },
            {}, day);
        QStringList said;
        for (const MessageLog::Said &s : messages.said)
            said << s.text;
        return said;
    }

    // The template copy shared by every slot that only reads.
    TestDb m_db;
    // Holds 100 until initTestCase reads the company's value.
    int m_factor = 100;
};

QTEST_GUILESS_MAIN(TstDemoData)
#include "tst_demodata.moc"
