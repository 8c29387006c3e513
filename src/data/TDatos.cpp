#include "TDatos.h"

#include "data/fb/Statement.h"
#include "shell/Texts.h"

#include <QDateTime>
#include <stdexcept>

namespace quorvel {

namespace {
TDatos *g_instance = nullptr;
}

TDatos::TDatos(const Location &location)
{
    m_params.host = location.host;
    m_params.database = location.database;
    if (!location.password.isEmpty())
        m_params.password = location.password;
    m_previous = g_instance;
    g_instance = this;
}

TDatos::~TDatos()
{
    if (g_instance == this)
        g_instance = m_previous;
}

TDatos *TDatos::instance() { return g_instance; }

void TDatos::conecta(const std::function<void(const QString &, const QString &)> &onError)
{
    try {
        if (!m_connection.isOpen())
            m_connection.open(m_params);
        reloadEmpresa();
        {
            fb::Statement users(m_connection, QStringLiteral("SELECT FIRST 1 ID, NOMBRE FROM USUARIOS ORDER BY ID"));
            users.execute();
            if (users.fetch()) {
                m_userId = users.value(0).toInt();
                m_userName = users.value(1).toString();
            }
        }
        textTable().load(empresa(QStringLiteral("RECURSO")).toString());
    } catch (const fb::DbError &e) {
        m_lastError = e.message();
        if (onError)
            onError(QString::number(e.gdsCode()), e.message());
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
        if (onError)
            onError(QString(), m_lastError);
    }
}

void TDatos::reloadEmpresa()
{
    m_empresa.clear();
    fb::Statement st(m_connection, QStringLiteral("SELECT * FROM EMPRESA"));
    st.execute();
    if (st.fetch()) {
        for (int i = 0; i < st.columnCount(); ++i)
            m_empresa.insert(st.columns()[i].name, st.value(i));
    }
    st.close();
}

int TDatos::nuevoID(const QString &counter)
{
    fb::Statement st(m_connection, QStringLiteral("EXECUTE PROCEDURE NEW_ID(:NOMBRE)"));
    st.bind(QStringLiteral("NOMBRE"), counter);
    st.execute();
    return st.value(0).toInt();
}

void grabaLOPD(int id, const QString &operacion, const QString &destino, const QString &descripcion)
{
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected())
        return;
    try {
        fb::execute(d->db(),
                    QStringLiteral("INSERT INTO LOPD (FECHA, USR, ID, OPERACION, DESTINO, DESCRIPCION) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {QDateTime::currentDateTime(), d->currentUserId(), id, operacion.left(15), destino.left(25),
                     descripcion.left(100)});
    } catch (const fb::DbError &) {
        // The access log never stops the program; a row that cannot be written is dropped.
    }
}

} // namespace quorvel
