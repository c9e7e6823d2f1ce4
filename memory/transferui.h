// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transferresult.h"

// What a transfer shows the user: how it ended and the progress window. The
// main window implements it over message boxes and CProgressDlg, the CLI
// over its console; a test records it.
class TransferUi
{
public:
    virtual ~TransferUi() = default;
    // The run's end, at the point where the user learns of it (the window
    // shows its message box there and returns when it has been answered).
    // Not called for an interrupted run.
    virtual void Ended(const memory::TransferResult& result) = 0;
    virtual void OpenProgress() = 0;
    // One of the 32 steps of the bar.
    virtual void StepProgress() = 0;
    virtual void CloseProgress() = 0;

    // After every request of a run: the bytes stored, compared or sent so far.
    virtual void Moved(int /*position*/) {}
    // Asked after every request, after Moved: true ends the run there, with
    // no message and the progress window closed (Ctrl+C in a terminal).
    virtual bool StopRequested() { return false; }
};
