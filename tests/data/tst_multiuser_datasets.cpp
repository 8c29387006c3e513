// Two workstations, each with its own data module, on one database served by a real Firebird
// server on 127.0.0.1: a save or delete that meets another user's work is reported by the shared
// failure report with the right title and code, and the edit stays open for the user.
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

namespace {

enum class Meets { ChangedByA, DeletedByA, LockedByA, LockedByADelete, DuplicateOfA };

} // namespace

Q_DECLARE_METATYPE(Meets)

class TstMultiUserDatasets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        m_server = std::make_unique<FbServer>();
        QVERIFY2(m_server->isRunning(),
                 qPrintable(QStringLiteral("no Firebird server for the multi-user tests: ") + m_server->errorString()));
        m_log = std::make_unique<MessageLog>();
        m_a = workstation();
        m_b = workstation();
        QVERIFY2(m_a->crea(), qPrintable(m_a->lastError()));
        QVERIFY2(m_b->crea(), qPrintable(m_b->lastError()));
        QVERIFY(m_log->said.isEmpty());
    }

    void cleanup()
    {
        for (TDatos *d : {m_a.get(), m_b.get()}) {
            if (d->db().inTransaction())
                d->db().rollback();
            d->ZCli.cancel();
            d->ZArt.cancel();
        }
        m_log->said.clear();
    }

    void cleanupTestCase()
    {
        m_b.reset();
        m_a.reset();
        m_server.reset();
        m_log.reset();
    }

    void failureReport_data()
    {
        QTest::addColumn<Meets>("meets");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("row changed by A since B read it") << Meets::ChangedByA << txt(98) << "10259";
        QTest::newRow("row deleted by A since B read it") << Meets::DeletedByA << txt(98) << "10259";
        QTest::newRow("row A is changing: B's save") << Meets::LockedByA << txt(3013)
                                                     << "10241";
        QTest::newRow("row A is changing: B's delete") << Meets::LockedByADelete << txt(3013)
                                                       << "10241";
        QTest::newRow("key A saved first") << Meets::DuplicateOfA << txt(97) << "9729";
    }

    void failureReport()
    {
        QFETCH(Meets, meets);
        QFETCH(QString, title);
        QFETCH(QString, code);
        const int id = ++m_nextCustomer;
        const QString article = QStringLiteral("MU%1").arg(id);

        Dataset &a = meets == Meets::DuplicateOfA ? m_a->ZArt : m_a->ZCli;
        Dataset &b = meets == Meets::DuplicateOfA ? m_b->ZArt : m_b->ZCli;
        if (meets == Meets::DuplicateOfA) {
            for (Dataset *ds : {&a, &b}) {
                ds->close();
                ds->setSql(QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTICULO = :A"));
                ds->setParam(QStringLiteral("A"), article);
                ds->open();
            }
            newArticle(a, article, QStringLiteral("de A"));
            a.post();
            newArticle(b, article, QStringLiteral("de B"));
        } else {
            fb::execute(m_a->db(),
                        QStringLiteral("INSERT INTO CLIENTES (ID, CODIGO, NOMBRE, PAIS) VALUES (?, ?, ?, '724')"),
                        {id, QString::number(id), QStringLiteral("Original")});
            for (Dataset *ds : {&a, &b}) {
                ds->close();
                ds->setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = :ID"));
                ds->setParam(QStringLiteral("ID"), id);
                ds->open();
                QCOMPARE(ds->recordCount(), 1);
            }
            if (meets == Meets::LockedByA || meets == Meets::LockedByADelete)
                m_a->db().startTransaction(); // A's change stays uncommitted
            if (meets == Meets::DeletedByA) {
                a.remove();
            } else {
                a.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cambiado por A"));
                a.post();
            }
            if (meets != Meets::LockedByADelete)
                b.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cambiado por B"));
        }
        QVERIFY(m_log->said.isEmpty());

        const bool deleting = meets == Meets::LockedByADelete;
        QVERIFY_THROWS_EXCEPTION(Abort, deleting ? b.remove() : b.post());
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].kind, MessageKind::Error);
        QCOMPARE(m_log->said[0].title, title);
        QVERIFY2(m_log->said[0].text.startsWith(code + QLatin1Char('\r')), qPrintable(m_log->said[0].text));
        QVERIFY(m_log->said[0].text.size() > code.size() + 1); // and the engine's message

        // B's work is still there to correct or save again.
        if (deleting) {
            QCOMPARE(b.state(), Dataset::State::Browse);
            QCOMPARE(b.recordCount(), 1);
        } else if (meets == Meets::DuplicateOfA) {
            QCOMPARE(b.state(), Dataset::State::Insert);
            QCOMPARE(b.field(QStringLiteral("DESCRIPCION")).asString(), QStringLiteral("de B"));
        } else {
            QCOMPARE(b.state(), Dataset::State::Edit);
            QCOMPARE(b.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Cambiado por B"));
        }

        // Once A lets go of the row, B's save goes through.
        if (meets == Meets::LockedByA) {
            m_a->db().rollback();
            m_log->said.clear();
            b.post();
            QVERIFY(m_log->said.isEmpty());
            QCOMPARE(
                fb::queryValue(m_a->db(), QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?"), {id}).toString(),
                QStringLiteral("Cambiado por B"));
        }
    }

private:
    std::unique_ptr<TDatos> workstation()
    {
        const fb::ConnectionParams p = m_server->params(m_db.path());
        return std::make_unique<TDatos>(TDatos::Location{p.host, p.database, p.password, 2});
    }

    static void newArticle(Dataset &ds, const QString &code, const QString &description)
    {
        ds.append();
        ds.field(QStringLiteral("ARTICULO")).setValue(code);
        ds.field(QStringLiteral("DESCRIPCION")).setValue(description);
        ds.field(QStringLiteral("PVP")).setValue(10.0);
        ds.field(QStringLiteral("TOTAL")).setValue(12.1);
        ds.field(QStringLiteral("FAMILIA")).setValue(1);
    }

    TestDb m_db;
    std::unique_ptr<FbServer> m_server;
    std::unique_ptr<TDatos> m_a; // the first workstation
    std::unique_ptr<TDatos> m_b; // the second one
    std::unique_ptr<MessageLog> m_log;
    int m_nextCustomer = 70000;
};

QTEST_MAIN(TstMultiUserDatasets)
#include "tst_multiuser_datasets.moc"
