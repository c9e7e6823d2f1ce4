// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace platform {

// A warning from below the windows (the serial channel's set-up): the window
// shows it as a message box, a program without windows prints it.
void Warning(const QString& text, const QString& caption);

using WarningHandler = std::function<void(const QString& text, const QString& caption)>;
// Installs a handler; an empty one restores the default, which writes
// "<program>: <text>" to standard error. Returns the previous handler.
WarningHandler SetWarningHandler(WarningHandler handler);

} // namespace platform
