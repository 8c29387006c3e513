// The base edit window over the demo customers: buttons that follow the dataset, saves that fail
// without losing the edit, the keyboard, the per-user layout and the edit-window registry.
#include "EditFixture.h"
#include "base/ModuleRegistry.h"
#include "browse/DbControls.h"
#include "browse/TMyForm.h"
#include "data/fb/Statement.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace quorvel;

namespace {

constexpr int kCustomer = 4;

// A small customer window, as the entity windows are built.
class FichaPrueba : public TMyForm
{
public:
    explicit FichaPrueba(TDatos &d) : TMyForm(nullptr, QStringLiteral("FPrueba"))
    {
        setActiveSource(&d.ZCli);
        QGridLayout *g = addPage(QStringLiteral("163"));
        const auto bind = [&](DbControl *c, const char *field, int row) {
            c->setDataField(&d.ZCli, QLatin1String(field));
            addField(g, row, 0, c);
        };
        bind(name = new DBEdit, "NOMBRE", 0);
        bind(cif = new DBEdit, "CIF", 1);
        bind(town = new DBEdit, "POBLACION", 2);
        bind(since = new DBDate, "FECHAALTA", 3);
        g->setRowStretch(4, 1);
        resize(480, 260);
    }
    DBEdit *name, *cif, *town;
    DBDate *since;
};

bool shown(QPushButton *b) { return b->isVisibleTo(b->window()); }

QString storedName(fb::Connection &c, int id = kCustomer)
{
    return fb::queryValue(c, QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?"), {id}).toString();
}

int customers(fb::Connection &c) { return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(); }

} // namespace

class TstMyForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditFixture::setUpProcess(); }

    void init()
    {
        QVERIFY(m_fx.open());
        Dataset &cli = m_fx.datos->ZCli;
        cli.open();
        QVERIFY(cli.locate(QStringLiteral("ID"), kCustomer));
        m_w = std::make_unique<FichaPrueba>(*m_fx.datos);
    }

    void cleanup()
    {
        m_fx.log->answers = {QMessageBox::No};
        m_w.reset();
        m_fx.close();
    }

    // Browsing shows Close and New; an edit or a new record shows OK and Cancel; OK saves and
    // goes back to Close and New; Cancel on a new record closes the window and keeps nothing.
    void buttonsFollowTheState()
    {
        showWindow();
        QVERIFY(shown(m_w->btFin()) && shown(m_w->btNuevo()));
        QVERIFY(!shown(m_w->btOk()) && !shown(m_w->btNo()));
        EditFixture::grab(m_w.get(), QStringLiteral("TMyForm-consulta"));

        m_w->town->setFocus();
        m_w->town->selectAll();
        QTest::keyClicks(m_w->town, QStringLiteral("Getafe"));
        QVERIFY(shown(m_w->btOk()) && shown(m_w->btNo()));
        QVERIFY(!shown(m_w->btFin()) && !shown(m_w->btNuevo()));
        EditFixture::grab(m_w.get(), QStringLiteral("TMyForm-edicion"));
        QTest::mouseClick(m_w->btOk(), Qt::LeftButton);
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse);
        QVERIFY(shown(m_w->btFin()) && shown(m_w->btNuevo()));
        QVERIFY(m_w->isVisible());
        QCOMPARE(fb::queryValue(m_fx.db->connection(), QStringLiteral("SELECT POBLACION FROM CLIENTES WHERE ID = 4"))
                     .toString(),
                 QStringLiteral("Getafe"));

        const int before = customers(m_fx.db->connection());
        QTest::mouseClick(m_w->btNuevo(), Qt::LeftButton);
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Insert);
        QVERIFY(shown(m_w->btOk()) && shown(m_w->btNo()));
        QVERIFY(m_w->name->text().isEmpty());
        QTest::keyClicks(m_w->name, QStringLiteral("Nuevo cliente"));
        QTest::mouseClick(m_w->btNo(), Qt::LeftButton);
        QVERIFY(!m_w->isVisible());
        QCOMPARE(m_w->result(), int(QDialog::Rejected));
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse);
        QCOMPARE(customers(m_fx.db->connection()), before);
        QVERIFY(m_fx.log->said.isEmpty());
    }

    // A window that allows neither Close nor New (the company settings) shows OK and Cancel in
    // every state, and OK ends it.
    void withoutCloseAndNewOkAndCancelAlwaysShow()
    {
        m_w->setFinAllowed(false);
        m_w->setNuevoAllowed(false);
        showWindow();
        QVERIFY(shown(m_w->btOk()) && shown(m_w->btNo()));
        QVERIFY(!shown(m_w->btFin()) && !shown(m_w->btNuevo()));
        QTest::mouseClick(m_w->btOk(), Qt::LeftButton);
        QVERIFY(!m_w->isVisible());
        QCOMPARE(m_w->result(), int(QDialog::Accepted));
    }

    // Another user changed the record meanwhile: OK fails with the data module's report, and the
    // window stays open in edit with everything the user typed; closing asks, fails again and
    // stays; Cancel drops the edit and then the window closes.
    void aFailedSaveKeepsTheWindowAndTheEdit()
    {
        showWindow();
        m_w->name->setFocus();
        m_w->name->selectAll();
        QTest::keyClicks(m_w->name, QStringLiteral("Sonrisa Dental"));
        QTest::keyClick(m_w->name, Qt::Key_Tab);
        fb::execute(m_fx.db->connection(), QStringLiteral("UPDATE CLIENTES SET POBLACION = 'Otra' WHERE ID = 4"));

        QTest::mouseClick(m_w->btOk(), Qt::LeftButton);
        QCOMPARE(m_fx.log->said.size(), 1);
        QCOMPARE(m_fx.log->said[0].kind, MessageKind::Error);
        QVERIFY(m_w->isVisible());
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Edit);
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Sonrisa Dental"));
        QCOMPARE(m_w->name->text(), QStringLiteral("Sonrisa Dental"));
        QVERIFY(shown(m_w->btOk()));

        m_fx.log->said.clear();
        m_w->close(); // asks to save (yes), fails again, stays
        QCOMPARE(m_fx.log->said.value(0).kind, MessageKind::Confirm);
        QVERIFY(m_w->isVisible());
        QCOMPARE(m_w->name->text(), QStringLiteral("Sonrisa Dental"));
        QCOMPARE(storedName(m_fx.db->connection()), QStringLiteral("Clínica Dental Sonrisa S.L."));

        QTest::mouseClick(m_w->btNo(), Qt::LeftButton); // an edit, not a new record: stays
        QVERIFY(m_w->isVisible());
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse);
        QCOMPARE(m_w->name->text(), QStringLiteral("Clínica Dental Sonrisa S.L."));
        m_w->close();
        QVERIFY(!m_w->isVisible());
    }

    // Enter moves on like Tab, ending the entry; Ctrl+Enter saves; Esc asks before it closes.
    void keyboard()
    {
        showWindow();
        m_w->name->setFocus();
        m_w->name->selectAll();
        QTest::keyClicks(m_w->name, QStringLiteral("Sonrisa"));
        QTest::keyClick(m_w->name, Qt::Key_Return);
        QVERIFY(m_w->cif->hasFocus());
        QCOMPARE(m_fx.datos->ZCli.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Sonrisa"));
        QTest::keyClick(m_w->cif, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse);
        QCOMPARE(storedName(m_fx.db->connection()), QStringLiteral("Sonrisa"));

        QTest::keyClicks(m_w->cif, QStringLiteral("X"));
        m_fx.log->answers = {QMessageBox::No};
        QTest::keyClick(m_w->cif, Qt::Key_Escape);
        QCOMPARE(m_fx.log->said.value(0).kind, MessageKind::Confirm);
        QVERIFY(!m_w->isVisible());
        QCOMPARE(m_fx.datos->ZCli.state(), Dataset::State::Browse); // "no": the edit is dropped
    }

    // Size and position come back for the same user.
    void layoutKeptPerUser()
    {
        showWindow();
        m_w->resize(640, 420);
        m_w->move(60, 70);
        m_w->close();
        FichaPrueba again(*m_fx.datos);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(640, 420));
        QCOMPARE(again.pos(), QPoint(60, 70));
        again.close();
    }

    // Lists open edit windows by class name and record key; unknown classes open nothing.
    void registryOpensEditWindowsByName()
    {
        QVERIFY(!isEditWindowRegistered(QStringLiteral("TFPrueba")));
        QCOMPARE(openEditWindow(QStringLiteral("TFPrueba"), nullptr, 4), -1);
        QVariant asked;
        registerEditWindow(QStringLiteral("TFPrueba"), [&](QWidget *, const QVariant &id) -> QWidget * {
            asked = id;
            if (!m_fx.datos->ZCli.locate(QStringLiteral("ID"), id))
                return nullptr;
            return new FichaPrueba(*m_fx.datos);
        });
        QVERIFY(isEditWindowRegistered(QStringLiteral("TFPrueba")));
        QString seen;
        QTimer::singleShot(0, [&] {
            auto *w = dynamic_cast<FichaPrueba *>(QApplication::activeModalWidget());
            QVERIFY(w);
            seen = w->name->text();
            w->btFin()->click();
        });
        QCOMPARE(openEditWindow(QStringLiteral("TFPrueba"), nullptr, 5), int(QDialog::Rejected));
        QCOMPARE(asked.toInt(), 5);
        QCOMPARE(seen, storedName(m_fx.db->connection(), 5));
        QCOMPARE(openEditWindow(QStringLiteral("TFPrueba"), nullptr, 999999), -1); // no such record
    }

private:
    void showWindow()
    {
        m_w->show();
        m_w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    }

    EditFixture m_fx;
    std::unique_ptr<FichaPrueba> m_w;
};

QTEST_MAIN(TstMyForm)
#include "tst_myform.moc"
