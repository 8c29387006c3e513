// The small catalogue windows over the demo data: Select closes only after a real save, deletes
// ask and refuse rows still in use, and the columns are laid out as designed or catalogued.
#include "../browse/EditFixture.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"
#include "windows/CatalogueWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace quorvel;

namespace {

int count(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params).toInt();
}

// Types into the grid's current cell as a user does: the first key opens the editor.
void typeIntoCell(RecordGrid *grid, const QString &text)
{
    QTest::keyClick(grid, text.at(0).toLatin1());
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, text.mid(1));
}

} // namespace

class TstCatalogWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditFixture::setUpProcess(); }
    void init() { QVERIFY(m_fx.open()); }
    void cleanup()
    {
        m_fx.log->answers = {QMessageBox::No};
        m_fx.close();
    }

    // A new sector without its description is refused by the rules: Select leaves the window
    // open on the new row; with the description typed in, Select saves and closes with OK.
    void selectClosesOnlyWhenTheSaveSucceeded()
    {
        TFSector w;
        show(w);
        const int before = count(m_fx.db->connection(), QStringLiteral("SELECT COUNT(*) FROM SECTOR"));
        w.insertar();
        QCOMPARE(w.activeSource()->state(), Dataset::State::Insert);
        QTest::mouseClick(w.btSelect(), Qt::LeftButton);
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_fx.log->said[0].text.contains(txt(273)));
        QVERIFY(w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(w.activeSource()->state(), Dataset::State::Insert);

        typeIntoCell(w.grid(), QStringLiteral("Hosteleria"));
        QTest::mouseClick(w.btSelect(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(count(m_fx.db->connection(), QStringLiteral("SELECT COUNT(*) FROM SECTOR")), before + 1);
        QCOMPARE(fb::queryValue(m_fx.db->connection(), QStringLiteral("SELECT DESCRIPCION FROM SECTOR WHERE ID = ?"),
                                {w.chosenId()})
                     .toString(),
                 QStringLiteral("Hosteleria"));
    }

    // Deleting a province asks first; a province parties still use is refused, saying by whom.
    void provincesAskAndRefuseWhatIsInUse()
    {
        TFProvincias w;
        show(w);
        Dataset &ds = *w.activeSource();
        fb::Connection &c = m_fx.db->connection();
        QVERIFY(ds.locate(QStringLiteral("ID"), 2)); // Albacete: nobody lives there
        m_fx.log->answers = {QMessageBox::No};
        w.borrar();
        QCOMPARE(m_fx.log->texts(), QStringList{txt(31)});
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE ID = 2")), 1);
        m_fx.log->said.clear();
        w.borrar(); // yes
        QCOMPARE(m_fx.log->texts(), QStringList{txt(31)});
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE ID = 2")), 0);

        QVERIFY(ds.locate(QStringLiteral("ID"), 28)); // Madrid
        m_fx.log->said.clear();
        w.borrar();
        const int clients = count(c, QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE PROVINCIA = 28"));
        QVERIFY(clients > 0);
        QCOMPARE(m_fx.log->said.size(), 1); // refused before asking
        QCOMPARE(m_fx.log->said[0].kind, MessageKind::Mensaje);
        QVERIFY2(m_fx.log->said[0].text.startsWith(
                     QStringLiteral("No se puede borrar «Madrid»: está en uso (clientes: %1").arg(clients)),
                 qPrintable(m_fx.log->said[0].text));
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE ID = 28")), 1);
        EditFixture::grab(&w, QStringLiteral("TFProvincias"));
    }

    // A payment method on invoices is not deleted; one nobody uses is, after the question.
    void paymentMethodsInUseStay()
    {
        TFFormaPago w;
        show(w);
        Dataset &ds = *w.activeSource();
        fb::Connection &c = m_fx.db->connection();
        QVERIFY(ds.locate(QStringLiteral("ID"), 1)); // Contado
        w.borrar();
        const int documents = count(c, QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE FORMAPAGO = 1"));
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY2(m_fx.log->said[0].text.contains(QStringLiteral("documentos de venta: %1").arg(QLocale().toString(documents))),
                 qPrintable(m_fx.log->said[0].text));
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM FPAGO WHERE ID = 1")), 1);

        fb::execute(c, QStringLiteral("INSERT INTO FPAGO (ID, DESCRIPCION, DIAS, RECIBO) VALUES (90, 'Pagaré', 90, 0)"));
        ds.refresh();
        QVERIFY(ds.locate(QStringLiteral("ID"), 90));
        m_fx.log->said.clear();
        w.borrar();
        QCOMPARE(m_fx.log->texts(), QStringList{txt(31)});
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM FPAGO WHERE ID = 90")), 0);
    }

    // Categories: deleting asks; the colour comes from the colour chooser; never a chooser itself.
    void categories()
    {
        TFCat w;
        TFCat::colourChooser() = [](QWidget *, const QColor &) { return QColor(255, 0, 0); };
        show(w);
        QVERIFY(!w.btSelect()->isVisible());
        Dataset &ds = *w.activeSource();
        QVERIFY(ds.locate(QStringLiteral("ID"), 3));
        w.eligeColor();
        QVERIFY(w.grabar());
        QCOMPARE(count(m_fx.db->connection(), QStringLiteral("SELECT COLOR FROM CATEGORIAS WHERE ID = 3")), 0x0000FF);
        QCOMPARE(TFCat::fromStored(0x0000FF), QColor(255, 0, 0));

        // In use by a follow-up entry: refused before asking.
        fb::Connection &c = m_fx.db->connection();
        fb::execute(c, QStringLiteral("UPDATE SEGUIMIENTO SET CATEGORIA = 3 WHERE ID = (SELECT MIN(ID) FROM SEGUIMIENTO)"));
        QVERIFY(count(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO WHERE CATEGORIA = 3")) > 0);
        w.borrar();
        QCOMPARE(m_fx.log->said.size(), 1);
        QCOMPARE(m_fx.log->said[0].kind, MessageKind::Mensaje);
        QVERIFY2(m_fx.log->said[0].text.startsWith(QStringLiteral("No se puede borrar")), qPrintable(m_fx.log->said[0].text));
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM CATEGORIAS WHERE ID = 3")), 1);
        // Unused: asked first; No keeps it.
        fb::execute(c, QStringLiteral("UPDATE SEGUIMIENTO SET CATEGORIA = NULL WHERE CATEGORIA = 3"));
        for (const char *table : {"AGENDA", "TAREAS", "CONTACTOS"})
            fb::execute(c, QStringLiteral("UPDATE %1 SET CATEGORIA = NULL WHERE CATEGORIA = 3").arg(QLatin1String(table)));
        m_fx.log->said.clear();
        m_fx.log->answers = {QMessageBox::No};
        w.borrar();
        QCOMPARE(m_fx.log->texts(), QStringList{txt(31)});
        QCOMPARE(count(c, QStringLiteral("SELECT COUNT(*) FROM CATEGORIAS WHERE ID = 3")), 1);
        EditFixture::grab(&w, QStringLiteral("TFCat"));
    }

    // Payment methods keep their three designed columns at 70 %, 15 % and the rest of the width
    // even though their grid is catalogued; sectors take theirs from the catalogue.
    void columnsDesignedOrCatalogued()
    {
        TFFormaPago pagos;
        show(pagos);
        RecordGrid *g = pagos.grid();
        QCOMPARE(g->gridColumns().size(), 3);
        QCOMPARE(g->gridColumns()[0].field, QStringLiteral("DESCRIPCION"));
        for (const int width : {600, 820}) {
            pagos.resize(width, 400);
            QApplication::processEvents();
            const int w = g->width() - 42;
            QCOMPARE(g->columnWidth(0), w * 70 / 100);
            QCOMPARE(g->columnWidth(1), w * 15 / 100);
            // The last takes the rest, and what the scroll bar leaves too.
            QVERIFY(g->columnWidth(2) >= w - w * 70 / 100 - w * 15 / 100);
        }
        QCOMPARE(g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Días"));
        EditFixture::grab(&pagos, QStringLiteral("TFFormaPago"));

        TFSector sectores;
        show(sectores);
        QCOMPARE(sectores.windowTitle(), QStringLiteral("Sectores"));
        QStringList fields;
        for (const RecordGridColumn &c : sectores.grid()->gridColumns()) {
            fields << c.field;
            QCOMPARE(c.readOnly, c.field == QLatin1String("ID"));
        }
        fields.sort();
        QCOMPARE(fields, (QStringList{"DESCRIPCION", "ID"}));
        QVERIFY(sectores.idTabla() > 0);

        // A grid of one column fills the width at every size.
        TFAux one(nullptr, QStringLiteral("FUna"), &m_fx.datos->ZSector, QStringLiteral("62"));
        one.setDesignedColumns({{QStringLiteral("DESCRIPCION"), QStringLiteral("70"), 100, true, false, 100, {}}});
        show(one);
        for (const int width : {400, 700}) {
            one.resize(width, 300);
            QApplication::processEvents();
            QVERIFY(one.grid()->columnWidth(0) >= one.grid()->width() - 42);
        }
    }

    // A catalogue window edits a dataset of the data module, which the program's lookups share:
    // its filter bar narrows the rows only while the window is in use, and closing lets every row
    // through again. The pop-up menu saves the column set.
    void filterBarNarrowsOnlyWhileOpen()
    {
        TFFormaPago w;
        show(w);
        Dataset &ds = *w.activeSource();
        const int all = ds.recordCount();
        QVERIFY(all > 1);
        RecordGrid *grid = w.grid();
        QVERIFY(grid->filterBar()->filterBarVisible());
        const int column = grid->datasetModel()->columnOf(QStringLiteral("DESCRIPCION"));
        QVERIFY(column >= 0);
        QComboBox *box = grid->filterBar()->editor(column);
        QVERIFY(box);
        const QString value = ds.viewValue(1, ds.field(QStringLiteral("DESCRIPCION")).index()).toString();
        box->setCurrentText(value);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.field(QStringLiteral("DESCRIPCION")).asString(), value);

        auto *menu = w.findChild<QMenu *>(QStringLiteral("PopupCfg"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), txt(169));

        QTest::mouseClick(w.btFin(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(ds.recordCount(), all);
        QVERIFY(!ds.filtered());
    }

    // Catalogue windows tick rows with a check box in the first column: by the mouse's model path
    // and by the space key; the ticks stay with their rows when the list is sorted and go when it
    // is read again.
    void rowCheckBoxes()
    {
        TFSector w;
        show(w);
        RecordGrid *grid = w.grid();
        Dataset &ds = *w.activeSource();
        QVERIFY(ds.recordCount() > 2);
        QVERIFY(grid->rowCheckBoxes());
        QAbstractItemModel *model = grid->model();
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
        QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        const QVariant second = ds.viewValue(1, ds.field(QStringLiteral("ID")).index());
        QVERIFY(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
        grid->setCurrentIndex(model->index(2, 0));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(grid->selectedCount(), 2);
        QCOMPARE(ds.state(), Dataset::State::Browse); // the space ticked, it did not start an edit

        // Sorted the other way, the ticked row is still ticked wherever it now stands.
        grid->sortByColumn(grid->datasetModel()->columnOf(QStringLiteral("ID")));
        grid->sortByColumn(grid->datasetModel()->columnOf(QStringLiteral("ID")));
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.viewValue(r, ds.field(QStringLiteral("ID")).index()) == second)
                QVERIFY(grid->isRowSelected(r));
        QCOMPARE(grid->selectedCount(), 2);

        ds.refresh();
        QCOMPARE(grid->selectedCount(), 0);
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

QTEST_MAIN(TstCatalogWindows)
#include "tst_catalogwindows.moc"
