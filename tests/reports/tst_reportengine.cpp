// The report engine without a database: expressions and formats under the Spanish conventions,
// template errors with their place, and pagination as a table of cases (groups, stretching memos,
// splits across pages, page numbers and counts).
#include "reports/ReportExpr.h"
#include "reports/ReportFormat.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPaint.h"
#include "reports/ReportTemplate.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::reports;

namespace {

// Rows and names for expressions outside a report.
class Ctx : public EvalContext
{
public:
    // Three invoice rows under the source name frxDBFac; row 0 is current unless moved. TOTAL sums
    // to 1234.56 + 0.1 + 0.2 = 1234.86, IVA averages 36.2 / 3 ≈ 12.07, and NOTA is null on rows 0
    // and 2, so only one row has a NOTA value.
    TableSource rows{QStringLiteral("frxDBFac"),
                     {QStringLiteral("NUMDOCU"), QStringLiteral("TOTAL"), QStringLiteral("IVA"),
                      QStringLiteral("FECHA"), QStringLiteral("NOTA")},
                     {{QStringLiteral("A-00001"), 1234.56, 5.2, QDate(2025, 3, 21), QVariant()},
                      {QStringLiteral("A-00002"), 0.1, 21.0, QDate(2025, 3, 22), QStringLiteral("x")},
                      {QStringLiteral("A-00003"), 0.2, 10.0, QDate(2025, 3, 23), QVariant()}}};
    // Inclusive row range walked by forEachAggregateRow; 0..2 covers all three rows, which is why
    // COUNT() expects 3.
    int aggBegin = 0, aggEnd = 2;

