// SPDX-License-Identifier: GPL-3.0-or-later
#include "sysmenu.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

// Adds commands to a window's native menu and recognises them when they come back. The id given
// here returns as the wParam of a WM_SYSCOMMAND message, from which SystemMenuCommand reads it.
bool AppendToSystemMenu(QWidget* window, unsigned id, const QString& text)
{
    // FALSE asks for this window's own copy of the menu, which may be changed; winId() creates the
    // native window if needed.
    HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(window->winId()), FALSE);
    if (!menu)
        return false;
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, id, reinterpret_cast<LPCWSTR>(text.utf16()));
    return true;
}

bool SystemMenuCommand(const QByteArray& eventType, void* message, unsigned* id)
{
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_SYSCOMMAND)
        return false;
    *id = unsigned(msg->wParam);
    return true;
}

#else

bool AppendToSystemMenu(QWidget*, unsigned, const QString&)
{
    return false;
}

bool SystemMenuCommand(const QByteArray&, void*, unsigned*)
{
    return false;
}

#endif

} // namespace platform
