/*
 * Manages which sales invoices belong to a direct-debit remittance, and what happens to them
 * around the remittance's file. Adding invoices works in two passes. The first reads and judges
 * every invoice and settles one mandate per customer and account: an existing one, an adopted
 * legacy one, or one made from an asked signature date. The second writes all the links in one
 * transaction, which is rolled back if another workstation took any of the invoices meanwhile.
 * Removing, deleting and the collection mark update VENTAS rows keyed by REMESA, and delivering
 * marks collection only after the file is written and the caller confirms. Refusals raised here
 * are RemittanceRefused, carrying the problem lines and the IDs of the invoices concerned.
 */
#include "Remittances.h"

#include "BankIds.h"
#include "base/Texts.h"
#include "data/Dataset.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace quorvel {

namespace {

// Engine codes of a row another transaction holds (lock conflict, deadlock).
constexpr long kLockConflict = 335544345;
constexpr long kDeadlock = 335544336;

// Reads the remittance's collection date and refuses a remittance that does not exist, so callers
// also use it as an existence check before any transaction starts.
QDate remittanceDate(fb::Connection &c, int remittanceId)
{
    fb::Statement st(c, QStringLiteral("SELECT FECHA FROM REMESA WHERE ID = ?"));
    st.bind(0, remittanceId);
    st.execute();
    if (!st.fetch())
        throw RemittanceRefused(txt(4436).arg(remittanceId));
    return st.value(0).toDate();
}

// An invoice that passed every check, with what the mandate lookup and the messages need. iban has
// already gone through mandateIban, so it can be compared with mandates' IBANs and used in keys.
struct Candidate
{
    int id = 0;
    QString number;
    QString name;
    int customer = 0;
    QString customerCode;
    QString iban;
};

// The invoice's label in problem lines: number A-12 with name "Ruiz " gives "Factura A-12 (Ruiz)".
QString who(const Candidate &c) { return QStringLiteral("Factura %1 (%2)").arg(c.number, c.name.trimmed()); }

// The headline text on its own line, then one problem per line.
QString refusal(int headline, const QStringList &problems)
{
    return txt(headline) + QLatin1Char('\n') + problems.join(QLatin1Char('\n'));
}

// Takes an invoice back out of remittances: pending, not collected, no mandate.
const char *const kRelease = "REMESA = NULL, MANDATO = NULL, COBRADO = 0, F_COBRO = NULL";

} // namespace

// Keeps the QString message beside the one std::runtime_error holds, so callers get it back
// without converting from std::string.
RemittanceRefused::RemittanceRefused(const QString &message, QStringList problems, QList<int> invoices)
    : std::runtime_error(message.toStdString()), m_message(message), m_problems(std::move(problems)),
      m_invoices(std::move(invoices))
{}

// Opens ZRemesa on a query that matches no row, so the dataset has the table's fields but no
// records, then appends one record to fill in; nothing is posted here.
void nuevaRemesa(TDatos &d)
{
    Dataset &r = d.ZRemesa;
    r.close();
    r.setSql(QStringLiteral("SELECT * FROM REMESA WHERE ID = -1"));
    r.open();
    r.append();
    r.field("FECHA").setValue(QDate::currentDate());
    r.field("SUFIJO").setValue(QStringLiteral("000"));
}

// Replaces whatever ZRemesa held; on false the dataset is left open and empty.
bool buscaRemesa(TDatos &d, int id)
{
    Dataset &r = d.ZRemesa;
    r.close();
    r.setSql(QStringLiteral("SELECT * FROM REMESA WHERE ID = %1").arg(id));
    r.open();
    return !r.isEmpty();
}

