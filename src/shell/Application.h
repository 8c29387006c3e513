#pragma once

#include <QApplication>

namespace quorvel {

// The program's application object: an exception that escapes an event handler is shown to the
// user instead of ending the program; a quiet refusal (Abort) ends only the action it stopped.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace quorvel