    // An empty source accepts unqualified names such as TOTAL, while a qualified name must match
    // frxDBFac ignoring case. Returning nullopt for another source or an unknown column tells the
    // evaluator this context does not know the field.
    std::optional<Value> field(const QString &source, const QString &column) override
    {
        if (!source.isEmpty() && source.compare(rows.name(), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (rows.columnIndex(column) < 0)
            return std::nullopt;
        // Reads the current row, so plain field expressions see row 0 (A-00001) unless an
        // aggregate is running.
        return Value::fromVariant(rows.current(column));
    }
    // Only Base1 resolves here; any other name yields nullopt, and the "unknown name" case expects
    // that to evaluate to empty text.
    std::optional<Value> name(const QString &n) override
    {
        if (n == QLatin1String("Base1"))
            return Value::ofText(QStringLiteral("1.000,00 €"));
        return std::nullopt;
    }
    // Fixed page number and total-pages marker, so the "page" case can expect exactly "Página
    // 2/#T".
    int pageNumber() override { return 2; }
    QString totalPagesMarker() override { return QStringLiteral("#T"); }
    void forEachAggregateRow(const std::function<void()> &each) override
    {
        // Saves the current row and restores it after the loop, so fields read after an aggregate
        // still see the row that was current before it.
        const int keep = rows.row();
        for (int r = aggBegin; r <= aggEnd; ++r) {
            rows.setRow(r);
            each();
        }
        rows.setRow(keep);
    }
};

// Parses from UTF-8 bytes so non-ASCII characters in the templates survive the conversion.
ReportTemplate parse(const QString &xml) { return parseTemplate(xml.toUtf8()); }

// A list of n rows whose memo column has `memoLines` lines on every row.
std::shared_ptr<TableSource> listRows(int n, int memoLines, int groupEvery = 0)
{
    // Columns: N is 1-based, MEMO joins memoLines lines with newlines (empty when 0), G is i /
    // groupEvery, and AMOUNT is 1.1 on every row. For n = 7 and groupEvery = 3, G runs
    // 0,0,0,1,1,1,2, giving groups of 3, 3 and 1. A groupEvery of 0 puts every row in group 0 and
    // avoids dividing by zero.
    auto t = std::make_shared<TableSource>(
        QStringLiteral("Data"),
        QStringList{QStringLiteral("N"), QStringLiteral("MEMO"), QStringLiteral("G"), QStringLiteral("AMOUNT")});
    for (int i = 0; i < n; ++i) {
        QStringList memo;
        for (int l = 0; l < memoLines; ++l)
            memo << QStringLiteral("memo line %1 of row %2").arg(l + 1).arg(i + 1);
        t->appendRow({i + 1, memo.join(QLatin1Char('\n')), groupEvery ? i / groupEvery : 0, 1.1});
    }
    return t;
}

// The page is 100 − 10 − 10 = 80 mm tall inside the margins; less the two 10 mm bands, 60 mm
// remain for the extra bands, which is twelve 5 mm rows. The footer's [PAGE]/[TOTALPAGES] is what
// lastFooter checks.
QString listTemplate(const QString &extra)
{
    // 100 mm page, 10 mm margins, 10 mm header, 10 mm footer: 60 mm for the rest.
    return QStringLiteral(
               "<report name='t' dataSource='Data' pageWidth='100' pageHeight='100' marginLeft='10' marginTop='10' "
               "marginRight='10' marginBottom='10'>"
               "<band type='pageHeader' height='10'><text x='0' y='0' w='80' h='5'>Header</text></band>%1"
               "<band type='pageFooter' height='10'><text x='0' y='0' w='80' h='5'>Page "
               "[PAGE]/[TOTALPAGES]</text></band>"
               "</report>")
        .arg(extra);
}

// How many primitives carry a text starting with prefix on each page.
QList<int> countPerPage(const PageList &pages, const QString &prefix)
{
    // Counts lines rather than primitives: each line of a multi-line primitive is tested on its
    // own. Every page gets an entry, including pages with zero matches.
    QList<int> out;
    for (const Page &p : pages.pages) {
        int n = 0;
        for (const Primitive &it : p.items)
            for (const QString &l : it.lines)
                if (l.startsWith(prefix))
                    ++n;
        out << n;
    }
    return out;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TstReportEngine : public QObject
{
    Q_OBJECT

private slots:
    // Expected texts follow the Spanish conventions: a dot groups thousands, a comma marks
    // decimals, and a " €" or " %" suffix is added.
    void formats_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        QTest::newRow("money thousands") << "MONEY(1234.56)"
                                         << "1.234,56 €";
        QTest::newRow("money millions") << "MONEY(1234567.5)"
                                        << "1.234.567,50 €";
        QTest::newRow("money small") << "MONEY(0.5)"
                                     << "0,50 €";
        QTest::newRow("money negative") << "MONEY(-1234.5)"
                                        << "-1.234,50 €";
        // With 0.125 → 0,12 and 0.135 → 0,14, both results agree with rounding half to even at two
        // decimals: 12.5 goes to 12 and 13.5 goes to 14.
        QTest::newRow("money half to even") << "MONEY(0.125)"
                                            << "0,12 €";
        QTest::newRow("money half up") << "MONEY(0.135)"
                                       << "0,14 €";
        // A null field formats as zero money rather than empty text.
        QTest::newRow("money of null") << "MONEY(NOTA)"
                                       << "0,00 €";
        // PCT keeps only the decimals that are needed: 5.2 gives "5,2 %", 21 gives "21 %" and 1.75
        // gives "1,75 %".
        QTest::newRow("rate with decimal") << "PCT(5.2)"
                                           << "5,2 %";
        QTest::newRow("rate whole") << "PCT(21)"
                                    << "21 %";
        QTest::newRow("rate two decimals") << "PCT(1.75)"
                                           << "1,75 %";
        QTest::newRow("rate of field") << "PCT(frxDBFac.IVA)"
                                       << "5,2 %";
        QTest::newRow("withholding rate") << "RATE(15)"
                                          << "15";
        QTest::newRow("date") << "DATE(frxDBFac.FECHA)"
                              << "21/03/2025";
        QTest::newRow("month name") << "MONTHNAME(3)"
                                    << "Marzo";
        QTest::newRow("number") << "NUM(1234.5, 2)"
                                << "1.234,50";
        // 0.1 + 0.2 + 1234.56 must come out as exactly 1234,86. A plain number has a decimal comma
        // but no thousands grouping, unlike MONEY and NUM.
        QTest::newRow("decimal exact sum") << "SUM(TOTAL)"
                                           << "1234,86";
        QTest::newRow("sum as money") << "MONEY(SUM(frxDBFac.TOTAL))"
                                      << "1.234,86 €";
        QTest::newRow("count") << "COUNT()"
                               << "3";
        // COUNT with a column skips nulls: only row 1 has a NOTA value.
        QTest::newRow("count of non-null") << "COUNT(NOTA)"
                                           << "1";
        // (5.2 + 21 + 10) / 3 = 12.0666…, rounded by MONEY to 12,07.
        QTest::newRow("avg") << "MONEY(AVG(IVA))"
                             << "12,07 €";
        // MIN works on text too and returns the smallest document number.
        QTest::newRow("min") << "MIN(NUMDOCU)"
                             << "A-00001";
        QTest::newRow("max") << "MAX(TOTAL)"
                             << "1234,56";
        QTest::newRow("arithmetic") << "(2 + 3) * 4 - 1"
                                    << "19";
        QTest::newRow("division") << "1 / 4"
                                  << "0,25";
        QTest::newRow("concat") << "'Nº ' + NUMDOCU"
                                << "Nº A-00001";
        QTest::newRow("iif") << "IIF(TOTAL > 1000, 'big', 'small')"
                             << "big";
        // A true result prints as "1".
        QTest::newRow("empty of null") << "EMPTY(NOTA)"
                                       << "1";
        QTest::newRow("host name") << "Base1"
                                   << "1.000,00 €";
        QTest::newRow("page") << "'Página ' + PAGE + '/' + TOTALPAGES"
                              << "Página 2/#T";
        // A name that neither field() nor name() knows evaluates to empty text instead of
        // throwing.
        QTest::newRow("unknown name") << "NOPE"
                                      << "";
        QTest::newRow("quotes doubled") << "'it''s'"
                                        << "it's";
    }

    // A fresh Ctx per row, so every expression starts on row 0 with no state left by earlier rows.
    void formats()
    {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        Ctx ctx;
        QCOMPARE(Expression(expr).evaluate(ctx).toText(), expected);
    }

    void textTemplates()
    {
        Ctx ctx;
        // Each bracketed part is evaluated as an expression and spliced into the literal text
        // around it.
        QCOMPARE(TextTemplate(QStringLiteral("Factura [NUMDOCU] de [DATE(FECHA)]: [MONEY(TOTAL)]")).evaluate(ctx),
                 QStringLiteral("Factura A-00001 de 21/03/2025: 1.234,56 €"));
        // "[[" yields a literal "["; the "]" that follows is then plain text.
        QCOMPARE(TextTemplate(QStringLiteral("[[literal]")).evaluate(ctx), QStringLiteral("[literal]"));
        // An unclosed bracket is rejected when the template is built, before any evaluation.
        QVERIFY_THROWS_EXCEPTION(ExprError, TextTemplate(QStringLiteral("open [NUMDOCU")));
    }

    void badExpressions_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::newRow("unclosed paren") << "(1 + 2";
        QTest::newRow("unknown function") << "FOO(1)";
        QTest::newRow("wrong arity") << "IIF(1, 2)";
        QTest::newRow("unclosed string") << "'abc";
        QTest::newRow("stray char") << "1 ; 2";
    }

    void badExpressions()
    {
        QFETCH(QString, expr);
        // Syntax, unknown functions and wrong argument counts are all caught by the Expression
        // constructor, so no context is needed.
        QVERIFY_THROWS_EXCEPTION(ExprError, Expression{expr});
    }

    void templateErrorsCarryTheirPlace_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("words");
        // The expected line is 1-based, and the third value must appear in the error message,
        // ignoring case.
        QTest::newRow("bad band") << "<report name='x'>\n  <band type='middle' height='5'/>\n</report>" << 2
                                  << "middle";
        QTest::newRow("bad number") << "<report name='x'>\n<band type='summary'\n height='abc'/></report>" << 3
                                    << "height";
        QTest::newRow("broken xml") << "<report name='x'>\n<band type='summary' height='5'>\n<text>a</band></report>"
                                    << 3 << "";
        // The expected words are in Spanish, matching the engine's own message.
        QTest::newRow("group band outside group") << "<report>\n\n<band type='groupHeader'/></report>" << 3 << "grupo";
        QTest::newRow("unknown object") << "<report>\n<band type='summary'>\n<circle/></band></report>" << 3
                                        << "circle";
    }

