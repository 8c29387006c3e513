// The invoice, quote and expense windows on the demo company, driven by the keyboard as a user
// types: whole invoices saved and checked against the database, the locks, series R, the close
// question, deletes the numbering keeps, a quote invoiced, and two workstations on one invoice.
#include "../browse/EditFixture.h"
#include "base/Globals.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/RecordRules.h"
#include "data/fb/Statement.h"
#include "support/FbServer.h"
#include "windows/DocumentWindows.h"
#include "windows/LineGrid.h"
#include "windows/Pickers.h"
#include "windows/TFFacturaVenta.h"
#include "windows/TFFacturar.h"
#include "windows/TFGastos.h"
#include "windows/TFBscFacturasV.h"
#include "windows/TFPresupuestoVenta.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace quorvel;

namespace {

// Keys go where the focus is, as they do for a user.
void type(const QString &text)
{
    // Each character is sent to whichever widget has the focus at that moment, so typing follows
    // focus moves made by earlier keystrokes. Characters below 128 go through keyClick with their
    // Latin-1 code. Others, such as "é", are sent as a key event with Qt::Key_unknown that carries
    // the character as its text, because keyClick with a char only covers the 7-bit range.
    for (const QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        // A failed QVERIFY here only returns from this helper. QtTest still records the failure,
        // but the calling test goes on with the rest of its steps.
        QVERIFY(w);
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// After the key, the helper waits one millisecond and drains the event queue twice. Events the key
// handler posts, and any events those post in turn, are then handled before the test checks the
// window.
void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, k, m);
    QTest::qWait(1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Walks up the parent chain from w, and a widget counts as inside itself. A null w returns false,
// so a missing focus widget never counts as being in the grid. This is how the tests tell that
// focus has reached the grid's cell editor.
bool inside(QWidget *w, QWidget *ancestor)
{
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// One LIN_VEN row as storedLines reads it back. The numeric part is kept as a DocumentLine so the
// rows can be passed straight to computeSalesTotals, and orden is the stored ORDEN position.
struct StoredLine
{
    QString articulo, descripcion;
    DocumentLine line;
    int orden;
};

} // namespace

// Every test runs on a freshly opened EditFixture. The customer and the two products that init
// picks are shared by the keyboard-driven tests and by invoiceWithLines.
class TstDocumentWindows : public QObject
{
    Q_OBJECT

private slots:
    // Runs once per process. The pickers and document windows must be registered before any window
    // is built or createEditWindow is asked for one.
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerPickers();
        registerDocumentWindows();
    }

    // Runs before every test row. Each row gets a freshly opened database, the commercial hooks
    // and the rounding factor taken from the company's DECIMALES_B.
    void init()
    {
        QVERIFY(m_fx.open());
        installCommercialHooks();
        fb::Connection &c = m_fx.db->connection();
        globals().roundingFactor =
            roundingFactor(fb::queryValue(c, QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")).toInt());
        // The customer needs a non-empty code, because the tests type it into the customer box.
        // IVA must be 1 and RECARGO 0 or null.
        const QVariantList cli = row(QStringLiteral(
            "SELECT FIRST 1 ID, CODIGO FROM CLIENTES WHERE CODIGO IS NOT NULL AND CODIGO <> '' AND IVA = 1 "
            "AND COALESCE(RECARGO, 0) = 0 ORDER BY ID"));
        // row returns an empty list when nothing matches, so this stops the test before index 0 is
        // read.
        QVERIFY(!cli.isEmpty());
        m_customer = cli[0].toInt();
        m_customerCode = cli[1].toString();
        // Products whose code is the start of no other one, priced and taxed at the general rate.
        m_products.clear();
        // No other product code may start with the chosen code. That way, typing the code and
        // pressing Return in the grid can only resolve to that one product. The products also need
        // a positive price and the company's general VAT rate.
        fb::Statement st(c, QStringLiteral(
                                "SELECT A.ARTICULO FROM ARTICULOS A WHERE A.PVP > 0 AND A.IVA = "
                                "(SELECT IVA_GENERAL FROM EMPRESA) AND NOT EXISTS (SELECT 1 FROM ARTICULOS B WHERE "
                                "B.ARTICULO <> A.ARTICULO AND B.ARTICULO STARTING WITH A.ARTICULO) ORDER BY A.ARTICULO"));
        st.execute();
        // Fetching stops after two codes. The QCOMPARE below fails the test if the database has
        // fewer than two such products.
        while (st.fetch() && m_products.size() < 2)
            m_products << st.value(0).toString();
        QCOMPARE(m_products.size(), 2);
    }

    // Deletes any dialogs a test left behind. The commercial hooks are reset before the fixture
    // closes its database.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                delete w;
        commercialHooks() = {};
        m_fx.close();
    }

    // A new invoice typed with the keyboard only: customer by code, a line by product code, one
    // typed by hand, one with a discount; saved with Ctrl+Return or through the close question.
    void keyboardInvoice_data()
    {
        QTest::addColumn<bool>("throughClose");
        QTest::newRow("Ctrl+Return") << false;
        QTest::newRow("close question") << true;
    }

    // Reads the series A counter before the invoice is made, because the saved invoice must get
    // the next number, counter + 1.
    void keyboardInvoice()
    {
        QFETCH(bool, throughClose);
        fb::Connection &c = m_fx.db->connection();
        const int counter = fb::queryValue(c, QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt();

        nuevaFac();
        TFFacturaVenta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // A new invoice window opens with the focus already in the customer code box.
        QCOMPARE(QApplication::focusWidget(), w.customerCode());
        type(m_customerCode);
        key(Qt::Key_Return);
        // Return on the typed code resolves the customer into ORIGEN and fills the name and
        // address from that customer.
        QCOMPARE(w.header().field(QStringLiteral("ORIGEN")).asInteger(), m_customer);
        QVERIFY(!w.header().field(QStringLiteral("NOMBRE")).asString().isEmpty());
        QVERIFY(!w.header().field(QStringLiteral("DIRECCION")).asString().isEmpty());
        // Enter walks the header like Tab, into the first line.
        for (int i = 0; i < 30 && !inside(QApplication::focusWidget(), w.grid()); ++i)
            key(Qt::Key_Return);
        // Fails if thirty Returns did not carry the focus from the header into the grid.
        QVERIFY(inside(QApplication::focusWidget(), w.grid()));
        QCOMPARE(w.grid()->currentFieldName(), QStringLiteral("ARTICULO"));

        // 1: a product by its code, three of them.
        type(m_products[0]);
        key(Qt::Key_Return);
        // Return on a product code moves on to UNIDADES after filling in the description from the
        // product.
        QCOMPARE(w.grid()->currentFieldName(), QStringLiteral("UNIDADES"));
        QVERIFY(!w.lines().field(QStringLiteral("DESCRIPCION")).asString().isEmpty());
        type(QStringLiteral("3"));
        for (int i = 0; i < 4; ++i) // quantity, price, discount, VAT: on to a new line
            key(Qt::Key_Return);
        // The first line is posted and a second one waits in Insert state. The record count does
        // not include the pending row, so one is added while the dataset is inserting. For
        // example, 1 posted + 1 pending = 2.
        QCOMPARE(w.lines().recordCount() + (w.lines().state() == Dataset::State::Insert ? 1 : 0), 2);
        QCOMPARE(w.grid()->currentFieldName(), QStringLiteral("ARTICULO"));

        // 2: typed by hand.
        key(Qt::Key_Return);
        // Return on an empty ARTICULO cell moves to DESCRIPCION, which starts a free-text line.
        QCOMPARE(w.grid()->currentFieldName(), QStringLiteral("DESCRIPCION"));
        type(QStringLiteral("Montaje a medida"));
        key(Qt::Key_Return);
        type(QStringLiteral("2"));
        key(Qt::Key_Return);
        // Typed with a comma as the decimal separator. The stored PVP is checked below as 45.55.
        type(QStringLiteral("45,55"));
        key(Qt::Key_Return);
        key(Qt::Key_Return); // no discount
        key(Qt::Key_Return); // the general rate the new line got

        // 3: a product with a 10 % discount.
        QCOMPARE(w.grid()->currentFieldName(), QStringLiteral("ARTICULO"));
        type(m_products[1]);
        key(Qt::Key_Return);
        type(QStringLiteral("1"));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        type(QStringLiteral("10"));
        key(Qt::Key_Return);
        // This Return leaves a blank fourth line pending. The check below expects only three
        // stored lines, so the blank line must not be saved.
        key(Qt::Key_Return); // a fourth, blank line waits
        QVERIFY(w.hayCambios());
        // The total box shows money with a comma decimal and a trailing " €". Only the format is
        // checked here, because the exact value is verified against the database afterwards.
        const QString shownTotal = w.findChild<QLineEdit *>(QStringLiteral("DBTOTAL"))->text().simplified();
        QVERIFY2(shownTotal.endsWith(QStringLiteral(" €")) && shownTotal.contains(QLatin1Char(',')), qPrintable(shownTotal));

        // Both save paths must leave the window with no pending changes and the same stored
        // invoice.
        if (throughClose) {
            m_fx.log->answers = {QMessageBox::Yes};
            // Escape on a changed window shows the close question. The queued Yes saves the
            // invoice and closes the window.
            key(Qt::Key_Escape);
            QVERIFY(m_fx.log->texts().contains(txt(146)));
            QVERIFY(!w.isVisible());
        } else {
            // Ctrl+Return saves but keeps the window open, with the header back in Browse.
            key(Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(w.isVisible());
            QCOMPARE(w.header().state(), Dataset::State::Browse);
        }
        // On failure, the whole message log is printed joined by '|', which shows why the save did
        // not go through.
        QVERIFY2(!w.hayCambios(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));

        const int id = w.header().field(QStringLiteral("ID")).asInteger();
        // The values are read by position: 0 NUMERO, 4 TOTAL, 8 to 12 the discount, IRPF, two
        // charges and RECARGO, 13 to 16 IVA1 to IVA4, 17 to 20 RE1 to RE4, and 21 BASE1.
        const QVariantList h = row(QStringLiteral("SELECT NUMERO, SERIE, ORIGEN, NUMDOCU, TOTAL, BASEDES, IMPIVA, "
                                                  "IMPIRPF, DTO, IRPF, GASTO1, GASTO2, RECARGO, IVA1, IVA2, IVA3, IVA4, "
                                                  "RE1, RE2, RE3, RE4, BASE1, IMPIVA1 FROM VENTAS WHERE ID = ?"),
                                   {id});
        QVERIFY(!h.isEmpty());
        // The number is the counter read before plus one, and NUMDOCU must be what componeNumDocu
        // builds from series A and that number.
        QCOMPARE(h[0].toInt(), counter + 1);
        QCOMPARE(h[1].toString(), QStringLiteral("A"));
        QCOMPARE(h[2].toInt(), m_customer);
        QCOMPARE(h[3].toString(), componeNumDocu(QStringLiteral("A"), counter + 1));
        const QList<StoredLine> lines = storedLines(id);
        // storedLines orders by ORDEN, so the three lines come in typing order, numbered 1 to 3.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].articulo, m_products[0]);
        QCOMPARE(lines[0].line.unidades, 3.0);
        QCOMPARE(lines[1].articulo, QString());
        QCOMPARE(lines[1].descripcion, QStringLiteral("Montaje a medida"));
        QCOMPARE(*lines[1].line.pvp, 45.55);
        QCOMPARE(lines[2].articulo, m_products[1]);
        QCOMPARE(lines[2].line.dto, 10.0);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines[i].orden, i + 1);

        // The totals stored are an exact recomputation of the stored lines.
        DocumentTotals t;
        // The rates and charges are copied from the stored header into a fresh DocumentTotals, so
        // the recomputation starts from the same inputs the window saved.
        for (int n = 0; n < 4; ++n) {
            t.iva[n] = h[13 + n].toDouble();
            t.re[n] = h[17 + n].toDouble();
        }
        t.dto = h[8].toDouble();
        t.irpf = h[9].toDouble();
        t.gasto1 = h[10].toDouble();
        t.gasto2 = h[11].toDouble();
        // The surcharge flag is on only when RECARGO is stored as exactly 1.
        t.recargo = h[12].toInt() == 1;
        QList<DocumentLine> docLines;
        for (const StoredLine &l : lines)
            docLines << l.line;
        // The totals are computed from the stored lines with the rounding factor set in init. Each
        // stored header amount must then equal the computed one.
        computeSalesTotals(t, docLines, globals().roundingFactor);
        QCOMPARE(h[4].toDouble(), t.total);
        QCOMPARE(h[5].toDouble(), t.basedes);
        QCOMPARE(h[6].toDouble(), t.impivaTotal);
        QCOMPARE(h[7].toDouble(), t.impirpf);
        QCOMPARE(h[21].toDouble(), t.base[0]);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines[i].line.total, docLines[i].total);
        QVERIFY(t.total > 0);
        // After the save the reference shows and the number box is gone.
        if (!throughClose) {
            // Checked only on the Ctrl+Return path, since the close path has already hidden the
            // window.
            QVERIFY(w.findChild<QWidget *>(QStringLiteral("DBNUMDOCU"))->isVisible());
            QVERIFY(!w.findChild<QWidget *>(QStringLiteral("DBNUMERO"))->isVisible());
            QVERIFY(!w.serie()->isVisible());
        }
    }

    // Ctrl+Del deletes the current line (asked first) and the total follows.
    void deleteLineByKeyboard()
    {
        // invoiceWithLines saves two product lines, so the check below that there are at least two
        // always has lines to delete.
        const int id = invoiceWithLines(false);
        QVERIFY(buscaFacturaV(id));
        TFFacturaVenta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const int before = w.lines().recordCount();
        QVERIFY(before >= 2);
        // The grid needs the focus so that Ctrl+Del reaches it and not a header control.
        w.grid()->setFocus(Qt::MouseFocusReason);
        w.lines().first();
        const double firstTotal = w.lines().field(QStringLiteral("TOTAL")).asFloat();
        const double total = w.header().field(QStringLiteral("BASE")).asFloat();
        // Exactly one Yes is queued, for the question asked before the line is deleted.
        m_fx.log->answers = {QMessageBox::Yes};
        key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.lines().recordCount(), before - 1);
        // Only the delete confirmation may be shown. Any other message counts as a failure, and
        // the log is printed.
        QVERIFY2(m_fx.log->said.size() == 1, qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        // BASE goes down by the deleted line's total. With lines of 30 and 20, BASE goes from 50
        // to 20, which is also the total of the single line left.
        QCOMPARE(w.header().field(QStringLiteral("BASE")).asFloat(), total - firstTotal);
        QCOMPARE(w.header().field(QStringLiteral("BASE")).asFloat(), w.lines().field(QStringLiteral("TOTAL")).asFloat());
        // After Ctrl+Return, the database must also hold one line fewer for this invoice.
        key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {id}).toInt(), before - 1);
    }

    // The paid lock of an invoice and the invoiced lock of a quote, through the controls.
    void locks_data()
    {
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<bool>("locked");
        QTest::newRow("invoice not collected") << true << false;
        QTest::newRow("invoice collected") << true << true;
        QTest::newRow("quote not invoiced") << false << false;
        QTest::newRow("quote invoiced") << false << true;
    }

    // Each row loads either an invoice whose COBRADO is 0 or 1, or a quote whose PASA_A is null or
    // set. It then checks that the lock state matches across all the controls.
    void locks()
    {
        QFETCH(bool, invoice);
        QFETCH(bool, locked);
        // %1 becomes the COBRADO or PASA_A condition for the row. Both queries require the
        // document to have at least one line.
        const QString sql = invoice ? QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'FV' AND COBRADO %1 "
                                                     "AND EXISTS (SELECT 1 FROM LIN_VEN L WHERE L.ORIGEN = VENTAS.ID)")
                                              .arg(locked ? "= 1" : "= 0")
                                    : QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'PV' AND PASA_A IS %1 "
                                                     "AND EXISTS (SELECT 1 FROM LIN_VEN L WHERE L.ORIGEN = VENTAS.ID)")
                                          .arg(locked ? "NOT NULL" : "NULL");
        const int id = value(sql).toInt();
        QVERIFY(id > 0);
        // Held through the common TFDocVenta type, so the same checks run on an invoice window or
        // a quote window.
        std::unique_ptr<TFDocVenta> w;
        if (invoice) {
            QVERIFY(buscaFacturaV(id));
            w = std::make_unique<TFFacturaVenta>();
        } else {
            QVERIFY(buscaPresupuestoV(id));
            w = std::make_unique<TFPresupuestoVenta>();
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A locked document must block the customer, the lines, the line panel, the discount and
        // the payment method.
        QCOMPARE(w->bloqueado(), locked);
        auto *cliente = w->findChild<DBLookupCombo *>(QStringLiteral("DBCliente"));
        QCOMPARE(cliente->canEdit(), !locked);
        QCOMPARE(w->grid()->linesEditable(), !locked);
        QCOMPARE(w->findChild<QWidget *>(QStringLiteral("pnLineas"))->isEnabled(), !locked);
        QCOMPARE(w->findChild<DBNumber *>(QStringLiteral("DBDTO"))->canEdit(), !locked);
        QCOMPARE(w->findChild<DBLookupCombo *>(QStringLiteral("DBLFPago"))->canEdit(), !locked);
        if (invoice) {
            auto *f = static_cast<TFFacturaVenta *>(w.get());
            // The collection panel is visible only while the invoice is marked as collected.
            QCOMPARE(f->pCobro()->isVisible(), locked);
            // Ticking collected while editing dates it today and locks; unticking unlocks.
            w->header().edit();
            f->cobrado()->click();
            QCoreApplication::processEvents();
            QCOMPARE(w->bloqueado(), !locked);
            if (!locked)
                QCOMPARE(w->header().field(QStringLiteral("F_COBRO")).asDate(), QDate::currentDate());
            QCOMPARE(f->pCobro()->isVisible(), !locked);
            QCOMPARE(cliente->canEdit(), locked);
            QCOMPARE(w->grid()->linesEditable(), locked);
            // No is queued so that the close question on w->close() discards the toggled edit.
            m_fx.log->answers = {QMessageBox::No};
        } else if (locked) {
            auto *q = static_cast<TFPresupuestoVenta *>(w.get());
            // The invoice button of an invoiced quote starts with txt(44) and a space.
            // quoteInvoicedSeriesB checks that the new invoice's reference follows.
            QVERIFY(q->btFactura()->text().startsWith(txt(44) + QLatin1Char(' ')));
        }
        w->close();
    }

