#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// A small always-on-top window with a moving bar while long work runs. The work either runs on
// a worker thread or pumps events, so the bar keeps moving and the program never freezes.
void BusyBegin(const QString &caption, QWidget *owner = nullptr);
void BusyEnd(bool waitForIdle = false);
bool BusyState();

// The indicator for the length of a scope, ended however the scope is left.
class BusyScope
{
public:
    explicit BusyScope(const QString &caption, QWidget *owner = nullptr) { BusyBegin(caption, owner); }
    ~BusyScope() { BusyEnd(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
};

} // namespace quorvel
