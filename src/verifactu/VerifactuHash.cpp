/*
 * Builds the text a record's fingerprint is computed from and hashes it. The generic hashInput
 * joins name=value pairs in the order given, trimming values but not names; the two struct
 * overloads fix the field names and their order for registration and annulment records. For
 * example {{"A"," 1 "},{"B",""}} gives "A=1&B=". huella then takes SHA-256 of the UTF-8 text.
 */
#include "VerifactuHash.h"

#include <QCryptographicHash>

namespace quorvel::verifactu {

QString hashInput(const QList<QPair<QString, QString>> &fields)
{
    QStringList parts;
    parts.reserve(fields.size());
    // Only the value is trimmed, so the text matches what is written in the XML without
    // surrounding blanks.
    for (const auto &[name, value] : fields)
        parts.append(name + QLatin1Char('=') + value.trimmed());
    return parts.join(QLatin1Char('&'));
}

QString hashInput(const AltaHashFields &f)
{
    return hashInput({{QStringLiteral("IDEmisorFactura"), f.idEmisorFactura},
                      {QStringLiteral("NumSerieFactura"), f.numSerieFactura},
                      {QStringLiteral("FechaExpedicionFactura"), f.fechaExpedicionFactura},
                      {QStringLiteral("TipoFactura"), f.tipoFactura},
                      {QStringLiteral("CuotaTotal"), f.cuotaTotal},
                      {QStringLiteral("ImporteTotal"), f.importeTotal},
                      {QStringLiteral("Huella"), f.huellaAnterior},
                      {QStringLiteral("FechaHoraHusoGenRegistro"), f.fechaHoraHusoGenRegistro}});
}

QString hashInput(const AnulacionHashFields &f)
{
    return hashInput({{QStringLiteral("IDEmisorFacturaAnulada"), f.idEmisorFacturaAnulada},
                      {QStringLiteral("NumSerieFacturaAnulada"), f.numSerieFacturaAnulada},
                      {QStringLiteral("FechaExpedicionFacturaAnulada"), f.fechaExpedicionFacturaAnulada},
                      {QStringLiteral("Huella"), f.huellaAnterior},
                      {QStringLiteral("FechaHoraHusoGenRegistro"), f.fechaHoraHusoGenRegistro}});
}

QString huella(const QString &input)
{
    // toHex yields lower-case digits, so they are upper-cased; Latin-1 decoding is exact because
    // hex digits are ASCII.
    return QString::fromLatin1(QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha256).toHex().toUpper());
}

} // namespace quorvel::verifactu
