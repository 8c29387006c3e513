// The Dataset engine against a private copy of the demo database: navigation, editing and
// writing back, rules through events, failures from other connections, cached updates applied
// as one unit, sort and filter, field formats, procedure calls and in-memory tables.
#include "data/Dataset.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QtTest>

using quorvel::Abort;
using quorvel::Bookmark;
using quorvel::Dataset;
using quorvel::Field;
using quorvel::FieldType;

namespace {

using DatasetPtr = std::unique_ptr<Dataset>;

// Reads one value straight from the database so a test can check what was really written, without
// going through the Dataset under test. Callers pair each ? marker with an entry of params in
// order, as in {id}.
QVariant scalar(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

// Fails the test with the failure's text instead of an opaque "unexpected exception".
#define MUST(statements)                                                                                               \
    do {                                                                                                               \
        try {                                                                                                          \
            statements;                                                                                                \
        } catch (const fb::DbError &e) {                                                                               \
            QFAIL(qPrintable(QStringLiteral("database: ") + e.message()));                                             \
        } catch (const quorvel::DatasetError &e) {                                                                     \
            QFAIL(qPrintable(QStringLiteral("dataset: ") + e.message()));                                              \
        }                                                                                                              \
    } while (false)

} // namespace

// QtTest calls init() before every slot and cleanup() after it, for each data row too. Every case
// therefore runs on its own fresh copy of the demo database, and no case sees another's writes,
// tables or counter values.
class TstDataset : public QObject
{
    Q_OBJECT

private:
    // Owns the private database copy. It is reset in cleanup() so its connection is gone before
    // the next init() builds another.
    std::unique_ptr<TestDb> m_db;

    // This is the connection of the current copy. It is valid only between init() and cleanup(),
    // so a dataset made from it must not outlive the slot.
    fb::Connection &db() { return m_db->connection(); }

    // Builds an unopened dataset on the test connection, with an editable query and the name "ds"
    // unless told otherwise. Setting the SQL leaves it Inactive, so callers can still attach
    // handlers and options before open().
    DatasetPtr query(const QString &sql, Dataset::Kind kind = Dataset::Kind::Query,
                     const QString &name = QStringLiteral("ds"))
    {
        auto ds = std::make_unique<Dataset>(&db(), kind, name);
        ds->setSql(sql);
        return ds;
    }

    // Advances a named counter by running the NEW_ID procedure with NOMBRE set to counter, then
    // reads AVALUE. storedProcedureCaller shows consecutive calls return first, then first + 1.
    // Repeated calls therefore give distinct ids, which the tests use as fresh keys for rows they
    // insert.
    int newId(const QString &counter)
    {
        Dataset sp(&db(), Dataset::Kind::StoredProc, QStringLiteral("SP_ID"));
        sp.setStoredProcName(QStringLiteral("NEW_ID"));
        sp.setParam(QStringLiteral("NOMBRE"), counter);
        sp.execProc();
        return sp.field(QStringLiteral("AVALUE")).asInteger();
    }

    // A rule that reports a failure the way the data module does: its mapped code, then quiet.
    static Dataset::ErrorHandler recordFailure(long *code)
    {
        // The handler captures the caller's variable by pointer, so that variable must outlive
        // every post or delete that can fail; each test keeps it as a local beside the dataset.
        // Choosing Abort makes the failing call throw Abort, which the tests expect, rather than
        // the database error.
        return [code](Dataset &, const fb::DbError &e, Dataset::ErrorAction &action) {
            *code = quorvel::mapFailureCode(e);
            action = Dataset::ErrorAction::Abort;
        };
    }

private slots:
    // Sets the Spanish locale as the default for all slots. Typed and shown numbers then use a
    // comma for decimals and a point for thousands ("1.234,50"), and text sorts by its collation.
    // The parsing, formatting and sorting cases depend on this.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }

    // QVERIFY2 fails the slot before it runs if the template copy could not be made, instead of
    // failing later on a closed connection.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->isValid(), "template database missing");
    }

    void cleanup() { m_db.reset(); }

