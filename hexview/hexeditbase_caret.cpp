// SPDX-License-Identifier: GPL-3.0-or-later
// The caret: a solid block on the hex digit being edited, blinking while the
// view has the focus; and the control's timers.

#include "hexeditbase.h"

#include <QApplication>
#include <QPainter>
#include <QTimerEvent>

void CHexEditBase::PlaceCaret(std::uint32_t nOffset, bool bHighNibble)
{
    m_cursor.SetCaret({nOffset, bHighNibble});
    if (!m_pData || m_nLength == 0) {
        // An emptied view keeps no caret from before.
        DestroyEditCaret();
        return;
    }
    if (m_bRecalcLayout)
        CalculateLayout();
    const std::optional<HexRect> block = HexCaretBlock(m_layout, m_nTopRow, m_nScrollX, nOffset, bHighNibble);
    if (!block || !HasFocusNow()) {
        DestroyEditCaret();
        return;
    }
    CreateEditCaret(std::uint32_t(block->Height()), std::uint32_t(block->Width()));
    ShowCaretBlock(QRect(block->left, block->top, int(m_nCaretWidth), int(m_nCaretHeight)));
}

void CHexEditBase::RefreshCaret()
{
    const HexPosition caret = m_cursor.Caret();
    PlaceCaret(caret.nOffset, caret.bHighNibble);
}

void CHexEditBase::CreateEditCaret(std::uint32_t nHeight, std::uint32_t nWidth)
{
    if (m_bHasCaret && nHeight == m_nCaretHeight && nWidth == m_nCaretWidth)
        return;
    m_bHasCaret = true;
    m_nCaretHeight = nHeight;
    m_nCaretWidth = nWidth;
    // A new caret starts hidden, like the one it replaces.
    m_bCaretShown = false;
    UpdateCaretArea(m_rcCaret);
}

void CHexEditBase::DestroyEditCaret()
{
    m_bHasCaret = false;
    m_bCaretShown = false;
    KillTimer(CARET_BLINK_TIMER_ID);
    UpdateCaretArea(m_rcCaret);
    m_rcCaret = QRect();
}

void CHexEditBase::ShowCaretBlock(const QRect& rect)
{
    if (rect != m_rcCaret)
        UpdateCaretArea(m_rcCaret);
    m_rcCaret = rect;
    m_bCaretShown = true;
    // A caret that moved shows at once; blinking starts over.
    m_bCaretBlinkOn = true;
    UpdateCaretArea(m_rcCaret);
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0)
        SetTimer(CARET_BLINK_TIMER_ID, unsigned(flash / 2));
    else
        KillTimer(CARET_BLINK_TIMER_ID);
}

void CHexEditBase::BlinkCaret()
{
    if (!m_bCaretShown)
        return;
    m_bCaretBlinkOn = !m_bCaretBlinkOn;
    UpdateCaretArea(m_rcCaret);
}

void CHexEditBase::UpdateCaretArea(const QRect& rect)
{
    if (rect.isEmpty())
        return;
    viewport()->update(rect);
}

void CHexEditBase::PaintCaret(QPainter& dc)
{
    if (m_bHasCaret && m_bCaretShown && m_bCaretBlinkOn && HasFocusNow()) {
        // A solid block that inverts what is under it.
        dc.setCompositionMode(QPainter::CompositionMode_Difference);
        dc.fillRect(m_rcCaret, Qt::white);
        dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// The control's timers: the drag auto-scroll and the caret's blink.

void CHexEditBase::SetTimer(unsigned nIDEvent, unsigned nElapse)
{
    int& timer = nIDEvent == AUTOSCROLL_TIMER_ID ? m_nAutoScrollQtTimer : m_nBlinkQtTimer;
    if (timer)
        killTimer(timer);
    timer = startTimer(int(nElapse), Qt::PreciseTimer);
}

void CHexEditBase::KillTimer(unsigned nIDEvent)
{
    int& timer = nIDEvent == AUTOSCROLL_TIMER_ID ? m_nAutoScrollQtTimer : m_nBlinkQtTimer;
    if (timer)
        killTimer(timer);
    timer = 0;
}

void CHexEditBase::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nAutoScrollQtTimer && m_nAutoScrollQtTimer)
        OnTimer(AUTOSCROLL_TIMER_ID);
    else if (event->timerId() == m_nBlinkQtTimer && m_nBlinkQtTimer)
        BlinkCaret();
    else
        QAbstractScrollArea::timerEvent(event);
}
