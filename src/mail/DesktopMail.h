#pragma once

#include <QString>

namespace quorvel::mail {

// Mail modes 1 and 2: the message is handed to the desktop's own mail program (xdg-email), which
// opens it for the user to finish and send. The program is started with an argument list, never
// through a shell. Throws MailError when the address is not one plain address (one starting with
// "-" would be read as an option), when a given attachment is missing or empty, when the program
// cannot be started or when it ends with a failure.
void sendWithDesktop(const QString &address, const QString &attachment);

} // namespace quorvel::mail
