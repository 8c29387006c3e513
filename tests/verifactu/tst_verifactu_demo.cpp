// The demo company and the command line's jobs register their invoices as the program does; the
// command line's verify tells a chain with a record taken out, naming the invoice left without
// one; and a record's generation time carries the company's offset whatever zone the machine is in.
#include "data/fb/Statement.h"
#include "support/CliRun.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuStore.h"

#include <QRegularExpression>
#include <QtTest>

using namespace quorvel;

namespace {

// Runs a query that returns one value and gives it as an int; the SQL texts passed here are plain
// ASCII, so reading them as Latin-1 keeps them unchanged.
int count(fb::Connection &c, const char *sql) { return fb::queryValue(c, QString::fromLatin1(sql)).toInt(); }

// Counts the invoices that should each have an ALTA record: type FV, already numbered (NUMERO >
// 0), in series A, B or R.
const char *const kRegistrable = "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND NUMERO > 0 "
                                 "AND SERIE IN ('A', 'B', 'R')";

} // namespace

class TstVerifactuDemo : public QObject
{
    Q_OBJECT

private slots:
    // Every registrable demo invoice has its record, the chain verifies, and invoices added by
    // the growth job get theirs too.
    void demoAndGrowthCarryTheirRecords()
    {
        // The test database comes with the demo company and its registration records in place.
        TestDb db(TestDb::WithRegistrationRecords);
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        QVERIFY(verifactu::modoVerifactu(c));
        const int invoices = count(c, kRegistrable);
        // Requiring more than 500 invoices keeps the checks below from passing trivially on a
        // near-empty demo.
        QVERIFY(invoices > 500);
        // The number of distinct invoices with an ALTA record must equal the number of registrable
        // invoices; the next check adds that no registrable invoice lacks one.
        QCOMPARE(count(c, "SELECT COUNT(DISTINCT VENTA) FROM VF_REGISTRO WHERE TIPO = 'ALTA'"), invoices);
        QCOMPARE(verifactu::facturasSinRegistro(c), QStringList());
        const int before = count(c, "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV'");
        // The connection is closed while the command-line runs work on the file, then reopened to
        // read what they left.
        c.close();

        // grow-invoices takes the total it should reach, so passing before + 25 adds 25 invoices;
        // for example, 600 existing invoices give a target of 625.
        CliRun grown = runCli({"grow-invoices", db.path(), QString::number(before + 25)});
        QVERIFY2(grown.exitCode == 0, qPrintable(grown.output));
        // An exit code of 0 from verify means the whole chain checked out, new records included.
        const CliRun verified = runCli({"verifactu", "verify", "--db", db.path()});
        QVERIFY2(verified.exitCode == 0, qPrintable(verified.output));
        c.open(db.params());
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV'"), before + 25);
        // Each of the 25 added invoices must have received its own ALTA record.
        QCOMPARE(count(c, "SELECT COUNT(DISTINCT VENTA) FROM VF_REGISTRO WHERE TIPO = 'ALTA'"), invoices + 25);
        // The reported count covers every row of VF_REGISTRO, not only the ALTA ones.
        QVERIFY2(verified.output.contains(
                     QStringLiteral("%1 registros comprobados").arg(count(c, "SELECT COUNT(*) FROM VF_REGISTRO"))),
                 qPrintable(verified.output));
    }

    void verifyFindsADeletedRecord_data()
    {
        // The column chooses which record is removed: one from the middle of the chain or the last
        // one.
        QTest::addColumn<bool>("last");
        QTest::newRow("from the middle of the chain") << false;
        QTest::newRow("the last one") << true;
    }

    void verifyFindsADeletedRecord()
    {
        QFETCH(bool, last);
        TestDb db(TestDb::WithRegistrationRecords);
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        const int records = count(c, "SELECT COUNT(*) FROM VF_REGISTRO");
        // With 600 records, the row that sets last removes ID 600 and the other removes ID 300;
        // this relies on record IDs running from 1 to the count.
        const int position = last ? records : records / 2;
        // The invoice's document number is read before the delete, because once the record is gone
        // this join no longer finds it.
        fb::Statement st(c, QStringLiteral("SELECT V.NUMDOCU FROM VF_REGISTRO R JOIN VENTAS V ON V.ID = R.VENTA "
                                           "WHERE R.ID = ?"));
        st.bind(0, position);
        st.execute();
        QVERIFY(st.fetch());
        const QString numdocu = st.value(0).toString().trimmed();
        st.close();
        // Someone with the administrator's password switches the guard off and takes it out.
        c.executeImmediate(QStringLiteral("ALTER TRIGGER VF_REGISTRO_NO_BORRA INACTIVE"));
        // With the trigger inactive the delete goes through; the invoice row itself stays.
        fb::execute(c, QStringLiteral("DELETE FROM VF_REGISTRO WHERE ID = ?"), {position});
        c.close();

        const CliRun verified = runCli({"verifactu", "verify", "--db", db.path()});
        // verify must exit with 1 on a broken chain.
        QCOMPARE(verified.exitCode, 1);
        // Both rows must name the invoice that lost its record and report the break at the removed
        // position, even when the last record was the one removed.
        QVERIFY2(verified.output.contains(QStringLiteral("Factura sin registro de facturación: ") + numdocu),
                 qPrintable(verified.output));
        QVERIFY2(verified.output.contains(QStringLiteral("Cadena rota en el registro %1").arg(position)),
                 qPrintable(verified.output));
    }

