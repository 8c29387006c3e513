#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <stdexcept>

namespace fb {

// The code this layer gives its own "no connection" failure (the engine's isc_conn_lost).
inline constexpr long kNoConnection = 335544648;
// The engine's isc_update_conflict: a row this statement waited for was changed by a transaction
// that has committed meanwhile.
inline constexpr long kUpdateConflict = 335544451;

// A failure reported by the database engine (or by this layer when the engine cannot be reached).
// gdsCode is the first engine error code of the status vector, sqlCode the legacy SQLCODE and
// codes every engine code the status carried, in order (a lock conflict carries several).
class DbError : public std::runtime_error
{
public:
    DbError(QString message, long gdsCode = 0, int sqlCode = 0, QList<long> codes = {});

    const QString &message() const { return m_message; }
    long gdsCode() const { return m_gdsCode; }
    int sqlCode() const { return m_sqlCode; }
    const QList<long> &codes() const { return m_codes; }
    bool hasCode(long code) const { return m_codes.contains(code); }
    // The server or the network went away: the attachment is dead and must be made again.
    bool isConnectionLost() const;

private:
    QString m_message;
    long m_gdsCode;
    int m_sqlCode;
    QList<long> m_codes;
};

// Runs a statement that raises a shared counter or head row (a document number, a chain's
// position). One that waited for another workstation's transaction is refused once that one
// commits; the statement alone failed, so it is run again on the committed value, for ten
// seconds at most. What it returns is returned; any other failure is raised.
template <typename Statement> auto retryOnUpdateConflict(Statement &&statement) -> decltype(statement())
{
    constexpr int kRetryMilliseconds = 10000;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            return statement();
        } catch (const DbError &e) {
            if (!e.hasCode(kUpdateConflict) || clock.elapsed() >= kRetryMilliseconds)
                throw;
        }
    }
}

} // namespace fb
