// The structure and initial rows of a newly created company database, checked against a list
// of the columns the program reads (tests/data/expected_schema.txt) kept apart from the DDL.
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

namespace {

// Engine type codes of RDB$FIELDS.RDB$FIELD_TYPE.
enum : int {
    // kindOf maps only these codes; any other code falls to its default branch and becomes "engine
    // type N", which matches no kind in the expectation file and so always shows up as a mismatch.
    kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16,
    kBoolean = 23, kDouble = 27, kTimestamp = 35, kVarchar = 37, kBlob = 261
};
// Compared with the character set id of every text column of a table in tableTextIsWin1252;
// columns of views are not checked.
constexpr int kWin1252 = 53;

// One accepted line of the expectation file: relation, column, kind and, for text, the width; line
// keeps the file line it came from.
struct Expected
{
    QString relation;
    QString column;
    QString type;
    int width = -1; // -1: any width (or not a text column)
    int line = 0;
};

// What loadActual reads for one column of a user table or view, stored in m_actual under relation
// and then column.
struct Actual
{
    QString type; // the names of the expectation file, or a description of what else it is
    int width = 0;
    // Read for every column but only tested for text columns of tables.
    int charset = 0;
    // The column's place in its relation, used only to check the listed order.
    int position = 0;
    // True when the relation has view BLR; tableColumnsInListedOrder also uses true as the default
    // for a missing column so it is skipped there.
    bool isView = false;
};

// What the program sees of a column: its kind and, for text, the width in characters.
QString kindOf(int fieldType, int subType, int scale)
{
    // Whole-number types with a negative scale are fixed-point decimals: type 8 with scale -2
    // gives "numeric". The expectation file has no "numeric", "bigint", "time" or "boolean" kind,
    // so such columns can only match after the view special case below.
    switch (fieldType) {
    case kSmallint:
        return scale < 0 ? QStringLiteral("numeric") : QStringLiteral("small");
    case kInteger:
        return scale < 0 ? QStringLiteral("numeric") : QStringLiteral("integer");
    case kBigint:
        return scale < 0 ? QStringLiteral("numeric") : QStringLiteral("bigint");
    case kFloat:
    case kDouble:
        return QStringLiteral("real");
    case kDate:
        return QStringLiteral("date");
    case kTime:
        return QStringLiteral("time");
    case kTimestamp:
        return QStringLiteral("datetime");
    case kChar:
    case kVarchar:
        return QStringLiteral("text");
    case kBoolean:
        return QStringLiteral("boolean");
    case kBlob:
        // Sub-type 1 is text memo and 0 is binary; any other sub-type is spelled out, e.g. 2 gives
        // "blob sub_type 2".
        return subType == 1 ? QStringLiteral("memo") : subType == 0 ? QStringLiteral("blob")
                                                                  : QStringLiteral("blob sub_type %1").arg(subType);
    default:
        return QStringLiteral("engine type %1").arg(fieldType);
    }
}

// Formats a kind for failure messages: text with width 40 prints "text(40)", an any-width
// expectation (-1) prints "text(*)", and other kinds print unchanged.
QString describe(const QString &type, int width)
{
    return type == QLatin1String("text") ? QStringLiteral("text(%1)").arg(width < 0 ? QStringLiteral("*") : QString::number(width))
                                         : type;
}

} // namespace

