// SPDX-License-Identifier: GPL-3.0-or-later
#include "progressdlg.h"

#include "platform/clock.h"
#include "platform/styles.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Shows a running transfer's progress and collects the wish to cancel it. Open builds the window,
// resets the counters and limits input to this window; Step and Moved then update it until Close
// undoes both. Step and Moved share one paint time through PaintDue, so together they force at
// most one drawing per frame.
QString TimeLeftText(qint64 elapsedMs, int done, int total)
{
    if (done <= 0 || total <= done || elapsedMs <= 0)
        return QString();
    // Multiplying first keeps the precision. After 1000 ms with 100 of 6600 bytes done, 1000 *
    // 6500 / 100 is 65000 ms, shown as "1 min 5 s left".
    const qint64 leftMs = elapsedMs * (total - done) / done;
    const qint64 seconds = (leftMs + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s left").arg(seconds);
    return QStringLiteral("%1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
}

CProgressDlg::CProgressDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_PROGRESS), parent)
{
}

CProgressDlg::~CProgressDlg()
{
    // The input filter holds a pointer to this dialog, so it must be gone before the dialog is.
    Close();
}

QProgressBar* CProgressDlg::Bar() const
{
    return qobject_cast<QProgressBar*>(GetDlgItem(IDC_PROGRESS));
}

void CProgressDlg::Open(int total)
{
    Create();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();

    if (QProgressBar* bar = Bar()) {
        bar->setRange(0, kSteps);
        bar->setValue(0);
    }
    m_nStep = 1;
    m_nTotal = total;
    m_bStop = false;
    m_nStartMs = platform::CurrentClock().NowMs();
    SetDlgItemText(IDC_PROGRESS_BYTES, total > 0 ? QStringLiteral("0 of %1 bytes").arg(total) : QString());
    SetDlgItemText(IDC_PROGRESS_TIME, QString());
    if (QWidget* cancel = GetDlgItem(IDC_CANCEL))
        cancel->setEnabled(true);
    // The transfer's pauses swallow all input but this window's.
    platform::SetPauseInputFilter([this](QObject* receiver) {
        // Qt hands input to the native window as well as to the widgets, so both kinds of receiver
        // have to be let through.
        if (receiver->isWindowType())
            return receiver == windowHandle();
        auto* widget = qobject_cast<QWidget*>(receiver);
        return widget && (widget == this || isAncestorOf(widget));
    });
    repaint();
    m_nPaintedMs = platform::CurrentClock().NowMs();
}

void CProgressDlg::Step()
{
    QProgressBar* bar = Bar();
    if (!bar)
        return;
    // The bar draws itself on a change of value; a short transfer's steps
    // come faster than a screen shows them, so that waits for PaintDue.
    bar->setUpdatesEnabled(false);
    bar->setValue(std::min(bar->value() + m_nStep, bar->maximum()));
    // Turning updates back on also schedules a paint, so a step not drawn here still shows once
    // the event loop runs.
    bar->setUpdatesEnabled(true);
    if (PaintDue())
        bar->repaint();
}

// A true answer also records the time, so the caller must then draw. After a paint at 100 ms, 115
// is too early and 116 is due.
bool CProgressDlg::PaintDue()
{
    const qint64 now = platform::CurrentClock().NowMs();
    if (m_nPaintedMs >= 0 && now - m_nPaintedMs < kFrameMs)
        return false;
    m_nPaintedMs = now;
    return true;
}

void CProgressDlg::Moved(int position)
{
    if (m_nTotal <= 0 || !IsBuilt())
        return;
    const int done = std::clamp(position, 0, m_nTotal);
    SetDlgItemText(IDC_PROGRESS_BYTES, QStringLiteral("%1 of %2 bytes").arg(done).arg(m_nTotal));
    SetDlgItemText(IDC_PROGRESS_TIME, TimeLeftText(platform::CurrentClock().NowMs() - m_nStartMs, done, m_nTotal));
    if (!PaintDue())
        return;
    for (const int id : {IDC_PROGRESS_BYTES, IDC_PROGRESS_TIME}) {
        if (QWidget* label = GetDlgItem(id))
            label->repaint();
    }
    // Draws the bar too, as this paint uses up the frame that a Step right after it would need.
    if (QProgressBar* bar = Bar())
        bar->repaint();
}

void CProgressDlg::Close()
{
    // May run more than once, or without Open: clearing the filter again changes nothing, and only
    // a built window is destroyed.
    platform::SetPauseInputFilter({});
    if (IsBuilt())
        DestroyWindow();
}

bool CProgressDlg::OnCommand(unsigned id, unsigned code, QWidget* control)
{
    if (id == IDC_CANCEL && code == BN_CLICKED) {
        OnCancel();
        return true;
    }
    return platform::CDialog::OnCommand(id, code, control);
}

// Only records the request and does not call the base class; the disabled button shows that it was
// taken.
void CProgressDlg::OnCancel()
{
    m_bStop = true;
    if (QWidget* cancel = GetDlgItem(IDC_CANCEL))
        cancel->setEnabled(false);
}
