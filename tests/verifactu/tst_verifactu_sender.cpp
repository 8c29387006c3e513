// The sender against a stand-in for the agency's service (tests/verifactu/vf_agency.py): a real
// HTTPS server on 127.0.0.1 with its own test CA that demands the client certificate, checks every
// message against the schema and answers as the agency does. Nothing else is ever contacted.
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuSender.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::verifactu;

namespace {

const QString kScript = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/verifactu/vf_agency.py");
const QString kSchema = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/verifactu/schemas/verifactu-SuministroLR.xsd");
const QString kPassword = QStringLiteral("clave de prueba");

const SistemaInformatico &testSystem()
{
    static const SistemaInformatico s{QStringLiteral("Quorvel"), QStringLiteral("B12345674"), QStringLiteral("Quorvel"),
                                      QStringLiteral("QV"),      QStringLiteral("0.1.0"),     QStringLiteral("1")};
    return s;
}

} // namespace

class TstVerifactuSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        QVERIFY(m_dir.isValid());
        QProcess certs;
        certs.start(QStringLiteral("python3"), {kScript, QStringLiteral("certs"), m_dir.path(), kPassword});
        QVERIFY(certs.waitForFinished(60000));
        QCOMPARE(certs.exitCode(), 0);
        setSistemaParaPruebas(&testSystem());
    }

    void init()
    {
        for (const char *f : {"received", "registered", "invalid", "port"})
            QFile::remove(m_dir.filePath(QString::fromLatin1(f)));
        setMode("accept");
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_db->freeDocumentNumbers();
        fb::execute(m_db->connection(), QStringLiteral("UPDATE EMPRESA SET VERIFACTU = 1"));
        QVERIFY(startServer());
    }

    void cleanup()
    {
        stopServer();
        m_db.reset();
    }

    void cleanupTestCase() { setSistemaParaPruebas(nullptr); }

    // Nothing is contacted until an endpoint and a certificate are set, nor with a password
    // file others can read.
    void notConfiguredContactsNothing()
    {
        addRecords(2);
        VerifactuSettings s;
        QCOMPARE(enviaPendientes(c(), s).kind, ResultadoEnvio::NoConfigurado);
        s = settings();
        s.certificado.clear();
        QCOMPARE(enviaPendientes(c(), s).kind, ResultadoEnvio::NoConfigurado);

        const QString ini = m_dir.filePath(QStringLiteral("verifactu.ini"));
        QVERIFY(settings().save(ini));
        QCOMPARE(QFile::permissions(ini) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(VerifactuSettings::load(ini).clave, kPassword);
        QVERIFY(VerifactuSettings::load(ini).canSend());
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        const VerifactuSettings exposed = VerifactuSettings::load(ini);
        QVERIFY(exposed.clave.isEmpty());
        QCOMPARE(enviaPendientes(c(), exposed).kind, ResultadoEnvio::NoConfigurado);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("received"))));
        QCOMPARE(pending(), 2);
    }

    // The agency's answers land on each record: accepted, accepted with errors, rejected with
    // its code and reason; an accepted record is never sent again.
    void answersAreStored()
    {
        addRecords(3);
        ResultadoEnvio r = enviaPendientes(c(), settings());
        QCOMPARE(r.kind, ResultadoEnvio::Enviado);
        QCOMPARE(r.aceptados, 3);
        QCOMPARE(
            stored("SELECT COUNT(*) FROM VF_REGISTRO WHERE ESTADO = 'CORRECTO' AND CSV STARTING WITH 'CSV'").toInt(),
            3);
        QCOMPARE(enviaPendientes(c(), settings()).kind, ResultadoEnvio::NadaPendiente);

        setMode("errors");
        addRecords(1);
        r = enviaPendientes(c(), settings());
        QCOMPARE(r.conErrores, 1);
        QCOMPARE(stored("SELECT ESTADO FROM VF_REGISTRO WHERE ID = 4").toString(), QStringLiteral("ACEPTADO_ERRORES"));
        QCOMPARE(stored("SELECT CODIGO_ERROR FROM VF_REGISTRO WHERE ID = 4").toInt(), 2000);

        setMode("reject");
        const int rejected = addRecords(1).last();
        r = enviaPendientes(c(), settings());
        QCOMPARE(r.rechazados, 1);
        QCOMPARE(stored("SELECT CODIGO_ERROR FROM VF_REGISTRO WHERE ID = 5").toInt(), 1105);
        QVERIFY(
            stored("SELECT DESCRIPCION_ERROR FROM VF_REGISTRO WHERE ID = 5").toString().contains(QLatin1String("NIF")));
        QCOMPARE(estadoFactura(c(), rejected), EstadoRegistro::Rechazada);
        QVERIFY(!facturaFija(c(), rejected));

        QCOMPARE(receivedCount(), 5); // each record posted once
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("invalid"))));
        QCOMPARE(stored("SELECT COUNT(*) FROM VF_ENVIO WHERE RESULTADO = 'RESPUESTA'").toInt(), 3);
        QVERIFY(verificaCadena(c()).ok());
    }

    // The wait the agency asks for is honoured: nothing is posted before it ends.
    void waitIsHonoured()
    {
        setMode("wait 60");
        addRecords(1);
        QCOMPARE(enviaPendientes(c(), settings()).kind, ResultadoEnvio::Enviado);
        addRecords(1);
        const ResultadoEnvio r = enviaPendientes(c(), settings());
        QCOMPARE(r.kind, ResultadoEnvio::Esperando);
        QVERIFY(r.esperaSegundos > 50 && r.esperaSegundos <= 60);
        QCOMPARE(receivedCount(), 1);
        QCOMPARE(pending(), 1);
    }

    // No answer (the service took the records but the reply never came) and a service that is
    // down: the records stay pending and are sent again; the agency registers each record once
    // and every one ends accepted.
    void offlineAndSilentLoseNothing()
    {
        addRecords(4);
        setMode("silent 6");
        VerifactuSettings s = settings();
        s.timeoutSeconds = 2;
        ResultadoEnvio r = enviaPendientes(c(), s);
        QCOMPARE(r.kind, ResultadoEnvio::SinRespuesta);
        QCOMPARE(pending(), 4);
        QCOMPARE(stored("SELECT MIN(INTENTOS) FROM VF_REGISTRO").toInt(), 1);

        stopServer();
        addRecords(2);
        r = enviaPendientes(c(), s);
        QCOMPARE(r.kind, ResultadoEnvio::SinRespuesta);
        QCOMPARE(pending(), 6);

        setMode("accept");
        QVERIFY(startServer());
        r = enviaPendientes(c(), settings());
        QCOMPARE(r.kind, ResultadoEnvio::Enviado);
        QCOMPARE(r.aceptados, 6); // four as duplicates of the unanswered sending
        QCOMPARE(pending(), 0);
        QCOMPARE(stored("SELECT COUNT(*) FROM VF_REGISTRO WHERE ESTADO = 'CORRECTO'").toInt(), 6);
        QFile reg(m_dir.filePath(QStringLiteral("registered")));
        QVERIFY(reg.open(QIODevice::ReadOnly));
        const QList<QByteArray> keys = reg.readAll().trimmed().split('\n');
        QCOMPARE(keys.size(), 6);
        QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), 6);
        QCOMPARE(stored("SELECT COUNT(*) FROM VF_ENVIO WHERE RESULTADO = 'SIN_RESPUESTA'").toInt(), 2);
    }

    // A server whose certificate is not from the trusted CA is not talked to.
    void untrustedServerRefused()
    {
        addRecords(1);
        VerifactuSettings s = settings();
        s.ca.clear(); // the system's CAs do not know the test CA
        QCOMPARE(enviaPendientes(c(), s).kind, ResultadoEnvio::SinRespuesta);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("received"))));
        QCOMPARE(pending(), 1);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;
    QProcess m_server;
    quint16 m_port = 0;

    fb::Connection &c() { return m_db->connection(); }
    QVariant stored(const char *sql) { return fb::queryValue(c(), QString::fromLatin1(sql)); }
    int pending() { return stored("SELECT COUNT(*) FROM VF_REGISTRO WHERE ESTADO = 'PENDIENTE'").toInt(); }

    void setMode(const char *mode)
    {
        QFile f(m_dir.filePath(QStringLiteral("mode")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(mode);
    }

    int receivedCount()
    {
        QFile f(m_dir.filePath(QStringLiteral("received")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    VerifactuSettings settings() const
    {
        VerifactuSettings s;
        s.endpoint =
            QStringLiteral("https://127.0.0.1:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP").arg(m_port);
        s.certificado = m_dir.filePath(QStringLiteral("client.p12"));
        s.clave = kPassword;
        s.ca = m_dir.filePath(QStringLiteral("ca.pem"));
        s.timeoutSeconds = 20;
        // The build names no producer: the tests' distributor is given as a distributor would.
        s.productor = QStringLiteral("Distribuciones de Prueba SL");
        s.nifProductor = QStringLiteral("A58818501");
        return s;
    }

    // Stored invoices of series A, each registered as a save would; their ids.
    QList<int> addRecords(int count)
    {
        QList<int> ids;
        fb::TransactionScope scope(c());
        for (int i = 0; i < count; ++i) {
            const int id = fb::queryValue(c(), QStringLiteral("SELECT AVALUE FROM NEW_ID('VENTAS')")).toInt();
            const int n =
                fb::queryValue(c(), QStringLiteral("UPDATE EMPRESA SET FACTURA_A = COALESCE(FACTURA_A, 0) + 1 "
                                                   "RETURNING FACTURA_A"))
                    .toInt();
            fb::execute(
                c(),
                QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, NOMBRE, CIF, BASED1, "
                               "IVA1, IMPIVA1, TOTAL) VALUES (?, 'FV', 'A', ?, ?, CURRENT_DATE, 'Cliente', "
                               "'B12345674', 100, 21, 21, 121)"),
                {id, n, QStringLiteral("A-%1").arg(n, 5, 10, QLatin1Char('0'))});
            registraFactura(c(), id);
            ids.append(id);
        }
        scope.commit();
        return ids;
    }

    bool startServer()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("port")));
        m_server.setProcessChannelMode(QProcess::ForwardedChannels);
        m_server.start(QStringLiteral("python3"), {kScript, QStringLiteral("serve"), m_dir.path(), kSchema});
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(m_dir.filePath(QStringLiteral("port")))) {
            if (t.elapsed() > 20000 || m_server.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        QFile f(m_dir.filePath(QStringLiteral("port")));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        m_port = quint16(f.readAll().trimmed().toUInt());
        return m_port != 0;
    }

    void stopServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(TstVerifactuSender)
#include "tst_verifactu_sender.moc"
