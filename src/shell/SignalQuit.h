#pragma once

class QWidget;

namespace quorvel {

// SIGTERM, SIGINT and SIGHUP end the program at any moment. Installed first thing, before
// anything slow: until the main window runs (start-up, the connection, the splash, an error
// window shown while starting) a signal ends the process at once, as nothing is being edited yet.
void installEarlyQuit();

// From here on a signal closes the main window as if the user had closed it (so the access log
// records the closing) and ends the message loop. Installs the handlers again: the database
// engine, loaded in between, puts its own in their place.
void quitOnTerminationSignals(QWidget *mainWindow);

} // namespace quorvel
