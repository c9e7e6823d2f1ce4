// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagebox.h"

#include "appinfo.h"
#include "warning.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {

// Shows modal notices and yes/no questions, through an installed handler or else through a
// QMessageBox built for that one call. Both entry functions first replace an empty caption by the
// application's name and then look at the one shared handler pointer, so a swapped handler counts
// from the next box on. Warnings can be routed into the same path.
class RealMessageBox final : public MessageBoxHandler
{
public:
    void Show(const QString& text, const QString& caption, QWidget* owner) override
    {
        if (!owner)
            owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
        box.exec();
    }
    int Ask(const QString& text, const QString& caption, QWidget* owner) override
    {
        if (!owner)
            owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
        box.setDefaultButton(QMessageBox::No);
        // Closing the box with Escape or its title bar makes exec() return this button, so that
        // way out ends in IDNO too.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
};

MessageBoxHandler*& handler()
{
    static MessageBoxHandler* current = nullptr;
    return current;
}

} // namespace

int MessageBox(const QString& text, const QString& caption, QWidget* owner)
{
    const QString shownCaption = caption.isEmpty() ? ApplicationName() : caption;
    if (handler()) {
        handler()->Show(text, shownCaption, owner);
    } else {
        RealMessageBox real;
        real.Show(text, shownCaption, owner);
    }
    return IDOK;
}

int AskYesNo(const QString& text, const QString& caption, QWidget* owner)
{
    const QString shownCaption = caption.isEmpty() ? ApplicationName() : caption;
    if (handler())
        return handler()->Ask(text, shownCaption, owner);
    RealMessageBox real;
    return real.Ask(text, shownCaption, owner);
}

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* next)
{
    MessageBoxHandler* previous = handler();
    // Only the pointer is kept and nothing here deletes it, so a handler must stay alive until
    // another call replaces it.
    handler() = next;
    return previous;
}

void ShowWarningsAsMessageBoxes()
{
    SetWarningHandler([](const QString& text, const QString& caption) { MessageBox(text, caption); });
}

} // namespace platform
