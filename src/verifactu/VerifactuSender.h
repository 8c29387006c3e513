#pragma once

#include "data/fb/Connection.h"
#include "verifactu/VerifactuSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quorvel::verifactu {

// The agency's answer to one message.
struct RespuestaLinea
{
    QString numSerie;
    QString fecha;
    QString operacion;      // Alta or Anulacion
    QString estadoRegistro; // Correcto, AceptadoConErrores, Incorrecto
    int codigoError = 0;
    QString descripcionError;
    QString estadoDuplicado; // EstadoRegistroDuplicado when the record was registered before
};

struct RespuestaAgencia
{
    bool ok = false; // an answer of the service (not a fault, not unreadable)
    QString fault;   // SOAP fault text
    QString csv;
    QString estadoEnvio;
    int tiempoEspera = 0;
    QList<RespuestaLinea> lineas;
};
RespuestaAgencia parseRespuesta(const QByteArray &body);

// The SOAP envelope around a RegFactuSistemaFacturacion message.
QByteArray envelope(const QString &mensaje);

struct ResultadoEnvio
{
    enum Kind { NoConfigurado, NadaPendiente, Esperando, Ocupado, Enviado, SinRespuesta, Fallo };
    Kind kind = NadaPendiente;
    int mensajes = 0;
    int enviados = 0;
    int aceptados = 0;
    int conErrores = 0;
    int rechazados = 0;
    int esperaSegundos = 0; // left of the agency's wait when kind is Esperando
    int tiempoEspera = 0;   // the wait the agency asked for in its last answer
    QString detalle;
};

// Sends the pending records in chain order, at most 1,000 a message, and stores the answer on
// each record and in the sending log. Contacts nothing while the settings name no endpoint and
// certificate; honours the wait the agency asked for; leaves records pending (to be sent again)
// when there is no answer. One workstation sends at a time.
ResultadoEnvio enviaPendientes(fb::Connection &c, const VerifactuSettings &s);

QString describe(const ResultadoEnvio &r);

} // namespace quorvel::verifactu
