// Document numbers drawn when a sales document is saved from the data module's cache, over a real
// database: counters per kind and series, flags, typed numbers, references, look-ups, and a
// failed save that gives its number back.
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <future>
#include <latch>
#include <memory>
#include <set>

using namespace quorvel;

namespace {
const QStringList kCounters{"FACTURA_A", "FACTURA_B", "FACTURA_R", "PROFORMA", "PRESUPUESTO"};

struct Drawn
{
    QVector<int> kept;
    QString error;
};

// One workstation drawing invoice numbers of series A, each in a save transaction; every
// seventh save is rolled back, as a failed save would be.
Drawn drawMany(const fb::ConnectionParams &params, int count, std::latch &go)
{
    Drawn d;
    try {
        fb::Connection c;
        c.open(params);
        go.arrive_and_wait();
        for (int i = 0; i < count; ++i) {
            c.startTransaction();
            const int n = drawNumber(c, QStringLiteral("FV"), QStringLiteral("A"));
            if (i % 7 == 3) {
                c.rollback();
                continue;
            }
            c.commit();
            d.kept.append(n);
        }
        c.close();
    } catch (const std::exception &e) {
        d.error = QString::fromUtf8(e.what());
    }
    return d;
}
} // namespace

class TstNumbering : public QObject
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
        fb::execute(m_db->connection(), QStringLiteral("UPDATE EMPRESA SET FACTURA_A = 0, FACTURA_B = 7, "
                                                       "FACTURA_R = 2, PROFORMA = 3, PRESUPUESTO = 9"));
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        installCommercialHooks();
        for (Dataset *ds : {&m_datos->ZCab, &m_datos->ZPres}) {
            ds->close();
            ds->setSql(QStringLiteral("SELECT * FROM VENTAS WHERE ID = -1"));
            ds->open();
        }
        for (Dataset *ds : {&m_datos->ZLin, &m_datos->ZLinPres}) {
            ds->close();
            ds->setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1"));
            ds->open();
        }
    }

    void cleanup()
    {
        commercialHooks() = {};
        m_datos.reset();
        m_db.reset();
        m_log.reset();
    }

    void reference_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("reference");
        QTest::newRow("A 42") << "A" << 42 << "A-00042";
        QTest::newRow("R 7") << "R" << 7 << "R-00007";
        QTest::newRow("P 123456") << "P" << 123456 << "P-123456";
        QTest::newRow("A 100000") << "A" << 100000 << "A-100000";
        QTest::newRow("no series") << "" << 0 << "-00000";
    }

    void reference()
    {
        QFETCH(QString, serie);
        QFETCH(int, numero);
        QFETCH(QString, reference);
        QCOMPARE(componeNumDocu(serie, numero), reference);
    }

    // Counters before: A 0, B 7, R 2, P 3, quotes 9.
    void drawnOnSave_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("numdocu");
        QTest::addColumn<QVariantList>("counters"); // A, B, R, P, quotes after the save
        QTest::addColumn<QVariantList>("flags");    // RECTIFICATIVA, PROFORMA
        QTest::newRow("first of A") << "FV"
                                    << "A" << QVariant() << 1 << "A-00001" << QVariantList{1, 7, 2, 3, 9}
                                    << QVariantList{0, 0};
        QTest::newRow("rectifying") << "FV"
                                    << "R" << QVariant() << 3 << "R-00003" << QVariantList{0, 7, 3, 3, 9}
                                    << QVariantList{1, 0};
        QTest::newRow("proforma") << "FV"
                                  << "P" << QVariant() << 4 << "P-00004" << QVariantList{0, 7, 2, 4, 9}
                                  << QVariantList{0, 1};
        QTest::newRow("quote in A") << "PV"
                                    << "A" << QVariant() << 10 << "A-00010" << QVariantList{0, 7, 2, 3, 10}
                                    << QVariantList{0, 0};
        QTest::newRow("quote in P") << "PV"
                                    << "P" << QVariant() << 10 << "P-00010" << QVariantList{0, 7, 2, 3, 10}
                                    << QVariantList{0, 0};
        QTest::newRow("typed 500 in B") << "FV"
                                        << "B" << QVariant(500) << 500 << "B-00500" << QVariantList{0, 7, 2, 3, 9}
                                        << QVariantList{0, 0};
        QTest::newRow("typed 100000 in A")
            << "FV"
            << "A" << QVariant(100000) << 100000 << "A-100000" << QVariantList{0, 7, 2, 3, 9} << QVariantList{0, 0};
    }

    void drawnOnSave()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, serie);
        QFETCH(QVariant, typed);
        QFETCH(int, numero);
        QFETCH(QString, numdocu);
        QFETCH(QVariantList, counters);
        QFETCH(QVariantList, flags);
        const bool quote = tipo == QLatin1String("PV");
        Dataset &h = quote ? m_datos->ZPres : m_datos->ZCab;
        Dataset &lines = quote ? m_datos->ZLinPres : m_datos->ZLin;
        const int id = newDocument(h, lines, tipo, serie, typed);
        quote ? grabaPresupuesto() : grabaFactura();

        QCOMPARE(h.field(QStringLiteral("NUMERO")).asInteger(), numero);
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), numdocu);
        QVERIFY(!h.updatesPending());
        QCOMPARE(stored(QStringLiteral("SELECT NUMERO FROM VENTAS WHERE ID = ?"), {id}).toInt(), numero);
        QCOMPARE(stored(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {id}).toString(), numdocu);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {id}).toInt(), 1);
        QCOMPARE(storedCounters(), counters);
        QCOMPARE(memoryCounters(), counters);
        if (!quote) {
            QCOMPARE(stored(QStringLiteral("SELECT RECTIFICATIVA FROM VENTAS WHERE ID = ?"), {id}).toInt(),
                     flags[0].toInt());
            QCOMPARE(stored(QStringLiteral("SELECT PROFORMA FROM VENTAS WHERE ID = ?"), {id}).toInt(),
                     flags[1].toInt());
        }
        QCOMPARE(numeroFacturaV(id), numdocu);
    }

    // A counter set by hand may not go below the highest number issued in its series (the next
    // document would repeat a number); at or above it, it is stored and the next draw follows it.
    void counterSetByHand_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("nextNumber"); // of the series after the change (A, B or quotes)
        QTest::newRow("A below the last") << "FACTURA_A" << 1 << true << 3;
        QTest::newRow("A reset to zero") << "FACTURA_A" << 0 << true << 3;
        QTest::newRow("A at the last") << "FACTURA_A" << 2 << false << 3;
        QTest::newRow("A ahead") << "FACTURA_A" << 50 << false << 51;
        // A typed number does not move the counter: the refusal leaves it where it was.
        QTest::newRow("B below a typed number") << "FACTURA_B" << 499 << true << 8;
        QTest::newRow("B above it") << "FACTURA_B" << 600 << false << 601;
        QTest::newRow("quotes of any series") << "PRESUPUESTO" << 9 << true << 11;
        QTest::newRow("R with nothing issued") << "FACTURA_R" << 0 << false << 0;
    }

    void counterSetByHand()
    {
        QFETCH(QString, column);
        QFETCH(int, value);
        QFETCH(bool, refused);
        QFETCH(int, nextNumber);
        // Only this test's documents carry numbers: A-1, A-2, B-500 and quote A-10.
        fb::execute(m_db->connection(), QStringLiteral("UPDATE VENTAS SET NUMERO = NULL"));
        for (const QVariant &typed : {QVariant(), QVariant()}) {
            newDocument(m_datos->ZCab, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("A"), typed);
            grabaFactura();
        }
        newDocument(m_datos->ZCab, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("B"), 500);
        grabaFactura();
        newDocument(m_datos->ZPres, m_datos->ZLinPres, QStringLiteral("PV"), QStringLiteral("A"), {});
        grabaPresupuesto();
        const int before = stored(QStringLiteral("SELECT %1 FROM EMPRESA").arg(column)).toInt();

        QString message;
        try {
            fijaContador(m_datos->db(), column, value);
        } catch (const DatasetError &e) {
            message = e.message();
        }
        QCOMPARE(!message.isEmpty(), refused);
        QCOMPARE(stored(QStringLiteral("SELECT %1 FROM EMPRESA").arg(column)).toInt(), refused ? before : value);
        QVERIFY(!m_datos->db().inTransaction());
        if (refused)
            QVERIFY2(message.contains(QString::number(value)), qPrintable(message));
        if (nextNumber == 0)
            return;
        const bool quote = column == QLatin1String("PRESUPUESTO");
        const QString serie = column == QLatin1String("FACTURA_B") ? QStringLiteral("B") : QStringLiteral("A");
        Dataset &h = quote ? m_datos->ZPres : m_datos->ZCab;
        newDocument(h, quote ? m_datos->ZLinPres : m_datos->ZLin, quote ? QStringLiteral("PV") : QStringLiteral("FV"),
                    serie, {});
        quote ? grabaPresupuesto() : grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMERO")).asInteger(), nextNumber);
    }

    // Set inside a larger save that is then rolled back, the counter keeps its value.
    void counterSetByHandRolledBack()
    {
        const int before = stored(QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt();
        fb::Connection &c = m_datos->db();
        c.startTransaction();
        fijaContador(c, QStringLiteral("FACTURA_A"), 2000000);
        QVERIFY(c.inTransaction());
        c.rollback();
        QCOMPARE(stored(QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), before);
    }

    // Saving a numbered invoice again keeps its number and moves no counter.
    void secondSaveKeepsNumber()
    {
        Dataset &h = m_datos->ZCab;
        newDocument(h, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("A"), {});
        grabaFactura();
        newDocument(h, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("A"), {});
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00002"));
        h.edit();
        h.field(QStringLiteral("OBSERVACIONES")).setValue(QStringLiteral("again"));
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMERO")).asInteger(), 2);
        QCOMPARE(storedCounters().value(0).toInt(), 2);
    }

    // A save that fails after drawing gives the number back: the retry and the next invoice
    // continue the series without a hole.
    void failedSaveLeavesNoGap()
    {
        Dataset &h = m_datos->ZCab;
        Dataset &lines = m_datos->ZLin;
        const int first = newDocument(h, lines, QStringLiteral("FV"), QStringLiteral("A"), {});
        const QVariant goodId = lines.field(QStringLiteral("ID")).value();
        // A line whose key already exists makes the save fail after the number is drawn.
        const QVariant takenId = stored(QStringLiteral("SELECT FIRST 1 ID FROM LIN_VEN"));
        lines.edit();
        lines.field(QStringLiteral("ID")).setValue(takenId);
        lines.post();
        bool failed = false;
        try {
            grabaFactura();
        } catch (...) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(storedCounters().value(0).toInt(), 0);
        QCOMPARE(memoryCounters().value(0).toInt(), 0);
        QCOMPARE(h.field(QStringLiteral("NUMERO")).asInteger(), 0);
        QVERIFY(h.updatesPending()); // the user's work is still there

        lines.edit();
        lines.field(QStringLiteral("ID")).setValue(goodId);
        lines.post();
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00001"));
        const int second = newDocument(h, lines, QStringLiteral("FV"), QStringLiteral("A"), {});
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00002"));
        QCOMPARE(stored(QStringLiteral("SELECT NUMERO FROM VENTAS WHERE ID = ?"), {first}).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("SELECT NUMERO FROM VENTAS WHERE ID = ?"), {second}).toInt(), 2);
        QCOMPARE(storedCounters().value(0).toInt(), 2);
    }

    // A series that has no counter is refused when the header is posted: the document never
    // reaches the database as number 0.
    void seriesWithoutCounterRefused()
    {
        Dataset &h = m_datos->ZCab;
        h.append();
        h.field(QStringLiteral("TIPO")).setValue(QStringLiteral("FV"));
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("X"));
        QVERIFY_THROWS_EXCEPTION(Abort, h.post());
        QVERIFY(h.isEditing()); // the user's header is still there to correct
        QCOMPARE(m_log->said.size(), 1);
        QVERIFY(m_log->said[0].text.contains(QStringLiteral("«X»")));
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("B"));
        h.post();
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("B-00008"));
    }

    // Every path that saves a sales document numbers it: the close question of a window
    // (grabaDatos2), the OK, a duplication; none stores number 0.
    void everySaveNumbers()
    {
        Dataset &h = m_datos->ZCab;
        Dataset &lines = m_datos->ZLin;
        const int first = newDocument(h, lines, QStringLiteral("FV"), QStringLiteral("A"), {});
        QVERIFY(grabaDatos2({&h, &lines})); // the close question, answered Yes
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00001"));
        QCOMPARE(stored(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {first}).toString(),
                 QStringLiteral("A-00001"));

        // Edited and closed with a header still being edited: the question saves it as it is.
        h.edit();
        h.field(QStringLiteral("OBSERVACIONES")).setValue(QStringLiteral("closing"));
        QVERIFY(grabaDatos2({&h, &lines}));
        QCOMPARE(stored(QStringLiteral("SELECT NUMERO FROM VENTAS WHERE ID = ?"), {first}).toInt(), 1);

        const int copy = dupRecVen(h);
        QCOMPARE(stored(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {copy}).toString(),
                 QStringLiteral("A-00002"));
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE NUMERO = 0 OR (TIPO IN ('FV', 'PV') "
                                       "AND NUMERO IS NULL)"))
                     .toInt(),
                 0);
        QCOMPARE(storedCounters().value(0).toInt(), 2);
    }

    // A numbered invoice of A, B or R keeps its series; a proforma or a quote moved to another
    // series takes that series' next number at the save, unless a number was typed.
    void seriesChange()
    {
        Dataset &h = m_datos->ZCab;
        Dataset &lines = m_datos->ZLin;
        newDocument(h, lines, QStringLiteral("FV"), QStringLiteral("A"), {});
        grabaFactura();
        h.edit();
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("B"));
        QVERIFY_THROWS_EXCEPTION(Abort, h.post());
        QCOMPARE(m_log->said.size(), 1);
        QVERIFY(m_log->said[0].text.contains(QStringLiteral("A-00001")));
        h.cancel();
        QCOMPARE(h.field(QStringLiteral("SERIE")).asString(), QStringLiteral("A"));
        QCOMPARE(storedCounters(), (QVariantList{1, 7, 2, 3, 9}));

        // Proforma P-00004 becomes invoice A-00002; the proforma counter does not go back.
        const int proforma = newDocument(h, lines, QStringLiteral("FV"), QStringLiteral("P"), {});
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("P-00004"));
        h.edit();
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("A"));
        h.post();
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00002"));
        QCOMPARE(stored(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {proforma}).toString(),
                 QStringLiteral("A-00002"));
        QCOMPARE(storedCounters(), (QVariantList{2, 7, 2, 4, 9}));

        // A proforma moved to B with a number typed keeps the typed number.
        newDocument(h, lines, QStringLiteral("FV"), QStringLiteral("P"), {});
        grabaFactura();
        h.edit();
        h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("B"));
        h.field(QStringLiteral("NUMERO")).setValue(77);
        h.post();
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("B-00077"));
        QCOMPARE(storedCounters(), (QVariantList{2, 7, 2, 5, 9}));

        // A quote moved to another series draws the quote counter again.
        Dataset &q = m_datos->ZPres;
        newDocument(q, m_datos->ZLinPres, QStringLiteral("PV"), QStringLiteral("P"), {});
        grabaPresupuesto();
        QCOMPARE(q.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("P-00010"));
        q.edit();
        q.field(QStringLiteral("SERIE")).setValue(QStringLiteral("A"));
        q.post();
        grabaPresupuesto();
        QCOMPARE(q.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00011"));
        QCOMPARE(storedCounters().value(4).toInt(), 11);
    }

    // The database refuses a second document with the same kind, series and number; the failed
    // save keeps the user's document.
    void duplicateNumberRefused()
    {
        Dataset &h = m_datos->ZCab;
        newDocument(h, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("B"), QVariant(500));
        grabaFactura();
        newDocument(h, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("B"), QVariant(500));
        QVERIFY_THROWS_EXCEPTION(std::exception, grabaFactura());
        QVERIFY(h.updatesPending());
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE NUMDOCU = 'B-00500'")).toInt(), 1);
        // The same number in another kind or series, and documents without a number yet, are fine.
        fb::Connection &c = m_db->connection();
        const QString insert = QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO) VALUES (?, ?, ?, ?)");
        fb::execute(c, insert, {990001, "PV", "B", 500});
        fb::execute(c, insert, {990002, "FV", "A", 500});
        fb::execute(c, insert, {990003, "FV", "A", QVariant()});
        fb::execute(c, insert, {990004, "FV", "A", QVariant()});
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, insert, {990005, "FV", "B", 500}));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, insert, {990006, "FV", "A", 0}));
    }

    // A draw that times out waiting for the company row fails like any failed save: the
    // message comes after the rollback and the document is kept.
    void drawTimeOutIsASaveFailure()
    {
        fb::ConnectionParams params = m_db->params();
        fb::Connection other;
        other.open(params);
        other.startTransaction();
        fb::execute(other, QStringLiteral("UPDATE EMPRESA SET FACTURA_A = FACTURA_A"));
        m_datos->db().close();
        fb::ConnectionParams mine = m_datos->params();
        mine.lockTimeoutSeconds = 1;
        m_datos->db().open(mine);
        Dataset &h = m_datos->ZCab;
        newDocument(h, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("A"), {});
        QVERIFY_THROWS_EXCEPTION(fb::DbError, grabaFactura());
        QCOMPARE(m_log->texts(), QStringList{txt(32)});
        QVERIFY(h.updatesPending());
        QVERIFY(h.field(QStringLiteral("NUMERO")).isNull());
        other.rollback();
        grabaFactura();
        QCOMPARE(h.field(QStringLiteral("NUMDOCU")).asString(), QStringLiteral("A-00001"));
    }

    // The numbering rule alone, outside a save, leaves the number to the save.
    void postToCacheDrawsNothing()
    {
        Dataset &h = m_datos->ZCab;
        newDocument(h, m_datos->ZLin, QStringLiteral("FV"), QStringLiteral("A"), {});
        QCOMPARE(h.field(QStringLiteral("NUMERO")).asInteger(), 0);
        QCOMPARE(storedCounters().value(0).toInt(), 0);
        m_datos->ZLin.cancelUpdates();
        h.cancelUpdates();
        QCOMPARE(storedCounters().value(0).toInt(), 0);
    }

    void lookUps()
    {
        const int quote = stored(QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'PV' AND PASA_A "
                                                "IS NOT NULL"))
                              .toInt();
        QVERIFY(quote != 0);
        const int invoice = stored(QStringLiteral("SELECT PASA_A FROM VENTAS WHERE ID = ?"), {quote}).toInt();
        QCOMPARE(numeroPresupuestoV(invoice),
                 stored(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {quote}).toString());
        QCOMPARE(numeroFacturaV(invoice),
                 stored(QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {invoice}).toString());
        const int notFromQuote = stored(QStringLiteral("SELECT FIRST 1 V.ID FROM VENTAS V WHERE V.TIPO = 'FV' AND "
                                                       "NOT EXISTS (SELECT 1 FROM VENTAS Q WHERE Q.PASA_A = V.ID)"))
                                     .toInt();
        QVERIFY(notFromQuote != 0);
        QCOMPARE(numeroPresupuestoV(notFromQuote), QString());
        QCOMPARE(numeroFacturaV(-12345), QString());
    }

    // Workstations drawing at the same time through a server: the kept numbers run from 1 to
    // their count without a hole or a repeat, and the counter ends on the last one.
    void manyWorkstations()
    {
        TestDb db;
        QVERIFY(db.isValid());
        FbServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const fb::ConnectionParams params = server.params(db.path());
        {
            fb::Connection c;
            c.open(params);
            fb::execute(c, QStringLiteral("UPDATE EMPRESA SET FACTURA_A = 0"));
            c.close();
        }
        const int stations = 4, perStation = 70;
        std::latch go(stations);
        std::vector<std::future<Drawn>> futures;
        for (int i = 0; i < stations; ++i)
            futures.push_back(std::async(std::launch::async, drawMany, params, perStation, std::ref(go)));
        std::multiset<int> kept;
        for (auto &f : futures) {
            const Drawn d = f.get();
            QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
            kept.insert(d.kept.cbegin(), d.kept.cend());
        }
        const int expected = stations * (perStation - perStation / 7);
        QCOMPARE(int(kept.size()), expected);
        QCOMPARE(int(std::set<int>(kept.begin(), kept.end()).size()), expected); // no repeat
        QCOMPARE(*kept.begin(), 1);
        QCOMPARE(*kept.rbegin(), expected); // no hole
        fb::Connection c;
        c.open(params);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), expected);
        c.close();
    }

    void paymentDays()
    {
        const QVariant id = stored(QStringLiteral("SELECT FIRST 1 ID FROM FPAGO WHERE DIAS > 0"));
        QVERIFY(!id.isNull());
        QCOMPARE(commercialHooks().diasFPago(id.toInt()),
                 stored(QStringLiteral("SELECT DIAS FROM FPAGO WHERE ID = ?"), {id}).toInt());
        QCOMPARE(commercialHooks().diasFPago(-1), 0);
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TDatos> m_datos;
    std::unique_ptr<MessageLog> m_log;

    int newDocument(Dataset &h, Dataset &lines, const QString &tipo, const QString &serie, const QVariant &numero)
    {
        h.append();
        h.field(QStringLiteral("TIPO")).setValue(tipo);
        h.field(QStringLiteral("SERIE")).setValue(serie);
        h.field(QStringLiteral("NUMERO")).setValue(numero);
        h.field(QStringLiteral("FECHA")).setValue(QDate(2025, 4, 1));
        h.field(QStringLiteral("RECTIFICATIVA")).setValue(0);
        h.field(QStringLiteral("PROFORMA")).setValue(0);
        h.post();
        lines.append();
        lines.field(QStringLiteral("PVP")).setValue(10.0);
        lines.field(QStringLiteral("TOTAL")).setValue(10.0);
        lines.post();
        return h.field(QStringLiteral("ID")).asInteger();
    }

    QVariant stored(const QString &sql, const QVariantList &params = {})
    {
        return fb::queryValue(m_db->connection(), sql, params);
    }

    QVariantList storedCounters()
    {
        QVariantList out;
        for (const QString &c : kCounters)
            out.append(stored(QStringLiteral("SELECT %1 FROM EMPRESA").arg(c)).toInt());
        return out;
    }

    QVariantList memoryCounters()
    {
        QVariantList out;
        for (const QString &c : kCounters)
            out.append(m_datos->empresa(c).toInt());
        return out;
    }
};

QTEST_MAIN(TstNumbering)
#include "tst_numbering.moc"