    void templateErrorsCarryTheirPlace()
    {
        QFETCH(QString, xml);
        QFETCH(int, line);
        QFETCH(QString, words);
        // parse must throw a TemplateError; reaching QFAIL means the template was accepted.
        try {
            parse(xml);
            QFAIL("no error");
        } catch (const TemplateError &e) {
            QCOMPARE(int(e.line()), line);
            QVERIFY(e.column() > 0);
            // Prints the whole message when the expected words are missing.
            QVERIFY2(e.message().contains(words, Qt::CaseInsensitive), qPrintable(e.message()));
        }
    }

    void templateRoundTrip()
    {
        // The template exercises group flags, alignment, fill, stretch, split and a qr object, so
        // the round trip covers each of these attributes.
        const ReportTemplate a = parse(listTemplate(
            "<group name='g' condition='G' newPage='true'><band type='groupHeader' height='5'>"
            "<text x='0' y='0' w='80' h='5' bold='true' align='right'>G [G]</text></band>"
            "<band type='groupFooter' height='5'><rect x='1' y='1' w='3' h='2' fill='#ff0000'/></band></group>"
            "<band type='masterData' height='5' stretch='true' split='true'><text x='0' y='0' w='80' h='5' "
            "stretch='true'>[MEMO]</text><qr x='0' y='0' w='5' h='5' source='N'/></band>"));
        // Writing, parsing and writing again must give identical XML, and the parsed values must
        // survive the trip.
        const ReportTemplate b = parseTemplate(writeTemplate(a));
        QCOMPARE(writeTemplate(b), writeTemplate(a));
        QCOMPARE(b.groups.size(), 1);
        QVERIFY(b.groups[0].newPage);
        QCOMPARE(b.groups[0].header.objects[0].align, HAlign::Right);
        // The fill '#ff0000' is expected to compare equal to Qt::red.
        QCOMPARE(b.groups[0].footer.objects[0].fill, QColor(Qt::red));
        QVERIFY(b.band(BandType::MasterData)->split);
    }

