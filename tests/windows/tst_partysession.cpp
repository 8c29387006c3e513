// A company's own parties entered in the main window with the keyboard alone: a customer made
// from its list with Ins, found again with Ctrl+F, invoiced from the invoice list, and then kept
// from deletion by its invoice; a supplier made the same way and kept by its expense; a contact
// kept by its follow-up entry.
#include "../browse/EditFixture.h"
#include "KeyboardDriver.h"
#include "base/Globals.h"
#include "base/Texts.h"
#include "browse/DBGrid.h"
#include "browse/TFBusqueda.h"
#include "core/CommercialCore.h"
#include "core/Totals.h"
#include "data/RecordRules.h"
#include "data/fb/Statement.h"
#include "shell/TFPrincipal.h"
#include "verifactu/VerifactuStore.h"
#include "windows/CatalogueWindows.h"
#include "windows/DocumentWindows.h"
#include "windows/LineGrid.h"
#include "windows/ListWindows.h"
#include "windows/PartyWindows.h"
#include "windows/Pickers.h"
#include "windows/TFFacturaVenta.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace quorvel;

namespace {

// Returns the first value of a single-value query, with optional bound parameters, by passing them
// straight to fb::queryValue.
QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

// Moves the focus with Tab until it reaches the named box (at most 40 presses), then types.
void tabToAndType(QWidget *window, const QString &name, const QString &text)
{
    auto *target = window->findChild<QLineEdit *>(name);
    QVERIFY2(target, qPrintable(name));
    // The 40-press bound stops the loop if the box is not in the tab chain; the check that follows
    // then fails with the box's name.
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
        key(Qt::Key_Tab);
    QVERIFY2(QApplication::focusWidget() == target, qPrintable(name));
    // Ctrl+A selects whatever the box already holds, so the typed text replaces it instead of
    // being appended.
    key(Qt::Key_A, Qt::ControlModifier);
    type(text);
}

// Gives the list window in the active MDI subwindow, or null when no subwindow is active or its
// widget is not a TFBusqueda.
TFBusqueda *activeList(TFPrincipal &main)
{
    QMdiSubWindow *sub = main.frame()->activeSubWindow();
    return sub ? qobject_cast<TFBusqueda *>(sub->widget()) : nullptr;
}

} // namespace

