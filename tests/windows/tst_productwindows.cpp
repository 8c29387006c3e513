// The product window and the product list over the demo data: a product typed in by keyboard,
// its code refused while another product has it, duplicated from the list onto a new code, and
// a product that documents use kept (or marked inactive) instead of deleted.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/Documents.h"
#include "core/Products.h"
#include "data/fb/Statement.h"
#include "windows/CatalogueWindows.h"
#include "windows/ListWindows.h"
#include "windows/NotesBox.h"
#include "windows/Pickers.h"
#include "windows/TFBscProductos.h"
#include "windows/TFProducto.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

namespace {

QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

// A product on demo invoices, and how many invoices have it.
std::pair<QString, int> productOnInvoices(fb::Connection &c)
{
    const QString code =
        value(c, QStringLiteral("SELECT FIRST 1 L.ARTICULO FROM LIN_VEN L JOIN VENTAS V ON V.ID = L.ORIGEN "
                                "WHERE V.TIPO = 'FV' AND L.ARTICULO IS NOT NULL "
                                "GROUP BY L.ARTICULO ORDER BY COUNT(DISTINCT V.ID) DESC"))
            .toString();
    const int n = value(c,
                        QStringLiteral("SELECT COUNT(DISTINCT V.ID) FROM VENTAS V JOIN LIN_VEN L ON L.ORIGEN = V.ID "
                                       "WHERE V.TIPO = 'FV' AND L.ARTICULO = ?"),
                        {code})
                      .toInt();
    return {code, n};
}

} // namespace

class TstProductWindows : public QObject
{
    Q_OBJECT

    EditFixture m_fx;

    void show(QWidget &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerCatalogueWindows();
        registerPickers();
        registerListWindows();
        registerTFProducto();
    }
    void init() { QVERIFY(m_fx.open()); }
    void cleanup() { m_fx.close(); }

    // The VAT list offers the company's rates that are set, in the order general, reduced,
    // super-reduced.
    void vatRates_data()
    {
        QTest::addColumn<QVariantMap>("company");
        QTest::addColumn<QList<double>>("rates");
        const QVariant none;
        QTest::newRow("all three") << QVariantMap{{"IVA_GENERAL", 21.0},
                                                  {"IVA_REDUCIDO", 10.0},
                                                  {"IVA_SUPERREDUCIDO", 4.0}}
                                   << QList<double>{21, 10, 4};
        QTest::newRow("no reduced rate") << QVariantMap{{"IVA_GENERAL", 21.0},
                                                        {"IVA_REDUCIDO", none},
                                                        {"IVA_SUPERREDUCIDO", 4.0}}
                                         << QList<double>{21, 4};
        QTest::newRow("zero is a rate") << QVariantMap{{"IVA_GENERAL", 21.0}, {"IVA_SUPERREDUCIDO", 0.0}}
                                        << QList<double>{21, 0};
        QTest::newRow("none set") << QVariantMap{} << QList<double>{};
    }
    void vatRates()
    {
        QFETCH(QVariantMap, company);
        QFETCH(QList<double>, rates);
        QCOMPARE(tiposIvaEmpresa(company), rates);
    }

