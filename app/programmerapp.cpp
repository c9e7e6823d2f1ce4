// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerapp.h"

#include "programmerdlg.h"

#include "platform/messagebox.h"
#include "platform/settings.h"

CProgrammerApp theApp;

bool CProgrammerApp::InitInstance()
{
    // Comes before the dialog, whose OnInitDialog() already reads the port and the window's size
    // and place from the settings.
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    platform::ShowWarningsAsMessageBoxes();
    CProgrammerDlg dlg;
    if (!m_strFileToOpen.isEmpty())
        dlg.OpenFileAtStart(m_strFileToOpen);
    dlg.DoModal();
    return false;
}
