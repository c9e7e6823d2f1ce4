// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialog.h"

class QProgressBar;

// The window a transfer shows while the data moves: 32 steps, the bytes
// done of all and the time left, and Cancel (Esc too), which asks the
// transfer to stop after its current request. The rest of the program takes
// no input meanwhile; this window does.
class CProgressDlg : public platform::CDialog
{
    Q_OBJECT

public:
    static constexpr int kSteps = 32;
    // What a screen shows of a frame: changes closer together than this are
    // drawn together, by the next paint or the event loop.
    static constexpr int kFrameMs = 16;

    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Shows the window, modeless, centred and in front, with an empty bar.
    // total: the bytes the transfer moves (0: no count is shown).
    void Open(int total = 0);
    // One step; the bar is drawn at once, since the transfer keeps the
    // event loop from running until its next pause, unless the window was
    // drawn less than a frame ago.
    void Step();
    // The bytes done so far: the count and the time left, drawn at once as
    // a step is.
    void Moved(int position);
    void Close();

    // Cancel was pressed.
    bool StopRequested() const { return m_bStop; }

    QProgressBar* Bar() const;

    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;

protected:
    // Esc stops the transfer; the window stays until the transfer closes it.
    void OnCancel() override;

private:
    // True when the window was last drawn a frame ago or more (and from
    // now on counts as drawn).
    bool PaintDue();

    int m_nStep = 1;
    int m_nTotal = 0;
    qint64 m_nStartMs = 0;
    qint64 m_nPaintedMs = -1;
    bool m_bStop = false;
};

// "1 min 5 s left", "12 s left": the time the rest takes at the speed so far;
// empty while nothing has moved yet.
QString TimeLeftText(qint64 elapsedMs, int done, int total);
