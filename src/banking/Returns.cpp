/*
 * Reads banks' reports of rejected or returned direct debits and records each return against its
 * invoice. readBankReturns parses the XML with namespaces and takes the message name from the
 * root's namespace. It then hands a payment status report or a debit notification to its reader,
 * which fills BankReturn entries. importBankReturns matches each entry to an invoice through its
 * debit reference and passes it to recordReturn, which checks it, inserts a DEVOLUCIONES row and
 * releases the invoice from its remittance. The DOM helpers compare local names, so prefixed and
 * unprefixed elements are found alike.
 */
#include "Returns.h"

#include "RemittanceFile.h"
#include "Remittances.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"

#include <QDomDocument>
#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr auto kIsoPrefix = "urn:iso:std:iso:20022:tech:xsd:";

// The first child element of that local name (namespaces aside); a null element when none.
QDomElement child(const QDomElement &parent, const QString &name)
{
    // localName is empty for elements made without namespace processing, so the tag name is
    // compared then.
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == name || (e.localName().isEmpty() && e.tagName() == name))
            return e;
    return {};
}

// Down a path of local names.
QDomElement at(const QDomElement &from, std::initializer_list<const char *> path)
{
    // A null element stops the walk and is returned, so a missing step anywhere gives a null
    // element; an empty path returns from itself.
    QDomElement e = from;
    for (const char *name : path) {
        if (e.isNull())
            break;
        e = child(e, QString::fromLatin1(name));
    }
    return e;
}

QString textAt(const QDomElement &from, std::initializer_list<const char *> path)
{
    // Empty when any step is missing, since a null element's text is empty.
    return at(from, path).text().trimmed();
}

QList<QDomElement> children(const QDomElement &parent, const QString &name)
{
    // Every child of that local name, in document order.
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == name)
            out << e;
    return out;
}

double amountOf(const QDomElement &e) { return e.isNull() ? 0 : e.text().trimmed().toDouble(); }

// Only the first ten characters are read, so both a date and a date-time such as
// 2024-05-03T10:15:00 give the day; anything else gives an invalid date.
QDate dateOf(const QString &text) { return QDate::fromString(text.left(10), Qt::ISODate); }

// The reason of a status or return: its code, or the bank's own when it gives no ISO one.
QString reasonOf(const QDomElement &reasonInfo)
{
    const QString code = textAt(reasonInfo, {"Rsn", "Cd"});
    return code.isEmpty() ? textAt(reasonInfo, {"Rsn", "Prtry"}) : code;
}

void readStatusReport(const QDomElement &report, BankReturnFile &out)
{
    // The transactions carry no date here, so every return takes the report's creation date.
    const QDate reported = dateOf(textAt(report, {"GrpHdr", "CreDtTm"}));
    for (const QDomElement &payment : children(report, QStringLiteral("OrgnlPmtInfAndSts"))) {
        for (const QDomElement &tx : children(payment, QStringLiteral("TxInfAndSts"))) {
            // Only rejected transactions become returns; the others are skipped.
            if (textAt(tx, {"TxSts"}) != QLatin1String("RJCT"))
                continue;
            BankReturn r;
            r.reference = textAt(tx, {"OrgnlEndToEndId"});
            r.mandate = textAt(tx, {"OrgnlTxRef", "MndtRltdInf", "MndtId"});
            // A missing StsRsnInf leaves reason and information empty.
            const QDomElement reason = child(tx, QStringLiteral("StsRsnInf"));
            r.reason = reasonOf(reason);
            r.information = textAt(reason, {"AddtlInf"});
            r.date = reported;
            r.amount = amountOf(at(tx, {"OrgnlTxRef", "Amt", "InstdAmt"}));
            // Fees sum every ChrgsInf amount, so 1.50 and 0.25 give 1.75.
            for (const QDomElement &charge : children(tx, QStringLiteral("ChrgsInf")))
                r.fee += amountOf(child(charge, QStringLiteral("Amt")));
            out.returns << r;
        }
    }
}

// The charges of a transaction: version 02 lists amounts, version 08 records with a total.
double chargesOf(const QDomElement &tx)
{
    const QDomElement charges = child(tx, QStringLiteral("Chrgs"));
    if (charges.isNull())
        return 0;
    // When a total is present the single records are not added as well.
    if (const QDomElement total = child(charges, QStringLiteral("TtlChrgsAndTaxAmt")); !total.isNull())
        return amountOf(total);
    double sum = 0;
    for (const QDomElement &amount : children(charges, QStringLiteral("Amt")))
        sum += amountOf(amount);
    for (const QDomElement &record : children(charges, QStringLiteral("Rcrd")))
        sum += amountOf(child(record, QStringLiteral("Amt")));
    return sum;
}

