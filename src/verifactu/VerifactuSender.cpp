/*
 * Posts the pending records of the VF_REGISTRO table to the agency's SOAP service and writes each
 * answer back. enviaPendientes first takes a sending turn, a database row locked by an open
 * transaction, so that only one sender runs at a time. It then loops, reading up to
 * kMaxRegistrosMensaje pending records, wrapping them in an envelope, posting them over HTTPS with
 * a client certificate, and logging every attempt in VF_ENVIO. Each answer is parsed by
 * parseRespuesta and matched to the records by operation, series number and date. The wait time
 * the agency last asked for, read back from VF_ENVIO, holds back partial batches, and a failed
 * previous send marks the next message as sent late.
 */
#include "VerifactuSender.h"

#include "base/Texts.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QXmlStreamReader>
#include <curl/curl.h>
#include <mutex>

namespace quorvel::verifactu {

namespace {

// The agency's error code for a record it already holds; estadoColumna then goes by the state of
// the held record.
constexpr int kDuplicado = 3000; // the agency already holds that record

// libcurl write callback that appends each chunk to the QByteArray passed as WRITEDATA; returning
// the full byte count tells curl every byte was taken, since any smaller value aborts the
// transfer.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
    return size * count;
}

struct Http
{
    bool transportOk = false;
    long status = 0;
    QByteArray body;
    QString error;
};

// One easy handle per post, with curl_global_init run once per process under call_once. The
// QByteArrays stay alive until curl_easy_perform returns, because CURLOPT_POSTFIELDS does not copy
// the payload. Only https is allowed, the client certificate is a PKCS#12 file, and the peer and
// host are always verified. The connect timeout is held between 1 and 30 seconds and the total
// timeout is at least 1.
Http post(const VerifactuSettings &s, const QByteArray &payload)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Http h;
    CURL *curl = curl_easy_init();
    if (!curl) {
        h.error = QStringLiteral("curl_easy_init");
        return h;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray url = s.endpoint.toUtf8();
    const QByteArray cert = s.certificado.toLocal8Bit();
    const QByteArray pass = s.clave.toUtf8();
    const QByteArray ca = s.ca.toLocal8Bit();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=UTF-8");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(payload.size()));
    curl_easy_setopt(curl, CURLOPT_SSLCERT, cert.constData());
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "P12");
    if (!pass.isEmpty())
        curl_easy_setopt(curl, CURLOPT_KEYPASSWD, pass.constData());
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(std::max(1, std::min(s.timeoutSeconds, 30))));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(std::max(1, s.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &h.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(curl);
    // A transfer that completes counts as transportOk whatever the HTTP status; the status is kept
    // only to describe a response that cannot be parsed.
    if (rc == CURLE_OK) {
        h.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &h.status);
    } else {
        // curl's error buffer holds the more specific message; its generic text for the code is
        // used only when the buffer stayed empty.
        h.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return h;
}

// The sending turn, held until the transaction ends (a workstation that dies lets it go).
bool takeTurn(fb::Transaction &turn)
{
    // The UPDATE on row 1 locks it until the turn transaction ends, so a second sender's UPDATE
    // fails with a DbError and the function answers false.
    try {
        fb::retryOnUpdateConflict([&turn] {
            fb::Statement st(turn.connection(),
                             QStringLiteral("UPDATE VF_TURNO_ENVIO SET EN_CURSO = EN_CURSO + 1 WHERE ID = 1"), &turn);
            st.execute();
        });
        return true;
    } catch (const fb::DbError &) {
        return false; // another sender holds the turn, or the database cannot be reached
    }
}

// Takes the next id from the sequence first so the caller can tag records with this send. Empty
// answer fields are stored as NULL, and the detail is cut to 1000 characters.
int logSend(fb::Connection &c, int registros, const QString &resultado, const RespuestaAgencia &r,
            const QString &detalle, const QByteArray &body)
{
    const int id = fb::queryValue(c, QStringLiteral("SELECT NEXT VALUE FOR ID_VF_ENVIO FROM RDB$DATABASE")).toInt();
    fb::execute(
        c,
        QStringLiteral("INSERT INTO VF_ENVIO (ID, FECHA, REGISTROS, RESULTADO, ESTADO_ENVIO, CSV, ESPERA, DETALLE, "
                       "RESPUESTA) VALUES (?, CURRENT_TIMESTAMP, ?, ?, ?, ?, ?, ?, ?)"),
        {id, registros, resultado, r.estadoEnvio.isEmpty() ? QVariant() : QVariant(r.estadoEnvio),
         r.csv.isEmpty() ? QVariant() : QVariant(r.csv), r.tiempoEspera > 0 ? QVariant(r.tiempoEspera) : QVariant(),
         detalle.left(1000), body.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(body))});
    return id;
}

