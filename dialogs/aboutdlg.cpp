// SPDX-License-Identifier: GPL-3.0-or-later
#include "aboutdlg.h"

#include "resources/resource.h"
#include "resources/templates.h"

// Builds the dialog from the IDD_ABOUTBOX template, leaving behaviour to platform::CDialog.
CAboutDlg::CAboutDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_ABOUTBOX), parent)
{
}
