/*
 * Command-line helpers: console streams created once on first use, and embedded-engine settings
 * with an absolute database path and the password from QUORVEL_DB_PASSWORD when that is set.
 */
#include "data/CommandLine.h"

#include <QFileInfo>

namespace quorvel::cli {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

fb::ConnectionParams embedded(const QString &path)
{
    fb::ConnectionParams p;
    p.database = QFileInfo(path).absoluteFilePath();
    const QByteArray pass = qgetenv("QUORVEL_DB_PASSWORD");
    if (!pass.isEmpty())
        p.password = QString::fromUtf8(pass);
    return p;
}

} // namespace quorvel::cli
