// The first run of a new, empty company: the assistant asks for what an invoice needs, refuses a
// wrong tax id or IBAN on its page, and, gone through by keyboard alone, leaves a company that
// issues its first invoice with the number chosen.
#include "base/Globals.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "core/Company.h"
#include "data/DatabaseCreator.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/MessageLog.h"
#include "windows/TFAsistente.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

// Each test builds its own empty company database, opens the assistant over it with the focus in
// the name box, and drives it through key presses sent to whatever widget holds the focus.
class TstFirstRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The window is reset before the data in cleanup, and the data before this log, so nothing
    // outlives what it was shown over.
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;
    std::unique_ptr<TFAsistente> m_w;

    // Reads one value back from the database so the checks see what the assistant stored, not what
    // its boxes show.
    QVariant stored(const QString &sql) { return fb::queryValue(m_datos->db(), sql); }

    // Both helpers send to the focused widget, so each step relies on where the previous key left
    // the focus.
    void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }

    template <class T> T *child(const char *name) { return m_w->findChild<T *>(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        globals().roundingFactor = 100;
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        fb::ConnectionParams params;
        // One file per test function, for example NuevakeyboardToFirstInvoice.fdb in the temporary
        // folder, so no test starts from another's company.
        params.database = m_dir.filePath(QStringLiteral("Nueva%1.fdb").arg(QTest::currentTestFunction()));
        createDatabase(params, false);
        m_log = std::make_unique<MessageLog>();
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), params.database, QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        installCommercialHooks();
        // The fresh company must start without an identity; finishing the assistant is what gives
        // it one.
        QVERIFY(empresaSinIdentidad(*m_datos));
        m_w = std::make_unique<TFAsistente>();
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
        // QApplication::focusWidget reports a widget only in the active window, and the helpers
        // need it.
        QApplication::setActiveWindow(m_w.get());
        child<QLineEdit>("edNombre")->setFocus();
    }

    void cleanup()
    {
        m_w.reset();
        // The hooks are installed again by every init, so clearing them here keeps them from
        // leaking into the next test.
        commercialHooks() = {};
        m_datos.reset();
        m_log.reset();
    }

    // Typed from the first box to Finish with the keyboard only; the first invoice of series A
    // then takes the number chosen and the company prints with its identity and account.
    void keyboardToFirstInvoice()
    {
        type(QStringLiteral("Talleres Ribera S.L."));
        key(Qt::Key_Tab);
        // Typed in lower case; the check below expects the stored tax id in upper case, B12345674.
        type(QStringLiteral("b12345674"));
        key(Qt::Key_Tab);
        type(QStringLiteral("Calle del Rio, 3"));
        key(Qt::Key_Tab);
        type(QStringLiteral("Haro"));
        key(Qt::Key_Tab);
        type(QStringLiteral("26001"));
        EditFixtureGrab(QStringLiteral("asistente-identidad"));
        // Return moves to the next page once the page's data is accepted.
        key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpImpuestos"));

        QApplication::focusWidget()->setFocus(); // the tax list has the focus
        EditFixtureGrab(QStringLiteral("asistente-impuestos"));
        child<QWidget>("cbProfesional")->setFocus();
        // Space ticks the check box; IRPF is then expected to be stored as 15.
        key(Qt::Key_Space);
        key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpNumeracion"));

        child<QSpinBox>("sePrimeraFACTURA_A")->setFocus();
        // Ctrl+A selects the spin box's current text, so the typed 25 replaces it instead of being
        // appended.
        key(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("25"));
        EditFixtureGrab(QStringLiteral("asistente-numeracion"));
        key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpBanco"));

        child<QLineEdit>("edIban")->setFocus();
        // Typed in groups with spaces; the stored IBAN below has none.
        type(QStringLiteral("ES91 2100 0418 4502 0005 1332"));
        EditFixtureGrab(QStringLiteral("asistente-banco"));
        key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpLogo"));
        EditFixtureGrab(QStringLiteral("asistente-logo"));
        key(Qt::Key_Return);

        // On failure the first message that was shown is printed.
        QVERIFY2(m_log->said.isEmpty(), qPrintable(m_log->said.value(0).text));
        QCOMPARE(m_w->result(), int(QDialog::Accepted));
        QVERIFY(!empresaSinIdentidad(*m_datos));
        QCOMPARE(stored(QStringLiteral("SELECT NOMBRE FROM EMPRESA")).toString(),
                 QStringLiteral("Talleres Ribera S.L."));
        QCOMPARE(stored(QStringLiteral("SELECT CIF FROM EMPRESA")).toString(), QStringLiteral("B12345674"));
        QCOMPARE(stored(QStringLiteral("SELECT POBLACION FROM EMPRESA")).toString(), QStringLiteral("Haro"));
        QCOMPARE(stored(QStringLiteral("SELECT IVA_GENERAL FROM EMPRESA")).toDouble(), 21.0);
        QCOMPARE(stored(QStringLiteral("SELECT IRPF FROM EMPRESA")).toDouble(), 15.0);
        QCOMPARE(stored(QStringLiteral("SELECT C.IBAN FROM EMPRESA E JOIN CUENTAS C ON C.ID = E.CUENTA")).toString(),
                 QStringLiteral("ES9121000418450200051332"));

        Dataset &h = m_datos->ZCab;
        Dataset &lines = m_datos->ZLin;
        h.close();
        // ID = -1 and ORIGEN = -1 match no rows, so the header and line sets open empty and the
        // appended rows are the only ones.
        h.setSql(QStringLiteral("SELECT * FROM VENTAS WHERE ID = -1"));
        h.open();
        lines.close();
        lines.setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1"));
        lines.open();
        h.append();
        h.field(QStringLiteral("TIPO")).setValue(QStringLiteral("FV"));
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("A"));
        h.field(QStringLiteral("FECHA")).setValue(QDate::currentDate());
        h.field(QStringLiteral("RECTIFICATIVA")).setValue(0);
        h.field(QStringLiteral("PROFORMA")).setValue(0);
        h.post();
        lines.append();
        lines.field(QStringLiteral("PVP")).setValue(100.0);
        lines.field(QStringLiteral("TOTAL")).setValue(100.0);
        lines.post();
        grabaFactura();
        // The first invoice of series A takes the chosen 25, written as the series, a dash and
        // five digits.
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00025"));
    }

    // A wrong tax id keeps the first page, a wrong IBAN the bank page; each is told once.
    void wrongIdsKeepThePage()
    {
        type(QStringLiteral("Talleres Ribera S.L."));
        key(Qt::Key_Tab);
        // Differs from the valid id only in its last character, which Backspace and 4 below
        // correct to B12345674.
        type(QStringLiteral("B12345675"));
        key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpIdentidad"));
        QCOMPARE(m_log->said.size(), 1);
        child<QLineEdit>("edCif")->setFocus();
        key(Qt::Key_Backspace);
        type(QStringLiteral("4"));
        // Three Returns pass the identity, tax and numbering pages and stop on the bank page.
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpBanco"));
        child<QLineEdit>("edIban")->setFocus();
        // One digit off the IBAN used in the other test, so this page refuses it with a second
        // message.
        type(QStringLiteral("ES91 2100 0418 4502 0005 1333"));
        key(Qt::Key_Return);
        QCOMPARE(m_w->currentPage()->objectName(), QStringLiteral("wpBanco"));
        QCOMPARE(m_log->said.size(), 2);
        // The company still has no identity, since the assistant was never finished.
        QVERIFY(empresaSinIdentidad(*m_datos));
    }

private:
    void EditFixtureGrab(const QString &name)
    {
        // Screenshots are saved only when this variable names a folder; otherwise the call does
        // nothing.
        const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        m_w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

QTEST_MAIN(TstFirstRun)
#include "tst_firstrun.moc"
