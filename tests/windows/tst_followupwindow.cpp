// The follow-up entry window over the demo data: an entry typed in with its agenda copy, edited
// (the copy rewritten in place) and unticked (the copy deleted), and the entry and its copy saved
// together or not at all.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/FollowUp.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "windows/CatalogueWindows.h"
#include "windows/Pickers.h"
#include "windows/TFSeguimiento.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace quorvel;

namespace {

QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

} // namespace

class TstFollowUpWindow : public QObject
{
    Q_OBJECT

    EditFixture m_fx;

    void show(QWidget &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
    }

    // Opens the registered window on a key, as the list and the party windows do, and runs it;
    // `drive` works the window while it is shown modally.
    int openAndDrive(const QVariant &key, const std::function<void(TFSeguimiento &)> &drive)
    {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TFSeguimiento *>(QApplication::activeModalWidget());
            if (!w) {
                qWarning("no entry window");
                return;
            }
            QPointer<TFSeguimiento> alive = w;
            QVERIFY(QTest::qWaitForWindowExposed(w));
            drive(*w);
            driven = true;
            if (alive && alive->isVisible()) { // a failed check must not leave the test waiting
                qWarning("the entry window stayed open: %s", qPrintable(m_fx.log->texts().join(QLatin1String(" | "))));
                alive->reject();
            }
        });
        const int result = openEditWindow(QStringLiteral("TFSeguimiento"), nullptr, key);
        if (!driven)
            qWarning("the entry window was not driven");
        return result;
    }

    void type(QWidget *w, const QString &text)
    {
        w->setFocus();
        QTest::keyClicks(w, text);
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerCatalogueWindows();
        registerPickers();
        registerTFSeguimiento();
    }
    void init() { QVERIFY(m_fx.open()); }
    void cleanup() { m_fx.close(); }

    // The time list: every quarter of an hour and midnight at the end; a new entry shows the
    // quarter hour its start falls in.
    void timeListAndStart()
    {
        nuevoSeguimiento(0, 100, QDateTime(QDate(2014, 6, 12), QTime(9, 37)));
        TFSeguimiento w;
        show(w);
        QCOMPARE(w.ToTime->count(), 97);
        QCOMPARE(w.ToTime->itemText(0), QStringLiteral("0:00"));
        QCOMPARE(w.ToTime->itemText(37), QStringLiteral("9:15"));
        QCOMPARE(w.ToTime->itemText(96), QStringLiteral("24:00"));
        QCOMPARE(w.ToDate->date(), QDate(2014, 6, 12));
        // A new entry is given the current time of day, rounded down to the quarter hour.
        QCOMPARE(w.ToTime->currentText(), cuartoDeHora(QTime::currentTime()));
        // Only named categories are offered, each with its colour.
        QCOMPARE(w.Category->count(), categoriasOfrecidas().size());
        QCOMPARE(w.Category->itemData(0).toInt(), categoriasOfrecidas().value(0));
        w.close();
    }

    // Created with the agenda box ticked, edited (the same appointment rewritten), then
    // unticked (the appointment deleted and the entry unlinked).
    void entryWithAgendaCopy()
    {
        fb::Connection &c = m_fx.db->connection();
        const int customer = value(c, QStringLiteral("SELECT FIRST 1 ID FROM CLIENTES ORDER BY ID")).toInt();
        const QString name =
            value(c, QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?"), {customer}).toString();
        const int entries = value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt();

        const QVariantMap party{{"ORIGEN", customer}, {"GRUPO_ORIGEN", 100}};
        int result = openAndDrive(party, [&](TFSeguimiento &w) {
            QVERIFY(!w.DBOrigen->combo()->isEnabled()); // the party window's own party
            QVERIFY(!w.DBFAgenda->isEnabled());
            type(w.findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION")), QStringLiteral("Llamada por el pedido"));
            w.ToDate->setDate(QDate(2014, 6, 10));
            w.ToTime->setCurrentIndex(w.ToTime->findText(QStringLiteral("9:30")));
            QTest::mouseClick(w.DBPasar, Qt::LeftButton);
            QVERIFY(w.DBFAgenda->isEnabled());
            // Ticking fills the agenda day with the start day.
            QCOMPARE(m_fx.datos->ZSeg.field(QStringLiteral("F_AGENDA")).asDateTime().date(), QDate(2014, 6, 10));
            w.DBFAgenda->setFocus();
            w.DBFAgenda->selectAll();
            QTest::keyClicks(w.DBFAgenda, QStringLiteral("12/06/2014"));
            w.Notas->setPlainText(QStringLiteral("Quiere el envío antes del viernes"));
            QTest::mouseClick(w.btOk(), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(m_fx.log->said.size(), 0);
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt(), entries + 1);
        const int id = value(c, QStringLiteral("SELECT MAX(ID) FROM SEGUIMIENTO")).toInt();
        const int agendaId = value(c, QStringLiteral("SELECT IDAGENDA FROM SEGUIMIENTO WHERE ID = ?"), {id}).toInt();
        QVERIFY(agendaId > 0);
        QCOMPARE(value(c, QStringLiteral("SELECT F_INICIO FROM SEGUIMIENTO WHERE ID = ?"), {id}).toDateTime(),
                 QDateTime(QDate(2014, 6, 10), QTime(9, 30)));
        QCOMPARE(value(c, QStringLiteral("SELECT NOTAS FROM SEGUIMIENTO WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("Quiere el envío antes del viernes"));
        const auto appointment = [&](const char *column) {
            return value(c, QStringLiteral("SELECT %1 FROM AGENDA WHERE ID = ?").arg(QLatin1String(column)),
                         {agendaId});
        };
        QCOMPARE(appointment("F_INICIO").toDateTime(), QDateTime(QDate(2014, 6, 12), QTime(9, 30)));
        QCOMPARE(appointment("F_FIN").toDateTime(), QDateTime(QDate(2014, 6, 12), QTime(10, 0)));
        QCOMPARE(appointment("DESCRIPCION").toString(), QStringLiteral("Llamada por el pedido"));
        QCOMPARE(appointment("UserField0").toString(), name);
        QCOMPARE(appointment("UserField1").toString(), QStringLiteral("100"));

        // Edited: the same appointment takes the new subject and time.
        result = openAndDrive(id, [&](TFSeguimiento &w) {
            QVERIFY(w.DBOrigen->combo()->isEnabled()); // from the list: the party may change
            QCOMPARE(w.ToTime->currentText(), QStringLiteral("9:30"));
            auto *desc = w.findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION"));
            desc->setFocus();
            desc->selectAll();
            QTest::keyClicks(desc, QStringLiteral("Visita al cliente"));
            w.ToTime->setCurrentIndex(w.ToTime->findText(QStringLiteral("16:45")));
            QTest::mouseClick(w.btOk(), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(value(c, QStringLiteral("SELECT IDAGENDA FROM SEGUIMIENTO WHERE ID = ?"), {id}).toInt(), agendaId);
        QCOMPARE(appointment("DESCRIPCION").toString(), QStringLiteral("Visita al cliente"));
        QCOMPARE(appointment("F_INICIO").toDateTime(), QDateTime(QDate(2014, 6, 12), QTime(16, 45)));
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM AGENDA WHERE UserField0 = ?"), {name}).toInt(), 1);

        // Unticked: the appointment goes, the entry stays without it.
        result = openAndDrive(id, [&](TFSeguimiento &w) {
            QVERIFY(w.DBPasar->isChecked());
            QTest::mouseClick(w.DBPasar, Qt::LeftButton);
            QVERIFY(!w.DBFAgenda->isEnabled());
            QTest::mouseClick(w.btOk(), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM AGENDA WHERE ID = ?"), {agendaId}).toInt(), 0);
        QCOMPARE(value(c, QStringLiteral("SELECT IDAGENDA FROM SEGUIMIENTO WHERE ID = ?"), {id}).toInt(), -1);
        QCOMPARE(value(c, QStringLiteral("SELECT PASAR_AGENDA FROM SEGUIMIENTO WHERE ID = ?"), {id}).toInt(), 0);
    }

    // Missing subject or agenda day: told, nothing saved, the window stays. Cancel stores none
    // of the typed changes.
    void refusalsAndCancel()
    {
        fb::Connection &c = m_fx.db->connection();
        const int entries = value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt();
        nuevoSeguimiento(value(c, QStringLiteral("SELECT FIRST 1 ID FROM CLIENTES")).toInt(), 100);
        TFSeguimiento w;
        show(w);
        QTest::mouseClick(w.btOk(), Qt::LeftButton);
        QCOMPARE(m_fx.log->texts(), QStringList{txt(180)});
        QVERIFY(w.isVisible());
        type(w.findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION")), QStringLiteral("Queja por retraso"));
        QTest::mouseClick(w.DBPasar, Qt::LeftButton);
        w.DBFAgenda->setFocus();
        w.DBFAgenda->selectAll();
        QTest::keyClick(w.DBFAgenda, Qt::Key_Delete);
        m_fx.log->said.clear();
        QTest::mouseClick(w.btOk(), Qt::LeftButton);
        QCOMPARE(m_fx.log->texts(), QStringList{txt(342) + txt(272)});
        QVERIFY(w.isVisible());
        QTest::mouseClick(w.btNo(), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt(), entries);
    }

    // When the appointment cannot be written the entry is not saved either, and the window keeps
    // what the user typed so nothing is lost.
    void entryAndCopyAllOrNothing()
    {
        fb::Connection &c = m_fx.db->connection();
        fb::execute(c, QStringLiteral("CREATE EXCEPTION E_AGENDA_LLENA 'agenda llena'"));
        fb::execute(c, QStringLiteral("CREATE TRIGGER T_AGENDA_LLENA FOR AGENDA BEFORE INSERT AS "
                                      "BEGIN EXCEPTION E_AGENDA_LLENA; END"));
        const int entries = value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt();
        nuevoSeguimiento(value(c, QStringLiteral("SELECT FIRST 1 ID FROM CLIENTES")).toInt(), 100);
        TFSeguimiento w;
        show(w);
        type(w.findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION")), QStringLiteral("Presupuesto pedido"));
        QTest::mouseClick(w.DBPasar, Qt::LeftButton);
        QTest::mouseClick(w.btOk(), Qt::LeftButton);
        QVERIFY(!m_fx.log->said.isEmpty()); // the failure is told
        QVERIFY(w.isVisible());
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt(), entries);
        QCOMPARE(
            value(c, QStringLiteral("SELECT COUNT(*) FROM AGENDA WHERE DESCRIPCION = 'Presupuesto pedido'")).toInt(),
            0);
        Dataset &seg = m_fx.datos->ZSeg;
        QCOMPARE(seg.state(), Dataset::State::Insert);
        QCOMPARE(seg.field(QStringLiteral("DESCRIPCION")).asString(), QStringLiteral("Presupuesto pedido"));
        QCOMPARE(seg.field(QStringLiteral("PASAR_AGENDA")).asInteger(), 1);

        // With the agenda writable again the same OK saves both.
        fb::execute(c, QStringLiteral("DROP TRIGGER T_AGENDA_LLENA"));
        m_fx.log->said.clear();
        QTest::mouseClick(w.btOk(), Qt::LeftButton);
        QCOMPARE(m_fx.log->texts(), QStringList{});
        QVERIFY(!w.isVisible());
        QCOMPARE(value(c, QStringLiteral("SELECT COUNT(*) FROM SEGUIMIENTO")).toInt(), entries + 1);
        QCOMPARE(
            value(c, QStringLiteral("SELECT COUNT(*) FROM AGENDA WHERE DESCRIPCION = 'Presupuesto pedido'")).toInt(),
            1);
    }
};

QTEST_MAIN(TstFollowUpWindow)
#include "tst_followupwindow.moc"
