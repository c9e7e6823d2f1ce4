// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a transfer shows the user: its messages and the progress window. The
// main window implements it over message boxes and CProgressDlg; a test
// records it.
class TransferUi
{
public:
    virtual ~TransferUi() = default;
    // A modal message with an OK button; returns when it has been answered.
    virtual void Message(const QString& text) = 0;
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
