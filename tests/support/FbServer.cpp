#include "FbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1");

// Returns the first path that exists, or an empty string if none does.
QString firstExisting(const QStringList &candidates)
{
    for (const QString &c : candidates)
        if (QFileInfo::exists(c))
            return c;
    return {};
}

// The engine's installed folder (plugins, intl, messages) as the Debian packages lay it out.
QString engineRoot()
{
    // A candidate counts only if it has a plugins folder, and the first match wins.
    for (const QString &c : {QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"),
                             QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0"),
                             QStringLiteral("/usr/lib/firebird/3.0"), QStringLiteral("/opt/firebird")})
        if (QFileInfo::exists(c + QStringLiteral("/plugins")))
            return c;
    return {};
}

QString randomPassword()
{
    // The alphabet leaves out l, o, I, O, 0 and 1. Each of the 20 characters is picked from its 56
    // characters.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 20; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return s;
}

quint16 freeLocalPort()
{
    // Port 0 lets the system choose a free port; if listening fails, 0 is returned. The probe
    // closes on return, so the port is free but not reserved.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

FbServer::FbServer()
{
    m_password = randomPassword();
    start();
}

FbServer::~FbServer() { stop(); }

bool FbServer::isRunning() const { return m_process.state() == QProcess::Running && m_port != 0; }

QString FbServer::host() const { return kLocalHost + QLatin1Char('/') + QString::number(m_port); }

fb::ConnectionParams FbServer::params(const QString &databasePath) const
{
    fb::ConnectionParams p;
    p.host = host();
    p.database = databasePath;
    p.user = QStringLiteral("SYSDBA");
    p.password = m_password;
    return p;
}

// Records the message and returns false, so callers can write return fail(...).
bool FbServer::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool FbServer::start()
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("cannot create a temporary folder for the Firebird server"));
    const QString root = engineRoot();
    if (root.isEmpty())
        return fail(QStringLiteral("Firebird 3 is not installed (no plugins folder); install firebird3.0-server"));
    const QString program =
        firstExisting({QStringLiteral("/usr/sbin/firebird"), root + QStringLiteral("/bin/firebird")});
    if (program.isEmpty())
        return fail(QStringLiteral("the Firebird server program (/usr/sbin/firebird) is missing; "
                                   "install firebird3.0-server"));
    QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        isql = firstExisting({root + QStringLiteral("/bin/isql")});
    if (isql.isEmpty())
        return fail(QStringLiteral("isql-fb is missing; install firebird3.0-utils"));

    if (!prepareFolder(root))
        return false;
    // The security database is set up before a port is chosen: isql needs a valid configuration.
    if (!writeConfig(0) || !prepareSecurityDatabase(isql))
        return false;

    // Another program may take the port between the probe and the server's bind; try again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = freeLocalPort();
        if (port == 0)
            return fail(QStringLiteral("no free TCP port on 127.0.0.1"));
        if (!writeConfig(port))
            return false;
        if (launch(program, port)) {
            // Messages from failed attempts are cleared once one attempt succeeds; after three
            // failures, the last attempt's message stays.
            m_error.clear();
            return true;
        }
    }
    return false;
}

bool FbServer::prepareFolder(const QString &root)
{
    QDir dir(m_dir.path());
    // lock and tmp become the engine's lock and temporary folders through the environment; intl
    // receives the module copied below.
    for (const QString &sub : {QStringLiteral("lock"), QStringLiteral("tmp"), QStringLiteral("intl")})
        if (!dir.mkpath(sub))
            return fail(QStringLiteral("cannot create %1 in %2").arg(sub, dir.path()));

    for (const QString &name : {QStringLiteral("plugins"), QStringLiteral("UDF"), QStringLiteral("lib"),
                                QStringLiteral("firebird.msg"), QStringLiteral("plugins.conf")}) {
        const QString target = root + QLatin1Char('/') + name;
        // Entries missing from this installation are skipped, but an existing one that cannot be
        // linked stops the set-up.
        if (QFileInfo::exists(target) && !QFile::link(target, dir.filePath(name)))
            return fail(QStringLiteral("cannot link %1 into %2").arg(target, dir.path()));
    }
    // The character-set module is a real copy: the engine refuses to load it through a link that
    // resolves outside the folder named in its configuration ("CHARACTER SET ... is not installed").
    const QString intl = root + QStringLiteral("/intl/libfbintl.so");
    if (!QFile::copy(intl, dir.filePath(QStringLiteral("intl/libfbintl.so"))))
        return fail(QStringLiteral("cannot copy %1 into %2").arg(intl, dir.path()));
    return true;
}

bool FbServer::writeConfig(quint16 port)
{
    // The file is rewritten whole on each call: first without a port, then once for each port
    // tried.
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("firebird.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return fail(QStringLiteral("cannot write %1").arg(f.fileName()));
    QString text;
    text += QStringLiteral("ServerMode = Super\n");
    if (port != 0)
        text += QStringLiteral("RemoteServicePort = %1\n").arg(port);
    text += QStringLiteral("RemoteBindAddress = %1\n").arg(kLocalHost);
    text += QStringLiteral("SecurityDatabase = %1\n").arg(QDir(m_dir.path()).filePath(QStringLiteral("security3.fdb")));
    text += QStringLiteral("AuthServer = Srp256, Srp\n");
    text += QStringLiteral("UserManager = Srp\n");
    text += QStringLiteral("UdfAccess = None\n");
    // A failed write or flush counts as failure.
    if (f.write(text.toUtf8()) < 0 || !f.flush())
        return fail(QStringLiteral("cannot write %1").arg(f.fileName()));
    return true;
}

QProcessEnvironment FbServer::serverEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir dir(m_dir.path());
    // FIREBIRD points the engine at the temporary folder, where firebird.conf and the links are.
    // The caller's ISC_USER and ISC_PASSWORD are removed so that they reach neither isql nor the
    // server.
    env.insert(QStringLiteral("FIREBIRD"), dir.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), dir.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), dir.filePath(QStringLiteral("tmp")));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

