// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexview/hexfind.h"
#include "platform/dialog.h"

// Find in the buffer: hex bytes or text, and which way. It ends with the
// button pressed (IDC_FIND_NEXT, IDC_FIND_PREVIOUS, IDC_NEXT_DIFFERENCE) or
// IDCANCEL; a find ends it only with input that makes a pattern, which is
// then in m_pattern. The window does the search.
class CFindDlg : public platform::CDialog
{
    Q_OBJECT

public:
    explicit CFindDlg(QWidget* parent = nullptr);

    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;

    QString m_strFind;
    int m_bText = 0;
    int m_bMatchCase = 0;
    // The view shows a verify's differences: Next Difference steps to them.
    bool m_bDifferences = false;

    HexPattern m_pattern;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    void OnFind(unsigned id);
    void EnableMatchCase();
};

// What the user reads when the input makes no pattern; empty when it does.
QString FindInputMessage(const HexPatternParse& parse, const QString& input);
