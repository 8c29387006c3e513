#pragma once

#include "data/fb/Connection.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private Firebird server on 127.0.0.1 for tests where several connections meet as separate
// workstations would. It runs from a temporary folder with its own configuration, port, lock
// files, security database and a random SYSDBA password, so the machine's own server (if any)
// is neither used nor disturbed. Started by the constructor, stopped by the destructor.
//
// A database file served by it must not be opened by the embedded engine of the test process at
// the same time: reach it only through params().
class FbServer
{
public:
    FbServer();
    ~FbServer();
    FbServer(const FbServer &) = delete;
    FbServer &operator=(const FbServer &) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; } // why it is not running
    quint16 port() const { return m_port; }
    QString host() const; // "127.0.0.1/port"
    QString folder() const { return m_dir.path(); }

    // Connection settings for a database file on this machine, reached through the server.
    fb::ConnectionParams params(const QString &databasePath) const;

    void stop();
    // Kills the server at once (as a crash or an administrator's restart would) and starts it
    // again on the same port with the same files: clients keep their settings but lose their
    // attachments. False when it did not come back.
    bool restart();
    // The two halves of restart(): the server killed and left down (clients meet a dead server),
    // then started again on the same port with the same files.
    void kill();
    bool startAgain();

private:
    bool start();
    bool prepareFolder(const QString &root);
    bool prepareSecurityDatabase(const QString &isql);
    bool runIsql(const QString &isql, const QStringList &arguments, const QString &script);
    bool launch(const QString &program, quint16 port);
    bool waitUntilListening(int timeoutMs);
    bool writeConfig(quint16 port);
    QProcessEnvironment serverEnvironment() const;
    QString serverLog() const;
    bool fail(const QString &message);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_password;
    quint16 m_port = 0;
    QString m_error;
};
