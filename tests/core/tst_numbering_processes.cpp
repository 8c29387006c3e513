// Invoice numbers drawn by several workstations at once, each a separate program run connected
// to a private server over 127.0.0.1 and saving through the data module as the invoice window
// does: no number is lost or repeated, also when some saves fail after drawing theirs or a
// workstation dies in the middle of a save.
//
// The workstations are this executable started again with QUORVEL_NUMBERING_WORKER set; main()
// sends such a run to the worker before the test runner sees it.
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <unistd.h>

using namespace quorvel;

namespace {

// What the test hands a workstation, through its environment (the password stays off the
// command line, where any user of the machine could read it).
const char *const kRole = "QUORVEL_NUMBERING_WORKER"; // "save" or "die"
const char *const kHost = "QUORVEL_WORKER_HOST";
const char *const kDatabase = "QUORVEL_WORKER_DATABASE";
const char *const kPassword = "QUORVEL_WORKER_PASSWORD";
const char *const kFolder = "QUORVEL_WORKER_FOLDER"; // ready and go files
const char *const kStation = "QUORVEL_WORKER_STATION";
const char *const kCount = "QUORVEL_WORKER_COUNT";
const char *const kFailEvery = "QUORVEL_WORKER_FAIL_EVERY"; // every n-th save fails once first
const char *const kTakenLineId = "QUORVEL_WORKER_TAKEN_LINE";

constexpr long kUniqueViolation = 335544665; // isc_unique_key_violation
constexpr int kStartTimeoutMs = 60000;

QString signalFile(const QString &folder, const char *what, int station)
{
    return folder + QStringLiteral("/%1-%2").arg(QLatin1String(what)).arg(station);
}

void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.close();
}

bool waitForFile(const QString &path)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path)) {
        if (waited.elapsed() > kStartTimeoutMs)
            return false;
        QThread::usleep(500);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The workstation side.

class WorkerFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

void require(bool condition, const QString &what)
{
    if (!condition)
        throw WorkerFailure(what.toStdString());
}

QString env(const char *name) { return qEnvironmentVariable(name); }

// Tells the test this workstation is connected, then waits for the signal every workstation
// starts on.
void readyAndWait(const QString &folder, int station)
{
    touch(signalFile(folder, "ready", station));
    require(waitForFile(signalFile(folder, "go", station)), QStringLiteral("no start signal"));
}

void addLine(const QString &description, double units, double price)
{
    Dataset &lines = TDatos::instance()->ZLin;
    lines.append();
    lines.field(QStringLiteral("DESCRIPCION")).setValue(description);
    lines.field(QStringLiteral("UNIDADES")).setValue(units);
    lines.field(QStringLiteral("PVP")).setValue(price);
    lines.post();
}

// A new invoice of series A with two lines and its totals, as the invoice window leaves it
// before the user saves.
void newInvoice(int station, int n)
{
    nuevaFac();
    TDatos::instance()->ZCab.field(QStringLiteral("NOMBRE")).setValue(
        QStringLiteral("Puesto %1, factura %2").arg(station).arg(n));
    addLine(QStringLiteral("Servicio"), 1 + n % 3, 12.5);
    addLine(QStringLiteral("Material"), 2, 3.1);
    calculo();
}

// A save whose last line takes a key another line already has: the engine refuses the line
// after the number has been drawn and the header written. The number must come back, the work
// stay in the cache, and the save with the key put right must then go through.
void failThenSave(const QVariant &takenLineId, const MessageLog &messages)
{
    TDatos &d = *TDatos::instance();
    Dataset &lines = d.ZLin;
    lines.last();
    const QVariant ownId = lines.field(QStringLiteral("ID")).value();
    lines.edit();
    lines.field(QStringLiteral("ID")).setValue(takenLineId);
    lines.post();
    const qsizetype before = messages.said.size();
    try {
        grabaFactura();
        require(false, QStringLiteral("a line with a taken key was saved"));
    } catch (const fb::DbError &e) {
        require(e.hasCode(kUniqueViolation), QStringLiteral("unexpected failure: %1").arg(e.message()));
    }
    require(messages.said.size() == before + 1, QStringLiteral("the failed save was not reported"));
    require(d.ZCab.field(QStringLiteral("NUMERO")).asInteger() == 0,
            QStringLiteral("the failed save kept number %1").arg(d.ZCab.field(QStringLiteral("NUMERO")).asInteger()));
    require(d.ZCab.updatesPending() && lines.updatesPending(), QStringLiteral("the failed save lost the invoice"));
    lines.edit();
    lines.field(QStringLiteral("ID")).setValue(ownId);
    lines.post();
}

int saveInvoices(int station)
{
    const int count = env(kCount).toInt();
    const int failEvery = env(kFailEvery).toInt();
    const QVariant takenLineId = env(kTakenLineId).toInt();
    const MessageLog messages;
    TDatos d(TDatos::Location{env(kHost), env(kDatabase), env(kPassword)});
    require(d.crea(), QStringLiteral("cannot open the data module: %1").arg(d.lastError()));
    installCommercialHooks();
    readyAndWait(env(kFolder), station);

    QStringList numbers;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        newInvoice(station, i);
        if (failEvery > 0 && i % failEvery == failEvery - 1) {
            failThenSave(takenLineId, messages);
            ++failed;
        }
        grabaFactura();
        require(!d.ZCab.updatesPending() && !d.ZLin.updatesPending(), QStringLiteral("the save left changes behind"));
        numbers.append(QString::number(d.ZCab.field(QStringLiteral("NUMERO")).asInteger()));
    }
    require(messages.said.size() == failed,
            QStringLiteral("%1 messages for %2 failed saves").arg(messages.said.size()).arg(failed));
    std::printf("failed %d\nnumbers %s\n", failed, qPrintable(numbers.join(QLatin1Char(' '))));
    std::fflush(stdout);
    return 0;
}

