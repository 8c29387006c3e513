#pragma once

#include "data/fb/Connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

// A customer's direct-debit mandate (table MANDATOS): the authorisation to debit one account,
// known to the banks by its reference.
struct Mandate
{
    enum class State { Active = 0, Revoked = 1, Expired = 2 };

    int id = 0;
    QString reference;
    int customer = 0;
    QString iban;
    QDate signedOn;
    QString scheme = QStringLiteral("CORE"); // CORE or B2B
    QString type = QStringLiteral("RCUR");   // RCUR (recurrent) or OOFF (one-off)
    QDate lastUse;
    State state = State::Active;
    QDate endedOn; // revoked or expired on

    // Whether a debit collected on the given day may rest on this mandate: active, not expired
    // by then, and a one-off mandate not used yet.
    bool usableOn(const QDate &collection) const;
    // Expired on the given day: 36 months passed since its last debit (or its signature, when
    // never used), as the rulebook says.
    bool expiredOn(const QDate &day) const;
};

inline constexpr int kMandateMonthsUnused = 36;

// What a caller is asked when a debit needs a mandate the company holds none of: the date the
// customer signed it. No date (the user cancelled) means the debit is refused.
struct MandateRequest
{
    int customer = 0;
    QString customerCode;
    QString customerName;
    QString iban;
};
using SignatureDateSource = std::function<std::optional<QDate>(const MandateRequest &)>;

// An account as mandates keep it: upper case, without blanks.
QString mandateIban(const QString &iban);

// The reference of a new mandate: the customer's code (letters and digits only; "C" and the
// customer's ID when it has none) and a sequence number, at most 35 characters.
QString mandateReference(const QString &customerCode, int customerId, int sequence);

QList<Mandate> customerMandates(fb::Connection &connection, int customer);
std::optional<Mandate> mandateByReference(fb::Connection &connection, const QString &reference);

// The customer's mandate for the account usable on the collection date. A mandate found
// expired on the way is marked so (in the caller's transaction when one is open).
std::optional<Mandate> activeMandate(fb::Connection &connection, int customer, const QString &iban,
                                     const QDate &collection);

// Stores a new mandate with a fresh reference and returns it.
Mandate createMandate(fb::Connection &connection, int customer, const QString &iban, const QDate &signedOn,
                      const QString &scheme = QStringLiteral("CORE"), const QString &type = QStringLiteral("RCUR"));

// Debits made before mandates were kept carried the digest of the customer's tax id as their
// mandate reference (EnDeCrypt); the bank knows the customer's mandate by it. The one the
// customer's earlier debits on this account carried, with the first and last collection days;
// none for a customer debited without a tax id (all such customers shared one digest) or never
// debited on the account.
struct LegacyMandate
{
    QString reference;
    QDate firstUse;
    QDate lastUse;
};
std::optional<LegacyMandate> legacyMandate(fb::Connection &connection, int customer, const QString &iban);

// Keeps the legacy mandate as the customer's mandate for the account, so that its debits go on
// under the reference the bank knows.
Mandate adoptLegacyMandate(fb::Connection &connection, int customer, const QString &iban, const LegacyMandate &legacy);

// The customer withdrew the mandate: no debit may rest on it any more.
void revokeMandate(fb::Connection &connection, int mandateId, const QDate &on);

// Records that debits on these references were handed to the bank for the given collection day.
void recordMandateUse(fb::Connection &connection, const QStringList &references, const QDate &collection);

} // namespace quorvel