AddedInvoices addInvoicesToRemittance(fb::Connection &c, int remittanceId, const QList<int> &invoiceIds,
                                      const SignatureDateSource &askSignature)
{
    const QDate collection = remittanceDate(c, remittanceId);

    // First everything is read and judged; nothing is written while a single invoice is wrong.
    QList<Candidate> candidates;
    QStringList problems;
    QList<int> concerned;
    QSet<int> seen;
    fb::Statement inv(c, QStringLiteral("SELECT V.ID, V.NUMDOCU, V.NOMBRE, V.TIPO, COALESCE(V.PROFORMA, 0), V.ORIGEN, "
                                        "V.CUENTA, V.TOTAL, V.REMESA, COALESCE(V.COBRADO, 0), C.CODIGO "
                                        "FROM VENTAS V LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN WHERE V.ID = ?"));
    for (const int id : invoiceIds) {
        // A duplicate ID in invoiceIds is judged and added once.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        inv.bind(0, id);
        inv.execute();
        // An unknown ID still becomes a problem line, named by its ID since it has no number.
        if (!inv.fetch()) {
            problems << txt(4437).arg(id);
            concerned << id;
            continue;
        }
        Candidate cand;
        cand.id = id;
        cand.number = inv.value(1).toString().trimmed();
        cand.name = inv.value(2).toString();
        cand.customer = inv.value(5).toInt();
        cand.iban = mandateIban(inv.value(6).toString());
        cand.customerCode = inv.value(10).toString().trimmed();
        const double total = inv.value(7).toDouble();
        QStringList wrong;
        // Only the first of three problems is reported: wrong type or proforma, already in a
        // remittance or collected, or no amount; the customer and IBAN checks add to it. The
        // amount is compared in rounded cents, so 0.004 gives 0 and is refused, while 0.01 gives 1
        // and passes.
        if (inv.value(3).toString().trimmed() != QLatin1String("FV") || inv.value(4).toInt() == 1)
            wrong << txt(4438);
        else if (!inv.isNull(8) || inv.value(9).toInt() == 1)
            wrong << txt(4439);
        else if (std::llround(total * 100) <= 0)
            wrong << txt(4440);
        if (cand.customer <= 0)
            wrong << txt(4441);
        // The check runs on the normalised IBAN, but the message shows the account as stored.
        if (!isValidIban(cand.iban))
            wrong << txt(4442).arg(inv.value(6).toString().trimmed());
        // Closed before the next bind so the statement can run again for the next ID.
        inv.close();
        if (!wrong.isEmpty()) {
            problems << who(cand) + QStringLiteral(": ") + wrong.join(QStringLiteral("; "));
            concerned << id;
            continue;
        }
        candidates << cand;
    }

    // The mandate of each customer and account; one asked for where the company holds none.
    struct Needed
    {
        MandateRequest request;
        QDate signedOn;
        std::optional<LegacyMandate> legacy;
    };
    QHash<QString, QString> mandateOf; // "customer/IBAN" -> reference ("" until made, "-" refused)
    QList<Needed> needed;
    // Each customer and IBAN pair is looked up once; a later invoice of the same pair reuses the
    // settled reference, or gets the refusal line too.
    for (Candidate &cand : candidates) {
        const QString key = QStringLiteral("%1/%2").arg(cand.customer).arg(cand.iban);
        if (!mandateOf.contains(key)) {
            QString reference;
            // The first of the customer's mandates whose IBAN matches and which is usable on the
            // remittance's date.
            for (const Mandate &m : customerMandates(c, cand.customer))
                if (mandateIban(m.iban) == cand.iban && m.usableOn(collection)) {
                    reference = m.reference;
                    break;
                }
            const MandateRequest request{cand.customer, cand.customerCode, cand.name.trimmed(), cand.iban};
            std::optional<LegacyMandate> legacy;
            if (reference.isEmpty())
                legacy = legacyMandate(c, cand.customer, cand.iban);
            // Without a current mandate, a legacy one is adopted only when no mandate already
            // bears its reference and it was last used within kMandateMonthsUnused months before
            // the collection; its first use becomes the signing date.
            if (legacy && !mandateByReference(c, legacy->reference) &&
                legacy->lastUse.addMonths(kMandateMonthsUnused) >= collection) {
                needed << Needed{request, legacy->firstUse, legacy};
            } else if (reference.isEmpty()) {
                // Otherwise the caller is asked for a signature date. No callback, no answer, an
                // invalid date or a date after the collection marks the pair with "-", so a
                // signature one day after the collection is refused.
                const std::optional<QDate> signedOn = askSignature ? askSignature(request) : std::nullopt;
                if (signedOn && signedOn->isValid() && *signedOn <= collection)
                    needed << Needed{request, *signedOn, std::nullopt};
                else
                    reference = QStringLiteral("-");
            }
            mandateOf.insert(key, reference);
        }
        if (mandateOf.value(key) == QLatin1String("-")) {
            problems << who(cand) + QStringLiteral(": ") + txt(4443).arg(cand.iban);
            concerned << cand.id;
        }
    }
    // The problems of both passes are thrown together before anything is written.
    if (!problems.isEmpty())
        throw RemittanceRefused(refusal(4444, problems), problems, concerned);

    // Then all in one transaction. Each invoice is taken only while it is still free: another
    // workstation may have put it into a remittance since it was read.
    AddedInvoices result;
    // New mandates are made first, inside the same scope, so that their references replace the
    // empty placeholders before the invoices are linked.
    fb::TransactionScope scope(c);
    for (const Needed &n : needed) {
        const Mandate m = n.legacy ? adoptLegacyMandate(c, n.request.customer, n.request.iban, *n.legacy)
                                   : createMandate(c, n.request.customer, n.request.iban, n.signedOn);
        mandateOf.insert(QStringLiteral("%1/%2").arg(n.request.customer).arg(n.request.iban), m.reference);
        result.newMandates << m;
    }
    QStringList taken;
    QList<int> takenIds;
    for (const Candidate &cand : std::as_const(candidates)) {
        const QString mandate = mandateOf.value(QStringLiteral("%1/%2").arg(cand.customer).arg(cand.iban));
        int rows = 0;
        try {
            // The WHERE repeats the free-invoice condition, so zero rows means the invoice was put
            // into a remittance or collected after it was read.
            rows = fb::retryOnUpdateConflict([&] {
                return fb::execute(c,
                                   QStringLiteral("UPDATE VENTAS SET REMESA = ?, MANDATO = ? WHERE ID = ? "
                                                  "AND REMESA IS NULL AND COALESCE(COBRADO, 0) <> 1"),
                                   {remittanceId, mandate, cand.id});
            });
        } catch (const fb::DbError &e) {
            // Lock conflicts and deadlocks that reach here count as taken; any other database
            // error propagates with the scope left uncommitted.
            if (!e.hasCode(kLockConflict) && !e.hasCode(kDeadlock))
                throw;
            rows = 0; // held by a workstation that has not finished yet
        }
        if (rows == 0) {
            taken << who(cand);
            takenIds << cand.id;
        }
    }
    // A single taken invoice rolls back the whole transaction.
    if (!taken.isEmpty()) {
        scope.rollback();
        throw RemittanceRefused(refusal(4445, taken), taken, takenIds);
    }
    scope.commit();
    // Equals the number of invoices linked, since any update that changed no row aborts before
    // this point.
    result.added = int(candidates.size());
    return result;
}

