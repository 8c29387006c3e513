#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

class QWidget;

namespace quorvel {

// How the main window opens a module: inside its frame, or as a modal dialog kept for the run,
// or as a modal dialog made afresh at each launch.
enum class OpenKind { Inside, DialogKept, DialogFresh };

using WindowFactory = std::function<QWidget *(QWidget *parent)>;

// Module windows register themselves here by class name ("TFBscClientes"); a launcher whose
// window is not registered is shown disabled.
void registerModuleWindow(const QString &className, OpenKind kind, WindowFactory factory);
bool isModuleWindowRegistered(const QString &className);
OpenKind moduleWindowKind(const QString &className);
QWidget *createModuleWindow(const QString &className, QWidget *parent);
// Makes the module window and shows it as runModal does.
int openModuleWindow(const QString &className, QWidget *parent);
// Opens a module window as its launcher in the main window would (set by the main window); with
// no main window, as a window of its own.
void setModuleLauncher(std::function<void(const QString &className)> launcher);
void launchModuleWindow(const QString &className);

// Edit windows that lists and pickers open on one record, by class name ("TFClientes"). The
// factory makes the window on the record with that key, loaded into the data module's dataset and
// put into edit; a null key starts a new record. It returns null when the record is not found.
// Until a class is registered, the buttons that would open it stay disabled.
using EditWindowFactory = std::function<QWidget *(QWidget *parent, const QVariant &id)>;
void registerEditWindow(const QString &className, EditWindowFactory factory);
bool isEditWindowRegistered(const QString &className);
QWidget *createEditWindow(const QString &className, QWidget *parent, const QVariant &id);
// Makes the window, shows it modally and frees it: the dialog's result (QDialog::Accepted or
// Rejected), or -1 when the class is not registered or the record was not found.
int openEditWindow(const QString &className, QWidget *parent, const QVariant &id);

// Shows a window made for one use modally and frees it. A dialog runs exec() and is freed after
// it, unless it is gone already (freed by itself, or with its parent while it ran); any other
// window is shown on its own and freed when it closes. The dialog's result, QDialog::Accepted for
// another window, -1 for no window.
int runModal(QWidget *window);

// A dialog made for one use and read after exec(): it lives on the heap, so a parent closed while
// it runs frees it once, and exec() then says Rejected. Freed at the end of the scope unless it is
// gone already.
template <class Dialog> class ModalDialog
{
public:
    template <class... Args> explicit ModalDialog(Args &&...args) : m_dialog(new Dialog(std::forward<Args>(args)...)) {}
    ~ModalDialog() { delete m_dialog.data(); }
    ModalDialog(const ModalDialog &) = delete;
    ModalDialog &operator=(const ModalDialog &) = delete;

    int exec() { return m_dialog ? m_dialog->exec() : int(QDialog::Rejected); }
    Dialog *operator->() const { return m_dialog.data(); }
    Dialog *get() const { return m_dialog.data(); }

private:
    QPointer<Dialog> m_dialog;
};

// The open window of that class (its name without namespace, "TFFacturas"), if any.
QWidget *findOpenWindow(const QString &className);

// Asks the open window of that class, if there is one, to show its record afresh: its slot
// actualizaControles() runs. Nothing happens when no such window is open.
void refreshOpenWindow(const QString &className);

} // namespace quorvel
