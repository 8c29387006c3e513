// Why a line or charge carries no VAT, chosen in the windows: on the product, on the customer, on
// the document, on each charge and on a line of the grid. Each choice is saved and read back, and
// the saved invoice prints the matching legend and declares the same cause in its registration
// record.
#include "../browse/EditFixture.h"
#include "base/Globals.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Parties.h"
#include "core/Totals.h"
#include "data/RecordRules.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuStore.h"
#include "windows/DocumentWindows.h"
#include "windows/LineGrid.h"
#include "windows/PartyWindows.h"
#include "windows/Pickers.h"
#include "windows/TFFacturaVenta.h"
#include "windows/TFProducto.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace quorvel;

namespace {

QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

// The causes of a document's lines, in their order ("" for a taxed line).
QStringList lineCauses(fb::Connection &c, int id)
{
    fb::Statement st(c, QStringLiteral("SELECT CAUSA_IVA FROM LIN_VEN WHERE ORIGEN = ? ORDER BY ORDEN"));
    st.bind(0, id);
    st.execute();
    QStringList causes;
    while (st.fetch())
        causes << st.value(0).toString();
    return causes;
}

// Chooses the item storing code as a user does, which writes it into the bound field.
void choose(QComboBox *combo, const QString &code)
{
    QVERIFY(combo);
    const int i = combo->findData(code);
    QVERIFY2(i >= 0, qPrintable(code));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// A line of one unit of a product (its words and rate filled from it) or of a text, at a price and rate.
void addLine(Dataset &l, const QString &product, const QString &text, double price, double rate)
{
    l.append();
    if (!product.isEmpty())
        l.field(QStringLiteral("ARTICULO")).setValue(product);
    else
        l.field(QStringLiteral("DESCRIPCION")).setText(text);
    l.field(QStringLiteral("UNIDADES")).setValue(1);
    l.field(QStringLiteral("PVP")).setValue(price);
    l.field(QStringLiteral("IVA")).setValue(rate);
    l.post();
}

} // namespace

class TstVatCauseWindows : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    int m_customer = 0;
    QString m_product;

    // The edit window of the record its shared set holds, editing it; its list of causes.
    QComboBox *causeListOf(TMyForm &w)
    {
        w.activeSource()->edit();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return nullptr;
        return w.findChild<QComboBox *>(QStringLiteral("DBCAUSA_IVA"));
    }

    // A new invoice in its window for the customer; the product goes at 0 % as reverse charge.
    void startInvoice(TFFacturaVenta &w)
    {
        fb::execute(m_fx.db->connection(),
                    QStringLiteral("UPDATE ARTICULOS SET CAUSA_IVA = 'S2', IVA = 0 WHERE ARTICULO = ?"), {m_product});
        nuevaFac();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.header().field(QStringLiteral("ORIGEN")).setValue(m_customer);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerPickers();
        registerPartyWindows();
        registerTFProducto();
        registerDocumentWindows();
    }

