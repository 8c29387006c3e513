/*
 * Keeps two tables of window factories, both function-local statics keyed by class name: one for
 * module windows, with how each opens, and one for edit windows on a single record. The register
 * calls fill them and the create calls read them. The open functions pass whatever a factory made
 * to runModal. runModal runs a dialog with exec() and frees it, or shows any other widget so that
 * it frees itself on close. launchModuleWindow defers to a launcher set by setModuleLauncher when
 * one is set. findOpenWindow matches live widgets by class name without namespace, and
 * refreshOpenWindow calls actualizaControles on the match by name.
 */
#include "ModuleRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <string_view>

namespace quorvel {

namespace {

struct Entry
{
    OpenKind kind;
    WindowFactory factory;
};

QHash<QString, Entry> &registry()
{
    static QHash<QString, Entry> r;
    return r;
}

} // namespace

void registerModuleWindow(const QString &className, OpenKind kind, WindowFactory factory)
{
    // insert replaces an earlier entry under the same name, so the last registration of a class
    // wins.
    registry().insert(className, {kind, std::move(factory)});
}

bool isModuleWindowRegistered(const QString &className) { return registry().contains(className); }

// An unregistered name reads as Inside, the default handed to value().
OpenKind moduleWindowKind(const QString &className) { return registry().value(className, {OpenKind::Inside, {}}).kind; }

QWidget *createModuleWindow(const QString &className, QWidget *parent)
{
    const auto it = registry().constFind(className);
    // A registered name with an empty factory makes nothing, the same as an unknown name.
    if (it == registry().constEnd() || !it->factory)
        return nullptr;
    return it->factory(parent);
}

namespace {

QHash<QString, EditWindowFactory> &editWindows()
{
    static QHash<QString, EditWindowFactory> r;
    return r;
}

} // namespace

void registerEditWindow(const QString &className, EditWindowFactory factory)
{
    editWindows().insert(className, std::move(factory));
}

bool isEditWindowRegistered(const QString &className) { return editWindows().contains(className); }

QWidget *createEditWindow(const QString &className, QWidget *parent, const QVariant &id)
{
    const auto it = editWindows().constFind(className);
    if (it == editWindows().constEnd() || !*it)
        return nullptr;
    return (*it)(parent, id);
}

int runModal(QWidget *window)
{
    // The QPointer turns null if the window is freed while exec() runs, by itself or with its
    // parent, so the delete below never frees it twice; deleting a null pointer does nothing.
    QPointer<QWidget> w = window;
    if (!w)
        return -1;
    auto *dlg = qobject_cast<QDialog *>(w.data());
    if (!dlg) { // not a dialog: shown on its own, freed when it closes
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return QDialog::Accepted;
    }
    const int result = dlg->exec();
    delete w.data();
    return result;
}

int openEditWindow(const QString &className, QWidget *parent, const QVariant &id)
{
    return runModal(createEditWindow(className, parent, id));
}

int openModuleWindow(const QString &className, QWidget *parent)
{
    return runModal(createModuleWindow(className, parent));
}

namespace {
std::function<void(const QString &)> &moduleLauncher()
{
    static std::function<void(const QString &)> launcher;
    return launcher;
}
} // namespace

void setModuleLauncher(std::function<void(const QString &className)> launcher)
{
    moduleLauncher() = std::move(launcher);
}

void launchModuleWindow(const QString &className)
{
    if (moduleLauncher()) {
        moduleLauncher()(className);
        return;
    }
    if (QWidget *w = createModuleWindow(className, nullptr)) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    }
}

QWidget *findOpenWindow(const QString &className)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr; // no windows in a program without a screen
    const QByteArray wanted = className.toLatin1();
    // When several windows of the class are open, the first one met in allWidgets() is returned.
    for (QWidget *w : QApplication::allWidgets()) {
        // Class names come with their namespace, as quorvel::TFFacturas, so only the part after
        // the last colon is compared; the wanted name must carry no namespace.
        std::string_view name(w->metaObject()->className());
        if (const size_t colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        if (name == std::string_view(wanted.constData(), size_t(wanted.size())))
            return w;
    }
    return nullptr;
}

void refreshOpenWindow(const QString &className)
{
    // invokeMethod finds actualizaControles by name only as a slot or invokable method; a window
    // without one is left as it is.
    if (QWidget *w = findOpenWindow(className))
        QMetaObject::invokeMethod(w, "actualizaControles", Qt::DirectConnection);
}

} // namespace quorvel
