/*
 * Runs the agency script with python3 and exchanges everything through files in a temporary folder
 * that this object owns. The constructor has the script make the certificates there, and start
 * launches the server and reads the port it writes. The mode and release files steer the server,
 * and the received and messages files report what it got. settings only means something after a
 * successful start, because the endpoint carries the port. The destructor kills the server.
 */
#include "AgencyStandIn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

const QString kScript = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/verifactu/vf_agency.py");
const QString kSchema = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/verifactu/schemas/verifactu-SuministroLR.xsd");
const QString kPassword = QStringLiteral("clave de prueba");

} // namespace

AgencyStandIn::AgencyStandIn()
{
    // Without a folder nothing is made, and isValid stays false.
    if (!m_dir.isValid())
        return;
    QProcess certs;
    certs.start(QStringLiteral("python3"), {kScript, QStringLiteral("certs"), m_dir.path(), kPassword});
    // The certificates count as made only if the script finished within 60 seconds, exited
    // normally and returned 0.
    m_ok = certs.waitForFinished(60000) && certs.exitStatus() == QProcess::NormalExit && certs.exitCode() == 0;
    // The default mode is written even when making the certificates failed.
    setMode("accept");
}

AgencyStandIn::~AgencyStandIn() { stop(); }

QString AgencyStandIn::filePath(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

QString AgencyStandIn::clientPassword() const { return kPassword; }

void AgencyStandIn::forget()
{
    // Files that do not exist are skipped. The certificates, the mode and the port file stay.
    for (const char *f : {"received", "registered", "invalid", "messages", "release"})
        QFile::remove(filePath(f));
}

void AgencyStandIn::setMode(const char *mode)
{
    QFile f(filePath("mode"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(mode);
}

void AgencyStandIn::release()
{
    QFile f(filePath("release"));
    if (f.open(QIODevice::WriteOnly))
        f.write("1");
}

bool AgencyStandIn::start()
{
    // A port file left from an earlier run would be read at once, so it is removed before the
    // server starts.
    QFile::remove(filePath("port"));
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    m_server.start(QStringLiteral("python3"), {kScript, QStringLiteral("serve"), m_dir.path(), kSchema});
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(filePath("port"))) {
        // Gives up after 20 seconds, or as soon as the script has ended.
        if (t.elapsed() > 20000 || m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    QFile f(filePath("port"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The file holds the port as text. Trimming drops the line end, and text that is not a number
    // gives 0, which makes start fail.
    m_port = quint16(f.readAll().trimmed().toUInt());
    return m_port != 0;
}

void AgencyStandIn::stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

quorvel::verifactu::VerifactuSettings AgencyStandIn::settings() const
{
    quorvel::verifactu::VerifactuSettings s;
    // The endpoint uses m_port, so before a successful start it names port 0.
    s.endpoint = QStringLiteral("https://127.0.0.1:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP").arg(m_port);
    s.certificado = filePath("client.p12");
    s.clave = kPassword;
    s.ca = filePath("ca.pem");
    s.timeoutSeconds = 20;
    // The build names no producer: the tests' distributor is given as a distributor would.
    s.productor = QStringLiteral("Distribuciones de Prueba SL");
    s.nifProductor = QStringLiteral("A58818501");
    return s;
}

int AgencyStandIn::receivedCount() const
{
    QFile f(filePath("received"));
    // One line per received record; a missing file means none yet.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

QList<AgencyStandIn::Message> AgencyStandIn::messages() const
{
    QList<Message> out;
    QFile f(filePath("messages"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Each line has three space-separated fields: time, record count and incidencia, for example
    // 12.5 3 S. Lines with any other number of fields are skipped, such as the empty one after the
    // last line end.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3)
            out.append({parts[0].toDouble(), parts[1].toInt(), QString::fromLatin1(parts[2])});
    }
    return out;
}
