// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The application's name: the executable's file name without its extension,
// unless a test or tool has set another one. Message boxes without a caption
// and the settings store use it.
QString ApplicationName();
void SetApplicationName(const QString& name);

// Folder that holds the program's data files: the installed share folder when
// the program runs from an installation, else the executable's own folder
// (the build tree keeps data beside the programs).
QString ProgramDataDir();

} // namespace platform