bool FbServer::runIsql(const QString &isql, const QStringList &arguments, const QString &script)
{
    QProcess p;
    p.setProcessEnvironment(serverEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(isql, arguments);
    if (!p.waitForStarted(10000))
        return fail(QStringLiteral("cannot run %1: %2").arg(isql, p.errorString()));
    // The script goes in through standard input, and the write channel is then closed so that isql
    // sees its end.
    p.write(script.toUtf8());
    p.closeWriteChannel();
    // An isql that is still running after 30 seconds is killed and waited for before the failure
    // is reported.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return fail(QStringLiteral("%1 did not finish").arg(isql));
    }
    const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
    // Output that contains failed counts as an error, even with exit code 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || output.contains(QStringLiteral("failed")))
        return fail(QStringLiteral("setting up the security database failed: %1").arg(output));
    return true;
}

bool FbServer::prepareSecurityDatabase(const QString &isql)
{
    const QString copy = QDir(m_dir.path()).filePath(QStringLiteral("security3.fdb"));
    // The password is generated here and only ever contains letters and digits.
    const QString setPassword =
        QStringLiteral("CREATE OR ALTER USER SYSDBA PASSWORD '%1' USING PLUGIN Srp;\nCOMMIT;\n").arg(m_password);

    // The packaged security database is readable by root and the firebird group only; anyone
    // else gets an empty one, which the Srp user manager completes with its own tables.
    const QString packaged = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
    // The copy succeeds only for users allowed to read the packaged file; otherwise a new database
    // is created instead.
    if (QFile::copy(packaged, copy)) {
        // The copy is made readable and writable by its owner only.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return runIsql(isql,
                       {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                        copy},
                       setPassword);
    }
    // Quotes in the path are doubled for the SQL string literal, so a'b becomes a''b.
    const QString quoted = QString(copy).replace(QLatin1Char('\''), QStringLiteral("''"));
    return runIsql(isql, {QStringLiteral("-q"), QStringLiteral("-b")},
                   QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA';\n").arg(quoted) + setPassword);
}

bool FbServer::launch(const QString &program, quint16 port)
{
    const QDir dir(m_dir.path());
    m_process.setProcessEnvironment(serverEnvironment());
    m_process.setWorkingDirectory(dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Output is appended, so the log keeps every launch, restarts included; serverLog reads it
    // back when a launch fails.
    m_process.setStandardOutputFile(dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    // Should the test process die without running its destructors, the server goes with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(program, {});
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString()));
    // m_port is set before waiting because waitUntilListening connects to it; on failure, stop
    // resets it to 0.
    m_port = port;
    if (waitUntilListening(15000))
        return true;
    // Tells a server that is up but not listening from one that has already exited.
    const QString why = m_process.state() == QProcess::Running
                            ? QStringLiteral("it does not accept connections on port %1").arg(port)
                            : QStringLiteral("it ended at once (port %1)").arg(port);
    stop();
    return fail(QStringLiteral("the Firebird server did not start: %1. %2").arg(why, serverLog()));
}

bool FbServer::waitUntilListening(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each round ends at once if the process has exited. Otherwise it tries a connection for up to
    // 250 ms and then sleeps 50 ms.
    while (timer.elapsed() < timeoutMs) {
        if (m_process.state() != QProcess::Running)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(kLocalHost), m_port);
        if (probe.waitForConnected(250)) {
            probe.abort();
            return true;
        }
        probe.abort();
        QThread::msleep(50);
    }
    return false;
}

QString FbServer::serverLog() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the last 2000 characters of the log are kept for the error message.
    return QString::fromLocal8Bit(f.readAll()).trimmed().right(2000);
}

bool FbServer::restart()
{
    // kill, not stop, is used here, so the process ends at once without SIGTERM.
    kill();
    return startAgain();
}

void FbServer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FbServer::startAgain()
{
    // Relaunching needs the port of the previous run. 0 means the server never started or was
    // stopped, and then false is returned.
    const quint16 port = m_port;
    if (port == 0)
        return false;
    // A process that is still running is left alone and counted as success.
    if (m_process.state() != QProcess::NotRunning)
        return true;
    // m_port is cleared so that isRunning reports false until a launch succeeds.
    m_port = 0;
    const QString root = engineRoot();
    const QString program =
        firstExisting({QStringLiteral("/usr/sbin/firebird"), root + QStringLiteral("/bin/firebird")});
    // The port may linger a moment after the kill; try for a few seconds.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Up to 20 attempts are made, 250 ms apart, each with launch's own waits of up to 10 and
        // 15 seconds.
        if (launch(program, port))
            return true;
        QThread::msleep(250);
    }
    return false;
}

void FbServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // The server normally ends within half a second of SIGTERM, but now and then it ignores
        // the signal altogether; its files are thrown away, so it is then simply killed.
        m_process.terminate();
        // terminate sends SIGTERM. After 3 seconds the process is killed, and it gets up to 5 more
        // seconds to end.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // m_port goes back to 0 in every case, so isRunning is false and startAgain refuses.
    m_port = 0;
}
