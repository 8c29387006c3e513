/*
 * Runs xmllint with --noout and --schema, and returns an empty string when it exits with 0,
 * otherwise its printed output or the reason it could not run.
 */
#include "XmlSchema.h"

#include <QProcess>
#include <QStandardPaths>

QString xmlSchemaErrors(const QString &xmlPath, const QString &xsdPath)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return QStringLiteral("xmllint not found (package libxml2-utils)");
    QProcess p;
    // Merged so the validation errors xmllint prints on stderr come back through readAll().
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), xsdPath, xmlPath});
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAll());
}
