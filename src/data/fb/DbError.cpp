#include "DbError.h"

namespace fb {

DbError::DbError(QString message, long gdsCode, int sqlCode, QList<long> codes)
    : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_gdsCode(gdsCode),
      m_sqlCode(sqlCode), m_codes(std::move(codes))
{
    if (m_codes.isEmpty() && m_gdsCode != 0)
        m_codes.append(m_gdsCode);
}

} // namespace fb
