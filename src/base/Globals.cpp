/*
 * Builds the start-up settings from two hand-written INI files and holds the process-wide values.
 * readStartupSettings reads config.ini in the program folder. Only when that file exists does it
 * also read quorvel.ini in the data folder config.ini names, and each key falls back to a default
 * when absent. globals() returns one instance shared by the whole process.
 */
#include "Globals.h"

#include "IniFile.h"
#include <QDir>
#include <QFileInfo>

namespace quorvel {

ProcessValues &globals()
{
    // The instance is constructed on the first call, so it exists before any caller reads it.
    static ProcessValues values;
    return values;
}

QString StartupSettings::databaseFile() const
{
    QString folder = databaseFolder;
    // Either separator already present is accepted, since the folder comes from a hand-written
    // file.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Datos") + QStringLiteral("25") + QStringLiteral(".fdb");
}

StartupSettings readStartupSettings(const QString &programFolder)
{
    StartupSettings s;
    s.programFolder = programFolder;
    if (!s.programFolder.endsWith(QLatin1Char('/')))
        s.programFolder += QLatin1Char('/');
    const QString configPath = s.programFolder + QStringLiteral("config.ini");
    if (!QFileInfo::exists(configPath)) {
        // Without config.ini, quorvel.ini is not read at all and the other fields keep their
        // defaults.
        s.dataFolder = s.programFolder;
        s.databaseFolder = s.programFolder + QStringLiteral("Data");
        return s;
    }
    s.configFound = true;
    const IniFile config(configPath);
    const QString section = QStringLiteral("QUORVEL");
    s.dataFolder = config.value(section, QStringLiteral("Datos"), s.programFolder + QStringLiteral("Datos"));
    s.logOn = config.value(section, QStringLiteral("Log"), QStringLiteral("N")) == QLatin1String("S");

    QString dataFolder = s.dataFolder;
    if (!dataFolder.endsWith(QLatin1Char('/')))
        dataFolder += QLatin1Char('/');
    const QString localPath = dataFolder + QStringLiteral("quorvel.ini");
    const IniFile local(localPath);
    const QString general = QStringLiteral("GENERAL");
    s.serverAddress = local.value(general, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    // When the key is absent, the database lives in the data folder itself.
    s.databaseFolder = local.value(general, QStringLiteral("ServerDatos"), s.dataFolder);
    s.databasePassword = local.value(general, QStringLiteral("Password"), QString::fromLatin1(kStockDatabasePassword));
    s.depurar = local.value(general, QStringLiteral("Depurar"), QStringLiteral("N"));
    s.documentsFolder = local.value(general, QStringLiteral("Documentos"), QString());
    s.backupFolder = local.value(general, QStringLiteral("CopiasCarpeta"), QString());
    // A value that is not a number reads as 0, and qMax keeps at least one backup.
    s.backupsKept = qMax(1, local.value(general, QStringLiteral("CopiasGuardadas"), QStringLiteral("5")).toInt());
    // The password is used all the same (the program could not open the company otherwise), but
    // the user is told that the file gives it away.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Reading the key with no fallback shows whether the file itself names a password, as opposed
    // to the stock one being used.
    if (!local.value(general, QStringLiteral("Password")).isEmpty() && (QFileInfo(localPath).permissions() & others))
        s.exposedPasswordFile = localPath;
    return s;
}

QString moneyEditFormat(int currencyDecimals)
{
    if (currencyDecimals <= 0)
        return QStringLiteral("0");
    return QStringLiteral("0.") + QString(currencyDecimals, QLatin1Char('0'));
}

int codeWidthFrom(const QVariant &digitos)
{
    const int v = digitos.toInt();
    // toInt gives 0 for a null, empty or non-numeric value, and all of these fall to 5.
    return v == 0 ? 5 : v;
}

} // namespace quorvel