// Seconds still to wait by the agency's last word, rounded up; 0 when free to send.
int waitLeft(fb::Connection &c)
{
    // Only the latest send that carried a wait counts. With ESPERA 60 and 59001 ms elapsed, leftMs
    // is 999, which rounds up to 1 second; once 60000 ms or more have passed, leftMs is clamped to
    // 0.
    fb::Statement st(c, QStringLiteral("SELECT FIRST 1 DATEDIFF(MILLISECOND FROM FECHA TO CURRENT_TIMESTAMP), ESPERA "
                                       "FROM VF_ENVIO WHERE ESPERA > 0 ORDER BY ID DESC"));
    st.execute();
    qint64 leftMs = 0;
    if (st.fetch())
        leftMs = std::max<qint64>(0, st.value(1).toLongLong() * 1000 - st.value(0).toLongLong());
    st.close();
    return int((leftMs + 999) / 1000);
}

// Whether the last message posted found the service down or answering no records: what is
// sent next went late through that outage, and the agency is told so.
bool lastSendingFailed(fb::Connection &c)
{
    // With no send logged yet the value is null and the answer is false.
    const QVariant last = fb::queryValue(c, QStringLiteral("SELECT FIRST 1 RESULTADO FROM VF_ENVIO ORDER BY ID DESC"));
    return !last.isNull() && last.toString() != QLatin1String("RESPUESTA");
}

// One pending row. operacion holds "Alta" or "Anulacion" and fecha is formatted DD-MM-YYYY, so
// both can be compared directly with the answer lines.
struct Pendiente
{
    int id;
    QString numSerie, fecha, operacion, xml;
    int intentos;
};

// Maps an answer line to the ESTADO column. A duplicate takes the state the agency reports for the
// record it holds: "AceptadaConErrores" gives ACEPTADO_ERRORES, any other reported state gives
// CORRECTO. Everything else is INCORRECTO.
QString estadoColumna(const RespuestaLinea &l)
{
    if (l.estadoRegistro == QLatin1String("Correcto"))
        return QStringLiteral("CORRECTO");
    if (l.estadoRegistro == QLatin1String("AceptadoConErrores"))
        return QStringLiteral("ACEPTADO_ERRORES");
    if (l.codigoError == kDuplicado && !l.estadoDuplicado.isEmpty())
        return l.estadoDuplicado == QLatin1String("AceptadaConErrores") ? QStringLiteral("ACEPTADO_ERRORES")
                                                                        : QStringLiteral("CORRECTO");
    return QStringLiteral("INCORRECTO");
}

} // namespace

QByteArray envelope(const QString &mensaje)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                           "<soapenv:Header/><soapenv:Body>") +
            mensaje + QStringLiteral("</soapenv:Body></soapenv:Envelope>"))
        .toUtf8();
}

