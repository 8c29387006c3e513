// The table model the grids use over a dataset: formatted cells, edits through the field's
// text path, row signals that match the dataset's changes (checked by Qt's model tester) and a
// single repaint after disabled controls.
#include "data/DatasetModel.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using quorvel::Dataset;
using quorvel::DatasetModel;

// Each slot builds its own DatasetModel over a fresh dataset, and most attach
// QAbstractItemModelTester, so every signal the model emits is checked against Qt's model rules as
// it happens.
class TstDatasetModel : public QObject
{
    Q_OBJECT

private:
    // init recreates it for every slot, so rows posted by one slot never reach the next.
    std::unique_ptr<TestDb> m_db;
    // Holds a pointer to the connection owned by m_db, which is why cleanup releases it first.
    std::unique_ptr<Dataset> m_ds;

    Dataset &invoices() { return *m_ds; }

private slots:
    // Under the Spanish default locale, numbers show '.' for thousands and ',' for decimals, so
    // 1288.72 with the ",0.00" format reads "1.288,72". Typed text is parsed the same way.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    // Fields are created before open so that TOTAL's format and label sit on the fields the open
    // then fills. The query yields ten rows ordered by ID.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->isValid(), "template database missing");
        m_ds = std::make_unique<Dataset>(&m_db->connection(), Dataset::Kind::Query, QStringLiteral("ZCab"));
        m_ds->setSql(QStringLiteral("SELECT ID, NOMBRE, TOTAL, FECHA FROM VENTAS WHERE ID <= 10 ORDER BY ID"));
        m_ds->createFields();
        m_ds->field(QStringLiteral("TOTAL")).setDisplayFormat(QStringLiteral(",0.00"));
        m_ds->field(QStringLiteral("TOTAL")).setDisplayLabel(QStringLiteral("Total"));
        m_ds->open();
    }

    void cleanup()
    {
        // The dataset goes before the database whose connection it points at.
        m_ds.reset();
        m_db.reset();
    }

    void showsFormattedCellsAndHeaders()
    {
        DatasetModel model(&invoices());
        // FailureReportingMode::QtTest turns any breach of the model rules into a failure of the
        // current slot.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(model.columnCount(), 4);
        // The lookup ignores case: "total" finds the TOTAL column.
        const int total = model.columnOf(QStringLiteral("total"));
        QCOMPARE(total, 2);
        QCOMPARE(model.headerData(total, Qt::Horizontal).toString(), QStringLiteral("Total"));
        // With no display label set, the header falls back to the field name.
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOMBRE"));
        QCOMPARE(model.data(model.index(0, total)).toString(), QStringLiteral("1.288,72"));
        // ValueRole gives the unformatted value. The same cell is 1288.72 as a double and
        // "1.288,72" as display text.
        QCOMPARE(model.data(model.index(0, total), DatasetModel::ValueRole).toDouble(), 1288.72);
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("01/01/2025"));
        // Only the horizontal bits are compared, since the role may also carry a vertical
        // alignment.
        QCOMPARE(Qt::Alignment(model.data(model.index(0, total), Qt::TextAlignmentRole).toInt()) &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);

        // An unknown name still takes a column. Here there are three columns: the middle one has
        // no data and no flags, while TOTAL and ID work in their new positions.
        model.setColumns({QStringLiteral("TOTAL"), QStringLiteral("NO_EXISTE"), QStringLiteral("ID")});
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("1"));
        QVERIFY(!model.data(model.index(0, 1)).isValid());
        QCOMPARE(model.flags(model.index(0, 1)), Qt::NoItemFlags);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    }

    void editingGoesThroughTheFieldsTextPath()
    {
        DatasetModel model(&invoices());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList typed;
        // The hook gets the text exactly as typed and decides what is stored. applyText keeps the
        // trimmed value, so "  Nuevo  " is recorded whole and shown as "Nuevo".
        invoices().field(QStringLiteral("NOMBRE")).onSetText = [&](quorvel::Field &f, const QString &text) {
            typed << text;
            f.applyText(text.trimmed());
        };
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy failed(&model, &DatasetModel::editFailed);

        // Model row 3 is record number 4, because model rows count from 0 and recNo from 1. The
        // edit both moves the dataset there and puts it into Edit.
        QVERIFY(model.setData(model.index(3, 1), QStringLiteral("  Nuevo  ")));
        QCOMPARE(typed, QStringList{QStringLiteral("  Nuevo  ")});
        QCOMPARE(invoices().recNo(), 4); // the edit moved the dataset to the row
        QCOMPARE(invoices().state(), Dataset::State::Edit);
        QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("Nuevo"));
        QVERIFY(!changed.isEmpty());

        // Text that does not parse as a number is refused. setData returns false, and editFailed
        // carries a message quoting what was typed.
        QVERIFY(!model.setData(model.index(3, 2), QStringLiteral("doce")));
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("doce")));
        // The Spanish locale parses this as 1500.5, which is then shown with two decimals.
        QVERIFY(model.setData(model.index(3, 2), QStringLiteral("1.500,5")));
        QCOMPARE(model.data(model.index(3, 2)).toString(), QStringLiteral("1.500,50"));

        // Editing another row saves the first one.
        QVERIFY(model.setData(model.index(5, 1), QStringLiteral("Otro")));
        // Moving from row 3 to row 5 posted the pending edit, so the name is read back straight
        // from the database rather than from the dataset.
        QCOMPARE(
            fb::queryValue(m_db->connection(), QStringLiteral("SELECT NOMBRE FROM VENTAS WHERE ID = 4")).toString(),
            QStringLiteral("Nuevo"));
    }

    void insertCancelPostAndRemoveAreRowSignals()
    {
        DatasetModel model(&invoices());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        // Record 3 is view row 2. insert puts the blank record at the current position, so
        // rowsInserted reports row 2, and the row that held id 3 moves to row 3.
        invoices().setRecNo(3);
        invoices().insert();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.currentRow(), 2);
        QVERIFY(model.data(model.index(2, 1)).toString().isEmpty());
        QCOMPARE(model.data(model.index(3, 0)).toString(), QStringLiteral("3")); // the rows below moved down
        // Cancelling the insert takes the blank row out again through rowsRemoved.
        invoices().cancel();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 10);

        // append adds after the ten rows, at row 10. The model shows field values set before post.
        invoices().append();
        invoices().field(QStringLiteral("ID")).setValue(90001);
        invoices().field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("al final"));
        QCOMPARE(model.data(model.index(10, 1)).toString(), QStringLiteral("al final"));
        invoices().post();
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.data(model.index(10, 0)).toString(), QStringLiteral("90001"));

        // Removes the current record, which is the one just posted.
        invoices().remove();
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model.rowCount(), 10);
        // After close the model has no rows; open reads the ten rows again.
        invoices().close();
        QCOMPARE(model.rowCount(), 0);
        invoices().open();
        QCOMPARE(model.rowCount(), 10);
    }

    void disabledControlsRepaintOnce()
    {
        DatasetModel model(&invoices());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        // A recomputation walking every row, as the totals of a document do.
        invoices().disableControls();
        // The bookmark is taken while controls are disabled, so gotoBookmark later returns to the
        // record that was current before the walk.
        const quorvel::Bookmark where = invoices().bookmark();
        // Disables nest. Two calls need two enableControls, which the check after the first enable
        // proves.
        invoices().disableControls();
        // Every row is edited and posted, then one is appended, all while disabled. None of it may
        // reach the model as it happens.
        for (invoices().first(); !invoices().eof(); invoices().next()) {
            invoices().edit();
            invoices().field(QStringLiteral("TOTAL")).setValue(invoices().field(QStringLiteral("TOTAL")).asFloat() + 1);
            invoices().post();
        }
        invoices().append();
        invoices().field(QStringLiteral("ID")).setValue(90002);
        invoices().post();
        invoices().enableControls();
        QVERIFY(invoices().controlsDisabled());
        QVERIFY(invoices().gotoBookmark(where));
        invoices().enableControls();
        QVERIFY(!invoices().controlsDisabled());

        // The whole walk reaches views as one modelReset at the outer enable, with no per-row
        // dataChanged or rowsInserted. The eleven rows include the appended one.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 11);
        // The first row's 1288.72 plus one, shown with the field's format.
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("1.289,72"));

        // Nothing changed while disabled: nothing to repaint.
        invoices().disableControls();
        invoices().enableControls();
        QCOMPARE(resets.count(), 1);
    }

    void sortsThroughTheModel()
    {
        DatasetModel model(&invoices());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Sorting through the model sorts the dataset itself, which then reports the column as its
        // sortField.
        model.sort(model.columnOf(QStringLiteral("TOTAL")), Qt::DescendingOrder);
        QCOMPARE(invoices().sortField(), QStringLiteral("TOTAL"));
        QCOMPARE(model.headerData(2, Qt::Horizontal, DatasetModel::SortIndicatorRole).toInt(),
                 int(Qt::DescendingOrder));
        // Only the sorted column carries a sort indicator. Other headers return an invalid value
        // for that role.
        QVERIFY(!model.headerData(1, Qt::Horizontal, DatasetModel::SortIndicatorRole).isValid());
        // Starts above any stored total so the first row always passes the descending check.
        double previous = 1e300;
        for (int r = 0; r < model.rowCount(); ++r) {
            const double v = model.data(model.index(r, 2), DatasetModel::ValueRole).toDouble();
            QVERIFY(v <= previous);
            previous = v;
        }
    }

    // Windows and controls that only follow a dataset watch it through a model no view shows:
    // each change of the dataset reaches them once, in the order it happened.
    void followersHearEachChangeOnce()
    {
        // No view is attached. The connected slots stand for followers, and each appends one line
        // to heard.
        DatasetModel model(&invoices());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList heard;
        connect(&model, &DatasetModel::stateChanged, this,
                [&](Dataset::State s) { heard << QStringLiteral("state %1").arg(int(s)); });
        connect(&model, &DatasetModel::currentRowChanged, this,
                [&](int row) { heard << QStringLiteral("current %1").arg(row); });
        connect(&model, &DatasetModel::rowChanged, this, [&](int row) { heard << QStringLiteral("row %1").arg(row); });
        connect(&model, &DatasetModel::rowsReset, this, [&] { heard << QStringLiteral("reset"); });
        connect(&model, &DatasetModel::rowInserted, this,
                [&](int row) { heard << QStringLiteral("inserted %1").arg(row); });
        connect(&model, &DatasetModel::rowRemoved, this,
                [&](int row) { heard << QStringLiteral("removed %1").arg(row); });
        connect(&model, &DatasetModel::datasetDestroyed, this, [&] { heard << QStringLiteral("destroyed"); });
        // Returns what was heard since the last call and clears it, so each step is checked on its
        // own.
        const auto take = [&heard] {
            const QStringList out = heard;
            heard.clear();
            return out;
        };
        const QString edit = QStringLiteral("state %1").arg(int(Dataset::State::Edit));
        const QString browse = QStringLiteral("state %1").arg(int(Dataset::State::Browse));
        const QString insert = QStringLiteral("state %1").arg(int(Dataset::State::Insert));

        // Record 3 becomes current row 2, and the move is the only thing reported.
        invoices().setRecNo(3);
        QCOMPARE(take(), QStringList{QStringLiteral("current 2")});

        invoices().edit();
        invoices().field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("otro"));
        QStringList got = take();
        QVERIFY2(got.contains(edit) && got.contains(QStringLiteral("row 2")),
                 qPrintable(got.join(QLatin1String(", "))));
        // The field change also reports row 2, but the change into Edit state is reported exactly
        // once.
        QCOMPARE(got.count(edit), 1);
        invoices().cancel();
        QVERIFY(take().contains(browse));

        invoices().insert();
        got = take();
        QVERIFY2(got.contains(QStringLiteral("inserted 2")) && got.contains(insert),
                 qPrintable(got.join(QLatin1String(", "))));
        invoices().cancel();
        got = take();
        QVERIFY2(got.contains(QStringLiteral("removed 2")) && got.contains(browse),
                 qPrintable(got.join(QLatin1String(", "))));

        // A reopen tells of the new rows, then where the dataset stands on them.
        invoices().refresh();
        got = take();
        QVERIFY2(got.contains(QStringLiteral("reset")), qPrintable(got.join(QLatin1String(", "))));
        // currentViewRow is read after the refresh, so the last line must name wherever the
        // dataset landed in the new rows.
        QCOMPARE(got.last(), QStringLiteral("current %1").arg(invoices().currentViewRow()));

        // Destroying the dataset under the model ends with exactly one destroyed notice and leaves
        // the model with no dataset.
        m_ds.reset();
        got = take();
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.last(), QStringLiteral("destroyed"));
        QCOMPARE(got.count(QStringLiteral("destroyed")), 1);
        QCOMPARE(model.dataset(), nullptr);
    }

    // No tester is attached here. The model must stay usable without its dataset: one reset, then
    // no rows and no columns.
    void outlivesItsDataset()
    {
        DatasetModel model(&invoices());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        m_ds.reset();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.dataset(), nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstDatasetModel)
#include "tst_datasetmodel.moc"
