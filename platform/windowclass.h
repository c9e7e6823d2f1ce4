// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

struct ControlTemplate;

// Makes the widget of a control whose template names a registered class. The
// widget is created with the dialog as its parent and is freed with it.
using WindowClassFactory = std::function<QWidget*(QWidget* parent, const ControlTemplate& control)>;

bool IsWindowClassRegistered(const QString& className);
// Registers a class; false (and nothing changes) when the name is taken.
bool RegisterWindowClass(const QString& className, WindowClassFactory factory);
// The registered factory, or an empty one.
WindowClassFactory WindowClass(const QString& className);
// How many times RegisterWindowClass has succeeded for a name.
int WindowClassRegistrations(const QString& className);

} // namespace platform