    // Pages of a list: rows per page, groups, stretching memos and splits.
    void pagination_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("memoLines");
        QTest::addColumn<int>("groupEvery");
        QTest::addColumn<QList<int>>("rowsPerPage"); // master bands started on each page
        QTest::addColumn<QString>("lastFooter");

        const QString row = "<band type='masterData' height='5'><text x='0' y='0' w='80' h='5'>Row [N]</text></band>";
        const QString stretchRow = "<band type='masterData' height='5' stretch='true'%1>"
                                   "<text x='0' y='0' w='80' h='5' stretch='true'>Row [N]\n[MEMO]</text></band>";
        // Twelve 5 mm rows fill the 60 mm exactly, so 12 stays on one page and 13 spills one row;
        // 30 rows give 12, 12, 6.
        QTest::newRow("fits one page") << row << 5 << 0 << 0 << QList<int>{5} << "Page 1/1";
        QTest::newRow("exactly full") << row << 12 << 0 << 0 << QList<int>{12} << "Page 1/1";
        QTest::newRow("one over") << row << 13 << 0 << 0 << QList<int>{12, 1} << "Page 2/2";
        QTest::newRow("three pages") << row << 30 << 0 << 0 << QList<int>{12, 12, 6} << "Page 3/3";
        // With no rows there is still one page, carrying its header and footer.
        QTest::newRow("no rows") << row << 0 << 0 << 0 << QList<int>{0} << "Page 1/1";
        // A memo of 3 lines makes each row 4 lines (about 15.5 mm): 3 fit in 60 mm.
        QTest::newRow("stretching memo") << stretchRow.arg("") << 7 << 3 << 0 << QList<int>{3, 3, 1} << "Page 3/3";
        // Split allowed: the fourth row starts on page 1 and goes on on page 2.
        QTest::newRow("stretching memo split")
            << stretchRow.arg(" split='true'") << 7 << 3 << 0 << QList<int>{4, 3} << "Page 2/2";
        // A memo taller than a page is split even without permission, never lost.
        QTest::newRow("memo taller than a page")
            << stretchRow.arg("") << 1 << 30 << 0 << QList<int>{1, 0} << "Page 2/2";
        // Rich text stretches and splits the same way, whole lines on each page.
        const QString richRow = "<band type='masterData' height='5' stretch='true'%1>"
                                "<text x='0' y='0' w='20' h='5'>Row [N]</text>"
                                "<rich x='20' y='0' w='60' h='5' stretch='true'>[MEMO]</rich></band>";
        // Only the "Row " lines of the plain text object are counted; the rich object carries the
        // memo.
        QTest::newRow("rich memo split") << richRow.arg(" split='true'") << 7 << 3 << 0 << QList<int>{6, 1}
                                         << "Page 2/2";
        QTest::newRow("rich memo taller than a page")
            << richRow.arg("") << 1 << 30 << 0 << QList<int>{1, 0} << "Page 2/2";
        // The group footer prints the count and the amount sum for its group, which are checked
        // further in groupFootersSumTheirGroup.
        const QString groups =
            "<group name='g' condition='G'><band type='groupHeader' height='5'><text x='0' y='0' w='80' h='5'>Group "
            "[G]</text></band><band type='groupFooter' height='5'><text x='0' y='0' w='80' h='5'>Sum [COUNT()] "
            "[NUM(SUM(AMOUNT), 2)]</text></band></group>" +
            row;
        // 3 rows a group: header + 3 rows + footer = 5 bands; 12 bands fit on a page.
        QTest::newRow("groups") << groups << 9 << 0 << 3 << QList<int>{7, 2} << "Page 2/2";
        // Works on a copy, so groups keeps its original condition for the case above.
        const QString newPageGroups =
            QString(groups).replace("condition='G'", "condition='G' newPage='true' resetPageNumbers='true'");
        // Each group starts a new page and restarts numbering, so the last page reads "Page 1/1"
        // even though the list has two pages.
        QTest::newRow("group per page, numbering per group")
            << newPageGroups << 6 << 0 << 3 << QList<int>{3, 3} << "Page 1/1";
    }

