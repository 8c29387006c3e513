#pragma once

#include "base/Money.h"

#include <QString>
#include <QVariant>

namespace quorvel {

// The database engine's stock administrator password, used when the settings name none.
inline constexpr const char *kStockDatabasePassword = "masterkey";

// Where the database is and how the log behaves, as the two settings files say.
struct StartupSettings
{
    QString programFolder; // with trailing "/"
    QString dataFolder;
    QString serverAddress; // empty: the embedded engine
    QString databaseFolder;
    QString databasePassword; // empty: the stock password is used when connecting
    bool configFound = false;
    bool logOn = false;
    QString depurar = QStringLiteral("N");
    // Where stored documents live (one folder per year). Workstations sharing a database set
    // the same folder in quorvel.ini ([GENERAL] Documentos); by default the program folder's Data/Doc.
    QString documentsFolder;
    // quorvel.ini when it names the database password and other users of the machine can read
    // it; empty otherwise.
    QString exposedPasswordFile;
    // A backup when the program closes, into this folder, keeping the newest so many
    // (quorvel.ini [GENERAL] CopiasCarpeta and CopiasGuardadas); none while the folder is unset.
    QString backupFolder;
    int backupsKept = 5;

    QString databaseFile() const; // database folder + "/Datos25.fdb"
    QString logFile() const { return programFolder + QStringLiteral("Log.txt"); }
    QString reportsFolder() const { return programFolder + QStringLiteral("Data/Reports/"); }
    QString layoutFolder() const { return programFolder + QStringLiteral("Xml/"); }
    QString documentsRoot() const
    {
        return documentsFolder.isEmpty() ? programFolder + QStringLiteral("Data/Doc") : documentsFolder;
    }
};

// Reads "config.ini" in the program folder and, when it exists, "quorvel.ini" in the data folder.
StartupSettings readStartupSettings(const QString &programFolder);

// "0." followed by one zero per currency decimal, or "0" for none.
QString moneyEditFormat(int currencyDecimals);

// Party code width from EMPRESA.DIGITOS: 5 when 0 or empty.
int codeWidthFrom(const QVariant &digitos);

// The process-wide values, set at start-up and read-only afterwards.
struct ProcessValues
{
    StartupSettings settings;
    QString moneyEditFormat = QStringLiteral("0.00");
    int codeWidth = 5;
    int roundingFactor = 100;
};

ProcessValues &globals();

} // namespace quorvel
