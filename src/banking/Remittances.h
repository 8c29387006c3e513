#pragma once

#include "Mandates.h"
#include "RemittanceFile.h"
#include "data/fb/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace quorvel {

class TDatos;

// A change to a remittance that was refused as a whole: nothing was written. problems holds one
// line per reason, naming the invoice; invoices the IDs of the invoices concerned.
class RemittanceRefused : public std::runtime_error
{
public:
    RemittanceRefused(const QString &message, QStringList problems = {}, QList<int> invoices = {});
    const QString &message() const { return m_message; }
    const QStringList &problems() const { return m_problems; }
    const QList<int> &invoices() const { return m_invoices; }

private:
    QString m_message;
    QStringList m_problems;
    QList<int> m_invoices;
};

// A new remittance in the data module's ZRemesa, left in insert state: dated today, business
// code "000".
void nuevaRemesa(TDatos &datos);
// Loads the remittance into the data module's ZRemesa; false when there is none of that ID.
bool buscaRemesa(TDatos &datos, int id);

struct AddedInvoices
{
    int added = 0;
    QList<Mandate> newMandates; // made for customers who had none for the account
};

// Puts the invoices into the remittance, all or none, in one transaction. Each invoice takes the
// mandate its customer holds for the invoice's account; a customer without one is asked for
// through askSignature (the date the customer signed a new mandate) and the mandate is made. The
// whole addition is refused, before anything is written, when an invoice does not exist, is no
// sales invoice, has nothing to collect, carries no valid IBAN, is already in a remittance or
// collected, or lacks a mandate; and also when another workstation takes one of them meanwhile,
// naming it. Adding marks nothing collected: see markRemittanceCollected.
AddedInvoices addInvoicesToRemittance(fb::Connection &connection, int remittanceId, const QList<int> &invoiceIds,
                                      const SignatureDateSource &askSignature);

// Takes the invoice out of its remittance: pending again, not collected.
void removeInvoiceFromRemittance(fb::Connection &connection, int remittanceId, int invoiceId);

// The remittance's file was handed to the bank: its invoices are collected on the remittance's
// date and their mandates used. Returns how many invoices were marked.
int markRemittanceCollected(fb::Connection &connection, int remittanceId);

// Writes the remittance's file and, once the caller confirms it was handed to the bank
// (handedToBank answers true), marks its invoices collected. A file that fails to be written
// changes nothing.
RemittanceFileResult deliverRemittanceFile(fb::Connection &connection, int remittanceId, const QString &fileName,
                                           const RemittanceFileOptions &options,
                                           const std::function<bool(const RemittanceFileResult &)> &handedToBank);

// Deletes the remittance and clears the documents' link to it, in one transaction. While it has
// invoices it is refused unless releaseInvoices is set (the caller has asked the user); then its
// invoices go back to pending and uncollected in the same transaction.
void deleteRemittance(fb::Connection &connection, int remittanceId, bool releaseInvoices);

// Invoices neither collected nor in a remittance that the pending-invoice list leaves out, and
// why (today: a total of zero or less, as rectifying invoices have).
struct LeftOutInvoice
{
    int id = 0;
    QString number;
    QString name;
    double total = 0;
    QString reason;
};
QList<LeftOutInvoice> invoicesLeftOutOfRemittances(fb::Connection &connection);

} // namespace quorvel
