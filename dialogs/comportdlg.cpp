// SPDX-License-Identifier: GPL-3.0-or-later
#include "comportdlg.h"

#include "platform/dataexchange.h"
#include "resources/resource.h"
#include "resources/templates.h"

CComPortDlg::CComPortDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_COMPORT), parent)
{
}

void CComPortDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::CDialog::DoDataExchange(pDX);
    platform::DDX_Text(pDX, IDC_PORT_NUMBER, m_nPort);
    platform::DDV_MinMaxInt(pDX, m_nPort, 1, 9);
}
