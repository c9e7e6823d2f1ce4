// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagebox.h"

#include "appinfo.h"
#include "warning.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {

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

MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* next)
{
    MessageBoxHandler* previous = handler();
    handler() = next;
    return previous;
}

void ShowWarningsAsMessageBoxes()
{
    SetWarningHandler([](const QString& text, const QString& caption) { MessageBox(text, caption); });
}

} // namespace platform
