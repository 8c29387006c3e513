#pragma once

#include "SepaXmlWriter.h"
#include "data/fb/Connection.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <functional>

namespace quorvel {

enum class SepaFormat { Norma1914, Pain008 };

struct RemittanceFileOptions
{
    SepaFormat format = SepaFormat::Norma1914;
    // The word for "invoice" in the debit concept; the program passes its translated text.
    QString invoiceLabel = QStringLiteral("Factura");
    // Currency format of the amount in the debit concept.
    QLocale locale = QLocale(QLocale::Spanish, QLocale::Spain);
    // Invoice IDs in the order the user sees them; debits follow it, unlisted invoices go last
    // by ID. Empty: by ID.
    QList<int> invoiceOrder;
    std::function<QDateTime()> clock;               // the system clock when unset
    std::function<void(const QString &)> onMessage; // missing-data and refusal messages
};

struct RemittanceFileResult
{
    int debits = 0;
    qint64 totalCents = 0;
    QString fileId; // file identification (flat file) or message identification (XML)
};

// The remittance as its file presents it: the company as creditor, the remittance's date and
// bank account, one debit per invoice with its references and concept. Throws
// std::runtime_error when the remittance does not exist.
SepaRemittance loadRemittance(fb::Connection &connection, int remittanceId, const RemittanceFileOptions &options = {});

// Writes the remittance's direct-debit file in the chosen format. Refusals of the writers come
// as SepaFileError; a remittance without invoices is refused before any file is made.
RemittanceFileResult writeRemittanceFile(fb::Connection &connection, int remittanceId, const QString &fileName,
                                         const RemittanceFileOptions &options = {});

// Writes an already loaded remittance.
RemittanceFileResult writeRemittanceFile(const SepaRemittance &remittance, const QString &fileName,
                                         const RemittanceFileOptions &options = {});

// The mandate reference of a customer: MD5 of its tax id as 32 upper-case hexadecimal digits,
// so the same customer always gets the same one.
QString EnDeCrypt(const QString &taxId);

} // namespace quorvel
