#pragma once

#include <QString>
#include <stdexcept>

namespace quorvel::mail {

// A mail that cannot be built or sent as asked: a bad address, an unreadable attachment. Its text
// is for the user.
class MailError : public std::runtime_error
{
public:
    explicit MailError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

} // namespace quorvel::mail
