/*
 * Stores one sent letter as a new ENVIOS_DETALLE row, under an ID drawn from the data module, with
 * the server's answer added to the end of its text.
 */
#include "MailHistory.h"

#include "data/TDatos.h"
#include "data/fb/Statement.h"

namespace quorvel {

namespace {
constexpr int kDescripcionSize = 200; // ENVIOS_DETALLE.DESCRIPCION
}

int registraEnvio(const EnvioHecho &envio)
{
    TDatos &d = datos();
    const int id = d.nuevoID(QStringLiteral("ENVIOS_DETALLE"));
    QString texto = envio.texto;
    // The answer follows an empty line: "Hola" and "250 Ok" give "Hola\n\n250 Ok", and an empty
    // text gives a leading line break.
    if (!envio.respuesta.isEmpty()) {
        if (!texto.isEmpty() && !texto.endsWith(QLatin1Char('\n')))
            texto += QLatin1Char('\n');
        texto += QLatin1Char('\n') + envio.respuesta;
    }
    // A mailing or template of 0 or less is stored as NULL.
    fb::execute(d.db(),
                QStringLiteral("INSERT INTO ENVIOS_DETALLE (ID, ENVIO, FECHA, DESTINO, TEXTO, DESCRIPCION, PLANTILLA, "
                               "ORIGEN) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, envio.envio > 0 ? QVariant(envio.envio) : QVariant(), envio.fecha, envio.destino, texto,
                 envio.asunto.left(kDescripcionSize), envio.plantilla > 0 ? QVariant(envio.plantilla) : QVariant(),
                 envio.origen});
    return id;
}

} // namespace quorvel
