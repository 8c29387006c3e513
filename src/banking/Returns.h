#pragma once

#include "data/fb/Connection.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// A reason a bank gives for a returned debit (table MOTIVOS_DEVOLUCION): its ISO 20022 code and
// its words in Spanish.
struct ReturnReason
{
    QString code;
    QString description;
};
QList<ReturnReason> returnReasons(fb::Connection &connection);
// The words of a reason; the code itself for one the table does not hold.
QString returnReasonText(fb::Connection &connection, const QString &code);
// Four capital letters or digits, as ISO 20022 writes reason codes.
bool isReturnReasonCode(const QString &code);

// A debit the bank did not collect or took back.
struct DebitReturn
{
    int invoice = 0;
    QString reason; // ISO code
    QDate date;
    double fee = 0;    // what the bank charged for it
    double amount = 0; // 0: the invoice's total
    QString reference; // the debit's end-to-end reference, when known
    QString mandate;   // the mandate the bank names, when it names one
    QString origin;    // the bank file it came from; empty when typed in
};

// Records the return in the invoice's history and takes the invoice out of its remittance:
// unpaid again, free for a later remittance. Refused (RemittanceRefused) when the invoice is in
// no remittance, the reason is no ISO code, the date is missing or the fee negative. Returns the
// ID of the history row.
int recordReturn(fb::Connection &connection, const DebitReturn &debitReturn);

// One returned debit as a bank file tells it.
struct BankReturn
{
    QString reference; // end-to-end reference of the original debit
    QString mandate;
    QString reason;
    QString information; // the bank's additional words
    QDate date;
    double amount = 0;
    double fee = 0;
};

// A payment status report (pain.002.001.03 or .001.10) or a debit notification (camt.054.001.02
// or .001.08): which message it is and the debits it returns (rejected transactions, returned
// entries); the accepted ones are left out.
struct BankReturnFile
{
    QString message; // e.g. "camt.054.001.08"
    QList<BankReturn> returns;
};

// Reads the bank's file. Throws std::runtime_error naming the file when it is no XML, or a
// message of none of the four kinds.
BankReturnFile readBankReturns(const QByteArray &xml, const QString &name);
BankReturnFile readBankReturnFile(const QString &path);

struct ImportedReturns
{
    QList<int> invoices; // taken back to unpaid
    QStringList skipped; // one line per return not recorded, with why
};

// Records the file's returns whose debit is an invoice of this program still in a remittance, all
// in one transaction; the rest are listed as skipped (a debit not made here, one already recorded,
// an invoice no longer in a remittance).
ImportedReturns importBankReturns(fb::Connection &connection, const BankReturnFile &file);

} // namespace quorvel
