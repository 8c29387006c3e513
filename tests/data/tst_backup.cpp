// Online backups through the engine's backup service: a verified copy of the demo company
// restores into a new database holding the same rows and the same invoices; a copy never lands
// on the database or an existing file, a restore never over an existing database; a cancelled
// or failed run leaves nothing behind; the automatic copies keep the newest ones.
#include "data/Backup.h"
#include "data/fb/Statement.h"
#include "support/CliRun.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace quorvel;

namespace {

// Counts the rows of every user table, keyed by its trimmed name; the flag test drops system
// tables and the null RDB$VIEW_BLR test drops views. All names are fetched before any count runs,
// so each COUNT query starts only after the catalogue cursor is done.
QMap<QString, qint64> rowCounts(fb::Connection &c)
{
    QMap<QString, qint64> counts;
    fb::Statement tables(c, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"));
    tables.execute();
    QStringList names;
    while (tables.fetch())
        names << tables.value(0).toString();
    for (const QString &t : names)
        counts[t] = fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toLongLong();
    return counts;
}

// Every invoice's number, total and lines, as one text.
QString invoiceChecksum(fb::Connection &c)
{
    // LIST joins one "number:total:line count" entry per invoice in ID order, with the total cast
    // to two decimals, so two databases give the same text only when every invoice has the same
    // number, total and number of lines.
    return fb::queryValue(c, QStringLiteral("SELECT LIST(X, '|') FROM (SELECT V.NUMDOCU || ':' || CAST(V.TOTAL AS "
                                            "NUMERIC(18,2)) || ':' || (SELECT COUNT(*) FROM LIN_VEN L WHERE "
                                            "L.ORIGEN = V.ID) AS X FROM VENTAS V ORDER BY V.ID)"))
        .toString();
}

QStringList leftovers(const QString &folder)
{
    // Hidden and system files are listed too, so scratch files left behind by a cancelled or
    // failed run show up in the comparisons below.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TstBackup : public QObject
{
    Q_OBJECT

private slots:
    void verifiedCopyRestoresTheSameCompany()
    {
        TestDb db;
        QVERIFY(db.isValid());
        // A table long enough for the engine to report its rows in steps along the way.
        db.connection().executeImmediate(QStringLiteral("CREATE TABLE GRANDE (ID INTEGER)"));
        // Inserts 25001 rows, 0 to 25000, in one server-side block, which the row count check then
        // confirms.
        db.connection().executeImmediate(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 25001) DO "
                                                        "BEGIN INSERT INTO GRANDE VALUES (:I); I = I + 1; END END"));
        const QMap<QString, qint64> before = rowCounts(db.connection());
        QCOMPARE(before.value(QStringLiteral("GRANDE")), 25001);
        const QString sums = invoiceChecksum(db.connection());
        QVERIFY(!sums.isEmpty());
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("empresa.fbk"));
        QList<int> steps;
        // Taken while the company is open, as on a workstation in use.
        const BackupResult r = backupDatabase(db.params(), file, true, false, [&](const QString &, int p) {
            steps << p;
            return true;
        });
        QVERIFY(r.completed);
        QVERIFY(r.verified);
        QCOMPARE(r.file, file);
        QCOMPARE(r.tableRows, before);
        QVERIFY(!steps.isEmpty());
        // Progress must never go back and must end at 1000, which is the top of its scale.
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
        QCOMPARE(steps.last(), 1000);
        // After a completed run the folder holds the copy alone, with no scratch files.
        QCOMPARE(leftovers(out.path()), QStringList{QStringLiteral("empresa.fbk")});

        const QString restored = out.filePath(QStringLiteral("restaurada.fdb"));
        fb::ConnectionParams server = db.params();
        // Restores to a path that does not yet exist, on the same server as the source.
        const RestoreResult rr = restoreDatabase(server, file, restored);
        QVERIFY(rr.completed);
        QCOMPARE(rr.database, restored);
        fb::ConnectionParams p = db.params();
        p.database = restored;
        fb::Connection c;
        c.open(p);
        // The restored database must match the row count taken before the copy for every table,
        // GRANDE included, and the invoice text.
        QCOMPARE(rowCounts(c), before);
        QCOMPARE(invoiceChecksum(c), sums);
        c.close();

        // The command line does the same for scheduled jobs.
        const QString cliCopy = out.filePath(QStringLiteral("programada.fbk"));
        // The command-line copy is taken from the restored database; its output must report the
        // copy as "comprobada".
        CliRun b = runCli({QStringLiteral("backup"), QStringLiteral("--db"), restored, QStringLiteral("--out"), cliCopy});
        QVERIFY2(b.exitCode == 0, qPrintable(b.output));
        QVERIFY2(b.output.contains(QStringLiteral("comprobada")), qPrintable(b.output));
        // The restored database now exists, so restoring onto it must fail and say "ya existe".
        CliRun again = runCli({QStringLiteral("restore"), QStringLiteral("--from"), cliCopy, QStringLiteral("--db"), restored});
        QVERIFY(again.exitCode != 0); // never over an existing database
        QVERIFY2(again.output.contains(QStringLiteral("ya existe")), qPrintable(again.output));
        const QString second = out.filePath(QStringLiteral("segunda.fdb"));
        // The same copy restores fine to a fresh path, with the same invoices.
        CliRun rs = runCli({QStringLiteral("restore"), QStringLiteral("--from"), cliCopy, QStringLiteral("--db"), second});
        QVERIFY2(rs.exitCode == 0, qPrintable(rs.output));
        p.database = second;
        c.open(p);
        QCOMPARE(invoiceChecksum(c), sums);
    }

