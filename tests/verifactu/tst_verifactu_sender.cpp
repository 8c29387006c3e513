// The sender against a stand-in for the agency's service (tests/verifactu/vf_agency.py): a real
// HTTPS server on 127.0.0.1 with its own test CA that demands the client certificate, checks every
// message against the schema and answers as the agency does. Nothing else is ever contacted.
#include "data/DatasetErrors.h"
#include "data/fb/Statement.h"
#include "support/AgencyStandIn.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuBackground.h"
#include "verifactu/VerifactuSender.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::verifactu;

namespace {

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
        QVERIFY(m_agency.isValid());
        QVERIFY(m_dir.isValid());
        setSistemaParaPruebas(&testSystem());
    }

    void init()
    {
        m_agency.forget();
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
        QCOMPARE(VerifactuSettings::load(ini).clave, m_agency.clientPassword());
        QVERIFY(VerifactuSettings::load(ini).canSend());
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        const VerifactuSettings exposed = VerifactuSettings::load(ini);
        QVERIFY(exposed.clave.isEmpty());
        QCOMPARE(enviaPendientes(c(), exposed).kind, ResultadoEnvio::NoConfigurado);
        QVERIFY(!QFile::exists(m_agency.filePath("received")));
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
        QVERIFY(!QFile::exists(m_agency.filePath("invalid")));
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

    // A committed save is sent a moment later by the background sender, on a connection of its
    // own; records saved after an answer wait out the time the agency asked for, and go together.
    void saveSendsSoonAndKeepsTheAgencysWait()
    {
        const QString ini = m_dir.filePath(QStringLiteral("verifactu.ini"));
        QVERIFY(settings().save(ini));
        setMode("wait 3");
        VerifactuBackground sender(m_db->params(), ini);
        QSignalSpy done(&sender, &VerifactuBackground::finished);
        sender.start(3600, 3600, 1); // only saves trigger a sending here

        addRecords(1);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 15000);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(pending(), 0);

        addRecords(1);
        addRecords(1);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        const QList<AgencyStandIn::Message> m = messages();
        QCOMPARE(m.size(), 2);
        QCOMPARE(m[1].records, 2);
        QVERIFY2(m[1].at - m[0].at >= 3.0, qPrintable(QString::number(m[1].at - m[0].at)));
        QCOMPARE(pending(), 0);
        QCOMPARE(stored("SELECT COUNT(*) FROM VF_REGISTRO WHERE ESTADO = 'CORRECTO'").toInt(), 3);
    }

    // Records that waited through an outage, tried or not, go with the incident flag in the
    // message's header; once the service answers again, the next message goes without it.
    void lateAfterOutageCarriesIncidentFlag()
    {
        addRecords(1);
        QCOMPARE(enviaPendientes(c(), settings()).kind, ResultadoEnvio::Enviado);
        stopServer();
        addRecords(2);
        QCOMPARE(enviaPendientes(c(), settings()).kind, ResultadoEnvio::SinRespuesta);
        addRecords(1); // saved during the outage, never tried

        QVERIFY(startServer());
        ResultadoEnvio r = enviaPendientes(c(), settings());
        QCOMPARE(r.kind, ResultadoEnvio::Enviado);
        QCOMPARE(r.aceptados, 3);
        addRecords(1);
        QCOMPARE(enviaPendientes(c(), settings()).aceptados, 1);

        const QList<AgencyStandIn::Message> m = messages();
        QCOMPARE(m.size(), 3);
        QCOMPARE(m[0].incidencia, QStringLiteral("-"));
        QCOMPARE(m[1].records, 3);
        QCOMPARE(m[1].incidencia, QStringLiteral("S"));
        QCOMPARE(m[2].incidencia, QStringLiteral("-"));
        QVERIFY(!QFile::exists(m_agency.filePath("invalid")));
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
        QFile reg(m_agency.filePath("registered"));
        QVERIFY(reg.open(QIODevice::ReadOnly));
        const QList<QByteArray> keys = reg.readAll().trimmed().split('\n');
        QCOMPARE(keys.size(), 6);
        QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), 6);
        QCOMPARE(stored("SELECT COUNT(*) FROM VF_ENVIO WHERE RESULTADO = 'SIN_RESPUESTA'").toInt(), 2);
    }

    // An invoice accepted with errors is corrected: the correction record goes to the agency,
    // which takes it (it validates), and the invoice is fixed again.
    void acceptedWithErrorsIsCorrected()
    {
        setMode("errors");
        const int id = addRecords(1).first();
        QCOMPARE(enviaPendientes(c(), settings()).conErrores, 1);
        QCOMPARE(estadoFactura(c(), id), EstadoRegistro::AceptadaConErrores);
        QVERIFY(!facturaFija(c(), id));

        fb::execute(c(), QStringLiteral("UPDATE VENTAS SET NOMBRE = 'Cliente Corregido S.L.' WHERE ID = ?"), {id});
        {
            fb::TransactionScope scope(c());
            QCOMPARE(registraFactura(c(), id), 2);
            scope.commit();
        }
        QVERIFY(
            stored("SELECT XML FROM VF_REGISTRO WHERE ID = 2")
                .toString()
                .contains(QLatin1String("<sf:Subsanacion>S</sf:Subsanacion><sf:RechazoPrevio>N</sf:RechazoPrevio>")));
        setMode("accept");
        QCOMPARE(enviaPendientes(c(), settings()).aceptados, 1);
        QCOMPARE(estadoFactura(c(), id), EstadoRegistro::Aceptada);
        QVERIFY(facturaFija(c(), id));
        QVERIFY(!QFile::exists(m_agency.filePath("invalid")));
        QVERIFY(verificaCadena(c()).ok());
    }

    // The list shows the agency's answer to an annulment. A rejected one is made again and says
    // so; one of an invoice the agency never registered says that, and only then.
    void annulmentsShowTheAnswerAndAreResent()
    {
        const QList<int> ids = addRecords(2);
        QCOMPARE(enviaPendientes(c(), settings()).aceptados, 2);
        setMode("reject");
        const int lost = addRecords(1).first();
        QCOMPARE(enviaPendientes(c(), settings()).rechazados, 1);

        // Accepted, then its annulment rejected and made again.
        anulaFactura(c(), ids[0]);
        QCOMPARE(estadoFactura(c(), ids[0]), EstadoRegistro::AnulacionPendiente);
        QCOMPARE(enviaPendientes(c(), settings()).rechazados, 1);
        QCOMPARE(estadoFactura(c(), ids[0]), EstadoRegistro::AnulacionRechazada);
        const int again = anulaFactura(c(), ids[0]);
        const QString xml = stored(QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE ID = %1").arg(again)).toString();
        QVERIFY2(xml.contains(QLatin1String("<sf:RechazoPrevio>S</sf:RechazoPrevio>")), qPrintable(xml));
        QVERIFY(!xml.contains(QLatin1String("SinRegistroPrevio")));

        // Never registered: the service refuses an annulment that does not say so.
        const int unregistered = anulaFactura(c(), lost);
        QVERIFY(stored(QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE ID = %1").arg(unregistered))
                    .toString()
                    .contains(QLatin1String("<sf:SinRegistroPrevio>S</sf:SinRegistroPrevio>")));
        // Annulled while its registration is still on its way: both go, in order.
        const int fresh = addRecords(1).first();
        const int withAlta = anulaFactura(c(), fresh);
        QVERIFY(!stored(QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE ID = %1").arg(withAlta))
                     .toString()
                     .contains(QLatin1String("SinRegistroPrevio")));

        setMode("accept");
        const ResultadoEnvio r = enviaPendientes(c(), settings());
        QCOMPARE(r.aceptados, 4);
        QCOMPARE(r.rechazados, 0);
        for (int id : {ids[0], lost, fresh})
            QCOMPARE(estadoFactura(c(), id), EstadoRegistro::Anulada);
        QCOMPARE(estadoFactura(c(), ids[1]), EstadoRegistro::Aceptada);
        QVERIFY_THROWS_EXCEPTION(DatasetError, anulaFactura(c(), ids[0]));
        QVERIFY(!QFile::exists(m_agency.filePath("invalid")));
        QVERIFY(verificaCadena(c()).ok());
    }

    // A server whose certificate is not from the trusted CA is not talked to.
    void untrustedServerRefused()
    {
        addRecords(1);
        VerifactuSettings s = settings();
        s.ca.clear(); // the system's CAs do not know the test CA
        QCOMPARE(enviaPendientes(c(), s).kind, ResultadoEnvio::SinRespuesta);
        QVERIFY(!QFile::exists(m_agency.filePath("received")));
        QCOMPARE(pending(), 1);
    }

private:
    AgencyStandIn m_agency;
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;

    fb::Connection &c() { return m_db->connection(); }
    QVariant stored(const QString &sql) { return fb::queryValue(c(), sql); }
    QVariant stored(const char *sql) { return stored(QString::fromLatin1(sql)); }
    int pending() { return stored("SELECT COUNT(*) FROM VF_REGISTRO WHERE ESTADO = 'PENDIENTE'").toInt(); }

    void setMode(const char *mode) { m_agency.setMode(mode); }
    QList<AgencyStandIn::Message> messages() const { return m_agency.messages(); }
    int receivedCount() const { return m_agency.receivedCount(); }
    VerifactuSettings settings() const { return m_agency.settings(); }
    bool startServer() { return m_agency.start(); }
    void stopServer() { m_agency.stop(); }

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
};

QTEST_GUILESS_MAIN(TstVerifactuSender)
#include "tst_verifactu_sender.moc"
