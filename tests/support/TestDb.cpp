/*
 * Makes a per-object copy of the template database in a temporary folder and opens a connection to
 * it on first use. Rows guarded by triggers are changed by switching the named triggers off,
 * changing the rows, and switching the triggers on again. Constructing with
 * WithoutRegistrationRecords opens a connection through dropRegistrationRecords and then releases
 * it.
 */
#include "TestDb.h"

#include "data/fb/Statement.h"

#include <QFile>

TestDb::TestDb(Records records)
{
    m_path = m_dir.filePath(QStringLiteral("Datos25.fdb"));
    // False when the folder could not be made or the copy failed; every later step of the
    // constructor is then skipped.
    m_ok = m_dir.isValid() && QFile::copy(QStringLiteral(QUORVEL_TEMPLATE_DB), m_path);
    if (m_ok)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    if (m_ok && records == WithoutRegistrationRecords) {
        dropRegistrationRecords();
        m_connection.reset(); // a test may open the file its own way
    }
}

TestDb::~TestDb() { m_connection.reset(); }

fb::ConnectionParams TestDb::params() const
{
    fb::ConnectionParams p;
    p.database = m_path;
    return p;
}

fb::Connection &TestDb::connection()
{
    // Opened on the first call and reused after that; after a reset, the next call opens a fresh
    // connection.
    if (!m_connection) {
        m_connection = std::make_unique<fb::Connection>();
        m_connection->open(params());
    }
    return *m_connection;
}

void TestDb::dropRegistrationRecords()
{
    fb::Connection &c = connection();
    static const char *const guards[] = {"VF_REGISTRO_NO_BORRA", "VF_CADENA_SOLO_AVANZA", "VF_VENTAS_FIJA",
                                         "VF_LIN_VEN_FIJA"};
    for (const char *g : guards)
        c.executeImmediate(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(QLatin1String(g)));
    fb::execute(c, QStringLiteral("DELETE FROM VF_REGISTRO"));
    // Together with the emptied records, this leaves the chain as it is for a company with no
    // registrations.
    fb::execute(c, QStringLiteral("UPDATE VF_CADENA SET ULTIMO = 0"));
    for (const char *g : guards)
        c.executeImmediate(QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(QLatin1String(g)));
}

void TestDb::setRecordState(int ventaId, const QString &estado, int codigoError)
{
    fb::Connection &c = connection();
    // Only this trigger is switched off, so the other guards keep applying to the update.
    c.executeImmediate(QStringLiteral("ALTER TRIGGER VF_REGISTRO_FIJO INACTIVE"));
    fb::execute(c, QStringLiteral("UPDATE VF_REGISTRO SET ESTADO = ?, CODIGO_ERROR = ? WHERE VENTA = ?"),
                {estado, codigoError ? QVariant(codigoError) : QVariant(), ventaId});
    c.executeImmediate(QStringLiteral("ALTER TRIGGER VF_REGISTRO_FIJO ACTIVE"));
}

void TestDb::freeDocumentNumbers()
{
    dropRegistrationRecords();
    // Number 12 becomes 1000012; documents whose number is NULL are left as they are.
    fb::execute(connection(), QStringLiteral("UPDATE VENTAS SET NUMERO = NUMERO + 1000000 WHERE NUMERO IS NOT NULL"));
}
