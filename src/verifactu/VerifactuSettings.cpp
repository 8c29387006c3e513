#include "VerifactuSettings.h"

#include "base/Globals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace quorvel::verifactu {

SistemaInformatico VerifactuSettings::sistema(const QString &companyName, const QString &companyNif) const
{
    SistemaInformatico s;
    s.nombreRazon = productor.isEmpty() ? companyName.left(120) : productor;
    s.nif = nifProductor.isEmpty() ? limpiaNif(companyNif) : limpiaNif(nifProductor);
    s.version = QStringLiteral(QUORVEL_VERSION);
    s.numeroInstalacion = numeroInstalacion;
    return s;
}

VerifactuSettings VerifactuSettings::load(const QString &path)
{
    VerifactuSettings s;
    if (!QFile::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    s.endpoint = ini.value(QStringLiteral("Envio/Endpoint")).toString().trimmed();
    s.certificado = ini.value(QStringLiteral("Envio/Certificado")).toString().trimmed();
    s.clave = ini.value(QStringLiteral("Envio/Clave")).toString();
    s.ca = ini.value(QStringLiteral("Envio/CA")).toString().trimmed();
    s.timeoutSeconds = ini.value(QStringLiteral("Envio/Espera"), s.timeoutSeconds).toInt();
    s.retrySeconds = ini.value(QStringLiteral("Envio/Reintento"), s.retrySeconds).toInt();
    // The QR sends the customer to the portal of the service the records go to: the agency's
    // test service lives on its "prewww" hosts.
    if (QUrl(s.endpoint).host().startsWith(QLatin1String("prewww"), Qt::CaseInsensitive))
        s.qrBase = kQrPruebas;
    const QString entorno = ini.value(QStringLiteral("QR/Entorno")).toString().trimmed().toLower();
    if (entorno == QLatin1String("pruebas"))
        s.qrBase = kQrPruebas;
    const QString base = ini.value(QStringLiteral("QR/Base")).toString().trimmed();
    if (!base.isEmpty())
        s.qrBase = base;
    s.productor = ini.value(QStringLiteral("Sistema/Productor")).toString().trimmed();
    s.nifProductor = ini.value(QStringLiteral("Sistema/NIFProductor")).toString().trimmed();
    s.numeroInstalacion = ini.value(QStringLiteral("Sistema/Instalacion"), s.numeroInstalacion).toString().trimmed();
    // A password in a file others can read is as good as published: refuse to use it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!s.clave.isEmpty() && (QFileInfo(path).permissions() & others)) {
        s.clave.clear();
        s.problema = QStringLiteral("%1 can be read by other users; set its permissions to 600").arg(path);
    }
    return s;
}

bool VerifactuSettings::save(const QString &path) const
{
    {
        // Created empty with owner-only permissions before anything secret is written into it.
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return false;
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Envio/Endpoint"), endpoint);
    ini.setValue(QStringLiteral("Envio/Certificado"), certificado);
    ini.setValue(QStringLiteral("Envio/Clave"), clave);
    ini.setValue(QStringLiteral("Envio/CA"), ca);
    ini.setValue(QStringLiteral("Envio/Espera"), timeoutSeconds);
    ini.setValue(QStringLiteral("Envio/Reintento"), retrySeconds);
    // The agency's two portals follow the endpoint; only another address is kept as such.
    if (qrBase == kQrProduccion || qrBase == kQrPruebas)
        ini.remove(QStringLiteral("QR/Base"));
    else
        ini.setValue(QStringLiteral("QR/Base"), qrBase);
    ini.setValue(QStringLiteral("Sistema/Productor"), productor);
    ini.setValue(QStringLiteral("Sistema/NIFProductor"), nifProductor);
    ini.setValue(QStringLiteral("Sistema/Instalacion"), numeroInstalacion);
    ini.sync();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ini.status() == QSettings::NoError;
}

QString VerifactuSettings::defaultPath()
{
    QString folder = globals().settings.dataFolder;
    if (folder.isEmpty())
        folder = globals().settings.programFolder;
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("verifactu.ini");
}

} // namespace quorvel::verifactu
