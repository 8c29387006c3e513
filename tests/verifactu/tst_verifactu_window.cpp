// The VeriFactu window lists the records with their state and sends on request without
// blocking the interface; unconfigured, it says so and contacts nothing.
#include "base/Globals.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/AgencyStandIn.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuStore.h"
#include "windows/TFBscFacturasV.h"
#include "windows/TFVeriFactu.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

// Each test runs against a fresh database holding two registered invoices, with the data module
// opened over it in init and released in cleanup.
class TstVerifactuWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        // Static, so the pointer handed to setSistemaParaPruebas stays valid for the whole run;
        // cleanupTestCase clears it again with nullptr.
        static const verifactu::SistemaInformatico system{"Quorvel", "B12345674", "Quorvel", "QV", "0.1.0", "1"};
        verifactu::setSistemaParaPruebas(&system);
    }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_db->freeDocumentNumbers();
        fb::Connection &c = m_db->connection();
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET VERIFACTU = 1"));
        // Creates two sales invoices: arg(n, 5, 10, '0') pads n = 1 to "00001", giving B-00001 and
        // B-00002.
        for (int n = 1; n <= 2; ++n) {
            const int id = fb::queryValue(c, QStringLiteral("SELECT AVALUE FROM NEW_ID('VENTAS')")).toInt();
            fb::execute(
                c,
                QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, NOMBRE, BASED1, IVA1, "
                               "IMPIVA1) VALUES (?, 'FV', 'B', ?, ?, CURRENT_DATE, 'Mostrador', 10, 21, 2.1)"),
                {id, n, QStringLiteral("B-%1").arg(n, 5, 10, QLatin1Char('0'))});
            // Each invoice is registered and committed in its own transaction before the next one
            // is inserted.
            fb::TransactionScope scope(c);
            verifactu::registraFactura(c, id);
            scope.commit();
        }
        c.close();
        globals().settings.dataFolder = m_db->folder(); // no verifactu.ini there unless a test writes one
        // The data module is opened on the database path alone, with the other two location parts
        // left empty.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    void cleanup()
    {
        // The data module is released before the test database that backs it.
        m_datos.reset();
        m_db.reset();
        // Cleared so that a later test does not pick up this test's folder or a verifactu.ini
        // written into it.
        globals().settings.dataFolder.clear();
    }

    void cleanupTestCase() { verifactu::setSistemaParaPruebas(nullptr); }

    void listsRecordsAndSaysWhenNotConfigured()
    {
        TFVeriFactu window;
        window.show();
        // Two rows are shown, newest first, so row 0 is B-00002; column 4 holds the state text.
        QCOMPARE(window.records()->rowCount(), 2);
        QCOMPARE(window.records()->item(0, 2)->text(), QStringLiteral("B-00002"));
        QCOMPARE(window.records()->item(0, 4)->text(), txt(3921));

        QPushButton *send = sendButton(window);
        // With no verifactu.ini in the data folder, the send ends without contacting anything and
        // the status line starts with txt(3940).
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 10000);
        QVERIFY(statusText(window).startsWith(txt(3940)));
    }

    // The list is narrowed by the agency's answer and by invoice number; the invoice list
    // opens the window.
    void filteredByStateAndNumber()
    {
        // The record with ID 1 is the first one registered in init, so its VENTA is invoice
        // B-00001.
        const int first =
            fb::queryValue(m_datos->db(), QStringLiteral("SELECT VENTA FROM VF_REGISTRO WHERE ID = 1")).toInt();
        // The test connection is opened only for this state change and closed again straight
        // after.
        m_db->connection().open(m_db->params());
        m_db->setRecordState(first, QStringLiteral("INCORRECTO"), 1105);
        m_db->connection().close();
        TFVeriFactu window;
        window.show();
        const auto shown = [&window] {
            QStringList numbers;
            for (int row = 0; row < window.records()->rowCount(); ++row)
                numbers.append(window.records()->item(row, 2)->text());
            return numbers;
        };
        QCOMPARE(shown(), (QStringList{"B-00002", "B-00001"}));
        window.stateFilter()->setCurrentIndex(window.stateFilter()->findText(txt(3924)));
        QCOMPARE(shown(), QStringList{"B-00001"});
        window.stateFilter()->setCurrentIndex(window.stateFilter()->findText(txt(3921)));
        QCOMPARE(shown(), QStringList{"B-00002"});
        // The number filter adds to the state filter: B-00001 is not in the state txt(3921), so
        // the list is empty.
        window.numberSearch()->setText(QStringLiteral("00001"));
        QCOMPARE(shown(), QStringList());
        window.stateFilter()->setCurrentIndex(0);
        QCOMPARE(shown(), QStringList{"B-00001"});
        // Text with a quote and an SQL comment matches no number, so it yields an empty list
        // rather than every row.
        window.numberSearch()->setText(QStringLiteral("' OR 1=1 --"));
        QCOMPARE(shown(), QStringList());
        window.numberSearch()->clear();
        QCOMPARE(shown().size(), 2);

        // Registers TFVeriFactu so that the invoice list's button can open it.
        registerTFVeriFactu();
        TFBscFacturasV list;
        auto *button = list.findChild<QToolButton *>(QStringLiteral("btVeriFactu"));
        QVERIFY(button);
        button->click();
        const QWidgetList tops = QApplication::topLevelWidgets();
        // Counts visible windows opened by the button, leaving out this test's own window.
        const auto opened = std::count_if(tops.begin(), tops.end(), [&window](QWidget *w) {
            return qobject_cast<TFVeriFactu *>(w) && w != &window && w->isVisible();
        });
        QCOMPARE(opened, 1);
        // Closes the window the button opened so it does not outlive the test.
        for (QWidget *w : tops)
            if (qobject_cast<TFVeriFactu *>(w) && w != &window)
                w->close();
    }

    // The stand-in holds its answer until told: all that time the window's event loop turns (a
    // timer of the window's thread keeps ticking) and the window can be used; once the answer
    // comes, the list shows it.
    void sendingDoesNotBlockTheWindow()
    {
        AgencyStandIn agency;
        QVERIFY(agency.isValid());
        agency.setMode("hold");
        QVERIFY(agency.start());
        // The agency's settings are saved as verifactu.ini in the data folder, which makes the
        // window configured.
        QVERIFY(agency.settings().save(QDir(m_db->folder()).filePath(QStringLiteral("verifactu.ini"))));

        TFVeriFactu window;
        window.show();
        QPushButton *send = sendButton(window);
        // Ticks on this thread every 20 ms; they can only advance while the event loop keeps
        // turning.
        int ticks = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&ticks] { ++ticks; });
        beat.start(20);

        send->click();
        QTRY_COMPARE_WITH_TIMEOUT(agency.messages().size(), 1, 15000); // the message is at the agency
        const int atArrival = ticks;
        // Ten more ticks means at least about 200 ms of a turning event loop while the agency
        // still holds its answer.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= atArrival + 10, 10000);
        QVERIFY(!send->isEnabled()); // still waiting for the answer
        QCOMPARE(statusText(window), txt(3954));
        window.actualizaControles(); // the window still reads the database meanwhile
        QCOMPARE(window.records()->rowCount(), 2);

        agency.release();
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 15000);
        // Compares only the text before the first '%'. For example, "Sent % records" gives "Sent
        // ".
        QVERIFY2(statusText(window).startsWith(txt(3944).section(QLatin1Char('%'), 0, 0)),
                 qPrintable(statusText(window)));
        // After the answer, both records show the state txt(3922).
        QCOMPARE(window.records()->item(0, 4)->text(), txt(3922));
        QCOMPARE(window.records()->item(1, 4)->text(), txt(3922));
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TDatos> m_datos;

    // Finds the send button by its caption txt(3933); returns null if no button has that caption.
    static QPushButton *sendButton(TFVeriFactu &window)
    {
        for (QPushButton *b : window.findChildren<QPushButton *>())
            if (b->text() == txt(3933))
                return b;
        return nullptr;
    }

    // Returns the text of the first label, in findChildren order, whose text is not empty.
    static QString statusText(TFVeriFactu &window)
    {
        for (QLabel *l : window.findChildren<QLabel *>())
            if (!l->text().isEmpty())
                return l->text();
        return {};
    }
};

QTEST_MAIN(TstVerifactuWindow)
#include "tst_verifactu_window.moc"