    void openNavigateAndParameters()
    {
        // The ORDER BY ID makes the positions predictable for the recNo checks that follow.
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY ID"));
        QCOMPARE(ds->state(), Dataset::State::Inactive);
        MUST(ds->open());
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->recordCount(), scalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt());
        // After open the first row is current. recNo counts from 1, and bof is already true on the
        // first row.
        QVERIFY(ds->bof());
        QVERIFY(!ds->eof());
        QCOMPARE(ds->recNo(), 1);
        QCOMPARE(ds->field(QStringLiteral("ID")).type(), FieldType::Integer);
        QCOMPARE(ds->field(QStringLiteral("nombre")).type(), FieldType::String);
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).size(), 100);
        QCOMPARE(ds->field(QStringLiteral("CODIGO")).asString(), QStringLiteral("00001"));

        int seen = 0, lastId = 0;
        // The walk checks that ids rise strictly and that every row is visited exactly once, so
        // seen must equal recordCount.
        for (ds->first(); !ds->eof(); ds->next()) {
            const int id = ds->field(QStringLiteral("ID")).asInteger();
            QVERIFY(id > lastId);
            lastId = id;
            ++seen;
        }
        QCOMPARE(seen, ds->recordCount());
        QCOMPARE(ds->recNo(), ds->recordCount()); // next() past the end stays on the last row
        // From the last row, prior() goes back exactly one position.
        ds->prior();
        QCOMPARE(ds->recNo(), ds->recordCount() - 1);
        ds->first();
        // prior() on the first row does not move: bof is set and recNo stays 1.
        ds->prior();
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 1);
        // The test expects ID 5 at row 5, so it relies on the copy's ids running 1, 2, 3… in ID
        // order.
        ds->setRecNo(5);
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), 5);
        // moveBy returns how far it actually moved. From row 5 of N rows it can only go N - 5
        // forward before it stops on the last row. For example, 20 rows gives 15, and eof is then
        // set.
        QCOMPARE(ds->moveBy(1000), ds->recordCount() - 5);
        QVERIFY(ds->eof());

        // Replacing the text closes; parameters are bound by name at the next open.
        ds->setSql(QStringList{QStringLiteral("SELECT * FROM VENTAS"), QStringLiteral("WHERE ORIGEN = :ID")});
        QVERIFY(!ds->isActive());
        // Parameter names match regardless of case: "id" binds the :ID marker in the SQL.
        ds->setParam(QStringLiteral("id"), 3);
        MUST(ds->open());
        QCOMPARE(ds->recordCount(),
                 scalar(db(), QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE ORIGEN = 3")).toInt());
        QVERIFY(ds->recordCount() > 0);
        // A new parameter value takes effect only when the query runs again, hence the close and
        // open. No VENTAS row has ORIGEN -1.
        ds->setParam(QStringLiteral("ID"), -1);
        ds->close();
        ds->open();
        // On an empty result, bof and eof are both true and recNo is 0 rather than 1.
        QVERIFY(ds->isEmpty());
        QVERIFY(ds->bof() && ds->eof());
        QCOMPARE(ds->recNo(), 0);
    }

    void editWritesOnlyChangedColumns()
    {
        auto ds = query(QStringLiteral("SELECT * FROM VENTAS WHERE ID = 1"));
        MUST(ds->open());
        // With the check narrowed to the columns written, another user's change to a column this
        // save does not touch survives it (by default it would refuse the save).
        ds->setUpdateCheck(Dataset::UpdateCheck::WrittenColumns);
        // A second connection stands in for another user. Its UPDATE changes only OBSERVACIONES, a
        // column this save will not write.
        fb::Connection other;
        other.open(m_db->params());
        fb::execute(other, QStringLiteral("UPDATE VENTAS SET OBSERVACIONES = 'nota de otro' WHERE ID = 1"));

        // Writing a field while browsing switches the dataset to Edit with no explicit edit()
        // call. oldValue keeps the value as read.
        ds->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Nuevo nombre"));
        QCOMPARE(ds->state(), Dataset::State::Edit); // writing a field starts the edit
        QVERIFY(ds->modified());
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).oldValue().toString(), QStringLiteral("Bodegas Viña Alta S.A."));
        MUST(ds->post());
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Nuevo nombre"));
        // Both columns are read through the other connection. NOMBRE carries this save, and
        // OBSERVACIONES still holds the other user's note, so the update wrote only the changed
        // column.
        QCOMPARE(scalar(other, QStringLiteral("SELECT NOMBRE FROM VENTAS WHERE ID = 1")).toString(),
                 QStringLiteral("Nuevo nombre"));
        QCOMPARE(scalar(other, QStringLiteral("SELECT OBSERVACIONES FROM VENTAS WHERE ID = 1")).toString(),
                 QStringLiteral("nota de otro"));

        // A second save of the same row compares with what the first one stored.
        ds->edit();
        // Two columns of different types, a double and a date, are changed in the same edit and
        // must both arrive.
        ds->field(QStringLiteral("TOTAL")).setValue(99.5);
        ds->field(QStringLiteral("FECHA")).setValue(QDate(2025, 6, 30));
        MUST(ds->post());
        QCOMPARE(scalar(other, QStringLiteral("SELECT TOTAL FROM VENTAS WHERE ID = 1")).toDouble(), 99.5);
        QCOMPARE(scalar(other, QStringLiteral("SELECT FECHA FROM VENTAS WHERE ID = 1")).toDate(), QDate(2025, 6, 30));

        // Reading back through a fresh dataset.
        auto check = query(QStringLiteral("SELECT * FROM VENTAS WHERE ID = 1"));
        // A separate dataset, opened after the saves, proves the values came from the database and
        // not from the first dataset's memory.
        check->open();
        QCOMPARE(check->field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Nuevo nombre"));
        QCOMPARE(check->field(QStringLiteral("TOTAL")).asFloat(), 99.5);
    }

    void readOnlyQueryRefusesWrites()
    {
        // Opens a view with the ReadOnlyQuery kind.
        auto ds = query(QStringLiteral("SELECT * FROM VFACTURAS_VENTAS"), Dataset::Kind::ReadOnlyQuery);
        ds->open();
        // Both the explicit edit() and the implicit edit started by setValue are refused with
        // DatasetError, and the state stays Browse.
        QVERIFY_THROWS_EXCEPTION(quorvel::DatasetError, ds->edit());
        QVERIFY_THROWS_EXCEPTION(quorvel::DatasetError,
                                 ds->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("x")));
        QCOMPARE(ds->state(), Dataset::State::Browse);
        // Once closed there is no current row, and a write still throws DatasetError rather than
        // being stored anywhere.
        ds->close();
        QVERIFY_THROWS_EXCEPTION(quorvel::DatasetError,
                                 ds->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("x")));
    }

    void insertTakesNewRecordDefaultsAndBeforePostIdentifier()
    {
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY ID"));
        // onNewRecord fills defaults when a row is inserted, before anything is typed. The check
        // on modified() below shows these defaults do not count as a user change.
        ds->onNewRecord = [](Dataset &d) {
            d.field(QStringLiteral("ACTIVO")).setValue(1);
            d.field(QStringLiteral("PAIS")).setValue(QStringLiteral("724"));
        };
        int id = 0;
        // An id is drawn only when the state is Insert, so later edits of a saved row keep their
        // id. id is captured by reference so the test can compare it with what was written.
        ds->beforePost = [&](Dataset &d) {
            if (d.state() == Dataset::State::Insert) {
                id = newId(QStringLiteral("CONTADOR"));
                d.field(QStringLiteral("ID")).setValue(id);
            }
        };
        ds->open();
        const int before = ds->recordCount();
        // Inserting while on row 3 puts the new row at position 3, in front of the row that was
        // there.
        ds->setRecNo(3);
        ds->insert();
        QCOMPARE(ds->state(), Dataset::State::Insert);
        QCOMPARE(ds->recNo(), 3); // shown before the row that was current
        QVERIFY(!ds->modified()); // defaults alone do not count as a change
        QCOMPARE(ds->field(QStringLiteral("ACTIVO")).asInteger(), 1);
        // setText takes the typing path, including any text handlers, unlike setValue.
        ds->field(QStringLiteral("NOMBRE")).setText(QStringLiteral("Cliente nuevo S.L."));
        MUST(ds->post());
        QVERIFY(id > 0);
        // After the save the count has grown by one, and the row stays at position 3 rather than
        // moving to its place in ID order.
        QCOMPARE(ds->recordCount(), before + 1);
        QCOMPARE(ds->recNo(), 3);
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), id);
        // One concatenated query checks three columns at once: the typed name and both defaults.
        // ACTIVO's 1 appears as '1'.
        QCOMPARE(scalar(db(),
                        QStringLiteral("SELECT NOMBRE || '/' || PAIS || '/' || ACTIVO FROM CLIENTES WHERE ID = ?"),
                        {id})
                     .toString(),
                 QStringLiteral("Cliente nuevo S.L./724/1"));

        // A new row nobody touched is dropped when the user moves on.
        ds->append();
        // Moving off an appended row that was never changed cancels it instead of saving it, so
        // the state is back to Browse and the count is unchanged.
        ds->next();
        QCOMPARE(ds->state(), Dataset::State::Browse);
        QCOMPARE(ds->recordCount(), before + 1);
    }

    void deleteRemovesTheRow()
    {
        // The test expects exactly three lines for sale 1 in the copy, ordered so row 2 has a row
        // after it.
        auto ds = query(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = 1 ORDER BY ORDEN"));
        int deletes = 0;
        ds->afterDelete = [&](Dataset &) { ++deletes; };
        ds->open();
        QCOMPARE(ds->recordCount(), 3);
        ds->setRecNo(2);
        const int gone = ds->field(QStringLiteral("ID")).asInteger();
        // Looks at the next row's ID and steps back to row 2, so the test knows which row should
        // become current after the delete.
        const int next = [&] {
            ds->next();
            const int n = ds->field(QStringLiteral("ID")).asInteger();
            ds->prior();
            return n;
        }();
        // remove() deletes row 2 in the database, runs afterDelete once, and leaves the following
        // row current.
        MUST(ds->remove());
        QCOMPARE(deletes, 1);
        QCOMPARE(ds->recordCount(), 2);
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), next); // the following row becomes current
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ID = ?"), {gone}).toInt(), 0);

        // A refused delete leaves the row where it was.
        ds->beforeDelete = [](Dataset &) { throw Abort(); };
        // An Abort thrown from beforeDelete reaches the caller unchanged. Nothing is removed, in
        // memory or in the database, where the current row still exists.
        QVERIFY_THROWS_EXCEPTION(Abort, ds->remove());
        QCOMPARE(ds->recordCount(), 2);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ID = ?"), {next}).toInt(), 1);
    }

    void abortInBeforePostKeepsTheEditAndWritesNothing()
    {
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = 2"));
        // The refuse flag lets the same beforePost handler first refuse and then allow the save,
        // without reassigning it.
        bool refuse = true;
        int afterPosts = 0;
        ds->beforePost = [&](Dataset &) {
            if (refuse)
                throw Abort();
        };
        ds->afterPost = [&](Dataset &) { ++afterPosts; };
        ds->open();
        ds->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Rechazado"));
        // Abort from beforePost leaves the dataset in Edit with the typed value still there.
        // afterPost does not run, and the database keeps the old name.
        QVERIFY_THROWS_EXCEPTION(Abort, ds->post());
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Rechazado"));
        QCOMPARE(afterPosts, 0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = 2")).toString(),
                 QStringLiteral("Distribuciones Levante S.A."));
        // Moving away tries to save too, and is refused the same way.
        QVERIFY_THROWS_EXCEPTION(Abort, ds->next());
        // The failed implicit save leaves the edit open, just like the explicit one.
        QCOMPARE(ds->state(), Dataset::State::Edit);

        refuse = false;
        // Once the handler lets it through, the same pending edit is written and afterPost runs
        // exactly once.
        MUST(ds->post());
        QCOMPARE(afterPosts, 1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = 2")).toString(),
                 QStringLiteral("Rechazado"));
    }

    void requiredFieldsAreRefused_data()
    {
        // Two rows: a null value and an empty string. Both must count as missing for a required
        // field.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("empty text") << QVariant(QString(""));
    }

    void requiredFieldsAreRefused()
    {
        QFETCH(QVariant, value);
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = 4"));
        ds->open();
        Field &fiscal = ds->field(QStringLiteral("NOMBREFISCAL"));
        // Required is set by hand on a column the table does not declare NOT NULL. The display
        // label is what the error message shows, while fieldName() keeps the column name.
        fiscal.setRequired(true);
        fiscal.setDisplayLabel(QStringLiteral("Nombre fiscal"));
        fiscal.setValue(value);
        try {
            ds->post();
            QFAIL("a required field was saved empty");
        } catch (const quorvel::RequiredFieldError &e) {
            QCOMPARE(e.fieldName(), QStringLiteral("NOMBREFISCAL"));
            QVERIFY2(e.message().contains(QStringLiteral("Nombre fiscal")), qPrintable(e.message()));
        }
        // A refused save keeps the edit open, and the stored value is still non-empty.
        QCOMPARE(ds->state(), Dataset::State::Edit);
        QVERIFY(!scalar(db(), QStringLiteral("SELECT NOMBREFISCAL FROM CLIENTES WHERE ID = 4")).toString().isEmpty());

        // NOT NULL columns of the table are required without being told.
        auto arts = query(QStringLiteral("SELECT * FROM ARTICULOS"));
        arts->open();
        // Required is taken from the table's NOT NULL columns when the dataset opens, so ARTICULO
        // is required without setRequired and DESCRIPCION is not.
        QVERIFY(arts->field(QStringLiteral("ARTICULO")).required());
        QVERIFY(!arts->field(QStringLiteral("DESCRIPCION")).required());
    }

    void setValueFiresChangeEvenForAnEqualValue()
    {
        auto ds = query(QStringLiteral("SELECT * FROM VENTAS WHERE ID = 2"));
        ds->open();
        QStringList changes;
        int dataChanges = 0;
        Field &serie = ds->field(QStringLiteral("SERIE"));
        // onChange runs on every setValue, even when the value is equal. Here it clears
        // NUMDOCU_ORIGEN, a change to another field that the name check in onDataChange keeps out
        // of the count.
        serie.onChange = [&](Field &f) {
            changes << f.asString();
            // A change rule clearing a linked field, as the series rule of invoices does.
            f.dataset().field(QStringLiteral("NUMDOCU_ORIGEN")).clear();
        };
        // onDataChange receives the field that changed. The pointer is checked because it can be
        // null for changes not tied to one field.
        ds->onDataChange = [&](Dataset &, Field *f) {
            if (f && f->name() == QLatin1String("SERIE"))
                ++dataChanges;
        };
        serie.setValue(QStringLiteral("A"));
        serie.setValue(QStringLiteral("A"));
        serie.setValue(QStringLiteral("R"));
        // Three setValue calls give three onChange runs and three SERIE data changes, the repeated
        // "A" included.
        QCOMPARE(changes, QStringList({"A", "A", "R"}));
        QCOMPARE(dataChanges, 3);

        // A validation refusal stores nothing and runs no change handler.
        serie.onValidate = [](Field &, const QVariant &v) {
            if (v.toString() == QLatin1String("Z"))
                throw quorvel::FieldValueError(QStringLiteral("SERIE"), QStringLiteral("serie no válida"));
        };
        // The validator throws before anything is stored. The value stays "R" and onChange does
        // not run, so the list still has three entries.
        QVERIFY_THROWS_EXCEPTION(quorvel::FieldValueError, serie.setValue(QStringLiteral("Z")));
        QCOMPARE(serie.asString(), QStringLiteral("R"));
        QCOMPARE(changes.size(), 3);
    }

    void setTextGoesThroughTheSetTextHandler()
    {
        auto ds = query(QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTICULO = 'P0001'"));
        ds->open();
        // The product rule: store the text, then recompute the total from price and tax.
        auto total = [](Field &f, const QString &text) {
            f.applyText(text);
            Dataset &d = f.dataset();
            const double pvp = d.field(QStringLiteral("PVP")).asFloat();
            const double iva = d.field(QStringLiteral("IVA")).asFloat();
            d.field(QStringLiteral("TOTAL")).setValue(std::round((iva * pvp / 100 + pvp) * 100) / 100);
        };
        ds->field(QStringLiteral("PVP")).onSetText = total;
        ds->field(QStringLiteral("IVA")).onSetText = total;
        // IVA is typed first, while PVP still holds what was read; the total is recomputed again
        // when PVP is typed, so the final 12.1 reflects both.
        ds->field(QStringLiteral("IVA")).setText(QStringLiteral("21"));
        ds->field(QStringLiteral("PVP")).setText(QStringLiteral("10"));
        QCOMPARE(ds->field(QStringLiteral("TOTAL")).asFloat(), 12.1);
        // setValue is the code path: no set-text handler.
        ds->field(QStringLiteral("PVP")).setValue(20);
        // Only the typing path recomputes, so TOTAL keeps 12.1 although PVP is now 20.
        QCOMPARE(ds->field(QStringLiteral("TOTAL")).asFloat(), 12.1);

        Field &description = ds->field(QStringLiteral("DESCRIPCION"));
        // With CharCase Upper, typed text is stored in capitals.
        description.setCharCase(quorvel::CharCase::Upper);
        description.setText(QStringLiteral("papel reciclado"));
        QCOMPARE(description.asString(), QStringLiteral("PAPEL RECICLADO"));
        // Typing an empty text stores null, not an empty string.
        description.setText(QString());
        QVERIFY(description.isNull());
        // The recomputed TOTAL is a field like any other and is written by the post.
        MUST(ds->post());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT TOTAL FROM ARTICULOS WHERE ARTICULO = 'P0001'")).toDouble(), 12.1);
    }

    void typedTextIsReadOrRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected"); // invalid: refused
        // A default QVariant is invalid. Rows carrying it must be refused rather than read.
        const QVariant refused;
        // With the Spanish default, a comma is the decimal mark and a point groups thousands, so
        // "1.234,50" reads as 1234.5.
        QTest::newRow("decimal comma") << "TOTAL"
                                       << "1234,5" << QVariant(1234.5);
        QTest::newRow("thousands and comma") << "TOTAL"
                                             << "1.234,50" << QVariant(1234.5);
        // A lone point with two digits after it is taken as a decimal point, so this gives 12.75,
        // not 1275.
        QTest::newRow("keypad point") << "TOTAL"
                                      << "12.75" << QVariant(12.75);
        // A trailing currency symbol is accepted and ignored.
        QTest::newRow("money symbol") << "TOTAL"
                                      << "1.234,50 €" << QVariant(1234.5);
        QTest::newRow("negative") << "TOTAL"
                                  << "-3,5" << QVariant(-3.5);
        QTest::newRow("letters") << "TOTAL"
                                 << "12a" << refused;
        QTest::newRow("two commas") << "TOTAL"
                                    << "1,2,3" << refused;
        QTest::newRow("integer") << "NUMERO"
                                 << "42" << QVariant(42);
        // An integer field refuses decimals, and refuses a number larger than the field holds.
        QTest::newRow("integer with decimals") << "NUMERO"
                                               << "4,2" << refused;
        QTest::newRow("integer too large") << "NUMERO"
                                           << "99999999999" << refused;
        QTest::newRow("small") << "COBRADO"
                               << "1" << QVariant(1);
        // 40000 is above what a small integer holds, so it is refused.
        QTest::newRow("small too large") << "COBRADO"
                                         << "40000" << refused;
        // Dates are read day first. A two-digit year 25 means 2025, the ISO form is also accepted,
        // and a missing year means the current year.
        QTest::newRow("date") << "FECHA"
                              << "5/3/2025" << QVariant(QDate(2025, 3, 5));
        QTest::newRow("date two-digit year") << "FECHA"
                                             << "05-03-25" << QVariant(QDate(2025, 3, 5));
        QTest::newRow("date ISO") << "FECHA"
                                  << "2025-03-05" << QVariant(QDate(2025, 3, 5));
        QTest::newRow("date without year") << "FECHA"
                                           << "5/3" << QVariant(QDate(QDate::currentDate().year(), 3, 5));
        // A day that does not exist in its month is refused, not rolled over into the next month.
        QTest::newRow("impossible date") << "FECHA"
                                         << "31/02/2025" << refused;
        QTest::newRow("not a date") << "FECHA"
                                    << "mañana" << refused;
    }

    void typedTextIsReadOrRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        auto ds = query(QStringLiteral("SELECT * FROM VENTAS WHERE ID = 3"));
        ds->open();
        ds->edit();
        Field &f = ds->field(field);
        // Seeds a known value of the right type, so the test can show that a refused text leaves
        // the field exactly as it was.
        f.setValue(f.type() == FieldType::Date ? QVariant(QDate(2000, 1, 1)) : QVariant(7));
        const QVariant before = f.value();
        // Refusal branch: FieldValueError names the column and quotes the typed text, and the
        // value and the Edit state are unchanged.
        if (!expected.isValid()) {
            try {
                f.setText(text);
                QFAIL(qPrintable(QStringLiteral("accepted %1 as %2").arg(text, f.value().toString())));
            } catch (const quorvel::FieldValueError &e) {
                QCOMPARE(e.fieldName(), field);
                QVERIFY(e.message().contains(text));
            }
            QCOMPARE(f.value(), before);
            QCOMPARE(ds->state(), Dataset::State::Edit);
            return;
        }
        // Accepted branch: the value matches. Feeding text() back through setText gives the same
        // value, and empty text gives null.
        f.setText(text);
        QCOMPARE(f.value(), expected);
        // What the field shows for editing reads back as the same value.
        const QVariant stored = f.value();
        f.setText(f.text());
        QCOMPARE(f.value(), stored);
        f.setText(QString());
        QVERIFY(f.isNull());
    }

    void changedByAnotherUser_data()
    {
        QTest::addColumn<QString>("otherUser");
        QTest::addColumn<bool>("deleting");
        // Each row is SQL that another user runs against customer 6 after the dataset has read it;
        // deleting is whether the dataset then deletes instead of saving. A changed key means the
        // row is no longer found under ID 6.
        QTest::newRow("row deleted, then saved") << "DELETE FROM CLIENTES WHERE ID = 6" << false;
        QTest::newRow("row changed, then saved") << "UPDATE CLIENTES SET MOVIL = '000' WHERE ID = 6" << false;
        QTest::newRow("key changed, then saved") << "UPDATE CLIENTES SET ID = 9006 WHERE ID = 6" << false;
        QTest::newRow("row changed, then deleted") << "UPDATE CLIENTES SET NOMBRE = 'otro' WHERE ID = 6" << true;
        QTest::newRow("row deleted, then deleted") << "DELETE FROM CLIENTES WHERE ID = 6" << true;
    }

    void changedByAnotherUser()
    {
        QFETCH(QString, otherUser);
        QFETCH(bool, deleting);
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = 6"));
        long code = 0;
        // Both handlers record the mapped code and turn the failure into Abort, so one recorder
        // serves the save and the delete branches.
        ds->onPostError = recordFailure(&code);
        ds->onDeleteError = recordFailure(&code);
        ds->open();
        fb::Connection other;
        other.open(m_db->params());
        // This runs after open, so the dataset still holds the values read before the other user's
        // statement.
        fb::execute(other, otherUser);

        // Even a change to NOMBRE, which a delete does not write, refuses the delete. The row
        // stays in the dataset, so the count is still 1.
        if (deleting) {
            QVERIFY_THROWS_EXCEPTION(Abort, ds->remove());
            QCOMPARE(ds->recordCount(), 1);
        } else {
            // The default update check refuses the save even when the other user changed only
            // MOVIL, a column this save does not write. Compare the WrittenColumns check in
            // editWritesOnlyChangedColumns.
            ds->field(QStringLiteral("POBLACION")).setValue(QStringLiteral("Teruel"));
            QVERIFY_THROWS_EXCEPTION(Abort, ds->post());
            QCOMPARE(ds->state(), Dataset::State::Edit); // the user can still correct or cancel
            QCOMPARE(ds->field(QStringLiteral("POBLACION")).asString(), QStringLiteral("Teruel"));
        }
        QCOMPARE(code, quorvel::failure::Changed);
        // No row anywhere received the new POBLACION, so the refused save wrote nothing, not even
        // to a row under the changed key.
        QCOMPARE(scalar(other, QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE POBLACION = 'Teruel'")).toInt(), 0);

        // Without an error handler the failure reaches the caller, with its message.
        ds->onPostError = nullptr;
        ds->onDeleteError = nullptr;
        // With no handler, the same stale save or delete throws fb::DbError. Its mapped code is
        // Changed and its message is the Spanish text checked below.
        try {
            deleting ? ds->remove() : ds->post();
            QFAIL("the stale row was written");
        } catch (const fb::DbError &e) {
            QCOMPARE(quorvel::mapFailureCode(e), quorvel::failure::Changed);
            QCOMPARE(e.message(), QStringLiteral("El registro ha sido modificado o borrado por otro usuario"));
        }
    }

    void rowLockedByAnotherUser()
    {
        fb::ConnectionParams p = m_db->params();
        // A one-second lock timeout makes the conflicting post fail quickly instead of waiting for
        // the other transaction.
        p.lockTimeoutSeconds = 1;
        // This slot builds its own two connections with the short timeout, and the dataset uses
        // mine.
        fb::Connection mine, other;
        mine.open(p);
        other.open(p);
        Dataset ds(&mine, Dataset::Kind::Query, QStringLiteral("ZCli"));
        ds.setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = 7"));
        long code = 0;
        ds.onPostError = recordFailure(&code);
        ds.open();
        // other holds an uncommitted update of row 7. Setting MOVIL to itself is enough to lock
        // the row.
        other.startTransaction();
        fb::execute(other, QStringLiteral("UPDATE CLIENTES SET MOVIL = MOVIL WHERE ID = 7"));
        ds.field(QStringLiteral("POBLACION")).setValue(QStringLiteral("Soria"));
        // The locked row maps to Locked. The handler aborts, and the edit stays open for a later
        // attempt.
        QVERIFY_THROWS_EXCEPTION(Abort, ds.post());
        QCOMPARE(code, quorvel::failure::Locked);
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // Rolling back releases the lock.
        other.rollback();

        // Retry once the other user has let go.
        ds.onPostError = [](Dataset &, const fb::DbError &, Dataset::ErrorAction &a) {
            // Retry asks the dataset to try the save again rather than give up. The lock is
            // already released here, so the save completes.
            a = Dataset::ErrorAction::Retry;
        };
        MUST(ds.post());
        QCOMPARE(scalar(other, QStringLiteral("SELECT POBLACION FROM CLIENTES WHERE ID = 7")).toString(),
                 QStringLiteral("Soria"));
    }

    void duplicateKeyOnInsertKeepsTheInsertOpen()
    {
        auto ds = query(QStringLiteral("SELECT * FROM ARTICULOS"));
        long code = 0;
        ds->onPostError = recordFailure(&code);
        ds->open();
        // The key fields come from the table's own primary key, and that is what identifies the
        // row to update.
        QCOMPARE(ds->keyFields(), QStringList{QStringLiteral("ARTICULO")}); // the table's own key
        ds->append();
        // P0001 already exists in the copy, so this insert collides with the key.
        ds->field(QStringLiteral("ARTICULO")).setValue(QStringLiteral("P0001"));
        ds->field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("repetido"));
        // The duplicate maps to Duplicate, and the insert stays open with the typed description,
        // so only the key needs retyping.
        QVERIFY_THROWS_EXCEPTION(Abort, ds->post());
        QCOMPARE(code, quorvel::failure::Duplicate);
        QCOMPARE(ds->state(), Dataset::State::Insert);
        QCOMPARE(ds->field(QStringLiteral("DESCRIPCION")).asString(), QStringLiteral("repetido"));

        ds->field(QStringLiteral("ARTICULO")).setValue(QStringLiteral("P9999"));
        MUST(ds->post());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT DESCRIPCION FROM ARTICULOS WHERE ARTICULO = 'P9999'")).toString(),
                 QStringLiteral("repetido"));

        // Changing the key writes the new key where the old one was.
        ds->field(QStringLiteral("ARTICULO")).setValue(QStringLiteral("P9998"));
        // Exactly one of the two keys exists afterwards. The update found the row by its old key
        // P9999 and wrote P9998 in its place, rather than adding a second row.
        MUST(ds->post());
        QCOMPARE(
            scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE ARTICULO IN ('P9998', 'P9999')")).toInt(),
            1);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT DESCRIPCION FROM ARTICULOS WHERE ARTICULO = 'P9998'")).toString(),
                 QStringLiteral("repetido"));
    }

    void failureCodesMap_data()
    {
        // Each row gives the error's code list, its SQL code and the expected mapped failure.
        QTest::addColumn<QList<long>>("codes");
        QTest::addColumn<int>("sqlCode");
        QTest::addColumn<long>("expected");
        QTest::newRow("lock conflict") << QList<long>{335544345, 335544878} << -913 << quorvel::failure::Locked;
        QTest::newRow("update conflict") << QList<long>{335544451} << -913 << quorvel::failure::Locked;
        QTest::newRow("deadlock") << QList<long>{335544336} << -913 << quorvel::failure::Locked;
        QTest::newRow("lock timeout") << QList<long>{335544510} << -901 << quorvel::failure::Locked;
        QTest::newRow("unique key") << QList<long>{335544665} << -803 << quorvel::failure::Duplicate;
        QTest::newRow("duplicate index") << QList<long>{335544349} << -803 << quorvel::failure::Duplicate;
        QTest::newRow("changed") << QList<long>{10259} << 0 << quorvel::failure::Changed;
        // A code that belongs to no failure class comes back as the code itself, and an empty list
        // maps to 0.
        QTest::newRow("foreign key keeps its own code") << QList<long>{335544466} << -530 << 335544466L;
        QTest::newRow("no code at all") << QList<long>{} << 0 << 0L;
    }

    void failureCodesMap()
    {
        QFETCH(QList<long>, codes);
        QFETCH(int, sqlCode);
        QFETCH(long, expected);
        // The error is built directly, with the first code from the list, so the mapping is tested
        // without a database. codes.value(0) gives 0 for the empty row.
        const fb::DbError e(QStringLiteral("x"), codes.value(0), sqlCode, codes);
        QCOMPARE(quorvel::mapFailureCode(e), expected);
    }

    void onlyColumnsOfTheUpdateTableAreWritten()
    {
        // The query joins CLIENTES and adds a computed column. The dataset takes VENTAS, the table
        // behind V.*, as the one it writes.
        auto ds = query(QStringLiteral("SELECT V.*, C.EMAIL, V.TOTAL * 2 AS DOBLE FROM VENTAS V "
                                       "LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN WHERE V.ID = 5"));
        ds->open();
        QCOMPARE(ds->updateTable(), QStringLiteral("VENTAS"));
        QVERIFY(ds->field(QStringLiteral("NOMBRE")).isUpdatable());
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).origin(), QStringLiteral("VENTAS.NOMBRE"));
        // The joined EMAIL and the computed DOBLE are not updatable, yet setValue on them is
        // accepted and kept in memory.
        QVERIFY(!ds->field(QStringLiteral("EMAIL")).isUpdatable());
        QVERIFY(!ds->field(QStringLiteral("DOBLE")).isUpdatable());
        const QString email =
            scalar(db(),
                   QStringLiteral("SELECT C.EMAIL FROM CLIENTES C JOIN VENTAS V ON V.ORIGEN = C.ID WHERE V.ID = 5"))
                .toString();
        ds->field(QStringLiteral("EMAIL")).setValue(QStringLiteral("no@se.graba"));
        ds->field(QStringLiteral("DOBLE")).setValue(1);
        ds->field(QStringLiteral("CIF")).setValue(QStringLiteral("B00000000"));
        // The save writes only CIF, a VENTAS column, and the customer's EMAIL in the database is
        // unchanged.
        MUST(ds->post());
        QCOMPARE(ds->field(QStringLiteral("EMAIL")).asString(), QStringLiteral("no@se.graba")); // kept in memory
        QCOMPARE(scalar(db(), QStringLiteral("SELECT CIF FROM VENTAS WHERE ID = 5")).toString(),
                 QStringLiteral("B00000000"));
        QCOMPARE(scalar(db(), QStringLiteral(
                                  "SELECT C.EMAIL FROM CLIENTES C JOIN VENTAS V ON V.ORIGEN = C.ID WHERE V.ID = 5"))
                     .toString(),
                 email);
    }

    void keylessCompanyRow()
    {
        // EMPRESA has no key, as the next check shows, so its single row is found by the values it
        // holds.
        auto ds = query(QStringLiteral("SELECT * FROM EMPRESA"), Dataset::Kind::Query, QStringLiteral("ZEmp"));
        long code = 0;
        ds->onPostError = recordFailure(&code);
        ds->open();
        QCOMPARE(ds->keyFields(), QStringList());
        ds->field(QStringLiteral("TELEFONO")).setValue(QStringLiteral("976 000 000"));
        // The first save finds the row by all the values as read.
        MUST(ds->post());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT TELEFONO FROM EMPRESA")).toString(),
                 QStringLiteral("976 000 000"));
        ds->field(QStringLiteral("FAX")).setValue(QStringLiteral("976 000 001"));
        MUST(ds->post()); // found again by the values it now holds
        QCOMPARE(scalar(db(), QStringLiteral("SELECT FAX FROM EMPRESA")).toString(), QStringLiteral("976 000 001"));

        fb::Connection other;
        other.open(m_db->params());
        // Another user changes CIF, so the row no longer matches what the dataset holds. The save
        // is refused as Changed, and the count of 1 shows no second row was written.
        fb::execute(other, QStringLiteral("UPDATE EMPRESA SET CIF = 'B99999999'"));
        ds->field(QStringLiteral("MAIL")).setValue(QStringLiteral("otra@empresa.es"));
        QVERIFY_THROWS_EXCEPTION(Abort, ds->post());
        QCOMPARE(code, quorvel::failure::Changed);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), 1);
        // cancel drops the pending edit, then refresh rereads and shows the other user's CIF.
        ds->cancel();
        MUST(ds->refresh());
        QCOMPARE(ds->field(QStringLiteral("CIF")).asString(), QStringLiteral("B99999999"));
    }

    // Every kind of column takes part in the "unchanged since read" check: a value the engine
    // holds more finely than it is read (a time's tenths of a millisecond, an exact numeric read as
    // a double) is no change, and any real change, however small, refuses the save and the delete.
    void everyKindOfColumnIsChecked_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stored");  // as SQL
        QTest::addColumn<QString>("changed"); // by another user, as SQL
        // Each changed time moves by one millisecond while keeping the same tenth-of-a-millisecond
        // digit.
        QTest::newRow("time with tenths of a millisecond") << "TIME"
                                                           << "TIME '10:11:12.3456'"
                                                           << "TIME '10:11:12.3446'";
        // The last moment of a day must not be rounded into the next day when read.
        QTest::newRow("time at the last moment of a day") << "TIME"
                                                          << "TIME '23:59:59.9999'"
                                                          << "TIME '23:59:59.9989'";
        QTest::newRow("exact numeric") << "NUMERIC(15, 2)"
                                       << "0.07"
                                       << "0.08";
        QTest::newRow("large exact numeric") << "NUMERIC(18, 4)"
                                             << "12345678.9012"
                                             << "12345678.9013";
        // A trailing zero byte must count as a change, so binary values are compared with their
        // length.
        QTest::newRow("binary data, a zero byte added") << "BLOB SUB_TYPE BINARY"
                                                        << "x'0001FF'"
                                                        << "x'0001FF00'";
        QTest::newRow("date") << "DATE"
                              << "DATE '2024-02-29'"
                              << "DATE '2024-03-01'";
        // The doubles differ only in the tenth decimal place.
        QTest::newRow("double") << "DOUBLE PRECISION"
                                << "0.1"
                                << "0.1000000001";
    }

    void everyKindOfColumnIsChecked()
    {
        QFETCH(QString, type);
        QFETCH(QString, stored);
        QFETCH(QString, changed);
        // CHECKS is created per data row in that row's fresh copy. V takes the row's type, and
        // NOTA is the column the dataset writes.
        fb::execute(
            db(),
            QStringLiteral("CREATE TABLE CHECKS (ID INTEGER NOT NULL PRIMARY KEY, V %1, NOTA VARCHAR(20))").arg(type));
        fb::execute(db(), QStringLiteral("INSERT INTO CHECKS (ID, V) VALUES (1, %1)").arg(stored));
        auto ds = query(QStringLiteral("SELECT * FROM CHECKS"));
        long code = 0;
        ds->onPostError = recordFailure(&code);
        ds->onDeleteError = recordFailure(&code);
        MUST(ds->open());
        // The first save must succeed, showing that a value as read, even if held more coarsely
        // than stored, matches its own row.
        ds->field(QStringLiteral("NOTA")).setValue(QStringLiteral("mía"));
        MUST(ds->post());

        fb::Connection other;
        other.open(m_db->params());
        // The other user changes only V, never NOTA.
        fb::execute(other, QStringLiteral("UPDATE CHECKS SET V = %1").arg(changed));
        ds->field(QStringLiteral("NOTA")).setValue(QStringLiteral("mía otra vez"));
        // The save is refused as Changed, and the edit stays open.
        QVERIFY_THROWS_EXCEPTION(Abort, ds->post());
        QCOMPARE(code, quorvel::failure::Changed);
        QCOMPARE(ds->state(), Dataset::State::Edit);
        // Cancelling leaves Edit, so the delete works on the row as read. The delete is refused as
        // Changed too.
        ds->cancel();
        code = 0;
        QVERIFY_THROWS_EXCEPTION(Abort, ds->remove());
        QCOMPARE(code, quorvel::failure::Changed);
        // NOTA still holds the first save, so neither refused call wrote anything.
        QCOMPARE(scalar(other, QStringLiteral("SELECT NOTA FROM CHECKS")).toString(), QStringLiteral("mía"));
    }

    void refreshRereadsAndKeepsTheRow()
    {
        // Sorted by NOMBRE, so prefixing the name with 'AAA ' moves customer 9 to the top, where
        // the test expects it.
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY NOMBRE"));
        ds->open();
        QVERIFY(ds->locate(QStringLiteral("ID"), 9));
        const QString name = ds->field(QStringLiteral("NOMBRE")).asString();
        fb::execute(db(), QStringLiteral("UPDATE CLIENTES SET NOMBRE = 'AAA ' || NOMBRE WHERE ID = 9"));
        fb::execute(db(), QStringLiteral("UPDATE CLIENTES SET MOVIL = '111' WHERE ID = 9"));
        // refresh rereads all rows and finds the same row again by its key, now at position 1 with
        // both changed columns.
        MUST(ds->refresh());
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), 9); // same row, at its new place
        QCOMPARE(ds->recNo(), 1);
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("AAA ") + name);
        QCOMPARE(ds->field(QStringLiteral("MOVIL")).asString(), QStringLiteral("111"));
    }

    // A lines dataset reads its long texts when they are first asked for. What is read is what is
    // stored (accents, the euro, a long text), also after a reconnect, in sorting
    // and locating, and when a row is saved without touching its text; rows read inside an open
    // transaction (whose new texts only it can see) are read at once.
    void deferredLongTexts()
    {
        // The texts cover accents, the euro sign and a long value: 22 characters repeated 5000
        // times is 110000 characters.
        const QString accented = QStringLiteral("Instalación y puesta en marcha: 1.234,56 € — ñ, ü, ç, «»");
        const QString longText = QString(QStringLiteral("Línea de texto largo. ")).repeated(5000);
        // Three fresh ids for rows under ORIGEN -77, which no existing line uses. The middle row's
        // text is null.
        const int first = newId(QStringLiteral("LIN_VEN"));
        const int second = newId(QStringLiteral("LIN_VEN"));
        const int third = newId(QStringLiteral("LIN_VEN"));
        const QString insert = QStringLiteral("INSERT INTO LIN_VEN (ID, ORIGEN, ORDEN, DESCRIPCION, TEXTO) VALUES (?, -77, ?, ?, ?)");
        fb::execute(db(), insert, {first, 1, QStringLiteral("uno"), accented});
        fb::execute(db(), insert, {second, 2, QStringLiteral("dos"), QVariant()});
        fb::execute(db(), insert, {third, 3, QStringLiteral("tres"), longText});

        auto ds = query(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -77 ORDER BY ORDEN"));
        // Deferred reading is set before open.
        ds->setDeferredMemos(true);
        MUST(ds->open());
        db().reconnect(); // texts of rows read before a reconnect are still there after it
        ds->first();
        QCOMPARE(ds->field(QStringLiteral("TEXTO")).asString(), accented);
        ds->next();
        // A null text stays null when read later.
        QVERIFY(ds->field(QStringLiteral("TEXTO")).isNull());
        ds->next();
        QCOMPARE(ds->field(QStringLiteral("TEXTO")).asString(), longText);

        // Saving another column of a row whose text was never read keeps the text.
        auto fresh = query(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -77 ORDER BY ORDEN"));
        fresh->setDeferredMemos(true);
        MUST(fresh->open());
        // Goes to the long-text row.
        QVERIFY(fresh->locate(QStringLiteral("ID"), third));
        // Only DESCRIPCION is edited, so TEXTO is never read before the save.
        fresh->edit();
        fresh->field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("tres bis"));
        MUST(fresh->post());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT TEXTO FROM LIN_VEN WHERE ID = %1").arg(third)).toString(), longText);

        // Sorting and locating on the long text read what they need.
        fresh->sortBy(QStringLiteral("TEXTO"), Qt::DescendingOrder);
        fresh->first();
        QCOMPARE(fresh->field(QStringLiteral("ID")).asInteger(), third);
        QVERIFY(fresh->locate(QStringLiteral("TEXTO"), accented));
        QCOMPARE(fresh->field(QStringLiteral("ID")).asInteger(), first);

        // Inside an open transaction a new row's text is read with its row.
        db().startTransaction();
        const int fourth = newId(QStringLiteral("LIN_VEN"));
        fb::execute(db(), insert, {fourth, 4, QStringLiteral("cuatro"), accented});
        auto inside = query(QStringLiteral("SELECT * FROM LIN_VEN WHERE ID = %1").arg(fourth));
        inside->setDeferredMemos(true);
        MUST(inside->open());
        // After the rollback the row is gone from the database, yet its text was read at open and
        // is still available.
        db().rollback();
        QCOMPARE(inside->field(QStringLiteral("TEXTO")).asString(), accented);
    }

    void cachedHeaderAndLinesAppliedInOneTransaction()
    {
        // Header and lines take the same :ID parameter and distinct names.
        auto cab =
            query(QStringLiteral("SELECT * FROM VENTAS WHERE ID = :ID"), Dataset::Kind::Query, QStringLiteral("ZCab"));
        auto lin = query(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = :ID ORDER BY ORDEN"),
                         Dataset::Kind::Query, QStringLiteral("ZLin"));
        // With cached updates, post only records the change in memory until applyUpdates.
        cab->setCachedUpdates(true);
        lin->setCachedUpdates(true);
        cab->setParam(QStringLiteral("ID"), 1);
        lin->setParam(QStringLiteral("ID"), 1);
        cab->open();
        lin->open();
        const int linesBefore = lin->recordCount();

        cab->field(QStringLiteral("OBSERVACIONES")).setValue(QStringLiteral("revisada"));
        cab->post();
        lin->first();
        const int editedLine = lin->field(QStringLiteral("ID")).asInteger();
        lin->field(QStringLiteral("UNIDADES")).setValue(9);
        lin->post();
        // The last line is removed and a new one appended, so the line count ends where it began.
        lin->last();
        const int deletedLine = lin->field(QStringLiteral("ID")).asInteger();
        lin->remove();
        const int newLine = newId(QStringLiteral("LIN_VEN"));
        lin->append();
        lin->field(QStringLiteral("ID")).setValue(newLine);
        lin->field(QStringLiteral("ORIGEN")).setValue(1);
        lin->field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("línea nueva"));
        lin->post();
        // A row added and removed again never reaches the database.
        lin->append();
        lin->field(QStringLiteral("ID")).setValue(newId(QStringLiteral("LIN_VEN")));
        lin->post();
        lin->remove();

        QVERIFY(cab->updatesPending());
        QVERIFY(lin->updatesPending());
        // One line removed and one added; the one added and removed again counts for nothing, so
        // the count equals linesBefore.
        QCOMPARE(lin->recordCount(), linesBefore);
        // Nothing has been written yet.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = 1")).toInt(), linesBefore);
        // OBSERVACIONES of sale 1 starts null in the copy.
        QVERIFY(scalar(db(), QStringLiteral("SELECT OBSERVACIONES FROM VENTAS WHERE ID = 1")).isNull());

        // The transaction is opened on the connection both datasets share. Both applies then run
        // inside it, and commitUpdates clears each cache only after the database commit has
        // succeeded.
        db().startTransaction();
        // Both applies run inside one MUST, so a failure in either fails the test with its
        // message.
        MUST(cab->applyUpdates(); lin->applyUpdates());
        db().commit();
        cab->commitUpdates();
        lin->commitUpdates();

        QVERIFY(!cab->updatesPending());
        QVERIFY(!lin->updatesPending());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT OBSERVACIONES FROM VENTAS WHERE ID = 1")).toString(),
                 QStringLiteral("revisada"));
        QCOMPARE(scalar(db(), QStringLiteral("SELECT UNIDADES FROM LIN_VEN WHERE ID = ?"), {editedLine}).toDouble(),
                 9.0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ID = ?"), {deletedLine}).toInt(), 0);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT DESCRIPCION FROM LIN_VEN WHERE ID = ?"), {newLine}).toString(),
                 QStringLiteral("línea nueva"));
        // The line count in the database matches linesBefore too.
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = 1")).toInt(), linesBefore);

        // Later saves of the same rows start from what was applied.
        lin->first();
        // Edits the same line again, starting from the applied value.
        lin->field(QStringLiteral("UNIDADES")).setValue(10);
        lin->post();
        MUST(lin->applyUpdates()); // no transaction open: applies and commits on its own
        QVERIFY(!lin->updatesPending());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT UNIDADES FROM LIN_VEN WHERE ID = ?"), {editedLine}).toDouble(),
                 10.0);
    }

    void cachedFailureRollsBackEveryDatasetAndCancelRestores()
    {
        auto cab =
            query(QStringLiteral("SELECT * FROM VENTAS WHERE ID = 2"), Dataset::Kind::Query, QStringLiteral("ZCab"));
        auto lin = query(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = 2 ORDER BY ORDEN"), Dataset::Kind::Query,
                         QStringLiteral("ZLin"));
        cab->setCachedUpdates(true);
        lin->setCachedUpdates(true);
        cab->open();
        lin->open();
        const QString name = cab->field(QStringLiteral("NOMBRE")).asString();
        const int lines = lin->recordCount();
        lin->first();
        const double units = lin->field(QStringLiteral("UNIDADES")).asFloat();
        const Bookmark firstLine = lin->bookmark();

        cab->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("cabecera cambiada"));
        cab->post();
        lin->field(QStringLiteral("UNIDADES")).setValue(units + 5);
        lin->post();
        lin->last();
        lin->remove();
        lin->append();
        // The appended line reuses an existing id, so applying it collides with the key.
        lin->field(QStringLiteral("ID")).setValue(1); // an identifier already taken
        lin->field(QStringLiteral("ORIGEN")).setValue(2);
        lin->post();

        // The header's apply succeeds inside the transaction, then the lines' apply fails as
        // Duplicate. Rolling back undoes the header's write too.
        db().startTransaction();
        try {
            cab->applyUpdates();
            lin->applyUpdates();
            QFAIL("a duplicate line identifier was applied");
        } catch (const fb::DbError &e) {
            db().rollback();
            QCOMPARE(quorvel::mapFailureCode(e), quorvel::failure::Duplicate);
        }
        // After the failed apply both caches are still pending, and the database holds none of the
        // changes.
        QVERIFY(cab->updatesPending());
        QVERIFY(lin->updatesPending());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT NOMBRE FROM VENTAS WHERE ID = 2")).toString(), name);
        QCOMPARE(scalar(db(), QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = 2")).toInt(), lines);

        // cancelUpdates discards the pending changes and restores what was read: the original
        // name, the line count and the units.
        cab->cancelUpdates();
        lin->cancelUpdates();
        QVERIFY(!cab->updatesPending());
        QVERIFY(!lin->updatesPending());
        QCOMPARE(cab->field(QStringLiteral("NOMBRE")).asString(), name);
        QCOMPARE(lin->recordCount(), lines);
        // The bookmark taken before any change still finds the first line after cancelling.
        QVERIFY(lin->gotoBookmark(firstLine));
        QCOMPARE(lin->field(QStringLiteral("UNIDADES")).asFloat(), units);
        // The appended line with id 1 is gone, so locate finds nothing.
        QVERIFY(!lin->locate(QStringLiteral("ID"), 1));

        // After cancelling, the same rows save normally.
        cab->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("ahora sí"));
        cab->post();
        // The header's apply runs with no transaction open, so it commits on its own.
        MUST(cab->applyUpdates());
        QCOMPARE(scalar(db(), QStringLiteral("SELECT NOMBRE FROM VENTAS WHERE ID = 2")).toString(),
                 QStringLiteral("ahora sí"));
    }

    void sortAndFilterKeepBookmarks()
    {
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY ID"));
        ds->open();
        // Locates by an accented name, comparing the text exactly.
        QVERIFY(ds->locate(QStringLiteral("NOMBRE"), QStringLiteral("Óptica Visión Clara S.L.")));
        const Bookmark optica = ds->bookmark();
        const int opticaId = ds->field(QStringLiteral("ID")).asInteger();

        // Text sorts by the locale's rules, not by code points: Ó goes with O, ü with u.
        ds->sortBy(QStringLiteral("NOMBRE"));
        // Sorting keeps the current row current.
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), opticaId); // still on the same row
        QStringList names;
        for (ds->first(); !ds->eof(); ds->next())
            names << ds->field(QStringLiteral("NOMBRE")).asString();
        // Expects the Ó name right after the M name and the ü name right after the o name, which
        // shows collation order rather than code points.
        QCOMPARE(names.first(), QStringLiteral("Academia de Idiomas Babel S.L."));
        QCOMPARE(names.last(), QStringLiteral("Transportes Cantábrico S.L."));
        QCOMPARE(names.indexOf(QStringLiteral("Óptica Visión Clara S.L.")),
                 names.indexOf(QStringLiteral("Muebles Roble Canarias S.L.")) + 1);
        QCOMPARE(names.indexOf(QStringLiteral("Büroservice Weber GmbH")),
                 names.indexOf(QStringLiteral("Bodegas Viña Alta S.A.")) + 1);
        // The bookmark taken before the sort still finds the row.
        QVERIFY(ds->gotoBookmark(optica));
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), opticaId);

        ds->sortBy(QStringLiteral("NOMBRE"), Qt::DescendingOrder);
        ds->first();
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Transportes Cantábrico S.L."));

        // Equal keys keep their natural order (stable), both ways.
        ds->sortBy(QStringLiteral("PAIS"), Qt::DescendingOrder);
        ds->first();
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), 1);

        // A saved row moves to its sorted place.
        ds->sortBy(QStringLiteral("NOMBRE"));
        QVERIFY(ds->gotoBookmark(optica));
        // After the rename the saved row moves to row 1 under the NOMBRE sort, and its bookmark
        // still finds it.
        ds->field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Aaa Óptica"));
        ds->post();
        QCOMPARE(ds->recNo(), 1);
        QVERIFY(ds->gotoBookmark(optica));

        // A filter hides the row without forgetting it.
        ds->setFilter([](const Dataset &d) { return d.field(QStringLiteral("ID")).asInteger() % 2 == 0; });
        ds->setFiltered(true);
        QCOMPARE(ds->bookmarkValid(optica), opticaId % 2 == 0);
        for (ds->first(); !ds->eof(); ds->next())
            QCOMPARE(ds->field(QStringLiteral("ID")).asInteger() % 2, 0);
        // A new predicate replaces the old one at once while filtering is on. It hides only this
        // row, so its bookmark is invalid and goto fails.
        ds->setFilter([opticaId](const Dataset &d) { return d.field(QStringLiteral("ID")).asInteger() != opticaId; });
        QVERIFY(!ds->bookmarkValid(optica));
        QVERIFY(!ds->gotoBookmark(optica));
        // Turning filtering off shows the row again, and its bookmark is valid again.
        ds->setFiltered(false);
        QVERIFY(ds->bookmarkValid(optica));
        QVERIFY(ds->gotoBookmark(optica));
        QCOMPARE(ds->field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Aaa Óptica"));

        // Field filters (the grid's filter bar) match values case-insensitively.
        ds->setFilter(nullptr);
        // The field filter gets the row's own POBLACION in capitals and still matches that row,
        // because field filters ignore case.
        ds->setFieldFilter(QStringLiteral("POBLACION"), ds->field(QStringLiteral("POBLACION")).asString().toUpper());
        ds->setFiltered(true);
        QVERIFY(ds->recordCount() >= 1);
        QVERIFY(ds->bookmarkValid(optica));
        // With no predicate and no field filters left, every row is visible although filtering is
        // still on.
        ds->clearFieldFilters();
        QCOMPARE(ds->recordCount(), scalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt());

        // A reopen makes old bookmarks useless rather than wrong.
        ds->close();
        ds->open();
        QVERIFY(!ds->bookmarkValid(optica));
    }

    void locateOptions_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        // Options are Dataset flags stored as an int, and combined with | where a row needs two.
        QTest::addColumn<int>("options");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "NOMBRE" << QVariantList{"Farmacia Ruiz Molina"} << 0 << true;
        QTest::newRow("case differs") << "NOMBRE" << QVariantList{"farmacia ruiz molina"} << 0 << false;
        QTest::newRow("case ignored") << "NOMBRE" << QVariantList{"farmacia ruiz molina"}
                                      << int(Dataset::CaseInsensitive) << true;
        // A prefix matches only with Partial.
        QTest::newRow("prefix without partial") << "NOMBRE" << QVariantList{"Farmacia"} << 0 << false;
        QTest::newRow("partial") << "NOMBRE" << QVariantList{"Farmacia"} << int(Dataset::Partial) << true;
        QTest::newRow("partial, case ignored")
            << "NOMBRE" << QVariantList{"farm"} << int(Dataset::Partial | Dataset::CaseInsensitive) << true;
        // Several fields are separated by ';', with their values in the same order. Every field
        // must match.
        QTest::newRow("two fields") << "PAIS;NOMBRE" << QVariantList{"724", "Farmacia Ruiz Molina"} << 0 << true;
        QTest::newRow("two fields, one wrong")
            << "PAIS;NOMBRE" << QVariantList{"250", "Farmacia Ruiz Molina"} << 0 << false;
    }

    void locateOptions()
    {
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(bool, found);
        const int farmacia =
            scalar(db(), QStringLiteral("SELECT ID FROM CLIENTES WHERE NOMBRE = 'Farmacia Ruiz Molina'")).toInt();
        // Sorted by ID descending, so the match is not already current and a failed search can be
        // seen to stay on row 1.
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY ID DESC"));
        ds->open();
        QCOMPARE(ds->locate(fields, values, options), found);
        if (found)
            QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), farmacia);
        else
            QCOMPARE(ds->recNo(), 1); // a failed search does not move
    }

    void locateConvertsTheSearchValue()
    {
        auto ds = query(QStringLiteral("SELECT * FROM CLIENTES ORDER BY ID"));
        ds->open();
        // The text "7" is converted to the field's integer type before comparing.
        QVERIFY(ds->locate(QStringLiteral("ID"), QStringLiteral("7")));
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), 7);
        // A text that cannot be converted finds nothing and does not throw, and the row stays on
        // 7.
        QVERIFY(!ds->locate(QStringLiteral("ID"), QStringLiteral("siete")));
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), 7);
        // lookup returns a field of the matching row without moving, and null when nothing
        // matches.
        QCOMPARE(ds->lookup(QStringLiteral("ID"), 3, QStringLiteral("NOMBRE")).toString(),
                 QStringLiteral("Talleres Mecánicos Guadalquivir S.L."));
        QVERIFY(ds->lookup(QStringLiteral("ID"), 99999, QStringLiteral("NOMBRE")).isNull());
        QCOMPARE(ds->field(QStringLiteral("ID")).asInteger(), 7); // lookup does not move
    }

    void displayFormats_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("money");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        // Field types are stored in an int column and cast back with FieldType(type) in the test.
        const int dbl = int(FieldType::Double), date = int(FieldType::Date), stamp = int(FieldType::DateTime),
                  integer = int(FieldType::Integer);
        // In ",0.00" the comma turns on thousands grouping, and the output uses the locale's
        // separators.
        QTest::newRow("thousands, two decimals") << dbl << ",0.00" << false << QVariant(1234.5) << "1.234,50";
        QTest::newRow("millions") << dbl << ",0.00" << false << QVariant(-1234567.891) << "-1.234.567,89";
        // 2.675 has no exact binary form, but the row expects 2,68, so rounding works on the
        // decimal value.
        QTest::newRow("half rounds up in decimal") << dbl << ",0.00" << false << QVariant(2.675) << "2,68";
        // Rounding carries into a new thousands group: 999.995 shows as 1.000,00.
        QTest::newRow("rounding carries") << dbl << ",0.00" << false << QVariant(999.995) << "1.000,00";
        QTest::newRow("literal among digits") << integer << "00-000" << false << QVariant(12345) << "12-345";
        // -0.001 rounds to zero and is shown without a minus sign.
        QTest::newRow("tiny negative is zero") << dbl << ",0.00" << false << QVariant(-0.001) << "0,00";
        QTest::newRow("optional decimals") << dbl << "0.##" << false << QVariant(12.5) << "12,5";
        QTest::newRow("optional decimals, whole") << dbl << "0.##" << false << QVariant(12.0) << "12";
        QTest::newRow("optional decimals, rounded") << dbl << "0.##" << false << QVariant(0.126) << "0,13";
        QTest::newRow("percent is literal") << dbl << ",0.## %" << false << QVariant(21.0) << "21 %";
        // With only # before the point, a value below one shows no leading zero: ",5".
        QTest::newRow("hash only, below one") << dbl << "#.##" << false << QVariant(0.5) << ",5";
        QTest::newRow("leading zeros") << integer << "0000" << false << QVariant(42) << "0042";
        // Sections separated by ';' are used for positive, negative and zero values. The negative
        // section shows no minus sign of its own.
        QTest::newRow("negative section") << dbl << "#,##0.00;(#,##0.00)" << false << QVariant(-1234.5) << "(1.234,50)";
        QTest::newRow("zero section") << dbl << "0.00;-0.00;cero" << false << QVariant(0.0) << "cero";
        QTest::newRow("quoted literal") << dbl << "0.00 \"kg\"" << false << QVariant(3.0) << "3,00 kg";
        QTest::newRow("no format, shortest") << dbl << "" << false << QVariant(1234.5) << "1234,5";
        // A money field with no format uses the locale's currency form, which puts a no-break
        // space before the euro sign.
        QTest::newRow("money") << dbl << "" << true << QVariant(1234.5)
                               << QStringLiteral("1.234,50\u00A0€"); // the locale's no-break space
        QTest::newRow("money, negative") << dbl << "" << true << QVariant(-7.0) << QStringLiteral("-7,00\u00A0€");
        QTest::newRow("format wins over money") << dbl << "0.0" << true << QVariant(7.0) << "7,0";
        // In these pictures "nn" means minutes and "mm" means month. A date alone shows midnight.
        QTest::newRow("date with time picture")
            << date << "dd/mm/yyyy hh:nn" << false << QVariant(QDate(2025, 3, 5)) << "05/03/2025 00:00";
        QTest::newRow("date-time") << stamp << "dd/mm/yyyy hh:nn" << false
                                   << QVariant(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9))) << "05/03/2025 14:07";
        // "m" right after an hour means minutes, not month.
        QTest::newRow("minutes after hours")
            << stamp << "h:m" << false << QVariant(QDateTime(QDate(2025, 3, 5), QTime(9, 7))) << "9:7";
        QTest::newRow("short forms") << date << "d/m/yy" << false << QVariant(QDate(2025, 3, 5)) << "5/3/25";
        // Quoted text is copied as is, and "mmmm" gives the month's name in the locale.
        QTest::newRow("month name") << date << "d 'de' mmmm 'de' yyyy" << false << QVariant(QDate(2025, 3, 5))
                                    << "5 de marzo de 2025";
        QTest::newRow("date, no format") << date << "" << false << QVariant(QDate(2025, 3, 5)) << "05/03/2025";
        // A null value shows as empty text whatever the format.
        QTest::newRow("null shows nothing") << dbl << ",0.00" << false << QVariant() << "";
    }

    void displayFormats()
    {
        QFETCH(int, type);
        QFETCH(QString, format);
        QFETCH(bool, money);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        // A memory dataset needs no connection. Its fields are added before open, and append gives
        // a row to write into.
        Dataset mem(nullptr, Dataset::Kind::Memory, QStringLiteral("mem"));
        Field &f = mem.addField(QStringLiteral("V"), FieldType(type));
        f.setDisplayFormat(format);
        f.setCurrency(money);
        mem.open();
        mem.append();
        f.setValue(value);
        QCOMPARE(f.displayText(), shown);
    }

    void editFormatIsUsedForTyping()
    {
        Dataset mem(nullptr, Dataset::Kind::Memory, QStringLiteral("mem"));
        Field &iva = mem.addField(QStringLiteral("IVA"), FieldType::Double);
        iva.setDisplayFormat(QStringLiteral(",0.## %"));
        // text() uses the edit format and displayText() uses the display format. setText accepts
        // either form, as the last step shows.
        iva.setEditFormat(QStringLiteral("0.##"));
        mem.open();
        mem.append();
        iva.setText(QStringLiteral("10,5"));
        QCOMPARE(iva.displayText(), QStringLiteral("10,5 %"));
        QCOMPARE(iva.text(), QStringLiteral("10,5"));
        iva.setText(iva.displayText()); // the shown text reads back too
        QCOMPARE(iva.asFloat(), 10.5);
    }

    void storedProcedureCaller()
    {
        Dataset sp(&db(), Dataset::Kind::StoredProc, QStringLiteral("SP_ID"));
        sp.setStoredProcName(QStringLiteral("NEW_ID"));
        // The counter is named through the NOMBRE parameter. Each execProc advances it and returns
        // the new value in AVALUE.
        sp.setParam(QStringLiteral("NOMBRE"), QStringLiteral("FORMS"));
        MUST(sp.execProc());
        const int first = sp.field(QStringLiteral("AVALUE")).asInteger();
        // The output is also readable as a parameter.
        QCOMPARE(sp.param(QStringLiteral("AVALUE")).toInt(), first);
        sp.execProc();
        QCOMPARE(sp.field(QStringLiteral("AVALUE")).asInteger(), first + 1);
        sp.setParam(QStringLiteral("NOMBRE"), QStringLiteral("no existe"));
        // A counter that does not exist makes the procedure fail with fb::DbError, which reaches
        // the caller.
        QVERIFY_THROWS_EXCEPTION(fb::DbError, sp.execProc());

        // The same through a written-out call.
        Dataset call(&db(), Dataset::Kind::StoredProc, QStringLiteral("call"));
        // The written-out call runs through setSql and open. Being the third call on the counter,
        // it returns first + 2.
        call.setSql(QStringLiteral("EXECUTE PROCEDURE NEW_ID(:NOMBRE)"));
        call.setParam(QStringLiteral("NOMBRE"), QStringLiteral("FORMS"));
        call.open();
        QCOMPARE(call.field(QStringLiteral("AVALUE")).asInteger(), first + 2);
    }

    void inMemoryTable()
    {
        Dataset cd(nullptr, Dataset::Kind::Memory, QStringLiteral("cdCad"));
        cd.addField(QStringLiteral("Recurso"), FieldType::String, 10);
        cd.addField(QStringLiteral("Texto"), FieldType::String, 250);
        // A memory dataset refuses edit() before it is opened.
        QVERIFY_THROWS_EXCEPTION(quorvel::DatasetError, cd.edit());
        cd.open();
        QVERIFY(cd.isEmpty());
        // appendRecord takes values in field order.
        cd.appendRecord({QStringLiteral("31"), QStringLiteral("¿Borrar el registro?")});
        cd.appendRecord({QStringLiteral("97"), QStringLiteral("Clave duplicada")});
        cd.appendRecord({QStringLiteral("AB1"), QStringLiteral("Texto con ñ")});
        QCOMPARE(cd.recordCount(), 3);
        // The field name matches regardless of case ("recurso"), and CaseInsensitive also makes
        // the value "ab1" match "AB1".
        QVERIFY(cd.locate(QStringLiteral("recurso"), QStringLiteral("ab1"), Dataset::CaseInsensitive));
        QCOMPARE(cd.field(QStringLiteral("Texto")).asString(), QStringLiteral("Texto con ñ"));
        cd.field(QStringLiteral("Texto")).setValue(QStringLiteral("cambiado"));
        cd.post();
        QCOMPARE(cd.lookup(QStringLiteral("Recurso"), QStringLiteral("AB1"), QStringLiteral("Texto")).toString(),
                 QStringLiteral("cambiado"));
        // Sorting by Texto ignores the leading ¿ and letter case. That gives "¿Borrar…", then
        // "cambiado", then "Clave duplicada".
        cd.sortBy(QStringLiteral("Texto"));
        cd.first();
        QCOMPARE(cd.field(QStringLiteral("Texto")).asString(), QStringLiteral("¿Borrar el registro?"));
        cd.last();
        QCOMPARE(cd.field(QStringLiteral("Texto")).asString(), QStringLiteral("Clave duplicada"));
        // clearSort returns to append order. Removing the first row ("31") makes "97" current.
        cd.clearSort();
        cd.first();
        cd.remove();
        QCOMPARE(cd.recordCount(), 2);
        QCOMPARE(cd.field(QStringLiteral("Recurso")).asString(), QStringLiteral("97"));
        // emptyTable removes all rows but keeps the fields.
        cd.emptyTable();
        QVERIFY(cd.isEmpty());
        cd.close();
        cd.open(); // fields survive a close
        QCOMPARE(cd.fieldCount(), 2);
    }

    void largeResultsKeepEveryValue()
    {
        // Enough rows for the store to decide per text column: NOMBRE repeats per customer,
        // CLAVE never does, NOTA is mostly null.
        auto ds = query(
            QStringLiteral("SELECT A.ID * 10 + B.ID AS N, 'T' || (A.ID * 10 + B.ID) AS CLAVE, A.DESCRIPCION AS NOMBRE, "
                           "CASE WHEN MOD(A.ID, 50) = 0 THEN 'nota' END AS NOTA, A.PVP AS PVP "
                           "FROM LIN_VEN A CROSS JOIN (SELECT FIRST 3 ID FROM LIN_VEN ORDER BY ID) B ORDER BY 1"));
        MUST(ds->open());
        // Runs the same SQL through a separate statement, then compares every column of every
        // fetched row with the dataset's row at the same position.
        fb::Statement check(db(), ds->sqlText());
        check.execute();
        int rows = 0, nulls = 0;
        while (check.fetch()) {
            ++rows;
            // Both results are ordered by N, so the fetch count is also the dataset's row number.
            ds->setRecNo(rows);
            for (int c = 0; c < check.columnCount(); ++c) {
                const QVariant expected = check.value(c);
                nulls += expected.isNull() ? 1 : 0;
                if (ds->field(c).value() != expected)
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 instead of %4")
                                         .arg(rows)
                                         .arg(c)
                                         .arg(ds->field(c).asString(), expected.toString())));
            }
        }
        // Rows come in threes, so more than 7000 rows means LIN_VEN has at least 2334 lines.
        QVERIFY(rows > 7000);
        // Nulls are counted over all columns. Most come from NOTA.
        QVERIFY(nulls > 1000);
        QCOMPARE(ds->recordCount(), rows);

        // Sorting and editing work on both kinds of text column.
        for (const QString &column : {QStringLiteral("CLAVE"), QStringLiteral("NOMBRE")}) {
            ds->sortBy(column);
            ds->first();
            QString previous = ds->field(column).asString();
            // The collator uses the default Spanish locale and ignores case, which the test
            // expects to match the dataset's own sort order.
            QCollator collator{QLocale()};
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            for (ds->next(); !ds->eof(); ds->next()) {
                const QString current = ds->field(column).asString();
                QVERIFY2(collator.compare(previous, current) <= 0,
                         qPrintable(previous + QStringLiteral(" > ") + current));
                previous = current;
            }
            // The change is made in memory and cancelled, never posted.
            ds->field(column).setValue(QStringLiteral("cambiado en memoria"));
            QCOMPARE(ds->field(column).asString(), QStringLiteral("cambiado en memoria"));
            ds->cancel();
        }
    }

    void declaredFieldsAndCreatedFields()
    {
        auto ds = query(QStringLiteral("SELECT ID, NOMBRE FROM CLIENTES"));
        ds->createFields(); // described without reading rows, so settings can go on before opening
        QCOMPARE(ds->fieldCount(), 2);
        Field &nombre = ds->field(QStringLiteral("NOMBRE"));
        nombre.setDisplayLabel(QStringLiteral("Nombre"));
        int changes = 0;
        nombre.onChange = [&](Field &) { ++changes; };
        ds->open();
        // The dataset keeps the same Field object through open, so handlers and labels set
        // beforehand still apply.
        QCOMPARE(&ds->field(QStringLiteral("NOMBRE")), &nombre);
        QCOMPARE(nombre.displayLabel(), QStringLiteral("Nombre"));
        nombre.setValue(QStringLiteral("x"));
        QCOMPARE(changes, 1);
        ds->cancel();
        ds->close();

        // A declared field that the SELECT does not return makes open throw DatasetError. The
        // dataset stays inactive.
        Dataset declared(&db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("d"));
        declared.addField(QStringLiteral("MOVIL"), FieldType::String, 25);
        declared.setSql(QStringLiteral("SELECT ID, NOMBRE FROM CLIENTES"));
        QVERIFY_THROWS_EXCEPTION(quorvel::DatasetError, declared.open());
        QVERIFY(!declared.isActive());
    }

    void eventsRunInOrder()
    {
        auto ds = query(QStringLiteral("SELECT * FROM SECTOR ORDER BY ID"));
        QStringList log;
        ds->beforeOpen = [&](Dataset &) { log << "beforeOpen"; };
        ds->afterOpen = [&](Dataset &) { log << "afterOpen"; };
        ds->beforeInsert = [&](Dataset &) { log << "beforeInsert"; };
        ds->onNewRecord = [&](Dataset &) { log << "newRecord"; };
        ds->afterInsert = [&](Dataset &) { log << "afterInsert"; };
        ds->beforePost = [&](Dataset &d) {
            log << "beforePost";
            // beforePost draws a SECTOR id for the appended row, so the save can succeed.
            d.field(QStringLiteral("ID")).setValue(newId(QStringLiteral("SECTOR")));
        };
        ds->afterPost = [&](Dataset &) { log << "afterPost"; };
        ds->beforeEdit = [&](Dataset &) { log << "beforeEdit"; };
        ds->beforeCancel = [&](Dataset &) { log << "beforeCancel"; };
        ds->beforeDelete = [&](Dataset &) { log << "beforeDelete"; };
        ds->afterDelete = [&](Dataset &) { log << "afterDelete"; };
        // The expected log shows Browse as 1, Edit as 2 and Insert as 3.
        ds->onStateChange = [&](Dataset &d) { log << QStringLiteral("state%1").arg(int(d.state())); };
        ds->open();
        ds->append();
        ds->field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Nuevo sector"));
        ds->post();
        ds->field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Otro"));
        ds->cancel();
        ds->remove();
        // setValue while browsing starts an edit, so beforeEdit is logged. The delete runs from
        // Browse and logs no state change.
        QCOMPARE(log, QStringList({"beforeOpen", "state1", "afterOpen", "beforeInsert", "state3", "newRecord",
                                   "afterInsert", "beforePost", "state1", "afterPost", "beforeEdit", "state2",
                                   "beforeCancel", "state1", "beforeDelete", "afterDelete"}));

        // A refusal in beforeOpen leaves it closed.
        ds->close();
        // An Abort from beforeOpen reaches the caller, and the dataset stays closed.
        ds->beforeOpen = [](Dataset &) { throw Abort(); };
        QVERIFY_THROWS_EXCEPTION(Abort, ds->open());
        QVERIFY(!ds->isActive());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstDataset)
#include "tst_dataset.moc"
