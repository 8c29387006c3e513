#pragma once

#include <QStringList>

namespace quorvel::verifactu {

// quorvel-cli verifactu export|verify|send …; the exit code of the command.
int verifactuCli(const QStringList &args);

} // namespace quorvel::verifactu
