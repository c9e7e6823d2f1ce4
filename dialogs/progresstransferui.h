// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progressdlg.h"

#include "memory/transferui.h"

#include <memory>

// A transfer's progress shown in the progress window; what becomes of its
// messages is the deriving class's choice.
class ProgressTransferUi : public TransferUi
{
public:
    void OpenProgress() override;
    void StepProgress() override;
    void CloseProgress() override;

private:
    std::unique_ptr<CProgressDlg> m_progress;
};
