/*
 * Derives a local socket name from the user and the canonical program folder. It then either sends
 * a raise request to a copy already listening on that name, or becomes the listener itself. The
 * name is quorvel- followed by the first 16 hex digits of an MD5 of user|folder.
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace quorvel {

SingleInstance::SingleInstance(const QString &programFolder, QObject *parent) : QObject(parent)
{
    const QByteArray who = qgetenv("USER") + '|' + QDir(programFolder).canonicalPath().toUtf8();
    m_key = QStringLiteral("quorvel-") +
            QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Md5).toHex().left(16));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    {
        QLocalSocket socket;
        socket.connectToServer(m_key);
        // A successful connection means another copy is listening, so this process only asks it to
        // come forward.
        if (socket.waitForConnected(500)) {
            socket.write("raise\n");
            socket.waitForBytesWritten(1000);
            socket.waitForReadyRead(1000); // the first copy answers once it has come forward
            socket.disconnectFromServer();
            return false;
        }
    }
    QLocalServer::removeServer(m_key); // a copy that crashed leaves its socket file behind
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_key))
        return true; // no guard rather than no program
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Each read is checked on its own. A read that starts with raise emits
                // activationRequested and is answered with an ok line, which the waiting second
                // copy reads before it ends.
                if (s->readAll().startsWith("raise")) {
                    emit activationRequested();
                    s->write("ok\n");
                    s->flush();
                }
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

} // namespace quorvel
