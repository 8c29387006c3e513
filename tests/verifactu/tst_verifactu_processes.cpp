// Four workstations, each a separate run of this program connected to a private server over
// 127.0.0.1, save invoices at the same time: every invoice gets one record, the records form one
// chain (each link the fingerprint of the record before), the numbers have no gap, and saves that
// fail after their number and record were made leave neither behind.
//
// The workstations are this executable started again with QUORVEL_VF_WORKER set.
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Totals.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace quorvel;

namespace {

// When the role variable is set, main runs this process as a workstation; the other variables
// carry the connection, the signal folder, the station number, the invoice count and the failure
// period.
const char *const kRole = "QUORVEL_VF_WORKER";
const char *const kHost = "QUORVEL_VF_HOST";
const char *const kDatabase = "QUORVEL_VF_DATABASE";
const char *const kPassword = "QUORVEL_VF_PASSWORD";
const char *const kFolder = "QUORVEL_VF_FOLDER";
const char *const kStation = "QUORVEL_VF_STATION";
const char *const kCount = "QUORVEL_VF_COUNT";
const char *const kFailEvery = "QUORVEL_VF_FAIL_EVERY";

// For example, station 2 gets the files <folder>/ready-2 and <folder>/go-2.
QString signalFile(const QString &folder, const char *what, int station)
{
    return folder + QStringLiteral("/%1-%2").arg(QLatin1String(what)).arg(station);
}

// Checks for the file every millisecond and gives up with false after 60 seconds.
bool waitForFile(const QString &path)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path)) {
        if (waited.elapsed() > 60000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// An empty file is the whole signal; if it cannot be created nothing is reported, and the waiting
// side times out.
void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.close();
}

QString env(const char *name) { return qEnvironmentVariable(name); }

// Appends one line to the shared line dataset of the TDatos instance, with VAT fixed at 21.
void addLine(double units, double price)
{
    Dataset &lines = TDatos::instance()->ZLin;
    lines.append();
    lines.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Servicio"));
    lines.field(QStringLiteral("UNIDADES")).setValue(units);
    lines.field(QStringLiteral("PVP")).setValue(price);
    lines.field(QStringLiteral("IVA")).setValue(21.0);
    lines.post();
}

// Saves its invoices; every n-th is named so that the test's trigger refuses its record, after
// the number and the record were made, then renamed and saved again.
int worker(int station)
{
    const MessageLog messages;
    // Connects straight to the private server with the location the parent passed in.
    TDatos d(TDatos::Location{env(kHost), env(kDatabase), env(kPassword)});
    if (!d.crea()) {
        std::fprintf(stderr, "station %d: %s\n", station, qPrintable(d.lastError()));
        return 1;
    }
    installCommercialHooks();
    verifactu::installVerifactuHooks();
    // Declared static so the pointer handed to setSistemaParaPruebas stays valid for the whole
    // process; the last field is station + 1, so each station registers under a different number.
    static const verifactu::SistemaInformatico system{QStringLiteral("Quorvel"), QStringLiteral("B12345674"),
                                                      QStringLiteral("Quorvel"), QStringLiteral("QV"),
                                                      QStringLiteral("0.1.0"),   QString::number(station + 1)};
    verifactu::setSistemaParaPruebas(&system);
    // Announces it is ready, then blocks until told to go, so all four stations start saving
    // together.
    touch(signalFile(env(kFolder), "ready", station));
    if (!waitForFile(signalFile(env(kFolder), "go", station)))
        return 1;
    const int count = env(kCount).toInt();
    const int failEvery = env(kFailEvery).toInt();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        nuevaFac();
        Dataset &h = d.ZCab;
        // With failEvery 4 the invoices at i = 3, 7, …, 59 fail, which is 15 of 60; a failEvery of
        // 0 turns failures off.
        const bool fail = failEvery > 0 && i % failEvery == failEvery - 1;
        h.field(QStringLiteral("NOMBRE"))
            .setValue(fail ? QStringLiteral("FALLA") : QStringLiteral("Puesto %1").arg(station));
        h.field(QStringLiteral("CIF")).setValue(QStringLiteral("B12345674"));
        // Units cycle through 1, 2 and 3, and the price differs per station, so the invoices are
        // not identical.
        addLine(1 + i % 3, 10.5 + station);
        calculo();
        if (fail) {
            // The test's trigger must make grabaFactura throw fb::DbError; if it returns, the
            // refused record was stored.
            try {
                grabaFactura();
                std::fprintf(stderr, "station %d: a refused record was saved\n", station);
                return 1;
            } catch (const fb::DbError &) {
            }
            // After the failure the header must have its number back at 0 and still hold unsaved
            // changes, meaning the invoice is kept for another try.
            if (h.field(QStringLiteral("NUMERO")).asInteger() != 0 || !h.updatesPending()) {
                std::fprintf(stderr, "station %d: the failed save kept its number or lost the invoice\n", station);
                return 1;
            }
            ++failed;
            // Renaming takes the invoice out of the trigger's reach, so the save below goes
            // through.
            h.edit();
            h.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Puesto %1").arg(station));
            h.post();
        }
        grabaFactura();
    }
    // The parent reads this line to add up the failures.
    std::printf("failed %d\n", failed);
    // Flushing ensures the line reaches the pipe before the process exits.
    std::fflush(stdout);
    return 0;
}

} // namespace

