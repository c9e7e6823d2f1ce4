// SPDX-License-Identifier: GPL-3.0-or-later
#include "progresstransferui.h"

void ProgressTransferUi::OpenProgress()
{
    m_progress = std::make_unique<CProgressDlg>();
    m_progress->Open();
}

void ProgressTransferUi::StepProgress()
{
    if (m_progress)
        m_progress->Step();
}

void ProgressTransferUi::CloseProgress()
{
    if (!m_progress)
        return;
    m_progress->Close();
    m_progress.reset();
}
