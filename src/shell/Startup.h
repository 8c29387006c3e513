#pragma once

#include "base/Globals.h"

#include <QLocale>
#include <QStringList>

class QApplication;

namespace quorvel {

class TDatos;

// Currency decimals of a locale, read from how it writes an amount of money.
int currencyDecimals(const QLocale &locale);

// The interface texts used until the database names its own: es.xml in the program folder, or
// the built-in Spanish ones.
void loadStartupTexts(const QString &programFolder);

// Qt's own texts (message box buttons, standard dialogs) in the language of the interface texts.
// False when this machine has no translation of Qt for it.
bool installQtTranslations(const QString &language);

// Opens the company database through the data module; when it cannot be opened, the error window
// says so in words (MostrarError). False on any failure.
bool openCompanyDatabase(TDatos &datos, const StartupSettings &settings);
// Command line: `--open CLASS[:ID|:new]` opens a registered window as its launcher would;
// `--screenshot FILE.png` writes a picture of the main window once that window shows its data,
// then ends the program.
struct StartOptions
{
    QString openClass;
    QString openArgument;
    QString screenshot;
};
StartOptions parseStartOptions(const QStringList &arguments);

// The whole start-up: single-instance guard, settings, log, data module, splash, main window,
// then the message loop. Returns the process exit code.
int runProgram(QApplication &app);

} // namespace quorvel
