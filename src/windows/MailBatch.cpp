/*
 * Mails a batch of sales invoices in two passes. The first pass runs under a busy indicator. For
 * each invoice it reads the number, name, customer address and PDF, then does one of three things:
 * records why the invoice cannot go, hands it to the desktop mail program, or builds the full
 * message into a Carta. The second pass sends all built messages through one SMTP session inside
 * runWithProgress. Each Carta's outcome is then written back into its result by index, and the
 * accepted ones go into the mail history. Results keep the order of the given ids.
 */
#include "MailBatch.h"

#include "BackupWindows.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "browse/BusyIndicator.h"
#include "core/MailHistory.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "documents/PdfDocuments.h"
#include "mail/DesktopMail.h"
#include "mail/MailError.h"
#include "mail/MailMessage.h"
#include "mail/MailSettings.h"
#include "mail/SmtpSession.h"
#include "reports/TInformes.h"

#include <QStringList>
#include <vector>

namespace quorvel {

namespace {

// One message queued for SMTP. resultado points back at its entry in the results list, so the
// sending pass can write its outcome there after the loop. intentada stays false when Cancel
// stopped the batch before this message.
struct Carta
{
    int resultado = 0; // index into the results
    int cliente = 0;
    QString para;
    mail::OutgoingMail mensaje;
    QByteArray bytes;
    bool intentada = false;
    mail::SendResult respuesta;
};

// Reads one expression for one invoice, with the customer joined through ORIGEN so that C.*
// columns can be asked for. expr is pasted into the SQL text, while the invoice id is bound as a
// parameter. With no matching customer, the LEFT JOIN leaves the C columns null.
QVariant columna(int factura, const char *expr)
{
    return fb::queryValue(datos().db(),
                          QStringLiteral("SELECT %1 FROM VENTAS V LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN WHERE V.ID = ?")
                              .arg(QLatin1String(expr)),
                          {factura});
}

// Gives "number — name <address>: text", or "number — name: text" when the address is empty.
QString lineaDe(const ResultadoEnvio &r)
{
    const QString quien = r.direccion.isEmpty() ? r.nombre : r.nombre + QStringLiteral(" <") + r.direccion + QLatin1Char('>');
    return r.numdocu + QStringLiteral(" — ") + quien + QStringLiteral(": ") + r.texto;
}

} // namespace

QList<ResultadoEnvio> enviaFacturas(const QList<int> &ids, QWidget *parent)
{
    QList<ResultadoEnvio> resultados;
    if (ids.isEmpty())
        return resultados;
    // Without the report host no PDF can be made, so the batch shows a message and returns an
    // empty list before reading any invoice.
    TInformes *host = TInformes::instance();
    if (!host) {
        mensaje(txt(3525));
        return resultados;
    }
    // Taken once for the whole batch, so every invoice uses the same mode, sender and copy-to-self
    // choice.
    const mail::MailSettings settings = mail::MailSettings::current();
    std::vector<Carta> cartas;
    {
        const BusyScope busy(txt(547), parent);
        for (int id : ids) {
            ResultadoEnvio r;
            r.factura = id;
            r.numdocu = columna(id, "V.NUMDOCU").toString();
            r.nombre = columna(id, "V.NOMBRE").toString();
            r.direccion = columna(id, "C.EMAIL").toString().trimmed();
            const int cliente = columna(id, "V.ORIGEN").toInt();
            // No address: the invoice gets its message text and is not mailed.
            if (r.direccion.isEmpty()) {
                r.texto = txt(4525);
                resultados << r;
                continue;
            }
            QString error;
            // An empty path stops this invoice. error may be left empty; a general text with an
            // empty argument is then used instead.
            const QString pdf = currentPdfPath(*host, id, QStringLiteral("FV"), &error);
            if (pdf.isEmpty()) {
                // Never the invoice mail without the invoice.
                r.texto = error.isEmpty() ? txt(4521).arg(QString()) : error;
                resultados << r;
                continue;
            }
            // The desktop modes mail at once, one invoice at a time. A MailError becomes that
            // invoice's text instead of ending the batch.
            if (!settings.usesSmtp()) {
                try {
                    mail::sendWithDesktop(r.direccion, pdf);
                    r.enviado = true;
                    r.texto = txt(4529);
                } catch (const mail::MailError &e) {
                    r.texto = e.text();
                }
                resultados << r;
                continue;
            }
            Carta carta;
            carta.cliente = cliente;
            carta.para = r.direccion;
            carta.mensaje.fromAddress = settings.sender;
            carta.mensaje.toAddress = r.direccion;
            carta.mensaje.toName = r.nombre;
            carta.mensaje.subject = txt(4526).arg(r.numdocu);
            carta.mensaje.body = txt(4527).arg(r.numdocu);
            carta.mensaje.attachment = pdf;
            try {
                carta.bytes = mail::buildMessage(carta.mensaje);
            } catch (const mail::MailError &e) {
                r.texto = e.text(); // not one plain address, an unreadable PDF
                resultados << r;
                continue;
            }
            // Taken before the append, so it is the position r will have in resultados.
            carta.resultado = int(resultados.size());
            resultados << r;
            cartas.push_back(std::move(carta));
        }
    }

    if (!cartas.empty()) {
        const QString caption = txt(4528);
        runWithProgress(parent, caption, [&](const BackupProgress &progress) {
            // Built inside the callback, so the session lives only for the sending loop and ends
            // when the callback returns, after a Cancel as well.
            mail::SmtpSession session(settings.smtp); // one connection for the whole batch
            const int total = int(cartas.size());
            for (int i = 0; i < total; ++i) {
                Carta &c = cartas[size_t(i)];
                // progress takes a value out of 1000. With 4 messages, the third (i = 2) reports 2
                // × 1000 / 4 = 500. A false return means Cancel, and the remaining Cartas keep
                // intentada false.
                if (!progress(caption + QStringLiteral("\n") + c.para, i * 1000 / total))
                    return;
                QStringList sobre{c.para};
                // The sender gets a copy only when asked for, and only when it is not already the
                // recipient (compared without case), so no one gets the same message twice.
                if (settings.copyToSelf && settings.sender.compare(c.para, Qt::CaseInsensitive) != 0)
                    sobre << settings.sender; // a blind copy: in the envelope only
                // The outcome is kept in respuesta and read only after the sending pass.
                c.respuesta = session.send(c.mensaje.fromAddress, sobre, c.bytes);
                c.intentada = true;
            }
            progress(caption, 1000);
        });
        // After runWithProgress returns, each Carta's outcome goes into its result through the
        // stored index.
        for (const Carta &c : cartas) {
            ResultadoEnvio &r = resultados[c.resultado];
            // Not tried, because Cancel stopped the batch before it.
            if (!c.intentada) {
                r.texto = txt(4530);
                continue;
            }
            if (!c.respuesta.accepted) {
                r.texto = c.respuesta.error;
                continue;
            }
            r.enviado = true;
            r.texto = txt(4529);
            EnvioHecho hecho;
            hecho.origen = c.cliente;
            hecho.asunto = c.mensaje.subject;
            hecho.texto = c.mensaje.body;
            hecho.respuesta = c.respuesta.reply;
            // A failure to write the history does not undo the send: enviado stays true and only
            // the text changes.
            try {
                registraEnvio(hecho);
            } catch (const std::exception &) {
                r.texto = txt(4531); // sent, but the history could not be written
            }
        }
    }

    // One report covers every invoice, mailed or not, in the order of the ids.
    QStringList lineas;
    for (const ResultadoEnvio &r : std::as_const(resultados))
        lineas << lineaDe(r);
    mensaje(lineas.join(QLatin1Char('\n')));
    return resultados;
}

} // namespace quorvel
