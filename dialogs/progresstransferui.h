// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progressdlg.h"

#include "memory/transferui.h"

#include <memory>

// A transfer's progress shown in the progress window, with its count of
// total bytes and its Cancel; what becomes of its messages is the deriving
// class's choice.
class ProgressTransferUi : public TransferUi
{
public:
    explicit ProgressTransferUi(int total = 0)
        : m_nTotal(total)
    {
    }

    void OpenProgress() override;
    void StepProgress() override;
    void CloseProgress() override;
    void Moved(int position) override;
    bool StopRequested() override;

    // The progress window while it is open.
    CProgressDlg* Progress() const { return m_progress.get(); }

private:
    int m_nTotal;
    bool m_bStopped = false;
    std::unique_ptr<CProgressDlg> m_progress;
};