    void pagination()
    {
        QFETCH(QString, bands);
        QFETCH(int, rows);
        QFETCH(int, memoLines);
        QFETCH(int, groupEvery);
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(QString, lastFooter);
        DataSources sources;
        sources.add(listRows(rows, memoLines, groupEvery));
        const PageList pages = paginate(parse(listTemplate(bands)), sources);
        // Any warning fails the case and is printed in full.
        QVERIFY2(pages.warnings.isEmpty(), qPrintable(pages.warnings.join('\n')));
        QCOMPARE(countPerPage(pages, QStringLiteral("Row ")), rowsPerPage);
        // Every page has its header and its footer, numbered, nothing beyond the bottom margin.
        for (int i = 0; i < pages.pages.size(); ++i) {
            QVERIFY(pages.pageText(i).startsWith(QStringLiteral("Header")));
            for (const Primitive &p : pages.pages[i].items)
                QVERIFY2(p.rect.bottom() <= 90.001, qPrintable(QString::number(p.rect.bottom())));
        }
        QVERIFY2(pages.pageText(pages.pages.size() - 1).contains(lastFooter),
                 qPrintable(pages.pageText(pages.pages.size() - 1)));
        // No memo line is lost or printed twice.
        if (memoLines > 0) {
            int memo = 0;
            for (int i = 0; i < pages.pages.size(); ++i)
                memo += pages.pageText(i).count(QStringLiteral("memo line"));
            QCOMPARE(memo, rows * memoLines);
        }
    }

    void groupFootersSumTheirGroup()
    {
        DataSources sources;
        sources.add(listRows(7, 0, 3));
        // 7 rows in groups of 3, 3 and 1 give 3 footers, 7 rows and a summary, 11 bands, so
        // everything fits on page 0.
        const PageList pages = paginate(
            parse(listTemplate("<group name='g' condition='G'><band type='groupFooter' height='5'><text x='0' y='0' "
                               "w='80' h='5'>Sum [COUNT()] [NUM(SUM(AMOUNT), 2)]</text></band></group>"
                               "<band type='masterData' height='5'><text x='0' y='0' w='80' h='5'>Row [N]</text></band>"
                               "<band type='summary' height='5'><text x='0' y='0' w='80' h='5'>All [COUNT()] "
                               "[MONEY(SUM(AMOUNT))]</text></band>")),
            sources);
        const QString text = pages.pageText(0);
        // At 1.1 per row, a group of 3 sums to 3,30, the group of 1 to 1,10, and the summary over
        // all 7 rows to 7,70 €.
        QVERIFY2(text.contains("Sum 3 3,30") && text.contains("Sum 1 1,10") && text.contains("All 7 7,70 €"),
                 qPrintable(text));
        // Two groups of 3 must each print their own 3,30, which shows the aggregates restart at
        // each group.
        QCOMPARE(text.count("Sum 3 3,30"), 2);
    }