// Tracks the element path and points line at the RespuestaLinea being read, so its fields fill
// that line while the message-level CSV, EstadoEnvio and TiempoEsperaEnvio are taken only outside
// a line. Text that is only whitespace is ignored.
RespuestaAgencia parseRespuesta(const QByteArray &body)
{
    RespuestaAgencia r;
    QXmlStreamReader in(body);
    QStringList path;
    RespuestaLinea *line = nullptr;
    bool sawAnswer = false;
    while (!in.atEnd()) {
        const auto token = in.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = in.name().toString();
            path.append(name);
            if (name == QLatin1String("RespuestaRegFactuSistemaFacturacion"))
                sawAnswer = true;
            if (name == QLatin1String("RespuestaLinea")) {
                r.lineas.append(RespuestaLinea{});
                line = &r.lineas.last();
            }
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            if (path.last() == QLatin1String("RespuestaLinea"))
                line = nullptr;
            path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::Characters || path.isEmpty())
            continue;
        const QString name = path.last();
        const QString value = in.text().toString().trimmed();
        if (value.isEmpty())
            continue;
        if (name == QLatin1String("faultstring"))
            r.fault += value;
        else if (line) {
            if (name == QLatin1String("NumSerieFactura") || name == QLatin1String("NumSerieFacturaAnulada"))
                line->numSerie = value;
            else if (name == QLatin1String("FechaExpedicionFactura") ||
                     name == QLatin1String("FechaExpedicionFacturaAnulada"))
                line->fecha = value;
            else if (name == QLatin1String("TipoOperacion"))
                line->operacion = value;
            else if (name == QLatin1String("EstadoRegistro"))
                line->estadoRegistro = value;
            else if (name == QLatin1String("CodigoErrorRegistro") && !path.contains(QLatin1String("RegistroDuplicado")))
                line->codigoError = value.toInt();
            else if (name == QLatin1String("DescripcionErrorRegistro") &&
                     !path.contains(QLatin1String("RegistroDuplicado")))
                line->descripcionError = value;
            else if (name == QLatin1String("EstadoRegistroDuplicado"))
                line->estadoDuplicado = value;
        } else if (name == QLatin1String("CSV"))
            r.csv = value;
        else if (name == QLatin1String("EstadoEnvio"))
            r.estadoEnvio = value;
        else if (name == QLatin1String("TiempoEsperaEnvio"))
            r.tiempoEspera = value.toInt();
    }
    // An answer is usable only with no XML error, the answer element present, no SOAP fault and an
    // EstadoEnvio.
    r.ok = !in.hasError() && sawAnswer && r.fault.isEmpty() && !r.estadoEnvio.isEmpty();
    return r;
}

