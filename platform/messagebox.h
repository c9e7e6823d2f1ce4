// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace platform {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal box with one OK button. An empty caption shows the application's
// name. Returns IDOK.
int MessageBox(const QString& text, const QString& caption = QString(), QWidget* owner = nullptr);
// A modal question with the buttons Yes and No, No the default; IDYES or
// IDNO (also when the box is closed otherwise).
int AskYesNo(const QString& text, const QString& caption = QString(), QWidget* owner = nullptr);

// Seam: tests replace the real box by a recorder that answers at once.
class MessageBoxHandler
{
public:
    virtual ~MessageBoxHandler() = default;
    // caption is already resolved (never empty).
    virtual void Show(const QString& text, const QString& caption, QWidget* owner) = 0;
    // Handlers that answer no questions of their own show the question and
    // take the answer that throws nothing away.
    virtual int Ask(const QString& text, const QString& caption, QWidget* owner)
    {
        Show(text, caption, owner);
        return IDNO;
    }
};

// Installs a handler; nullptr restores the real message box. Returns the
// previous handler.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// Routes the warnings of the layers below the windows (platform::Warning) to
// message boxes without an owner window.
void ShowWarningsAsMessageBoxes();

} // namespace platform