    void hooksReachTheProgram()
    {
        DataSources sources;
        sources.add(listRows(2, 0));
        QStringList seen;
        ReportHooks hooks;
        // Records every band as it is about to print, in printing order.
        hooks.beforeBand = [&](const Band &b) { seen << bandTypeName(b.type); };
        // The hook is asked for names the report cannot resolve. It matches case-sensitively, so
        // only "Limites" gets a value and "limites" stays unresolved.
        hooks.unresolvedName = [](const QString &n) -> std::optional<QVariant> {
            if (n == QLatin1String("Limites"))
                return QStringLiteral("Año: 2025");
            return std::nullopt;
        };
        const PageList pages =
            paginate(parse(listTemplate("<band type='masterData' height='5'><text x='0' y='0' w='80' h='5'>[Limites] "
                                        "[limites]</text></band>")),
                     sources, hooks);
        // Two rows on one page with no summary band give exactly header, two master rows and
        // footer.
        QCOMPARE(seen, (QStringList{"pageHeader", "masterData", "masterData", "pageFooter"}));
        QVERIFY(pages.pageText(0).contains(QStringLiteral("Año: 2025 \n")) ||
                pages.pageText(0).contains(QStringLiteral("Año: 2025")));
        // The unresolved lower-case name must be reported in the warnings.
        QVERIFY(pages.warnings.join(' ').contains(QStringLiteral("limites")));
    }

    // The 90 × 40 mm page has no margins; 20 mm bands in 3 columns of 30 mm fit 2 rows of 3, so 6
    // labels go on each page and 7 rows need 2 pages.
    void labelsSideBySide()
    {
        DataSources sources;
        sources.add(listRows(7, 0));
        const PageList pages = paginate(
            parse(
                "<report dataSource='Data' pageWidth='90' pageHeight='40' marginLeft='0' marginTop='0' marginRight='0' "
                "marginBottom='0'><band type='masterData' height='20' columns='3'><text x='0' y='0' w='30' h='5'>L[N]"
                "</text></band></report>"),
            sources);
        QCOMPARE(pages.pages.size(), 2);
        QCOMPARE(countPerPage(pages, "L"), (QList<int>{6, 1}));
        QList<double> xs;
        for (const Primitive &p : pages.pages[0].items)
            xs << p.rect.x();
        // The labels fill left to right across the columns, then start the next row at x = 0.
        QCOMPARE(xs, (QList<double>{0, 30, 60, 0, 30, 60}));
    }

    // No data sources are added; the summary band prints once on its own.
    void qrCodeAndPdfPaintPath()
    {
        DataSources sources;
        const PageList pages =
            paginate(parse("<report pageWidth='100' pageHeight='100'><band type='summary' height='40'>"
                           "<qr x='0' y='0' w='30' h='30' source=\"'https://example.test/v?n=1'\"/>"
                           "<qr x='40' y='0' w='30' h='30' source=\"''\"/>"
                           "<text x='0' y='32' w='80' h='5'>Texto 1.234,56 €</text></band></report>"),
                     sources);
        int qr = 0;
        for (const Primitive &p : pages.pages[0].items)
            qr += p.kind == Primitive::Kind::QrCode;
        // The qr with an empty source produces no primitive, so only one is counted.
        QCOMPARE(qr, 1); // an empty one prints nothing
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        QVERIFY2(writePdf(pages, buffer, &error), qPrintable(error));
        // A PDF written to memory must begin with the %PDF header.
        QVERIFY(buffer.data().startsWith("%PDF"));
        // The same page on screen.
        const QImage img = renderPage(pages.pages[0], 96);
        // The width converts millimetres at 96 dpi: 100 / 25.4 × 96 ≈ 377.95, which rounds to 378
        // px.
        QCOMPARE(img.width(), qRound(100 / 25.4 * 96));
        // The QR's finder pattern corner, inside the page margins.
        QCOMPARE(img.pixelColor(qRound(15.5 / 25.4 * 96), qRound(12.5 / 25.4 * 96)), QColor(Qt::black));
    }

