/*
 * Keeps a process-wide table that maps a window class name to how that window opens and a factory
 * that builds it. Registering a name again replaces its entry.
 */
#include "ModuleRegistry.h"

#include <QHash>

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
    registry().insert(className, {kind, std::move(factory)});
}

bool isModuleWindowRegistered(const QString &className) { return registry().contains(className); }

OpenKind moduleWindowKind(const QString &className)
{
    // An unregistered name reads as Inside with an empty factory.
    return registry().value(className, {OpenKind::Inside, {}}).kind;
}

QWidget *createModuleWindow(const QString &className, QWidget *parent)
{
    const auto it = registry().constFind(className);
    if (it == registry().constEnd() || !it->factory)
        return nullptr;
    return it->factory(parent);
}

} // namespace quorvel
