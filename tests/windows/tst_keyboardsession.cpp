// A working session in the main window with the keyboard alone: the ribbon reached with F10 and
// its launchers with Alt and a letter, a list answering Ins at once, an invoice typed and saved,
// a quote typed and invoiced, an expense recorded, Ctrl+Tab round the open windows, Ctrl+W
// closing them, and a registered invoice reopened whose header no arrow key changes.
#include "../browse/EditFixture.h"
#include "KeyboardDriver.h"
#include "base/Globals.h"
#include "base/Texts.h"
#include "browse/DbControls.h"
#include "core/CommercialCore.h"
#include "core/Totals.h"
#include "data/RecordRules.h"
#include "data/fb/Statement.h"
#include "shell/TFPrincipal.h"
#include "browse/TFBusqueda.h"
#include "verifactu/VerifactuStore.h"
#include "windows/CatalogueWindows.h"
#include "windows/DocumentWindows.h"
#include "windows/LineGrid.h"
#include "windows/ListWindows.h"
#include "windows/Pickers.h"
#include "windows/TFFacturaVenta.h"
#include "windows/TFFacturar.h"
#include "windows/TFGastos.h"
#include "windows/TFPresupuestoVenta.h"
#include "windows/TFVeriFactu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

using namespace quorvel;

namespace {

// Collects the warning and critical messages logged during a test. init empties it, and the end of
// session scans it for shortcut clashes and editor-closing complaints.
QStringList g_warnings;

// The message handler installed by init. Only warnings and criticals are kept in g_warnings. Every
// message is echoed to stderr when QUORVEL_TEST_VERBOSE is set; otherwise nothing is printed,
// because the previous handler is not called.
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (qEnvironmentVariableIsSet("QUORVEL_TEST_VERBOSE"))
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Drives one long session through the main window, where each step depends on the windows and
// records the steps before it left behind.
class TstKeyboardSession : public QObject
{
    Q_OBJECT

private slots:
    // Registers the window factories once per process, so the launchers and list rows can open
    // their windows by name.
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerPickers();
        registerCatalogueWindows();
        registerListWindows();
        registerDocumentWindows();
        registerTFVeriFactu();
    }

