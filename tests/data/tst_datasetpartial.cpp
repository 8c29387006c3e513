// Progressive reading of a long list and the reload of one row by key: the first rows come at
// once, the rest join the rows shown, anything that needs every row reads them first, and one
// row read again replaces, drops or adds only that row.
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QtTest>

using quorvel::Dataset;

class TstDatasetPartial : public QObject
{
    Q_OBJECT

    TestDb m_db;
    int m_total = 0;

    fb::Connection &db() { return m_db.connection(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        m_total = fb::queryValue(db(), QStringLiteral("SELECT COUNT(*) FROM VFACTURAS_VENTAS")).toInt();
        QVERIFY2(m_total > 60, "the demo company needs more invoices than one screen");
    }

    void firstRowsThenTheRest()
    {
        Dataset ds(&db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        ds.setSql(QStringLiteral("SELECT * FROM VFACTURAS_VENTAS ORDER BY ID"));
        quorvel::DatasetModel model(&ds);
        ds.openPartial(20);
        QVERIFY(ds.fetchPending());
        QCOMPARE(ds.recordCount(), 20);
        QCOMPARE(model.rowCount(), 20);
        QCOMPARE(ds.recNo(), 1);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QCOMPARE(ds.fetchMore(15), 15);
        QCOMPARE(ds.recordCount(), 35);
        QCOMPARE(model.rowCount(), 35);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 20);
        QCOMPARE(inserted.first().at(2).toInt(), 34);

        ds.fetchAll();
        QVERIFY(!ds.fetchPending());
        QCOMPARE(ds.recordCount(), m_total);
        QCOMPARE(model.rowCount(), m_total);
        QCOMPARE(ds.fetchMore(10), 0);

        // Rows keep the order read: ids ascending across the chunk borders.
        int previous = -1;
        const int id = ds.field(QStringLiteral("ID")).index();
        for (int v = 0; v < ds.recordCount(); ++v) {
            const int current = ds.viewValue(v, id).toInt();
            QVERIFY(current > previous);
            previous = current;
        }
    }

    // Whatever needs every row reads the rest first: the caller never sees half a list.
    void operationsReadTheRest_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("last") << 0;
        QTest::newRow("locate") << 1;
        QTest::newRow("sort") << 2;
        QTest::newRow("filter") << 3;
        QTest::newRow("next past the first rows") << 4;
    }
    void operationsReadTheRest()
    {
        QFETCH(int, operation);
        Dataset ds(&db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        ds.setSql(QStringLiteral("SELECT * FROM VFACTURAS_VENTAS ORDER BY ID"));
        ds.openPartial(5);
        const int lastId = fb::queryValue(db(), QStringLiteral("SELECT MAX(ID) FROM VFACTURAS_VENTAS")).toInt();
        switch (operation) {
        case 0:
            ds.last();
            QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), lastId);
            break;
        case 1:
            QVERIFY(ds.locate(QStringLiteral("ID"), lastId));
            break;
        case 2:
            ds.sortBy(QStringLiteral("ID"), Qt::DescendingOrder);
            ds.first();
            QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), lastId);
            break;
        case 3:
            ds.setFieldFilter(QStringLiteral("ID"), lastId);
            ds.setFiltered(true);
            QCOMPARE(ds.recordCount(), 1);
            break;
        case 4: {
            int seen = 1;
            for (ds.first(), ds.next(); !ds.eof(); ds.next())
                ++seen;
            QCOMPARE(seen, m_total);
            break;
        }
        }
        if (operation != 4)
            QVERIFY(!ds.fetchPending());
    }

    // Closing or reopening in the middle of a read leaves nothing behind.
    void closeWhileReading()
    {
        Dataset ds(&db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        ds.setSql(QStringLiteral("SELECT * FROM VFACTURAS_VENTAS"));
        ds.openPartial(10);
        ds.close();
        QVERIFY(!ds.fetchPending());
        ds.openPartial(10);
        ds.refresh();
        QVERIFY(!ds.fetchPending());
        QCOMPARE(ds.recordCount(), m_total);
    }

    void reloadOneRow()
    {
        Dataset ds(&db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBusca"));
        ds.setSql(QStringLiteral("SELECT * FROM VCLIENTES WHERE ACTIVO = 1"));
        quorvel::DatasetModel model(&ds);
        ds.open();
        const int before = ds.recordCount();
        ds.last();
        const int id = ds.field(QStringLiteral("ID")).asInteger();

        // Changed elsewhere: the row shows the new value, in place, and stays current.
        fb::execute(db(), QStringLiteral("UPDATE CLIENTES SET NOMBRE = 'RENAMED BY ANOTHER USER' WHERE ID = ?"), {id});
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(ds.reloadRow(QStringLiteral("ID"), id));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(ds.recordCount(), before);
        QCOMPARE(ds.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("RENAMED BY ANOTHER USER"));

        // No longer within the condition: the row leaves the list.
        fb::execute(db(), QStringLiteral("UPDATE CLIENTES SET ACTIVO = 0 WHERE ID = ?"), {id});
        QVERIFY(!ds.reloadRow(QStringLiteral("ID"), id));
        QCOMPARE(ds.recordCount(), before - 1);
        QVERIFY(!ds.locate(QStringLiteral("ID"), id));

        // Back within it: the row joins the list again and becomes current.
        fb::execute(db(), QStringLiteral("UPDATE CLIENTES SET ACTIVO = 1 WHERE ID = ?"), {id});
        QVERIFY(ds.reloadRow(QStringLiteral("ID"), id));
        QCOMPARE(ds.recordCount(), before);
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), id);
        QCOMPARE(model.rowCount(), before);
    }
};

QTEST_GUILESS_MAIN(TstDatasetPartial)
#include "tst_datasetpartial.moc"