    // A new product typed in: a code another product has is refused on leaving the box, with
    // the focus back in it and nothing saved; a free code is saved with what was typed, and the
    // code cannot be changed afterwards.
    void productTypedInAndCodeTaken()
    {
        fb::Connection &c = m_fx.db->connection();
        const QString taken =
            value(c, QStringLiteral("SELECT FIRST 1 ARTICULO FROM ARTICULOS ORDER BY ARTICULO")).toString();
        const int before = value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")).toInt();
        nuevoProducto();
        TFProducto w;
        show(w);
        QCOMPARE(m_fx.datos->ZArt.state(), Dataset::State::Insert);
        QVERIFY(!w.codigo()->isReadOnly());
        QTRY_VERIFY(w.codigo()->hasFocus());

        // The VAT list: the empty item, then the company's rates.
        const QList<double> rates = tiposIvaEmpresa(m_fx.datos->empresa());
        QCOMPARE(w.iva()->count(), rates.size() + 1);
        QCOMPARE(w.iva()->itemText(0), QString());

        QTest::keyClicks(w.codigo(), taken.toLower());
        QTest::keyClick(w.codigo(), Qt::Key_Tab);
        QTRY_COMPARE(m_fx.log->said.size(), 1);
        QCOMPARE(m_fx.log->said[0].text, txt(294) + txt(296));
        QTRY_VERIFY(w.codigo()->hasFocus());
        QCOMPARE(m_fx.datos->ZArt.state(), Dataset::State::Insert);

        w.codigo()->selectAll();
        QTest::keyClicks(w.codigo(), QStringLiteral("tst-01"));
        QTest::keyClick(w.codigo(), Qt::Key_Tab);
        QTest::qWait(50);
        QCOMPARE(m_fx.log->said.size(), 1); // a free code says nothing
        auto *desc = w.findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION"));
        QVERIFY(desc);
        desc->setFocus();
        QTest::keyClicks(desc, QStringLiteral("Cable de red"));
        auto *pvp = w.findChild<DBEdit *>(QStringLiteral("DBPVP"));
        pvp->setFocus();
        QTest::keyClicks(pvp, QStringLiteral("10,50"));
        w.familia()->combo()->setFocus();
        QTest::keyClick(w.familia()->combo(), Qt::Key_Down); // the first family: it is required
        if (!rates.isEmpty())                                // a new product starts at the general rate
            QCOMPARE(w.iva()->currentIndex(), 1);
        QTest::mouseClick(w.btOk(), Qt::LeftButton);
        QVERIFY2(m_fx.datos->ZArt.state() == Dataset::State::Browse,
                 qPrintable(m_fx.log->texts().join(QLatin1String(" | "))));
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")).toInt(), before + 1);
        QCOMPARE(value(c, QStringLiteral("SELECT DESCRIPCION FROM ARTICULOS WHERE ARTICULO = 'TST-01'")).toString(),
                 QStringLiteral("CABLE DE RED"));
        QCOMPARE(value(c, QStringLiteral("SELECT PVP FROM ARTICULOS WHERE ARTICULO = 'TST-01'")).toDouble(), 10.5);
        if (!rates.isEmpty()) {
            QCOMPARE(value(c, QStringLiteral("SELECT IVA FROM ARTICULOS WHERE ARTICULO = 'TST-01'")).toDouble(),
                     rates[0]);
        }
        QVERIFY(w.codigo()->isReadOnly());
        EditFixture::grab(&w, QStringLiteral("TFProducto"));
        w.close();
    }

    // Choosing the supplier already set leaves the product as it was; another one edits it.
    void supplierPickedAgainChangesNothing()
    {
        fb::Connection &c = m_fx.db->connection();
        const QString code =
            value(c, QStringLiteral("SELECT FIRST 1 ARTICULO FROM ARTICULOS WHERE PROVEEDOR IS NOT NULL")).toString();
        QVERIFY(buscaProducto(code));
        const QVariant current = m_fx.datos->ZArt.field(QStringLiteral("PROVEEDOR")).value();
        const QVariant other = value(c, QStringLiteral("SELECT FIRST 1 ID FROM PROVEEDORES WHERE ID <> ?"), {current});
        TFProducto w;
        show(w);
        QVariant answer = current;
        w.proveedor()->setPicker([&answer](QWidget *, const QVariant &) -> std::optional<QVariant> { return answer; });
        w.proveedor()->pick();
        QCOMPARE(m_fx.datos->ZArt.state(), Dataset::State::Browse);
        answer = other;
        w.proveedor()->pick();
        QCOMPARE(m_fx.datos->ZArt.state(), Dataset::State::Edit);
        QCOMPARE(m_fx.datos->ZArt.field(QStringLiteral("PROVEEDOR")).asInteger(), other.toInt());
        QTest::mouseClick(w.btNo(), Qt::LeftButton);
        QCOMPARE(m_fx.datos->ZArt.field(QStringLiteral("PROVEEDOR")).value(), current);
    }

