#pragma once

#include <QDate>
#include <QString>

namespace quorvel {

class Dataset;

// Loading a document or product into the data module's shared datasets; true when found. The
// sales loaders load the lines whether or not the header was found.
bool buscaFacturaV(int id);
bool buscaPresupuestoV(int id);
bool buscaPresupuestoDesdeFactura(int invoiceId);
bool buscaGasto(int id);
bool buscaArticulo(const QString &code); // ZArticulos, read-only
bool buscaProducto(const QString &code); // ZArt, editable

// New records in insert state with their defaults.
void nuevaFac();
void nuevoPres();
void nuevoGasto();
void nuevoProducto();

// Fill the current invoice (quote) line from a product and recompute the document.
void setArticulo(const QString &code);
void setArticuloPres(const QString &code);

// Days to the due date of a payment method; 0 for none.
int diasFPago(int formaPago);

// Turns a quote into a new invoice of the given series and date, numbered inside the save's
// transaction. False when the quote does not exist; a failed save is reported and raised.
bool hazFactura(int quoteId, const QString &serie, const QDate &fecha);

// Copies of the current record; they return the new key.
int dupRecVen(Dataset &header);
int dupRecID(Dataset &dataset);
QString dupRecArt(Dataset &product);

// Deletes the current sales document of the header dataset (ZCab or ZPres) with all its lines in
// one transaction; the lines dataset is emptied.
void borraDocumento(Dataset &header, Dataset &lines);

} // namespace quorvel
