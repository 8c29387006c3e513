#pragma once

#include "mail/SmtpSession.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server for the mail tests (tests/mail/smtp_server.py, aiosmtpd under the system
// python) on 127.0.0.1 with a throwaway certificate. In TLS mode it demands STARTTLS before any
// other command and AUTH only inside TLS; in plain mode it offers no TLS at all.
class SmtpStandIn
{
public:
    enum Mode { Tls, Plain };
    explicit SmtpStandIn(Mode mode = Tls);
    ~SmtpStandIn();

    bool start(); // false when the server did not come up
    void stop();

    static QString user() { return QStringLiteral("factura@ejemplo.es"); }
    QString password() const;
    // Settings reaching this server with the right login and its certificate as the private CA.
    quorvel::mail::SmtpSettings settings() const;
    quint16 port() const { return m_port; }

    // The accepted messages, each as Python's mail parser read it, with "mail_from", "rcpt" (the
    // envelope), "peer_port" (the client's port: one per connection) and "login".
    QList<QJsonObject> messages() const;
    QByteArray rawMessage(int index) const; // the bytes as received, 0-based
    QStringList events() const;             // "AUTH ok tls", "AUTH-COMMAND clear", "MAIL 4242" ...

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    Mode m_mode;
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
};
