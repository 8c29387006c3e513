// The column catalogue routines over the data module on a real database: finding catalogue
// rows, a grid's columns and a user's own column set, value lists, required marks, and the
// save-or-cancel prompts for plain and cached datasets.
#include "data/Catalog.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

namespace {

// buscaGrid must leave ZGrid on this ID for the customer grid, and the count of saved filters is
// taken from FILTRO rows whose GRID holds it.
constexpr int kCustomersGrid = 1; // GRIDS row of FBscClientes / smDBGridUI
// IDTABLA of the customer table's rows in CAMPOS; userRows counts user columns for this table and
// creaColumnasUSR builds them for it.
constexpr int kCustomersTable = 30;

} // namespace

// Each test function, and each data row, gets a new database and data module from init, so
// whatever one case writes never reaches the next. m_log records every message the code under test
// shows (said) and supplies the scripted answers (answers).
class TstCatalogRoutines : public QObject
{
    Q_OBJECT

private slots:
    // Relative file names that the module loads, such as its text resource, resolve against the
    // source tree's resources directory.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        // A new copy of the database for every case; the inserts below change only this copy.
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        // Value-list columns for the cases below; the catalogue is read when the module starts.
        const QString insert = QStringLiteral(
            "INSERT INTO CAMPOS (ID, IDTABLA, TABLA, CAMPO, LISTA, ORDEN) VALUES (?, 999, 'T_LISTAS', ?, ?, ?)");
        // A default QVariant binds as SQL NULL for the LISTA and ORDEN columns that are left
        // empty.
        const QVariant null;
        // Parameters are ID, CAMPO, LISTA and ORDEN. 91001 has a list and no order; 91002 has its
        // own order column; 91003 has no list; 91004 has a LISTA that carries a second statement;
        // 91005 has an ORDEN that is more than a name; 91006 has a LISTA naming a table that does
        // not exist. valueLists_data relies on each of them.
        const QList<QVariantList> rows = {
            {91001, "FORMA", "FPAGO", null},
            {91002, "PAIS", "PAISES", "ISO2"},
            {91003, "SIN_LISTA", null, null},
            {91004, "INYECCION", "FPAGO;DELETE FROM FPAGO", null},
            {91005, "ORDEN_RARO", "FPAGO", "DESCRIPCION DESC"},
            {91006, "SIN_TABLA", "NO_HAY_TAL", null},
        };
        // Each row binds its four values to the four placeholders in order.
        for (const QVariantList &r : rows)
            fb::execute(m_db->connection(), insert, r);
        // The log is created before the module and released after it.
        m_log = std::make_unique<MessageLog>();
        // The module is pointed at the test database by path. crea connects and opens the start-up
        // datasets; when it fails, lastError holds the reason.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    // Teardown runs in the reverse order of setup: the module and its connection go first, and the
    // database they point at goes last.
    void cleanup()
    {
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    // Rows that differ from a hit only in the case of the table or the column must miss, so the
    // lookup compares names exactly. The view row shows that views are catalogued as well as
    // tables.
    void buscaColMatchesExactly_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "CLIENTES"
                               << "NOMBRE" << true;
        QTest::newRow("view") << "VFACTURAS_VENTAS"
                              << "TOTAL" << true;
        QTest::newRow("column in another case") << "CLIENTES"
                                                << "Nombre" << false;
        QTest::newRow("table in another case") << "clientes"
                                               << "NOMBRE" << false;
        QTest::newRow("no table") << ""
                                  << "NOMBRE" << false;
        QTest::newRow("unknown column") << "CLIENTES"
                                        << "NO_EXISTE" << false;
    }

