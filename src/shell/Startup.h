#pragma once

#include <QLocale>

class QApplication;

namespace quorvel {

// Currency decimals of a locale, read from how it writes an amount of money.
int currencyDecimals(const QLocale &locale);

// The interface texts used until the database names its own: es.xml in the program folder, or
// the built-in Spanish ones.
void loadStartupTexts(const QString &programFolder);

// The whole start-up: single-instance guard, settings, log, data module, splash, main window,
// then the message loop. Returns the process exit code.
int runProgram(QApplication &app);

} // namespace quorvel
