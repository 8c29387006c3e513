#pragma once

#include "SmtpSession.h"

#include <QString>
#include <QVariantMap>

namespace quorvel::mail {

// How the company sends mail, from its EMPRESA row (OUTLOOK, SMTP, SMTP_PUERTO, SMTP_USER,
// EMAIL_ENVIO) and the [Correo] section of quorvel.ini in the data folder:
//   CA=<file>         a private certificate authority for the SMTP server (never a way to turn
//                     checking off)
//   CopiaPropia=1     a blind copy of every message to the company's own address
struct MailSettings
{
    int mode = 2;        // 1, 2: the desktop's mail program; 3, 4: SMTP
    SmtpSettings smtp;   // user, password, server
    QString sender;      // SMTP_USER: the sender of direct SMTP messages
    QString mergeSender; // EMAIL_ENVIO: the sender of merged letters
    bool copyToSelf = false;

    bool usesSmtp() const { return mode > 2; }

    static MailSettings fromEmpresa(const QVariantMap &empresa, const QString &iniPath);
    // The company of the open database and the ini file of this installation.
    static MailSettings current();
};

// The SMTP password. Every reader of the password goes through here, so that where it is kept can
// change in one place.
QString smtpPassword(const QVariantMap &empresa);

} // namespace quorvel::mail
