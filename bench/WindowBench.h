#pragma once

// What the benchmarks of windows share: figures printed on standard output, the best of several
// timed steps (the repaint included), and the start of the process: offscreen, in Spanish, in the
// program folder, with every message box counted as a problem.
#include "base/Messages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTextStream>

#include <algorithm>
#include <limits>

namespace windowbench {

constexpr double kNone = std::numeric_limits<double>::max();

inline QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

inline QString figure(double ms)
{
    return ms == kNone ? QStringLiteral("-") : QString::number(ms, 'f', ms < 10 ? 2 : 1);
}

template <typename F> void best(double &keep, F f)
{
    QElapsedTimer t;
    t.start();
    f();
    QApplication::processEvents(); // the repaint belongs to the step
    keep = std::min(keep, double(t.nsecsElapsed()) / 1e6);
}

// Call before making the QApplication.
inline void useOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The database named on the command line (empty, after saying so, when none was), with the
// process set up; each message box shown adds one to `problems`.
inline QString start(int argc, char **argv, const char *name, int &problems)
{
    if (argc < 2) {
        out() << name << ": no database given (usage: " << name << " DATABASE)\n";
        return {};
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    quorvel::setMessageHook([&problems](quorvel::MessageKind, const QString &, const QString &text) {
        out() << "# message: " << text << '\n';
        ++problems;
        return int(QMessageBox::Yes);
    });
    return path;
}

} // namespace windowbench
