// quorvel: the desktop program.
#include "shell/Application.h"
#include "shell/SignalQuit.h"
#include "shell/Startup.h"

int main(int argc, char **argv)
{
    // Before anything slow: Ctrl-C or SIGTERM end the program from its first instant.
    quorvel::installEarlyQuit();
    quorvel::TApplication app(argc, argv);
    quorvel::TApplication::setApplicationName(QStringLiteral("Quorvel"));
    return quorvel::runProgram(app);
}
