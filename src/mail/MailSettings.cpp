/*
 * Builds the company's mail settings. The EMPRESA row map gives the mode, the SMTP server and
 * login, and the two sender addresses; the [Correo] section of quorvel.ini gives the CA file and
 * the self-copy flag. current() passes the open database's company row and this installation's ini
 * path to fromEmpresa.
 */
#include "MailSettings.h"

#include "base/Globals.h"
#include "base/IniFile.h"
#include "data/TDatos.h"

namespace quorvel::mail {

namespace {

QString column(const QVariantMap &empresa, const char *name)
{
    return empresa.value(QString::fromLatin1(name)).toString().trimmed();
}

QString iniPath()
{
    // The ini sits in the data folder, else in the program folder; when neither is set, the bare
    // name quorvel.ini is used.
    QString folder = globals().settings.dataFolder;
    if (folder.isEmpty())
        folder = globals().settings.programFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("quorvel.ini");
}

} // namespace

QString smtpPassword(const QVariantMap &empresa) { return empresa.value(QStringLiteral("SMTP_PASS")).toString(); }

MailSettings MailSettings::fromEmpresa(const QVariantMap &empresa, const QString &iniPath)
{
    MailSettings s;
    bool ok = false;
    const int mode = empresa.value(QStringLiteral("OUTLOOK")).toInt(&ok);
    // An OUTLOOK value that is missing, not a number or outside 1 to 4 falls back to mode 2: "3"
    // gives 3, while "7" or "" gives 2.
    s.mode = ok && mode >= 1 && mode <= 4 ? mode : 2;
    s.smtp.host = column(empresa, "SMTP");
    s.smtp.port = column(empresa, "SMTP_PUERTO");
    s.smtp.user = column(empresa, "SMTP_USER");
    s.smtp.password = smtpPassword(empresa);
    s.sender = s.smtp.user;
    s.mergeSender = column(empresa, "EMAIL_ENVIO");
    const IniFile ini(iniPath);
    s.smtp.caFile = ini.value(QStringLiteral("Correo"), QStringLiteral("CA"));
    // Only the exact text "1" turns the copy on; "yes" or "true" leave it off.
    s.copyToSelf = ini.value(QStringLiteral("Correo"), QStringLiteral("CopiaPropia")) == QLatin1String("1");
    return s;
}

MailSettings MailSettings::current() { return fromEmpresa(datos().empresa(), iniPath()); }

} // namespace quorvel::mail
