// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace platform {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A modal box with one OK button. An empty caption shows the application's
// name. Returns IDOK.
int MessageBox(const QString& text, const QString& caption = QString(), QWidget* owner = nullptr);

// Seam: tests replace the real box by a recorder that answers at once.
class MessageBoxHandler
{
public:
    virtual ~MessageBoxHandler() = default;
    // caption is already resolved (never empty).
    virtual void Show(const QString& text, const QString& caption, QWidget* owner) = 0;
};

// Installs a handler; nullptr restores the real message box. Returns the
// previous handler.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// Routes the warnings of the layers below the windows (platform::Warning) to
// message boxes without an owner window.
void ShowWarningsAsMessageBoxes();

} // namespace platform
