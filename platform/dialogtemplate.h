// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace platform {

enum class ControlKind {
    PushButton,
    DefPushButton,
    Text,      // static text, left-aligned
    GroupBox,
    Icon,      // static icon; iconId names the icon resource
    Edit,
    ListBox,
    CheckBox,  // automatic check box
    Progress,
    Custom,    // a control of the registered window class className
};

// One control of a dialog template. Positions and sizes in dialog units.
struct ControlTemplate {
    ControlKind kind;
    int id;           // -1 for a control without an id of its own
    const char* text;
    int x, y, cx, cy;
    std::uint32_t style;
    int iconId = 0;
    const char* className = nullptr;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;              // size of the client area in dialog units
    const char* fontFamily;
    int pointSize;
    std::uint32_t style;
    std::uint32_t exStyle;
    std::span<const ControlTemplate> controls;
};

} // namespace platform
