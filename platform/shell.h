#pragma once

#include "language.h"

#include <QString>

#include <functional>

namespace platform {

// The desktop's "open" action on a file: its default viewer for that kind.
// Returns without waiting for the viewer.
bool ShellOpen(const QString& path);
using ShellOpenHandler = std::function<bool(const QString& path)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

} // namespace platform
