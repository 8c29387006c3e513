#pragma once

namespace quorvel {

class Dataset;

// Fills the hooks the record rules call (numbering, totals, days of a payment method) with the
// commercial core's operations. Run once after the data module is made.
void installCommercialHooks();

// Saves a sales document kept in the cache (header and lines) in one transaction. A header
// without a number draws it inside that transaction, so a failed save gives the number back.
// A failure is reported, the cache keeps the changes, and the failure goes on to the caller.
void grabaDocumento(Dataset &header, Dataset &lines);
void grabaFactura();     // ZCab and ZLin
void grabaPresupuesto(); // ZPres and ZLinPres

} // namespace quorvel
