#pragma once

class QWidget;

namespace quorvel {

// A window's size and position kept per user in the window-settings store, under the section of
// the window's name. Restoring puts a window that comes back off every screen in the middle of
// the main screen; both do nothing without a connected data module.
void restoreWindowLayout(QWidget *window);
void saveWindowLayout(QWidget *window);

} // namespace quorvel
