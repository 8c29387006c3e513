// The list grid's model: the dataset's model with the row's check box before the grid's columns.
// Every change of the dataset reaches the right cells (checked by Qt's model tester), the ticks
// live in column 0, and the grid's own words for values sit over the dataset's values.
#include "base/Texts.h"
#include "browse/DBGrid.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using quorvel::Dataset;
using quorvel::DBGrid;
using quorvel::GridColumn;

class TstDbGrid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Dataset> m_ds;

    static GridColumn column(const QString &field, int tipo = 0)
    {
        GridColumn c;
        c.field = field;
        c.title = field;
        c.tipo = tipo;
        return c;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->isValid(), "template database missing");
        m_ds = std::make_unique<Dataset>(&m_db->connection(), Dataset::Kind::Query, QStringLiteral("ZBusca"));
        m_ds->setSql(QStringLiteral("SELECT ID, NOMBRE, TOTAL, COBRADO FROM VENTAS WHERE ID <= 10 ORDER BY ID"));
        m_ds->createFields();
        m_ds->open();
    }

    void cleanup()
    {
        m_ds.reset();
        m_db.reset();
    }

    void tickColumnBeforeTheDatasetsColumns()
    {
        DBGrid grid;
        grid.setDataset(m_ds.get());
        grid.addColumn(GridColumn{}); // a fixed column the window paints into
        grid.addColumn(column(QStringLiteral("NOMBRE")));
        grid.addColumn(column(QStringLiteral("TOTAL")));
        grid.addColumn(column(QStringLiteral("COBRADO"), 3));
        QAbstractItemModel *model = grid.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(model->columnCount(), 5);
        QCOMPARE(model->rowCount(), 10);
        QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!model->data(model->index(0, 1)).isValid());
        QCOMPARE(model->data(model->index(0, 2)).toString(),
                 m_ds->viewValue(0, m_ds->field(QStringLiteral("NOMBRE")).index()).toString());
        // The stored value comes from the dataset's model through the shifted column.
        QCOMPARE(model->data(model->index(0, 3), quorvel::DatasetModel::ValueRole),
                 m_ds->viewValue(0, m_ds->field(QStringLiteral("TOTAL")).index()));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QVariant cobrado = m_ds->viewValue(r, m_ds->field(QStringLiteral("COBRADO")).index());
            const QString words = cobrado.isNull() ? QString() : cobrado.toInt() ? quorvel::txt(25) : quorvel::txt(26);
            QCOMPARE(model->data(model->index(r, 4)).toString(), words);
        }
        QCOMPARE(grid.fieldOf(2)->name(), QStringLiteral("TOTAL"));
        QCOMPARE(grid.fieldOf(0), nullptr);
        QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable)); // the list grid is read-only
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);

        // A tick set through the model is the grid's selection.
        QVERIFY(model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model->setData(model->index(2, 2), QStringLiteral("x")));
        QCOMPARE(grid.selectedCount(), 1);
        QVERIFY(grid.isRowSelected(2));
        QCOMPARE(model->data(model->index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    // Rows of a sorted, filtered list reread one by one after other workstations changed them:
    // each moves to its place, leaves or joins the filtered rows, is dropped when gone or added
    // when new, and the footers follow by difference; order and footers always equal what a full
    // sort, filter and sum give.
    void reloadedRowsKeepOrderAndFooters()
    {
        fb::Connection &c = m_db->connection();
        Dataset list(&c, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        list.setSql(QStringLiteral("SELECT ID, NOMBRE, BASE1, TOTAL FROM GASTOS ORDER BY ID"));
        list.createFields();
        list.open();
        list.setKeyField(QStringLiteral("ID"));
        QVERIFY(list.recordCount() > 20);
        DBGrid grid;
        grid.setDataset(&list);
        grid.addColumn(column(QStringLiteral("NOMBRE")));
        grid.addColumn(column(QStringLiteral("BASE1")));
        grid.addColumn(column(QStringLiteral("TOTAL")));
        grid.setFooterKind(0, quorvel::FooterKind::Count);
        grid.setFooterKind(1, quorvel::FooterKind::Max);
        grid.setFooterKind(2, quorvel::FooterKind::Sum);
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int total = list.field(QStringLiteral("TOTAL")).index();
        list.setFilter([total](const Dataset &d) { return d.field(QStringLiteral("TOTAL")).asFloat() > 500; });
        list.setFiltered(true);
        list.sortBy(QStringLiteral("NOMBRE"), Qt::DescendingOrder);
        grid.recalcFooters();

        const auto idAt = [&](int viewRow) {
            return list.viewValue(viewRow, list.field(QStringLiteral("ID")).index()).toInt();
        };
        const int low = fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM GASTOS WHERE TOTAL <= 500")).toInt();
        const int top = fb::queryValue(c, QStringLiteral("SELECT FIRST 1 ID FROM GASTOS WHERE TOTAL > 500 ORDER BY BASE1 "
                                                         "DESC, ID")).toInt();
        const int firstShown = idAt(0), middle = idAt(list.recordCount() / 2), last = idAt(list.recordCount() - 1);
        QVERIFY(low > 0 && top > 0);
        struct Step
        {
            const char *what;
            QString sql;
            int id;
        };
        const QList<Step> steps = {
            {"renamed to the end", QStringLiteral("UPDATE GASTOS SET NOMBRE = 'AAA primero' WHERE ID = %1"), firstShown},
            {"renamed to the start", QStringLiteral("UPDATE GASTOS SET NOMBRE = 'ZZZ último' WHERE ID = %1"), last},
            {"same name, new amount", QStringLiteral("UPDATE GASTOS SET TOTAL = TOTAL + 1000.25 WHERE ID = %1"), middle},
            {"leaves the filter", QStringLiteral("UPDATE GASTOS SET TOTAL = 10 WHERE ID = %1"), middle},
            {"joins the filter", QStringLiteral("UPDATE GASTOS SET TOTAL = 777.77 WHERE ID = %1"), low},
            {"the maximum lowered", QStringLiteral("UPDATE GASTOS SET BASE1 = 1 WHERE ID = %1"), top},
            {"deleted", QStringLiteral("DELETE FROM GASTOS WHERE ID = %1"), idAt(3)},
            {"new", QStringLiteral("INSERT INTO GASTOS (ID, NOMBRE, BASE1, TOTAL) VALUES (%1, 'Nuevo gasto', 99999, "
                                   "120000.5)"),
             900001},
        };
        for (const Step &step : steps) {
            fb::execute(c, step.sql.arg(step.id));
            list.reloadRow(QStringLiteral("ID"), step.id);
            grid.recalcFooters();
            const QStringList shown = {grid.gridColumn(0).footerText, grid.gridColumn(1).footerText,
                                       grid.gridColumn(2).footerText};
            QList<int> order;
            for (int v = 0; v < list.recordCount(); ++v)
                order << idAt(v);
            if (order.contains(step.id)) // the reread row is the current one
                QCOMPARE(idAt(list.currentViewRow()), step.id);

            // The same list sorted, filtered and summed from scratch.
            list.sortBy(QStringLiteral("NOMBRE"), Qt::DescendingOrder);
            grid.setFooterKind(2, quorvel::FooterKind::Sum); // forgets the running totals
            grid.recalcFooters();
            QList<int> full;
            for (int v = 0; v < list.recordCount(); ++v)
                full << idAt(v);
            QVERIFY2(order == full, step.what);
            const QStringList summed = {grid.gridColumn(0).footerText, grid.gridColumn(1).footerText,
                                        grid.gridColumn(2).footerText};
            QVERIFY2(shown == summed, qPrintable(QStringLiteral("%1: %2 / %3")
                                                     .arg(QLatin1String(step.what), shown.join(QLatin1Char(' ')),
                                                          summed.join(QLatin1Char(' ')))));
        }
    }

    // The search finds the first shown row (in the shown order, from the start or after the
    // current row) whose shown text matches, in numbered and plain texts, long texts not read
    // yet, yes-or-no columns, and numbers only for a text that could be one: the same row a walk over every cell
    // of the sorted, filtered list finds.
    void searchFindsTheFirstShownMatch()
    {
        fb::Connection &c = m_db->connection();
        fb::execute(c, QStringLiteral("UPDATE VENTAS SET OBSERVACIONES = 'llamar por la tarde' WHERE ID IN "
                                      "(SELECT FIRST 3 ID FROM VENTAS ORDER BY ID DESC)"));
        Dataset list(&c, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        list.setDeferredMemos(true);
        list.setSql(QStringLiteral("SELECT ID, NUMDOCU, NOMBRE, TOTAL, OBSERVACIONES, COBRADO FROM VENTAS ORDER BY ID"));
        list.createFields();
        list.open();
        QVERIFY(list.recordCount() > 20);
        DBGrid grid;
        grid.setDataset(&list);
        for (const char *f : {"NUMDOCU", "NOMBRE", "TOTAL", "OBSERVACIONES"})
            grid.addColumn(column(QLatin1String(f)));
        grid.addColumn(column(QStringLiteral("COBRADO"), 3)); // shown as yes or no
        list.setFilter([](const Dataset &d) { return d.field(QStringLiteral("TOTAL")).asFloat() > 50; });
        list.setFiltered(true);
        list.sortBy(QStringLiteral("NOMBRE"), Qt::DescendingOrder);
        const int n = list.recordCount();
        QVERIFY(n > 10);

        // Every cell as shown, in the shown order.
        const auto walk = [&](const QString &text, int mode, int from, bool ignoreCase) {
            const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
            const bool number = QRegularExpression(QStringLiteral("^[0-9 .,:/%€+-]+$")).match(text).hasMatch();
            for (int v = from; v < n; ++v)
                for (int col = 0; col < 5; ++col) {
                    if (col == 2 && !number)
                        continue;
                    const QString cell = grid.cellText(v, col);
                    if (mode == 0 ? cell.startsWith(text, cs)
                                  : mode == 1 ? cell.compare(text, cs) == 0 : cell.contains(text, cs))
                        return v;
                }
            return -1;
        };
        const QString middleName = grid.cellText(n / 2, 1), lastDoc = grid.cellText(n - 2, 0);
        const QString amount = grid.cellText(n - 3, 2);
        struct Case
        {
            QString text;
            int mode;
            bool ignoreCase;
        };
        const QList<Case> cases = {
            {middleName, 1, false},           {middleName.toUpper(), 1, true}, {middleName.toUpper(), 1, false},
            {middleName.left(3), 0, true},    {lastDoc, 1, false},             {lastDoc.mid(2), 2, false},
            {QStringLiteral("TARDE"), 2, true}, {QStringLiteral("tarde"), 2, false}, {amount, 2, false},
            {QStringLiteral("no está en ninguna fila"), 2, true}, {quorvel::txt(25), 1, false},
            {quorvel::txt(26).left(1).toLower(), 0, true},
        };
        for (const Case &k : cases) {
            const QString what = QStringLiteral("'%1' mode %2").arg(k.text).arg(k.mode);
            const int expected = walk(k.text, k.mode, 0, k.ignoreCase);
            QCOMPARE_NE(k.text, QString());
            const bool found = grid.search(k.text, k.mode, true, k.ignoreCase);
            QVERIFY2(found == (expected >= 0), qPrintable(what));
            if (!found)
                continue;
            QVERIFY2(list.currentViewRow() == expected, qPrintable(what));
            // On from the current row, until no more rows match.
            int hits = 1, from = expected;
            while (grid.search(k.text, k.mode, false, k.ignoreCase)) {
                const int next = walk(k.text, k.mode, from + 1, k.ignoreCase);
                QVERIFY2(list.currentViewRow() == next, qPrintable(what));
                from = next;
                ++hits;
                QVERIFY(hits <= n);
            }
            QCOMPARE(walk(k.text, k.mode, from + 1, k.ignoreCase), -1);
        }
    }

    // A filter-bar value on a text column keeps the rows whose text equals it, whatever its case,
    // as the database counts them; with a row filter of the window's own beside it.
    void filterBarValueKeepsEqualTexts()
    {
        fb::Connection &c = m_db->connection();
        Dataset list(&c, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        list.setSql(QStringLiteral("SELECT ID, NOMBRE, SERIE, TOTAL FROM VENTAS ORDER BY ID"));
        list.createFields();
        list.open();
        const QString name = fb::queryValue(c, QStringLiteral("SELECT FIRST 1 NOMBRE FROM VENTAS GROUP BY NOMBRE "
                                                              "ORDER BY COUNT(*) DESC")).toString();
        const auto count = [&](const QString &extra) {
            return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE UPPER(NOMBRE) = UPPER(?)%1").arg(extra),
                                  {name})
                .toInt();
        };
        QVERIFY(count(QString()) > 1);
        list.setFieldFilter(QStringLiteral("NOMBRE"), name.toLower());
        list.setFiltered(true);
        QCOMPARE(list.recordCount(), count(QString()));
        list.setFilter([](const Dataset &d) { return d.field(QStringLiteral("TOTAL")).asFloat() > 100; });
        list.setFiltered(true);
        QCOMPARE(list.recordCount(), count(QStringLiteral(" AND TOTAL > 100")));
        list.setFieldFilter(QStringLiteral("NOMBRE"), QStringLiteral("nadie se llama así"));
        QCOMPARE(list.recordCount(), 0);
    }

    void datasetChangesReachEveryColumn()
    {
        DBGrid grid;
        grid.setDataset(m_ds.get());
        grid.addColumn(column(QStringLiteral("NOMBRE")));
        grid.addColumn(column(QStringLiteral("TOTAL")));
        QAbstractItemModel *model = grid.model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        m_ds->setRecNo(4);
        QCOMPARE(grid.currentIndex().row(), 3); // the grid follows the dataset's row
        m_ds->edit();
        m_ds->field(QStringLiteral("TOTAL")).setValue(12.5);
        QVERIFY(!changed.isEmpty());
        const QModelIndex from = changed.last().at(0).toModelIndex();
        const QModelIndex to = changed.last().at(1).toModelIndex();
        QCOMPARE(from.row(), 3);
        QCOMPARE(from.column(), 0);
        QCOMPARE(to.column(), model->columnCount() - 1); // the last column is repainted too
        QCOMPARE(model->data(model->index(3, 2), quorvel::DatasetModel::ValueRole).toDouble(), 12.5);
        m_ds->cancel();

        m_ds->insert();
        QCOMPARE(model->rowCount(), 11);
        m_ds->cancel();
        QCOMPARE(model->rowCount(), 10);

        // A reopen numbers the rows anew: the ticks go with the old rows.
        grid.setRowSelected(1, true);
        QSignalSpy selection(&grid, &DBGrid::rowSelectionChanged);
        m_ds->close();
        m_ds->open();
        QCOMPARE(model->rowCount(), 10);
        QCOMPARE(grid.selectedCount(), 0);
        QCOMPARE(selection.count(), 1);

        m_ds.reset();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(grid.dataset(), nullptr);
    }
};

QTEST_MAIN(TstDbGrid)
#include "tst_dbgrid.moc"
