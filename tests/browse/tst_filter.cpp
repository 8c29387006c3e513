// The dynamic filter: column type × operator → SQL fragment, sentence and saved state under a
// comma-decimal locale and a fixed day; hostile typed text yields only the intended condition
// (row counts against the same match done in memory); the filter's controls save and restore
// their state, dates by period or month-first range, and a deleted line stays deleted.
#include "base/Texts.h"
#include "browse/FilterCondition.h"
#include "browse/TFiltroDinamico.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

using namespace quorvel;

// Registers FilterField with Qt's meta-type system so that QTest::addColumn<FilterField> and
// QFETCH can carry a whole field as one column of the data-driven tests.
Q_DECLARE_METATYPE(quorvel::FilterField)

namespace {

// Every period case is computed from this day, so the expected dates stay fixed: its week runs
// from Monday 2024-03-11 to Sunday 2024-03-17, and its month starts at 2024-03-01 and stops before
// 2024-04-01.
const QDate kToday(2024, 3, 15); // a Friday

// Builds a filter field from a column name, a numeric type code and a caption id, which is stored
// as the id's text in titulo; lista names a value-list source and is empty for most fields.
// idCampo is always 1, so a test that finds a field by id has to set it itself, as the value-list
// test does.
FilterField field(const char *campo, int tipo, int titulo = 51, const char *lista = "")
{
    FilterField f;
    f.idCampo = 1;
    f.campo = QLatin1String(campo);
    f.tipo = tipo;
    f.titulo = QString::number(titulo);
    f.lista = QLatin1String(lista);
    return f;
}

} // namespace

class TstFilter : public QObject
{
    Q_OBJECT

