// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialog.h"

#include <cstdint>

// Go to address: hex or decimal as the view's rule reads them. OK ends it
// only with an address inside the data, which is then in m_nOffset.
class CGoToDlg : public platform::CDialog
{
    Q_OBJECT

public:
    explicit CGoToDlg(QWidget* parent = nullptr);

    QString m_strAddress;
    // The bytes the view shows: the addresses go from 0 to m_nLength - 1.
    std::uint32_t m_nLength = 0;
    std::uint32_t m_nOffset = 0;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;
};
