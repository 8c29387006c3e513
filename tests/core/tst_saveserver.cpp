// Saves of sales documents over a real Firebird server while things go wrong: a failed save does
// not hold the series counter while the user reads its message, a restarted server is connected
// to again without losing the document in memory, and a save whose commit reply was lost is
// reported as it really ended.
#include "base/Globals.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "core/Numbering.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

using namespace quorvel;

class TstSaveServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        globals().roundingFactor = 100;
        m_log = std::make_unique<MessageLog>();
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_db->freeDocumentNumbers();
        fb::execute(m_db->connection(), QStringLiteral("UPDATE EMPRESA SET FACTURA_A = 0, FACTURA_B = 0"));
        m_db->connection().close(); // the server opens the file from now on
        m_server = std::make_unique<FbServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        const fb::ConnectionParams p = m_server->params(m_db->path());
        m_datos = std::make_unique<TDatos>(TDatos::Location{p.host, p.database, p.password, 2});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        installCommercialHooks();
        for (Dataset *ds : {&m_datos->ZCab}) {
            ds->close();
            ds->setSql(QStringLiteral("SELECT * FROM VENTAS WHERE ID = -1"));
            ds->open();
        }
        m_datos->ZLin.close();
        m_datos->ZLin.setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1"));
        m_datos->ZLin.open();
    }

    void cleanup()
    {
        commercialHooks() = {};
        m_datos.reset();
        m_server.reset();
        m_db.reset();
        m_log.reset();
    }

    // The failure message of a save comes after its rollback: while the user reads it, another
    // workstation numbers its own invoice without waiting.
    void failureShownAfterRollback()
    {
        Dataset &h = m_datos->ZCab;
        Dataset &lines = m_datos->ZLin;
        newInvoice(QStringLiteral("B"));
        // A line whose key is taken makes the save fail after the number has been drawn.
        lines.edit();
        lines.field(QStringLiteral("ID")).setValue(other(QStringLiteral("SELECT FIRST 1 ID FROM LIN_VEN")));
        lines.post();

        fb::Connection station2;
        fb::ConnectionParams p = m_server->params(m_db->path());
        p.lockTimeoutSeconds = 1;
        station2.open(p);
        int drawnMeanwhile = -1;
        qint64 waitedMs = -1;
        quorvel::setMessageHook([&](MessageKind, const QString &, const QString &text) {
            m_log->said.append({MessageKind{}, QString(), text});
            QElapsedTimer clock;
            clock.start();
            station2.startTransaction();
            drawnMeanwhile = drawNumber(station2, QStringLiteral("FV"), QStringLiteral("B"));
            station2.commit();
            waitedMs = clock.elapsed();
            return int(QMessageBox::Ok);
        });
        QVERIFY_THROWS_EXCEPTION(std::exception, grabaFactura());
        QCOMPARE(m_log->texts(), QStringList{txt(32)});
        QCOMPARE(drawnMeanwhile, 1); // the failed save's number went back before the message
        QVERIFY2(waitedMs < 900, qPrintable(QString::number(waitedMs)));
        QVERIFY(h.updatesPending());
        QVERIFY(h.field(QStringLiteral("NUMERO")).isNull());
        station2.close();
    }

    // After a server restart the next save reconnects: the document kept in memory is saved by
    // the user's next OK, with the right number.
    void serverRestartedDuringSession()
    {
        Dataset &h = m_datos->ZCab;
        newInvoice(QStringLiteral("A"));
        QVERIFY(m_server->restart());
        QVERIFY_THROWS_EXCEPTION(std::exception, grabaFactura());
        QCOMPARE(m_log->texts(), QStringList{txt(3300)});
        QVERIFY(h.updatesPending()); // nothing lost
        QVERIFY(m_datos->db().isOpen());

        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00001"));
        QCOMPARE(other(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A' AND NUMERO = 1")).toInt(), 1);
        // Reads work again too (statements prepared before the restart are prepared anew).
        QVERIFY(buscaCount() > 0);
    }

    // The commit reached the server but its reply was lost (the server went down right after):
    // once connected again the program finds the invoice stored and says so; nothing is pending,
    // so the user is not invited to key it twice.
    void lostCommitReplyReportedAsStored()
    {
        Dataset &h = m_datos->ZCab;
        const int id = newInvoice(QStringLiteral("A"));
        m_datos->db().afterCommitForTests = [this] {
            m_datos->db().afterCommitForTests = nullptr;
            QVERIFY(m_server->restart());
            throw fb::DbError(QStringLiteral("connection lost to database"), 335544741);
        };
        grabaFactura();
        QCOMPARE(m_log->texts(), QStringList{txt(3301)});
        QVERIFY(!h.updatesPending());
        storedFirstAndSeriesGoesOn(id);
    }

    // Identifiers drawn before the server died by a workstation still attached, also inside a
    // transaction, are not handed out again once it is back: another workstation draws new
    // ones, and the invoice that holds them in memory is saved. Nothing else commits between the
    // draws and the crash, as when a user is typing a new invoice.
    void identifiersSurviveServerCrash()
    {
        Dataset &h = m_datos->ZCab;
        Dataset &lines = m_datos->ZLin;
        const int filter = m_datos->nuevoID(QStringLiteral("FILTRO"));
        m_datos->db().startTransaction();
        const int header = newInvoice(QStringLiteral("A"));
        const int line = lines.field(QStringLiteral("ID")).asInteger();
        m_server->kill();
        try {
            m_datos->db().rollback(); // gone with the server, whether the client hears so or not
        } catch (const fb::DbError &) {
        }

        QVERIFY(m_server->startAgain());
        fb::Connection station2;
        station2.open(m_server->params(m_db->path()));
        const auto draw = [&station2](const char *counter) {
            station2.startTransaction();
            const int id =
                fb::queryValue(station2, QStringLiteral("SELECT AVALUE FROM NEW_ID(?)"), {QString::fromLatin1(counter)})
                    .toInt();
            station2.commit();
            return id;
        };
        QCOMPARE_GT(draw("VENTAS"), header);
        QCOMPARE_GT(draw("LIN_VEN"), line);
        QCOMPARE_GT(draw("FILTRO"), filter);
        station2.close();

        // The first save finds the connection lost and says so; the next one stores the invoice
        // with the identifiers it was given.
        QVERIFY_THROWS_EXCEPTION(std::exception, grabaFactura());
        QCOMPARE(m_log->texts(), QStringList{txt(3300)});
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("ID")).asInteger(), header);
        QCOMPARE(
            other(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ID = ? AND ORIGEN = ?"), {line, header}).toInt(),
            1);
    }

    // An invoice being edited when the server restarted: its save meets the lost connection in
    // the header's own rules (they read the series), connects again, says so and keeps the
    // document as it is; the next OK stores it.
    void openInvoiceAcrossRestart()
    {
        Dataset &h = m_datos->ZCab;
        const int id = newInvoice(QStringLiteral("A"));
        QVERIFY(m_server->restart());
        h.edit();
        h.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente cambiado"));

        QVERIFY_THROWS_EXCEPTION(std::exception, grabaFactura());
        QCOMPARE(m_log->texts(), QStringList{txt(3300)});
        QVERIFY(m_datos->db().isOpen());
        QCOMPARE(h.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Cliente cambiado"));
        QVERIFY(h.field(QStringLiteral("NUMERO")).isNull());
        QVERIFY(h.updatesPending() || h.isEditing());

        m_log->said.clear();
        grabaFactura();
        QVERIFY(m_log->said.isEmpty());
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00001"));
        QCOMPARE(other(QStringLiteral("SELECT NOMBRE FROM VENTAS WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("Cliente cambiado"));
    }

    // The server dies right after the save drew the invoice's number and stays down: the save
    // is rolled back, the document is left as it was before it (no number, nothing in edit,
    // every change still pending), and once the server is back the next save connects again and
    // numbers the invoice; the series goes on without a gap or a repeat.
    void saveCutAfterNumberDraw()
    {
        Dataset &h = m_datos->ZCab;
        const int id = newInvoice(QStringLiteral("A"));
        SaveNumbering &numbering = saveNumbering();
        const auto draw = numbering.draw;
        numbering.draw = [this, draw](Dataset &ds) {
            draw(ds);
            m_server->kill();
        };
        QVERIFY_THROWS_EXCEPTION(std::exception, grabaFactura());
        numbering.draw = draw;
        QCOMPARE(m_log->said.size(), 1);
        QVERIFY2(m_log->said[0].text.startsWith(txt(3302).section(QStringLiteral("%1"), 0, 0)),
                 qPrintable(m_log->said[0].text));
        QCOMPARE(h.state(), Dataset::State::Browse);
        QVERIFY(h.field(QStringLiteral("NUMERO")).isNull());
        QVERIFY(h.field(QStringLiteral("NUMDOCU")).isNull());
        QVERIFY(h.updatesPending());
        QVERIFY(m_datos->ZLin.updatesPending());

        QVERIFY(m_server->startAgain());
        m_log->said.clear();
        grabaFactura();
        storedFirstAndSeriesGoesOn(id);
    }

    // The engine committed and then the server died before the save had read back what follows
    // a commit (the company's counters): the invoice is stored, and the user is told so, not
    // invited to key it again, whether the server is back at once or still down.
    void replyLostAfterCommit_data()
    {
        QTest::addColumn<bool>("serverBack");
        QTest::addColumn<int>("told");
        QTest::newRow("server back at once") << true << 3301;
        QTest::newRow("server still down") << false << 4019;
    }

    void replyLostAfterCommit()
    {
        QFETCH(bool, serverBack);
        QFETCH(int, told);
        Dataset &h = m_datos->ZCab;
        const int id = newInvoice(QStringLiteral("A"));
        m_datos->db().afterCommitForTests = [this, serverBack] {
            m_datos->db().afterCommitForTests = nullptr;
            if (serverBack)
                QVERIFY(m_server->restart());
            else
                m_server->kill();
        };
        grabaFactura();
        QCOMPARE(m_log->said.size(), 1);
        QVERIFY2(m_log->said[0].text.startsWith(txt(told).section(QStringLiteral("%1"), 0, 0)),
                 qPrintable(m_log->said[0].text));
        QVERIFY(!h.updatesPending());
        QVERIFY(!m_datos->ZLin.updatesPending());
        QVERIFY(m_server->startAgain());
        m_log->said.clear();
        storedFirstAndSeriesGoesOn(id);
        QVERIFY(m_log->said.isEmpty());
    }

private:
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FbServer> m_server;
    std::unique_ptr<TDatos> m_datos;

    int newInvoice(const QString &serie)
    {
        Dataset &h = m_datos->ZCab;
        h.append();
        h.field(QStringLiteral("TIPO")).setValue(QStringLiteral("FV"));
        h.field(QStringLiteral("SERIE")).setValue(serie);
        h.field(QStringLiteral("FECHA")).setValue(QDate(2026, 12, 1));
        h.post();
        Dataset &lines = m_datos->ZLin;
        lines.append();
        lines.field(QStringLiteral("PVP")).setValue(10.0);
        lines.field(QStringLiteral("TOTAL")).setValue(10.0);
        lines.post();
        return h.field(QStringLiteral("ID")).asInteger();
    }

    // The invoice id was stored as the first of series A, in memory and in the database, and the
    // next one saved continues the series.
    void storedFirstAndSeriesGoesOn(int id)
    {
        Dataset &h = m_datos->ZCab;
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00001"));
        QCOMPARE(other(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("A-00001"));
        newInvoice(QStringLiteral("A"));
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00002"));
    }

    // Read through a connection of its own, as another workstation would.
    QVariant other(const QString &sql, const QVariantList &params = {})
    {
        fb::Connection c;
        c.open(m_server->params(m_db->path()));
        const QVariant v = fb::queryValue(c, sql, params);
        c.close();
        return v;
    }

    int buscaCount()
    {
        return fb::queryValue(m_datos->db(), QStringLiteral("SELECT COUNT(*) FROM VENTAS")).toInt();
    }
};

QTEST_MAIN(TstSaveServer)
#include "tst_saveserver.moc"
