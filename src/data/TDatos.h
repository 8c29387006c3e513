#pragma once

#include "data/fb/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace quorvel {

// The data module: owns the connection, the company record and the text table for the whole
// run. Windows and core functions reach it through TDatos::instance().
class TDatos
{
public:
    struct Location
    {
        QString host;     // empty: embedded engine
        QString database; // file path on the host
        QString password; // empty: the stock password
    };

    explicit TDatos(const Location &location);
    ~TDatos();
    TDatos(const TDatos &) = delete;
    TDatos &operator=(const TDatos &) = delete;

    static TDatos *instance();

    // Open sequence: connect, read the company record, load the texts it names. A failure ends
    // the sequence where it happened; the error is passed to the handler (if any) and kept.
    void conecta(const std::function<void(const QString &title, const QString &detail)> &onError = {});

    bool isConnected() const { return m_connection.isOpen(); }
    fb::Connection &db() { return m_connection; }
    const fb::ConnectionParams &params() const { return m_params; }

    // The company record as last read (ZEmp); empty when it could not be read.
    const QVariantMap &empresa() const { return m_empresa; }
    QVariant empresa(const QString &column) const { return m_empresa.value(column); }
    void reloadEmpresa();

    int currentUserId() const { return m_userId; }
    QString currentUserName() const { return m_userName; }
    const QString &lastError() const { return m_lastError; }

    // Identifier from the database's counters (NEW_ID).
    int nuevoID(const QString &counter);

private:
    fb::ConnectionParams m_params;
    fb::Connection m_connection;
    QVariantMap m_empresa;
    int m_userId = 0;
    QString m_userName;
    QString m_lastError;
    TDatos *m_previous = nullptr; // a second module (tests) hands the accessor back when it goes
};

// Writes one access-log row; a failure is swallowed (the row is simply not written).
void grabaLOPD(int id, const QString &operacion, const QString &destino, const QString &descripcion);

} // namespace quorvel
