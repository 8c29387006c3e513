// The column catalogue delivered with a new database: every catalogued column, grid view and value
// list must exist in the schema, the filter settings must be reachable by the list windows, every
// list window needs its default filter, and a user's column set must come back through VGRIDS.
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QHash>
#include <QSet>
#include <QtTest>
#include <algorithm>

namespace {

using Rows = QList<QVariantList>;

Rows select(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    fb::Statement st(c, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params[i]);
    st.execute();
    Rows out;
    while (st.fetch()) {
        QVariantList row;
        for (int i = 0; i < st.columnCount(); ++i)
            row.append(st.value(i));
        out.append(row);
    }
    return out;
}

// Catalogue keys of the data module that name no database object, and the object each describes.
const QHash<QString, QString> &keyObjects()
{
    static const QHash<QString, QString> map{{"VBUSCA_CLIENTES", "CLIENTES"},
                                             {"VBUSCA_PROVEEDORES", "PROVEEDORES"},
                                             {"VSEGUIMIENTO_CLIENTE", "VSEG_FICHA"},
                                             {"VCOMPRAS", "VGASTOS"},
                                             {"PAIS", "PAISES"}};
    return map;
}

QString objectOf(const QString &key)
{
    return keyObjects().value(key, key);
}

struct DbColumn
{
    int type = 0;    // RDB$FIELD_TYPE
    int subType = 0; // for blobs: 1 text
    int position = 0;
};

// relation -> column -> definition, for every user table and view.
QHash<QString, QHash<QString, DbColumn>> schemaColumns(fb::Connection &c)
{
    QHash<QString, QHash<QString, DbColumn>> out;
    const Rows rows = select(c, QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
        "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), RF.RDB$FIELD_POSITION "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0"));
    for (const QVariantList &r : rows)
        out[r[0].toString()][r[1].toString()] = {r[2].toInt(), r[3].toInt(), r[4].toInt()};
    return out;
}

// The catalogue type codes a column of that engine type may carry.
QList<int> allowedTipos(const DbColumn &col)
{
    switch (col.type) {
    case 7: return {3, 4};   // SMALLINT: a flag or a small number (month, year)
    case 8:
    case 16: return {4};     // INTEGER, BIGINT (counts)
    case 10:
    case 27: return {8};     // FLOAT, DOUBLE PRECISION
    case 14:
    case 37: return {9};     // CHAR, VARCHAR
    case 12: return {12};    // DATE
    case 35: return {14};    // TIMESTAMP
    case 261: return {col.subType == 1 ? 15 : 17};
    default: return {};
    }
}

} // namespace

class TstCatalog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        m_schema = schemaColumns(m_db.connection());
        QVERIFY(!m_schema.isEmpty());
    }

    // Each catalogue row names a real column of the object its key reads, with a type code that
    // gives that column the right filter controls; money is only ever a decimal column.
    void columnsMatchTheSchema()
    {
        const Rows rows = select(m_db.connection(), QStringLiteral(
            "SELECT C.ID, C.TABLA, C.CAMPO, C.TIPO, C.MONEDA, T.NOMBRE "
            "FROM CAMPOS C LEFT JOIN TABLAS T ON T.ID = C.IDTABLA ORDER BY C.ID"));
        QVERIFY(rows.size() > 500);
        QStringList faults;
        for (const QVariantList &r : rows) {
            const QString table = r[1].toString(), field = r[2].toString();
            const QString where = QStringLiteral("%1 %2.%3").arg(r[0].toInt()).arg(table, field);
            if (r[5].toString() != table)
                faults << where + QStringLiteral(": IDTABLA names ") + r[5].toString();
            const QString object = objectOf(table);
            if (!m_schema.value(object).contains(field)) {
                faults << where + QStringLiteral(": no such column in ") + object;
                continue;
            }
            const DbColumn col = m_schema[object][field];
            if (!allowedTipos(col).contains(r[3].toInt()))
                faults << where + QStringLiteral(": TIPO %1 for engine type %2").arg(r[3].toInt()).arg(col.type);
            if (r[4].toInt() == 1 && r[3].toInt() != 8)
                faults << where + QStringLiteral(": money on a non-decimal column");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Every catalogued name reads an existing object and has columns.
    void everyCatalogueKeyHasColumns()
    {
        const Rows rows = select(m_db.connection(), QStringLiteral(
            "SELECT T.NOMBRE, (SELECT COUNT(*) FROM CAMPOS C WHERE C.IDTABLA = T.ID) FROM TABLAS T"));
        QStringList faults;
        for (const QVariantList &r : rows) {
            if (!m_schema.contains(objectOf(r[0].toString())))
                faults << r[0].toString() + QStringLiteral(": no database object");
            if (r[1].toInt() == 0)
                faults << r[0].toString() + QStringLiteral(": no columns");
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A grid lists SELECT * FROM VISTA with the shown catalogue columns of its table: the view must
    // exist and deliver them. A list window quotes the keys of selected rows (its view's first
    // column) exactly when TIPO_CLAVE is "A", so that must match the column's type.
    void gridsShowColumnsOfTheirView()
    {
        fb::Connection &c = m_db.connection();
        const Rows grids = select(c, QStringLiteral(
            "SELECT G.ID, G.FORMULARIO, G.GRID, G.VISTA, G.IDTABLA, COALESCE(G.TIPO_CLAVE, ''), "
            "(SELECT COUNT(*) FROM TABLAS T WHERE T.ID = G.IDTABLA), G.GRUPO_INFORMES FROM GRIDS G ORDER BY G.ID"));
        QVERIFY(grids.size() >= 30);
        QStringList faults;
        for (const QVariantList &g : grids) {
            const QString name = g[1].toString() + QLatin1Char('.') + g[2].toString();
            const QString view = g[3].toString();
            if (g[6].toInt() != 1) {
                faults << name + QStringLiteral(": IDTABLA %1 is not catalogued").arg(g[4].toInt());
                continue;
            }
            if (!m_schema.contains(view)) {
                faults << name + QStringLiteral(": no view ") + view;
                continue;
            }
            const Rows shown = select(c, QStringLiteral("SELECT CAMPO FROM CAMPOS WHERE IDTABLA = ? AND VISIBLE = 1"),
                                      {g[4]});
            if (shown.isEmpty())
                faults << name + QStringLiteral(": no shown columns");
            for (const QVariantList &s : shown) {
                if (!m_schema[view].contains(s[0].toString()))
                    faults << name + QStringLiteral(": ") + view + QStringLiteral(" has no ") + s[0].toString();
            }
            if (g[7].isNull())
                continue;
            const auto &cols = m_schema[view];
            auto first = std::min_element(cols.cbegin(), cols.cend(), [](const DbColumn &a, const DbColumn &b) {
                return a.position < b.position;
            });
            const bool textKey = first->type == 37 || first->type == 14;
            if (textKey != (g[5].toString() == QLatin1String("A")))
                faults << name + QStringLiteral(": TIPO_CLAVE '%1' for key %2").arg(g[5].toString(), first.key());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void windowsOfTheProgramAreCatalogued_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("reportGroup"); // 0: none
        QTest::addColumn<QString>("key");     // catalogue key of the grid's columns

        const QString ui = QStringLiteral("smDBGridUI");
        auto row = [&](const char *form, const QString &grid, const char *view, int group, const char *key) {
            QTest::addRow("%s.%s", form, qPrintable(grid)) << form << grid << view << group << key;
        };
        row("FBscClientes", ui, "VCLIENTES", 100, "VCLIENTES");
        row("FBscProveedores", ui, "VPROVEEDORES", 200, "VPROVEEDORES");
        row("FBscOtros", ui, "VOTROS", 300, "VOTROS");
        row("FBscProductos", ui, "VARTICULOS", 400, "VARTICULOS");
        row("FBscPresupuestoV", ui, "VPRESUPUESTOS_VENTAS", 500, "VPRESUPUESTOS_VENTAS");
        row("FBscFacturasV", ui, "VFACTURAS_VENTAS", 550, "VFACTURAS_VENTAS");
        row("FBscGastos", ui, "VGASTOS", 600, "VGASTOS");
        row("FBscIncidencias", ui, "VSEGUIMIENTO", 900, "VSEGUIMIENTO");
        row("FBuscarCliente", ui, "CLIENTES", 0, "CLIENTES");
        row("FBuscarProveedor", ui, "PROVEEDORES", 0, "PROVEEDORES");
        row("FBuscarArticulo", ui, "VBUSCA_ARTICULO", 0, "VBUSCA_ARTICULO");
        row("FBuscarFacPend", ui, "VFACTURAS_REMESA", 0, "VFACTURAS_REMESA");
        row("FBuscarFactura", ui, "VBUSCA_FACTURA", 0, "VBUSCA_FACTURA");
        row("FBuscarDoc", ui, "VDOC", 0, "VDOC");
        row("FBuscarDocRem", ui, "VDOC", 0, "VDOC");
        row("FBuscarDocFic", ui, "VDOC", 0, "VDOC");
        row("FSector", ui, "SECTOR", 0, "SECTOR");
        row("FFormaPago", ui, "FPAGO", 0, "FPAGO");
        row("FFamilia", ui, "FAMILIA", 0, "FAMILIA");
        row("FProvincias", ui, "PROVINCIAS", 0, "PROVINCIAS");
        row("FGrupo", ui, "GRUPO", 0, "GRUPO");
        row("FTipoGasto", ui, "TIPO_GASTO", 0, "TIPO_GASTO");
        row("FTipoIncidencia", ui, "TIPO_INCIDENCIA", 0, "TIPO_INCIDENCIA");
        row("FAgente", ui, "AGENTES", 0, "AGENTES");
        row("FCuentas", ui, "CUENTAS", 0, "CUENTAS");
        row("FCat", ui, "CATEGORIAS", 0, "CATEGORIAS");
        row("FClientes", "smDBGridCom", "ENVIOS_DETALLE", 0, "ENVIOS_DETALLE");
        row("FClientes", "smDBGridSeg", "VSEG_FICHA", 0, "VSEGUIMIENTO_CLIENTE");
        row("FClientes", "smDBGridVentas", "VVENTAS", 0, "VVENTAS");
        row("FProveedores", "smDBGridCom", "ENVIOS_DETALLE", 0, "ENVIOS_DETALLE");
        row("FProveedores", "smDBGridCompras", "VGASTOS", 0, "VCOMPRAS");
        row("FOtros", "smDBGridCom", "ENVIOS_DETALLE", 0, "ENVIOS_DETALLE");
        row("FOtros", "smDBGridSeg", "VSEG_FICHA", 0, "VSEGUIMIENTO_CLIENTE");
        row("FBscRemesa", ui, "VREMESA", 0, "VREMESA");
    }

    void windowsOfTheProgramAreCatalogued()
    {
        QFETCH(QString, form);
        QFETCH(QString, grid);
        QFETCH(QString, view);
        QFETCH(int, reportGroup);
        QFETCH(QString, key);
        fb::Connection &c = m_db.connection();
        const Rows rows = select(c, QStringLiteral(
            "SELECT G.VISTA, COALESCE(G.GRUPO_INFORMES, 0), T.NOMBRE, G.TITULO, "
            "(SELECT COUNT(*) FROM INFORMES I WHERE I.GRUPO = G.GRUPO_INFORMES) "
            "FROM GRIDS G LEFT JOIN TABLAS T ON T.ID = G.IDTABLA WHERE G.FORMULARIO = ? AND G.GRID = ?"),
            {form, grid});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), view);
        QCOMPARE(rows[0][1].toInt(), reportGroup);
        QCOMPARE(rows[0][2].toString(), key);
        QVERIFY2(!rows[0][3].toString().isEmpty(), "window caption missing");
        if (reportGroup != 0)
            QVERIFY2(rows[0][4].toInt() > 0, "no report of the window's group");
    }

    // The list window builds filter rows and extended searches only from the user's columns, which
    // exist only for shown catalogue columns; an extended search needs its filter row.
    void filterSettingsAreReachable()
    {
        const Rows rows = select(m_db.connection(), QStringLiteral(
            "SELECT TABLA, CAMPO, VISIBLE, VISIBLE_BUSQUEDA, POS, BUSQUEDA_RAPIDA FROM CAMPOS "
            "WHERE VISIBLE_BUSQUEDA = 1 OR BUSQUEDA_RAPIDA = 1 ORDER BY TABLA, POS"));
        QVERIFY(rows.size() > 50);
        QStringList faults;
        QSet<QString> positions;
        for (const QVariantList &r : rows) {
            const QString where = r[0].toString() + QLatin1Char('.') + r[1].toString();
            if (r[2].toInt() != 1)
                faults << where + QStringLiteral(": searchable but never in a grid");
            if (r[5].toInt() == 1 && r[3].toInt() != 1)
                faults << where + QStringLiteral(": extended search without a filter row");
            if (r[3].toInt() == 1) {
                const QString pos = r[0].toString() + QLatin1Char('#') + r[4].toString();
                if (r[4].isNull() || positions.contains(pos))
                    faults << where + QStringLiteral(": filter position missing or repeated");
                positions.insert(pos);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A value list is read with SELECT * FROM LISTA ORDER BY ORDEN; a wrong name would fail when the
    // list window opens.
    void valueListsCanBeRead()
    {
        fb::Connection &c = m_db.connection();
        const Rows lists = select(c, QStringLiteral(
            "SELECT DISTINCT LISTA, COALESCE(NULLIF(ORDEN, ''), 'DESCRIPCION') FROM CAMPOS WHERE LISTA <> ''"));
        QVERIFY(lists.size() >= 5);
        for (const QVariantList &l : lists) {
            const QString column = l[1].toString();
            fb::Statement st(c, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(l[0].toString(), column));
            st.execute();
            QVERIFY2(st.columnIndex(column) >= 0, qPrintable(l[0].toString() + QLatin1Char('.') + column));
            st.close();
        }
    }

    // Saving a party, product or expense without these fails; their labels show the required mark.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        for (const char *t : {"CLIENTES", "PROVEEDORES"}) {
            QTest::addRow("%s.NOMBRE", t) << t << "NOMBRE";
            QTest::addRow("%s.PAIS", t) << t << "PAIS";
        }
        QTest::newRow("OTROS.NOMBRE") << "OTROS" << "NOMBRE";
        QTest::newRow("GASTOS.REFERENCIA") << "GASTOS" << "REFERENCIA";
        for (const char *f : {"ARTICULO", "DESCRIPCION"})
            QTest::addRow("ARTICULOS.%s", f) << "ARTICULOS" << f;
    }

    void requiredFields()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        const QVariant required = fb::queryValue(
            m_db.connection(), QStringLiteral("SELECT REQUERIDO FROM CAMPOS WHERE TABLA = ? AND CAMPO = ?"), {table, field});
        QCOMPARE(required.toInt(), 1);
    }

    // The list window loads its filter state from the first FILTRO row of its grid, and saving
    // writes into that row: each list grid needs exactly one default row.
    void listGridsHaveOneDefaultFilter()
    {
        const Rows rows = select(m_db.connection(), QStringLiteral(
            "SELECT G.FORMULARIO, (SELECT COUNT(*) FROM FILTRO F WHERE F.GRID = G.ID AND F.POR_DEFECTO = 1) "
            "FROM GRIDS G WHERE G.GRUPO_INFORMES IS NOT NULL"));
        QCOMPARE(rows.size(), 8);
        for (const QVariantList &r : rows)
            QVERIFY2(r[1].toInt() == 1, qPrintable(r[0].toString()));
        QCOMPARE(fb::queryValue(m_db.connection(),
                                QStringLiteral("SELECT COUNT(*) FROM FILTRO F WHERE NOT EXISTS "
                                               "(SELECT 1 FROM GRIDS G WHERE G.ID = F.GRID)")).toInt(),
                 0);
    }

    // A new user column set (the shown catalogue columns of each table, as the program creates it)
    // comes back through VGRIDS for every grid of that table and only for those; after a save, a
    // hidden column sorts first.
    void userColumnSetComesBackThroughVgrids()
    {
        fb::Connection &c = m_db.connection();
        const int user = 1;
        fb::execute(c, QStringLiteral("DELETE FROM USR_COLUMNS WHERE USUARIO = ?"), {user});
        fb::execute(c, QStringLiteral("INSERT INTO USR_COLUMNS (ID, USUARIO, POSICION, ANCHO, VISIBLE) "
                                      "SELECT ID, ?, 0, ANCHO, 1 FROM CAMPOS WHERE VISIBLE = 1"),
                    {user});
        const Rows grids = select(c, QStringLiteral(
            "SELECT G.ID, G.FORMULARIO || '.' || G.GRID, G.IDTABLA, "
            "(SELECT COUNT(*) FROM CAMPOS C WHERE C.IDTABLA = G.IDTABLA AND C.VISIBLE = 1) FROM GRIDS G"));
        for (const QVariantList &g : grids) {
            const Rows cols = select(c, QStringLiteral(
                "SELECT IDCAMPO, IDTABLA, VISIBLE_GLOBAL, ANCHO FROM VGRIDS WHERE GRID = ? AND USUARIO = ? "
                "ORDER BY VISIBLE, POSICION"), {g[0], user});
            QVERIFY2(cols.size() == g[3].toInt(), qPrintable(g[1].toString()));
            for (const QVariantList &col : cols) {
                QCOMPARE(col[1].toInt(), g[2].toInt());
                QCOMPARE(col[2].toInt(), 1);
                QVERIFY(col[3].toInt() > 0);
            }
        }

        // Saved layout of the invoice list: columns in reverse order, the second one hidden.
        const QVariant grid = fb::queryValue(c, QStringLiteral("SELECT ID FROM GRIDS WHERE FORMULARIO = 'FBscFacturasV'"));
        const Rows before = select(c, QStringLiteral("SELECT IDCAMPO FROM VGRIDS WHERE GRID = ? AND USUARIO = ?"),
                                   {grid, user});
        QVERIFY(before.size() > 3);
        const int n = before.size();
        for (int i = 0; i < n; ++i)
            fb::execute(c, QStringLiteral("UPDATE USR_COLUMNS SET POSICION = ?, VISIBLE = ? WHERE ID = ? AND USUARIO = ?"),
                        {n - i, i == 1 ? 0 : 1, before[i][0], user});
        const Rows after = select(c, QStringLiteral("SELECT IDCAMPO, VISIBLE FROM VGRIDS WHERE GRID = ? AND USUARIO = ? "
                                                    "ORDER BY VISIBLE, POSICION"),
                                  {grid, user});
        QCOMPARE(after.size(), n);
        QCOMPARE(after[0][0], before[1][0]);
        QCOMPARE(after[0][1].toInt(), 0);
        QCOMPARE(after[1][0], before[n - 1][0]);
        QCOMPARE(after[n - 1][0], before[0][0]);
        QCOMPARE(select(c, QStringLiteral("SELECT IDCAMPO FROM VGRIDS WHERE GRID = ? AND USUARIO = ?"), {grid, user + 1})
                     .size(),
                 0);
    }

private:
    TestDb m_db;
    QHash<QString, QHash<QString, DbColumn>> m_schema;
};

QTEST_GUILESS_MAIN(TstCatalog)
#include "tst_catalog.moc"
