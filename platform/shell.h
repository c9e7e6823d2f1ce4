// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "language.h"

#include <QString>

#include <functional>

class QObject;

namespace platform {

// Whether the desktop opened the file, once it knows.
using ShellOpenResult = std::function<void(bool opened)>;

// The desktop's "open" action on a file: its default viewer for that kind.
// Returns without waiting for the viewer. result runs later on this thread,
// and only while context lives: false when the desktop has no opener, or when
// its opener gives up because it found no viewer for the file.
void ShellOpen(const QString& path, QObject* context, ShellOpenResult result);

// Seam: the handler opens path instead of the desktop and says at once
// whether that worked.
using ShellOpenHandler = std::function<bool(const QString& path)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

} // namespace platform