    // The notes are edited in their editor and written only when changed.
    void notesEditedThroughTheirButton()
    {
        fb::Connection &c = m_fx.db->connection();
        const QString code = value(c, QStringLiteral("SELECT FIRST 1 ARTICULO FROM ARTICULOS")).toString();
        fb::execute(c, QStringLiteral("UPDATE ARTICULOS SET TEXTO = ? WHERE ARTICULO = ?"),
                    {QStringLiteral("{\\rtf1\\ansi {\\b Garant\\'eda} de dos a\\'f1os}"), code});
        QVERIFY(buscaProducto(code));
        TFProducto w;
        show(w);
        QCOMPARE(w.texto()->shownText().trimmed(), QStringLiteral("Garantía de dos años"));
        const auto original = NotesBox::editor();
        QString offered;
        NotesBox::editor() = [&offered](QWidget *, const QString &, const QString &text) -> std::optional<QString> {
            offered = text;
            return text; // OK without a change
        };
        QVERIFY(!w.texto()->edita());
        QCOMPARE(offered.trimmed(), QStringLiteral("Garantía de dos años"));
        QCOMPARE(m_fx.datos->ZArt.state(), Dataset::State::Browse);
        NotesBox::editor() = [](QWidget *, const QString &, const QString &text) -> std::optional<QString> {
            return text.trimmed() + QStringLiteral(" y montaje");
        };
        QVERIFY(w.texto()->edita());
        QTest::mouseClick(w.btOk(), Qt::LeftButton);
        QCOMPARE(value(c, QStringLiteral("SELECT TEXTO FROM ARTICULOS WHERE ARTICULO = ?"), {code}).toString(),
                 QStringLiteral("Garantía de dos años y montaje"));
        NotesBox::editor() = original;
    }

    // From the list: a duplicate gets a new code and the list stands on it; a product on
    // invoices is not deleted but may be marked inactive; the unused copy is deleted.
    void listDuplicatesAndGuardsDeletes()
    {
        fb::Connection &c = m_fx.db->connection();
        const auto [used, invoices] = productOnInvoices(c);
        QVERIFY(invoices > 0);
        std::unique_ptr<QWidget> widget(createModuleWindow(QStringLiteral("TFBscProductos"), nullptr));
        auto *list = qobject_cast<TFBscProductos *>(widget.get());
        QVERIFY(list);
        list->resize(1200, 700);
        show(*list);
        QTRY_VERIFY(list->listaCompleta());
        QVERIFY(list->findChild<QAction *>(QStringLiteral("aNuevo"))->isEnabled());
        QVERIFY(list->findChild<QAction *>(QStringLiteral("aBorrar"))->isEnabled());

        QVERIFY(list->ZBusca.locate(QStringLiteral("ARTICULO"), used));
        const int before = value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")).toInt();
        list->findChild<QToolButton *>(QStringLiteral("btDup"))->click();
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")).toInt(), before + 1);
        const QString copy = list->ZBusca.field(QStringLiteral("ARTICULO")).asString();
        QVERIFY2(copy != used &&
                     value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE ARTICULO = ?"), {copy}).toInt() == 1,
                 qPrintable(copy));

        // In use: the question, then the refusal naming the invoices; No keeps it active.
        QVERIFY(list->ZBusca.locate(QStringLiteral("ARTICULO"), used));
        QAction *borrar = list->findChild<QAction *>(QStringLiteral("aBorrar"));
        m_fx.log->said.clear();
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::No};
        borrar->trigger();
        QCOMPARE(m_fx.log->said.size(), 2);
        QVERIFY2(m_fx.log->said[1].text.contains(QStringLiteral("tiene %1 facturas").arg(invoices)),
                 qPrintable(m_fx.log->said[1].text));
        QCOMPARE(value(c, QStringLiteral("SELECT ACTIVO FROM ARTICULOS WHERE ARTICULO = ?"), {used}).toInt(), 1);
        // Yes marks it inactive, still not deleted.
        QTRY_VERIFY(list->listaCompleta());
        QVERIFY(list->ZBusca.locate(QStringLiteral("ARTICULO"), used));
        m_fx.log->said.clear();
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::Yes};
        borrar->trigger();
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE ARTICULO = ?"), {used}).toInt(), 1);
        QCOMPARE(value(c, QStringLiteral("SELECT ACTIVO FROM ARTICULOS WHERE ARTICULO = ?"), {used}).toInt(), 0);

        // The copy is on no document: deleted after the one question.
        QTRY_VERIFY(list->listaCompleta());
        QVERIFY(list->ZBusca.locate(QStringLiteral("ARTICULO"), copy));
        m_fx.log->said.clear();
        m_fx.log->answers = {QMessageBox::Yes};
        borrar->trigger();
        QCOMPARE(m_fx.log->said.size(), 1);
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE ARTICULO = ?"), {copy}).toInt(), 0);
        EditFixture::grab(list, QStringLiteral("TFBscProductos"));
        list->close();
    }
};

QTEST_MAIN(TstProductWindows)
#include "tst_productwindows.moc"