void readNotification(const QDomElement &message, BankReturnFile &out)
{
    for (const QDomElement &notification : children(message, QStringLiteral("Ntfctn"))) {
        for (const QDomElement &entry : children(notification, QStringLiteral("Ntry"))) {
            // A returned collection is taken from the creditor's account.
            if (textAt(entry, {"CdtDbtInd"}) != QLatin1String("DBIT"))
                continue;
            // The booking date falls back from a date to a date-time, then to the value date; if
            // all are invalid the return stays undated, and importBankReturns dates it today.
            QDate booked = dateOf(textAt(entry, {"BookgDt", "Dt"}));
            if (!booked.isValid())
                booked = dateOf(textAt(entry, {"BookgDt", "DtTm"}));
            if (!booked.isValid())
                booked = dateOf(textAt(entry, {"ValDt", "Dt"}));
            for (const QDomElement &details : children(entry, QStringLiteral("NtryDtls"))) {
                for (const QDomElement &tx : children(details, QStringLiteral("TxDtls"))) {
                    const QDomElement info = child(tx, QStringLiteral("RtrInf"));
                    if (info.isNull())
                        continue;
                    BankReturn r;
                    r.reference = textAt(tx, {"Refs", "EndToEndId"});
                    r.mandate = textAt(tx, {"Refs", "MndtId"});
                    r.reason = reasonOf(info);
                    r.information = textAt(info, {"AddtlInf"});
                    r.date = booked;
                    // The amount is taken from the most specific element present: the
                    // transaction's detailed amount, its own amount, then the entry's.
                    QDomElement amount = at(tx, {"AmtDtls", "TxAmt", "Amt"});
                    if (amount.isNull())
                        amount = child(tx, QStringLiteral("Amt"));
                    if (amount.isNull())
                        amount = child(entry, QStringLiteral("Amt"));
                    r.amount = amountOf(amount);
                    r.fee = chargesOf(tx);
                    out.returns << r;
                }
            }
        }
    }
}

QString releaseSql()
{
    // The same release as removing an invoice from its remittance, conditioned on the remittance
    // the return is recorded against.
    return QStringLiteral("UPDATE VENTAS SET REMESA = NULL, MANDATO = NULL, COBRADO = 0, F_COBRO = NULL "
                          "WHERE ID = ? AND REMESA = ?");
}

} // namespace

bool isReturnReasonCode(const QString &code)
{
    // Exactly four characters, each an upper-case ASCII letter or a digit. Lower case fails, which
    // is why recordReturn upper-cases first.
    return code.size() == 4 && std::all_of(code.begin(), code.end(), [](QChar c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
           });
}

QList<ReturnReason> returnReasons(fb::Connection &c)
{
    fb::Statement st(c, QStringLiteral("SELECT CODIGO, DESCRIPCION FROM MOTIVOS_DEVOLUCION ORDER BY CODIGO"));
    st.execute();
    QList<ReturnReason> out;
    while (st.fetch())
        out << ReturnReason{st.value(0).toString().trimmed(), st.value(1).toString().trimmed()};
    return out;
}

QString returnReasonText(fb::Connection &c, const QString &code)
{
    const QVariant text =
        fb::queryValue(c, QStringLiteral("SELECT DESCRIPCION FROM MOTIVOS_DEVOLUCION WHERE CODIGO = ?"), {code});
    // Falls back to the code itself when no row has it.
    return text.isNull() ? code : text.toString().trimmed();
}