void removeInvoiceFromRemittance(fb::Connection &c, int remittanceId, int invoiceId)
{
    // Also conditioned on the remittance, so an invoice in another remittance, or in none, is
    // refused instead of released.
    const int rows =
        fb::execute(c, QStringLiteral("UPDATE VENTAS SET %1 WHERE ID = ? AND REMESA = ?").arg(QLatin1String(kRelease)),
                    {invoiceId, remittanceId});
    if (rows == 0)
        throw RemittanceRefused(txt(4446).arg(invoiceId).arg(remittanceId), {}, {invoiceId});
}

int markRemittanceCollected(fb::Connection &c, int remittanceId)
{
    // The date marked is the remittance's, not today's.
    const QDate collection = remittanceDate(c, remittanceId);
    fb::TransactionScope scope(c);
    QStringList mandates;
    {
        // Mandate references are read before the update, in the same transaction; DISTINCT records
        // each mandate's use once.
        fb::Statement st(
            c, QStringLiteral("SELECT DISTINCT MANDATO FROM VENTAS WHERE REMESA = ? AND MANDATO IS NOT NULL"));
        st.bind(0, remittanceId);
        st.execute();
        while (st.fetch())
            mandates << st.value(0).toString().trimmed();
    }
    const int rows = fb::execute(c, QStringLiteral("UPDATE VENTAS SET COBRADO = 1, F_COBRO = ? WHERE REMESA = ?"),
                                 {collection, remittanceId});
    recordMandateUse(c, mandates, collection);
    scope.commit();
    return rows;
}

RemittanceFileResult deliverRemittanceFile(fb::Connection &c, int remittanceId, const QString &fileName,
                                           const RemittanceFileOptions &options,
                                           const std::function<bool(const RemittanceFileResult &)> &handedToBank)
{
    // If the write throws, neither the callback nor the collection mark runs. A false answer or a
    // missing callback leaves the invoices uncollected while the file stays written.
    const RemittanceFileResult result = writeRemittanceFile(c, remittanceId, fileName, options);
    if (handedToBank && handedToBank(result))
        markRemittanceCollected(c, remittanceId);
    return result;
}

void deleteRemittance(fb::Connection &c, int remittanceId, bool releaseInvoices)
{
    // Existence is checked before the transaction; the invoice count is taken inside it.
    remittanceDate(c, remittanceId); // refuses a remittance that does not exist
    fb::TransactionScope scope(c);
    const int invoices =
        fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM VENTAS WHERE REMESA = ?"), {remittanceId}).toInt();
    if (invoices > 0 && !releaseInvoices) {
        scope.rollback();
        throw RemittanceRefused(txt(4447).arg(invoices));
    }
    // Order inside the transaction: invoices released, documents unlinked, then the REMESA row
    // deleted.
    fb::execute(c, QStringLiteral("UPDATE VENTAS SET %1 WHERE REMESA = ?").arg(QLatin1String(kRelease)),
                {remittanceId});
    fb::execute(c, QStringLiteral("UPDATE DOCUMENTOS SET REMESA = NULL WHERE REMESA = ?"), {remittanceId});
    fb::execute(c, QStringLiteral("DELETE FROM REMESA WHERE ID = ?"), {remittanceId});
    scope.commit();
}

QList<LeftOutInvoice> invoicesLeftOutOfRemittances(fb::Connection &c)
{
    // The pending-invoice view's own condition, without its amount test.
    fb::Statement st(c, QStringLiteral("SELECT V.ID, V.NUMDOCU, V.NOMBRE, V.TOTAL FROM VENTAS V "
                                       "WHERE V.TIPO = 'FV' AND COALESCE(V.PROFORMA, 0) <> 1 "
                                       "AND COALESCE(V.COBRADO, 0) <> 1 AND V.REMESA IS NULL "
                                       "AND COALESCE(ROUND(V.TOTAL, 2), 0) <= 0 ORDER BY V.FECHA, V.ID"));
    st.execute();
    QList<LeftOutInvoice> out;
    while (st.fetch())
        out << LeftOutInvoice{st.value(0).toInt(), st.value(1).toString().trimmed(), st.value(2).toString().trimmed(),
                              st.value(3).toDouble(), txt(4440)};
    return out;
}

} // namespace quorvel