    // Opens the fixture before installing the hooks, since both hooks and rounding work against
    // the open database. The rounding factor is read from the company's DECIMALES_B, so typed
    // totals round the way the stored data does. The previous handler is saved so cleanup can put
    // it back.
    void init()
    {
        QVERIFY(m_fx.open());
        installCommercialHooks();
        verifactu::installVerifactuHooks();
        fb::Connection &c = m_fx.db->connection();
        globals().roundingFactor =
            roundingFactor(fb::queryValue(c, QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")).toInt());
        g_warnings.clear();
        m_previousHandler = qInstallMessageHandler(keepWarnings);
    }

    // Restores the message handler before anything else is torn down. It then deletes any dialog
    // still at top level, so a failed check inside a modal window does not leave it for the next
    // test, and empties the hooks before closing the fixture.
    void cleanup()
    {
        qInstallMessageHandler(m_previousHandler);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                delete w;
        commercialHooks() = {};
        m_fx.close();
    }

    // The test goes in order: ribbon and shortcuts, an invoice, a quote, an expense, window
    // cycling, reopening the invoice, closing windows, and finally the warning scan.
    void session()
    {
        fb::Connection &c = m_fx.db->connection();
        // Picks the first customer by ID that has a code to type, IVA equal to 1, no RECARGO and a
        // CIF, so the invoice can be reached by typing the code alone.
        const QString customerCode = fb::queryValue(c, QStringLiteral(
            "SELECT FIRST 1 CODIGO FROM CLIENTES WHERE CODIGO IS NOT NULL AND CODIGO <> '' AND IVA = 1 "
            "AND COALESCE(RECARGO, 0) = 0 AND CIF IS NOT NULL AND CIF <> '' ORDER BY ID")).toString();
        QVERIFY(!customerCode.isEmpty());
        // Picks a product with a price and the company's general rate whose code is no other
        // code's prefix. That way one Enter after typing it can match only that product and not a
        // longer code in the list.
        const QString product = fb::queryValue(c, QStringLiteral(
            "SELECT FIRST 1 A.ARTICULO FROM ARTICULOS A WHERE A.PVP > 0 AND A.IVA = (SELECT IVA_GENERAL FROM EMPRESA) "
            "AND NOT EXISTS (SELECT 1 FROM ARTICULOS B WHERE B.ARTICULO <> A.ARTICULO AND "
            "B.ARTICULO STARTING WITH A.ARTICULO) ORDER BY A.ARTICULO")).toString();
        QVERIFY(!product.isEmpty());
        // The highest sales ID before the session; the invoice saved below must get a larger one.
        const int lastInvoice = fb::queryValue(c, QStringLiteral("SELECT MAX(ID) FROM VENTAS")).toInt();

        TFPrincipal main;
        main.resize(1400, 900);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        settle();

        // F10 reaches the ribbon; Enter on a launcher opens its window like Space.
        key(Qt::Key_F10);
        // After F10 the keyboard must sit on a tool button inside the ribbon.
        auto *launcher = qobject_cast<QToolButton *>(QApplication::focusWidget());
        QVERIFY(launcher && inside(launcher, main.ribbon()));

        // Every launcher answers to Alt and a letter, each its own.
        QSet<QKeySequence> keys;
        // The set catches two launchers sharing a key. The modifier check requires Alt alone, so
        // Alt+Shift would fail.
        for (const char *name :
             {"alClientes", "alPresupuesto", "alFactura", "alProductos", "alProveedor", "alGastos", "alVeriFactu"}) {
            const QKeySequence k = main.action(QLatin1String(name))->shortcut();
            QVERIFY2(!k.isEmpty() && k[0].keyboardModifiers() == Qt::AltModifier, name);
            QVERIFY2(!keys.contains(k), name);
            keys.insert(k);
        }

        // The invoice list: opened by its letter, it has the keyboard and Ins makes an invoice.
        press(main.action(QStringLiteral("alFactura"))->shortcut());
        // The shortcut must leave the new list active with the keyboard inside it.
        QMdiSubWindow *invoices = main.frame()->activeSubWindow();
        QVERIFY(invoices);
        QVERIFY(inside(QApplication::focusWidget(), invoices->widget()));
        bool typedInvoice = false;
        int savedInvoice = 0;
        // Armed before Ins is pressed, so the invoice window is worked as soon as it opens.
        // typedInvoice tells afterwards that the callback ran.
        whenActive<TFFacturaVenta>(this, [&](TFFacturaVenta *w) {
            QCOMPARE(QApplication::focusWidget(), w->customerCode());
            type(customerCode);
            key(Qt::Key_Return);
            // Enter walks the header fields. The 30-press bound stops a field that never passes
            // the focus from looping forever; the check after it fails instead.
            for (int i = 0; i < 30 && !inside(QApplication::focusWidget(), w->grid()); ++i)
                key(Qt::Key_Return);
            QVERIFY(inside(QApplication::focusWidget(), w->grid()));
            // One Enter after a product code fills the line, even with the list of codes open.
            type(product);
            key(Qt::Key_Return);
            // One Enter after the code must move straight to the units column.
            QCOMPARE(w->grid()->currentFieldName(), QStringLiteral("UNIDADES"));
            type(QStringLiteral("2"));
            key(Qt::Key_Return);
            // Ctrl+Enter saves. The window must be back in Browse with no pending changes, and the
            // log texts are shown if it is not.
            key(Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(w->header().state(), Dataset::State::Browse);
            QVERIFY2(!w->hayCambios(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
            // The ID is read before Escape closes the window, because later steps reopen this
            // exact invoice.
            savedInvoice = w->header().field(QStringLiteral("ID")).asInteger();
            key(Qt::Key_Escape);
        }, &typedInvoice);
        key(Qt::Key_Insert);
        QVERIFY(typedInvoice);
        QVERIFY(savedInvoice > lastInvoice);
        // Exactly one line must be stored against the new invoice.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {savedInvoice})
                     .toInt(),
                 1);

        // The quote list, a quote typed, saved and invoiced with F8 and Enter.
        press(main.action(QStringLiteral("alPresupuesto"))->shortcut());
        QMdiSubWindow *quotes = main.frame()->activeSubWindow();
        QVERIFY(quotes && quotes != invoices);
        QVERIFY(inside(QApplication::focusWidget(), quotes->widget()));
        bool typedQuote = false, invoicing = false;
        int quoteId = 0;
        whenActive<TFPresupuestoVenta>(this, [&](TFPresupuestoVenta *w) {
            type(customerCode);
            key(Qt::Key_Return);
            for (int i = 0; i < 30 && !inside(QApplication::focusWidget(), w->grid()); ++i)
                key(Qt::Key_Return);
            type(product);
            key(Qt::Key_Return);
            type(QStringLiteral("1"));
            key(Qt::Key_Return);
            key(Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(!w->hayCambios());
            quoteId = w->header().field(QStringLiteral("ID")).asInteger();
            // Armed before F8, so the invoicing window is answered with Enter as soon as it
            // appears. The invoicing flag tells afterwards that it appeared.
            whenActive<TFFacturar>(this, [](TFFacturar *) { key(Qt::Key_Return); }, &invoicing);
            key(Qt::Key_F8);
            key(Qt::Key_Escape);
        }, &typedQuote);
        key(Qt::Key_Insert);
        QVERIFY(typedQuote);
        QVERIFY(invoicing);
        // A positive PASA_A shows the quote was passed on to an invoice.
        QVERIFY(fb::queryValue(c, QStringLiteral("SELECT PASA_A FROM VENTAS WHERE ID = ?"), {quoteId}).toInt() > 0);

        // The expense list, an expense recorded: reference, date, a supplier chosen by typing its
        // name, a base; it falls due after the supplier's payment method's days.
        press(main.action(QStringLiteral("alGastos"))->shortcut());
        QMdiSubWindow *expenses = main.frame()->activeSubWindow();
        QVERIFY(expenses && expenses != quotes && expenses != invoices);
        // Returns ID, name and payment days of the first supplier by name whose payment method has
        // positive days. It is empty when there is none, and the next check fails.
        const QVariantList supplier = [&] {
            fb::Statement st(c, QStringLiteral("SELECT FIRST 1 P.ID, P.NOMBRE, F.DIAS FROM PROVEEDORES P JOIN FPAGO F ON "
                                               "F.ID = P.FORMAPAGO WHERE F.DIAS > 0 ORDER BY P.NOMBRE"));
            st.execute();
            return st.fetch() ? QVariantList{st.value(0), st.value(1), st.value(2)} : QVariantList{};
        }();
        QVERIFY(!supplier.isEmpty());
        bool typedExpense = false;
        whenActive<TFGastos>(this, [&](TFGastos *w) {
            type(QStringLiteral("FP-7731"));
            key(Qt::Key_Return); // to the date, today's
            key(Qt::Key_Return); // to the supplier
            auto *combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
            QVERIFY(combo);
            // Typing the first six letters of the name into the combo must select that supplier's
            // ID in the expense record.
            type(supplier[1].toString().left(6));
            QCOMPARE(datos().ZGasto.field(QStringLiteral("ORIGEN")).asInteger(), supplier[0].toInt());
            auto *base = w->findChild<DBMoney *>(QStringLiteral("DBBASE1"));
            // Up to 20 Enters to reach the first base; the bound keeps a stuck field from hanging
            // the test.
            for (int i = 0; i < 20 && QApplication::focusWidget() != base; ++i)
                key(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(base));
            type(QStringLiteral("100"));
            key(Qt::Key_Return, Qt::ControlModifier);
            key(Qt::Key_Escape);
        }, &typedExpense);
        key(Qt::Key_Insert);
        QVERIFY(typedExpense);
        {
            fb::Statement st(c, QStringLiteral("SELECT ORIGEN, FECHA, F_VENCIMIENTO, BASE1 FROM GASTOS WHERE REFERENCIA = 'FP-7731'"));
            st.execute();
            QVERIFY2(st.fetch(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
            QCOMPARE(st.value(0).toInt(), supplier[0].toInt());
            // Due date equals date plus the method's days. For example, a date of 1 March with 30
            // days falls due on 31 March.
            QCOMPARE(st.value(2).toDate(), st.value(1).toDate().addDays(supplier[2].toInt()));
            QCOMPARE(st.value(3).toDouble(), 100.0);
        }

        // Ctrl+Tab goes round all three lists, each taking the keyboard.
        QList<QMdiSubWindow *> seen;
        // Three Ctrl+Tabs with three lists open. The set of size 3 shows each list was visited
        // once, and each one took the keyboard.
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Tab, Qt::ControlModifier);
            QMdiSubWindow *now = main.frame()->activeSubWindow();
            QVERIFY(now);
            QVERIFY(inside(QApplication::focusWidget(), now->widget()));
            seen << now;
        }
        QCOMPARE(QSet<QMdiSubWindow *>(seen.begin(), seen.end()).size(), 3);

        // The registered invoice reopened from its list: no arrow key changes its header.
        while (main.frame()->activeSubWindow() != invoices)
            key(Qt::Key_Tab, Qt::ControlModifier);
        // After F5 the keyboard must still be inside the invoice list.
        key(Qt::Key_F5);
        QVERIFY(inside(QApplication::focusWidget(), invoices->widget()));
        bool reopened = false;
        // Snapshots the header of the registered invoice, then presses Down, Up, PageDown and
        // PageUp on every reachable control in the three group boxes. The comparisons after the
        // loop show none of these keys changed a value.
        whenActive<TFFacturaVenta>(this, [&](TFFacturaVenta *w) {
            QCOMPARE(w->header().field(QStringLiteral("ID")).asInteger(), savedInvoice);
            QVERIFY(w->contenidoFijo());
            const QVariant origen = w->header().field(QStringLiteral("ORIGEN")).value();
            const QString nombre = w->header().field(QStringLiteral("NOMBRE")).asString();
            const QString direccion = w->header().field(QStringLiteral("DIRECCION")).asString();
            const double total = w->header().field(QStringLiteral("TOTAL")).asFloat();
            const QString code = w->customerCode()->text();
            for (QWidget *box : {w->findChild<QWidget *>(QStringLiteral("gbCliente")),
                                 w->findChild<QWidget *>(QStringLiteral("gbDocumento")),
                                 w->findChild<QWidget *>(QStringLiteral("gbTotales"))}) {
                for (QWidget *control : box->findChildren<QWidget *>()) {
                    // Hidden, disabled or tab-unfocusable controls are skipped, since the keyboard
                    // could never reach them.
                    if (!control->isVisible() || !(control->focusPolicy() & Qt::TabFocus) || !control->isEnabled())
                        continue;
                    control->setFocus(Qt::TabFocusReason);
                    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp})
                        key(k);
                }
            }
            QCOMPARE(w->header().field(QStringLiteral("ORIGEN")).value(), origen);
            QCOMPARE(w->header().field(QStringLiteral("NOMBRE")).asString(), nombre);
            QCOMPARE(w->header().field(QStringLiteral("DIRECCION")).asString(), direccion);
            QCOMPARE(w->header().field(QStringLiteral("TOTAL")).asFloat(), total);
            QCOMPARE(w->customerCode()->text(), code);
            // Ctrl+Del on one of its lines says why nothing happens.
            const int said = m_fx.log->texts().size();
            w->grid()->setFocus();
            key(Qt::Key_Delete, Qt::ControlModifier);
            QVERIFY(m_fx.log->texts().size() > said);
            QVERIFY(m_fx.log->texts().last().contains(w->header().field(QStringLiteral("NUMDOCU")).asString()));
            // Queues a No as the log's next answer before Escape closes the window.
            m_fx.log->answers = {QMessageBox::No};
            key(Qt::Key_Escape);
        }, &reopened);
        // Moves the list onto the saved invoice so that Enter reopens that record and not another.
        auto *list = qobject_cast<TFBusqueda *>(invoices->widget());
        QVERIFY(list);
        QVERIFY(list->ZBusca.locate(QStringLiteral("ID"), savedInvoice));
        key(Qt::Key_Return);
        QVERIFY(reopened);

        // Ctrl+W closes the active window, then the next; Ctrl+F4 the last.
        key(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(main.frame()->subWindowList().size(), 2);
        QVERIFY(main.frame()->activeSubWindow());
        QVERIFY(inside(QApplication::focusWidget(), main.frame()->activeSubWindow()->widget()));
        key(Qt::Key_W, Qt::ControlModifier);
        key(Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(main.frame()->subWindowList().size(), 0);

        // The registration records have their launcher too.
        press(main.action(QStringLiteral("alVeriFactu"))->shortcut());
        QVERIFY(main.frame()->activeSubWindow());
        QCOMPARE(main.frame()->activeSubWindow()->widget()->objectName(), QStringLiteral("FVeriFactu"));
        key(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(main.frame()->subWindowList().size(), 0);

        // Scans every warning kept during the session: an ambiguous-shortcut or closeEditor
        // message fails the test even when every earlier check passed.
        for (const QString &w : std::as_const(g_warnings)) {
            QVERIFY2(!w.contains(QLatin1String("Ambiguous shortcut")), qPrintable(w));
            QVERIFY2(!w.contains(QLatin1String("closeEditor")), qPrintable(w));
        }
    }

private:
    EditFixture m_fx;
    // The handler that was active before init installed keepWarnings. Cleanup reinstalls it.
    QtMessageHandler m_previousHandler = nullptr;
};

QTEST_MAIN(TstKeyboardSession)
#include "tst_keyboardsession.moc"
