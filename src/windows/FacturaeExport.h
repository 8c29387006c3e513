#pragma once

class QWidget;

namespace quorvel {

// "Factura electrónica…": asks where to save the electronic invoice of a saved sales invoice and
// writes it, signed with the company's certificate when one is configured (unsigned with a
// warning otherwise); a copy is kept with the invoice's documents.
void exportaFacturaElectronica(QWidget *parent, int ventaId);

} // namespace quorvel
