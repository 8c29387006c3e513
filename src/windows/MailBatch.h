#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace quorvel {

// What became of the mail of one invoice of a batch.
struct ResultadoEnvio
{
    int factura = 0;
    QString numdocu;
    QString nombre;
    QString direccion;
    bool enviado = false; // the server accepted it (SMTP) or the desktop took it (modes 1 and 2)
    QString texto;        // the line the user reads for it
};

// Mails each invoice's PDF (made first when missing or stale) to its customer. In the SMTP modes
// the whole batch goes through one connection on a worker thread under a progress bar with
// Cancel, and every message the server accepted joins the customer's history; an invoice without
// an address, PDF or usable address is left out and told. At the end one report with a line per
// invoice is shown; the results are also returned.
QList<ResultadoEnvio> enviaFacturas(const QList<int> &ids, QWidget *parent);

} // namespace quorvel
