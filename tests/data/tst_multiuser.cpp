// Several workstations on one database through a real Firebird server on 127.0.0.1: identifier
// counters, row locks, rows changed or inserted by another user, and what each one sees when.
#include "data/fb/Statement.h"
#include "support/FbServer.h"
#include "support/TestDb.h"

#include <QtTest>
#include <ibase.h>

#include <algorithm>
#include <future>
#include <latch>
#include <memory>

namespace {

// What one statement of the second user came to.
struct Outcome
{
    bool ok = false;
    int rows = 0;
    int sqlCode = 0;
    QList<long> codes;
    QString message;
    qint64 elapsedMs = 0;
    bool waited = true; // B's statement was seen waiting for A before A ended
};

Outcome attempt(fb::Connection &c, const QString &sql, const QVariantList &params)
{
    Outcome o;
    QElapsedTimer timer;
    timer.start();
    try {
        o.rows = fb::execute(c, sql, params);
        o.ok = true;
    } catch (const fb::DbError &e) {
        o.sqlCode = e.sqlCode();
        o.codes = e.codes();
        o.message = e.message();
    }
    o.elapsedMs = timer.elapsed();
    return o;
}

// How the first user's transaction ends while the second one tries the same row.
enum class AEnds { CommittedBefore, Holds, CommitsWhileBWaits, RollsBackWhileBWaits };

// Identifiers one workstation takes with NEW_ID; with rollBacks, every ten calls run in a
// transaction that is then rolled back, as a refused record would.
struct Taken
{
    QVector<int> ids;
    QString error;
};

Taken takeIds(const fb::ConnectionParams &params, int count, bool rollBacks, std::latch &go)
{
    Taken t;
    try {
        fb::Connection c;
        c.open(params);
        fb::Statement st(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID('CONTADOR')"));
        go.arrive_and_wait();
        for (int i = 0; i < count; ++i) {
            if (rollBacks && i % 10 == 0) {
                c.rollback();
                c.startTransaction();
            }
            st.execute();
            t.ids.append(st.value(0).toInt());
        }
        c.rollback();
    } catch (const fb::DbError &e) {
        t.error = e.message();
    }
    return t;
}

} // namespace

Q_DECLARE_METATYPE(AEnds)

class TstMultiUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        m_server = std::make_unique<FbServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(QStringLiteral("no Firebird server for the multi-user tests: ")
                                                   + m_server->errorString()));
        m_a.open(params());
        m_observer.open(params());
        m_a.executeImmediate(QStringLiteral("CREATE TABLE T_MU (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40))"));
    }

    void cleanup()
    {
        m_a.rollback();
        m_b.reset();
    }

    void cleanupTestCase()
    {
        m_b.reset();
        m_a.close();
        m_observer.close();
        m_server.reset();
    }

    void newIdNeverRepeats_data()
    {
        QTest::addColumn<int>("workstations");
        QTest::addColumn<bool>("rollBacks");
        QTest::newRow("two at once") << 2 << false;
        QTest::newRow("three at once, one rolling its transactions back") << 3 << true;
    }

    void newIdNeverRepeats()
    {
        QFETCH(int, workstations);
        QFETCH(bool, rollBacks);
        const int perStation = 300;
        std::latch go(workstations);
        std::vector<std::future<Taken>> futures;
        for (int i = 0; i < workstations; ++i)
            futures.push_back(std::async(std::launch::async, takeIds, params(), perStation, rollBacks && i == 0,
                                         std::ref(go)));
        QSet<int> all;
        for (auto &f : futures) {
            const Taken t = f.get();
            QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
            QCOMPARE(t.ids.size(), perStation);
            QVERIFY2(std::adjacent_find(t.ids.begin(), t.ids.end(), std::greater_equal<int>()) == t.ids.end(),
                     "NEW_ID did not increase on one connection");
            for (int id : t.ids)
                all.insert(id);
        }
        QCOMPARE(all.size(), workstations * perStation);
    }

    // A writes a row in its open transaction; B tries to write the same row meanwhile.
    void lockedRow_data()
    {
        QTest::addColumn<AEnds>("aEnds");
        QTest::addColumn<int>("bLockTimeout");
        QTest::addColumn<bool>("bSucceeds");
        // The engine counts its lock timeout in whole seconds from a clock tick, so a wait of N
        // seconds ends between N - 1 and N: 2 is the least that makes a real wait certain.
        QTest::newRow("A keeps it: B gives up after its lock timeout") << AEnds::Holds << 2 << false;
        // Read committed on Firebird 3 does not retry on the newer version: the other user's
        // commit is a conflict, reported exactly like the timeout above.
        QTest::newRow("A commits: B gets an update conflict at once") << AEnds::CommitsWhileBWaits << 10 << false;
        QTest::newRow("A rolls back: B's change goes through") << AEnds::RollsBackWhileBWaits << 10 << true;
    }

    void lockedRow()
    {
        QFETCH(AEnds, aEnds);
        QFETCH(int, bLockTimeout);
        QFETCH(bool, bSucceeds);
        const int id = insertRow(QStringLiteral("original"));
        const QString update = QStringLiteral("UPDATE T_MU SET NOMBRE = ? WHERE ID = ?");

        openB(bLockTimeout);
        m_b->startTransaction(); // B's edit, as a dataset posts it
        const Outcome o = contend(aEnds, update, {QStringLiteral("A"), id}, update, {QStringLiteral("B"), id});
        QVERIFY2(o.waited, "B's change never waited for A's lock");
        QVERIFY2(o.ok == bSucceeds, qPrintable(o.message));
        if (!bSucceeds) {
            QCOMPARE(o.sqlCode, -913);
            QVERIFY2(o.codes.contains(long(isc_update_conflict)), qPrintable(o.message));
            QVERIFY2(o.codes.contains(long(isc_deadlock)) || o.codes.contains(long(isc_lock_conflict)),
                     qPrintable(o.message));
        }
        if (aEnds == AEnds::Holds) {
            QVERIFY2(o.elapsedMs >= 900, qPrintable(QStringLiteral("gave up after %1 ms").arg(o.elapsedMs)));
            QVERIFY2(o.elapsedMs < 3500, qPrintable(QStringLiteral("waited %1 ms").arg(o.elapsedMs)));
        } else {
            QVERIFY2(o.elapsedMs < 5000,
                     qPrintable(QStringLiteral("B waited %1 ms for a row already free").arg(o.elapsedMs)));
        }

        // The failure leaves B's transaction open and usable: the same change succeeds once A is done.
        QVERIFY(m_b->inTransaction());
        if (!o.ok)
            QCOMPARE(fb::execute(*m_b, update, {QStringLiteral("B"), id}), 1);
        m_b->commit();
        QCOMPARE(fb::queryValue(m_observer, QStringLiteral("SELECT NOMBRE FROM T_MU WHERE ID = ?"), {id}).toString(),
                 QStringLiteral("B"));
    }

    // B read the row, then A changed it and committed: B's write-back by key and old value finds
    // nothing to update, which is how "changed by another user" is told from a normal save.
    void rowChangedAfterRead_data()
    {
        QTest::addColumn<QString>("aStatement");
        QTest::addColumn<int>("bRows");
        QTest::newRow("A changed it") << "UPDATE T_MU SET NOMBRE = 'A' WHERE ID = ?" << 0;
        QTest::newRow("A deleted it") << "DELETE FROM T_MU WHERE ID = ?" << 0;
        QTest::newRow("A wrote the same value back") << "UPDATE T_MU SET NOMBRE = NOMBRE WHERE ID = ?" << 1;
        QTest::newRow("A changed another row") << "UPDATE T_MU SET NOMBRE = 'A' WHERE ID = ? + 1000000" << 1;
    }

    void rowChangedAfterRead()
    {
        QFETCH(QString, aStatement);
        QFETCH(int, bRows);
        const int id = insertRow(QStringLiteral("original"));
        openB(1);
        m_b->startTransaction();
        const QString old =
            fb::queryValue(*m_b, QStringLiteral("SELECT NOMBRE FROM T_MU WHERE ID = ?"), {id}).toString();
        QCOMPARE(old, QStringLiteral("original"));

        fb::execute(m_a, aStatement, {id});

        const Outcome o = attempt(*m_b, QStringLiteral("UPDATE T_MU SET NOMBRE = ? WHERE ID = ? AND NOMBRE = ?"),
                                  {QStringLiteral("B"), id, old});
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(o.rows, bRows);
        QVERIFY(o.elapsedMs < 900); // a committed change is no lock: no waiting
        m_b->commit();
    }

    // Both users insert the same key.
    void duplicateKey_data()
    {
        QTest::addColumn<AEnds>("aEnds");
        QTest::addColumn<bool>("bSucceeds");
        QTest::newRow("A committed it before") << AEnds::CommittedBefore << false;
        QTest::newRow("A commits while B waits") << AEnds::CommitsWhileBWaits << false;
        QTest::newRow("A rolls back while B waits") << AEnds::RollsBackWhileBWaits << true;
    }

    void duplicateKey()
    {
        QFETCH(AEnds, aEnds);
        QFETCH(bool, bSucceeds);
        const int id = ++m_nextId;
        const QString insert = QStringLiteral("INSERT INTO T_MU (ID, NOMBRE) VALUES (?, ?)");
        openB(10);
        const Outcome o = contend(aEnds, insert, {id, QStringLiteral("A")}, insert, {id, QStringLiteral("B")});
        QVERIFY2(o.waited, "B's insert never waited for A's uncommitted row");
        QVERIFY2(o.ok == bSucceeds, qPrintable(o.message));
        if (!bSucceeds) {
            QCOMPARE(o.sqlCode, -803);
            QVERIFY2(o.codes.contains(long(isc_unique_key_violation)), qPrintable(o.message));
            QVERIFY(o.elapsedMs < 5000);
        }
        QCOMPARE(fb::queryValue(m_observer, QStringLiteral("SELECT NOMBRE FROM T_MU WHERE ID = ?"), {id}).toString(),
                 bSucceeds ? QStringLiteral("B") : QStringLiteral("A"));
    }

    // Read committed: B's open transaction sees A's row once A commits, not before.
    void othersSeeOnlyCommittedRows()
    {
        const int id = ++m_nextId;
        openB(1);
        m_b->startTransaction();
        const QString count = QStringLiteral("SELECT COUNT(*) FROM T_MU WHERE ID = ?");
        m_a.startTransaction();
        fb::execute(m_a, QStringLiteral("INSERT INTO T_MU (ID, NOMBRE) VALUES (?, 'A')"), {id});
        QCOMPARE(fb::queryValue(m_a, count, {id}).toInt(), 1);
        QCOMPARE(fb::queryValue(*m_b, count, {id}).toInt(), 0);
        m_a.commit();
        QCOMPARE(fb::queryValue(*m_b, count, {id}).toInt(), 1);
        m_b->commit();
    }

