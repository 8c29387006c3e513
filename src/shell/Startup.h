#pragma once

#include <QLocale>
#include <QStringList>

class QApplication;

namespace quorvel {

// Currency decimals of a locale, read from how it writes an amount of money.
int currencyDecimals(const QLocale &locale);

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
