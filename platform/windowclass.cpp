// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowclass.h"

#include <QHash>

namespace platform {

namespace {

// Keeps one process-wide table from class name to widget factory. RegisterWindowClass fills it;
// the other functions read it through constFind, so asking for an unknown name adds no entry.
struct Entry {
    WindowClassFactory factory;
    int registrations = 0;
};

QHash<QString, Entry>& registry()
{
    static QHash<QString, Entry> classes;
    return classes;
}

} // namespace

bool IsWindowClassRegistered(const QString& className)
{
    const auto it = registry().constFind(className);
    return it != registry().constEnd() && it->factory;
}

bool RegisterWindowClass(const QString& className, WindowClassFactory factory)
{
    // An empty factory is refused before operator[] runs, because operator[] would create an entry
    // even for a failed call.
    if (IsWindowClassRegistered(className) || !factory)
        return false;
    Entry& entry = registry()[className];
    entry.factory = std::move(factory);
    // Entries stay for good, so a name's count goes from 0 to 1 once.
    ++entry.registrations;
    return true;
}

WindowClassFactory WindowClass(const QString& className)
{
    const auto it = registry().constFind(className);
    return it != registry().constEnd() ? it->factory : WindowClassFactory();
}

int WindowClassRegistrations(const QString& className)
{
    const auto it = registry().constFind(className);
    return it != registry().constEnd() ? it->registrations : 0;
}

} // namespace platform