// A workstation that dies in the middle of a save, after drawing its number: the server must
// give the number back when the connection goes.
int dieWhileSaving(int station)
{
    fb::ConnectionParams params;
    params.host = env(kHost);
    params.database = env(kDatabase);
    params.password = env(kPassword);
    fb::Connection c;
    c.open(params);
    readyAndWait(env(kFolder), station);
    c.startTransaction();
    const int drawn = drawNumber(c, QStringLiteral("FV"), QStringLiteral("A"));
    std::printf("drawn %d\n", drawn);
    std::fflush(stdout);
    touch(signalFile(env(kFolder), "holding", station));
    // The others are let go now and wait on the counter; give them time to queue up behind it.
    QThread::msleep(300);
    _exit(0);
}

int runWorker(const QString &role)
{
    QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
    const int station = env(kStation).toInt();
    try {
        if (role == QLatin1String("save"))
            return saveInvoices(station);
        if (role == QLatin1String("die"))
            return dieWhileSaving(station);
        std::fprintf(stderr, "unknown worker role %s\n", qPrintable(role));
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "station %d: %s\n", station, qPrintable(e.message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station %d: %s\n", station, e.what());
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The test side.

struct Station
{
    QString role = QStringLiteral("save");
    int count = 0;
    int failEvery = 0;
};

struct Outcome
{
    int exitCode = -1;
    QByteArray output;
};

} // namespace

class TstNumberingProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_server = std::make_unique<FbServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        m_connection = std::make_unique<fb::Connection>();
        m_connection->open(m_server->params(m_db->path()));
        // Series A starts empty, so the numbers stored afterwards are exactly the ones drawn here.
        fb::execute(*m_connection, QStringLiteral("DELETE FROM LIN_VEN WHERE ORIGEN IN "
                                                  "(SELECT ID FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A')"));
        fb::execute(*m_connection, QStringLiteral("DELETE FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'"));
        fb::execute(*m_connection, QStringLiteral("UPDATE EMPRESA SET FACTURA_A = 0"));
        m_takenLineId = stored(QStringLiteral("SELECT MIN(ID) FROM LIN_VEN")).toInt();
        QVERIFY(m_takenLineId > 0);
    }

    void cleanup()
    {
        m_connection.reset();
        m_server.reset();
        m_db.reset();
    }

    // Four workstations save 250 invoices each at the same time; one of them has every fifth
    // save fail after its number was drawn and then saves it again.
    void fourStationsNoGapNoRepeat()
    {
        const int perStation = 250;
        const QList<Station> stations{{QStringLiteral("save"), perStation, 0},
                                      {QStringLiteral("save"), perStation, 5},
                                      {QStringLiteral("save"), perStation, 0},
                                      {QStringLiteral("save"), perStation, 0}};
        const QList<Outcome> outcomes = run(stations);
        QCOMPARE(outcomes.size(), stations.size());

        QList<int> reported;
        QMap<int, int> stationOf;
        int failed = 0;
        for (int i = 0; i < outcomes.size(); ++i) {
            QCOMPARE(outcomes[i].exitCode, 0);
            const QList<int> numbers = numbersIn(outcomes[i].output, "numbers");
            QCOMPARE(numbers.size(), perStation);
            reported += numbers;
            for (int n : numbers)
                stationOf.insert(n, i);
            failed += numbersIn(outcomes[i].output, "failed").value(0, -1);
        }
        QCOMPARE(failed, perStation / 5);
        // The stations really saved at the same time: the series changes hands many times.
        int turns = 0;
        for (auto it = stationOf.cbegin(); std::next(it) != stationOf.cend(); ++it)
            turns += it.value() != std::next(it).value() ? 1 : 0;
        QVERIFY2(turns >= 4 * int(stations.size()), qPrintable(QStringLiteral("only %1 turns").arg(turns)));

        const int total = perStation * int(stations.size());
        std::sort(reported.begin(), reported.end());
        QList<int> expected(total);
        std::iota(expected.begin(), expected.end(), 1);
        QCOMPARE(reported, expected);
        checkStoredSeries(total);
    }

    // A workstation that dies after drawing, while others wait for the counter: its number goes
    // to the next save and the series has no hole.
    void deadStationGivesNumberBack()
    {
        const QList<Outcome> outcomes =
            run({{QStringLiteral("die"), 0, 0}, {QStringLiteral("save"), 3, 0}}, true);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(numbersIn(outcomes[0].output, "drawn"), QList<int>{1});
        QCOMPARE(outcomes[1].exitCode, 0);
        QCOMPARE(numbersIn(outcomes[1].output, "numbers"), (QList<int>{1, 2, 3}));
        checkStoredSeries(3);
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<FbServer> m_server;
    std::unique_ptr<fb::Connection> m_connection;
    int m_takenLineId = 0;

    QVariant stored(const QString &sql) { return fb::queryValue(*m_connection, sql); }

    // Starts one process per station, lets them all go at once when every one is connected (or,
    // with firstHolds, the first alone until it holds the counter) and waits for them to end.
    QList<Outcome> run(const QList<Station> &stations, bool firstHolds = false)
    {
        QTemporaryDir folder;
        if (!folder.isValid())
            return {};
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < stations.size(); ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            const fb::ConnectionParams params = m_server->params(m_db->path());
            e.insert(QString::fromLatin1(kRole), stations[i].role);
            e.insert(QString::fromLatin1(kHost), params.host);
            e.insert(QString::fromLatin1(kDatabase), params.database);
            e.insert(QString::fromLatin1(kPassword), params.password);
            e.insert(QString::fromLatin1(kFolder), folder.path());
            e.insert(QString::fromLatin1(kStation), QString::number(i));
            e.insert(QString::fromLatin1(kCount), QString::number(stations[i].count));
            e.insert(QString::fromLatin1(kFailEvery), QString::number(stations[i].failEvery));
            e.insert(QString::fromLatin1(kTakenLineId), QString::number(m_takenLineId));
            p->setProcessEnvironment(e);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {});
            processes.push_back(std::move(p));
        }
        bool ready = true;
        for (int i = 0; i < stations.size(); ++i)
            ready = ready && waitForFile(signalFile(folder.path(), "ready", i));
        if (ready) {
            int i = 0;
            if (firstHolds) {
                touch(signalFile(folder.path(), "go", i++));
                waitForFile(signalFile(folder.path(), "holding", 0));
            }
            for (; i < stations.size(); ++i)
                touch(signalFile(folder.path(), "go", i));
        }
        QList<Outcome> outcomes;
        for (auto &p : processes) {
            if (!p->waitForFinished(120000))
                p->kill();
            p->waitForFinished(5000);
            Outcome o;
            o.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
            o.output = p->readAllStandardOutput();
            outcomes.append(o);
        }
        return outcomes;
    }

    // The numbers after a tag at the start of a line of a station's output ("numbers 4 5 9").
    static QList<int> numbersIn(const QByteArray &output, const char *tag)
    {
        const QByteArray prefix = QByteArray(tag) + ' ';
        for (const QByteArray &line : output.split('\n')) {
            if (!line.startsWith(prefix))
                continue;
            QList<int> out;
            for (const QByteArray &n : line.mid(prefix.size()).split(' '))
                if (!n.isEmpty())
                    out.append(n.toInt());
            return out;
        }
        return {};
    }

    // Series A as stored: numbers 1..total once each, references that match them, both lines of
    // every invoice, and the counter on the last number.
    void checkStoredSeries(int total)
    {
        const QString series = QStringLiteral(" FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'");
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*)") + series).toInt(), total);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(DISTINCT NUMERO)") + series).toInt(), total);
        QCOMPARE(stored(QStringLiteral("SELECT MIN(NUMERO)") + series).toInt(), 1);
        QCOMPARE(stored(QStringLiteral("SELECT MAX(NUMERO)") + series).toInt(), total);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*)") + series +
                        QStringLiteral(" AND NUMDOCU IS DISTINCT FROM 'A-' || LPAD(NUMERO, 5, '0')"))
                     .toInt(),
                 0);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN IN (SELECT ID") + series +
                        QStringLiteral(")"))
                     .toInt(),
                 2 * total);
        QCOMPARE(stored(QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), total);
    }
};

int main(int argc, char **argv)
{
    const QString role = qEnvironmentVariable(kRole);
    QCoreApplication app(argc, argv);
    if (!role.isEmpty())
        return runWorker(role);
    TstNumberingProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numbering_processes.moc"
