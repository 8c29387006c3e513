#pragma once

#include "data/fb/Connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel::verifactu {

// Namespace of the electronic invoice format the public administrations' entry point takes.
inline const QString kNsFacturae = QStringLiteral("http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml");

// The sales invoice with this number (VENTAS.NUMDOCU of an issued invoice); 0 when there is none.
int facturaPorNumero(fb::Connection &c, const QString &numdocu);

// What a public-administration customer lacks of its DIR3 centres (the interface's names of the
// accounting office, managing body and processing unit); empty when nothing is missing or the
// customer is not a public administration.
QStringList centrosQueFaltan(fb::Connection &c, int clienteId);

// The electronic invoice of a stored sales invoice, unsigned, as UTF-8 XML: parties, lines, taxes
// by rate with their surcharge, withholding, totals as stored and printed, payment and, for a
// rectifying invoice, the invoice it corrects. Refused with DatasetError naming what is missing
// (the customer's DIR3 centres, a tax id, an address) when no valid file can be made.
QByteArray facturaeXml(fb::Connection &c, int ventaId);

} // namespace quorvel::verifactu
