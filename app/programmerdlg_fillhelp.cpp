// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "helpfile.h"

#include "platform/messagebox.h"
#include "platform/shell.h"

#include <cstdint>
#include <cstring>

void CProgrammerDlg::OnFillBuffer()
{
    const std::uint32_t value = m_ctrlFillValue.GetValue();
    if (value > 0xFF) {
        platform::MessageBox(QStringLiteral("Value must be 0 - 255 (or 0x00 - 0xFF)"),
                             QStringLiteral("Wrong constant!"), this);
        return;
    }
    // The whole buffer, so a larger memory chosen later shows the value too.
    // It takes the empty notice with it, a fill with 0 too.
    ChangeBuffer([value] { std::memset(MemoryBuffer, int(value), sizeof MemoryBuffer); }, false);
    m_ctrlHexView.ClearMarks(false);
    // Gaining the focus repaints the hex view; it may have it already.
    m_ctrlHexView.setFocus();
    m_ctrlHexView.viewport()->update();
}

void CProgrammerDlg::OnHelp()
{
    const QString path = FindHelpFile(HelpFileName(platform::GetSystemDefaultLangID()), HelpFolders());
    if (path.isEmpty()) {
        platform::MessageBox(QStringLiteral("Please, find and read Karvhelp_xx.txt file! (xx = en or cz)"),
                             QString(), this);
        return;
    }
    // A desktop without a viewer for text files still gets to read it.
    platform::ShellOpen(path, this, [this, path](bool opened) {
        if (!opened)
            ShowHelpWindow(path, this);
    });
}
