/*
 * Stores and looks up direct-debit mandates in MANDATOS through fb statements. readMandates adds a
 * caller's WHERE fragment to a fixed column list, binds the values by position and maps each row
 * with readMandate. activeMandate reads a customer's active mandates, marks those past the unused
 * limit as expired and picks the best remaining one for the account. legacyMandate rebuilds a
 * mandate from earlier collected sales debits, and adoptLegacyMandate stores it. Accounts are
 * always compared in their mandateIban form.
 */
#include "Mandates.h"

#include "RemittanceFile.h"
#include "data/fb/Statement.h"

#include <stdexcept>

namespace quorvel {

namespace {

// readMandate reads columns by position, so this order must match its indexes 0 to 9.
const char *const kColumns = "ID, REFERENCIA, CLIENTE, IBAN, F_FIRMA, ESQUEMA, TIPO, F_ULTIMO_USO, ESTADO, F_BAJA";

Mandate readMandate(const fb::Statement &st)
{
    Mandate m;
    m.id = st.value(0).toInt();
    m.reference = st.value(1).toString().trimmed();
    m.customer = st.value(2).toInt();
    m.iban = st.value(3).toString().trimmed();
    m.signedOn = st.value(4).toDate();
    m.scheme = st.value(5).toString().trimmed();
    m.type = st.value(6).toString().trimmed();
    m.lastUse = st.value(7).toDate();
    // The stored integer maps straight to the enum: 0 active, 1 revoked, 2 expired, matching the
    // values the updates below write.
    m.state = Mandate::State(st.value(8).toInt());
    m.endedOn = st.value(9).toDate();
    return m;
}

QList<Mandate> readMandates(fb::Connection &c, const QString &where, const QVariantList &params)
{
    // The WHERE text is spliced into the SQL, while values go through the ? placeholders. Ordering
    // by ID makes the first match the oldest row.
    fb::Statement st(c, QStringLiteral("SELECT %1 FROM MANDATOS WHERE %2 ORDER BY ID").arg(kColumns, where));
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params.at(i));
    st.execute();
    QList<Mandate> out;
    while (st.fetch())
        out << readMandate(st);
    return out;
}

} // namespace

bool Mandate::expiredOn(const QDate &day) const
{
    // Example: last use on 2020-01-15 gives a limit of 2023-01-15. A collection on that day is
    // still allowed, and the next day is expired. With neither date valid, the mandate never
    // expires.
    const QDate from = lastUse.isValid() ? lastUse : signedOn;
    return from.isValid() && day.isValid() && from.addMonths(kMandateMonthsUnused) < day;
}

bool Mandate::usableOn(const QDate &collection) const
{
    if (state != State::Active || expiredOn(collection))
        return false;
    if (signedOn.isValid() && collection.isValid() && signedOn > collection)
        return false; // not signed yet on the day of the debit
    // A used one-off mandate is spent; a recurrent one may be used again.
    return !(type == QLatin1String("OOFF") && lastUse.isValid());
}

