#include "TestDb.h"

#include "data/fb/Statement.h"

#include <QFile>

TestDb::TestDb()
{
    m_path = m_dir.filePath(QStringLiteral("Datos25.fdb"));
    m_ok = m_dir.isValid() && QFile::copy(QStringLiteral(QUORVEL_TEMPLATE_DB), m_path);
    if (m_ok)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

TestDb::~TestDb()
{
    m_connection.reset();
}

fb::ConnectionParams TestDb::params() const
{
    fb::ConnectionParams p;
    p.database = m_path;
    return p;
}

fb::Connection &TestDb::connection()
{
    if (!m_connection) {
        m_connection = std::make_unique<fb::Connection>();
        m_connection->open(params());
    }
    return *m_connection;
}

void TestDb::freeDocumentNumbers()
{
    fb::execute(connection(), QStringLiteral("UPDATE VENTAS SET NUMERO = NUMERO + 1000000 WHERE NUMERO IS NOT NULL"));
}
