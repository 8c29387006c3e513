/*
 * Handles SIGTERM, SIGINT and SIGHUP. Until quitOnTerminationSignals arms the main loop, the
 * handler exits the process at once. After that, it writes one byte into a socket pair whose other
 * end a Qt notifier watches, so the window is closed on the main thread.
 */
#include "SignalQuit.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_mainLoop{false}; // the main window handles a signal from now on

void onSignal(int sig)
{
    // The exit status is 128 plus the signal number, for example 143 for SIGTERM (15).
    if (!g_mainLoop.load() || g_pipe[0] < 0)
        ::_exit(128 + sig);
    const char c = 1;
    // Only write is called inside the handler, since it is async-signal-safe.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &c, 1);
}

void installHandlers()
{
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace

void installEarlyQuit()
{
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    installHandlers();
}

void quitOnTerminationSignals(QWidget *mainWindow)
{
    if (g_pipe[0] < 0)
        installEarlyQuit();
    if (g_pipe[0] >= 0) {
        auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, qApp);
        QPointer<QWidget> window = mainWindow;
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier, window] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(g_pipe[1], &c, 1);
            // Disabling the notifier means a second signal cannot run the close and quit again.
            notifier->setEnabled(false);
            if (window)
                window->close();
            QApplication::quit();
        });
        g_mainLoop.store(true);
    }
    installHandlers();
}

} // namespace quorvel
