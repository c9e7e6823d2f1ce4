// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialog.h"

class QProgressBar;

// The window a transfer shows while the data moves: 32 steps, no buttons, so
// the transfer cannot be cancelled from it.
class CProgressDlg : public platform::CDialog
{
    Q_OBJECT

public:
    static constexpr int kSteps = 32;

    explicit CProgressDlg(QWidget* parent = nullptr);

    // Shows the window, modeless, centred and in front, with an empty bar.
    void Open();
    // One step; the bar is drawn at once, since the transfer keeps the
    // event loop from running until its next pause.
    void Step();
    void Close();

    QProgressBar* Bar() const;

private:
    int m_nStep = 1;
};
