// The CSV export read back as a spreadsheet reads it: every text cell holds what the grid showed,
// a text that would start a formula comes out as text, and separators, quotes and line breaks
// inside a value keep it one cell.
#include "browse/GridExport.h"

#include <QtTest>

using namespace quorvel;

namespace {

// The cells of a ';' separated file with '"' quoting, as spreadsheets split it.
QList<QStringList> readCsv(const QString &path)
{
    // A file that cannot be opened gives no rows, which then fails the row-count check instead of
    // crashing.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // A leading byte-order mark is dropped so that it does not become part of the first header
    // cell.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, a doubled quote is one literal quote and a single quote ends the quoting.
        // Separators and line breaks met there are kept as cell text.
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    return rows;
}

} // namespace

class TstGridExport : public QObject
{
    Q_OBJECT

private slots:
    // Each value goes into the text column. A leading =, +, -, @, tab or carriage return comes
    // back with an apostrophe in front, while such signs later in the text, separators, quotes and
    // line breaks come back unchanged.
    void csvTextCells_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain") << "Ferretería López"
                               << "Ferretería López";
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\";\"y\")"
                                 << "'=HYPERLINK(\"http://x\";\"y\")";
        QTest::newRow("plus") << "+34 600 000 000"
                              << "'+34 600 000 000";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab first") << "\t=1+1"
                                   << "'\t=1+1";
        QTest::newRow("carriage return first") << "\r=1+1"
                                               << "'\r=1+1";
        QTest::newRow("formula sign inside") << "A=B"
                                             << "A=B";
        QTest::newRow("separator") << "uno; dos"
                                   << "uno; dos";
        QTest::newRow("quotes") << "el \"mejor\""
                                << "el \"mejor\"";
        QTest::newRow("line break") << "línea 1\nlínea 2"
                                    << "línea 1\nlínea 2";
    }

    void csvTextCells()
    {
        QFETCH(QString, value);
        QFETCH(QString, cell);
        // A money column and a second data row show whether a value spills over into another cell
        // or another row.
        ExportTable table;
        table.columns = {{QStringLiteral("Nombre"), ExportColumn::Text},
                         {QStringLiteral("Total"), ExportColumn::Money}};
        table.rows = {{value, 1234.5}, {QStringLiteral("después"), -7.25}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lista.csv"));
        QString error;
        QVERIFY2(writeCsv(table, path, &error), qPrintable(error));
        const QList<QStringList> rows = readCsv(path);
        // One header row plus the two data rows; any separator or line break that escaped its
        // quotes would change this count.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], QStringList({QStringLiteral("Nombre"), QStringLiteral("Total")}));
        QCOMPARE(rows[1].value(0), cell);
        QCOMPARE(rows[1].size(), 2);
        // The row after it is whole: nothing of the value spilled into it.
        QCOMPARE(rows[2].value(0), QStringLiteral("después"));
    }

    void unwritableFileReported()
    {
        ExportTable table;
        table.columns = {{QStringLiteral("Nombre"), ExportColumn::Text}};
        QString error;
        // The folder does not exist, so the write has to fail and fill in the error text instead
        // of failing silently.
        QVERIFY(!writeCsv(table, QStringLiteral("/nonexistent-folder/lista.csv"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstGridExport)
#include "tst_gridexport.moc"
