#pragma once

#include <QString>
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

// The open window of that class (its name without namespace, "TFFacturas"), if any.
QWidget *findOpenWindow(const QString &className);

// Asks the open window of that class, if there is one, to show its record afresh: its slot
// actualizaControles() runs. Nothing happens when no such window is open.
void refreshOpenWindow(const QString &className);

} // namespace quorvel
