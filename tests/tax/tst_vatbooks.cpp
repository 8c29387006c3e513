// The VAT books written by the command line: one file per book named by year, tax id and letter,
// in the agency's column layout, whose lines add up, document by document, to the stored sales
// invoices and expenses of the quarter.
#include "browse/VatBookExport.h"
#include "data/fb/Statement.h"
#include "support/CliRun.h"
#include "support/TestDb.h"
#include "support/XlsxRead.h"
#include "tax/VatBooks.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

struct Figures
{
    qint64 base = 0, quota = 0, total = 0;
    bool operator==(const Figures &o) const { return base == o.base && quota == o.quota && total == o.total; }
};

// Converts to double and rounds to the nearest cent, so 12.34 becomes 1234. A null value reads as
// 0 and adds nothing.
qint64 toCents(const QVariant &v) { return qRound64(v.toDouble() * 100); }

// Returns the position of the heading whose title matches within vatBookHeadings(book), or -1 if
// none does. The test then uses that position as a cell index, so the sheet's column order must
// follow the headings list.
int columnOf(char book, const QString &title)
{
    const auto headings = vatBookHeadings(book);
    for (int i = 0; i < headings.size(); ++i)
        if (headings[i].second == title)
            return i;
    return -1;
}

} // namespace

class TstVatBooks : public QObject
{
    Q_OBJECT

private slots:
    // Sums the stored quarter straight from the tables, has the command line write the books, and
    // checks that the sheets add up to the same figures document by document.
    void booksOfAQuarterEqualTheStoredDocuments()
    {
        TestDb db;
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        // The year comes from the latest sale, so the first quarter of that year is one the demo
        // data fills.
        const int year = fb::queryValue(c, QStringLiteral("SELECT EXTRACT(YEAR FROM MAX(FECHA)) FROM VENTAS")).toInt();
        const QString nif = fb::queryValue(c, QStringLiteral("SELECT CIF FROM EMPRESA")).toString();
        // What each document of the first quarter stores, read apart from the books' own code.
        const QString sums = QStringLiteral("COALESCE(%1, 0) + COALESCE(%2, 0) + COALESCE(%3, 0) + COALESCE(%4, 0)");
        // E takes sales invoices and R takes expenses. IS DISTINCT FROM 1 keeps rows whose
        // PROFORMA or ANULADA is NULL, which a plain <> 1 would drop.
        const struct { char book; QString sql; } books[] = {
            {'E', QStringLiteral("SELECT NUMDOCU, %1, %2, TOTAL FROM VENTAS WHERE TIPO = 'FV' AND PROFORMA IS DISTINCT FROM 1 "
                                 "AND ANULADA IS DISTINCT FROM 1 AND FECHA BETWEEN ? AND ?")
                      .arg(sums.arg("BASED1", "BASED2", "BASED3", "BASED4"), sums.arg("IMPIVA1", "IMPIVA2", "IMPIVA3", "IMPIVA4"))},
            {'R', QStringLiteral("SELECT REFERENCIA, %1, %2, TOTAL FROM GASTOS WHERE FECHA BETWEEN ? AND ?")
                      .arg(sums.arg("BASE1", "BASE2", "BASE3", "BASE4"), sums.arg("IMPIVA1", "IMPIVA2", "IMPIVA3", "IMPIVA4"))},
        };
        // Keyed by book letter, then by document number. Rows that share a number are added
        // together, just as the sheet's lines are further down.
        QMap<char, QMap<QString, Figures>> stored;
        for (const auto &b : books) {
            fb::Statement st(c, b.sql);
            st.bind(0, QDate(year, 1, 1));
            st.bind(1, QDate(year, 3, 31));
            st.execute();
            while (st.fetch()) {
                // Trimmed so the key matches the number text read back from the sheet.
                Figures &f = stored[b.book][st.value(0).toString().trimmed()];
                f.base += toCents(st.value(1));
                f.quota += toCents(st.value(2));
                f.total += toCents(st.value(3));
            }
            // Stops a book with no documents from passing as two equal empty maps.
            QVERIFY2(!stored[b.book].isEmpty(), "the demo quarter has no documents in a book");
        }
        // Closed before the command runs, so the test holds no connection on the database file
        // meanwhile.
        c.close();

        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("libros"));
        const CliRun done = runCli({"vat-books", "--db", db.path(), "--year", QString::number(year), "--dir", folder, "--quarter", "1"});
        QVERIFY2(done.exitCode == 0, qPrintable(done.output));
        // entryList sorts by name, so E comes before R. Exactly these two files may exist: year,
        // tax id, then the book letter.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("%1%2E.xlsx").arg(year).arg(nif),
                                                                   QStringLiteral("%1%2R.xlsx").arg(year).arg(nif)}));
        for (const auto &b : books) {
            const QString file = QDir(folder).filePath(vatBookFileName(year, nif, b.book));
            const QJsonArray rows = readXlsx(file).value(QStringLiteral("rows")).toArray();
            // Two heading rows plus at least one data line.
            QVERIFY(rows.size() > 2);
            // the two heading rows: a group over its columns, a column of its own spanning both
            const int number = columnOf(b.book, QStringLiteral("Número"));
            // The group heading sits in the first row, one column to the left of Número. Número's
            // own title is in the second row.
            QCOMPARE(xlsxCell(rows[0].toArray(), number - 1).value(QStringLiteral("v")).toString(), QStringLiteral("Identificación de la Factura"));
            QCOMPARE(xlsxCell(rows[1].toArray(), number).value(QStringLiteral("v")).toString(), QStringLiteral("Número"));
            const int base = columnOf(b.book, QStringLiteral("Base Imponible"));
            QCOMPARE(xlsxCell(rows[0].toArray(), base).value(QStringLiteral("v")).toString(), QStringLiteral("Base Imponible"));
            const int quota = columnOf(b.book, b.book == 'E' ? QStringLiteral("Cuota IVA Repercutida") : QStringLiteral("Cuota IVA Soportado"));
            const int total = columnOf(b.book, QStringLiteral("Total Factura"));
            const int period = columnOf(b.book, QStringLiteral("Periodo"));

            QMap<QString, Figures> read;
            // Data starts at row 2, and every line must carry the first-quarter period.
            for (int r = 2; r < rows.size(); ++r) {
                const QJsonArray row = rows[r].toArray();
                QCOMPARE(xlsxCell(row, period).value(QStringLiteral("v")).toString(), QStringLiteral("1T"));
                Figures &f = read[xlsxCell(row, number).value(QStringLiteral("v")).toString()];
                // An empty cell converts to 0, so lines that leave a column blank add nothing to
                // it.
                auto amount = [&](int col) { return qRound64(xlsxCell(row, col).value(QStringLiteral("v")).toString().toDouble() * 100); };
                f.base += amount(base);
                f.quota += amount(quota);
                f.total += amount(total); // on each document's first line only
            }
            // Both sides must hold the same document numbers before the figures are compared one
            // key at a time.
            QCOMPARE(read.keys(), stored[b.book].keys());
            for (auto it = read.cbegin(); it != read.cend(); ++it)
                QVERIFY2(it.value() == stored[b.book].value(it.key()), qPrintable(it.key()));
        }

        // a year given wrong writes nothing
        const CliRun wrong = runCli({"vat-books", "--db", db.path(), "--year", "20x6", "--dir", dir.filePath("otra")});
        // A malformed year fails with exit code 2, before the output folder is created.
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(!QDir(dir.filePath("otra")).exists());
    }
};

QTEST_GUILESS_MAIN(TstVatBooks)
#include "tst_vatbooks.moc"