    void buscaColMatchesExactly()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, campo);
        QFETCH(bool, found);
        // The boolean alone is not enough. On a hit, ZCol has to be left on the matching catalogue
        // row.
        QCOMPARE(buscaCol(*m_datos, tabla, campo), found);
        if (found) {
            QCOMPARE(m_datos->ZCol.field(QStringLiteral("TABLA")).asString(), tabla);
            QCOMPARE(m_datos->ZCol.field(QStringLiteral("CAMPO")).asString(), campo);
        }
    }

    // The first look at a grid makes the user's column set (every visible catalogue column,
    // shown, position 0, the catalogue's width); later looks use it as saved. Saving hidden and
    // reordered columns brings the hidden ones first, then the shown ones in their saved order.
    void userColumnSet()
    {
        TDatos &d = *m_datos;
        // The form name is right and the grid name differs only in case, so the lookup misses. It
        // opens no column set and creates no user rows.
        QVERIFY(!buscaGrid(d, QStringLiteral("FBscClientes"), QStringLiteral("smdbgridui")));
        QVERIFY(!d.ZColGrid.isActive());
        // With no rows yet for the current user, the first successful look below is the one that
        // creates them.
        QCOMPARE(userRows(d.currentUserId()), 0);

        QVERIFY(buscaGrid(d, QStringLiteral("FBscClientes"), QStringLiteral("smDBGridUI")));
        QCOMPARE(d.ZGrid.field(QStringLiteral("ID")).asInteger(), kCustomersGrid);
        // The number of visible catalogue columns of the customer table. The first look must
        // create exactly this many user rows.
        const int visible =
            value(QStringLiteral("SELECT COUNT(*) FROM CAMPOS WHERE VISIBLE = 1 AND IDTABLA = ?"), {kCustomersTable})
                .toInt();
        // At least five are needed so that ids[1] and ids[3] exist and some columns are still
        // shown after those two are hidden.
        QVERIFY(visible > 4);
        QCOMPARE(userRows(d.currentUserId()), visible);
        QCOMPARE(d.ZColGrid.recordCount(), visible);
        // Every freshly created row starts at position 0 and visible, with ANCHO copied from the
        // CAMPOS row named by its IDCAMPO.
        for (d.ZColGrid.first(); !d.ZColGrid.eof(); d.ZColGrid.next()) {
            QCOMPARE(d.ZColGrid.field(QStringLiteral("POSICION")).asInteger(), 0);
            QCOMPARE(d.ZColGrid.field(QStringLiteral("VISIBLE")).asInteger(), 1);
            QCOMPARE(d.ZColGrid.field(QStringLiteral("ANCHO")).value(),
                     value(QStringLiteral("SELECT ANCHO FROM CAMPOS WHERE ID = ?"),
                           {d.ZColGrid.field(QStringLiteral("IDCAMPO")).asInteger()}));
        }
        // The grid's saved filters, the default one first.
        QCOMPARE(d.ZFiltro.recordCount(),
                 value(QStringLiteral("SELECT COUNT(*) FROM FILTRO WHERE GRID = ?"), {kCustomersGrid}).toInt());
        // The filters come in an order that puts the default filter first.
        d.ZFiltro.first();
        QCOMPARE(d.ZFiltro.field(QStringLiteral("POR_DEFECTO")).asInteger(), 1);

        // What the grid saves, column by column (hide the 2nd and 4th, show the rest reversed).
        QList<int> ids;
        // The column ids are collected in the order ZColGrid returns them, while every position is
        // still 0.
        for (d.ZColGrid.first(); !d.ZColGrid.eof(); d.ZColGrid.next())
            ids.append(d.ZColGrid.field(QStringLiteral("IDCAMPO")).asInteger());
        // Reversal gives a new saved order. With ids [a,b,c,d,e], order is [e,d,c,b,a] and hidden
        // is {b,d}.
        QList<int> order = ids;
        std::reverse(order.begin(), order.end());
        const QSet<int> hidden{ids[1], ids[3]};
        // buscaUsrCol positions ZColUsrGrid on the user row of that column before the edit. The
        // i-th column of order gets POSICION i and ANCHO 50+i, so e gets 0/50 and a gets 4/54.
        for (int i = 0; i < order.size(); ++i) {
            QVERIFY(buscaUsrCol(d, order[i]));
            Dataset &set = d.ZColUsrGrid;
            set.edit();
            set.field(QStringLiteral("VISIBLE")).setValue(hidden.contains(order[i]) ? 0 : 1);
            set.field(QStringLiteral("ANCHO")).setValue(50 + i);
            set.field(QStringLiteral("POSICION")).setValue(i);
            set.post();
        }
        // An id with no user row gives false.
        QVERIFY(!buscaUsrCol(d, 123456));

        // The second look reads the saved set instead of creating one.
        QVERIFY(buscaGrid(d, QStringLiteral("FBscClientes"), QStringLiteral("smDBGridUI")));
        // Hidden columns come first in saved order, then the shown ones in saved order. For the
        // five-id example this gives [d,b,e,c,a].
        QList<int> expected;
        for (int id : std::as_const(order))
            if (hidden.contains(id))
                expected.append(id);
        for (int id : std::as_const(order))
            if (!hidden.contains(id))
                expected.append(id);
        QList<int> got;
        // Besides the order, each row's VISIBLE must match what was saved for its column.
        for (d.ZColGrid.first(); !d.ZColGrid.eof(); d.ZColGrid.next()) {
            got.append(d.ZColGrid.field(QStringLiteral("IDCAMPO")).asInteger());
            QCOMPARE(d.ZColGrid.field(QStringLiteral("VISIBLE")).asInteger(), hidden.contains(got.last()) ? 0 : 1);
        }
        QCOMPARE(got, expected);
        QCOMPARE(userRows(d.currentUserId()), visible); // nothing made twice

        // Another user's set is theirs alone; making it again starts it afresh.
        creaColumnasUSR(d, kCustomersTable, 2);
        QCOMPARE(userRows(2), visible);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM USR_COLUMNS WHERE USUARIO = ? AND POSICION > 0"),
                       {d.currentUserId()})
                     .toInt(),
                 visible - 1);
        // Building the set again for the current user resets every one of their positions to 0.
        creaColumnasUSR(d, kCustomersTable, d.currentUserId());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM USR_COLUMNS WHERE USUARIO = ? AND POSICION > 0"),
                       {d.currentUserId()})
                     .toInt(),
                 0);
        // ids[0] was last in order and so was saved at position visible−1. After the rebuild it
        // reads 0.
        QVERIFY(buscaUsrCol(d, ids[0]));
        QCOMPARE(d.ZColUsrGrid.field(QStringLiteral("POSICION")).asInteger(), 0);
    }

    // An empty source means the expected list is empty. A column without LISTA and an unknown
    // catalogue id both give an empty list, not an error. Names that are not plain identifiers are
    // refused with DatasetError, and a LISTA naming no table fails with fb::DbError from the
    // database.
    void valueLists_data()
    {
        QTest::addColumn<int>("idCampo");
        QTest::addColumn<QString>("source");  // the values as the database lists them
        QTest::addColumn<QString>("outcome"); // "list", "refused" or "fails"
        QTest::newRow("catalogue list") << 3008 << "SELECT DESCRIPCION FROM PROVINCIAS ORDER BY DESCRIPCION"
                                        << "list";
        // With no ORDEN, the DESCRIPCION column is both read and used for ordering.
        QTest::newRow("no order: DESCRIPCION") << 91001 << "SELECT DESCRIPCION FROM FPAGO ORDER BY DESCRIPCION"
                                               << "list";
        // With an ORDEN, that column is both the one read and the one the list is ordered by.
        QTest::newRow("ordered and read by ORDEN") << 91002 << "SELECT ISO2 FROM PAISES ORDER BY ISO2"
                                                   << "list";
        QTest::newRow("column without list") << 91003 << ""
                                             << "list";
        QTest::newRow("no such catalogue id") << 99999 << ""
                                              << "list";
        QTest::newRow("list that is no name") << 91004 << ""
                                              << "refused";
        QTest::newRow("order that is no name") << 91005 << ""
                                               << "refused";
        QTest::newRow("list naming no table") << 91006 << ""
                                              << "fails";
    }

    // FPAGO is counted before and after in every row. Nothing done by buscaColumnLista, including
    // the text after the semicolon in 91004's LISTA, may change that table.
    void valueLists()
    {
        QFETCH(int, idCampo);
        QFETCH(QString, source);
        QFETCH(QString, outcome);
        const int payments = value(QStringLiteral("SELECT COUNT(*) FROM FPAGO")).toInt();
        if (outcome == QLatin1String("refused")) {
            QVERIFY_THROWS_EXCEPTION(DatasetError, buscaColumnLista(*m_datos, idCampo));
        } else if (outcome == QLatin1String("fails")) {
            QVERIFY_THROWS_EXCEPTION(fb::DbError, buscaColumnLista(*m_datos, idCampo));
        } else {
            QStringList expected;
            if (!source.isEmpty()) {
                // The expected list is built by running the source query directly on the test
                // connection.
                fb::Statement st(m_db->connection(), source);
                st.execute();
                while (st.fetch())
                    expected.append(st.value(0).toString());
                // This guard stops a list row from passing merely because both sides are empty.
                QVERIFY(!expected.isEmpty());
            }
            QCOMPARE(buscaColumnLista(*m_datos, idCampo), expected);
        }
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM FPAGO")).toInt(), payments);
    }

    // "*" marks a required field. An optional field and a name that is no field both give an empty
    // mark.
    void esObligatorioMarksRequiredFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("mark");
        QTest::newRow("required by the catalogue") << "NOMBRE"
                                                   << "*";
        QTest::newRow("optional") << "CIF"
                                  << "";
        QTest::newRow("not a field") << "NO_EXISTE"
                                     << "";
    }

    void esObligatorioMarksRequiredFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, mark);
        // Runs on ZCli as crea leaves it, which is closed. The mark comes from the field
        // definitions, not from any row.
        QCOMPARE(esObligatorio(m_datos->ZCli, field), mark);
    }

    // An answer of 0 scripts no answer, because those rows expect no question at all. stored is
    // the DESCRIPCION of FPAGO row 1 read back from the database afterwards. Only the changed and
    // refused cases ask. Only Yes writes. The refused case clears a field its rule needs, so the
    // save fails.
    void grabaDatosPrompt_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no dataset") << "none" << 0 << true << false << "Contado";
        QTest::newRow("browsing") << "browse" << 0 << true << false << "Contado";
        QTest::newRow("closed") << "closed" << 0 << true << false << "Contado";
        QTest::newRow("editing, nothing changed") << "unchanged" << 0 << true << false << "Contado";
        QTest::newRow("changed, answer no") << "changed" << int(QMessageBox::No) << true << true << "Contado";
        QTest::newRow("changed, answer yes") << "changed" << int(QMessageBox::Yes) << true << true << "Al contado";
        QTest::newRow("changed, refused by its rule")
            << "refused" << int(QMessageBox::Yes) << false << true << "Contado";
    }

    void grabaDatosPrompt()
    {
        QFETCH(QString, situation);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(bool, asked);
        QFETCH(QString, stored);
        Dataset &ds = m_datos->ZFPago;
        // ZFPago is put on row 1 before anything is done to it. For changed and refused no edit()
        // is called; the field write alone is expected to leave a change pending.
        QVERIFY(ds.locate(QStringLiteral("ID"), 1));
        if (situation == QLatin1String("closed"))
            ds.close();
        if (situation == QLatin1String("unchanged"))
            ds.edit();
        if (situation == QLatin1String("changed"))
            ds.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Al contado"));
        if (situation == QLatin1String("refused"))
            ds.field(QStringLiteral("DESCRIPCION")).clear();
        // Answers are scripted only for the rows that expect the question.
        if (answer)
            m_log->answers = {answer};

        // The none case passes a null pointer, which must return true and ask nothing.
        QCOMPARE(grabaDatos(situation == QLatin1String("none") ? nullptr : &ds), result);
        QCOMPARE(!m_log->said.isEmpty(), asked);
        if (asked) {
            // Whenever the question is asked, it is the first message and it is a confirmation.
            QCOMPARE(m_log->said[0].kind, MessageKind::Confirm);
            QCOMPARE(m_log->said[0].text, txt(146));
        }
        // A refused save adds the rule's message after the question and returns false. The dataset
        // stays in Edit so the change is not lost.
        if (situation == QLatin1String("refused")) {
            QCOMPARE(m_log->said.size(), 2);
            QCOMPARE(m_log->said[1].text, txt(51) + txt(273));
            QCOMPARE(ds.state(), Dataset::State::Edit);
        }
        // The value is read back through the test connection, independent of the module's own
        // dataset.
        QCOMPARE(value(QStringLiteral("SELECT DESCRIPCION FROM FPAGO WHERE ID = 1")).toString(), stored);
    }

    // A header and its lines with cached updates: saved together or discarded together.
    void cachedDocument_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        // Yes writes the header and its lines in one go; No writes none of them.
        QTest::newRow("yes: header and lines written") << int(QMessageBox::Yes) << true;
        QTest::newRow("no: nothing written") << int(QMessageBox::No) << false;
    }

    void cachedDocument()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        TDatos &d = *m_datos;
        // The header and its lines are passed to grabaDatos2 as one group.
        const QList<Dataset *> group{&d.ZCab, &d.ZLin};
        // Both datasets open empty, so nothing is pending yet.
        openEmptyDocument();
        QVERIFY(grabaDatos2(group)); // nothing pending: not asked
        QVERIFY(m_log->said.isEmpty());

        // newDocument posts two lines and a third is appended and left unposted. Yes must
        // therefore store 2 + 1 = 3 lines.
        const int id = newDocument(2);
        d.ZLin.append();
        d.ZLin.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Sin grabar aún"));
        // Exactly one question is asked for the whole group.
        m_log->answers = {answer};
        QVERIFY(grabaDatos2(group));
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].text, txt(146));
        // Both answers return true. Only Yes reaches the database: 1 header and 3 lines against 0
        // and 0.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE ID = ?"), {id}).toInt(), saved ? 1 : 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {id}).toInt(), saved ? 3 : 0);
        // After either answer no dataset keeps cached updates or stays in Insert.
        for (Dataset *ds : group) {
            QVERIFY(!ds->updatesPending());
            QCOMPARE(ds->state(), Dataset::State::Browse);
        }
        // No drops the cached header, so the empty query shows no rows again.
        QCOMPARE(d.ZCab.recordCount(), saved ? 1 : 0);
    }

    // A failing line rolls the whole document back, says «text 32», passes the error on and
    // keeps everything pending for another try.
    void cachedFailureRollsBackAndKeepsThePending()
    {
        TDatos &d = *m_datos;
        openEmptyDocument();
        // One line comes from newDocument, and the line added below reuses an existing ID. The
        // save is therefore expected to fail on LIN_VEN.
        const int id = newDocument(1);
        d.ZLin.append();
        d.ZLin.field(QStringLiteral("ID")).setValue(1); // taken by a line of the demo data
        d.ZLin.post();

        const QList<Dataset *> group{&d.ZCab, &d.ZLin};
        // The failure shows txt(32) once, as a plain message, and then throws the database error
        // to the caller.
        QVERIFY_THROWS_EXCEPTION(fb::DbError, grabaDatosCache(group));
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].kind, MessageKind::Mensaje);
        QCOMPARE(m_log->said[0].text, txt(32));
        // The header row was valid, yet it is not stored either. The whole group is rolled back
        // together.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE ID = ?"), {id}).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {id}).toInt(), 0);
        // The cached changes survive the failure, and no transaction is left open for the next
        // try.
        QVERIFY(d.ZCab.updatesPending());
        QVERIFY(d.ZLin.updatesPending());
        QVERIFY(!d.db().inTransaction());

        // Only the bad line is corrected, with an ID from the LIN_VEN counter. The retry then
        // writes both lines.
        d.ZLin.edit();
        d.ZLin.field(QStringLiteral("ID")).setValue(d.nuevoID(QStringLiteral("LIN_VEN")));
        d.ZLin.post();
        QVERIFY(grabaDatosCache(group));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {id}).toInt(), 2);
        QVERIFY(!d.ZCab.updatesPending());
        QVERIFY(!d.ZLin.updatesPending());

        // Discarding puts the rows back as they were read.
        d.ZLin.first();
        // This edit is made after a successful save. Cancelling must restore the value that save
        // left, not an empty row.
        d.ZLin.edit();
        d.ZLin.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("cambiada"));
        d.ZLin.post();
        // The cached edit is discarded and the row returns to the description newDocument gave it.
        cancelaDatosCache(group);
        QVERIFY(!d.ZLin.updatesPending());
        QCOMPARE(d.ZLin.field(QStringLiteral("DESCRIPCION")).asString(), QStringLiteral("Línea"));
    }