    void init()
    {
        QVERIFY(m_fx.open());
        installCommercialHooks();
        verifactu::installVerifactuHooks();
        fb::Connection &c = m_fx.db->connection();
        globals().roundingFactor = roundingFactor(value(c, QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")).toInt());
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET VERIFACTU = 1"));
        // A Spanish customer who pays VAT and has no cause of its own, and a priced product.
        m_customer = value(c, QStringLiteral("SELECT FIRST 1 C.ID FROM CLIENTES C JOIN PAISES P ON P.ID = C.PAIS "
                                             "WHERE P.ISO2 = 'ES' AND C.IVA = 1 AND COALESCE(C.RECARGO, 0) = 0 "
                                             "AND C.CIF IS NOT NULL ORDER BY C.ID"))
                         .toInt();
        QVERIFY(m_customer > 0);
        fb::execute(c, QStringLiteral("UPDATE CLIENTES SET CAUSA_IVA = NULL WHERE ID = ?"), {m_customer});
        m_product = value(c, QStringLiteral("SELECT FIRST 1 ARTICULO FROM ARTICULOS WHERE PVP > 0 ORDER BY ARTICULO"))
                        .toString();
        QVERIFY(!m_product.isEmpty());
    }

    void cleanup()
    {
        commercialHooks() = {};
        m_fx.close();
    }

    // The product's and the customer's lists offer every cause the database knows by its code
    // and words after "(ninguno)"; the one chosen is saved, shown again when reopened, and
    // "(ninguno)" clears it.
    void productAndCustomerCauses()
    {
        fb::Connection &c = m_fx.db->connection();
        const int causes = value(c, QStringLiteral("SELECT COUNT(*) FROM CAUSAS_IVA")).toInt();
        QVERIFY(causes >= 9);
        {
            QVERIFY(buscaProducto(m_product));
            TFProducto w;
            QComboBox *combo = causeListOf(w);
            QVERIFY(combo);
            QVERIFY(combo->isEnabled()); // whatever the product's rate
            QCOMPARE(combo->count(), causes + 1);
            QCOMPARE(combo->itemText(0), txt(76));
            QCOMPARE(combo->currentIndex(), 0);
            QCOMPARE(combo->itemText(combo->findData(QStringLiteral("S2"))),
                     QStringLiteral("S2 · Inversión del sujeto pasivo"));
            choose(combo, QStringLiteral("S2"));
            w.btOk()->click();
            QCOMPARE(m_fx.log->texts(), QStringList());
        }
        QCOMPARE(value(c, QStringLiteral("SELECT CAUSA_IVA FROM ARTICULOS WHERE ARTICULO = ?"), {m_product}).toString(),
                 QStringLiteral("S2"));

        for (const QString &chosen : {QStringLiteral("E2"), QString()}) {
            QVERIFY(buscaCli(m_customer));
            TFClientes w;
            w.pageControl()->setCurrentIndex(1);
            QComboBox *combo = causeListOf(w);
            QVERIFY(combo);
            QCOMPARE(combo->count(), causes + 1);
            if (chosen.isEmpty()) { // reopened on the cause chosen before
                QCOMPARE(combo->currentData().toString(), QStringLiteral("E2"));
            } else {
                QCOMPARE(combo->currentIndex(), 0);
                choose(combo, QStringLiteral("E5")); // the last choice counts
            }
            choose(combo, chosen);
            EditFixture::grab(&w, QStringLiteral("customer-terms"));
            w.btOk()->click();
            QCOMPARE(m_fx.log->texts(), QStringList());
            QCOMPARE(value(c, QStringLiteral("SELECT CAUSA_IVA FROM CLIENTES WHERE ID = ?"), {m_customer}).toString(),
                     chosen);
        }
    }

    // An invoice typed in the window: a line at 0 % of a product whose cause is reverse charge,
    // a line at 0 % given its cause in the grid, a taxed line and a charge classified beside its
    // amount. The lines and the charge keep their causes, the invoice prints their legends and its
    // record declares the same causes.
    void invoiceCausesSavedPrintedAndDeclared()
    {
        fb::Connection &c = m_fx.db->connection();
        TFFacturaVenta w;
        startInvoice(w);
        Dataset &h = w.header();
        Dataset &l = w.lines();
        addLine(l, m_product, {}, 100, 0);
        addLine(l, {}, QStringLiteral("Transporte a Andorra"), 50, 0);
        addLine(l, {}, QStringLiteral("Montaje"), 20, 21);
        QCoreApplication::processEvents();

        // The cause column: editable on the lines without VAT only, its editor listing the causes.
        LineGrid *grid = w.grid();
        const int column = grid->columnOfField(QStringLiteral("CAUSA_IVA"));
        QVERIFY(column >= 0);
        QAbstractItemModel *m = grid->model();
        QVERIFY(m->flags(m->index(0, column)) & Qt::ItemIsEditable);
        QVERIFY(m->flags(m->index(1, column)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(2, column)) & Qt::ItemIsEditable));
        const QModelIndex second = m->index(1, column);
        grid->setCurrentIndex(second);
        grid->edit(second);
        auto *editor = grid->findChild<QComboBox *>(QStringLiteral("cbCausaLinea"));
        QVERIFY(editor);
        QCOMPARE(editor->itemText(0), txt(4061));
        editor->setCurrentIndex(editor->findData(QStringLiteral("E2")));
        QVERIFY(grid->commitEditor());
        QCOMPARE(m->data(second).toString(), QStringLiteral("E2"));
        QCOMPARE(m->data(second, Qt::ToolTipRole).toString(), QStringLiteral("Exenta: exportación (art. 21)"));

        h.field(QStringLiteral("CONCEPTO1")).setText(QStringLiteral("Seguro"));
        h.field(QStringLiteral("GASTO1")).setValue(30);
        choose(w.findChild<QComboBox *>(QStringLiteral("DBCAUSA_GASTO1")), QStringLiteral("E6"));
        EditFixture::grab(&w, QStringLiteral("invoice-causes"));
        w.btOk()->click();
        QVERIFY2(!w.hayCambios(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));

        const int id = h.field(QStringLiteral("ID")).asInteger();
        QVERIFY(id > 0);
        QCOMPARE(lineCauses(c, id), (QStringList{QStringLiteral("S2"), QStringLiteral("E2"), QString()}));
        QCOMPARE(value(c, QStringLiteral("SELECT CAUSA_GASTO1 FROM VENTAS WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("E6"));
        // The grid shows the cause the database gave the product's line.
        QCOMPARE(m->data(m->index(0, column)).toString(), QStringLiteral("S2"));
        QCOMPARE(m->data(m->index(0, column), Qt::ToolTipRole).toString(),
                 QStringLiteral("Inversión del sujeto pasivo"));

        const QString legends =
            value(c, QStringLiteral("SELECT FIRST 1 LEYENDA_IVA FROM VFACTURAS WHERE ID = ?"), {id}).toString();
        for (const char *legend : {"Inversión del sujeto pasivo (art. 84.Uno.2º", "Exportación exenta de IVA (art. 21",
                                   "Operación exenta de IVA (Ley 37/1992)"})
            QVERIFY2(legends.contains(QString::fromUtf8(legend)), qPrintable(legends));
        QVERIFY2(!legends.contains(QStringLiteral("no sujeta")), qPrintable(legends));

        const QString xml = value(c, QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE VENTA = ?"), {id}).toString();
        QVERIFY2(!xml.isEmpty(), "the saved invoice has no record");
        for (const QString &declared :
             {QStringLiteral("<sf:CalificacionOperacion>S2</sf:CalificacionOperacion><sf:TipoImpositivo>0</"
                             "sf:TipoImpositivo><sf:BaseImponibleOimporteNoSujeto>100.00<"),
              QStringLiteral("<sf:OperacionExenta>E2</sf:OperacionExenta>"
                             "<sf:BaseImponibleOimporteNoSujeto>50.00<"),
              QStringLiteral("<sf:OperacionExenta>E6</sf:OperacionExenta>"
                             "<sf:BaseImponibleOimporteNoSujeto>30.00<")})
            QVERIFY2(xml.contains(declared), qPrintable(QStringLiteral("%1\nmissing from\n%2").arg(declared, xml)));
        QVERIFY2(!xml.contains(QStringLiteral(">N1<")), qPrintable(xml));
    }

    // The document's own cause reaches its lines without VAT whose product gives none, and not
    // those whose product does; a line given a cause and then taxed keeps none, in the database
    // and in the grid.
    void documentCauseForItsLines()
    {
        fb::Connection &c = m_fx.db->connection();
        TFFacturaVenta w;
        startInvoice(w);
        Dataset &h = w.header();
        auto *combo = w.findChild<QComboBox *>(QStringLiteral("DBCALIFICACION_EXENTA"));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), txt(4061));
        choose(combo, QStringLiteral("E5"));
        addLine(w.lines(), {}, QStringLiteral("Piezas"), 40, 0);
        addLine(w.lines(), m_product, {}, 100, 0);
        Dataset &l = w.lines();
        addLine(l, {}, QStringLiteral("Portes"), 10, 0);
        l.edit();
        l.field(QStringLiteral("CAUSA_IVA")).setText(QStringLiteral("E1"));
        l.field(QStringLiteral("IVA")).setValue(21);
        l.post();
        w.btOk()->click();
        QVERIFY2(!w.hayCambios(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        const int id = h.field(QStringLiteral("ID")).asInteger();
        QCOMPARE(value(c, QStringLiteral("SELECT CALIFICACION_EXENTA FROM VENTAS WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("E5"));
        QCOMPARE(lineCauses(c, id), (QStringList{QStringLiteral("E5"), QStringLiteral("S2"), QString()}));
        const int column = w.grid()->columnOfField(QStringLiteral("CAUSA_IVA"));
        QStringList shown;
        for (int row = 0; row < w.grid()->model()->rowCount(); ++row)
            shown << w.grid()->model()->index(row, column).data().toString();
        QCOMPARE(shown, (QStringList{QStringLiteral("E5"), QStringLiteral("S2"), QString()}));
    }
};

QTEST_MAIN(TstVatCauseWindows)
#include "tst_vatcausewindows.moc"
