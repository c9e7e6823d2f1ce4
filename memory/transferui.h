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
};
