// The customer and product pickers over the demo data, driven by the keyboard alone.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/fb/Statement.h"
#include "windows/Pickers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

class TstPickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditFixture::setUpProcess(); }
    void init() { QVERIFY(m_fx.open()); }
    void cleanup() { m_fx.close(); }

    // Type the beginning of a value of the sorted column, go one row down, Enter: that row's key.
    void choosesWithTheKeyboardAlone()
    {
        TFBuscarCliente w;
        show(w);
        Dataset &rows = w.ZBusca();
        QVERIFY(rows.recordCount() > 10);
        QVERIFY(w.searchBox()->hasFocus());
        const Field *sorted = rows.findField(rows.sortField());
        QVERIFY(sorted && sorted->isText());
        const QString wanted = rows.viewValue(6, sorted->index()).toString();
        const QString typed = wanted.left(4).toLower();
        int expected = -1; // the first row shown that begins with it, whatever the letter case
        for (int r = 0; r < rows.recordCount() && expected < 0; ++r)
            if (rows.viewValue(r, sorted->index()).toString().startsWith(typed, Qt::CaseInsensitive))
                expected = r;
        QTest::keyClicks(w.searchBox(), typed);
        QCOMPARE(rows.currentViewRow(), expected);
        QTest::keyClick(w.searchBox(), Qt::Key_Down);
        QCOMPARE(rows.currentViewRow(), expected + 1);
        const QVariant key = rows.viewValue(expected + 1, rows.field(QStringLiteral("ID")).index());
        EditFixture::grab(&w, QStringLiteral("TFBuscarCliente"));
        QTest::keyClick(w.searchBox(), Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.chosenKey(), key);
    }

    // From the grid too: letters go to the search box, Enter on a row chooses it; Esc backs out.
    void typingInTheGridSearches()
    {
        TFBuscarCliente w;
        w.FId = 4;
        show(w);
        QCOMPARE(w.chosenKey().toInt(), 4); // positioned on the preset
        w.grid()->setFocus();
        QTest::keyClick(w.grid(), Qt::Key_Down);
        QTest::keyClick(w.grid(), Qt::Key_A);
        QCOMPARE(w.searchBox()->text(), QStringLiteral("a"));
        QVERIFY(w.searchBox()->hasFocus());
        w.grid()->setFocus();
        const QVariant key = w.chosenKey();
        QTest::keyClick(w.grid(), Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.chosenKey(), key);

        show(w);
        QTest::keyClick(w.searchBox(), Qt::Key_Escape);
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    // A preset id that no longer exists leaves the picker on its first row; products by code.
    void presets()
    {
        TFBuscarCliente customers;
        customers.FId = 999999;
        show(customers);
        QCOMPARE(customers.ZBusca().recNo(), 1);
        customers.close();

        TFBuscarArticulo products;
        products.FCodigo = QStringLiteral("P0002");
        show(products);
        QCOMPARE(products.chosenKey().toString(), QStringLiteral("P0002"));
        QCOMPARE(products.windowTitle(), QStringLiteral("Productos"));
    }

    // Add and edit wait for the edit window to be registered; delete asks the picker's question.
    void buttonsAndDelete()
    {
        TFBuscarProveedor w;
        show(w);
        QVERIFY(!w.button(QStringLiteral("btAdd"))->isEnabled());
        QVERIFY(!w.button(QStringLiteral("btEdit"))->isEnabled());
        QVERIFY(w.button(QStringLiteral("btSelect"))->isEnabled());
        const int suppliers = fb::queryValue(m_fx.db->connection(), QStringLiteral("SELECT COUNT(*) FROM PROVEEDORES")).toInt();
        m_fx.log->answers = {QMessageBox::No};
        w.btDelClick();
        QCOMPARE(m_fx.log->texts(), QStringList{txt(30) + QStringLiteral(" ") + txt(297) + QStringLiteral("?")});
        QCOMPARE(fb::queryValue(m_fx.db->connection(), QStringLiteral("SELECT COUNT(*) FROM PROVEEDORES")).toInt(), suppliers);

        registerEditWindow(QStringLiteral("TFProveedores"), [](QWidget *, const QVariant &) { return nullptr; });
        w.btRefreshClick();
        QVERIFY(w.button(QStringLiteral("btAdd"))->isEnabled());
        QVERIFY(w.button(QStringLiteral("btEdit"))->isEnabled());
    }

    // The filter bar under the titles narrows the picker's rows by a column's value, offered from
    // the catalogue's value list; closing the picker lets every row through again for its next
    // use. The pop-up menu chooses and saves the columns; the navigator moves along the rows.
    void filterBarMenuAndNavigator()
    {
        TFBuscarArticulo w;
        show(w);
        RecordGrid *grid = w.grid();
        Dataset &rows = w.ZBusca();
        const int all = rows.recordCount();
        QVERIFY(all > 5);
        QVERIFY(grid->filterBar()->filterBarVisible());
        const int family = grid->datasetModel()->columnOf(QStringLiteral("FAMILIA"));
        QVERIFY(family >= 0);
        QComboBox *box = grid->filterBar()->editor(family);
        QVERIFY(box);
        QCOMPARE(box->count(), 1 + int(buscaColumnLista(grid->gridColumns()[family].idCampo).size()));
        const QString value = rows.viewValue(0, rows.field(QStringLiteral("FAMILIA")).index()).toString();
        const int item = box->findText(value);
        QVERIFY2(item > 0, qPrintable(value));
        box->setCurrentIndex(item);
        emit box->activated(item);
        QVERIFY(rows.recordCount() >= 1 && rows.recordCount() < all);
        for (int r = 0; r < rows.recordCount(); ++r)
            QCOMPARE(rows.viewValue(r, rows.field(QStringLiteral("FAMILIA")).index()).toString(), value);

        auto *menu = w.findChild<QMenu *>(QStringLiteral("PopupCfg"));
        QVERIFY(menu);
        QStringList items;
        for (QAction *a : menu->actions())
            items << a->objectName();
        QCOMPARE(items, (QStringList{QStringLiteral("N1"), QStringLiteral("N1691")}));
        QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);

        auto *last = w.findChild<QToolButton *>(QStringLiteral("nav_go-last"));
        auto *first = w.findChild<QToolButton *>(QStringLiteral("nav_go-first"));
        QVERIFY(last && first);
        last->click();
        QCOMPARE(rows.recNo(), rows.recordCount());
        first->click();
        QCOMPARE(rows.recNo(), 1);

        QTest::keyClick(w.searchBox(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(rows.recordCount(), all);
        QVERIFY(box->currentText().isEmpty());
    }

private:
    void show(QDialog &w)
    {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    EditFixture m_fx;
};

QTEST_MAIN(TstPickers)
#include "tst_pickers.moc"
