#pragma once

#include "verifactu/FacturaeSignature.h"

#include <QString>

namespace fb {
class Connection;
}

namespace quorvel {

struct FacturaeGuardada
{
    QString fichero;
    bool firmada = false;
    int documento = 0; // the copy's DOCUMENTOS row
};

// Writes the electronic invoice of a sales invoice to `destino` (whole, under a temporary name,
// then renamed over it), signed with the certificate when one is given, and keeps a copy in the
// document store linked to the invoice. The caller decides whether `destino` may be replaced.
// Refused with DatasetError (nothing written) when the file cannot be made, signed or written.
FacturaeGuardada guardaFacturae(fb::Connection &c, int ventaId, const QString &destino,
                                const verifactu::CertificadoFirma *certificado);

} // namespace quorvel
