#include "VerifactuSettings.h"

#include "base/Globals.h"
#include "base/Texts.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace quorvel::verifactu {

// The build names its producer (CMake options QUORVEL_PRODUCER_NAME, _NIF and _ADDRESS); a build
// that names none makes records but never sends them.
#ifndef QUORVEL_PRODUCER_NAME
#define QUORVEL_PRODUCER_NAME ""
#endif
#ifndef QUORVEL_PRODUCER_NIF
#define QUORVEL_PRODUCER_NIF ""
#endif
#ifndef QUORVEL_PRODUCER_ADDRESS
#define QUORVEL_PRODUCER_ADDRESS ""
#endif

QString VerifactuSettings::productorCompilado() { return QStringLiteral(QUORVEL_PRODUCER_NAME).trimmed(); }
QString VerifactuSettings::nifProductorCompilado() { return QStringLiteral(QUORVEL_PRODUCER_NIF).trimmed(); }
QString VerifactuSettings::direccionProductorCompilada() { return QStringLiteral(QUORVEL_PRODUCER_ADDRESS).trimmed(); }

bool VerifactuSettings::tieneProductor() const
{
    return !productor.trimmed().isEmpty() && limpiaNif(nifProductor).size() == 9;
}

QString VerifactuSettings::motivoNoEnvio() const
{
    if (!problema.isEmpty())
        return problema;
    if (!tieneProductor())
        return txt(4130);
    return {};
}

SistemaInformatico VerifactuSettings::sistema(const QString &numeroInstalacion) const
{
    SistemaInformatico s;
    s.nombreRazon = productor.trimmed().left(120);
    s.nif = limpiaNif(nifProductor);
    s.version = QStringLiteral(QUORVEL_VERSION);
    s.numeroInstalacion = numeroInstalacion;
    return s;
}

QString declaracionResponsable(const VerifactuSettings &s)
{
    const SistemaInformatico sys = s.sistema(QString());
    const auto given = [](const QString &v) { return v.trimmed().isEmpty() ? txt(4139) : v.trimmed(); };
    const QStringList paragraphs{
        txt(4134).arg(given(s.productor), given(s.nifProductor), given(s.direccionProductor), sys.nombreSistema,
                      sys.idSistema, sys.version),
        txt(4135), txt(4136), txt(4137),
        txt(4138).arg(
            given(s.direccionProductor),
            QDate::fromString(QStringLiteral(QUORVEL_BUILD_DATE), Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy")))};
    return paragraphs.join(QStringLiteral("\n\n"));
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
    // A distributor names itself here in place of the build's producer.
    const QString productor = ini.value(QStringLiteral("Sistema/Productor")).toString().trimmed();
    if (!productor.isEmpty()) {
        s.productor = productor;
        s.nifProductor = ini.value(QStringLiteral("Sistema/NIFProductor")).toString().trimmed();
        s.direccionProductor = ini.value(QStringLiteral("Sistema/DireccionProductor")).toString().trimmed();
    }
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
    // Only a producer other than the build's is the file's to keep.
    if (productor == productorCompilado() && nifProductor == nifProductorCompilado() &&
        direccionProductor == direccionProductorCompilada()) {
        ini.remove(QStringLiteral("Sistema"));
    } else {
        ini.setValue(QStringLiteral("Sistema/Productor"), productor);
        ini.setValue(QStringLiteral("Sistema/NIFProductor"), nifProductor);
        ini.setValue(QStringLiteral("Sistema/DireccionProductor"), direccionProductor);
    }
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
