// Every list window over the demo company: it opens and lists the rows of its condition, sorts
// by title, filters by the filter bar, sums in the footer, keeps the selection, exports what it
// shows (the .xlsx read back), restores the user's columns after reopening and answers the keys.
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/TFBusqueda.h"
#include "core/Parties.h"
#include "data/PictureFormat.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "support/XlsxRead.h"
#include "windows/ListWindows.h"
#include "windows/TFBscOtros.h"
#include "windows/TFBscProductos.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cmath>

using namespace quorvel;

namespace {

// Data rows for lists: each class name must create a TFBusqueda through the module registry.
const QStringList kWindows{QStringLiteral("TFBscClientes"),    QStringLiteral("TFBscProveedores"),
                           QStringLiteral("TFBscOtros"),       QStringLiteral("TFBscProductos"),
                           QStringLiteral("TFBscFacturasV"),   QStringLiteral("TFBscPresupuestoV"),
                           QStringLiteral("TFBscGastos"),      QStringLiteral("TFBscIncidencias")};

// Counts the rows of a view, adding WHERE only when condition is not empty; count(c, "VCLIENTES",
// "POBLACION = 'Madrid'") runs SELECT COUNT(*) FROM VCLIENTES WHERE POBLACION = 'Madrid'.
int count(fb::Connection &c, const QString &view, const QString &condition)
{
    return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM ") + view +
                                 (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition))
        .toInt();
}

// An edit window that only counts its openings, standing in for the real ones.
int g_editOpened = 0;

} // namespace

// Test fixture over the demo company database; several slots change data or saved settings that
// later slots then see.
class TstListWindows : public QObject
{
    Q_OBJECT

    TestDb m_db;
    // Data module on the test database; keyboard creates a customer through its ZCli, and
    // conditionsCombine reads currentUserId from it.
    std::unique_ptr<TDatos> m_datos;
    // Hook in place before initTestCase, put back by cleanupTestCase.
    MessageHook m_previous;
    // Text of every message shown; tests clear it before the key or click whose question they
    // check.
    QStringList m_asked;

