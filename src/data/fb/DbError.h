#pragma once

#include <QList>
#include <QString>
#include <stdexcept>

namespace fb {

// The code this layer gives its own "no connection" failure (the engine's isc_conn_lost).
inline constexpr long kNoConnection = 335544648;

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

} // namespace fb
