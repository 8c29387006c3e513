#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace quorvel::verifactu {

// The fields a registration record's fingerprint is made of, as they are written in its XML.
struct AltaHashFields
{
    QString idEmisorFactura;
    QString numSerieFactura;
    QString fechaExpedicionFactura; // DD-MM-YYYY
    QString tipoFactura;
    QString cuotaTotal;
    QString importeTotal;
    QString huellaAnterior; // empty for the first record of the chain
    QString fechaHoraHusoGenRegistro;
};

struct AnulacionHashFields
{
    QString idEmisorFacturaAnulada;
    QString numSerieFacturaAnulada;
    QString fechaExpedicionFacturaAnulada;
    QString huellaAnterior;
    QString fechaHoraHusoGenRegistro;
};

// "name=value&name=value…" with each value trimmed of surrounding blanks: the text the agency
// hashes. A missing value leaves "name=".
QString hashInput(const QList<QPair<QString, QString>> &fields);
QString hashInput(const AltaHashFields &f);
QString hashInput(const AnulacionHashFields &f);

// SHA-256 of the UTF-8 bytes of the text, 64 upper-case hexadecimal digits.
QString huella(const QString &input);
inline QString huella(const AltaHashFields &f) { return huella(hashInput(f)); }
inline QString huella(const AnulacionHashFields &f) { return huella(hashInput(f)); }

} // namespace quorvel::verifactu
