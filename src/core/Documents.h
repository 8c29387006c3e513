#pragma once

#include <QDate>
#include <QString>
#include <stdexcept>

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
bool buscaDoc(int id);                   // ZDoc: one DOCUMENTOS row

// New records in insert state with their defaults.
void nuevaFac();
void nuevoPres();
void nuevoGasto();
void nuevoProducto();
// A new DOCUMENTOS row in ZDoc: today, the root folder, no owner yet (the caller sets it).
void nuevoDoc();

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
// The same copy dated as given instead of today (a document typed in after the fact): its number
// is drawn with that date, so the date is never changed on a registered invoice afterwards.
int duplicateSalesDocument(Dataset &header, const QDate &fecha);
int dupRecID(Dataset &dataset);
QString dupRecArt(Dataset &product);

// An invoice numbered in series A, B or R may be deleted only while it is the last of its series,
// neither collected nor in a remittance (its number then goes back to the counter): Spanish
// invoices are numbered without gaps. Any other is corrected by a rectifying invoice.
enum class InvoiceDeletion { Allowed, NotLastOfSeries, Collected, InRemittance };
InvoiceDeletion puedeBorrarFactura(const Dataset &header);
// The user's explanation of a refusal, naming the invoice.
QString motivoNoBorrar(InvoiceDeletion why, const QString &numdocu);

// A delete refused by the numbering rules; nothing was changed.
class DocumentRefused : public std::runtime_error
{
public:
    DocumentRefused(InvoiceDeletion why, const QString &message)
        : std::runtime_error(message.toStdString()), m_why(why), m_message(message)
    {
    }
    InvoiceDeletion why() const { return m_why; }
    const QString &message() const { return m_message; }

private:
    InvoiceDeletion m_why;
    QString m_message;
};

// A new rectifying invoice (series R) for the invoice `invoiceId`, left in ZCab/ZLin in insert
// state: the customer and lines of the original with the quantities reversed, today's date, and
// the link to the invoice it corrects. Not saved. False when the invoice does not exist.
bool nuevaRectificativa(int invoiceId);

// Deletes the current sales document of the header dataset (ZCab or ZPres) with all its lines in
// one transaction; the lines dataset is emptied. An invoice the numbering rules keep raises
// DocumentRefused; a deleted last invoice gives its number back in the same transaction.
void borraDocumento(Dataset &header, Dataset &lines);

// The description a line takes from its long text: the first 25 characters followed by "...",
// the text's line breaks and tabs read as blanks. Empty when the text gives none (one character
// or less).
QString descripcionDeTexto(const QString &text);

} // namespace quorvel
