#pragma once

#include <QVariantMap>

namespace quorvel {

class Dataset;

// The address block of a document header (DIRECCION): street, second line, town and postcode,
// each on its own line, the province's name after the postcode (" - ") and, for sales documents,
// the country's name on a line of its own. The header is put into edit when it is not.
void componeDireccion(Dataset &header, bool withCountry);

// Copies the customer at the current row of `customer` (a CLIENTES row) into a sales header:
// names, tax id, address, payment method, province and country when the customer has them, bank
// only when the header's column holds it whole, the account (the IBAN for an invoice, the
// national account for a quote; NULL when the customer has none), discount, surcharge and VAT
// flags; then the address block. ORIGEN is left to the caller.
void ponCliente(Dataset &header, const Dataset &customer, bool invoice);
// The same from a customer row read by column name (the demo generator reads them so).
void ponCliente(Dataset &header, const QVariantMap &customer, bool invoice);

// The same for a supplier (a PROVEEDORES row) picked for an expense; no country line.
void ponProveedor(Dataset &expense, const Dataset &supplier);
void ponProveedor(Dataset &expense, const QVariantMap &supplier);

} // namespace quorvel