    void generationTimeHasTheCompanyOffset_data()
    {
        // Each row sets the machine's zone through TZ and, optionally, the company's zone;
        // expected names the zone whose offset the stamp must carry.
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("company"); // empty: the default
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC machine, default zone") << "UTC" << QString() << "Europe/Madrid";
        QTest::newRow("Canary machine, default zone") << "Atlantic/Canary" << QString() << "Europe/Madrid";
        QTest::newRow("UTC machine, Canary company") << "UTC"
                                                     << "Atlantic/Canary"
                                                     << "Atlantic/Canary";
        QTest::newRow("Canary machine, Canary company") << "Atlantic/Canary"
                                                        << "Atlantic/Canary"
                                                        << "Atlantic/Canary";
        // A zone name the time-zone database does not know makes the program fall back to
        // Europe/Madrid.
        QTest::newRow("unknown zone falls back") << "UTC"
                                                 << "Mars/Olympus"
                                                 << "Europe/Madrid";
    }

    void generationTimeHasTheCompanyOffset()
    {
        QFETCH(QString, machine);
        QFETCH(QString, company);
        QFETCH(QString, expected);
        TestDb db(TestDb::WithRegistrationRecords);
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        // When company is empty the column keeps whatever value the test database has, which is
        // the default case.
        if (!company.isEmpty())
            fb::execute(c, QStringLiteral("UPDATE EMPRESA SET VF_ZONA_HORARIA = ?"), {company});
        const int before = count(c, "SELECT COUNT(*) FROM VENTAS WHERE TIPO = 'FV'");
        c.close();

        // TZ is set only in the child's environment, so only the command-line run sees this
        // machine zone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), machine);
        // The window is widened by one second on each side because the stamp has whole-second
        // resolution.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        // A target of before + 1 makes exactly one new invoice, and so one new record.
        const CliRun grown = runCli({"grow-invoices", db.path(), QString::number(before + 1)}, env);
        QVERIFY2(grown.exitCode == 0, qPrintable(grown.output));
        const QDateTime finished = QDateTime::currentDateTimeUtc().addSecs(1);

        c.open(db.params());
        // The highest ID is the record just created by the grow run.
        fb::Statement st(c, QStringLiteral("SELECT FIRST 1 FECHA_HORA, XML FROM VF_REGISTRO ORDER BY ID DESC"));
        st.execute();
        QVERIFY(st.fetch());
        const QString stamp = st.value(0).toString();
        // The XML must hold the same stamp as the FECHA_HORA column; the trailing "<" makes sure
        // the stamp ends exactly where the element closes.
        QVERIFY(st.value(1).toString().contains(QStringLiteral("<sf:FechaHoraHusoGenRegistro>") + stamp + "<"));
        st.close();
        // The stamp has whole seconds and an explicit ±hh:mm offset, with no fraction and no Z.
        static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"));
        QVERIFY2(form.match(stamp).hasMatch(), qPrintable(stamp));
        const QDateTime moment = QDateTime::fromString(stamp, Qt::ISODate);
        QVERIFY2(moment >= started && moment <= finished, qPrintable(stamp));
        // The offset is compared with the expected zone's offset at that same moment, so the test
        // holds in both winter and summer; Madrid in July gives 7200 seconds.
        QCOMPARE(moment.offsetFromUtc(), QTimeZone(expected.toLatin1()).offsetFromUtc(moment));
    }

    // The offset of each zone in winter and in summer, as the agency reads it.
    void stampOfAMoment()
    {
        // Noon UTC on a winter date and on a summer date.
        const QDateTime winter(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);
        const QDateTime summer(QDate(2025, 7, 15), QTime(12, 0), Qt::UTC);
        const QTimeZone madrid("Europe/Madrid"), canary("Atlantic/Canary");
        // 12:00 UTC is 13:00 in Madrid at +01:00 in January and 14:00 at +02:00 in July; in the
        // Canaries it is 12:00 at +00:00 and 13:00 at +01:00.
        QCOMPARE(verifactu::fechaHoraHuso(winter, madrid), QStringLiteral("2025-01-15T13:00:00+01:00"));
        QCOMPARE(verifactu::fechaHoraHuso(summer, madrid), QStringLiteral("2025-07-15T14:00:00+02:00"));
        QCOMPARE(verifactu::fechaHoraHuso(winter, canary), QStringLiteral("2025-01-15T12:00:00+00:00"));
        QCOMPARE(verifactu::fechaHoraHuso(summer, canary), QStringLiteral("2025-07-15T13:00:00+01:00"));
    }
};

QTEST_MAIN(TstVerifactuDemo)
#include "tst_verifactu_demo.moc"
