// SPDX-License-Identifier: GPL-3.0-or-later
#include "control.h"

#include <QVariant>
#include <QWidget>

namespace platform {

namespace {
// Keeps a control's id and style as dynamic properties on the widget itself, so any QWidget can
// carry them without a class of its own. NotifyParent reads the id back to tell the nearest
// CommandTarget above the control; an id or style that was never set reads as 0.
constexpr const char* kIdProperty = "karvelinCtrlId";
constexpr const char* kStyleProperty = "karvelinStyle";
} // namespace

int GetDlgCtrlID(const QWidget* control)
{
    if (!control)
        return 0;
    const QVariant id = control->property(kIdProperty);
    return id.isValid() ? id.toInt() : 0;
}

void SetDlgCtrlID(QWidget* control, int id)
{
    if (control)
        control->setProperty(kIdProperty, id);
}

std::uint32_t GetStyle(const QWidget* control)
{
    if (!control)
        return 0;
    const QVariant style = control->property(kStyleProperty);
    return style.isValid() ? std::uint32_t(style.toUInt()) : 0;
}

void SetStyle(QWidget* control, std::uint32_t style)
{
    if (control)
        control->setProperty(kStyleProperty, uint(style));
}

bool SendCommand(QWidget* target, unsigned id, unsigned code, QWidget* control)
{
    // The cast gives null for a null target as well, so both cases return false.
    auto* receiver = dynamic_cast<CommandTarget*>(target);
    return receiver ? receiver->OnCommand(id, code, control) : false;
}

bool NotifyParent(QWidget* control, unsigned code)
{
    if (!control)
        return false;
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* receiver = dynamic_cast<CommandTarget*>(parent)) {
            // Only the low 16 bits of the id are passed on, so -1 arrives as 65535. The handler's
            // result is not returned.
            receiver->OnCommand(unsigned(GetDlgCtrlID(control)) & 0xFFFF, code, control);
            return true;
        }
    }
    return control->parentWidget() != nullptr;
}

} // namespace platform
