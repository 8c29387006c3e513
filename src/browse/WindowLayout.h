#pragma once

#include <QDialog>
#include <functional>

class QWidget;

namespace quorvel {

// A window's size and position kept per user in the window-settings store, under the section of
// the window's name. Restoring puts a window that comes back off every screen in the middle of
// the main screen; both do nothing without a connected data module.
void restoreWindowLayout(QWidget *window);
void saveWindowLayout(QWidget *window);

// Runs `action` whenever the keyboard focus leaves the window for another window of the program:
// another list, the main window's ribbon. Windows the window opened itself (its dialogs, menus
// and drop-down lists) do not count as leaving it, nor does the program losing the focus to
// another program.
void whenFocusLeaves(QWidget *window, std::function<void()> action);

// The first-show step every window base shares. The texts are translated just before the window
// is first shown, once the derived window has added its widgets, so the layout is sized to the
// words and not to the ids; then the window takes the size and place it was left with. A derived
// window's showEvent calls this one first.
class FirstShowDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_translated = false;
    bool m_restored = false;
};

} // namespace quorvel
