// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse: caret placement, drag selection, auto-scrolling, double click.

#include "hexeditbase.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr unsigned MK_LBUTTON = 0x0001;

unsigned ButtonFlags(const QMouseEvent* event)
{
    return (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
}

} // namespace

void CHexEditBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(ButtonFlags(event), event->position().toPoint());
    event->accept();
}

void CHexEditBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(ButtonFlags(event), event->position().toPoint());
    event->accept();
}

void CHexEditBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(ButtonFlags(event), event->position().toPoint());
    event->accept();
}

void CHexEditBase::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(ButtonFlags(event), event->position().toPoint());
    event->accept();
}

void CHexEditBase::OnLButtonDown(unsigned /*nFlags*/, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    if (!m_pData)
        return;
    m_cursor.Press(PositionAt(point));
    RefreshCaret();

    // Moves within this box around the press are no drag yet.
    const int cx = QApplication::startDragDistance();
    const int cy = cx;
    m_rcDragStart = {point.x() - cx / 2, point.y() - cy / 2, point.x() + cx / 2 + cx % 2,
                     point.y() + cy / 2 + cy % 2};
    // Qt keeps sending moves and the release here while the button is held.
}

void CHexEditBase::OnMouseMove(unsigned nFlags, QPoint point)
{
    if (!m_pData || !(nFlags & MK_LBUTTON) || m_cursor.Anchor() == NONE)
        return;
    if (m_rcDragStart.Contains(point))
        return;
    m_rcDragStart = {-1, -1, -1, -1}; // from now on every move of this press counts

    const HexRect& rc = m_layout.rcContent;
    if (!rc.Contains(point) && IsMultiLine()) {
        int direction = 0;
        int distance = 0;
        if (point.y() < rc.top) {
            direction = -1;
            distance = rc.top + 1 - point.y();
        } else if (point.y() > rc.bottom) {
            direction = 1;
            distance = point.y() - rc.bottom + 1;
        }
        // Beside the content a running scroll goes on in its direction.
        if (direction != 0)
            StartAutoScroll(point, direction, short(7 - std::min(distance / 5, 6)));
        m_ptAutoScroll = point;
    } else {
        StopAutoScroll();
    }
    DragCaretTo(point);
}

void CHexEditBase::DragCaretTo(QPoint point)
{
    m_cursor.DragTo(PositionAt(point));
    RefreshCaret();
    InvalidateView();
}

void CHexEditBase::StartAutoScroll(QPoint point, int nRows, short nInterval)
{
    if (!m_pData || m_nLength == 0)
        return;
    m_ptAutoScroll = point;
    m_nAutoScrollInterval = nInterval;
    m_nAutoScrollRows = nRows;
    // A running timer keeps its countdown: a new interval counts from the next step.
    if (!m_bAutoScrollTimer && IsMultiLine()) {
        m_bAutoScrollTimer = true;
        m_nAutoScrollCountdown = nInterval;
        SetTimer(AUTOSCROLL_TIMER_ID, 5);
    }
}

void CHexEditBase::StopAutoScroll()
{
    if (m_bAutoScrollTimer) {
        m_bAutoScrollTimer = false;
        KillTimer(AUTOSCROLL_TIMER_ID);
    }
}

void CHexEditBase::OnTimer(unsigned nIDEvent)
{
    if (!m_pData || m_nLength < 1 || !m_bAutoScrollTimer || nIDEvent != AUTOSCROLL_TIMER_ID)
        return;
    if (m_nAutoScrollCountdown > 0) {
        --m_nAutoScrollCountdown;
        return;
    }
    m_nAutoScrollCountdown = m_nAutoScrollInterval;
    ScrollRows(m_nAutoScrollRows, false);
    // The resting pointer meets a new byte in the scrolled view.
    DragCaretTo(m_ptAutoScroll);
}

void CHexEditBase::OnLButtonUp(unsigned /*nFlags*/, QPoint /*point*/)
{
    // Qt ends the mouse grab with the release. The anchor stays, so Shift
    // with the cursor keys continues from the press point.
    StopAutoScroll();
    InvalidateView();
}

void CHexEditBase::OnLButtonDblClk(unsigned /*nFlags*/, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    if (!m_pData)
        return;
    m_cursor.DoubleClick(PositionAt(point), m_highlight);
    RefreshCaret();
    InvalidateView();
}