ResultadoEnvio enviaPendientes(fb::Connection &c, const VerifactuSettings &s)
{
    ResultadoEnvio out;
    if (!s.canSend()) {
        out.kind = ResultadoEnvio::NoConfigurado;
        out.detalle = s.motivoNoEnvio();
        return out;
    }
    // The turn transaction stays open across the whole loop and is committed only at the end,
    // which keeps other senders out for that long.
    fb::Transaction turn(c);
    turn.start();
    if (!takeTurn(turn)) {
        out.kind = ResultadoEnvio::Ocupado;
        return out;
    }
    const Obligado o = obligado(c);
    const bool afterOutage = lastSendingFailed(c);
    for (;;) {
        QList<Pendiente> batch;
        {
            fb::Statement st(
                c,
                QStringLiteral("SELECT FIRST %1 ID, NUMSERIE, FECHA_EXPEDICION, TIPO, XML, INTENTOS FROM VF_REGISTRO "
                               "WHERE ESTADO = 'PENDIENTE' ORDER BY ID")
                    .arg(kMaxRegistrosMensaje));
            st.execute();
            while (st.fetch())
                batch.append({st.value(0).toInt(), st.value(1).toString(), fecha(st.value(2).toDate()),
                              st.value(3).toString() == QLatin1String("ALTA") ? QStringLiteral("Alta")
                                                                              : QStringLiteral("Anulacion"),
                              st.value(4).toString(), st.value(5).toInt()});
        }
        if (batch.isEmpty())
            break;
        // A full batch is sent at once; a partial one first respects the agency's wait. That wait
        // becomes the result only when nothing has been sent yet in this run.
        if (batch.size() < kMaxRegistrosMensaje) {
            if (const int left = waitLeft(c); left > 0) {
                if (out.mensajes == 0) {
                    out.kind = ResultadoEnvio::Esperando;
                    out.esperaSegundos = left;
                }
                break;
            }
        }
        QStringList xml;
        bool incidencia = afterOutage;
        const SistemaInformatico sistema = s.sistema(QString());
        for (const Pendiente &p : batch) {
            xml.append(conProductor(p.xml, sistema));
            // A message counts as late if the previous send failed or any record in it was posted
            // before.
            incidencia = incidencia || p.intentos > 0; // posted before without an answer
        }
        // Attempts are counted before posting, so a record whose post never gets an answer has
        // INTENTOS above 0 and its next message is flagged as late.
        fb::execute(c,
                    QStringLiteral("UPDATE VF_REGISTRO SET INTENTOS = INTENTOS + 1, F_ENVIO = CURRENT_TIMESTAMP "
                                   "WHERE ESTADO = 'PENDIENTE' AND ID BETWEEN ? AND ?"),
                    {batch.first().id, batch.last().id});
        const Http h = post(s, envelope(mensajeRegFactu(o.nombre, o.nif, xml, incidencia)));
        ++out.mensajes;
        // Without a transport answer the records stay PENDIENTE and are taken again on the next
        // run.
        if (!h.transportOk) {
            logSend(c, batch.size(), QStringLiteral("SIN_RESPUESTA"), {}, h.error, {});
            out.kind = ResultadoEnvio::SinRespuesta;
            out.detalle = h.error;
            break;
        }
        const RespuestaAgencia r = parseRespuesta(h.body);
        if (!r.ok) {
            const QString why = !r.fault.isEmpty() ? r.fault : QStringLiteral("HTTP %1").arg(h.status);
            logSend(c, batch.size(), QStringLiteral("ERROR"), r, why, h.body);
            out.kind = ResultadoEnvio::Fallo;
            out.detalle = why;
            break;
        }
        const int envio = logSend(c, batch.size(), QStringLiteral("RESPUESTA"), r, {}, h.body);
        out.tiempoEspera = r.tiempoEspera;
        // The database lets a record's answer be written only in a transaction that names the
        // message it came in.
        fb::TransactionScope answers(c);
        // Sets the VF_RESPUESTA user-transaction context to this send's id inside the answers
        // transaction, before any record is updated.
        fb::execute(c,
                    QStringLiteral("EXECUTE BLOCK (E VARCHAR(12) = ?) AS DECLARE R INTEGER; BEGIN "
                                   "R = RDB$SET_CONTEXT('USER_TRANSACTION', 'VF_RESPUESTA', E); END"),
                    {QString::number(envio)});
        QHash<QString, RespuestaLinea> byKey;
        for (const RespuestaLinea &l : r.lineas)
            byKey.insert(l.operacion + QLatin1Char('|') + l.numSerie + QLatin1Char('|') + l.fecha, l);
        // A record missing from the answer lines counts as accepted only when the whole send is
        // Correcto; otherwise it stays pending.
        for (const Pendiente &p : batch) {
            const auto it = byKey.constFind(p.operacion + QLatin1Char('|') + p.numSerie + QLatin1Char('|') + p.fecha);
            RespuestaLinea l;
            if (it != byKey.cend())
                l = *it;
            else if (r.estadoEnvio == QLatin1String("Correcto"))
                l.estadoRegistro = QStringLiteral("Correcto");
            else
                continue; // not answered: stays pending
            const QString estado = estadoColumna(l);
            fb::execute(
                c,
                QStringLiteral("UPDATE VF_REGISTRO SET ESTADO = ?, CODIGO_ERROR = ?, DESCRIPCION_ERROR = ?, CSV = ?, "
                               "F_RESPUESTA = CURRENT_TIMESTAMP, ENVIO = ? WHERE ID = ?"),
                {estado, l.codigoError ? QVariant(l.codigoError) : QVariant(),
                 l.descripcionError.isEmpty() ? QVariant() : QVariant(l.descripcionError.left(500)),
                 r.csv.isEmpty() ? QVariant() : QVariant(r.csv), envio, p.id});
            ++out.enviados;
            if (estado == QLatin1String("CORRECTO"))
                ++out.aceptados;
            else if (estado == QLatin1String("ACEPTADO_ERRORES"))
                ++out.conErrores;
            else
                ++out.rechazados;
        }
        answers.commit();
        out.kind = ResultadoEnvio::Enviado;
        // A full batch may be followed by more pending records, so the loop runs again; a partial
        // one means the pending rows are exhausted.
        if (batch.size() < kMaxRegistrosMensaje)
            break; // the next message waits for the agency's time
    }
    turn.commit();
    return out;
}

// NoConfigurado adds the reason in parentheses when there is one; the other kinds fill their
// message with the counts, the wait or the error detail.
QString describe(const ResultadoEnvio &r)
{
    switch (r.kind) {
    case ResultadoEnvio::NoConfigurado:
        return r.detalle.isEmpty() ? txt(3940) : txt(3940) + QStringLiteral(" (") + r.detalle + QLatin1Char(')');
    case ResultadoEnvio::NadaPendiente:
        return txt(3941);
    case ResultadoEnvio::Esperando:
        return txt(3942).arg(r.esperaSegundos);
    case ResultadoEnvio::Ocupado:
        return txt(3943);
    case ResultadoEnvio::Enviado:
        return txt(3944).arg(r.enviados).arg(r.aceptados).arg(r.conErrores).arg(r.rechazados);
    case ResultadoEnvio::SinRespuesta:
        return txt(3945).arg(r.detalle);
    case ResultadoEnvio::Fallo:
        return txt(3946).arg(r.detalle);
    }
    return {};
}

} // namespace quorvel::verifactu
