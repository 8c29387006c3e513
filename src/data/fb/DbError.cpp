#include "DbError.h"

namespace fb {

DbError::DbError(QString message, long gdsCode, int sqlCode, QList<long> codes)
    : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_gdsCode(gdsCode),
      m_sqlCode(sqlCode), m_codes(std::move(codes))
{
    if (m_codes.isEmpty() && m_gdsCode != 0)
        m_codes.append(m_gdsCode);
}

bool DbError::isConnectionLost() const
{
    // Server shut down or restarted, connection reset, network unreachable, or this layer's own
    // "no connection" (the attachment was lost before and could not be made again).
    static const long lost[] = {335544528 /* shutdown */,          335544648 /* conn_lost */,
                                335544721 /* network_error */,     335544722 /* net_connect_err */,
                                335544726 /* net_read_err */,      335544727 /* net_write_err */,
                                335544741 /* lost_db_connection */, 335544856 /* att_shutdown */};
    for (long code : lost)
        if (hasCode(code))
            return true;
    return false;
}

} // namespace fb
