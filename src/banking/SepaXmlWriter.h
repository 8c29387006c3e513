#pragma once

#include "SepaFileError.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class QIODevice;

namespace quorvel {
class BlockWriter;
}

namespace quorvel {

// A postal address as the company and invoice records hold it.
struct SepaAddress
{
    QString street;
    QString postCode;
    QString town;
    QString province;   // its name
    QString country;    // ISO 3166 two-letter code; empty when the key below is not a known country
    QString countryKey; // the country as the database holds it (PAISES.ID), for messages
};

// One direct debit of a remittance.
struct SepaDebit
{
    QString reference; // end-to-end reference
    QString mandate;   // unique mandate reference
    double amount = 0; // euros
    QString name;
    QString iban;
    SepaAddress address;
    QString remittanceInfo; // the concept shown to the debtor
    QString invoice;        // the invoice's number, to name the debit in messages
    QDate mandateSigned;    // unknown for debits made before mandates were kept
    // FRST (first debit on a recurrent mandate), RCUR (a later one) or OOFF (one-off mandate, and
    // debits made before mandates were kept).
    QString sequenceType = QStringLiteral("OOFF");
    QString mandateProblem; // why the mandate cannot carry the debit (revoked, missing)
};

// Asks the processor to fetch the texts of the debit a few places after debit i, ahead of their
// use. The texts of a large remittance lie scattered over memory, and waiting for each one
// dominates the writing otherwise: writers call this for each debit they write.
inline void prefetchAhead(const QList<SepaDebit> &debits, qsizetype i)
{
    constexpr qsizetype kAhead = 4;
    if (i + kAhead >= debits.size())
        return;
    const SepaDebit &d = debits.at(i + kAhead);
    const auto fetch = [](const QString &s) {
        const char *p = reinterpret_cast<const char *>(s.constData());
        __builtin_prefetch(p);
        if (s.size() > 32) // a long concept spans several cache lines
            for (qsizetype offset = 64; offset < s.size() * 2; offset += 64)
                __builtin_prefetch(p + offset);
    };
    for (const QString *s : {&d.reference, &d.mandate, &d.name, &d.iban, &d.address.street, &d.address.postCode,
                             &d.address.town, &d.address.province, &d.address.country, &d.remittanceInfo})
        fetch(*s);
}

// A remittance: one creditor, one collection date, its debits in order.
struct SepaRemittance
{
    QString taxId;  // the creditor's NIF/CIF
    QString suffix; // creditor business code, "000" when empty
    QString name;
    SepaAddress address;
    QString iban;
    QDate collectionDate;
    QList<SepaDebit> debits;
};

// Writes a remittance as an ISO 20022 customer direct-debit initiation, SEPA core scheme: one
// payment information block for each sequence type (FRST, RCUR, OOFF) the debits carry. Both versions write postal
// addresses hybrid, post code, town, province and country structured and the street as a free
// line: fully unstructured addresses are refused since November 2026.
// Texts are converted to the SEPA character set and cut to their element's length. Data that
// would make the message invalid (a missing name, reference or IBAN, a zero amount) is reported
// through onMessage and the writing is refused with SepaFileError: a bank rejects the whole
// message, so no file is left behind.
class SepaXmlWriter
{
public:
    enum ErrorCode { ErrFile = 0, ErrAmount = 27, ErrData = 30 };
    enum class Version { V02, V08 };

    Version version = Version::V02;

    std::function<void(const QString &)> onMessage; // qWarning when unset
    std::function<QDateTime()> clock;               // the system clock when unset
    // Asked of each debit (by its index) just before it is written; false stops the writing with
    // SepaFileError (ErrData), without a message, and the file is discarded.
    std::function<bool(qsizetype)> acceptDebit;

    void write(const SepaRemittance &remittance, const QString &fileName);
    void write(const SepaRemittance &remittance, QIODevice *device);

    // Of the last message written.
    QString messageId() const { return m_messageId; }
    int numberOfTransactions() const { return m_count; }
    qint64 controlSumCents() const { return m_totalCents; }

private:
    void check(const SepaRemittance &remittance);
    // With a block writer, the message goes to its file through it instead of the device.
    void writeMessage(const SepaRemittance &remittance, QIODevice *device, BlockWriter *writer = nullptr);

    QString m_messageId;
    int m_count = 0;
    qint64 m_totalCents = 0;
};

// An amount in cents as ISO 20022 writes it: two decimals, dot separator.
QString sepaAmount(qint64 cents);

} // namespace quorvel
