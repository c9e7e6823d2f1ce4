// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialog.h"

// Asks for the number of the COM port the board sits on (1..9).
class CComPortDlg : public platform::CDialog
{
    Q_OBJECT

public:
    explicit CComPortDlg(QWidget* parent = nullptr);

    int m_nPort = 0;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
};
