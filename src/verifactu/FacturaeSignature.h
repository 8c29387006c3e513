#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quorvel::verifactu {

// The signature policy electronic invoices are signed under, and the published hash (SHA-1,
// base64) of its document, as every signature names them.
inline const QString kPoliticaFirma = QStringLiteral(
    "http://www.facturae.es/politica_de_firma_formato_facturae/politica_de_firma_formato_facturae_v3_1.pdf");
inline const QString kHashPoliticaFirma = QStringLiteral("Ohixl6upD6av8N7pEvDABhEL6hM=");
inline const QString kDescripcionPoliticaFirma = QStringLiteral("Política de Firma FacturaE v3.1");
inline const QString kNsXades = QStringLiteral("http://uri.etsi.org/01903/v1.3.2#");

// The company's PKCS#12 certificate and its password (never logged or shown).
struct CertificadoFirma
{
    QString fichero;
    QByteArray clave;
};

// The electronic invoice with an enveloped XAdES-EPES signature made with the certificate: the
// whole document and the signed qualifying properties (signing time, the certificate's digest,
// the signature policy and the format of the signed data) are covered by it. Refused with
// DatasetError when the certificate cannot be read or the signature made.
QByteArray firmaFacturae(const QByteArray &xml, const CertificadoFirma &certificado,
                         const QDateTime &momento = QDateTime::currentDateTimeUtc());

} // namespace quorvel::verifactu
