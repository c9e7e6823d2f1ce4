// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace platform {

// Every control of a dialog carries its template id and style bits.
int GetDlgCtrlID(const QWidget* control);
void SetDlgCtrlID(QWidget* control, int id);
std::uint32_t GetStyle(const QWidget* control);
void SetStyle(QWidget* control, std::uint32_t style);

// Receives the commands of its controls: button clicks, list selection
// changes, a control's change notification.
class CommandTarget
{
public:
    virtual ~CommandTarget() = default;
    // Returns true when the command was handled.
    virtual bool OnCommand(unsigned id, unsigned code, QWidget* control) = 0;
};

// Sends the command (id, code) to target when it is a CommandTarget.
bool SendCommand(QWidget* target, unsigned id, unsigned code, QWidget* control = nullptr);
// A control tells its parent that something happened: the parent (the first
// CommandTarget among its ancestors) receives (the control's id, code).
// Returns false when there is no parent.
bool NotifyParent(QWidget* control, unsigned code);

// Controls that take over a template control learn it once they sit in its
// place (with its id, style and geometry).
class Subclassable
{
public:
    virtual ~Subclassable() = default;
    virtual void PreSubclassWindow() {}
};

} // namespace platform
