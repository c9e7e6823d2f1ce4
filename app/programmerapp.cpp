#include "programmerapp.h"

#include "programmerdlg.h"

#include "platform/settings.h"

CProgrammerApp theApp;

bool CProgrammerApp::InitInstance()
{
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    CProgrammerDlg dlg;
    dlg.DoModal();
    return false;
}
