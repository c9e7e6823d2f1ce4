// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace platform {

// The window menu of a top-level window where the platform lets a program
// add to it (Windows): appends a separator and an item with that command id.
// Returns false where the window system owns that menu alone.
bool AppendToSystemMenu(QWidget* window, unsigned id, const QString& text);

// The command id of a native window-menu message (for QWidget::nativeEvent);
// false for every other message and on platforms without such menus.
bool SystemMenuCommand(const QByteArray& eventType, void* message, unsigned* id);

} // namespace platform
