#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel::mail {

// Where and how to reach the company's SMTP server. TLS is always required: SMTPS on port 465,
// STARTTLS on any other port; a server that offers neither is refused before any login.
struct SmtpSettings
{
    QString host;
    QString port;
    QString user;
    QString password;
    QString caFile; // a private certificate authority; empty: the system's
    int timeoutSeconds = 60;
};

// What became of one message.
struct SendResult
{
    enum class Stage { None, Login, MailFrom, MailTo, Data, Logout };
    bool accepted = false;
    Stage failedAt = Stage::None;
    QString reply; // the server's last answer ("250 2.0.0 Ok: queued as …", "550 5.1.1 …")
    QString error; // for the user; empty when accepted
};

// One connection to the server for a batch of messages: the first send connects and logs in, the
// next ones reuse the connection while the server keeps it. Not thread-safe; use it on one thread.
class SmtpSession
{
public:
    explicit SmtpSession(SmtpSettings settings);
    ~SmtpSession();
    SmtpSession(const SmtpSession &) = delete;
    SmtpSession &operator=(const SmtpSession &) = delete;

    // Sends a message (see buildMessage) from `from` to every recipient of the envelope.
    SendResult send(const QString &from, const QStringList &recipients, const QByteArray &message);

private:
    struct Private;
    Private *d;
};

} // namespace quorvel::mail
