#pragma once

#include <QLocale>

class QApplication;

namespace quorvel {

// Currency decimals of a locale, read from how it writes an amount of money.
int currencyDecimals(const QLocale &locale);

// The whole start-up: single-instance guard, settings, log, data module, splash, main window,
// then the message loop. Returns the process exit code.
int runProgram(QApplication &app);

} // namespace quorvel