    // Creates a list window by class name and returns a raw pointer for the caller to own, or null
    // when the window is not a TFBusqueda.
    TFBusqueda *open(const QString &cls)
    {
        QWidget *w = createModuleWindow(cls, nullptr);
        auto *list = qobject_cast<TFBusqueda *>(w);
        if (!list)
            return nullptr;
        // Ownership stays with the caller's unique_ptr, so closing must not delete the window too.
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        list->resize(1300, 800);
        list->show();
        // Waits up to 20 s for exposure and a complete load; a timeout only warns, and the
        // following checks then fail.
        if (!QTest::qWaitForWindowExposed(list) || !QTest::qWaitFor([list] { return list->listaCompleta(); }, 20000))
            qWarning("the list did not finish loading");
        return list;
    }

private slots:
    // No rows are added here: every count and value comes from the demo company data.
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db.path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        registerListWindows();
        // Records each message and answers Yes to confirmations and 0 to anything else, so deletes
        // and exports go ahead without a modal box.
        m_previous = setMessageHook([this](MessageKind kind, const QString &, const QString &text) -> int {
            m_asked << text;
            return kind == MessageKind::Confirm ? QMessageBox::Yes : 0;
        });
    }
    void cleanupTestCase() { setMessageHook(m_previous); }

    // One data row per window class, named after the class.
    void lists_data()
    {
        QTest::addColumn<QString>("cls");
        for (const QString &c : kWindows)
            QTest::newRow(qPrintable(c)) << c;
    }
    void lists()
    {
        QFETCH(QString, cls);
        std::unique_ptr<TFBusqueda> w(open(cls));
        QVERIFY(w);
        fb::Connection &c = m_db.connection();
        Dataset &ds = w->ZBusca;
        DBGrid *grid = w->grid();

        // Opens and lists the rows of its condition, with a caption in words.
        QVERIFY(ds.isActive());
        QVERIFY(!w->windowTitle().isEmpty() && !w->windowTitle().at(0).isDigit());
        // The loaded rows must equal the rows of the view that match the window's current
        // condition.
        QCOMPARE(ds.recordCount(), count(c, w->FVista, w->FCondicion()));
        QVERIFY2(ds.recordCount() > 0, "the demo company lists something in every window");
        QVERIFY(grid->gridColumnCount() > 3);
        // Only columns bound to a field are checked for titles in words.
        for (int col = 0; col < grid->gridColumnCount(); ++col)
            if (!grid->gridColumn(col).field.isEmpty())
                QVERIFY2(!grid->titleText(col).at(0).isDigit(), qPrintable(grid->titleText(col)));
        // New, edit and delete wait for the edit window.
        QVERIFY(!w->findChild<QAction *>(QStringLiteral("aNuevo"))->isEnabled());
        // Delete is disabled as well, while reload works without any edit window.
        QVERIFY(!w->findChild<QAction *>(QStringLiteral("aBorrar"))->isEnabled());
        QVERIFY(w->findChild<QAction *>(QStringLiteral("aReload"))->isEnabled());
        // Only the invoice list mails its rows (its batch); the others wait for the merge.
        QCOMPARE(w->findChild<QToolButton *>(QStringLiteral("btEnvEmail"))->isEnabled(),
                 cls == QLatin1String("TFBscFacturasV"));

        // Sorts by title: ascending, descending, ascending, with the marker.
        const int first = primeraColumnaVisible(*grid);
        QVERIFY(first >= 0);
        const Field *f = grid->fieldOf(first);
        // (The invoice list opens sorted by its first column already.)
        const bool sortedAlready = ds.sortField() == f->name() && ds.sortOrder() == Qt::AscendingOrder;
        if (sortedAlready)
            grid->titleClick(first);
        grid->titleClick(first);
        QCOMPARE(ds.sortField(), f->name());
        QCOMPARE(ds.sortOrder(), Qt::AscendingOrder);
        // Header sections are one ahead of grid columns, as layoutRestored also assumes when
        // moving a section.
        QCOMPARE(grid->horizontalHeader()->sortIndicatorSection(), first + 1);
        grid->titleClick(first);
        QCOMPARE(ds.sortOrder(), Qt::DescendingOrder);
        QCOMPARE(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Checks up to the first 50 rows, text fields only; a pair passes with either a
        // locale-aware or a plain case-insensitive descending order.
        for (int v = 1; v < qMin(ds.recordCount(), 50); ++v) {
            const QVariant a = ds.viewValue(v - 1, f->index()), b = ds.viewValue(v, f->index());
            if (f->isText())
                QVERIFY(QString::localeAwareCompare(a.toString().toLower(), b.toString().toLower()) >= 0 ||
                        a.toString().compare(b.toString(), Qt::CaseInsensitive) >= 0);
        }
        grid->titleClick(first);
        QCOMPARE(ds.sortOrder(), Qt::AscendingOrder);

        // Selection kept while scrolling; keys of the selection in the order shown.
        grid->setRowSelected(2, true);
        grid->setRowSelected(0, true);
        // Scrolling both ways must not drop ticks from rows that left the view.
        grid->scrollToBottom();
        QTest::qWait(10);
        grid->scrollToTop();
        QVERIFY(grid->isRowSelected(0) && grid->isRowSelected(2));
        QCOMPARE(grid->selectedCount(), 2);
        // Row 2 exists only when there are more than two rows.
        if (ds.recordCount() > 2) {
            // Keys of the ticked rows joined by commas: numeric keys 7 and 12 give "7,12"; with
            // FTipoClave "A" they are quoted and inner quotes doubled, so O'Neil becomes
            // 'O''Neil'.
            const QString keys = w->claveSeleccion();
            QCOMPARE(keys.count(QLatin1Char(',')), 1);
            const QVariant k0 = ds.viewValue(0, 0), k2 = ds.viewValue(2, 0);
            const QString expected = w->FTipoClave == QLatin1String("A")
                                         ? QStringLiteral("'%1','%2'").arg(k0.toString().replace("'", "''"),
                                                                         k2.toString().replace("'", "''"))
                                         : QStringLiteral("%1,%2").arg(k0.toLongLong()).arg(k2.toLongLong());
            QCOMPARE(keys, expected);
        }
        // Footers count over the selection, else over every row.
        w->operacion(first, FooterKind::Count);
        QVERIFY(grid->footerVisible());
        QCOMPARE(grid->gridColumn(first).footerText, QStringLiteral("2"));
        // Unticking every row makes the count cover all rows, written in the Spanish locale, e.g.
        // 12345 as "12.345".
        w->btCheckClick(false);
        QCOMPARE(grid->gridColumn(first).footerText, QLocale().toString(ds.recordCount()));
        w->operacion(first, FooterKind::Count); // the same choice again: no footer
        QVERIFY(grid->gridColumn(first).footerText.isEmpty());

        // Sums of decimal columns match the database, money written as money.
        for (int col = 0; col < grid->gridColumnCount(); ++col) {
            const Field *money = grid->fieldOf(col);
            if (!money || money->type() != FieldType::Double)
                continue;
            w->operacion(col, FooterKind::Sum);
            // The expected sum is taken over the whole condition; COALESCE gives 0 when no row
            // matches.
            const double sum = fb::queryValue(c, QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM %2%3")
                                                     .arg(money->name(), w->FVista,
                                                          w->FCondicion().isEmpty()
                                                              ? QString()
                                                              : QStringLiteral(" WHERE ") + w->FCondicion()))
                                   .toDouble();
            // A column counts as money if the grid marks it so or its field is a currency.
            const bool isMoney = grid->gridColumn(col).money || money->currency();
            // Money is rounded to cents before formatting; other decimals use the ",0.00" picture.
            const QString expected = isMoney ? picture::formatCurrency(std::round(sum * 100) / 100)
                                             : picture::formatNumber(sum, QStringLiteral(",0.00"));
            QCOMPARE(grid->gridColumn(col).footerText, expected);
            if (isMoney)
                QVERIFY(expected.endsWith(QStringLiteral("€")));
            // Choosing Sum again removes the footer, so later steps start without it.
            w->operacion(col, FooterKind::Sum);
            break;
        }

        // The filter bar narrows the loaded rows at once; reports then take the rows shown.
        const int all = ds.recordCount();
        int textCol = -1;
        // First visible text column, in view order, whose value in row 0 is not empty.
        for (int col : grid->columnsInViewOrder())
            if (grid->fieldOf(col) && grid->fieldOf(col)->isText() && grid->gridColumnVisible(col) &&
                !grid->cellText(0, col).isEmpty()) {
                textCol = col;
                break;
            }
        QVERIFY(textCol >= 0);
        const QString value = grid->cellText(0, textCol);
        QVERIFY(grid->gridHeader()->filterBarVisible());
        QVERIFY(grid->gridHeader()->editor(textCol));
        // Filtering by row 0's own value leaves at least that row.
        grid->setFilterValue(textCol, value);
        QVERIFY(ds.recordCount() >= 1 && ds.recordCount() <= all);
        for (int v = 0; v < ds.recordCount(); ++v)
            QCOMPARE(grid->cellText(v, textCol).toLower(), value.toLower());
        // Once the filter narrows the list, claveSeleccion lists the shown rows, at most 1000
        // keys.
        if (ds.recordCount() < all)
            QCOMPARE(w->claveSeleccion().split(QLatin1Char(',')).size(), qMin(ds.recordCount(), 1000));
        grid->quitaFiltro();
        QCOMPARE(ds.recordCount(), all);
        QCOMPARE(w->claveSeleccion(), QString()); // nothing narrowed: every row of the condition

        // Find in the loaded rows: the first row's value is found from the start.
        w->findChild<QLineEdit *>(QStringLiteral("Search"))->setText(value.left(3));
        w->findChild<QComboBox *>(QStringLiteral("cbMode"))->setCurrentIndex(0);
        // The current row is moved to the last one, so a match shows that buscar(true) searched
        // from the start.
        ds.last();
        QVERIFY(w->buscar(true));
        QVERIFY(grid->cellText(ds.currentViewRow(), grid->currentGridColumn()).startsWith(value.left(3), Qt::CaseInsensitive));
        QVERIFY(w->findChild<QPushButton *>(QStringLiteral("Siguiente"))->isVisibleTo(w.get()));
        // A text no row contains: the failed search must leave the current row where it was.
        w->findChild<QLineEdit *>(QStringLiteral("Search"))->setText(QStringLiteral("no existe en ninguna fila zzqx"));
        const int here = ds.currentViewRow();
        QVERIFY(!w->buscar(true));
        QCOMPARE(ds.currentViewRow(), here);

        // Export: the visible columns with their titles, the rows as typed cells.
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("lista.xlsx"));
        QVERIFY(w->exportar(xlsx));
        const QJsonArray rows = readXlsx(xlsx).value(QStringLiteral("rows")).toArray();
        // One header row plus one row for each of the rows listed with the filter cleared.
        QCOMPARE(rows.size(), all + 1);
        QStringList titles;
        // Expected header: titles of the visible field columns in view order.
        for (int col : grid->columnsInViewOrder())
            if (grid->fieldOf(col) && grid->gridColumnVisible(col))
                titles << grid->titleText(col);
        const QJsonArray header = rows.at(0).toArray();
        QCOMPARE(header.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(header.at(i).toObject().value(QStringLiteral("v")).toString(), titles[i]);
        // No cell of the first data row may be written as a formula.
        for (const QJsonValue &cell : rows.at(1).toArray())
            QVERIFY(!cell.toObject().value(QStringLiteral("formula")).toBool());
        w->close();
    }

    // Text that looks like a formula stays text in the spreadsheet, numbers are numbers.
    void exportKeepsTypes()
    {
        fb::Connection &c = m_db.connection();
        // The lowest active customer gets a name that looks like a spreadsheet formula; the change
        // stays in the database for the rest of the run.
        const int id = fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM CLIENTES WHERE ACTIVO = 1")).toInt();
        fb::execute(c, QStringLiteral("UPDATE CLIENTES SET NOMBRE = '=HYPERLINK(\"http://x\")' WHERE ID = ?"), {id});
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscFacturasV")));
        QVERIFY(w);
        std::unique_ptr<TFBusqueda> cli(open(QStringLiteral("TFBscClientes")));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.xlsx"));
        QVERIFY(cli->exportar(file));
        bool seen = false;
        for (const QJsonValue &row : readXlsx(file).value(QStringLiteral("rows")).toArray())
            for (const QJsonValue &cell : row.toArray()) {
                const QJsonObject o = cell.toObject();
                // Any cell starting with =HYPERLINK must be neither a formula nor a number.
                if (o.value(QStringLiteral("v")).toString().startsWith(QLatin1String("=HYPERLINK"))) {
                    seen = true;
                    QVERIFY(!o.value(QStringLiteral("formula")).toBool());
                    QVERIFY(o.value(QStringLiteral("t")).toString() != QLatin1String("n"));
                }
            }
        // Guards against passing because no such cell was exported at all.
        QVERIFY(seen);
        const QString invoices = dir.filePath(QStringLiteral("f.xlsx"));
        QVERIFY(w->exportar(invoices));
        const QJsonArray rows = readXlsx(invoices).value(QStringLiteral("rows")).toArray();
        // Finds the column whose header is txt(74), or -1 if there is none.
        const int totalCol = [&] {
            const QJsonArray h = rows.at(0).toArray();
            for (int i = 0; i < h.size(); ++i)
                if (h.at(i).toObject().value(QStringLiteral("v")).toString() == txt(74))
                    return i;
            return -1;
        }();
        QVERIFY(totalCol >= 0);
        // First data row of the invoice export.
        const QJsonObject total = rows.at(1).toArray().at(totalCol).toObject();
        QCOMPARE(total.value(QStringLiteral("t")).toString(), QStringLiteral("n"));
        // The number must equal TOTAL of the first view row, so the export keeps the list's order.
        QCOMPARE(total.value(QStringLiteral("v")).toString().toDouble(), w->ZBusca.viewValue(0, w->ZBusca.field(QStringLiteral("TOTAL")).index()).toDouble());
        // CSV too: one line per row and the header.
        const QString csv = dir.filePath(QStringLiteral("f.csv"));
        QVERIFY(w->exportar(csv));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Counting newlines assumes every line, the last included, ends with one: the header plus
        // one per row.
        QCOMPARE(f.readAll().count('\n'), w->ZBusca.recordCount() + 1);
    }

    // The user's columns come back as saved: hidden ones hidden, order and widths kept.
    void layoutRestored()
    {
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscClientes")));
        DBGrid *grid = w->grid();
        const QList<int> order = grid->columnsInViewOrder();
        // Columns picked by view position: the second is hidden, the third widened to 177 and the
        // fourth moved.
        const QString hidden = grid->gridColumn(order[1]).field;
        const QString moved = grid->gridColumn(order[3]).field;
        grid->setGridColumnVisible(order[1], false);
        grid->setGridColumnWidth(order[2], 177);
        const QString widened = grid->gridColumn(order[2]).field;
        // Section index is the grid column plus one; moving it to visual position 1 puts it ahead
        // of every other field column.
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(order[3] + 1), 1);
        // Saving must come before closing; the saved layout also applies to later tests that open
        // the customer list.
        w->guardarConfiguracion();
        w->close();
        // The first window is deleted before the list is opened again, so the new one starts from
        // the saved settings.
        w.reset();

        std::unique_ptr<TFBusqueda> again(open(QStringLiteral("TFBscClientes")));
        DBGrid *g = again->grid();
        // The hidden column still exists in the grid, only invisible.
        const int h = g->columnOfField(hidden);
        QVERIFY(h >= 0);
        QVERIFY(!g->gridColumnVisible(h));
        QCOMPARE(g->gridColumnWidth(g->columnOfField(widened)), 177);
        // The moved column is now the first shown one.
        QCOMPARE(g->gridColumn(primeraColumnaVisible(*g)).field, moved);
        again->close();
    }

    // The active choice and the dynamic filter together, each in parentheses; the role toggles
    // and the product type likewise.
    void conditionsCombine()
    {
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscClientes")));
        w->FFiltro->fijaCondicion(3007, QStringLiteral("Madrid"), QString()); // POBLACION equals
        // Applies the filter line and reloads; QTRY_VERIFY waits for the load to finish.
        w->marcaLineas();
        QTRY_VERIFY(w->listaCompleta());
        // The default active choice and the filter line each keep their own parentheses, joined by
        // AND.
        QCOMPARE(w->FCondicion(), QStringLiteral("(ACTIVO = 1) AND (POBLACION = 'Madrid')"));
        // Choice 2 drops the active condition, leaving only the filter line.
        w->findChild<QComboBox *>(QStringLiteral("cbActivos"))->setCurrentIndex(2);
        emit w->findChild<QComboBox *>(QStringLiteral("cbActivos"))->activated(2);
        QTRY_VERIFY(w->listaCompleta());
        QCOMPARE(w->FCondicion(), QStringLiteral("(POBLACION = 'Madrid')"));
        QCOMPARE(w->ZBusca.recordCount(), count(m_db.connection(), QStringLiteral("VCLIENTES"),
                                                QStringLiteral("POBLACION = 'Madrid'")));
        // The filter list shows the one line, ticked.
        QCOMPARE(w->findChild<QListWidget *>(QStringLiteral("cblFiltro"))->count(), 1);
        QCOMPARE(w->findChild<QListWidget *>(QStringLiteral("cblFiltro"))->item(0)->checkState(), Qt::Checked);
        // Saved for this user only.
        w->guardaFiltro();
        // Exactly one saved filter row for GRID 1 and the current user.
        QCOMPARE(fb::queryValue(m_db.connection(), QStringLiteral("SELECT COUNT(*) FROM FILTRO WHERE GRID = 1 AND "
                                                                  "USUARIO = ?"), {m_datos->currentUserId()})
                     .toInt(),
                 1);
        // The saved row with ID 1 has a null TABLA.
        QVERIFY(fb::queryValue(m_db.connection(), QStringLiteral("SELECT TABLA FROM FILTRO WHERE ID = 1")).isNull());
        w->close();
        w.reset();
        // Reopening brings the saved filter back together with the default active choice.
        std::unique_ptr<TFBusqueda> again(open(QStringLiteral("TFBscClientes")));
        QCOMPARE(again->FCondicion(), QStringLiteral("(ACTIVO = 1) AND (POBLACION = 'Madrid')"));
        // Clearing and saving again leaves later tests with an unfiltered customer list.
        again->limpiaFiltro();
        again->guardaFiltro();
        again->close();

        // Cast to the concrete class to reach its role toggles.
        std::unique_ptr<TFBscOtros> otros(static_cast<TFBscOtros *>(open(QStringLiteral("TFBscOtros"))));
        otros->btOportunidad->setChecked(true);
        otros->btContacto->setChecked(true);
        QTRY_VERIFY(otros->listaCompleta());
        // Both role toggles are ORed inside a single pair of parentheses.
        QCOMPARE(otros->FCondicion(), QStringLiteral("(ES_OPORTUNIDAD = 1 OR ES_CONTACTO = 1)"));
        QCOMPARE(otros->ZBusca.recordCount(), count(m_db.connection(), QStringLiteral("VOTROS"),
                                                    QStringLiteral("ES_OPORTUNIDAD = 1 OR ES_CONTACTO = 1")));
        otros->close();

        std::unique_ptr<TFBscProductos> art(static_cast<TFBscProductos *>(open(QStringLiteral("TFBscProductos"))));
        // Choice 2 is set without emitting activated; the product type activation reloads with
        // both, and only SERVICIO = 1 remains in the condition.
        art->findChild<QComboBox *>(QStringLiteral("cbActivos"))->setCurrentIndex(2);
        art->cbTipo->setCurrentIndex(2);
        emit art->cbTipo->activated(2);
        QTRY_VERIFY(art->listaCompleta());
        QCOMPARE(art->FCondicion(), QStringLiteral("(SERVICIO = 1)"));
        art->close();
    }

    // Keyboard paths, and Enter opening the row once an edit window is registered.
    // The filter bar narrows a list only while the user works in it: the focus moving to another
    // window of the program clears it, a dialog the list opened itself does not.
    void filterBarClearedWhenFocusLeaves()
    {
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscFacturasV")));
        QVERIFY(w);
        DBGrid *grid = w->grid();
        Dataset &ds = w->ZBusca;
        const int all = ds.recordCount();
        int col = -1;
        // First text column by grid index whose row 0 value is not empty.
        for (int c = 0; c < grid->gridColumnCount() && col < 0; ++c)
            if (grid->fieldOf(c) && grid->fieldOf(c)->isText() && grid->gridColumnVisible(c) &&
                !grid->cellText(0, c).isEmpty())
                col = c;
        QVERIFY(col >= 0);
        // The list is made active and the grid focused so that the later move of focus to another
        // window can be observed.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        // Typing row 0's value in the header editor and pressing Return applies the filter; the
        // demo data must hold rows with other values so the list narrows.
        grid->gridHeader()->editor(col)->setCurrentText(grid->cellText(0, col));
        QTest::keyClick(grid->gridHeader()->editor(col)->lineEdit(), Qt::Key_Return);
        const int narrowed = ds.recordCount();
        QVERIFY(narrowed < all);

        // A dialog whose parent is the list: focus moving into it keeps the filter.
        QDialog own(w.get());
        auto *ownEdit = new QLineEdit(&own);
        own.show();
        QApplication::setActiveWindow(&own);
        QVERIFY(QTest::qWaitForWindowActive(&own));
        ownEdit->setFocus();
        QTRY_VERIFY(ownEdit->hasFocus());
        QCOMPARE(ds.recordCount(), narrowed);
        own.hide();

        // A parentless widget is a separate window of the program; focus there clears both the
        // filter value and the editor text.
        QWidget other;
        auto *otherEdit = new QLineEdit(&other);
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        otherEdit->setFocus();
        QTRY_COMPARE(ds.recordCount(), all);
        QVERIFY(grid->gridColumn(col).filterValue.isEmpty());
        QVERIFY(grid->gridHeader()->editor(col)->currentText().isEmpty());
        w->close();
    }

    // "Operaciones" acts on the current column, also when the menu opens from the tool bar; sum,
    // average, maximum and minimum only on decimal columns, count on any.
    void operationsActOnTheCurrentColumn()
    {
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscFacturasV")));
        QVERIFY(w);
        DBGrid *grid = w->grid();
        int decimal = -1, integer = -1;
        // Picks the first visible decimal column and the first visible integer or small integer
        // column.
        for (int c = 0; c < grid->gridColumnCount(); ++c) {
            const Field *f = grid->fieldOf(c);
            if (!f || !grid->gridColumnVisible(c))
                continue;
            if (f->type() == FieldType::Double && decimal < 0)
                decimal = c;
            if ((f->type() == FieldType::Integer || f->type() == FieldType::Small) && integer < 0)
                integer = c;
        }
        QVERIFY(decimal >= 0 && integer >= 0);
        auto *ops = w->findChild<QMenu *>(QStringLiteral("Operaciones"));
        QVERIFY(ops);
        // Opening the menu as the tool bar does: no column was right-clicked.
        const auto openOn = [&](int column) {
            grid->setCurrentGridColumn(column);
            emit w->findChild<QMenu *>(QStringLiteral("PopupGrid"))->aboutToShow();
            emit ops->aboutToShow();
        };
        // Operation actions are named "op" followed by their text id, e.g. "op158".
        const auto item = [&](int textId) { return w->findChild<QAction *>(QStringLiteral("op%1").arg(textId)); };
        const int sum = 158, count = 159, average = 160, max = 161, min = 162;

        openOn(decimal);
        for (int id : {sum, count, average, max, min})
            QVERIFY2(item(id)->isEnabled(), qPrintable(item(id)->text()));
        item(sum)->trigger();
        QCOMPARE(grid->gridColumn(decimal).footer, FooterKind::Sum);
        QVERIFY(!grid->gridColumn(decimal).footerText.isEmpty());

        openOn(integer);
        QVERIFY(item(count)->isEnabled());
        for (int id : {sum, average, max, min})
            QVERIFY2(!item(id)->isEnabled(), qPrintable(item(id)->text()));
        item(count)->trigger();
        QCOMPARE(grid->gridColumn(integer).footer, FooterKind::Count);
        // Footers belong to each column: the integer column's Count leaves the decimal column's
        // Sum in place.
        QCOMPARE(grid->gridColumn(decimal).footer, FooterKind::Sum);

        openOn(decimal);
        // The checked item reflects the footer the column already has.
        QVERIFY(item(sum)->isChecked());
        item(sum)->trigger(); // the same choice again: no footer
        QCOMPARE(grid->gridColumn(decimal).footer, FooterKind::None);
        w->close();
    }

    void keyboard()
    {
        // Registers TFClientes as a dialog that, on the next event loop turn, counts one opening
        // and accepts.
        registerModuleWindow(QStringLiteral("TFClientes"), OpenKind::DialogKept, [](QWidget *parent) {
            auto *d = new QDialog(parent);
            QTimer::singleShot(0, d, [d] {
                ++g_editOpened;
                d->accept();
            });
            return d;
        });
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscClientes")));
        DBGrid *grid = w->grid();
        // New and modify are enabled now that TFClientes is registered, unlike in lists.
        QVERIFY(w->findChild<QAction *>(QStringLiteral("aNuevo"))->isEnabled());
        QVERIFY(w->findChild<QAction *>(QStringLiteral("aModificar"))->isEnabled());
        QVERIFY(w->findChild<QAction *>(QStringLiteral("aNuevo"))->toolTip().contains(QLatin1String("Ins")));
        QVERIFY(w->findChild<QToolButton *>(QStringLiteral("btExcel"))->toolTip().contains(QLatin1String("Ctrl+E")));
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        grid->setFocus();

        // Enter opens the row in its edit window.
        QTest::keyClick(grid, Qt::Key_Return);
        QTRY_COMPARE(g_editOpened, 1);
        // The list is made active and focused again after the dialog.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        grid->setFocus();

        // Ctrl+F goes to the search box; F3 finds the next match.
        QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(w->findChild<QLineEdit *>(QStringLiteral("Search"))->hasFocus());
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("Search")), QStringLiteral("S"));
        // Mode 2 is chosen; the F3 check needs at least two rows matching "S".
        w->findChild<QComboBox *>(QStringLiteral("cbMode"))->setCurrentIndex(2);
        QTest::keyClick(w->findChild<QLineEdit *>(QStringLiteral("Search")), Qt::Key_Return);
        const int firstMatch = w->ZBusca.currentViewRow();
        QTest::keyClick(grid, Qt::Key_F3);
        QVERIFY(w->ZBusca.currentViewRow() > firstMatch);

        // Typing in the grid finds by the sorted column.
        const int nameCol = grid->columnOfField(QStringLiteral("NOMBRE"));
        // Sorts by NOMBRE so that typing searches that column.
        grid->titleClick(nameCol);
        // Moving to the last row makes the typed search have to move the current row.
        w->ZBusca.last();
        grid->setFocus();
        const QString target = grid->cellText(3, nameCol);
        QTest::keyClicks(grid, target.left(4));
        QVERIFY(grid->cellText(w->ZBusca.currentViewRow(), nameCol).startsWith(target.left(4), Qt::CaseInsensitive));

        // Space ticks the row.
        QTest::qWait(1300);
        QTest::keyClick(grid, Qt::Key_Space);
        // Exactly one row ticked, since nothing was ticked earlier in this test.
        QCOMPARE(grid->selectedCount(), 1);

        // Esc closes the floating filter.
        w->muestraFiltro(true);
        QVERIFY(w->findChild<QFrame *>(QStringLiteral("jvFiltro"))->isVisible());
        QTest::keyClick(w->findChild<QFrame *>(QStringLiteral("jvFiltro")), Qt::Key_Escape);
        QVERIFY(!w->findChild<QFrame *>(QStringLiteral("jvFiltro"))->isVisible());

        // F5 reloads and comes back to the same row.
        const QVariant key = w->ZBusca.field(0).value();
        QTest::keyClick(grid, Qt::Key_F5);
        QTRY_VERIFY(w->listaCompleta());
        QCOMPARE(w->ZBusca.field(0).value(), key);

        // Ctrl+E exports after asking.
        m_asked.clear();
        QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
        // Ctrl+E must ask txt(550); the exported file is removed afterwards.
        QVERIFY(m_asked.contains(txt(550)));
        QVERIFY(QFile::exists(w->ultimaExportacion()));
        QFile::remove(w->ultimaExportacion());

        // Del asks once, with the singular noun, and deletes through the data module.
        const int before = w->ZBusca.recordCount();
        // With no rows ticked, Delete acts on the current row, hence the singular noun in the
        // question.
        grid->clearRowSelection();
        // A customer nothing refers to, made through the data module and shown by its key alone.
        Dataset &cli = m_datos->ZCli;
        // nuevoCli starts a new customer in ZCli; post writes it, and its ID is read back
        // afterwards.
        nuevoCli();
        cli.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("CLIENTE PARA BORRAR"));
        // PAIS is copied from an existing customer.
        cli.field(QStringLiteral("PAIS")).setValue(fb::queryValue(m_db.connection(), QStringLiteral("SELECT FIRST 1 PAIS FROM CLIENTES")));
        cli.post();
        const QVariant unused = cli.field(QStringLiteral("ID")).value();
        // recargaFila adds the new customer to the list and makes it the current row, as the next
        // two checks show.
        w->recargaFila(unused);
        QCOMPARE(w->ZBusca.recordCount(), before + 1);
        QCOMPARE(w->ZBusca.field(QStringLiteral("ID")).value().toInt(), unused.toInt());
        grid->setFocus();
        m_asked.clear();
        QTest::keyClick(grid, Qt::Key_Delete);
        // The question is txt(30), a space, txt(42) in lower case and a question mark.
        QCOMPARE(m_asked.value(0), txt(30) + QLatin1Char(' ') + txt(42).toLower() + QLatin1Char('?'));
        QCOMPARE(m_asked.count(txt(31)), 0); // the per-row question was answered by the list's own
        // The row leaves the list and the customer leaves the database.
        QTRY_COMPARE(w->ZBusca.recordCount(), before);
        QCOMPARE(fb::queryValue(m_db.connection(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE ID = ?"), {unused}).toInt(), 0);
        w->close();
    }

    // "Ficha" waits, saying why, for the party window; once it is there it opens the row's party.
    // Last, since it registers a party window for the rest of the run.
    void partyCard()
    {
        std::unique_ptr<TFBusqueda> w(open(QStringLiteral("TFBscGastos")));
        QVERIFY(w);
        auto *ficha = w->findChild<QToolButton *>(QStringLiteral("btFicha"));
        QVERIFY(ficha);
        // Without a registered TFProveedores the button is disabled, with txt(3414) in its
        // tooltip.
        QVERIFY(!ficha->isEnabled());
        QVERIFY(ficha->toolTip().contains(txt(3414)));
        QVariant opened;
        registerEditWindow(QStringLiteral("TFProveedores"), [&opened](QWidget *parent, const QVariant &id) -> QWidget * {
            opened = id;
            auto *card = new QDialog(parent);
            QTimer::singleShot(0, card, &QDialog::reject);
            return card;
        });
        // A fresh window is opened to pick up the registration; reset deletes the old one.
        w.reset(open(QStringLiteral("TFBscGastos")));
        ficha = w->findChild<QToolButton *>(QStringLiteral("btFicha"));
        QVERIFY(ficha->isEnabled());
        QVERIFY(!ficha->toolTip().contains(txt(3414)));
        ficha->click();
        // The id handed to the card must be ORIGEN of the current row.
        QCOMPARE(opened, w->ZBusca.field(QStringLiteral("ORIGEN")).value());
    }
};

// Creates the application object and runs the private slots in declaration order; keyboard and
// partyCard rely on coming after the other tests.
QTEST_MAIN(TstListWindows)
#include "tst_listwindows.moc"
