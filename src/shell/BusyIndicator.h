#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// A small always-on-top window with a moving bar while long work runs. The work either runs on
// a worker thread or pumps events, so the bar keeps moving and the program never freezes.
void BusyBegin(const QString &caption, QWidget *owner = nullptr);
void BusyEnd(bool waitForIdle = false);
bool BusyState();

} // namespace quorvel
