#include "Application.h"

#include "browse/Attempt.h"

#include <QEvent>
#include <QtDebug>

namespace quorvel {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// Slots and handlers end at their own boundary (guarded/attempt); this is only the last net for
// one that does not, so that the program still tells the user instead of ending. It is logged: an
// exception that reaches here is a slot to guard.
bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        qWarning("An exception reached the event loop (event %d, receiver %s)", int(event->type()),
                 receiver ? receiver->metaObject()->className() : "none");
        reportFailure(std::current_exception(), QString());
    }
    // A close handler that failed leaves its window open: what it was saving is still there.
    if (event->type() == QEvent::Close)
        event->ignore();
    return false;
}

} // namespace quorvel