class TstVerifactuProcesses : public QObject
{
    Q_OBJECT

private slots:
    void fourStationsOneChain()
    {
        TestDb db;
        QVERIFY(db.isValid());
        db.freeDocumentNumbers();
        db.connection().close(); // the server opens the file from now on
        FbServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        fb::Connection c;
        c.open(server.params(db.path()));
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET FACTURA_A = 0, VERIFACTU = 1"));
        // The exception and the after-insert trigger refuse any record whose invoice is named
        // FALLA, so the save fails only after its number and record were made.
        fb::execute(c, QStringLiteral("CREATE EXCEPTION E_PRUEBA 'falla'"));
        c.executeImmediate(
            QStringLiteral("CREATE TRIGGER T_PRUEBA FOR VF_REGISTRO AFTER INSERT AS BEGIN "
                           "IF (EXISTS (SELECT 1 FROM VENTAS WHERE ID = NEW.VENTA AND NOMBRE = 'FALLA')) "
                           "THEN EXCEPTION E_PRUEBA; END"));

        const int perStation = 60;
        // Stations 0 and 2 never fail, station 1 fails on every 4th invoice and station 3 on every
        // 7th.
        const QList<int> failEvery{0, 4, 0, 7};
        QTemporaryDir folder;
        std::vector<std::unique_ptr<QProcess>> processes;
        const fb::ConnectionParams params = server.params(db.path());
        for (int i = 0; i < 4; ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QString::fromLatin1(kRole), QStringLiteral("save"));
            e.insert(QString::fromLatin1(kHost), params.host);
            e.insert(QString::fromLatin1(kDatabase), params.database);
            e.insert(QString::fromLatin1(kPassword), params.password);
            e.insert(QString::fromLatin1(kFolder), folder.path());
            e.insert(QString::fromLatin1(kStation), QString::number(i));
            e.insert(QString::fromLatin1(kCount), QString::number(perStation));
            e.insert(QString::fromLatin1(kFailEvery), QString::number(failEvery[i]));
            p->setProcessEnvironment(e);
            // Workers' stderr goes straight to the test log, while stdout stays captured for the
            // count of failures.
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same executable again; main sees the role variable and runs worker
            // instead of the tests.
            p->start(QCoreApplication::applicationFilePath(), {});
            processes.push_back(std::move(p));
        }
        // Every station must be ready before any gets its go, so the saves really overlap.
        for (int i = 0; i < 4; ++i)
            QVERIFY(waitForFile(signalFile(folder.path(), "ready", i)));
        for (int i = 0; i < 4; ++i)
            touch(signalFile(folder.path(), "go", i));
        int failed = 0;
        for (auto &p : processes) {
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitCode(), 0);
            const QByteArray output = p->readAllStandardOutput();
            // Reads the integer after "failed " in the worker's output.
            failed += output.mid(output.indexOf("failed ") + 7).trimmed().toInt();
        }
        // 60 / 4 + 60 / 7 = 15 + 8 = 23 failed saves in all.
        QCOMPARE(failed, perStation / 4 + perStation / 7);

        const int total = 4 * perStation;
        const auto stored = [&c](const QString &sql) { return fb::queryValue(c, sql); };
        const QString series = QStringLiteral(" FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A' AND NUMERO < 1000000");
        // 240 distinct numbers running from 1 to 240 mean no gap and no duplicate, even though 23
        // saves failed after taking a number.
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(DISTINCT NUMERO)") + series).toInt(), total);
        QCOMPARE(stored(QStringLiteral("SELECT MIN(NUMERO)") + series).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("SELECT MAX(NUMERO)") + series).toInt(), total);
        // Exactly one record per invoice, and none left behind by the failed saves.
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO")).toInt(), total);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(DISTINCT VENTA) FROM VF_REGISTRO")).toInt(), total);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE NOMBRE = 'FALLA'")).toInt(), 0);
        // Each link is the fingerprint of the record before it, and the chain follows the
        // numbers: the number lock and the chain lock are taken in the same order.
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO R JOIN VF_REGISTRO P ON P.ID = R.ID - 1 "
                                       "WHERE R.HUELLA_ANTERIOR IS DISTINCT FROM P.HUELLA"))
                     .toInt(),
                 0);
        // The record IDs follow the invoice numbers one for one.
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO R JOIN VENTAS V ON V.ID = R.VENTA "
                                       "WHERE V.NUMERO <> R.ID"))
                     .toInt(),
                 0);
        // The program's own chain check must also pass and count all 240 records.
        const verifactu::Verificacion v = verifactu::verificaCadena(c);
        QVERIFY2(v.ok(), qPrintable(v.motivo));
        QCOMPARE(v.registros, total);
    }
};

// The role is read before the application object is created; a worker runs from the resources
// folder and turns any escaping exception into exit code 1, and any other run executes the test
// class.
int main(int argc, char **argv)
{
    const QString role = qEnvironmentVariable(kRole);
    QCoreApplication app(argc, argv);
    if (!role.isEmpty()) {
        // QUORVEL_SOURCE_DIR is a string macro joined at compile time with "/resources".
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        try {
            return worker(env(kStation).toInt());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "worker: %s\n", e.what());
            return 1;
        }
    }
    TstVerifactuProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_verifactu_processes.moc"