    TestDb m_db;
    std::unique_ptr<TDatos> m_datos;

private slots:
    // Fails at once without a usable test database. Sets Spanish as the default locale so that
    // numbers are shown with a decimal comma, and moves into the resources directory before TDatos
    // opens its data module on the test database path.
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db.path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    // Each row passes one field, an operator item and up to two typed values to buildFilterLine.
    // An empty expected fragment means the line must be refused, and the other expected columns of
    // that row are then not checked.
    void lines_data()
    {
        QTest::addColumn<FilterField>("f");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("valor1");
        QTest::addColumn<QString>("valor2");
        QTest::addColumn<QString>("fragment"); // empty: no line
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("saved1");
        QTest::addColumn<QString>("saved2");

        // A default-constructed QLocale picks up the Spanish default set in initTestCase, so the
        // free-range sentence expects dates in that locale's short format.
        const QLocale es;
        const FilterField total = field("TOTAL", 8, 74), numero = field("NUMERO", 4, 2016);
        const FilterField nombre = field("NOMBRE", 9, 51), notas = field("OBSERVACIONES", 15, 69);
        const FilterField fecha = field("FECHA", 12, 108), inicio = field("F_INICIO", 14, 270);
        const FilterField cobrado = field("COBRADO", 3, 281);
        // Captions and operator words come from txt by id, so the expected sentences follow the
        // text table rather than fixed wording.
        auto s = [](int id) { return txt(id); };

        // The decimal is stored and written to SQL with a point, but the sentence shows it with
        // the locale's comma and two decimals: "12.50" becomes "12.5" in SQL and in the saved
        // state, and "12,50" in the sentence.
        QTest::newRow("decimal >= with a comma locale")
            << total << 5 << "12.50" << "" << "TOTAL >= 12.5" << s(74) + " " + s(520) + " 12,50" << "12.5" << "";
        QTest::newRow("integer differs") << numero << 2 << "7" << "" << "NUMERO <> 7" << s(2016) + " " + s(517) + " 7"
                                         << "7" << "";
        // On an integer column "7.9" is cut to 7 in the fragment, the sentence and the saved
        // value, not rounded up to 8.
        QTest::newRow("integer cut to a whole number")
            << numero << 3 << "7.9" << "" << "NUMERO > 7" << s(2016) + " " + s(518) + " 7" << "7" << "";
        // Text that does not read as a number gives no line at all, so nothing of it reaches the
        // SQL.
        QTest::newRow("number that is not one") << numero << 1 << "1; DROP" << "" << "" << "" << "" << "";
        // Text operators use LIKE with backslash as the ESCAPE character. A single quote is
        // doubled inside the SQL literal, while the sentence and the saved state keep the text
        // exactly as typed.
        QTest::newRow("begins with, quote doubled")
            << nombre << 1 << "O'Brien" << "" << "NOMBRE LIKE 'O''Brien%' ESCAPE '\\'"
            << s(51) + " " + s(522) + " O'Brien" << "O'Brien" << "";
        // % and _ in the typed text are escaped with a backslash so that they match only
        // themselves, and only the contains operator's own % signs act as wildcards.
        QTest::newRow("contains, wildcards literal")
            << nombre << 2 << "50%_off" << "" << "NOMBRE LIKE '%50\\%\\_off%' ESCAPE '\\'"
            << s(51) + " " + s(524) + " 50%_off" << "50%_off" << "";
        QTest::newRow("ends with") << nombre << 3 << "S.L." << "" << "NOMBRE LIKE '%S.L.' ESCAPE '\\'"
                                   << s(51) + " " + s(523) + " S.L." << "S.L." << "";
        QTest::newRow("equals") << nombre << 4 << "a'b" << "" << "NOMBRE = 'a''b'" << s(51) + " " + s(516) + " a'b"
                                << "a'b" << "";
        QTest::newRow("differs, memo") << notas << 5 << "x" << "" << "OBSERVACIONES <> 'x'"
                                       << s(69) + " " + s(517) + " x" << "x" << "";
        QTest::newRow("empty text asks nothing") << nombre << 2 << "" << "" << "" << "" << "" << "";
        // Period operators ignore both typed values and give a half-open range that ends at
        // midnight after the last day. On a date-time column, any time on the 15th therefore falls
        // inside. The saved state holds both ends month-first, here the same day twice.
        QTest::newRow("today on a date-time column")
            << inicio << 1 << "" << "" << "F_INICIO >= DATE '2024-03-15' AND F_INICIO < DATE '2024-03-16'"
            << s(270) + " es " + s(513) << "03/15/2024" << "03/15/2024";
        QTest::newRow("this week, Monday to Sunday")
            << fecha << 2 << "" << "" << "FECHA >= DATE '2024-03-11' AND FECHA < DATE '2024-03-18'"
            << s(108) + " es " + s(511) << "03/11/2024" << "03/17/2024";
        QTest::newRow("this month") << inicio << 3 << "" << ""
                                    << "F_INICIO >= DATE '2024-03-01' AND F_INICIO < DATE '2024-04-01'"
                                    << s(270) + " es " + s(512) << "03/01/2024" << "03/31/2024";
        // 2024 is a leap year, so the previous month ends on 02/29 in the saved state and the
        // range stops before 2024-03-01.
        QTest::newRow("previous month of a leap year")
            << fecha << 4 << "" << "" << "FECHA >= DATE '2024-02-01' AND FECHA < DATE '2024-03-01'"
            << s(108) + " es " + s(514) << "02/01/2024" << "02/29/2024";
        QTest::newRow("this year") << fecha << 5 << "" << ""
                                   << "FECHA >= DATE '2024-01-01' AND FECHA < DATE '2025-01-01'"
                                   << s(108) + " es " + s(515) << "01/01/2024" << "12/31/2024";
        // A free range reads both values month-first and moves the upper bound one day past the
        // end date, so the whole of March 31 is included.
        QTest::newRow("free range, month first")
            << fecha << 6 << "03/01/2024" << "03/31/2024" << "FECHA >= DATE '2024-03-01' AND FECHA < DATE '2024-04-01'"
            << s(108) + " " + s(510) + " " + es.toString(QDate(2024, 3, 1), QLocale::ShortFormat) + " " + s(450) + " " +
                   es.toString(QDate(2024, 3, 31), QLocale::ShortFormat)
            << "03/01/2024" << "03/31/2024";
        // Read month-first, "31/03/2024" has month 31, which is not a valid date, so the whole
        // line is refused.
        QTest::newRow("free range, bad date") << fecha << 6 << "31/03/2024" << "03/31/2024" << "" << "" << "" << "";
        // Yes and No on a boolean column become 1 and 0 in both the fragment and the saved state.
        QTest::newRow("yes") << cobrado << 1 << "" << "" << "COBRADO = 1" << s(281) + " = " + s(25) << "1" << "";
        QTest::newRow("no") << cobrado << 2 << "" << "" << "COBRADO = 0" << s(281) + " = " + s(26) << "0" << "";
        // Item 0 means no operator has been chosen, so no line is built whatever the values are.
        QTest::newRow("no operator") << cobrado << 0 << "" << "" << "" << "" << "" << "";
        QTest::newRow("a type the filter does not take") << field("FOTO", 17) << 1 << "x" << "" << "" << "" << "" << "";
        // A column name that contains spaces and operators is refused rather than written into the
        // SQL.
        QTest::newRow("a column name that is not a name")
            << field("NOMBRE = NOMBRE OR 1", 9) << 2 << "x" << "" << "" << "" << "" << "";
    }
    // Checks every part of the built line against the row. It then runs the fragment on a view
    // that has the column, so a fragment that reads correctly but that the database rejects still
    // fails the test.
    void lines()
    {
        QFETCH(FilterField, f);
        QFETCH(int, item);
        QFETCH(QString, valor1);
        QFETCH(QString, valor2);
        QFETCH(QString, fragment);
        QFETCH(QString, sentence);
        QFETCH(QString, saved1);
        QFETCH(QString, saved2);
        const auto line = buildFilterLine(f, {f.campo, item, valor1, valor2}, kToday);
        if (fragment.isEmpty()) {
            QVERIFY(!line);
            return;
        }
        QVERIFY(line);
        QCOMPARE(line->fragment, fragment);
        QCOMPARE(line->sentence, sentence);
        QCOMPARE(line->state.item, item);
        QCOMPARE(line->state.valor1, saved1);
        QCOMPARE(line->state.valor2, saved2);
        // Every fragment the filter writes is one the database takes.
        const QString view = f.campo == QLatin1String("F_INICIO")        ? QStringLiteral("VSEGUIMIENTO")
                             : f.campo == QLatin1String("OBSERVACIONES") ? QStringLiteral("VCLIENTES")
                             : f.campo == QLatin1String("NOMBRE")        ? QStringLiteral("VCLIENTES")
                                                                         : QStringLiteral("VFACTURAS_VENTAS");
        const QString column = f.campo == QLatin1String("NUMERO") ? QStringLiteral("NUMERO") : f.campo;
        Q_UNUSED(column);
        // A statement the database refuses arrives as fb::DbError, and its message becomes the
        // failure text.
        try {
            fb::queryValue(m_db.connection(),
                           QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(view, joinConditions({fragment})));
        } catch (const fb::DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Typed text full of SQL never adds a condition: the database finds exactly the rows a plain
    // text match finds in memory, and nothing else happens.
    void hostileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "O'Hara";
        QTest::newRow("quote closing the literal") << "x' OR '1'='1";
        QTest::newRow("statement end") << "; DELETE FROM CLIENTES";
        // "--" would start an SQL comment if the text reached the statement unquoted.
        QTest::newRow("comment") << "Semi -- rest";
        // "100%" and "a_b" hold LIKE wildcards. The near-miss names set below would match them if
        // they were not escaped.
        QTest::newRow("percent") << "100%";
        QTest::newRow("underscore") << "a_b";
        // Backslash is the ESCAPE character of every LIKE fragment, so a literal one in the text
        // has to match only itself.
        QTest::newRow("backslash") << "C:\\x";
    }
    void hostileText()
    {
        QFETCH(QString, text);
        fb::Connection &c = m_db.connection();
        // Names that contain the hostile texts, and near misses the wildcards would catch.
        static bool named = false;
        if (!named) {
            named = true;
            // Every test text appears inside some name. "1000 naturales" and "axb" are near misses
            // that "100%" and "a_b" would catch if % and _ acted as wildcards.
            const QStringList names{QStringLiteral("O'Hara y Cía"),      QStringLiteral("x' OR '1'='1 S.A."),
                                    QStringLiteral("; DELETE FROM CLIENTES"), QStringLiteral("Semi -- rest"),
                                    QStringLiteral("100% natural"),      QStringLiteral("1000 naturales"),
                                    QStringLiteral("a_b"),               QStringLiteral("axb"),
                                    QStringLiteral("C:\\x")};
            // IDs are taken in key order, and the first nine customers get the new names. The
            // assertion below needs at least that many customers in the database.
            const QVariantList ids = [&] {
                QVariantList out;
                fb::Statement st(c, QStringLiteral("SELECT ID FROM CLIENTES ORDER BY ID"));
                st.execute();
                while (st.fetch())
                    out << st.value(0);
                return out;
            }();
            QVERIFY(ids.size() >= names.size());
            for (int i = 0; i < names.size(); ++i)
                fb::execute(c, QStringLiteral("UPDATE CLIENTES SET NOMBRE = ? WHERE ID = ?"), {names[i], ids[i]});
        }
        // Names are read through the same view that the fragment is counted on, so the count
        // expected in memory covers exactly the same rows.
        QStringList all;
        {
            fb::Statement st(c, QStringLiteral("SELECT NOMBRE FROM VCLIENTES"));
            st.execute();
            while (st.fetch())
                all << st.value(0).toString();
        }
        const int customers = all.size();
        const FilterField nombre = field("NOMBRE", 9);
        // Items 1 to 5 on a text column are begins with, contains, ends with, equals and differs.
        // They are matched in memory with startsWith, contains, endsWith, == and !=.
        for (int item = 1; item <= 5; ++item) {
            const auto line = buildFilterLine(nombre, {QStringLiteral("NOMBRE"), item, text, {}}, kToday);
            QVERIFY(line);
            int expected = 0;
            for (const QString &n : std::as_const(all)) {
                const bool match = item == 1   ? n.startsWith(text)
                                   : item == 2 ? n.contains(text)
                                   : item == 3 ? n.endsWith(text)
                                   : item == 4 ? n == text
                                               : n != text;
                expected += match ? 1 : 0;
            }
            // The database count for the generated fragment must equal the in-memory count. For
            // example, "a_b" with contains matches the name "a_b" but not "axb".
            const int counted =
                fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM VCLIENTES WHERE ") + joinConditions({line->fragment}))
                    .toInt();
            QCOMPARE(counted, expected);
        }
        // The customer count is unchanged after all five queries, so none of the texts ran a
        // statement of its own.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM VCLIENTES")).toInt(), customers);
    }

    // An empty list gives an empty string. Empty conditions are skipped, and each remaining one is
    // wrapped in parentheses before the conditions are joined with AND, so an OR inside one stays
    // grouped.
    void joinedInParentheses()
    {
        QCOMPARE(joinConditions({}), QString());
        QCOMPARE(joinConditions({QStringLiteral("A = 1"), QString(), QStringLiteral("B = 1 OR C = 1")}),
                 QStringLiteral("(A = 1) AND (B = 1 OR C = 1)"));
    }

    // Quotes, angle brackets, an ampersand and an apostrophe survive a save and a read back
    // unchanged. Text that cannot be parsed gives an empty list rather than partial states.
    void stateReadsBackWhatItWrites()
    {
        const QList<FilterState> states{{QStringLiteral("NOMBRE"), 2, QStringLiteral("a\"b<c>&'d"), QString()},
                                        {QStringLiteral("FECHA"), 6, QStringLiteral("03/01/2024"),
                                         QStringLiteral("03/31/2024")}};
        QCOMPARE(parseFilterState(serializeFilterState(states)), states);
        QVERIFY(parseFilterState(QStringLiteral("not xml <")).isEmpty());
    }

    // The controls: a decimal typed under a comma locale is saved with a point and shown again;
    // a saved current-month choice means the month of the day the list opens; a free range comes
    // back as saved; a deleted line does not come back; unticked lines drop out of the condition.
    void controlsSaveAndRestore()
    {
        // The container and the line list are set before creaControles, which builds the controls
        // for each field inside box, named by a prefix plus the column name.
        QWidget box;
        QListWidget lines;
        TFiltroDinamico filtro;
        filtro.setContenedor(&box);
        filtro.setLineasFiltro(&lines);
        filtro.setToday(kToday);
        filtro.CamposFiltro = {field("TOTAL", 8, 74), field("FECHA", 12, 108), field("F_INICIO", 14, 270),
                               field("NOMBRE", 9, 51)};
        filtro.creaControles();
        auto combo = [&](const QString &name) { return box.findChild<QComboBox *>(name); };
        QVERIFY(combo(QStringLiteral("CBO_TOTAL")));
        QCOMPARE(combo(QStringLiteral("CBO_TOTAL"))->currentIndex(), -1); // nothing saved: no operator
        // The combo index matches the item numbers of buildFilterLine, so 5 on TOTAL is the >=
        // used in the decimal row of lines_data.
        combo(QStringLiteral("CBO_TOTAL"))->setCurrentIndex(5);
        auto *number = box.findChild<QDoubleSpinBox *>(QStringLiteral("EDT_TOTAL"));
        QVERIFY(number->isEnabled());
        number->setFocus();
        number->selectAll();
        // "12,5" is typed under the Spanish locale. interpretText commits the typed text to the
        // value before the value is read.
        QTest::keyClicks(number, QStringLiteral("12,5"));
        number->interpretText();
        QCOMPARE(number->value(), 12.5);
        // Index 3 on FECHA is "this month". Index 6 on F_INICIO is the free range taken from the
        // two date edits set below.
        combo(QStringLiteral("CBO_FECHA"))->setCurrentIndex(3);
        combo(QStringLiteral("CBO_F_INICIO"))->setCurrentIndex(6);
        box.findChild<QDateEdit *>(QStringLiteral("DTDESDE_F_INICIO"))->setDate(QDate(2024, 3, 1));
        box.findChild<QDateEdit *>(QStringLiteral("DTDHASTA_F_INICIO"))->setDate(QDate(2024, 3, 31));
        QCOMPARE(filtro.generaCondicion(),
                 QStringLiteral("(TOTAL >= 12.5) AND (FECHA >= DATE '2024-03-01' AND FECHA < DATE '2024-04-01') AND "
                                "(F_INICIO >= DATE '2024-03-01' AND F_INICIO < DATE '2024-04-01')"));
        // Only the three fields with an operator give a line; NOMBRE has none and is left out.
        QCOMPARE(lines.count(), 3);
        // The saved state writes the decimal with a point and the dates month-first, whatever the
        // display locale.
        const QString saved = serializeFilterState(filtro.EstadoFiltro);
        QVERIFY(saved.contains(QLatin1String("VALOR1=\"12.5\"")));
        QVERIFY(saved.contains(QLatin1String("VALOR1=\"03/01/2024\"")));

        // Reopened two months later.
        QWidget box2;
        QListWidget lines2;
        TFiltroDinamico again;
        again.setContenedor(&box2);
        again.setLineasFiltro(&lines2);
        // On a later day the saved "this month" choice is worked out again against that day, which
        // gives May 2024. The free range keeps its saved March dates, and the decimal is shown as
        // "12,50".
        again.setToday(QDate(2024, 5, 10));
        again.CamposFiltro = filtro.CamposFiltro;
        again.EstadoFiltro = parseFilterState(saved);
        again.creaControles();
        QCOMPARE(box2.findChild<QDoubleSpinBox *>(QStringLiteral("EDT_TOTAL"))->text(), QStringLiteral("12,50"));
        QCOMPARE(box2.findChild<QDateEdit *>(QStringLiteral("DTDESDE_FECHA"))->date(), QDate(2024, 5, 1));
        QCOMPARE(box2.findChild<QDateEdit *>(QStringLiteral("DTDHASTA_F_INICIO"))->date(), QDate(2024, 3, 31));
        QCOMPARE(again.generaCondicion(),
                 QStringLiteral("(TOTAL >= 12.5) AND (FECHA >= DATE '2024-05-01' AND FECHA < DATE '2024-06-01') AND "
                                "(F_INICIO >= DATE '2024-03-01' AND F_INICIO < DATE '2024-04-01')"));

        // Unticking every line lists everything; ticking two joins them.
        for (int i = 0; i < lines2.count(); ++i)
            lines2.item(i)->setCheckState(Qt::Unchecked);
        // condicionMarcada joins only the ticked lines, so with none ticked it returns an empty
        // condition.
        QCOMPARE(again.condicionMarcada(), QString());
        lines2.item(0)->setCheckState(Qt::Checked);
        // Rows 0 and 2 are the TOTAL and F_INICIO lines, listed in field order, so their two
        // conditions are joined in that order.
        lines2.item(2)->setCheckState(Qt::Checked);
        QCOMPARE(again.condicionMarcada(),
                 QStringLiteral("(TOTAL >= 12.5) AND (F_INICIO >= DATE '2024-03-01' AND F_INICIO < DATE '2024-04-01')"));

        // A deleted line stays deleted through the next generation.
        again.borraLinea(0);
        QCOMPARE(lines2.count(), 2);
        // Generating again after the delete must not rebuild the TOTAL line from its still-filled
        // control, and the saved state must not keep that line either.
        const QString after = again.generaCondicion();
        QVERIFY(!after.contains(QLatin1String("TOTAL")));
        QCOMPARE(lines2.count(), 2);
        QVERIFY(!serializeFilterState(again.EstadoFiltro).contains(QLatin1String("TOTAL")));

        // Resetting leaves nothing.
        again.limpiaFiltro();
        // After limpiaFiltro no control gives a condition, so the result is empty.
        QCOMPARE(again.generaCondicion(), QString());
    }

    void valueListOnlyForEqualsAndDiffers()
    {
        QWidget box;
        TFiltroDinamico filtro;
        filtro.setContenedor(&box);
        // The field has PROVINCIAS as its list source. Setting idCampo lets fijaCondicion find the
        // field by that id later on.
        FilterField provincia = field("PROVINCIA", 9, 2004, "PROVINCIAS");
        provincia.idCampo = 3008; // VCLIENTES.PROVINCIA, listed from PROVINCIAS
        filtro.CamposFiltro = {provincia};
        filtro.creaControles();
        // The box is shown so that isVisible reports the list's own shown or hidden state rather
        // than that of a hidden parent.
        box.show();
        auto *ops = box.findChild<QComboBox *>(QStringLiteral("CBO_PROVINCIA"));
        auto *list = box.findChild<QComboBox *>(QStringLiteral("LST_PROVINCIA"));
        QVERIFY(list);
        QVERIFY(list->count() > 40);
        for (int item = 0; item <= 5; ++item) {
            ops->setCurrentIndex(item);
            // The value list shows only for items 4 (equals) and 5 (differs).
            QCOMPARE(list->isVisible(), item == 4 || item == 5);
        }
        list->setCurrentIndex(list->findText(QStringLiteral("Madrid")));
        // Emitting activated by hand, as a user's pick would, copies the chosen text into the edit
        // box. The operator combo is still on item 5 from the loop, hence the <>.
        emit list->activated(list->currentIndex());
        QCOMPARE(box.findChild<QLineEdit *>(QStringLiteral("EDT_PROVINCIA"))->text(), QStringLiteral("Madrid"));
        QCOMPARE(filtro.generaCondicion(), QStringLiteral("(PROVINCIA <> 'Madrid')"));

        // The extended search sets "equals" with the chosen value.
        filtro.fijaCondicion(3008, QStringLiteral("Toledo"), QString());
        // fijaCondicion finds the field by idCampo and sets equals with the given value, replacing
        // the earlier differs.
        QCOMPARE(filtro.condicionMarcada(), QStringLiteral("(PROVINCIA = 'Toledo')"));
    }
};

QTEST_MAIN(TstFilter)
#include "tst_filter.moc"
