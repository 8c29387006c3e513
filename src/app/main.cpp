// quorvel: the desktop program.
#include "shell/Application.h"
#include "shell/Startup.h"

int main(int argc, char **argv)
{
    quorvel::TApplication app(argc, argv);
    quorvel::TApplication::setApplicationName(QStringLiteral("Quorvel"));
    return quorvel::runProgram(app);
}
