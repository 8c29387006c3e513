// The data module on a real database: the open sequence and what it leaves open, dressing fields
// from the column catalogue, the agenda categories, the shared failure report and delete
// confirmation, the window-settings store and the access log.
#include "data/Catalog.h"
#include "data/FormsStore.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <ibase.h>
#include <memory>

using namespace quorvel;

namespace {

// Every message the code under test shows, answered from a script (Yes when it runs out).
QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    // Every call runs through the connection passed in, usually the test database's rather than
    // the module's.
    return fb::queryValue(c, sql, params);
}

// Names are collected in the order d.datasets() lists them, skipping closed ones.
QStringList openDatasets(const TDatos &d)
{
    QStringList out;
    for (const Dataset *ds : d.datasets())
        if (ds->isActive())
            out.append(ds->name());
    return out;
}

} // namespace

// init gives each case a new database and log but no module. Each test changes the database first
// and then calls create(), so crea reads the changed rows.
class TstDataModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_log = std::make_unique<MessageLog>();
    }

    void cleanup()
    {
        // The module is released before the database it is connected to.
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    // After creation: the start-up datasets open in memory order, the others closed but
    // dressed, the texts loaded into the text table and cdCad, the current user on ZBscUsr.
    void creationOpensWhatStartUpNeeds()
    {
        QVERIFY2(create(), qPrintable(m_datos->lastError()));
        TDatos &d = *m_datos;
        const QStringList open = openDatasets(d);
        // Each name is checked on its own, so a failure names the dataset that is missing.
        for (const char *name :
             {"ZGrid", "ZEmp",          "ZFPago",          "cdCad",   "ZBscUsr", "ZUsrCol",  "ZGrids",   "ZColUsrGrid",
              "ZCol",  "ZDBStorage",    "ZPais",           "ZSector", "ZCat",    "ZGrupo",   "ZFamilia", "ZTipoGasto",
              "ZForm", "ZGrupo_Origen", "ZTipoIncidencia", "ZFiltro", "ZUsu",    "ZAgentes", "ZCuentas"})
            QVERIFY2(open.contains(QLatin1String(name)), name);
        for (const char *name : {"ZCli", "ZArt", "ZCab", "ZLin", "ZPres", "ZLinPres", "ZProvincia", "ZLista",
                                 "ZColGrid", "ZLOPD", "ZTablas", "ZCampos", "ZProve", "ZGasto"})
            QVERIFY2(!open.contains(QLatin1String(name)), name);

        // Closed catalogued datasets are dressed all the same.
        QCOMPARE(d.ZCli.field(QStringLiteral("NOMBRE")).displayLabel(), txt(51));
        QVERIFY(d.ZCli.field(QStringLiteral("NOMBRE")).required());
        // ZCli, which is closed, and ZCuentas, which is open, get the same CUENTA edit mask.
        QCOMPARE(d.ZCli.field(QStringLiteral("CUENTA")).editMask(), QStringLiteral("9999-9999-99-9999999999;1;_"));
        QCOMPARE(d.ZCli.field(QStringLiteral("DESCUENTO")).displayFormat(), QStringLiteral(",0.## %"));
        QCOMPARE(d.ZEmp.field(QStringLiteral("IVA_GENERAL")).displayText(), QStringLiteral("21 %"));
        QCOMPARE(d.ZEmp.field(QStringLiteral("IVA_GENERAL")).editFormat(), QStringLiteral("0.##"));
        QCOMPARE(d.ZCuentas.field(QStringLiteral("CUENTA")).editMask(), QStringLiteral("9999-9999-99-9999999999;1;_"));

        // Ordered in memory by their description, whatever order the database returns.
        QStringList names;
        // ZPais is walked from first to eof in the order it holds in memory.
        for (d.ZPais.first(); !d.ZPais.eof(); d.ZPais.next())
            names.append(d.ZPais.field(QStringLiteral("DESCRIPCION")).asString());
        QStringList sorted = names;
        // A case-insensitive collator with a stable sort: names that compare equal keep their
        // order, so only a real misordering fails.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(sorted.begin(), sorted.end(), collator);
        QCOMPARE(names, sorted);
        // Sorting in memory must not lose rows: every PAISES row is still there.
        QCOMPARE(names.size(), value(m_db->connection(), QStringLiteral("SELECT COUNT(*) FROM PAISES")).toInt());

        // cdCad holds one record per loaded text, keyed by the text id as a string.
        QVERIFY(textTable().isLoaded());
        QCOMPARE(d.cdCad.recordCount(), textTable().size());
        QVERIFY(d.cdCad.locate(QStringLiteral("Recurso"), QStringLiteral("31")));
        QCOMPARE(d.cdCad.field(QStringLiteral("Texto")).asString(), txt(31));
        QCOMPARE(d.ZBscUsr.field(QStringLiteral("ID")).asInteger(), d.currentUserId());
        QCOMPARE(d.empresa(QStringLiteral("PAIS")).toString(), QStringLiteral("724"));
        QCOMPARE(d.dataset(QStringLiteral("ZCli")), &d.ZCli);
        QCOMPARE(m_log->said.size(), 0);

        // Identifiers come from the counters one after the other.
        const int first = d.nuevoID(QStringLiteral("FORMS"));
        QCOMPARE(d.nuevoID(QStringLiteral("FORMS")), first + 1);
    }

    // A text file that is not there ends the creation after conecta: the error is reported,
    // window texts show as their ids (messages in the built-in Spanish) and only the catalogue
    // and the company record are open.
    void missingResourceFileLeavesOnlyCatalogueAndCompany()
    {
        // RECURSO is changed before the module exists, so crea reads the wrong file name.
        fb::execute(m_db->connection(), QStringLiteral("UPDATE EMPRESA SET RECURSO = 'no-such-file.xml'"));
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QStringList reported;
        // The callback's second argument is the message; every report is collected.
        const bool ok = m_datos->crea([&](const QString &, const QString &message) { reported.append(message); });
        QVERIFY(!ok);
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported[0].contains(QLatin1String("no-such-file.xml")), qPrintable(reported[0]));
        // Only these two are open, in this order, after the early stop.
        QCOMPARE(openDatasets(*m_datos), (QStringList{QStringLiteral("ZEmp"), QStringLiteral("ZCol")}));
        // With no texts loaded, buscaTraduccion returns the id itself, while txt falls back to the
        // built-in texts.
        QCOMPARE(buscaTraduccion(QStringLiteral("31")), QStringLiteral("31"));
        QCOMPARE(txt(31), builtinTexts().lookup(QStringLiteral("31")));
        QVERIFY(m_datos->isConnected());

        // The next start with the file named right has the texts again.
        fb::execute(m_db->connection(), QStringLiteral("UPDATE EMPRESA SET RECURSO = 'es.xml'"));
        // Only the module is rebuilt here. The database is the same one, now with RECURSO
        // corrected.
        QVERIFY(create());
        QVERIFY(buscaTraduccion(QStringLiteral("31")) != QStringLiteral("31"));
    }

    // A start-up dataset that cannot open stays closed without a word; the rest open as usual.
    // Identifiers drawn between saves and inside them come from the same counter; drawing one
    // leaves no transaction in the way of a save or of closing the connection.
    void identifiersBetweenAndInsideSaves()
    {
        QVERIFY2(create(), qPrintable(m_datos->lastError()));
        TDatos &d = *m_datos;
        // Drawing an id outside a save leaves no transaction open.
        const int first = d.nuevoID(QStringLiteral("LIN_VEN"));
        QVERIFY(!d.db().inTransaction());
        d.db().startTransaction();
        QCOMPARE(d.nuevoID(QStringLiteral("LIN_VEN")), first + 1);
        d.db().rollback(); // the counter is no transaction's: the number stays used
        QCOMPARE(d.nuevoID(QStringLiteral("LIN_VEN")), first + 2);
        // Another station sees the counter moved at once.
        fb::Connection other;
        // The second connection uses the same parameters. Reading NEW_ID draws a number itself:
        // first, then +1 in the transaction, +2 after the rollback, and +3 taken here.
        other.open(m_db->params());
        fb::Statement peek(other, QStringLiteral("SELECT AVALUE FROM NEW_ID('LIN_VEN')"));
        peek.execute();
        QVERIFY(peek.fetch());
        QCOMPARE(peek.value(0).toInt(), first + 3);
        peek.close();
        // An unknown counter throws fb::DbError and does not use up a LIN_VEN number: the next
        // draw is still first + 4.
        QVERIFY_THROWS_EXCEPTION(fb::DbError, d.nuevoID(QStringLiteral("NO_SUCH_COUNTER")));
        QCOMPARE(d.nuevoID(QStringLiteral("LIN_VEN")), first + 4);
        d.db().close(); // with the identifiers' transaction still open
        QVERIFY(!d.db().isOpen());
    }

    void startupDatasetThatFailsStaysClosed()
    {
        // The table is dropped before create, so ZForm's open fails during crea.
        m_db->connection().executeImmediate(QStringLiteral("DROP TABLE FORMULARIOS"));
        QVERIFY2(create(), qPrintable(m_datos->lastError()));
        QVERIFY(!m_datos->ZForm.isActive());
        // Datasets that open after ZForm still open.
        QVERIFY(m_datos->ZGrupo_Origen.isActive());
        QVERIFY(m_datos->ZCuentas.isActive());
        QVERIFY(m_log->said.isEmpty());
        QVERIFY_THROWS_EXCEPTION(fb::DbError, m_datos->ZForm.open()); // met by whoever uses it
    }

    void catalogueDressesFields_data()
    {
        QTest::addColumn<QString>("field");
        // When true, the fields are dressed by AfterOpen as the dataset opens. When false, they
        // are made by createFields, dressed by configuraCampos, and then opened without the hook.
        QTest::addColumn<bool>("afterOpen"); // AfterOpen, else configuraCampos
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("required");

        // Money fields opened through AfterOpen are expected to take this edit format from
        // globals.
        const QString moneyEdit = globals().moneyEditFormat;
        // An explicit MASCARA_EDICION takes precedence over the money format. COBRADO gets the
        // money format only through AfterOpen. A date without a mask shows date and time.
        // Catalogue rows whose field name or table key differ in case leave CODIGO undressed,
        // although both are money and required.
        QTest::newRow("money with an edit mask: the mask wins") << "IMPORTE" << true << ""
                                                                << "#,##0.000" << true << "118" << false;
        QTest::newRow("money on open: the money edit format")
            << "COBRADO" << true << "" << moneyEdit << true << "COBRADO" << false;
        QTest::newRow("money dressed without opening: no edit format") << "COBRADO" << false << ""
                                                                       << "" << true << "COBRADO" << false;
        QTest::newRow("real without mask: no format") << "PLAIN" << true << ""
                                                      << "" << false << "PLAIN" << false;
        QTest::newRow("real with a mask") << "RATIO" << false << "0.0"
                                          << "" << false << "RATIO" << false;
        QTest::newRow("date without mask: date and time") << "FECHA" << false << "dd/mm/yyyy hh:nn"
                                                          << "" << false << "FECHA" << false;
        QTest::newRow("timestamp with its mask") << "MOMENTO" << false << "dd/mm/yy"
                                                 << "" << false << "MOMENTO" << false;
        QTest::newRow("required, label translated") << "NOMBRE" << false << ""
                                                    << "" << false << "51" << true;
        QTest::newRow("name differing in case: not dressed") << "CODIGO" << true << ""
                                                             << "" << false << "CODIGO" << false;
    }

    void catalogueDressesFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, afterOpen);
        QFETCH(QString, display);
        QFETCH(QString, edit);
        QFETCH(bool, money);
        QFETCH(QString, label);
        QFETCH(bool, required);

        fb::Connection &c = m_db->connection();
        // The table and its catalogue rows are created before create(), so crea reads them.
        c.executeImmediate(
            QStringLiteral("CREATE TABLE T_FMT (ID INTEGER NOT NULL PRIMARY KEY, IMPORTE DOUBLE PRECISION, "
                           "COBRADO DOUBLE PRECISION, PLAIN DOUBLE PRECISION, RATIO DOUBLE PRECISION, "
                           "FECHA DATE, MOMENTO TIMESTAMP, NOMBRE VARCHAR(40), CODIGO VARCHAR(10))"));
        // Parameters are ID, TABLA, CAMPO, TITULO, MASCARA, MONEDA, REQUERIDO and MASCARA_EDICION,
        // in that order.
        const QString insert = QStringLiteral(
            "INSERT INTO CAMPOS (ID, IDTABLA, TABLA, CAMPO, TITULO, MASCARA, MONEDA, REQUERIDO, MASCARA_EDICION) "
            "VALUES (?, 999, ?, ?, ?, ?, ?, ?, ?)");
        const QVariant null;
        const QList<QVariantList> rows = {
            {90001, "T_FMT", "IMPORTE", "118", null, 1, 0, "#,##0.000"},
            {90002, "T_FMT", "COBRADO", null, null, 1, 0, null},
            {90003, "T_FMT", "PLAIN", null, null, 0, 0, null},
            {90004, "T_FMT", "RATIO", null, "0.0", 0, 0, null},
            {90005, "T_FMT", "FECHA", null, null, 0, 0, null},
            {90006, "T_FMT", "MOMENTO", null, "dd/mm/yy", 0, 0, null},
            {90007, "T_FMT", "NOMBRE", "51", null, 0, 1, null},
            {90008, "T_FMT", "Codigo", "294", "0.00", 1, 1, null}, // the field's name in another case
            {90009, "t_fmt", "CODIGO", "294", "0.00", 1, 1, null}, // the key in another case
        };
        for (const QVariantList &r : rows)
            fb::execute(c, insert, r);
        // One row is enough to check the display text of FECHA, whose stored date has no time
        // part.
        fb::execute(c, QStringLiteral("INSERT INTO T_FMT (ID, FECHA, IMPORTE) VALUES (1, '2025-03-07', 1234.5)"));
        QVERIFY(create());

        // A separate dataset on the module's connection. Its catalogue key must match TABLA
        // exactly, so the row keyed 't_fmt' does not apply.
        Dataset ds(&m_datos->db(), Dataset::Kind::Query, QStringLiteral("ZFmt"));
        ds.setSql(QStringLiteral("SELECT * FROM T_FMT"));
        ds.setCatalogKey(QStringLiteral("T_FMT"));
        if (afterOpen) {
            // The hook captures this and lives only as long as the local dataset.
            ds.afterOpen = [this](Dataset &d) { m_datos->AfterOpen(d); };
            ds.open();
        } else {
            ds.createFields();
            m_datos->configuraCampos(ds);
            ds.open();
        }
        const Field &f = ds.field(field);
        QCOMPARE(f.displayFormat(), display);
        QCOMPARE(f.editFormat(), edit);
        QCOMPARE(f.currency(), money);
        // The expected label goes through buscaTraduccion too, so a titled field and an untitled
        // one, which keeps its own name, compare alike.
        QCOMPARE(f.displayLabel(), buscaTraduccion(label));
        QCOMPARE(f.required(), required);
        if (field == QLatin1String("FECHA"))
            QCOMPARE(f.displayText(), QStringLiteral("07/03/2025 00:00"));
    }

    void categoriesMissingFromTheTableKeepTheirDefaults()
    {
        fb::Connection &c = m_db->connection();
        // Categories 0 to 3 stay in the table. Slots 4 to 9 must fall back to the defaults. ID 12
        // is outside the slots checked.
        fb::execute(c, QStringLiteral("DELETE FROM CATEGORIAS WHERE ID > 3"));
        fb::execute(c, QStringLiteral("UPDATE CATEGORIAS SET COLOR = 1193046, DESCRIPCION = 'Llamar' WHERE ID = 2"));
        fb::execute(c, QStringLiteral("INSERT INTO CATEGORIAS (ID, DESCRIPCION, COLOR) VALUES (12, 'Fuera', 0)"));
        QVERIFY(create());

        const auto &cats = m_datos->categorias();
        // A slot that has a table row takes both its description and its colour from that row.
        QCOMPARE(cats[2].name, QStringLiteral("Llamar"));
        QCOMPARE(cats[2].color, 1193046u);
        QCOMPARE(cats[0].name, value(c, QStringLiteral("SELECT DESCRIPCION FROM CATEGORIAS WHERE ID = 0")).toString());
        const QStringList names = {"Category 4", "Category 5", "Category 6", "Category 7", "Category 8", "Category 9"};
        // purple, teal, fuchsia, olive, aqua, maroon with red in the low byte
        const QList<quint32> colors = {0x800080, 0x808000, 0xFF00FF, 0x008080, 0xFFFF00, 0x000080};
        // cats[i] is checked against entry i−4 of the lists above, for example slot 4 against
        // "Category 4".
        for (int i = 4; i < 10; ++i) {
            QCOMPARE(cats[size_t(i)].name, names[i - 4]);
            QCOMPARE(cats[size_t(i)].color, colors[i - 4]);
        }
        QCOMPARE(TDatos::defaultCategory(0).color, 0x800000u); // navy
        QCOMPARE(TDatos::defaultCategory(1).color, 0x0000FFu); // red

        // Reloading walks ZCat without moving it.
        Dataset &cat = m_datos->ZCat;
        // The cursor is placed on record 3 and the table is changed behind it. cargaCategorias
        // must pick up the new name and leave the cursor where it was.
        cat.setRecNo(3);
        fb::execute(c, QStringLiteral("UPDATE CATEGORIAS SET DESCRIPCION = 'Otra' WHERE ID = 0"));
        cat.refresh();
        m_datos->cargaCategorias();
        QCOMPARE(cat.recNo(), 3);
        QCOMPARE(m_datos->categorias()[0].name, QStringLiteral("Otra"));
    }

    void failureReportTitles_data()
    {
        // engineCode and sqlCode build the error. title is a text id, empty for no title.
        // shownCode is what precedes the engine message. The two conflict codes share one title
        // and one shown code. Any code not listed shows its own number. A zero code shows the bare
        // message.
        QTest::addColumn<long>("engineCode");
        QTest::addColumn<int>("sqlCode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shownCode");
        QTest::newRow("lock conflict") << long(isc_lock_conflict) << -901 << "3013"
                                       << "10241";
        QTest::newRow("update conflict") << long(isc_update_conflict) << -913 << "3013"
                                         << "10241";
        QTest::newRow("duplicate key") << long(isc_unique_key_violation) << -803 << "97"
                                       << "9729";
        QTest::newRow("changed by another user") << 10259L << 0 << "98"
                                                 << "10259";
        QTest::newRow("anything else") << long(isc_foreign_key) << -530 << "96" << QString::number(isc_foreign_key);
        QTest::newRow("no code: message alone") << 0L << 0 << ""
                                                << "";
    }

    void failureReportTitles()
    {
        QFETCH(long, engineCode);
        QFETCH(int, sqlCode);
        QFETCH(QString, title);
        QFETCH(QString, shownCode);
        QVERIFY(create());
        // The action starts at Fail so that the change to Abort is visible.
        Dataset::ErrorAction action = Dataset::ErrorAction::Fail;
        TDatos::error(m_datos->ZCli, fb::DbError(QStringLiteral("mensaje del motor"), engineCode, sqlCode), action);
        QCOMPARE(action, Dataset::ErrorAction::Abort);
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].kind, MessageKind::Error);
        // The expected title is empty when no title id is given, otherwise the text with that id.
        QCOMPARE(m_log->said[0].title, title.isEmpty() ? title : txt(title.toInt()));
        // The shown code and the engine message are joined by a carriage return.
        QCOMPARE(m_log->said[0].text, shownCode.isEmpty() ? QStringLiteral("mensaje del motor")
                                                          : shownCode + QStringLiteral("\rmensaje del motor"));
    }

    void deleteConfirmation_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no: the row stays") << int(QMessageBox::No) << false;
        QTest::newRow("yes: it goes") << int(QMessageBox::Yes) << true;
    }

    void deleteConfirmation()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        // Row 900 is inserted before create, so ZFPago has it when it opens.
        fb::execute(m_db->connection(),
                    QStringLiteral("INSERT INTO FPAGO (ID, DESCRIPCION, DIAS, RECIBO) VALUES (900, 'Temporal', 0, 0)"));
        QVERIFY(create());
        Dataset &fp = m_datos->ZFPago;
        QVERIFY(fp.locate(QStringLiteral("ID"), 900));
        m_log->answers = {answer};
        if (deleted) {
            fp.remove();
        } else {
            // Answering No makes remove throw Abort and leaves the cursor on row 900.
            QVERIFY_THROWS_EXCEPTION(Abort, fp.remove());
            QCOMPARE(fp.field(QStringLiteral("ID")).asInteger(), 900);
        }
        // Either answer asks exactly once, with a confirmation.
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].kind, MessageKind::Confirm);
        QCOMPARE(m_log->said[0].text, txt(31));
        const int rows = value(m_db->connection(), QStringLiteral("SELECT COUNT(*) FROM FPAGO WHERE ID = 900")).toInt();
        QCOMPARE(rows, deleted ? 0 : 1);
    }

    // ZDBStorage holds the current user's rows; a new row is stamped with the user and an ID
    // from the FORMS counter. The store the dialogs use reads the same rows.
    void windowSettingsStore()
    {
        fb::Connection &c = m_db->connection();
        // A row of user 99 with ID −1. ZDBStorage, being limited to the current user, must never
        // show it.
        fb::execute(c, QStringLiteral("INSERT INTO FORMS (ID, USUARIO, SECCION, CLAVE, VALOR) VALUES "
                                      "(-1, 99, 'FOtro\\', 'Width', '10')"));
        QVERIFY(create());
        TDatos &d = *m_datos;
        Dataset &store = d.ZDBStorage;
        // GEN_ID with a step of 0 reads the generator without moving it, so the posted row must
        // receive before + 1.
        const int before = value(c, QStringLiteral("SELECT GEN_ID(ID_FORMS, 0) FROM RDB$DATABASE")).toInt();
        store.append();
        store.field(QStringLiteral("SECCION")).setValue(QStringLiteral("FClientes\\"));
        store.field(QStringLiteral("CLAVE")).setValue(QStringLiteral("Visible"));
        store.field(QStringLiteral("VALOR")).setValue(QStringLiteral("Y"));
        store.post();
        // Posting stamps the new row with the next FORMS ID and the current user; the test sets
        // neither.
        QCOMPARE(store.field(QStringLiteral("ID")).asInteger(), before + 1);
        QCOMPARE(store.field(QStringLiteral("USUARIO")).asInteger(), d.currentUserId());

        // Reopening rereads from the database, so the row found was actually stored.
        store.close();
        store.open();
        QVERIFY(!store.locate(QStringLiteral("ID"), -1)); // another user's row
        QVERIFY(store.locate(QStringLiteral("ID"), before + 1));

        // A FormsStore for the current user reads the same rows that ZDBStorage wrote.
        FormsStore forms(d.db(), d.currentUserId());
        QCOMPARE(forms.readBool(QStringLiteral("FClientes\\"), QStringLiteral("Visible"), false), true);
        forms.writeString(QStringLiteral("FClientes\\"), QStringLiteral("Oculto"), QStringLiteral("no"));
        // "Y" reads as true and "no" as false, while "quizá" gives back the default.
        QCOMPARE(forms.readBool(QStringLiteral("FClientes\\"), QStringLiteral("Oculto"), true), false);
        forms.writeString(QStringLiteral("FClientes\\"), QStringLiteral("Raro"), QStringLiteral("quizá"));
        QCOMPARE(forms.readBool(QStringLiteral("FClientes\\"), QStringLiteral("Raro"), true), true);
        QCOMPARE(forms.readInt(QStringLiteral("FOtro\\"), QStringLiteral("Width"), -1), -1);
    }

    void accessLogCutsItsTexts()
    {
        QVERIFY(create());
        // The first argument becomes the row's ID. The operation text is cut to its first 15
        // characters, "Una operación m".
        grabaLOPD(7, QStringLiteral("Una operación muy larga"), QStringLiteral("destino"), QStringLiteral("d"));
        fb::Statement st(m_db->connection(), QStringLiteral("SELECT ID, OPERACION, USR FROM LOPD WHERE ID = 7"));
        st.execute();
        QVERIFY(st.fetch());
        QCOMPARE(st.value(1).toString(), QStringLiteral("Una operación m"));
        // USR is filled with the current user, and ID 7 holds exactly one row.
        QCOMPARE(st.value(2).toInt(), m_datos->currentUserId());
        QVERIFY(!st.fetch());
    }

private:
    bool create()
    {
        // The old module is released before the new one connects to the same database.
        m_datos.reset();
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        return m_datos->crea();
    }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstDataModule)
#include "tst_datamodule.moc"
