#pragma once

#include <QString>
#include <stdexcept>

namespace quorvel {

// A direct-debit file could not be made; code tells which check failed (the writer's error codes).
class SepaFileError : public std::runtime_error
{
public:
    explicit SepaFileError(int code, const QString &message = QStringLiteral("Error en la generación del fichero"))
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {
    }

    int code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

} // namespace quorvel