class TstPartySession : public QObject
{
    Q_OBJECT

private slots:
    // Registers the pickers and the catalogue, list, document and party windows once for the whole
    // process, before any test opens the main window.
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerPickers();
        registerCatalogueWindows();
        registerListWindows();
        registerDocumentWindows();
        registerPartyWindows();
    }

    // Each test gets a freshly opened fixture; the rounding factor is read from the company's
    // DECIMALES_B setting so invoice totals round as the company does.
    void init()
    {
        QVERIFY(m_fx.open());
        installCommercialHooks();
        verifactu::installVerifactuHooks();
        globals().roundingFactor = roundingFactor(
            fb::queryValue(m_fx.db->connection(), QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")).toInt());
    }

    // Dialogs left open by a failed step are deleted so they cannot take the focus in the next
    // test; the hooks are cleared before the fixture closes.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                delete w;
        commercialHooks() = {};
        m_fx.close();
    }

    void customerMadeInvoicedAndKept()
    {
        fb::Connection &c = m_fx.db->connection();
        // Chooses the first product with a price at the general VAT rate whose code is not the
        // start of any other code, so typing it in the invoice grid can match only that product.
        const QString product = value(c, QStringLiteral(
            "SELECT FIRST 1 A.ARTICULO FROM ARTICULOS A WHERE A.PVP > 0 AND A.IVA = (SELECT IVA_GENERAL FROM EMPRESA) "
            "AND NOT EXISTS (SELECT 1 FROM ARTICULOS B WHERE B.ARTICULO <> A.ARTICULO AND "
            "B.ARTICULO STARTING WITH A.ARTICULO) ORDER BY A.ARTICULO")).toString();
        QVERIFY(!product.isEmpty());

        TFPrincipal main;
        main.resize(1400, 900);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        settle();

        // The customer list, and Ins: a new customer typed, its tax id and IBAN checked as typed.
        press(main.action(QStringLiteral("alClientes"))->shortcut());
        TFBusqueda *customers = activeList(main);
        QVERIFY(customers);
        QVERIFY(customers->findChild<QAction *>(QStringLiteral("aNuevo"))->isEnabled());
        bool typed = false;
        int customer = 0;
        // The callback is registered before Insert opens the window and runs once that window is
        // active; typed records that it ran, and Escape at its end closes the window so the key
        // press returns.
        whenActive<TFClientes>(this, [&](TFClientes *w) {
            QCOMPARE(QApplication::focusWidget(), w->findChild<QLineEdit *>(QStringLiteral("DBCIF")));
            type(QStringLiteral("12345678Z"));
            QCOMPARE(w->cifMarker()->property("state").toString(), QStringLiteral("valid"));
            tabToAndType(w, QStringLiteral("DBNOMBRE"), QStringLiteral("Carpintería Oñate SL"));
            key(Qt::Key_PageDown, Qt::ControlModifier); // the terms page
            QCOMPARE(w->pageControl()->currentIndex(), 1);
            // The IBAN is typed with its last digit as 3 and marked wrong; replacing that digit
            // with 2 makes it valid, and the query after the window closes confirms the stored
            // value ends in 2.
            tabToAndType(w, QStringLiteral("DBIBAN"), QStringLiteral("ES9121000418450200051333"));
            QCOMPARE(w->ibanMarker()->property("state").toString(), QStringLiteral("wrong"));
            key(Qt::Key_Backspace);
            type(QStringLiteral("2"));
            QCOMPARE(w->ibanMarker()->property("state").toString(), QStringLiteral("valid"));
            // Ctrl+Enter saves; the customer dataset being back in Browse shows that the save went
            // through, and only then is its new ID read.
            key(Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(datos().ZCli.state(), Dataset::State::Browse);
            customer = datos().ZCli.field(QStringLiteral("ID")).asInteger();
            key(Qt::Key_Escape);
        }, &typed);
        key(Qt::Key_Insert);
        QVERIFY(typed);
        // On failure the fixture's message log is printed, which holds any refusal raised while
        // saving.
        QVERIFY2(customer > 0, qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        QCOMPARE(value(c, QStringLiteral("SELECT IBAN FROM CLIENTES WHERE ID = ?"), {customer}).toString(),
                 QStringLiteral("ES9121000418450200051332"));
        const QString code = value(c, QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE ID = ?"), {customer}).toString();
        QVERIFY(!code.isEmpty());

        // Found in its list by name.
        customers->ZBusca.first();
        key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Search"));
        type(QStringLiteral("Carpintería Oñ"));
        key(Qt::Key_Return);
        QCOMPARE(customers->ZBusca.field(QStringLiteral("ID")).asInteger(), customer);

        // Invoiced from the invoice list by its code.
        press(main.action(QStringLiteral("alFactura"))->shortcut());
        bool invoiced = false;
        int invoice = 0;
        whenActive<TFFacturaVenta>(this, [&](TFFacturaVenta *w) {
            QCOMPARE(QApplication::focusWidget(), w->customerCode());
            type(code);
            key(Qt::Key_Return);
            QCOMPARE(w->header().field(QStringLiteral("ORIGEN")).asInteger(), customer);
            // Return moves through the header fields; at most 30 presses are made until the focus
            // is inside the line grid.
            for (int i = 0; i < 30 && !inside(QApplication::focusWidget(), w->grid()); ++i)
                key(Qt::Key_Return);
            // Product code, Return, quantity 3, Return: one line is entered before Ctrl+Enter
            // saves, and hayCambios being false shows the save went through.
            type(product);
            key(Qt::Key_Return);
            type(QStringLiteral("3"));
            key(Qt::Key_Return);
            key(Qt::Key_Return, Qt::ControlModifier);
            QVERIFY2(!w->hayCambios(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
            invoice = w->header().field(QStringLiteral("ID")).asInteger();
            key(Qt::Key_Escape);
        }, &invoiced);
        key(Qt::Key_Insert);
        QVERIFY(invoiced);
        QCOMPARE(value(c, QStringLiteral("SELECT ORIGEN FROM VENTAS WHERE ID = ?"), {invoice}).toInt(), customer);

        // Back in the customer list, Del: asked, then refused for its invoice; not made inactive.
        while (activeList(main) != customers)
            key(Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(customers->ZBusca.locate(QStringLiteral("ID"), customer));
        customers->findChild<DBGrid *>()->setFocus();
        // The number of messages already logged is kept so that only the ones raised by Delete are
        // checked.
        const int said = m_fx.log->said.size();
        // Yes confirms the delete; No declines the offer that follows, so the customer stays
        // active with ACTIVO still 1.
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::No};
        key(Qt::Key_Delete);
        const QStringList texts = m_fx.log->texts().mid(said);
        // Exactly two messages are expected, the second holding text 4302 filled with 1, the
        // customer's single invoice.
        QVERIFY2(texts.size() == 2 && texts.last().contains(txt(4302).arg(1)), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(value(c, QStringLiteral("SELECT ACTIVO FROM CLIENTES WHERE ID = ?"), {customer}).toInt(), 1);
    }

    // A supplier with an expense and a contact with a follow-up entry are refused from their lists
    // the same way, naming what keeps them.
    void supplierAndContactKept_data()
    {
        // Each row gives the main window action that opens the list, the party table, an insert
        // that adds one use of a party id, and the text id of the refusal.
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("use");
        QTest::addColumn<int>("label");
        QTest::newRow("supplier") << QStringLiteral("alProveedor") << QStringLiteral("PROVEEDORES")
                                  << QStringLiteral("INSERT INTO GASTOS (ID, ORIGEN, FECHA, REFERENCIA) VALUES "
                                                    "((SELECT AVALUE FROM NEW_ID('VVEN_GAS')), ?, CURRENT_DATE, 'F-1')")
                                  << 4305;
        QTest::newRow("contact") << QStringLiteral("alOtros") << QStringLiteral("OTROS")
                                 << QStringLiteral("INSERT INTO SEGUIMIENTO (ID, ORIGEN, GRUPO_ORIGEN, F_INICIO, "
                                                   "DESCRIPCION) VALUES ((SELECT AVALUE FROM NEW_ID('SEGUIMIENTO')), "
                                                   "?, 300, CURRENT_TIMESTAMP, 'Llamada')")
                                 << 4306;
    }

    void supplierAndContactKept()
    {
        QFETCH(QString, launcher);
        QFETCH(QString, table);
        QFETCH(QString, use);
        QFETCH(int, label);
        fb::Connection &c = m_fx.db->connection();
        // Works on the lowest id in the table; the count taken after the insert includes any uses
        // that party already had, so the refusal must name that total.
        const int id = value(c, QStringLiteral("SELECT MIN(ID) FROM %1").arg(table)).toInt();
        fb::execute(c, use, {id});
        // The label picks the count query: 4305 counts expenses, any other label counts follow-up
        // entries with GRUPO_ORIGEN 300.
        const int uses = value(c, label == 4305 ? QStringLiteral("SELECT COUNT(*) FROM GASTOS WHERE ORIGEN = ?")
                                                : QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO WHERE ORIGEN = ? "
                                                                 "AND GRUPO_ORIGEN = 300"),
                               {id})
                             .toInt();

        TFPrincipal main;
        main.resize(1400, 900);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        settle();
        press(main.action(launcher)->shortcut());
        TFBusqueda *list = activeList(main);
        QVERIFY(list);
        QVERIFY(list->ZBusca.locate(QStringLiteral("ID"), id));
        list->findChild<DBGrid *>()->setFocus();
        // The same two answers as for the customer: confirm the delete, then decline the offer
        // that follows.
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::No};
        key(Qt::Key_Delete);
        // Here the whole log is checked, so Delete must raise the only two messages in the test.
        QVERIFY2(m_fx.log->texts().size() == 2 && m_fx.log->texts().last().contains(txt(label).arg(uses)),
                 qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        // The row must still exist after the refusal.
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = ?").arg(table), {id}).toInt(), 1);
    }

private:
    // Opened in init and closed in cleanup, so each test starts on its own fixture and message
    // log.
    EditFixture m_fx;
};

QTEST_MAIN(TstPartySession)
#include "tst_partysession.moc"
