// The Firebird layer against the embedded engine: parameters, every column kind both ways,
// procedure outputs, error codes, transactions and identifier counters across connections.
#include "data/fb/Script.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"

#include <QScopeGuard>
#include <QtTest>
#include <ctime>
#include <ibase.h>

// Every slot shares one TestDb connection and the T_KINDS table, and rows written by one test stay
// for the next. Row ids are therefore kept apart: roundTrip and wallTimesReadAsStored count up
// from 1 through m_nextId, transactionScope counts down from -101, and the remaining tests use
// fixed ids 500, 600 to 602, 700 and 999.
class TstFbLayer : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Every later test writes into or reads from T_KINDS, so it
    // has to exist before they run.
    void initTestCase()
    {
        // A failure here ends initTestCase, and QtTest then runs none of the remaining tests,
        // which all need this database.
        QVERIFY2(m_db.isValid(), "template database missing");
        fb::Connection &c = m_db.connection();
        c.executeImmediate(QStringLiteral(
            "CREATE TABLE T_KINDS (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10), N SMALLINT, D DOUBLE PRECISION, "
            "F DATE, TS TIMESTAMP, M BLOB SUB_TYPE TEXT, B BLOB SUB_TYPE BINARY, DECI NUMERIC(15,2), C CHAR(5))"));
    }

    // A scope commits what it opened; inside a caller's transaction it leaves the decision to
    // the caller; left without commit it undoes only what it opened.
    void transactionScope_data()
    {
        // Each row says whether a caller transaction exists, whether the scope commits, how the
        // caller ends its own transaction, and whether the row must survive.
        QTest::addColumn<bool>("callerOpens");
        QTest::addColumn<bool>("scopeCommits");
        QTest::addColumn<bool>("callerCommits");
        QTest::addColumn<bool>("stored");
        QTest::newRow("own, committed") << false << true << false << true;
        // With no caller transaction, a scope left without commit undoes its own transaction, so
        // the row is gone.
        QTest::newRow("own, left") << false << false << false << false;
        QTest::newRow("joined, caller commits") << true << true << true << true;
        // The scope's commit inside a joined transaction does not end it, so the caller's rollback
        // still removes the row.
        QTest::newRow("joined, caller rolls back") << true << true << false << false;
        // Leaving a joined scope without commit does not roll back the caller's transaction, so
        // the caller's commit still stores the row.
        QTest::newRow("joined, left, caller commits") << true << false << true << true;
    }

    void transactionScope()
    {
        QFETCH(bool, callerOpens);
        QFETCH(bool, scopeCommits);
        QFETCH(bool, callerCommits);
        QFETCH(bool, stored);
        fb::Connection &c = m_db.connection();
        // Static, so the value carries over between data rows: the first row uses -101, the next
        // -102, and so on, and no row reuses an earlier id.
        static int id = -100; // out of the way of the other tests' rows
        --id;
        if (callerOpens)
            c.startTransaction();
        {
            fb::TransactionScope scope(c);
            // own() is true only when the scope started the transaction itself, that is, when no
            // caller transaction was already open.
            QCOMPARE(scope.own(), !callerOpens);
            QVERIFY(c.inTransaction());
            fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID, S) VALUES (?, 'scope')"), {id});
            if (scopeCommits)
                scope.commit();
        }
        // Once the scope is gone, a transaction remains only if the caller opened it; a
        // transaction the scope owned has been ended either way.
        QCOMPARE(c.inTransaction(), callerOpens);
        if (callerOpens) {
            if (callerCommits)
                c.commit();
            else
                c.rollback();
        }
        // The count is read after both ends have run, so it shows whether the row was finally
        // stored or undone.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID = ?"), {id}).toInt(),
                 stored ? 1 : 0);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text with Spanish letters") << "S" << QVariant(QStringLiteral("Ñandú €"));
        // An empty string must come back as an empty, non-null string, not as NULL.
        QTest::newRow("empty text is not null") << "S" << QVariant(QString(""));
        QTest::newRow("small") << "N" << QVariant(-7);
        QTest::newRow("double") << "D" << QVariant(1234.5678);
        QTest::newRow("date") << "F" << QVariant(QDate(2025, 2, 28));
        QTest::newRow("date-time") << "TS" << QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 120)));
        // The text is 17 characters repeated 5000 times, 85,000 in all, and it checks that CR LF
        // pairs and accented letters survive a long text.
        QTest::newRow("memo") << "M" << QVariant(QString(QStringLiteral("Línea 1\r\nañadida ")).repeated(5000));
        // The explicit length 7 keeps the leading zero byte; built from the literal alone, the
        // array would end at that zero.
        QTest::newRow("binary blob") << "B" << QVariant(QByteArray("\x00\x01\xff\x89PNG", 7));
        QTest::newRow("numeric") << "DECI" << QVariant(12.34);
        // CHAR(5) pads "ab" with three blanks in the column, and the value must read back as "ab".
        QTest::newRow("fixed char is trimmed") << "C" << QVariant(QStringLiteral("ab"));
        // A null QVariant binds SQL NULL.
        QTest::newRow("null") << "S" << QVariant();
    }

    void roundTrip()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        fb::Connection &c = m_db.connection();
        // A fresh id per data row keeps each row's insert and read apart from the others.
        const int id = ++m_nextId;
        // The list supplies :ID and :V in the order they appear in the statement.
        fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID, %1) VALUES (:ID, :V)").arg(column), {id, value});
        const QVariant back = fb::queryValue(c, QStringLiteral("SELECT %1 FROM T_KINDS WHERE ID = ?").arg(column), {id});
        // Nullness is compared first, so an empty text that came back as NULL fails here. For the
        // null row, nullness is the only check.
        QCOMPARE(back.isNull(), value.isNull());
        if (!value.isNull())
            QCOMPARE(back, value);
    }

    // A date-time is read as the date and time stored, also where the local clock skips that
    // hour (the spring change) or passes it twice (the autumn one), and written back unchanged.
    void wallTimesReadAsStored_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // In Europe/Madrid, local time jumps from 02:00 to 03:00 on this date, so 02:30 does not
        // exist on the local clock.
        QTest::newRow("hour the clock skips") << "2026-03-29 02:30:00" << QDate(2026, 3, 29) << QTime(2, 30);
        // On this date, 02:30 happens twice in Europe/Madrid local time.
        QTest::newRow("hour the clock passes twice") << "2026-10-25 02:30:00" << QDate(2026, 10, 25) << QTime(2, 30);
        // The .250 checks that milliseconds are kept.
        QTest::newRow("ordinary summer time") << "2026-06-01 12:00:00.250" << QDate(2026, 6, 1) << QTime(12, 0, 0, 250);
    }

    void wallTimesReadAsStored()
    {
        QFETCH(QString, literal);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        // qgetenv gives a null array when TZ is unset. The guard below relies on that to tell
        // "unset" from "set to empty".
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/Madrid");
        // tzset makes the C library read TZ again, so local-time conversions in this process use
        // Madrid rules.
        tzset();
        // The guard restores the time zone on every way out of the test, including a failed
        // QCOMPARE returning early.
        const auto restoreZone = qScopeGuard([&zone] {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            tzset();
        });
        fb::Connection &c = m_db.connection();
        const int id = ++m_nextId;
        // The value goes in as an SQL literal, so the first check tests only the reading path of
        // the layer.
        fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID, TS) VALUES (?, TIMESTAMP '%1')").arg(literal), {id});
        const QDateTime back =
            fb::queryValue(c, QStringLiteral("SELECT TS FROM T_KINDS WHERE ID = ?"), {id}).toDateTime();
        QVERIFY(back.isValid());
        QCOMPARE(back.date(), date);
        QCOMPARE(back.time(), time);

        // Writing the value back through a bound parameter and matching it against the literal
        // catches a write that moved the hour.
        fb::execute(c, QStringLiteral("UPDATE T_KINDS SET TS = ? WHERE ID = ?"), {back, id});
        QCOMPARE(fb::queryValue(
                     c,
                     QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID = ? AND TS = TIMESTAMP '%1'").arg(literal),
                     {id})
                     .toInt(),
                 1);
    }

    void textWiderThanColumnIsRefused()
    {
        fb::Connection &c = m_db.connection();
        try {
            // The text has 11 characters, one more than VARCHAR(10) holds.
            fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID, S) VALUES (?, ?)"), {999, QStringLiteral("01234567890")});
            QFAIL("an over-long text was stored");
        } catch (const fb::DbError &e) {
            // Either engine code is accepted as the refusal.
            QVERIFY(e.hasCode(isc_string_truncation) || e.hasCode(isc_arith_except));
        }
        // No row 999 exists, which proves the failed insert stored nothing.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID = 999")).toInt(), 0);
    }

    void namedParametersRepeatAndIgnoreLiterals()
    {
        fb::Connection &c = m_db.connection();
        // The ':NOT' inside quotes and the :COMMENT after -- are not markers. :A and :a name the
        // same parameter.
        fb::Statement st(c, QStringLiteral("SELECT ':NOT' || CAST(:A AS VARCHAR(5)) || CAST(? AS VARCHAR(5)) || CAST(:a AS VARCHAR(5)) "
                                           "FROM RDB$DATABASE -- :COMMENT\n"));
        // Markers are listed in statement order, the unnamed ? as an empty string, and both named
        // ones as "A".
        QCOMPARE(st.parameterNames(), QStringList({"A", "", "A"}));
        // Binding by name fills every marker with that name, here positions 0 and 2.
        st.bind(QStringLiteral("a"), QStringLiteral("x"));
        // Index 1 is the unnamed ? between the two named markers.
        st.bind(1, QStringLiteral("-"));
        st.execute();
        QVERIFY(st.fetch());
        // Traced result: ':NOT' + "x" + "-" + "x".
        QCOMPARE(st.value(0).toString(), QStringLiteral(":NOTx-x"));
        QVERIFY(!st.fetch());
        // Binding a name the statement does not contain throws instead of being ignored.
        QVERIFY_THROWS_EXCEPTION(fb::DbError, st.bind(QStringLiteral("MISSING"), 1));
    }

    void columnsDescribeTypesAndWidths()
    {
        // VENTAS comes from the template database, not from T_KINDS.
        fb::Statement st(m_db.connection(), QStringLiteral("SELECT ID, NOMBRE, FECHA, TOTAL, OBSERVACIONES, COBRADO FROM VENTAS"));
        const auto &cols = st.columns();
        QCOMPARE(cols.size(), 6);
        QCOMPARE(cols[0].type, fb::ColumnType::Integer);
        QCOMPARE(cols[1].type, fb::ColumnType::String);
        QCOMPARE(cols[1].size, 200);
        QCOMPARE(cols[2].type, fb::ColumnType::Date);
        QCOMPARE(cols[3].type, fb::ColumnType::Double);
        QCOMPARE(cols[4].type, fb::ColumnType::Memo);
        QCOMPARE(cols[5].type, fb::ColumnType::Small);
        // Lookup ignores case: "total" finds TOTAL at index 3.
        QCOMPARE(st.columnIndex(QStringLiteral("total")), 3);
    }

    void procedureOutputs()
    {
        fb::Statement st(m_db.connection(), QStringLiteral("EXECUTE PROCEDURE NEW_ID(:NOMBRE)"));
        st.bind(QStringLiteral("NOMBRE"), QStringLiteral("SECTOR"));
        st.execute();
        // The outputs of EXECUTE PROCEDURE can be read right after execute, without calling fetch.
        const int first = st.value(QStringLiteral("AVALUE")).toInt();
        st.execute();
        // After a second execute, the single output row is fetched once and then fetch reports no
        // more rows. Each call advances the counter by one.
        QVERIFY(st.fetch());
        QCOMPARE(st.value(0).toInt(), first + 1);
        QVERIFY(!st.fetch());
    }

    void newIdNeverRepeatsAcrossConnections()
    {
        fb::Connection other;
        other.open(m_db.params());
        fb::Statement a(m_db.connection(), QStringLiteral("EXECUTE PROCEDURE NEW_ID('CONTADOR')"));
        fb::Statement b(other, QStringLiteral("EXECUTE PROCEDURE NEW_ID('CONTADOR')"));
        QSet<int> seen;
        int last = 0;
        for (int i = 0; i < 50; ++i) {
            // Odd turns use the main connection and even turns the second one, so consecutive
            // values come from different connections.
            fb::Statement &s = (i % 2) ? a : b;
            s.execute();
            const int v = s.value(0).toInt();
            // Strictly increasing across both connections, so each call sees the other's last
            // value.
            QVERIFY2(v > last, "NEW_ID went backwards");
            QVERIFY(!seen.contains(v));
            seen.insert(v);
            last = v;
        }
        // Past every party already stored, whatever table it is in.
        const int maxParty = fb::queryValue(m_db.connection(), QStringLiteral(
            "SELECT MAX(ID) FROM (SELECT ID FROM CLIENTES UNION ALL SELECT ID FROM PROVEEDORES UNION ALL SELECT ID FROM OTROS)")).toInt();
        // A NULL MAX reads as 0 through toInt. The smallest id handed out must lie past every
        // stored party.
        QVERIFY(*std::min_element(seen.begin(), seen.end()) > maxParty);
    }

    void unknownCounterIsAnErrorNotInjection()
    {
        fb::Connection &c = m_db.connection();
        try {
            // The hostile-looking name travels as a bound value, so it can only be an unknown
            // counter name, never statement text.
            fb::queryValue(c, QStringLiteral("SELECT AVALUE FROM NEW_ID(?)"), {QStringLiteral("X\"; DROP TABLE T_KINDS; --")});
            QFAIL("an unknown counter returned a value");
        } catch (const fb::DbError &e) {
            QVERIFY(e.message().contains(QStringLiteral("Contador desconocido")));
        }
        // T_KINDS can still be counted, so the table was not dropped.
        QVERIFY(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM T_KINDS")).isValid());
    }

    void duplicateKeyCarriesEngineCodes()
    {
        fb::Connection &c = m_db.connection();
        fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID) VALUES (500)"));
        try {
            fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID) VALUES (500)"));
            QFAIL("duplicate key accepted");
        } catch (const fb::DbError &e) {
            // -803 is the SQL code that goes with the unique key violation.
            QCOMPARE(e.sqlCode(), -803);
            QVERIFY(e.hasCode(isc_unique_key_violation));
            QVERIFY(!e.message().isEmpty());
        }
    }

    void sharedTransactionRollsBackTogether()
    {
        fb::Connection &c = m_db.connection();
        // Rows 600 and 601 share this one explicit transaction.
        c.startTransaction();
        fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID) VALUES (600)"));
        fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID) VALUES (601)"));
        // Not visible to another connection before the commit (read committed).
        fb::Connection other;
        other.open(m_db.params());
        // Zero at this point also relies on run order: row 700 is inserted only by the later lock
        // test, and row 999 was never stored.
        QCOMPARE(fb::queryValue(other, QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID >= 600")).toInt(), 0);
        // One rollback removes both inserts.
        c.rollback();
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID >= 600")).toInt(), 0);

        c.startTransaction();
        fb::execute(c, QStringLiteral("INSERT INTO T_KINDS (ID) VALUES (602)"));
        c.commit();
        // Once committed, row 602 is visible to the other connection without reopening it.
        QCOMPARE(fb::queryValue(other, QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID >= 600")).toInt(), 1);
    }

    void rowLockedByAnotherConnectionTimesOut()
    {
        fb::ConnectionParams p = m_db.params();
        // One second, so the blocked update gives up quickly instead of waiting at length.
        p.lockTimeoutSeconds = 1;
        fb::Connection first, second;
        first.open(p);
        second.open(p);
        // The row is inserted before the explicit transaction starts, so both connections can find
        // it.
        fb::execute(first, QStringLiteral("INSERT INTO T_KINDS (ID, S) VALUES (700, 'a')"));
        first.startTransaction();
        fb::execute(first, QStringLiteral("UPDATE T_KINDS SET S = 'b' WHERE ID = 700"));
        try {
            fb::execute(second, QStringLiteral("UPDATE T_KINDS SET S = 'c' WHERE ID = 700"));
            QFAIL("a locked row was updated");
        } catch (const fb::DbError &e) {
            // Either a lock conflict or an update conflict counts as the refusal. The message is
            // shown if neither is present.
            QVERIFY2(e.hasCode(isc_lock_conflict) || e.hasCode(isc_update_conflict), qPrintable(e.message()));
        }
        first.commit();
        // After first commits, second reads 'b': its refused update changed nothing.
        QCOMPARE(fb::queryValue(second, QStringLiteral("SELECT S FROM T_KINDS WHERE ID = 700")).toString(), QStringLiteral("b"));
    }

    void scriptsSplitOnTerminators()
    {
        const QStringList parts = fb::splitScript(QStringLiteral(
            "INSERT INTO X VALUES ('a;b'); -- c;d\nSET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN EXIT; END^\nSET TERM ; ^\n/* ; */ SELECT 1 FROM Y;"));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], QStringLiteral("INSERT INTO X VALUES ('a;b')"));
        QCOMPARE(parts[1], QStringLiteral("CREATE PROCEDURE P AS BEGIN EXIT; END"));
        // Compared after simplified(), so only the words of the last statement count.
        QCOMPARE(parts[2].simplified(), QStringLiteral("SELECT 1 FROM Y"));
    }

    void badConnectionReportsEngineMessage()
    {
        fb::Connection c;
        fb::ConnectionParams p;
        // Only the file name is set, pointing at a file that is not in the test folder.
        p.database = m_db.folder() + QStringLiteral("/missing.fdb");
        try {
            c.open(p);
            QFAIL("opened a missing file");
        } catch (const fb::DbError &e) {
            QVERIFY(e.gdsCode() != 0);
            QVERIFY(!e.message().isEmpty());
        }
        // A failed open leaves the connection closed.
        QVERIFY(!c.isOpen());
    }

private:
    TestDb m_db;
    // Counts up from 0, and the first row uses id 1.
    int m_nextId = 0;
};

QTEST_GUILESS_MAIN(TstFbLayer)
#include "tst_fblayer.moc"
