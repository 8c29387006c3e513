#pragma once

#include <QString>
#include <QVariant>
#include <functional>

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

// The open window of that class (its name without namespace, "TFFacturas"), if any.
QWidget *findOpenWindow(const QString &className);

// Asks the open window of that class, if there is one, to show its record afresh: its slot
// actualizaControles() runs. Nothing happens when no such window is open.
void refreshOpenWindow(const QString &className);

} // namespace quorvel
