// The customer, supplier and contact windows on the demo company, driven by the keyboard: ids
// checked while typed, saving, parties in use refused for deletion, a repeated tax id, a row
// changed by another user, and a contact made a customer.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "core/Parties.h"
#include "data/fb/Statement.h"
#include "windows/PartyWindows.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace quorvel;

namespace {

QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

void typeInto(QWidget *w, const QString &text)
{
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
}

} // namespace

class TstPartyWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerPartyWindows();
    }
    void init() { QVERIFY(m_fx.open()); }
    void cleanup()
    {
        m_fx.log->answers = {QMessageBox::No};
        m_fx.close();
    }

    // A customer made by keyboard alone: the tax id and IBAN are marked as they are typed, the
    // record is saved with Ctrl+Enter and the list finds it; once it has an invoice it cannot
    // be deleted, and the user is offered to mark it inactive instead.
    void customerByKeyboard()
    {
        fb::Connection &db = m_fx.db->connection();
        nuevoCli();
        TFClientes w;
        show(w);
        auto *cif = w.findChild<QLineEdit *>(QStringLiteral("DBCIF"));
        QVERIFY(cif);
        QCOMPARE(QApplication::focusWidget(), cif); // a new record starts on its tax id

        QTest::keyClicks(cif, QStringLiteral("12345678A"));
        QCOMPARE(w.cifMarker()->property("state").toString(), QStringLiteral("wrong"));
        QVERIFY(w.cifMarker()->toolTip().contains(txt(4309)));
        QTest::keyClick(cif, Qt::Key_Backspace);
        QTest::keyClick(cif, Qt::Key_Z);
        QCOMPARE(w.cifMarker()->property("state").toString(), QStringLiteral("valid"));

        typeInto(w.findChild<QLineEdit *>(QStringLiteral("DBNOMBRE")), QStringLiteral("Talleres Ribera"));
        w.pageControl()->setCurrentIndex(1);
        auto *iban = w.findChild<QLineEdit *>(QStringLiteral("DBIBAN"));
        QVERIFY(iban);
        typeInto(iban, QStringLiteral("ES9121000418450200051333")); // last digit wrong
        QCOMPARE(w.ibanMarker()->property("state").toString(), QStringLiteral("wrong"));
        QTest::keyClick(iban, Qt::Key_Backspace);
        QTest::keyClick(iban, Qt::Key_2);
        QCOMPARE(iban->text().size(), 24);
        QCOMPARE(w.ibanMarker()->property("state").toString(), QStringLiteral("valid"));

        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_fx.log->texts(), QStringList());
        const int id = datos().ZCli.field(QStringLiteral("ID")).asInteger();
        QVERIFY(id > 0);
        QCOMPARE(value(db, QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("Talleres Ribera"));
        QCOMPARE(value(db, QStringLiteral("SELECT IBAN FROM CLIENTES WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("ES9121000418450200051332"));
        w.close();

        QVERIFY(isEditWindowRegistered(QStringLiteral("TFClientes"))); // the list's New/Edit light up

        // In use by an invoice: refused, saying so; Yes marks it inactive.
        fb::execute(
            db, QStringLiteral("INSERT INTO VENTAS (ID, TIPO, ORIGEN, FECHA) VALUES (999001, 'FV', ?, CURRENT_DATE)"),
            {id});
        QVERIFY(buscaCli(id));
        m_fx.log->answers = {QMessageBox::Yes};
        try {
            datos().ZCli.remove();
        } catch (const Abort &) {
        }
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY2(m_fx.log->said[0].text.contains(txt(4302).arg(1)), qPrintable(m_fx.log->said[0].text));
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE ID = ?"), {id}).toInt(), 1);
        QCOMPARE(value(db, QStringLiteral("SELECT ACTIVO FROM CLIENTES WHERE ID = ?"), {id}).toInt(), 0);
    }

    // Saving a wrong check digit is asked about; No keeps the window editing what was typed.
    void wrongIdNeedsConsent()
    {
        nuevoProve();
        TFProveedores w;
        show(w);
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("DBCIF")), QStringLiteral("B12345675"));
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("DBNOMBRE")), QStringLiteral("Papeleria Sur"));
        m_fx.log->answers = {QMessageBox::No};
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_fx.log->said[0].text.contains(txt(4309)));
        QCOMPARE(datos().ZProve.state(), Dataset::State::Insert);
        m_fx.log->answers = {QMessageBox::Yes}; // the user knows better: saved as typed
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(datos().ZProve.state(), Dataset::State::Browse);
        QCOMPARE(datos().ZProve.field(QStringLiteral("CIF")).asString(), QStringLiteral("B12345675"));
    }

    // A second customer with a tax id already used (typed differently) offers the existing one.
    void repeatedTaxIdOffersTheExisting()
    {
        fb::Connection &db = m_fx.db->connection();
        fb::execute(db,
                    QStringLiteral("UPDATE CLIENTES SET CIF = 'B-12345674' WHERE ID = (SELECT MIN(ID) FROM CLIENTES)"));
        const int existing = value(db, QStringLiteral("SELECT MIN(ID) FROM CLIENTES")).toInt();
        const int before = value(db, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt();
        nuevoCli();
        TFClientes w;
        show(w);
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("DBCIF")), QStringLiteral("b12345674"));
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("DBNOMBRE")), QStringLiteral("Otro nombre"));
        m_fx.log->answers = {QMessageBox::Yes};
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_fx.log->said.size(), 1);
        QCOMPARE(m_fx.log->said[0].kind, MessageKind::Question);
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), before);
        QCOMPARE(datos().ZCli.field(QStringLiteral("ID")).asInteger(), existing);
    }

    // The row deleted by someone else meanwhile: the failure is told, the edit stays on screen
    // when the user does not want to reload.
    void changedByAnotherUserKeepsTheEdit()
    {
        fb::Connection &db = m_fx.db->connection();
        const int id = value(db, QStringLiteral("SELECT MAX(ID) FROM OTROS")).toInt();
        QVERIFY(buscaOtros(id));
        datos().ZOtros.edit();
        TFOtros w;
        show(w);
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("DBCONTACTO")), QStringLiteral("Marta"));
        fb::execute(db, QStringLiteral("DELETE FROM OTROS WHERE ID = ?"), {id});
        m_fx.log->answers = {QMessageBox::Ok, QMessageBox::No};
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY2(m_fx.log->texts().contains(txt(4319)), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        QVERIFY(datos().ZOtros.isEditing());
        QCOMPARE(datos().ZOtros.field(QStringLiteral("CONTACTO")).asString(), QStringLiteral("Marta"));
    }

    // A contact not yet a customer is converted on request; its button then names the customer.
    void contactBecomesCustomer()
    {
        fb::Connection &db = m_fx.db->connection();
        const int id =
            value(db, QStringLiteral("SELECT MIN(ID) FROM OTROS WHERE ID_CLIENTE IS NULL OR ID_CLIENTE = 0")).toInt();
        QVERIFY(id > 0);
        QVERIFY(buscaOtros(id));
        TFOtros w;
        show(w);
        QCOMPARE(w.btCliente()->text(), txt(588));
        m_fx.log->answers = {QMessageBox::Yes};
        QTest::mouseClick(w.btCliente(), Qt::LeftButton);
        const int customer = value(db, QStringLiteral("SELECT ID_CLIENTE FROM OTROS WHERE ID = ?"), {id}).toInt();
        QVERIFY(customer > 0);
        QVERIFY(w.btCliente()->text().startsWith(txt(42) + QStringLiteral(": ")));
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

QTEST_MAIN(TstPartyWindows)
#include "tst_partywindows.moc"