    void refusalsAndCancelsLeaveNothing()
    {
        TestDb db;
        QVERIFY(db.isValid());
        QTemporaryDir out;
        const QString existing = out.filePath(QStringLiteral("ya.fbk"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no tocar");
        }
        // what is the QFAIL text used when the call returns instead of throwing; message is a
        // fragment that the BackupError text must contain.
        struct Case
        {
            const char *what;
            QString target;
            bool overwrite;
            QString message;
        };
        // The database file itself is refused even with overwrite on; an existing file is refused
        // when overwrite is off; an empty name is refused.
        const QList<Case> refused = {
            {"over the database", db.path(), true, QStringLiteral("propia base de datos")},
            {"over an existing file", existing, false, QStringLiteral("ya existe")},
            {"no name", QString(), false, QStringLiteral("Falta")},
        };
        for (const Case &k : refused) {
            try {
                backupDatabase(db.params(), k.target, true, k.overwrite);
                QFAIL(k.what);
            } catch (const BackupError &e) {
                QVERIFY2(e.message().contains(k.message), qPrintable(e.message()));
            }
        }
        // The refused runs must leave the existing file's bytes and the test's open connection
        // untouched.
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("no tocar"));
        f.close();
        QVERIFY(db.connection().isOpen());
        QVERIFY(fb::queryValue(db.connection(), QStringLiteral("SELECT COUNT(*) FROM VENTAS")).toInt() > 0);

        // Cancelled at the first step of the copy, then of its check: no copy, no scratch files.
        for (int cancelAt : {0, 600}) {
            const QString file = out.filePath(QStringLiteral("cancelada.fbk"));
            // The callback returns p < cancelAt: with 0, the first report gets false; with 600,
            // steps below 600 go on and the first one at 600 or above stops the run.
            const BackupResult r = backupDatabase(db.params(), file, true, false,
                                                  [&](const QString &, int p) { return p < cancelAt; });
            QVERIFY(!r.completed);
            // Only the file made at the start remains, so the cancelled copy left nothing behind.
            QCOMPARE(leftovers(out.path()), QStringList{QStringLiteral("ya.fbk")});
        }

        // Not a backup: refused, and no half-made database.
        const QString target = out.filePath(QStringLiteral("nueva.fdb"));
        try {
            // The file holds plain text, not a backup, so the restore must throw a message
            // starting "No se ha podido restaurar" and leave no nueva.fdb.
            restoreDatabase(db.params(), existing, target);
            QFAIL("restored a file that is no backup");
        } catch (const BackupError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("No se ha podido restaurar")), qPrintable(e.message()));
        }
        QCOMPARE(leftovers(out.path()), QStringList{QStringLiteral("ya.fbk")});
    }

    void automaticCopiesKeepTheNewest()
    {
        QTemporaryDir dir;
        // Only the base name of this path is matched against the copies in the folder; the
        // database file itself is never opened here.
        const QString database = QStringLiteral("/datos/Datos25.fdb");
        const QStringList stamps = {QStringLiteral("20261201-180000"), QStringLiteral("20261210-090000"),
                                    QStringLiteral("20261211-190500"), QStringLiteral("20261213-101010")};
        for (const QString &s : stamps) {
            QFile f(dir.filePath(QStringLiteral("Datos25-%1.fbk").arg(s)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Carries the newest stamp but a different base name, so it must be neither listed nor
        // pruned.
        QFile other(dir.filePath(QStringLiteral("Otra-20261213-101010.fbk")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // Copies are listed newest first, so the latest Datos25 stamp comes first.
        QCOMPARE(automaticBackups(dir.path(), database).first(), dir.filePath(QStringLiteral("Datos25-20261213-101010.fbk")));
        // Keeping 2 removes the two oldest copies and returns them newest first, as the expected
        // list shows.
        const QStringList removed = pruneAutomaticBackups(dir.path(), database, 2);
        QCOMPARE(removed, (QStringList{dir.filePath(QStringLiteral("Datos25-20261210-090000.fbk")),
                                       dir.filePath(QStringLiteral("Datos25-20261201-180000.fbk"))}));
        QCOMPARE(automaticBackups(dir.path(), database).size(), 2);
        QVERIFY(other.exists());
        // A new automatic name is placed in the folder and starts with the base name, a dash and a
        // stamp.
        QVERIFY(automaticBackupName(dir.path(), database).startsWith(dir.filePath(QStringLiteral("Datos25-2"))));
    }
};

// Runs the test slots without a GUI application.
QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
