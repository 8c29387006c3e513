#pragma once

#include "SepaXmlWriter.h"
#include "data/fb/Connection.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <functional>

namespace quorvel {

// Norma 19.14 flat file; pain.008.001.02 XML; pain.008.001.08 XML.
enum class SepaFormat { Norma1914, Pain008, Pain008v8 };

// The XML message offered first: banks take the current version.
inline constexpr SepaFormat kDefaultXmlFormat = SepaFormat::Pain008v8;

struct RemittanceFileOptions
{
    SepaFormat format = SepaFormat::Norma1914;
    // The word for "invoice" in the debit concept; the program passes its translated text.
    QString invoiceLabel = QStringLiteral("Factura");
    // Currency format of the amount in the debit concept.
    QLocale locale = QLocale(QLocale::Spanish, QLocale::Spain);
    std::function<QDateTime()> clock;               // the system clock when unset
    std::function<void(const QString &)> onMessage; // messages of the writers
};

struct RemittanceFileResult
{
    int debits = 0;
    qint64 totalCents = 0;
    QString fileId; // file identification (flat file) or message identification (XML)
};

// The remittance as its file presents it: the company as creditor, the remittance's date and
// bank account, one debit per invoice with its references and concept, in the order of their
// references. Throws std::runtime_error when the remittance does not exist.
//
// A debit reference is the invoice's date (yyyyMMdd), its ID (ten digits) and the moment the
// references are made (yyMMddhhmmsszzz): unique within the remittance and from one run to the
// next. A debit's mandate is the one its invoice was added with; an invoice added before mandates
// were kept carries the digest of its customer's tax id (EnDeCrypt), and none when the customer
// has no tax id (see remittanceProblems). Country keys that are not a known country leave the country empty (see
// remittanceProblems).
SepaRemittance loadRemittance(fb::Connection &connection, int remittanceId, const RemittanceFileOptions &options = {});

// Everything that keeps the remittance from making a file a bank accepts, one line each, naming
// the invoice: the company's name, tax id, country and business code ("sufijo": three digits,
// 000 to 999; empty means 000), the remittance's account and date, and each debit's reference
// (present and unique), mandate (present, neither revoked nor expired), name, IBAN (check digits
// verified), amount and country; for the XML messages also the company's and the debtor's town.
// Empty when the file can be made.
QStringList remittanceProblems(const SepaRemittance &remittance, SepaFormat format);

// The remittance as its file carries it: IBANs upper-cased and without blanks, debits sorted by
// their reference (the order the flat layout prescribes, used by both formats).
SepaRemittance normalisedRemittance(const SepaRemittance &remittance);

// Writes the remittance's direct-debit file in the chosen format. Nothing is written unless
// every check passes: a remittance without invoices is refused with std::runtime_error, one with
// problems with SepaFileError (code ErrData) whose message lists them all. The file is written
// under a temporary name beside fileName and renamed to it when complete, replacing any file of
// that name (the caller decides whether one may be replaced); a failure leaves nothing behind.
RemittanceFileResult writeRemittanceFile(fb::Connection &connection, int remittanceId, const QString &fileName,
                                         const RemittanceFileOptions &options = {});

// Writes an already loaded remittance.
RemittanceFileResult writeRemittanceFile(const SepaRemittance &remittance, const QString &fileName,
                                         const RemittanceFileOptions &options = {});

// The sequence type of a debit on a mandate of that type (RCUR, OOFF) last used on lastUse
// (invalid: never) and collected on the given day: OOFF for a one-off mandate; for a recurrent
// one FRST until it has been used on an earlier collection, RCUR after.
QString sequenceTypeOf(const QString &mandateType, const QDate &lastUse, const QDate &collection);

// A business code ("sufijo") a creditor identifier admits: three digits.
bool isValidCreditorSuffix(const QString &suffix);

// The mandate reference debits carried before mandates were kept: MD5 of the customer's tax id
// as 32 upper-case hexadecimal digits. Only read for those debits, never given to a new one.
QString EnDeCrypt(const QString &taxId);

// The end-to-end reference of an invoice's debit (see loadRemittance), and back: the invoice's ID
// and date a reference of that form carries; 0 for any other reference.
QString debitReference(const QDate &invoiceDate, int invoiceId, const QString &stamp);
int invoiceOfDebitReference(const QString &reference, QDate *invoiceDate = nullptr);

} // namespace quorvel
