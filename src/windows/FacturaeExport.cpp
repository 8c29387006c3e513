/*
 * Exports one sales invoice as an electronic invoice file. It reads the invoice's document number
 * for the file name, lets the user pick the path and refuses the company database file. It then
 * writes through guardaFacturae, signing when a certificate is configured, and wipes the key bytes
 * after the write whether it succeeded or threw.
 */
#include "FacturaeExport.h"

#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "documents/FacturaeFile.h"
#include "verifactu/VerifactuSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel {

void exportaFacturaElectronica(QWidget *parent, int ventaId)
{
    if (ventaId <= 0)
        return;
    fb::Connection &c = datos().db();
    const QString numdocu =
        fb::queryValue(c, QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {ventaId}).toString().trimmed();
    const verifactu::VerifactuSettings settings =
        verifactu::VerifactuSettings::load(verifactu::VerifactuSettings::defaultPath());
    const bool firma = !settings.certificado.isEmpty();
    QString name = numdocu;
    // Characters other than letters, digits, _, . and - become -, so a number like "F 12/3"
    // proposes "F-12-3".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("-"));
    const QStringList filters = txt(4723).split(QStringLiteral(";;"));
    // The filter list holds the signed type first and the unsigned second, to match the .xsig or
    // .xml extension proposed.
    QString filter = filters.value(firma ? 0 : 1);
    const QString path = QFileDialog::getSaveFileName(
        parent, QString(txt(4700)).remove(QStringLiteral("…")),
        QDir::home().filePath(name + (firma ? QStringLiteral(".xsig") : QStringLiteral(".xml"))), txt(4723), &filter);
    if (path.isEmpty())
        return;
    // The company's database is never the file written.
    const QString database = QFileInfo(globals().settings.databaseFile()).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. The non-empty check keeps a new
    // file from matching an unresolvable database path.
    if (!database.isEmpty() && QFileInfo(path).canonicalFilePath() == database) {
        mensaje(txt(4730).arg(path, QString()));
        return;
    }
    verifactu::CertificadoFirma certificado{settings.certificado, settings.clave.toUtf8()};
    FacturaeGuardada r;
    try {
        r = guardaFacturae(c, ventaId, path, firma ? &certificado : nullptr);
    } catch (...) {
        certificado.clave.fill('\0');
        throw;
    }
    certificado.clave.fill('\0');
    if (r.firmada)
        Aviso(txt(4724).arg(r.fichero));
    else
        Aviso(txt(4724).arg(r.fichero) + QStringLiteral("\n\n") + txt(4701));
}

} // namespace quorvel
