/*
 * Shows at most one indicator window at a time, held in a single process-wide record that
 * BusyBegin fills and BusyEnd empties. A BusyBegin while one is already shown does nothing, so
 * nested calls never stack windows, and the first BusyEnd closes it. The window is centred on its
 * owner's frame, or else on the primary screen. Events are pumped once so the window paints before
 * the caller's work begins.
 */
#include "BusyIndicator.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace quorvel {

namespace {

constexpr int kBarWidth = 255;
constexpr int kBarHeight = 16;
// Opacity as a fraction: 224 of 255 levels.
constexpr double kAlpha = 224.0 / 255.0;

struct Busy
{
    QPointer<QWidget> window;
    QPointer<QWidget> owner;
    bool set = false;
};

Busy &busy()
{
    // Function-local static, created on first use and shared by all three functions.
    static Busy b;
    return b;
}

} // namespace

bool BusyState() { return busy().set; }

void BusyBegin(const QString &caption, QWidget *owner)
{
    Busy &b = busy();
    if (b.set)
        return;
    b.set = true;
    b.owner = owner;
    auto *w = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    w->setObjectName(QStringLiteral("BusyIndicator"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(caption);
    auto *bar = new QProgressBar(w);
    bar->setRange(0, 0); // moving without an end: the length of the work is unknown
    bar->setTextVisible(false);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    w->setFixedSize(kBarWidth, kBarHeight);
    const QRect area = owner ? owner->frameGeometry()
                             : (QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect());
    // An odd pixel of free space goes right and down.
    w->move(area.x() + (area.width() - kBarWidth + 1) / 2, area.y() + (area.height() - kBarHeight + 1) / 2);
    w->setWindowOpacity(kAlpha);
    w->show();
    b.window = w;
    QApplication::processEvents();
}

void BusyEnd(bool waitForIdle)
{
    Busy &b = busy();
    if (!b.set)
        return;
    if (waitForIdle)
        QApplication::processEvents();
    b.set = false;
    if (b.owner) {
        b.owner->raise();
        b.owner->activateWindow();
    }
    // The QPointer reads null once the window is deleted, which WA_DeleteOnClose does on any
    // close, so a window already closed is not touched.
    if (QWidget *w = b.window)
        w->close();
    b.window = nullptr;
    b.owner = nullptr;
}

} // namespace quorvel
