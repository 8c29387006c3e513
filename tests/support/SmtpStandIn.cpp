/*
 * Runs an SMTP server script under python from a temporary folder and reads back, from files in
 * that folder, what it recorded. The constructor writes the password file. start() has the script
 * make its certificates, then serve, and waits until it writes its port. The readers only read
 * files found in the folder. stop() also runs from the destructor, so a started server ends with
 * the object.
 */
#include "SmtpStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace {

const QString kScript = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/mail/smtp_server.py");
// The system python carries aiosmtpd; a python of the user's own may not.
const QString kPython = QStringLiteral("/usr/bin/python3");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty: no password, no message bytes, no events.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

SmtpStandIn::SmtpStandIn(Mode mode) : m_mode(mode)
{
    // Written at construction, so password() and settings() can read it back whether or not
    // start() was called.
    QFile pw(file(QStringLiteral("password")));
    if (pw.open(QIODevice::WriteOnly))
        pw.write("Contraseña de prueba 7");
}

SmtpStandIn::~SmtpStandIn() { stop(); }

QString SmtpStandIn::password() const { return QString::fromUtf8(readAll(file(QStringLiteral("password")))); }

bool SmtpStandIn::start()
{
    if (!m_dir.isValid())
        return false;
    QProcess certs;
    certs.start(kPython, {kScript, QStringLiteral("certs"), m_dir.path()});
    // The certificate step must exit with code 0 within 60 s; otherwise the server is never
    // started.
    if (!certs.waitForFinished(60000) || certs.exitCode() != 0)
        return false;
    // The server's output goes straight to the test's own output instead of being buffered in
    // m_server.
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    m_server.start(kPython, {kScript, QStringLiteral("serve"), m_dir.path(),
                             m_mode == Tls ? QStringLiteral("tls") : QStringLiteral("plain")});
    QElapsedTimer t;
    t.start();
    // The script's port file marks the server as up. The loop polls every 20 ms and gives up after
    // 20 s, or at once if the process has exited.
    while (!QFile::exists(file(QStringLiteral("port")))) {
        if (t.elapsed() > 20000 || m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    // Content that does not parse as a number gives 0, which start() reports as failure.
    m_port = quint16(readAll(file(QStringLiteral("port"))).trimmed().toUInt());
    return m_port != 0;
}

void SmtpStandIn::stop()
{
    // Does nothing when the server was never started or has already exited.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

quorvel::mail::SmtpSettings SmtpStandIn::settings() const
{
    quorvel::mail::SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = QString::number(m_port);
    s.user = user();
    s.password = password();
    s.caFile = file(QStringLiteral("cert.pem"));
    s.timeoutSeconds = 20;
    return s;
}

QList<QJsonObject> SmtpStandIn::messages() const
{
    QList<QJsonObject> out;
    // Reads msg-1.json, msg-2.json and so on, stopping at the first missing number, so the list
    // keeps the files' numbering order.
    for (int i = 1; QFile::exists(file(QStringLiteral("msg-%1.json").arg(i))); ++i)
        out.append(QJsonDocument::fromJson(readAll(file(QStringLiteral("msg-%1.json").arg(i)))).object());
    return out;
}

QByteArray SmtpStandIn::rawMessage(int index) const
{
    // The index is 0-based and the files are numbered from 1: index 0 reads msg-1.eml.
    return readAll(file(QStringLiteral("msg-%1.eml").arg(index + 1)));
}

QStringList SmtpStandIn::events() const
{
    // One event per line; blank lines are dropped.
    return QString::fromUtf8(readAll(file(QStringLiteral("events")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