private:
    // Queries go through the test database's own connection, outside the module's transactions.
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return fb::queryValue(m_db->connection(), sql, params);
    }

    // USR_COLUMNS rows are joined on ID to CAMPOS and kept to the customer table. Rows the user
    // has for other tables are not counted.
    int userRows(int user)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM USR_COLUMNS U JOIN CAMPOS C ON C.ID = U.ID "
                                    "WHERE U.USUARIO = ? AND C.IDTABLA = ?"),
                     {user, kCustomersTable})
            .toInt();
    }

    // Opening with ID −1 gives empty, open header and line datasets to append to. cachedDocument's
    // final count of 0 depends on that.
    void openEmptyDocument()
    {
        TDatos &d = *m_datos;
        d.ZCab.setSql(QStringLiteral("SELECT * FROM VENTAS WHERE ID = :ID"));
        d.ZCab.setParam(QStringLiteral("ID"), -1);
        d.ZCab.open();
        d.ZLin.setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = :ID"));
        d.ZLin.setParam(QStringLiteral("ID"), -1);
        d.ZLin.open();
    }

    // A new invoice header with lines, posted into the cache; answers its ID.
    int newDocument(int lines)
    {
        TDatos &d = *m_datos;
        // TIPO, SERIE, NUMERO and FECHA are fixed. ID, ORIGEN and the line IDs are not set here.
        // The counts by ORIGEN in the tests expect the module to fill them.
        d.ZCab.append();
        d.ZCab.field(QStringLiteral("TIPO")).setValue(QStringLiteral("FV"));
        d.ZCab.field(QStringLiteral("SERIE")).setValue(QStringLiteral("A"));
        d.ZCab.field(QStringLiteral("NUMERO")).setValue(99999);
        d.ZCab.field(QStringLiteral("FECHA")).setValue(QDate(2025, 5, 1));
        d.ZCab.post();
        for (int i = 0; i < lines; ++i) {
            d.ZLin.append();
            d.ZLin.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Línea"));
            d.ZLin.post();
        }
        // The ID is read after post, once the header holds it in the cache.
        return d.ZCab.field(QStringLiteral("ID")).asInteger();
    }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstCatalogRoutines)
#include "tst_catalogroutines.moc"