class TstSchema : public QObject
{
    Q_OBJECT

private slots:
    // Reading the database depends on a valid expectation list, so a failed load stops here; a
    // failure in initTestCase skips every test function.
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        // A failing QVERIFY inside loadExpected only returns from that helper, hence the explicit
        // failure check before going on.
        loadExpected();
        if (QTest::currentTestFailed())
            return;
        loadActual();
    }

    // Gathers every mismatch instead of stopping at the first, then fails once with the count and
    // the whole list.
    void everyColumnHasItsTypeAndWidth()
    {
        QStringList problems;
        QSet<QString> missingRelations;
        // A relation missing from the database is reported once, not once per expected column.
        for (const Expected &e : std::as_const(m_expected)) {
            const auto rel = m_actual.constFind(e.relation);
            if (rel == m_actual.constEnd()) {
                if (!missingRelations.contains(e.relation))
                    problems << QStringLiteral("%1: relation missing").arg(e.relation);
                missingRelations.insert(e.relation);
                continue;
            }
            const auto col = rel->constFind(e.column);
            if (col == rel->constEnd()) {
                problems << QStringLiteral("%1.%2: column missing (want %3)").arg(e.relation, e.column, describe(e.type, e.width));
                continue;
            }
            // have may be relaxed below, but the message still prints col->type, the kind the
            // database actually holds.
            QString have = col->type;
            // COUNT() in a view is 64-bit; the program reads it as a plain integer.
            if (have == QLatin1String("bigint") && col->isView && e.type == QLatin1String("integer"))
                have = e.type;
            // Width counts only for text with a fixed expected width: expected text 40 against
            // actual 50 reports "is text(50), want text(40)"; an expected "*" accepts any width.
            const bool widthOk = e.type != QLatin1String("text") || e.width < 0 || col->width == e.width;
            if (have != e.type || !widthOk)
                problems << QStringLiteral("%1.%2: is %3, want %4")
                                .arg(e.relation, e.column, describe(col->type, col->width), describe(e.type, e.width));
        }
        if (!problems.isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 schema problem(s):\n  ").arg(problems.size()) + problems.join(QStringLiteral("\n  "))));
    }

    // "SELECT *" of a table gives the listed columns in the listed order (others may sit between).
    void tableColumnsInListedOrder()
    {
        // Relies on the expectation lines of a relation being consecutive; the position trail
        // restarts whenever the relation changes in file order.
        QStringList problems;
        QString relation;
        QString previous;
        int lastPosition = -1;
        for (const Expected &e : std::as_const(m_expected)) {
            if (e.relation != relation) {
                relation = e.relation;
                previous.clear();
                lastPosition = -1;
            }
            // A missing relation or column yields an Actual with isView true and position -1, so
            // it is skipped here rather than reported twice.
            const Actual a = m_actual.value(e.relation).value(e.column, Actual{QString(), 0, 0, -1, true});
            if (a.isView)
                continue; // views and missing columns are reported elsewhere
            // Only a strictly lower position is flagged: columns listed A then B, where A sits at
            // 5 and B at 2, report "B comes before A"; unlisted columns between them are allowed.
            if (a.position < lastPosition)
                problems << QStringLiteral("%1.%2 comes before %3").arg(e.relation, e.column, previous);
            lastPosition = a.position;
            previous = e.column;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral(", "))));
    }

    // Text is stored single-byte Western European whatever the client's character set.
    void tableTextIsWin1252()
    {
        QStringList wrong;
        // Walks every column read from the database, not only the listed ones.
        for (auto rel = m_actual.constBegin(); rel != m_actual.constEnd(); ++rel) {
            for (auto col = rel->constBegin(); col != rel->constEnd(); ++col) {
                if (!col->isView && col->type == QLatin1String("text") && col->charset != kWin1252)
                    wrong << QStringLiteral("%1.%2 (character set %3)").arg(rel.key(), col.key()).arg(col->charset);
            }
        }
        // QHash iteration order is unspecified; sorting keeps the failure message stable between
        // runs.
        wrong.sort();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    // Parameters are sorted by type and then number, so every value that maps to "in" (type 0)
    // comes before the outputs. The list must be exactly one text input NOMBRE and one integer
    // output AVALUE.
    void newIdParameters()
    {
        fb::Statement st(m_db.connection(), QStringLiteral(
            "SELECT TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_SCALE "
            "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
            "WHERE P.RDB$PROCEDURE_NAME = 'NEW_ID' ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER"));
        st.execute();
        QStringList params;
        while (st.fetch())
            params << QStringLiteral("%1 %2 %3")
                          .arg(st.value(1).toInt() == 0 ? QStringLiteral("in") : QStringLiteral("out"), st.value(0).toString(),
                               kindOf(st.value(2).toInt(), st.value(3).toInt(), st.value(4).toInt()));
        QCOMPARE(params, QStringList({"in NOMBRE text", "out AVALUE integer"}));
    }

    // Every counter the program asks for exists and hands out numbers past the rows already
    // stored with explicit identifiers (the initial rows).
    void newIdServesEveryCounter_data()
    {
        // Each row pairs a counter name with a query for the highest number already stored under
        // that counter.
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("highestStored");
        const QStringList byTable = {"AGENDA", "AGENTES", "CAMPOS", "CARPETAS", "CUENTAS", "DOCUMENTOS", "ENVIOS",
                                     "ENVIOS_DETALLE", "FAMILIA", "FORMS", "FPAGO", "GRIDS", "GRUPO", "LIN_VEN",
                                     "PLANTILLA", "PROVINCIAS", "REMESA", "SECTOR", "SEGUIMIENTO", "TABLAS",
                                     "TIPO_GASTO", "TIPO_INCIDENCIA", "VENTAS", "RECURSOS", "TAREAS", "CONTACTOS",
                                     "MANDATOS", "DEVOLUCIONES"};
        for (const QString &t : byTable)
            QTest::newRow(qPrintable(t)) << t << QStringLiteral("SELECT MAX(ID) FROM %1").arg(t);
        // CONTADOR is shared by three tables, so its highest stored value is the maximum over the
        // union of their ids.
        QTest::newRow("CONTADOR") << "CONTADOR"
                                  << "SELECT MAX(ID) FROM (SELECT ID FROM CLIENTES UNION ALL SELECT ID FROM PROVEEDORES "
                                     "UNION ALL SELECT ID FROM OTROS)";
        // These counters are checked against the numeric value of the CODIGO column, not against
        // ID.
        QTest::newRow("CLIENTES") << "CLIENTES" << "SELECT MAX(CAST(CODIGO AS INTEGER)) FROM CLIENTES";
        QTest::newRow("PROVEEDORES") << "PROVEEDORES" << "SELECT MAX(CAST(CODIGO AS INTEGER)) FROM PROVEEDORES";
        // This counter is named after a view, but its numbers are compared with the ids in GASTOS.
        QTest::newRow("VVEN_GAS") << "VVEN_GAS" << "SELECT MAX(ID) FROM GASTOS";
    }

    // Calls the procedure twice in a row: with 12 stored, first 13 and second 14 pass, while a
    // first value of 12 fails as a reuse.
    void newIdServesEveryCounter()
    {
        QFETCH(QString, counter);
        QFETCH(QString, highestStored);
        fb::Connection &c = m_db.connection();
        const int highest = fb::queryValue(c, highestStored).toInt();
        const int first = fb::queryValue(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID(?)"), {counter}).toInt();
        const int second = fb::queryValue(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID(?)"), {counter}).toInt();
        QVERIFY2(first > highest, qPrintable(QStringLiteral("first %1, highest stored %2").arg(first).arg(highest)));
        QVERIFY(second > first);
    }

    void linkColumnIsIndexed_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("column");
        const char *links[][2] = {{"VENTAS", "ORIGEN"},      {"VENTAS", "FECHA"},       {"VENTAS", "REMESA"},
                                  {"LIN_VEN", "ORIGEN"},     {"GASTOS", "ORIGEN"},      {"GASTOS", "FECHA"},
                                  {"SEGUIMIENTO", "ORIGEN"}, {"DOCUMENTOS", "ORIGEN"},  {"DOCUMENTOS", "ID_FICHA"},
                                  {"CAMPOS", "IDTABLA"},     {"ENVIOS_DETALLE", "ORIGEN"}, {"OTROS", "ID_CLIENTE"},
                                  {"OTROS", "ID_PROVEEDOR"}, {"AGENDA", "RECURSOID"},
                                  {"MANDATOS", "CLIENTE"},   {"DEVOLUCIONES", "FACTURA"}};
        for (const auto &l : links)
            QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(l[0], l[1]))) << l[0] << l[1];
    }

    // An index leading with the column, so lookups of a record's children need no full scan.
    void linkColumnIsIndexed()
    {
        // Counts active indexes on the relation whose first segment (position 0) is the column; a
        // null inactive flag counts as active. An index that has the column only in a later
        // position does not count.
        QFETCH(QString, relation);
        QFETCH(QString, column);
        const int n = fb::queryValue(m_db.connection(), QStringLiteral(
            "SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
            "WHERE I.RDB$RELATION_NAME = ? AND S.RDB$FIELD_NAME = ? AND S.RDB$FIELD_POSITION = 0 "
            "AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0"), {relation, column}).toInt();
        QVERIFY(n > 0);
    }

    // Columns that must reject NULL; each row name is "RELATION.COLUMN".
    void requiredColumnIsNotNull_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("column");
        const char *cols[][2] = {{"EMPRESA", "NOMBRE"}, {"FORMULARIOS", "FORMULARIO"}, {"LOPD", "FECHA"},
                                 {"PAISES", "ID"},      {"PROVINCIAS", "ID"},          {"ARTICULOS", "ARTICULO"},
                                 {"TABLAS", "NOMBRE"},  {"CAMPOS", "TABLA"},           {"CAMPOS", "CAMPO"},
                                 {"CAMPOS", "ID"},      {"CAMPOS", "IDTABLA"},         {"GRIDS", "FORMULARIO"},
                                 {"GRIDS", "GRID"},     {"USR_COLUMNS", "USUARIO"}};
        for (const auto &c : cols)
            QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(c[0], c[1]))) << c[0] << c[1];
    }

    void requiredColumnIsNotNull()
    {
        QFETCH(QString, relation);
        QFETCH(QString, column);
        // The column's own flag is taken first and then its domain's, so NOT NULL declared on
        // either counts; neither gives 0.
        const QVariant flag = fb::queryValue(m_db.connection(), QStringLiteral(
            "SELECT COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS RF "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = ? AND RF.RDB$FIELD_NAME = ?"), {relation, column});
        // An invalid value means the query found no such column.
        QVERIFY2(flag.isValid(), "column missing");
        QCOMPARE(flag.toInt(), 1);
    }

    // Expected key columns in key order; CAMPOS must be TABLA then CAMPO, because the lists are
    // compared in order.
    void primaryKey_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("ARTICULOS") << "ARTICULOS" << QStringList{"ARTICULO"};
        QTest::newRow("PAISES") << "PAISES" << QStringList{"ID"};
        QTest::newRow("CAMPOS") << "CAMPOS" << QStringList{"TABLA", "CAMPO"};
        QTest::newRow("TABLAS") << "TABLAS" << QStringList{"NOMBRE"};
        QTest::newRow("USR_COLUMNS") << "USR_COLUMNS" << QStringList{"ID", "USUARIO"};
        QTest::newRow("VENTAS") << "VENTAS" << QStringList{"ID"};
    }

    void primaryKey()
    {
        QFETCH(QString, relation);
        QFETCH(QStringList, columns);
        // Segments are read in key position order so the list compares with the expected order.
        fb::Statement st(m_db.connection(), QStringLiteral(
            "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
            "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION"));
        st.bind(0, relation);
        st.execute();
        QStringList got;
        while (st.fetch())
            got << st.value(0).toString();
        QCOMPARE(got, columns);
    }

    // The company table must hold exactly one row, with a name, fixed rates and settings, and a
    // country and province that point to the right rows.
    void companyRow()
    {
        fb::Connection &c = m_db.connection();
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(), 1);
        fb::Statement st(c, QStringLiteral("SELECT * FROM EMPRESA"));
        st.execute();
        QVERIFY(st.fetch());
        QVERIFY(!st.value(QStringLiteral("NOMBRE")).toString().trimmed().isEmpty());
        const QList<QPair<const char *, double>> numbers = {
            {"IVA_GENERAL", 21},  {"IVA_REDUCIDO", 10},    {"IVA_SUPERREDUCIDO", 4}, {"RE_GENERAL", 5.2},
            {"RE_REDUCIDO", 1.4}, {"RE_SUPERREDUCIDO", 0.5}, {"IRPF", 15},           {"DIGITOS", 5},
            {"DECIMALES_B", 2},   {"OUTLOOK", 2}};
        QStringList wrong;
        for (const auto &n : numbers) {
            const QVariant v = st.value(QString::fromLatin1(n.first));
            // A NULL counts as wrong. The rest are compared with qFuzzyCompare, so 5.2 read back
            // as a double with rounding noise still matches; none of the expected values is 0.
            if (v.isNull() || !qFuzzyCompare(v.toDouble(), n.second))
                wrong << QStringLiteral("%1 = %2 (want %3)").arg(QLatin1String(n.first), v.toString()).arg(n.second);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        QCOMPARE(st.value(QStringLiteral("RECURSO")).toString(), QStringLiteral("es.xml"));
        QCOMPARE(st.value(QStringLiteral("DIAS")).toString(), QStringLiteral("1111100"));
        // The empty check keeps an absent country from passing by comparing two empty strings.
        const QString spain = fb::queryValue(c, QStringLiteral("SELECT ID FROM PAISES WHERE ISO2 = 'ES'")).toString();
        QVERIFY(!spain.isEmpty());
        QCOMPARE(st.value(QStringLiteral("PAIS")).toString(), spain);
    }

    // Fixed initial rows, each given as a query and the exact ordered list of ids it must return.
    void fixedRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("GRUPO 1 to 5") << "SELECT ID FROM GRUPO WHERE ID BETWEEN 1 AND 5 ORDER BY ID" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("ten CATEGORIAS") << "SELECT ID FROM CATEGORIAS ORDER BY ID" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("GRUPO_ORIGEN") << "SELECT ID FROM GRUPO_ORIGEN ORDER BY ID" << QList<int>{100, 200, 300};
        // Ids are compared as whole ordered lists, so an extra row fails too: eleven CATEGORIAS
        // rows would not equal the ten listed.
        QTest::newRow("root folder") << "SELECT ID FROM CARPETAS WHERE ID = 1" << QList<int>{1};
        // Selects the constant 1 from at most one row, so any number of users above zero passes
        // and an empty table gives an empty list.
        QTest::newRow("a user") << "SELECT FIRST 1 1 FROM USUARIOS" << QList<int>{1};
    }

    void fixedRows()
    {
        QFETCH(QString, sql);
        QFETCH(QList<int>, ids);
        fb::Statement st(m_db.connection(), sql);
        st.execute();
        QList<int> got;
        while (st.fetch())
            got << st.value(0).toInt();
        QCOMPARE(got, ids);
    }

    void countries()
    {
        fb::Statement st(m_db.connection(), QStringLiteral("SELECT ID, ISO2, ISO3, DESCRIPCION FROM PAISES"));
        st.execute();
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        static const QRegularExpression iso2(QStringLiteral("^[A-Z]{2}$"));
        static const QRegularExpression iso3(QStringLiteral("^[A-Z]{3}$"));
        int rows = 0;
        QStringList bad;
        QSet<QString> seenIso2;
        while (st.fetch()) {
            ++rows;
            const QString id = st.value(0).toString(), i2 = st.value(1).toString(), i3 = st.value(2).toString();
            // ID must be all digits and the ISO codes two and three capital letters; a repeated
            // ISO2 is flagged at its second occurrence.
            if (!digits.match(id).hasMatch() || !iso2.match(i2).hasMatch() || !iso3.match(i3).hasMatch()
                || st.value(3).toString().trimmed().isEmpty() || seenIso2.contains(i2))
                bad << QStringLiteral("%1/%2/%3").arg(id, i2, i3);
            seenIso2.insert(i2);
        }
        // The exact number of countries in the initial data.
        QCOMPARE(rows, 249);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral(", "))));
    }

    void spanishProvinces()
    {
        fb::Connection &c = m_db.connection();
        const QString spain = fb::queryValue(c, QStringLiteral("SELECT ID FROM PAISES WHERE ISO2 = 'ES'")).toString();
        // Both counts equal 52 only if no two provinces of that country share a name.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE PAIS = ?"), {spain}).toInt(), 52);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(DISTINCT DESCRIPCION) FROM PROVINCIAS WHERE PAIS = ?"), {spain})
                     .toInt(),
                 52);
        // The company's province is one of them.
        QCOMPARE(fb::queryValue(c, QStringLiteral(
                     "SELECT P.PAIS FROM EMPRESA E JOIN PROVINCIAS P ON P.ID = E.PROVINCIA")).toString(), spain);
    }

    // One row per report, plus the root; row names are "id informe", e.g. "7 fv1", and the root is
    // "1 root".
    void reportCatalogue_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("orden");
        QTest::addColumn<QString>("informe");
        QTest::addColumn<QVariant>("grupo");
        QTest::addColumn<int>("padre");
        QTest::addColumn<int>("icono");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("tabla");
        // Shared by the three invoice reports and compared exactly, including the space before
        // ORDEN.
        const char *invoiceOrder = "SERIE,FECHA,NUMERO, ORDEN";
        // A null pointer gives a null QString, so the test can tell an expected NULL from an
        // expected empty text.
        auto text = [](const char *s) { return s ? QString::fromLatin1(s) : QString(); };
        // Every report except the root expects PADRE 1 and ICONO 3.
        auto row = [&text](int id, const char *nombre, int orden, const char *informe, int grupo, const char *orderBy,
                           const char *tabla) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(id).arg(QLatin1String(informe))))
                << id << text(nombre) << orden << text(informe) << QVariant(grupo) << 1 << 3 << text(orderBy) << text(tabla);
        };
        // The root expects NULL INFORME, GRUPO, ORDER_BY and TABLA, with PADRE 0 and ICONO 1.
        QTest::newRow("1 root") << 1 << "23" << 0 << QString() << QVariant() << 0 << 1 << QString() << QString();
        row(2, "324", 10, "lc1", 100, nullptr, nullptr);
        row(3, "325", 20, "ec1", 100, nullptr, nullptr);
        row(4, "326", 10, "lp1", 200, nullptr, nullptr);
        row(5, "325", 20, "ep1", 200, nullptr, nullptr);
        row(12, "327", 10, "lo1", 300, nullptr, nullptr);
        row(18, "325", 20, "eo1", 300, nullptr, nullptr);
        row(13, "365", 10, "la1", 400, nullptr, nullptr);
        row(17, "366", 20, "la2", 400, "PROVEEDOR", nullptr);
        row(19, "367", 30, "la3", 400, "FAMILIA", nullptr);
        row(14, "381", 10, "pv1", 500, nullptr, "VPRESUPUESTOS");
        row(21, "382", 50, "lpv1", 500, nullptr, "VPRESUPUESTOS_VENTAS");
        row(7, "370", 10, "fv1", 550, invoiceOrder, "VFACTURAS");
        row(9, "372", 20, "fr1", 550, invoiceOrder, "VFACTURAS");
        row(20, "380", 30, "fp1", 550, invoiceOrder, "VFACTURAS");
        row(8, "371", 50, "lfv1", 550, nullptr, "VFACTURAS_VENTAS");
        row(16, "386", 10, "lg1", 600, nullptr, nullptr);
        row(10, "388", 10, "ag1", 700, nullptr, "VAGENDA");
        row(11, "389", 10, "tr1", 700, nullptr, "VTAREAS");
        row(15, "394", 10, "fct1", 750, nullptr, nullptr);
        row(22, "396", 10, "ls1", 900, nullptr, nullptr);
    }

    void reportCatalogue()
    {
        QFETCH(int, id);
        QFETCH(QString, nombre);
        QFETCH(int, orden);
        QFETCH(QString, informe);
        QFETCH(QVariant, grupo);
        QFETCH(int, padre);
        QFETCH(int, icono);
        QFETCH(QString, orderBy);
        QFETCH(QString, tabla);
        fb::Statement st(m_db.connection(), QStringLiteral(
            "SELECT NOMBRE, ORDEN, INFORME, GRUPO, PADRE, ICONO, ORDER_BY, TABLA FROM INFORMES WHERE ID = ?"));
        st.bind(0, id);
        st.execute();
        QVERIFY2(st.fetch(), "row missing");
        QCOMPARE(st.value(0).toString(), nombre);
        QCOMPARE(st.value(1).toInt(), orden);
        // Each nullable column is checked twice: first that NULL matches an expected null, then
        // the value. For GRUPO an invalid QVariant gives toInt 0, so a root read as NULL also
        // passes the value check.
        QCOMPARE(st.isNull(2), informe.isNull());
        QCOMPARE(st.value(2).toString(), informe);
        QCOMPARE(st.isNull(3), grupo.isNull());
        QCOMPARE(st.value(3).toInt(), grupo.toInt());
        QCOMPARE(st.value(4).toInt(), padre);
        QCOMPARE(st.value(5).toInt(), icono);
        QCOMPARE(st.isNull(6), orderBy.isNull());
        QCOMPARE(st.value(6).toString(), orderBy);
        QCOMPARE(st.isNull(7), tabla.isNull());
        QCOMPARE(st.value(7).toString(), tabla);
    }

    void reportCatalogueHasNoOtherRows()
    {
        // 21 is the root plus the twenty rows of reportCatalogue_data, so a report stored without
        // a matching data row fails here.
        QCOMPARE(fb::queryValue(m_db.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMES")).toInt(), 21);
    }

private:
    // Each line is "relation column kind" plus, for text only, a width or "*"; blank lines and
    // lines starting with '#' are skipped. "CLIENTES NOMBRE text 40" sets width 40, "CLIENTES ID
    // integer" is accepted, and "X Y text 0" or "X Y date 8" is bad.
    void loadExpected()
    {
        QFile f(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/data/expected_schema.txt"));
        QVERIFY2(f.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(f.fileName()));
        // The only kinds a line may name; it has no "numeric", "bigint", "time" or "boolean".
        static const QSet<QString> kinds = {"text", "integer", "small", "real", "date", "datetime", "memo", "blob"};
        QTextStream in(&f);
        QSet<QString> seen;
        QStringList bad;
        int lineNo = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            ++lineNo;
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList p = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Expected e;
            e.line = lineNo;
            bool ok = (p.size() == 3 || p.size() == 4) && kinds.contains(p.value(2));
            if (ok) {
                e.relation = p[0];
                e.column = p[1];
                e.type = p[2];
                if (e.type == QLatin1String("text"))
                    ok = p.size() == 4 && (p[3] == QLatin1String("*") || (e.width = p[3].toInt()) > 0);
                else
                    ok = p.size() == 3;
            }
            const QString key = e.relation + QLatin1Char('.') + e.column;
            // A repeated relation.column is bad, and so is a malformed line. Bad lines are still
            // appended, but the check below then fails initTestCase.
            if (!ok || seen.contains(key))
                bad << QStringLiteral("line %1: %2").arg(lineNo).arg(line);
            seen.insert(key);
            m_expected << e;
        }
        QVERIFY2(bad.isEmpty(), qPrintable(QStringLiteral("expectation file: ") + bad.join(QStringLiteral("; "))));
        // Fails when fewer than 101 lines are accepted.
        QVERIFY(m_expected.size() > 100);
    }

    void loadActual()
    {
        // Reads only non-system relations (system flag 0 or NULL). The width is taken in
        // characters where the engine stores them, otherwise the field length. A relation counts
        // as a view when it has view BLR, and names are trimmed to drop their padding.
        fb::Statement st(m_db.connection(), QStringLiteral(
            "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
            "F.RDB$FIELD_SCALE, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), F.RDB$CHARACTER_SET_ID, "
            "IIF(R.RDB$VIEW_BLR IS NULL, 0, 1), RF.RDB$FIELD_POSITION "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
        st.execute();
        while (st.fetch()) {
            Actual a;
            a.type = kindOf(st.value(2).toInt(), st.value(3).toInt(), st.value(4).toInt());
            a.width = st.value(5).toInt();
            a.charset = st.value(6).toInt();
            a.isView = st.value(7).toInt() == 1;
            a.position = st.value(8).toInt();
            // The relation name keys the outer hash and the column name the inner one; a repeated
            // pair would overwrite the earlier entry.
            m_actual[st.value(0).toString()][st.value(1).toString()] = a;
        }
        QVERIFY(!m_actual.isEmpty());
    }

    // Constructed along with the test object, before initTestCase checks that it is valid.
    TestDb m_db;
    QList<Expected> m_expected;
    QHash<QString, QHash<QString, Actual>> m_actual;
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
