#include "SecretStore.h"

#include "data/fb/Statement.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace quorvel {

namespace {

const QString kService = QStringLiteral("Quorvel");
bool g_keyringAllowed = true;

// One keyring per desktop session: without a session bus there is none to ask.
bool keyringReachable()
{
    return g_keyringAllowed && QCoreApplication::instance() && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// The key of a secret in the keyring: the database file and the name, so two companies on one
// desktop keep their own passwords.
QString keyringKey(fb::Connection &connection, const QString &name)
{
    const fb::ConnectionParams p = connection.params();
    return p.host + QLatin1Char(':') + p.database + QLatin1Char('/') + name;
}

// Runs a keyring job to its end; false when the keyring failed (none running, refused).
bool runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

bool keyringRead(fb::Connection &connection, const QString &name, QString *value)
{
    if (!keyringReachable())
        return false;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(keyringKey(connection, name));
    if (!runJob(job))
        return false;
    *value = job.textData();
    return true;
}

bool keyringWrite(fb::Connection &connection, const QString &name, const QString &value)
{
    if (!keyringReachable())
        return false;
    if (value.isEmpty()) {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(keyringKey(connection, name));
        return runJob(job) || job.error() == QKeychain::EntryNotFound;
    }
    QKeychain::WritePasswordJob job(kService);
    job.setKey(keyringKey(connection, name));
    job.setTextData(value);
    return runJob(job);
}

bool hasTable(fb::Connection &connection)
{
    return fb::queryValue(connection,
                          QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SECRETOS'"))
               .toInt() > 0;
}

// A company file made before the table existed gets it on the first password stored there.
void ensureTable(fb::Connection &connection)
{
    if (hasTable(connection))
        return;
    connection.executeImmediate(
        QStringLiteral("CREATE TABLE SECRETOS (NOMBRE VARCHAR(31) NOT NULL PRIMARY KEY, VALOR VARCHAR(200))"));
}

QString databaseRead(fb::Connection &connection, const QString &name)
{
    if (!hasTable(connection))
        return {};
    return fb::queryValue(connection, QStringLiteral("SELECT VALOR FROM SECRETOS WHERE NOMBRE = ?"), {name}).toString();
}

void databaseWrite(fb::Connection &connection, const QString &name, const QString &value)
{
    if (value.isEmpty() && !hasTable(connection))
        return;
    ensureTable(connection);
    if (value.isEmpty())
        fb::execute(connection, QStringLiteral("DELETE FROM SECRETOS WHERE NOMBRE = ?"), {name});
    else
        fb::execute(connection,
                    QStringLiteral("UPDATE OR INSERT INTO SECRETOS (NOMBRE, VALOR) VALUES (?, ?) MATCHING (NOMBRE)"),
                    {name, value});
}

} // namespace

QString SecretStore::lee(fb::Connection &connection, const QString &name)
{
    QString value;
    if (keyringRead(connection, name, &value) && !value.isEmpty())
        return value;
    return databaseRead(connection, name);
}

SecretStore::Where SecretStore::guarda(fb::Connection &connection, const QString &name, const QString &value)
{
    if (keyringWrite(connection, name, value)) {
        // Moved to the keyring: no copy is left behind in the database.
        databaseWrite(connection, name, QString());
        return Where::Keyring;
    }
    databaseWrite(connection, name, value);
    return Where::Database;
}

bool SecretStore::existe(fb::Connection &connection, const QString &name) { return !lee(connection, name).isEmpty(); }

SecretStore::Where SecretStore::destino() { return keyringReachable() ? Where::Keyring : Where::Database; }

void SecretStore::setKeyringAllowed(bool on) { g_keyringAllowed = on; }

} // namespace quorvel