private:
    fb::ConnectionParams params(int lockTimeoutSeconds = 5) const
    {
        fb::ConnectionParams p = m_server->params(m_db.path());
        p.lockTimeoutSeconds = lockTimeoutSeconds;
        return p;
    }

    void openB(int lockTimeoutSeconds)
    {
        m_b = std::make_unique<fb::Connection>();
        m_b->open(params(lockTimeoutSeconds));
    }

    int insertRow(const QString &name)
    {
        const int id = ++m_nextId;
        fb::execute(m_a, QStringLiteral("INSERT INTO T_MU (ID, NOMBRE) VALUES (?, ?)"), {id, name});
        return id;
    }

    // True once B's statement is blocked on the server: still running a moment after it was first
    // seen, which a one-row statement only does while it waits for a lock.
    bool bIsWaiting(qint64 bAttachment)
    {
        const auto running = [&] {
            // The monitoring tables are a snapshot per transaction: a fresh one for each look.
            fb::Transaction look(m_observer, true);
            look.start();
            fb::Statement st(m_observer,
                             QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS "
                                            "WHERE MON$ATTACHMENT_ID = ? AND MON$STATE = 1"),
                             &look);
            st.bind(0, bAttachment);
            st.execute();
            return st.fetch() && st.value(0).toInt() > 0;
        };
        QElapsedTimer timer;
        timer.start();
        while (!running()) {
            if (timer.elapsed() > 5000)
                return false;
            QThread::msleep(20);
        }
        QThread::msleep(300);
        return running();
    }

    // A runs its statement in its own open transaction and ends it as told; B runs its statement
    // meanwhile (or after, for CommittedBefore).
    Outcome contend(AEnds aEnds, const QString &aSql, const QVariantList &aParams, const QString &bSql,
                    const QVariantList &bParams)
    {
        m_a.startTransaction();
        fb::execute(m_a, aSql, aParams);
        if (aEnds == AEnds::CommittedBefore) {
            m_a.commit();
            return attempt(*m_b, bSql, bParams);
        }
        if (aEnds == AEnds::Holds) {
            const Outcome o = attempt(*m_b, bSql, bParams);
            m_a.rollback();
            return o;
        }
        const qint64 bAttachment =
            fb::queryValue(*m_b, QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
        std::future<Outcome> b = std::async(std::launch::async, attempt, std::ref(*m_b), bSql, bParams);
        const bool waiting = bIsWaiting(bAttachment);
        if (aEnds == AEnds::CommitsWhileBWaits)
            m_a.commit();
        else
            m_a.rollback();
        Outcome o = b.get();
        o.waited = waiting;
        return o;
    }

    TestDb m_db;
    std::unique_ptr<FbServer> m_server;
    fb::Connection m_a;        // the first workstation
    fb::Connection m_observer; // looks on, never holds a transaction
    std::unique_ptr<fb::Connection> m_b;
    int m_nextId = 0;
};

QTEST_GUILESS_MAIN(TstMultiUser)
#include "tst_multiuser.moc"
