#pragma once

#include <QDate>
#include <QString>

namespace quorvel {

// A letter the server took, as the party's history of communications keeps it.
struct EnvioHecho
{
    int origen = 0;      // the party it went to
    QString asunto;      // the subject
    QString texto;       // the letter
    QString respuesta;   // the server's answer on accepting it ("250 2.0.0 Ok: queued as …")
    int destino = 1;     // 0 printed, 1 e-mailed
    int plantilla = 0;   // the template, 0 for none
    int envio = 0;       // the mailing it belongs to, 0 for none
    QDate fecha = QDate::currentDate();
};

// Writes one row of ENVIOS_DETALLE and returns its ID. Callers record a mail only once the
// server has accepted it, never before sending and never for a letter that was not sent; the
// server's answer closes the stored text so the history shows what the server said.
int registraEnvio(const EnvioHecho &envio);

} // namespace quorvel
