#pragma once

class QWidget;

namespace quorvel {

// Ends the program cleanly on SIGTERM, SIGINT or SIGHUP: the main window is closed as if the
// user had closed it (so the access log records the closing). Installed after the database
// engine is loaded, whose own handlers would otherwise swallow the signal.
void quitOnTerminationSignals(QWidget *mainWindow);

} // namespace quorvel