    // Series R shows the rectification group; another series hides it and drops the link.
    void seriesR()
    {
        // A new, unsaved invoice shows the series combo, while the rectification group stays
        // hidden.
        nuevaFac();
        TFFacturaVenta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.serie()->isVisible());
        QVERIFY(!w.rectificativa()->isVisible());
        // Acts as a user would. Setting the index does not emit activated, so the signal is
        // emitted by hand. commitAll then writes the controls into the header fields before the
        // short wait.
        const auto choose = [&](const QString &serie) {
            const int i = w.serie()->findData(serie);
            QVERIFY(i >= 0);
            w.serie()->setCurrentIndex(i);
            emit w.serie()->activated(i);
            DbControl::commitAll(&w);
            QTest::qWait(5);
            QCoreApplication::processEvents();
        };
        choose(QStringLiteral("R"));
        QCOMPARE(w.header().field(QStringLiteral("SERIE")).asString(), QStringLiteral("R"));
        QVERIFY(w.rectificativa()->isVisible());
        // The link fields are filled so the test can see that switching away from series R clears
        // them.
        w.header().field(QStringLiteral("IDFAC_ORIGEN")).setValue(1);
        w.header().field(QStringLiteral("NUMDOCU_ORIGEN")).setValue(QStringLiteral("A-00001"));
        choose(QStringLiteral("A"));
        QVERIFY(!w.rectificativa()->isVisible());
        QVERIFY(w.header().field(QStringLiteral("IDFAC_ORIGEN")).isNull());
        QVERIFY(w.header().field(QStringLiteral("NUMDOCU_ORIGEN")).isNull());
        // No is queued so any question asked on the way out leaves the new invoice unsaved.
        m_fx.log->answers = {QMessageBox::No};
    }

    // Each extra charge is classified by the user beside its amount: not subject until told
    // otherwise, and the chosen cause lands in the invoice's field.
    void chargeCauseChosen()
    {
        nuevaFac();
        TFFacturaVenta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The combo starts with empty data and shows txt(4141). Choosing S2 must write S2 into the
        // header's CAUSA_GASTO2.
        auto *combo = w.findChild<QComboBox *>(QStringLiteral("DBCAUSA_GASTO2"));
        QVERIFY(combo);
        QCOMPARE(combo->currentData().toString(), QString());
        QCOMPARE(combo->currentText(), txt(4141));
        const int i = combo->findData(QStringLiteral("S2"));
        QVERIFY(i >= 0);
        combo->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand.
        // commitAll then moves the choice into the field.
        emit combo->activated(i);
        DbControl::commitAll(&w);
        QCoreApplication::processEvents();
        QCOMPARE(w.header().field(QStringLiteral("CAUSA_GASTO2")).asString(), QStringLiteral("S2"));
        m_fx.log->answers = {QMessageBox::No};
    }

    // The quote button of an invoice made from a quote is disabled while the quote window is
    // open, and the quote's invoice button while the invoice window is open.
    void buscaFormDisabling()
    {
        // A quote with PASA_A set gives the pair. PASA_A holds the ID of the invoice made from
        // that quote.
        const QVariantList pair = row(QStringLiteral("SELECT FIRST 1 ID, PASA_A FROM VENTAS WHERE TIPO = 'PV' AND PASA_A IS NOT NULL"));
        QVERIFY(!pair.isEmpty());
        QVERIFY(buscaFacturaV(pair[1].toInt()));
        // Both windows are made on the heap so the test can delete them one at a time and check
        // that the other button is enabled again.
        auto *invoice = new TFFacturaVenta;
        invoice->show();
        QVERIFY(QTest::qWaitForWindowExposed(invoice));
        QVERIFY(invoice->btPresupuesto()->isVisible());
        QVERIFY(invoice->btPresupuesto()->text().startsWith(txt(78) + QLatin1Char(' ')));
        QVERIFY(invoice->btPresupuesto()->isEnabled());
        QVERIFY(buscaPresupuestoV(pair[0].toInt()));
        auto *quote = new TFPresupuestoVenta;
        quote->show();
        QVERIFY(QTest::qWaitForWindowExposed(quote));
        // The quote's invoice button is disabled while the invoice window exists.
        QVERIFY(!quote->btFactura()->isEnabled()); // the invoice window is open
        // actualizaControles re-evaluates the invoice window's buttons now that the quote window
        // is open.
        invoice->actualizaControles();
        QVERIFY(!invoice->btPresupuesto()->isEnabled()); // the quote window is open
        // With the invoice window deleted, refreshing the quote must enable its invoice button
        // again.
        delete invoice;
        quote->actualizaControles();
        QVERIFY(quote->btFactura()->isEnabled());
        delete quote;
        // A plain invoice hides the quote button.
        QVERIFY(buscaFacturaV(value(QStringLiteral("SELECT FIRST 1 V.ID FROM VENTAS V WHERE V.TIPO = 'FV' AND NOT EXISTS "
                                                   "(SELECT 1 FROM VENTAS P WHERE P.PASA_A = V.ID)"))
                                  .toInt()));
        // The invoice loaded here is not the target of any quote's PASA_A, so its quote button
        // must be hidden.
        TFFacturaVenta plain;
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(!plain.btPresupuesto()->isVisible());
    }

    // The last unpaid invoice of its series is deleted and its number goes back; any other is
    // refused with the reason, and a rectifying invoice pointing at it is offered and shown.
    void deleteRules()
    {
        // The invoice just created is the last of series A, so the FACTURA_A counter equals its
        // number. Deleting it must remove the header and its lines and lower the counter by one.
        fb::Connection &c = m_fx.db->connection();
        const int last = invoiceWithLines(false);
        const int numero = value(QStringLiteral("SELECT NUMERO FROM VENTAS WHERE ID = ?"), {last}).toInt();
        QCOMPARE(value(QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), numero);
        QVERIFY(buscaFacturaV(last));
        // borraDocumento works on the ZCab and ZLin that buscaFacturaV has loaded.
        borraDocumento(datos().ZCab, datos().ZLin);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE ID = ?"), {last}).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {last}).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), numero - 1);

        // accept is the answer given to the offer of a rectifying invoice. When it is Yes, the
        // rectifying window must open, pointing at the refused invoice.
        struct Case
        {
            const char *name;
            QString sql;
            bool accept;
        };
        const QList<Case> cases = {
            {"not the last", QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A' AND COBRADO = 0 "
                                            "AND REMESA IS NULL AND NUMERO < (SELECT MAX(NUMERO) FROM VENTAS WHERE "
                                            "TIPO = 'FV' AND SERIE = 'A') ORDER BY NUMERO"),
             true},
            {"collected", QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A' AND COBRADO = 1"), false},
        };
        Q_UNUSED(c);
        for (const Case &k : cases) {
            const int id = value(k.sql).toInt();
            QVERIFY2(id > 0, k.name);
            QVERIFY(buscaFacturaV(id));
            bool refused = false;
            // Both cases must throw DocumentRefused. If nothing is thrown, refused stays false and
            // the check after the catch fails.
            try {
                borraDocumento(datos().ZCab, datos().ZLin);
            } catch (const DocumentRefused &e) {
                refused = true;
                // The queued answer goes to the question asked by ofreceRectificativa.
                m_fx.log->answers = {k.accept ? QMessageBox::Yes : QMessageBox::No};
                int seen = 0;
                QVariant origin;
                QString serie;
                // Runs inside the modal loop of the rectifying invoice window, if one opens. It
                // records the window's origin and series, queues No for its close question and
                // rejects it.
                QTimer::singleShot(0, this, [&] {
                    if (auto *f = qobject_cast<TFFacturaVenta *>(QApplication::activeModalWidget())) {
                        ++seen;
                        origin = f->header().field(QStringLiteral("IDFAC_ORIGEN")).value();
                        serie = f->header().field(QStringLiteral("SERIE")).asString();
                        m_fx.log->answers = {QMessageBox::No};
                        f->reject();
                    }
                });
                QWidget parent;
                ofreceRectificativa(&parent, id, e);
                // The refusal must be shown either as the last message, starting with the
                // exception's text, or as that text, a blank line and txt(4260).
                QVERIFY2(m_fx.log->texts().last().startsWith(e.message()) || m_fx.log->texts().contains(e.message() + QStringLiteral("\n\n") + txt(4260)), k.name);
                QCOMPARE(seen, k.accept ? 1 : 0);
                if (k.accept) {
                    QCOMPARE(origin.toInt(), id);
                    QCOMPARE(serie, QStringLiteral("R"));
                }
            }
            QVERIFY2(refused, k.name);
            // A refused delete leaves the invoice in the database.
            QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE ID = ?"), {id}).toInt(), 1);
        }
    }

    // The close question: yes saves, no drops, cancel keeps the window with the edit.
    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("no") << int(QMessageBox::No) << true << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    }

    // Types a 5 % discount into DBDTO. The Tab moves the focus out of the box, and the header
    // field then reads 5.
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, stored);
        const int id = invoiceWithLines(false);
        QVERIFY(buscaFacturaV(id));
        TFFacturaVenta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *dto = w.findChild<DBNumber *>(QStringLiteral("DBDTO"));
        dto->setFocus();
        dto->selectAll();
        type(QStringLiteral("5"));
        key(Qt::Key_Tab);
        QCOMPARE(w.header().field(QStringLiteral("DTO")).asFloat(), 5.0);
        m_fx.log->answers = {answer};
        // Escape on the changed window shows the close question and uses the queued answer. Yes
        // closes and stores, No closes and drops the edit, and Cancel keeps the window open with
        // the edit.
        key(Qt::Key_Escape);
        QVERIFY(m_fx.log->texts().contains(txt(146)));
        QCOMPARE(!w.isVisible(), closed);
        // COALESCE reads a null DTO as 0. invoiceWithLines never sets DTO, so the stored value is
        // 5 only when the answer saved the invoice.
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(DTO, 0) FROM VENTAS WHERE ID = ?"), {id}).toDouble(), stored ? 5.0 : 0.0);
        if (!closed) {
            QVERIFY(w.hayCambios());
            QCOMPARE(w.header().field(QStringLiteral("DTO")).asFloat(), 5.0);
            // In the Cancel row the window is still open with the edit, so No is queued for the
            // question asked while it is torn down.
            m_fx.log->answers = {QMessageBox::No};
        }
    }

    // A quote typed, saved, then invoiced through TFFacturar into series B.
    void quoteInvoicedSeriesB()
    {
        // The series B counter is read before invoicing, because the new invoice must get counter
        // + 1.
        fb::Connection &c = m_fx.db->connection();
        const int counterB = value(QStringLiteral("SELECT FACTURA_B FROM EMPRESA")).toInt();
        nuevoPres();
        TFPresupuestoVenta w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), w.customerCode());
        type(m_customerCode);
        key(Qt::Key_Return);
        for (int i = 0; i < 30 && !inside(QApplication::focusWidget(), w.grid()); ++i)
            key(Qt::Key_Return);
        type(m_products[0]);
        key(Qt::Key_Return);
        type(QStringLiteral("4"));
        key(Qt::Key_Return);
        // Ctrl+Return right after the quantity saves the quote with its single line.
        key(Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(!w.hayCambios(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        const int quote = w.header().field(QStringLiteral("ID")).asInteger();
        const double quoteTotal = value(QStringLiteral("SELECT TOTAL FROM VENTAS WHERE ID = ?"), {quote}).toDouble();
        QVERIFY(quoteTotal > 0);

        // Drives the modal TFFacturar dialog from inside its own loop. Down moves to the next
        // entry in the series list, which the checks below expect to be B. A fixed date is set,
        // and the dialog is accepted.
        QTimer::singleShot(0, this, [] {
            auto *dlg = qobject_cast<TFFacturar *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            dlg->serieList()->setFocus();
            QTest::keyClick(dlg->serieList(), Qt::Key_Down);
            dlg->dateBox()->setDate(QDate(2025, 6, 30));
            dlg->accept();
        });
        // The click returns only after the dialog closes and the invoice has been made.
        w.btFactura()->click();
        // The new invoice is found through the quote's PASA_A, which must now point at it.
        const QVariantList inv = row(QStringLiteral("SELECT V.ID, V.SERIE, V.NUMERO, V.FECHA, V.TOTAL, V.TIPO FROM VENTAS V "
                                                    "JOIN VENTAS P ON P.PASA_A = V.ID WHERE P.ID = ?"),
                                     {quote});
        QVERIFY2(!inv.isEmpty(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        QCOMPARE(inv[1].toString(), QStringLiteral("B"));
        QCOMPARE(inv[2].toInt(), counterB + 1);
        QCOMPARE(inv[3].toDate(), QDate(2025, 6, 30));
        // The invoice keeps the quote's total, is of type FV and gets the quote's one line.
        QCOMPARE(inv[4].toDouble(), quoteTotal);
        QCOMPARE(inv[5].toString(), QStringLiteral("FV"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {inv[0]}).toInt(), 1);
        // Once invoiced, the quote locks, and its button shows txt(44) followed by the new
        // reference in series B.
        QVERIFY(w.bloqueado());
        QCOMPARE(w.btFactura()->text(), txt(44) + QLatin1Char(' ') + componeNumDocu(QStringLiteral("B"), counterB + 1));
        Q_UNUSED(c);
    }

    // The expense asks before dropping typed changes; untouched, it closes at once.
    void expenseCloseQuestion_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("untouched") << false << int(QMessageBox::Yes) << false;
        QTest::newRow("typed, yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("typed, no") << true << int(QMessageBox::No) << false;
    }

    void expenseCloseQuestion()
    {
        QFETCH(bool, typed);
        QFETCH(int, answer);
        QFETCH(bool, stored);
        // The expense is taken from the unpaid ones. Its stored TOTAL is read first, so the test
        // can tell afterwards whether a save happened.
        const int id = value(QStringLiteral("SELECT FIRST 1 ID FROM GASTOS WHERE COALESCE(PAGADO, 0) = 0 ORDER BY ID")).toInt();
        QVERIFY(id > 0);
        const double before = value(QStringLiteral("SELECT TOTAL FROM GASTOS WHERE ID = ?"), {id}).toDouble();
        QVERIFY(buscaGasto(id));
        // The expense dataset is put into edit before the window is shown over it.
        datos().ZGasto.edit();
        TFGastos w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        if (typed) {
            // 100 is typed into DBBASE4. After the Tab the field reads 100, and the expense
            // differs from the stored one.
            auto *base = w.findChild<DBMoney *>(QStringLiteral("DBBASE4"));
            base->setFocus();
            base->selectAll();
            type(QStringLiteral("100"));
            key(Qt::Key_Tab);
            QCOMPARE(datos().ZGasto.field(QStringLiteral("BASE4")).asFloat(), 100.0);
        }
        m_fx.log->answers = {answer};
        key(Qt::Key_Escape);
        // The close question appears only when something was typed. The untouched expense closes
        // without it, and its queued Yes is never used.
        QCOMPARE(m_fx.log->texts().contains(txt(146)), typed);
        QVERIFY(!w.isVisible());
        const double after = value(QStringLiteral("SELECT TOTAL FROM GASTOS WHERE ID = ?"), {id}).toDouble();
        // A save changes the stored TOTAL, while No or no edit leaves it as it was read.
        if (stored)
            QVERIFY(after != before);
        else
            QCOMPARE(after, before);
    }


    // From the invoice list, Ins opens a new invoice with the cursor in the customer code.
    void insertFromList()
    {
        // Insert on the list opens the new invoice window modally, and the key press does not
        // return until that window closes. So the checks run from a 20 ms timer inside that loop.
        // The timer gives up after 100 tries, leaving code null, and the test then fails.
        TFBscFacturasV list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTest::qWait(50);
        QWidget *focusSeen = nullptr;
        QLineEdit *code = nullptr;
        bool inserting = false;
        QTimer poll;
        poll.setInterval(20);
        int tries = 0;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *w = qobject_cast<TFFacturaVenta *>(QApplication::activeModalWidget());
            // Waits until the modal invoice window is also the active window, so the focus it
            // reports is the settled one.
            if (!w || QApplication::activeWindow() != w) {
                if (++tries > 100)
                    poll.stop();
                return;
            }
            poll.stop();
            focusSeen = QApplication::focusWidget();
            code = w->customerCode();
            inserting = w->header().state() == Dataset::State::Insert;
            // Nothing was typed, so Escape closes the new invoice without the close question. The
            // test checks for this below.
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape); // nothing typed: no question
        });
        list.activateWindow();
        poll.start();
        // Returns only after the timer's Escape has ended the modal invoice window.
        QTest::keyClick(&list, Qt::Key_Insert);
        QVERIFY(code);
        QCOMPARE(focusSeen, static_cast<QWidget *>(code));
        QVERIFY(inserting);
        QVERIFY(!m_fx.log->texts().contains(txt(146)));
    }

    // Two workstations on one invoice: the second save is told the document changed, keeps the
    // user's edit, and reads the stored document again when asked to.
    void twoWorkstations()
    {
        // The shared fixture is closed and replaced by a separate TestDb. Its direct connection is
        // closed so an FbServer can serve the same file to two connections.
        m_fx.close();
        commercialHooks() = {};
        TestDb db;
        QVERIFY(db.isValid());
        const int id = fb::queryValue(db.connection(), QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'FV' "
                                                                      "AND COBRADO = 0 ORDER BY ID DESC")).toInt();
        db.connection().close(); // the server has the file from now on
        FbServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const fb::ConnectionParams p = server.params(db.path());
        MessageLog log;
        // TDatos is built over the server's host, database and password. crea must succeed before
        // the invoice is loaded through it.
        auto datos = std::make_unique<TDatos>(TDatos::Location{p.host, p.database, p.password, 2});
        QVERIFY(datos->crea());
        installCommercialHooks();
        QVERIFY(buscaFacturaV(id));
        {
            TFFacturaVenta w;
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            // The other workstation saves its change first.
            fb::Connection other;
            other.open(p);
            fb::execute(other, QStringLiteral("UPDATE VENTAS SET OBSERVACIONES = 'Cambiado en el otro puesto' WHERE ID = ?"), {id});
            other.close();

            auto *dto = w.findChild<DBNumber *>(QStringLiteral("DBDTO"));
            dto->setFocus();
            dto->selectAll();
            type(QStringLiteral("7"));
            key(Qt::Key_Tab);
            // Ok answers the txt(4236) message, and No refuses the question that follows. The
            // window must keep the 7 % edit and its OK button.
            log.answers = {QMessageBox::Ok, QMessageBox::No};
            key(Qt::Key_Return, Qt::ControlModifier);
            QVERIFY2(log.texts().contains(txt(4236)), qPrintable(log.texts().join(QLatin1Char('|'))));
            QVERIFY(w.hayCambios());
            QCOMPARE(w.header().field(QStringLiteral("DTO")).asFloat(), 7.0);
            QVERIFY(w.isVisible());
            QVERIFY(w.btOk()->isVisible()); // the edit is still there to be saved

            log.said.clear();
            // On the second try, Yes answers the question, and the stored document is read again.
            // The other workstation's notes appear, and the typed discount is gone.
            log.answers = {QMessageBox::Ok, QMessageBox::Yes};
            key(Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(log.texts().contains(txt(4236)));
            QVERIFY(!w.hayCambios());
            QCOMPARE(w.header().field(QStringLiteral("OBSERVACIONES")).asString(), QStringLiteral("Cambiado en el otro puesto"));
            QVERIFY(w.header().field(QStringLiteral("DTO")).asFloat() != 7.0);
            QVERIFY(w.isVisible());
        }
        // The hooks are cleared and the TDatos is released while the server and database objects
        // from this test are still alive.
        commercialHooks() = {};
        datos.reset();
    }

private:
    // Returns the first column of the first row on the fixture's connection.
    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return fb::queryValue(m_fx.db->connection(), sql, params);
    }

    // Binds params by position and returns the first row's columns. It returns an empty list when
    // the query gives no row, and callers test for that before reading by index.
    QVariantList row(const QString &sql, const QVariantList &params = {})
    {
        fb::Statement st(m_fx.db->connection(), sql);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i, params[i]);
        st.execute();
        QVariantList out;
        if (st.fetch())
            for (int i = 0; i < st.columnCount(); ++i)
                out << st.value(i);
        return out;
    }

    // Reads the lines of one invoice in ORDEN order. PVP and IVA are left unset in the
    // DocumentLine when their columns are null.
    QList<StoredLine> storedLines(int id)
    {
        QList<StoredLine> out;
        fb::Statement st(m_fx.db->connection(), QStringLiteral("SELECT ARTICULO, DESCRIPCION, UNIDADES, PVP, DTO, IVA, "
                                                                "TOTAL, ORDEN FROM LIN_VEN WHERE ORIGEN = ? ORDER BY ORDEN"));
        st.bind(0, id);
        st.execute();
        while (st.fetch()) {
            StoredLine l;
            l.articulo = st.value(0).toString();
            l.descripcion = st.value(1).toString();
            l.line.unidades = st.value(2).toDouble();
            if (!st.isNull(3))
                l.line.pvp = st.value(3).toDouble();
            l.line.dto = st.value(4).toDouble();
            if (!st.isNull(5))
                l.line.iva = st.value(5).toDouble();
            l.line.total = st.value(6).toDouble();
            l.orden = st.value(7).toInt();
            out << l;
        }
        return out;
    }

    // A new invoice of series A for the customer with two product lines, saved as the windows do.
    int invoiceWithLines(bool paid)
    {
        // nuevaFac prepares ZCab and ZLin for a new invoice, which gets the series A number
        // (deleteRules relies on this). Each product line gets 2 units before ARTICULO is set.
        // grabaFactura saves the invoice, and the new ID is read back from the header.
        nuevaFac();
        Dataset &h = datos().ZCab;
        h.field(QStringLiteral("ORIGEN")).setValue(m_customer);
        h.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente de prueba"));
        h.field(QStringLiteral("IVA")).setValue(1);
        if (paid)
            h.field(QStringLiteral("COBRADO")).setValue(1);
        Dataset &l = datos().ZLin;
        for (const QString &p : m_products) {
            l.append();
            l.field(QStringLiteral("UNIDADES")).setValue(2);
            l.field(QStringLiteral("ARTICULO")).setValue(p); // fills the line and recomputes
        }
        grabaFactura();
        return h.field(QStringLiteral("ID")).asInteger();
    }

    // Opened in init and closed in cleanup for every test row. twoWorkstations closes it early to
    // work on its own database.
    EditFixture m_fx;
    int m_customer = 0;
    QString m_customerCode;
    QStringList m_products;
};

QTEST_MAIN(TstDocumentWindows)
#include "tst_documentwindows.moc"