QString mandateIban(const QString &iban)
{
    QString out;
    // Every kind of whitespace is dropped and letters are upper-cased, so "es12 34" becomes
    // "ES1234".
    for (const QChar c : iban)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

QString mandateReference(const QString &customerCode, int customerId, int sequence)
{
    QString code;
    // Only ASCII letters and digits survive; accented letters and punctuation are dropped.
    for (const QChar c : customerCode)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            code += c.toUpper();
    if (code.isEmpty())
        code = QStringLiteral("C%1").arg(customerId);
    const QString number = QString::number(sequence);
    // The code is cut so that the result never exceeds 35 characters. Example: code "ABC" and
    // sequence 1234 give "ABC-1234"; a 40-character code keeps only its first 30 characters before
    // "-1234".
    return code.left(35 - 1 - number.size()) + QLatin1Char('-') + number;
}

QList<Mandate> customerMandates(fb::Connection &c, int customer)
{
    return readMandates(c, QStringLiteral("CLIENTE = ?"), {customer});
}

std::optional<Mandate> mandateByReference(fb::Connection &c, const QString &reference)
{
    const QList<Mandate> found = readMandates(c, QStringLiteral("REFERENCIA = ?"), {reference.trimmed()});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<Mandate> activeMandate(fb::Connection &c, int customer, const QString &iban, const QDate &collection)
{
    const QString account = mandateIban(iban);
    std::optional<Mandate> best;
    // Only active rows are read; the account filter is applied here after normalising both sides.
    for (Mandate m : readMandates(c, QStringLiteral("CLIENTE = ? AND ESTADO = 0"), {customer})) {
        if (mandateIban(m.iban) != account)
            continue;
        if (m.expiredOn(collection)) {
            // Left unused too long: the customer must sign again.
            const QDate from = m.lastUse.isValid() ? m.lastUse : m.signedOn;
            // The end date is the day the limit passed, not today. The ESTADO = 0 guard leaves a
            // mandate alone if its state has changed since it was read.
            fb::execute(c, QStringLiteral("UPDATE MANDATOS SET ESTADO = 2, F_BAJA = ? WHERE ID = ? AND ESTADO = 0"),
                        {from.addMonths(kMandateMonthsUnused), m.id});
            continue;
        }
        // The mandate signed most recently wins. On equal dates the earlier one read, which has
        // the lower ID, is kept.
        if (m.usableOn(collection) && (!best || m.signedOn > best->signedOn))
            best = m;
    }
    return best;
}

Mandate createMandate(fb::Connection &c, int customer, const QString &iban, const QDate &signedOn,
                      const QString &scheme, const QString &type)
{
    if (!signedOn.isValid())
        throw std::runtime_error("Un mandato necesita su fecha de firma");
    Mandate m;
    // The new ID also serves as the sequence number in the reference.
    m.id = fb::queryValue(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID('MANDATOS')")).toInt();
    const QString code =
        fb::queryValue(c, QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE ID = ?"), {customer}).toString().trimmed();
    // A blank customer code falls back to "C" and the customer's ID.
    m.reference = mandateReference(code, customer, m.id);
    m.customer = customer;
    m.iban = mandateIban(iban);
    m.signedOn = signedOn;
    m.scheme = scheme;
    m.type = type;
    fb::execute(c,
                QStringLiteral("INSERT INTO MANDATOS (ID, REFERENCIA, CLIENTE, IBAN, F_FIRMA, ESQUEMA, TIPO, ESTADO) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                {m.id, m.reference, customer, m.iban, signedOn, scheme, type});
    return m;
}

std::optional<LegacyMandate> legacyMandate(fb::Connection &c, int customer, const QString &iban)
{
    // Collected sales debits of the customer that carry no mandate, oldest collection first, so
    // the last matching row is the latest.
    fb::Statement st(c, QStringLiteral("SELECT V.CUENTA, V.CIF, R.FECHA FROM VENTAS V JOIN REMESA R ON R.ID = V.REMESA "
                                       "WHERE V.ORIGEN = ? AND V.TIPO = 'FV' AND V.MANDATO IS NULL "
                                       "AND COALESCE(V.COBRADO, 0) = 1 ORDER BY R.FECHA"));
    st.bind(0, customer);
    st.execute();
    const QString account = mandateIban(iban);
    std::optional<LegacyMandate> found;
    while (st.fetch()) {
        const QString taxId = st.value(1).toString();
        // Rows without a tax id, or for another account, are skipped.
        if (taxId.trimmed().isEmpty() || mandateIban(st.value(0).toString()) != account)
            continue;
        const QDate day = st.value(2).toDate();
        // The first match fixes firstUse; every later match overwrites the reference and lastUse.
        if (!found)
            found = LegacyMandate{EnDeCrypt(taxId), day, day};
        found->reference = EnDeCrypt(taxId); // the latest tax id the customer was debited with
        found->lastUse = day;
    }
    return found;
}

Mandate adoptLegacyMandate(fb::Connection &c, int customer, const QString &iban, const LegacyMandate &legacy)
{
    Mandate m;
    m.id = fb::queryValue(c, QStringLiteral("EXECUTE PROCEDURE NEW_ID('MANDATOS')")).toInt();
    m.reference = legacy.reference;
    m.customer = customer;
    m.iban = mandateIban(iban);
    m.signedOn = legacy.firstUse; // signed no later than its first debit
    m.lastUse = legacy.lastUse;
    fb::execute(c,
                QStringLiteral("INSERT INTO MANDATOS (ID, REFERENCIA, CLIENTE, IBAN, F_FIRMA, F_ULTIMO_USO, ESTADO) "
                               "VALUES (?, ?, ?, ?, ?, ?, 0)"),
                {m.id, m.reference, customer, m.iban, m.signedOn, m.lastUse});
    return m;
}

void revokeMandate(fb::Connection &c, int mandateId, const QDate &on)
{
    // The ESTADO <> 1 guard means a repeated revocation keeps the first end date; an expired
    // mandate can still become revoked.
    fb::execute(c, QStringLiteral("UPDATE MANDATOS SET ESTADO = 1, F_BAJA = ? WHERE ID = ? AND ESTADO <> 1"),
                {on, mandateId});
}

void recordMandateUse(fb::Connection &c, const QStringList &references, const QDate &collection)
{
    // The last-use date only moves forward. Example: a stored date of 2024-05-10 is left unchanged
    // by a collection on 2024-04-01.
    for (const QString &reference : references)
        fb::execute(c,
                    QStringLiteral("UPDATE MANDATOS SET F_ULTIMO_USO = ? WHERE REFERENCIA = ? "
                                   "AND (F_ULTIMO_USO IS NULL OR F_ULTIMO_USO < ?)"),
                    {collection, reference, collection});
}

} // namespace quorvel
