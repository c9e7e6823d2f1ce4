// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialog.h"

#include <QListWidget>

// Chooses the memory: one of the standard types from the list, or the four
// parameters typed by hand.
class CMemoryTypeDlg : public platform::CDialog
{
    Q_OBJECT

public:
    explicit CMemoryTypeDlg(QWidget* parent = nullptr);

    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;

    QListWidget m_lstTypes;
    int m_nType = 0;
    int m_nAddrBits = 0;
    int m_nPage = 0;
    int m_nMask = 0;
    int m_bUserDefined = 0;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;

    void OnSelchangeTypes();
    void OnUserDefined();

private:
    void EnableParameters(bool userDefined);
};
