// SPDX-License-Identifier: GPL-3.0-or-later
#include "progresstransferui.h"

// Passes a transfer's progress on to a window that exists only from OpenProgress to CloseProgress;
// outside that span, steps and positions are ignored. Once m_bStopped is set it stays set, even if
// another window is opened.
void ProgressTransferUi::OpenProgress()
{
    m_progress = std::make_unique<CProgressDlg>();
    m_progress->Open(m_nTotal);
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
    // A Cancel pressed just before the window went still counts.
    m_bStopped = m_bStopped || m_progress->StopRequested();
    m_progress->Close();
    m_progress.reset();
}

void ProgressTransferUi::Moved(int position)
{
    if (m_progress)
        m_progress->Moved(position);
}

bool ProgressTransferUi::StopRequested()
{
    return m_bStopped || (m_progress && m_progress->StopRequested());
}
