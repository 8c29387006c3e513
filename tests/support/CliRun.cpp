/*
 * Runs this build's quorvel-cli with both outputs merged; after five minutes without finishing it
 * returns exitCode -1 and no output.
 */
#include "CliRun.h"

#include <QProcess>

CliRun runCli(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVEL_BINARY_DIR "/quorvel-cli"), args);
    CliRun r;
    if (!p.waitForFinished(300000))
        return r;
    r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    return r;
}