int recordReturn(fb::Connection &c, const DebitReturn &ret)
{
    // The input checks run before the transaction opens.
    const QString reason = ret.reason.trimmed().toUpper();
    if (!isReturnReasonCode(reason))
        throw RemittanceRefused(txt(4453).arg(ret.reason), {}, {ret.invoice});
    if (!ret.date.isValid())
        throw RemittanceRefused(txt(4454), {}, {ret.invoice});
    if (ret.fee < 0)
        throw RemittanceRefused(txt(4455), {}, {ret.invoice});

    fb::TransactionScope scope(c);
    fb::Statement inv(c, QStringLiteral("SELECT NUMDOCU, REMESA, MANDATO, TOTAL FROM VENTAS WHERE ID = ?"));
    inv.bind(0, ret.invoice);
    inv.execute();
    // A missing invoice, or one in no remittance, is refused after a rollback; the message names
    // the invoice's number when it was read, otherwise its ID.
    if (!inv.fetch() || inv.isNull(1)) {
        const QString number = inv.isNull(0) ? QString::number(ret.invoice) : inv.value(0).toString().trimmed();
        inv.close();
        scope.rollback();
        throw RemittanceRefused(txt(4456).arg(number), {}, {ret.invoice});
    }
    const int remittance = inv.value(1).toInt();
    // The return's values win over the invoice's: an empty mandate takes the invoice's, and a zero
    // amount takes its total. Reference and mandate are cut to 35 characters, origin to 20, and
    // empty texts are stored as NULL.
    const QString mandate = ret.mandate.isEmpty() ? inv.value(2).toString().trimmed() : ret.mandate.left(35);
    const double amount = ret.amount != 0 ? ret.amount : inv.value(3).toDouble();
    inv.close();

    // The new ID comes from the NEW_ID procedure for the table, before the insert.
    const int id = fb::queryValue(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID('DEVOLUCIONES')")).toInt();
    fb::execute(c,
                QStringLiteral("INSERT INTO DEVOLUCIONES (ID, FACTURA, REMESA, FECHA, MOTIVO, GASTOS, IMPORTE, "
                               "REFERENCIA, MANDATO, ORIGEN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, ret.invoice, remittance, ret.date, reason, ret.fee, amount,
                 ret.reference.isEmpty() ? QVariant() : QVariant(ret.reference.left(35)),
                 mandate.isEmpty() ? QVariant() : QVariant(mandate),
                 ret.origin.isEmpty() ? QVariant() : QVariant(ret.origin.left(20))});
    // The invoice is released in the same transaction as the insert.
    fb::execute(c, releaseSql(), {ret.invoice, remittance});
    scope.commit();
    return id;
}

BankReturnFile readBankReturns(const QByteArray &xml, const QString &name)
{
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    // Namespace processing is on so that localName works; a parse error names the file, the line
    // and the column.
    if (!doc.setContent(xml, true, &error, &line, &column))
        throw std::runtime_error(
            txt(4457).arg(name, QStringLiteral("%1 (%2:%3)").arg(error).arg(line).arg(column)).toStdString());
    const QDomElement root = doc.documentElement();
    const QString ns = root.namespaceURI();
    // The message name is the namespace after the ISO prefix, e.g.
    // urn:iso:std:iso:20022:tech:xsd:pain.002.001.03 gives pain.002.001.03; any other namespace
    // gives an empty name, which is refused below.
    const QString message = ns.startsWith(QLatin1String(kIsoPrefix)) ? ns.mid(int(strlen(kIsoPrefix))) : QString();
    BankReturnFile out;
    out.message = message;
    if (root.localName() != QLatin1String("Document"))
        throw std::runtime_error(txt(4458).arg(name).toStdString());
    // Two versions each of the status report and the notification are read, each pair by the same
    // reader.
    if (message == QLatin1String("pain.002.001.03") || message == QLatin1String("pain.002.001.10"))
        readStatusReport(child(root, QStringLiteral("CstmrPmtStsRpt")), out);
    else if (message == QLatin1String("camt.054.001.02") || message == QLatin1String("camt.054.001.08"))
        readNotification(child(root, QStringLiteral("BkToCstmrDbtCdtNtfctn")), out);
    else
        throw std::runtime_error(txt(4458).arg(name).toStdString());
    return out;
}

BankReturnFile readBankReturnFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(txt(4457).arg(path, f.errorString()).toStdString());
    // The path serves as the name in error messages.
    return readBankReturns(f.readAll(), path);
}

ImportedReturns importBankReturns(fb::Connection &c, const BankReturnFile &file)
{
    ImportedReturns result;
    fb::TransactionScope scope(c);
    for (const BankReturn &r : file.returns) {
        QDate invoiceDate;
        // A return is skipped, with a line naming its reference, when the reference is no debit
        // reference of a stored invoice, a return with that reference is already recorded, or the
        // invoice is no longer in a remittance.
        const int invoice = invoiceOfDebitReference(r.reference, &invoiceDate);
        const QVariant stored =
            invoice > 0 ? fb::queryValue(c, QStringLiteral("SELECT FECHA FROM VENTAS WHERE ID = ?"), {invoice})
                        : QVariant();
        // The stored invoice date must equal the one the reference carries, not just the ID.
        if (invoice <= 0 || stored.isNull() || stored.toDate() != invoiceDate) {
            result.skipped << txt(4459).arg(r.reference);
            continue;
        }
        if (fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM DEVOLUCIONES WHERE REFERENCIA = ?"), {r.reference})
                .toInt() > 0) {
            result.skipped << txt(4460).arg(r.reference);
            continue;
        }
        if (fb::queryValue(c, QStringLiteral("SELECT REMESA FROM VENTAS WHERE ID = ?"), {invoice}).isNull()) {
            result.skipped << txt(4461).arg(r.reference);
            continue;
        }
        DebitReturn ret;
        ret.invoice = invoice;
        // An invalid reason becomes MS03, a negative fee 0 and a missing date today, so the bank's
        // data passes recordReturn's checks.
        ret.reason = isReturnReasonCode(r.reason) ? r.reason : QStringLiteral("MS03");
        ret.date = r.date.isValid() ? r.date : QDate::currentDate();
        ret.fee = qMax(0.0, r.fee);
        ret.amount = r.amount;
        ret.reference = r.reference;
        ret.mandate = r.mandate;
        // The origin is the message name, e.g. camt.054.001.08.
        ret.origin = file.message;
        recordReturn(c, ret);
        result.invoices << invoice;
    }
    // All the returns of the file are committed together.
    scope.commit();
    return result;
}

} // namespace quorvel