    // A rich text split across pages is painted part by part: in the PDF each of its lines is
    // on one page only, in order.
    void richTextSplitInThePdf()
    {
        DataSources sources;
        // One row with a 30-line memo is taller than the 60 mm available, forcing the rich object
        // across pages.
        sources.add(listRows(1, 30));
        const PageList pages =
            paginate(parse(listTemplate("<band type='masterData' height='5' stretch='true'>"
                                        "<rich x='0' y='0' w='80' h='5' stretch='true'>[MEMO]</rich></band>")),
                     sources);
        QVERIFY(pages.pages.size() >= 2);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rich.pdf"));
        QString error;
        QVERIFY2(writePdf(pages, file, &error), qPrintable(error));
        QStringList seen;
        for (int page = 1; page <= pages.pages.size(); ++page) {
            QProcess p;
            // pdftotext extracts one page at a time (-f and -l are the first and last page) to
            // standard output. It has to be on the PATH, or waitForFinished fails.
            p.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
                     QStringLiteral("-layout"), file, QStringLiteral("-")});
            QVERIFY(p.waitForFinished(30000));
            // Static, so the pattern is compiled once across the loop iterations.
            static const QRegularExpression line(QStringLiteral("memo line (\\d+) of row 1"));
            const QString pdfText = QString::fromUtf8(p.readAllStandardOutput());
            for (auto m = line.globalMatch(pdfText); m.hasNext();)
                seen << m.next().captured(1);
        }
        QStringList expected;
        for (int i = 1; i <= 30; ++i)
            expected << QString::number(i);
        // The numbers gathered in page order must be exactly 1..30: each line appears once, on one
        // page, in sequence.
        QCOMPARE(seen, expected);
    }

    // Memos stored as RTF: a text object prints their words, a rich-text object their formatting;
    // a memo the reader cannot take prints what it could read.
    void rtfMemosInTextAndRichObjects()
    {
        auto rows = std::make_shared<TableSource>(QStringLiteral("Data"), QStringList{QStringLiteral("MEMO")});
        // A well-formed RTF memo with a bold group, escaped characters and two \par breaks.
        rows->appendRow({QStringLiteral("{\\rtf1\\ansi {\\b Pago} a 30 d\\'edas\\par Segunda l\\'ednea\\par}")});
        // A memo whose groups are never closed, used to see what the reader still prints.
        rows->appendRow({QStringLiteral("{\\rtf1\\ansi Pedido {\\b sin cerrar")});
        DataSources sources;
        sources.add(rows);
        // The 12 mm band holds the plain text object at y 0 and the rich object at y 6, both
        // reading the same memo.
        const PageList pages =
            paginate(parse(listTemplate("<band type='masterData' height='12' stretch='true'>"
                                        "<text x='0' y='0' w='80' h='5' stretch='true'>[MEMO]</text>"
                                        "<rich x='0' y='6' w='80' h='5' stretch='true'>[MEMO]</rich></band>")),
                     sources);
        QStringList texts, html;
        for (const Page &page : pages.pages)
            for (const Primitive &p : page.items) {
                // Rich primitives contribute their HTML. Other primitives contribute their lines
                // joined by '|', skipping the header and footer texts.
                if (p.kind == Primitive::Kind::RichText)
                    html << p.html;
                else if (!p.lines.isEmpty() && !p.lines.first().startsWith(QLatin1String("Header")) &&
                         !p.lines.first().startsWith(QLatin1String("Page")))
                    texts << p.lines.join(QLatin1Char('|'));
            }
        QCOMPARE(texts.size(), 2);
        // The escapes are resolved and each \par becomes a separate line, hence the '|'.
        QCOMPARE(texts[0], QStringLiteral("Pago a 30 días|Segunda línea"));
        QCOMPARE(texts[1], QStringLiteral("Pedido")); // the words read before the text broke off
        QCOMPARE(html.size(), 2);
        // The bold group reaches the rich output as font-weight 700.
        QVERIFY2(html[0].contains(QLatin1String("font-weight:700")), qPrintable(html[0]));
        QVERIFY(html[0].contains(QStringLiteral("días")));
        // The broken memo's raw control words must not leak into the HTML; its readable word still
        // appears.
        QVERIFY(!html[1].contains(QLatin1String("rtf")));
        QVERIFY(html[1].contains(QLatin1String("Pedido")));
    }
};

// Generates main, which creates the application object and runs every test slot of
// TstReportEngine.
QTEST_MAIN(TstReportEngine)
#include "tst_reportengine.moc"
