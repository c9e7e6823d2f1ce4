// SPDX-License-Identifier: GPL-3.0-or-later
// Scrolling, the scroll bars, size and focus.

#include "hexeditbase.h"

#include <QFocusEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {

// The scroll-bar codes the handlers take.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

struct BarAction {
    int action;
    int code;
};

// What a Qt scroll-bar action means as a scroll-bar code.
constexpr BarAction kBarActions[] = {
    {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
    {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
    {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
    {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
    {QAbstractSlider::SliderMove, SB_THUMBTRACK},
    {QAbstractSlider::SliderToMinimum, SB_TOP},
    {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
};

} // namespace

// --- scroll positions -------------------------------------------------------

void CHexEditBase::SetTopRow(std::uint32_t nRow, bool bRepaint)
{
    if (!IsMultiLine())
        return;
    nRow = std::min(nRow, m_nMaxTopRow);
    verticalScrollBar()->setValue(int(std::min<std::uint32_t>(nRow, std::numeric_limits<int>::max())));
    const bool changed = nRow != m_nTopRow;
    m_nTopRow = nRow;
    if (changed && bRepaint)
        InvalidateView();
    RefreshCaret();
}

void CHexEditBase::SetScrollX(std::uint32_t nScrollX, bool bRepaint)
{
    nScrollX = std::min(nScrollX, m_nMaxScrollX);
    horizontalScrollBar()->setValue(int(std::min<std::uint32_t>(nScrollX, std::numeric_limits<int>::max())));
    if (nScrollX != m_nScrollX && bRepaint) {
        m_nScrollX = nScrollX;
        InvalidateView();
        RefreshCaret();
    }
    m_nScrollX = nScrollX;
}

void CHexEditBase::ScrollRows(int nRows, bool bRepaint)
{
    SetTopRow(HexMovedPosition(m_nTopRow, nRows), bRepaint);
}

void CHexEditBase::ScrollPixels(int nPixels, bool bRepaint)
{
    SetScrollX(HexMovedPosition(m_nScrollX, nPixels), bRepaint);
}

void CHexEditBase::MakeVisible(std::uint32_t a, std::uint32_t b, bool bRepaint)
{
    if (m_bRecalcLayout)
        CalculateLayout();
    const HexScrollTarget target = HexScrollToShow(m_layout, m_nTopRow, m_nScrollX, a, b);
    if (target.nTopRow)
        SetTopRow(*target.nTopRow, false);
    if (target.nScrollX)
        SetScrollX(*target.nScrollX, false);
    Repaint(bRepaint);
}

// --- scroll bars ------------------------------------------------------------

void CHexEditBase::UpdateScrollBars()
{
    if (!IsMultiLine())
        return;
    // Qt ranges a bar by its positions: 0..m_nMaxTopRow with a page of the
    // full rows spans the same as the rows 0..m_nMaxTopRow + nFullRows - 1.
    QScrollBar* vertical = verticalScrollBar();
    if (m_nMaxTopRow > 0) {
        m_nTopRow = std::min(m_nTopRow, m_nMaxTopRow);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        vertical->setEnabled(true);
        vertical->setRange(0, int(std::min<std::uint32_t>(m_nMaxTopRow, std::numeric_limits<int>::max())));
        vertical->setPageStep(int(m_layout.nFullRows));
        vertical->setValue(int(m_nTopRow));
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    if (m_nMaxScrollX > 0) {
        m_nScrollX = std::min(m_nScrollX, m_nMaxScrollX);
        horizontal->setEnabled(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        horizontal->setRange(0, int(std::min<std::uint32_t>(m_nMaxScrollX, std::numeric_limits<int>::max())));
        horizontal->setPageStep(m_layout.rcContent.Width());
        horizontal->setValue(int(m_nScrollX));
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void CHexEditBase::OnScrollBarAction(Qt::Orientation orientation, int action)
{
    int code = SB_ENDSCROLL;
    for (const BarAction& entry : kBarActions) {
        if (entry.action == action)
            code = entry.code;
    }
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    if (orientation == Qt::Vertical)
        OnVScroll(code, bar->sliderPosition());
    else
        OnHScroll(code, bar->sliderPosition());
    // Whatever the handler made of it, the bar shows the view's position.
    bar->setSliderPosition(int(orientation == Qt::Vertical ? m_nTopRow : m_nScrollX));
}

void CHexEditBase::OnVScroll(int nSBCode, int nPos)
{
    if (!m_pData)
        return;
    switch (nSBCode) {
    case SB_LINEUP:
        ScrollRows(-1, true);
        break;
    case SB_LINEDOWN:
        ScrollRows(1, true);
        break;
    case SB_PAGEUP:
        ScrollRows(-int(m_layout.nFullRows), true);
        break;
    case SB_PAGEDOWN:
        ScrollRows(int(m_layout.nFullRows), true);
        break;
    case SB_THUMBTRACK:
        SetTopRow(std::uint32_t(std::max(nPos, 0)), true);
        break;
    case SB_THUMBPOSITION:
    case SB_TOP:
    case SB_BOTTOM:
    case SB_ENDSCROLL:
    default:
        break;
    }
}

void CHexEditBase::OnHScroll(int nSBCode, int nPos)
{
    if (!m_pData)
        return;
    switch (nSBCode) {
    case SB_LINEUP:
        ScrollPixels(-int(m_layout.nCharWidth), true);
        break;
    case SB_LINEDOWN:
        ScrollPixels(int(m_layout.nCharWidth), true);
        break;
    case SB_PAGEUP:
        ScrollPixels(-m_layout.rcContent.Width(), true);
        break;
    case SB_PAGEDOWN:
        ScrollPixels(m_layout.rcContent.Width(), true);
        break;
    case SB_THUMBTRACK:
        SetScrollX(std::uint32_t(std::max(nPos, 0)), true);
        break;
    default:
        break;
    }
}

void CHexEditBase::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // The view scrolls itself by rows and pixels; the bars only report. A bar
    // moved without a scroll action (its own menu's "Scroll here") goes back
    // to where the view stands once that move is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
            verticalScrollBar()->setValue(int(std::min<std::uint32_t>(m_nTopRow, std::numeric_limits<int>::max())));
            horizontalScrollBar()->setValue(
                int(std::min<std::uint32_t>(m_nScrollX, std::numeric_limits<int>::max())));
        },
        Qt::QueuedConnection);
}

bool CHexEditBase::OnMouseWheel(unsigned /*nFlags*/, short zDelta, QPoint /*point*/)
{
    ScrollRows(-(zDelta / 120), true);
    return true;
}

void CHexEditBase::wheelEvent(QWheelEvent* event)
{
    // A notch is 120. Touchpads send it in small pieces, each of which
    // would scroll nothing alone, so the pieces add up (and start afresh
    // when the direction turns); whole notches pass as they come.
    const int delta = std::clamp(event->angleDelta().y(), -32768, 32767);
    if ((delta > 0 && m_nWheelRest < 0) || (delta < 0 && m_nWheelRest > 0))
        m_nWheelRest = 0;
    const int total = std::clamp(m_nWheelRest + delta, -32768, 32767);
    m_nWheelRest = total % 120;
    if (total - m_nWheelRest != 0)
        OnMouseWheel(0, short(total - m_nWheelRest), event->position().toPoint());
    event->accept();
}

bool CHexEditBase::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel over a bar scrolls by rows like the wheel over the view.
    if (event->type() == QEvent::Wheel
        && (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- size and focus ---------------------------------------------------------

void CHexEditBase::OnSize()
{
    CalculateLayout();
    RefreshCaret();
    UpdateScrollBars();
}

void CHexEditBase::resizeEvent(QResizeEvent* /*event*/)
{
    OnSize();
}

void CHexEditBase::OnSetFocus()
{
    if (m_pData) {
        RefreshCaret();
        InvalidateView();
    }
}

void CHexEditBase::OnKillFocus()
{
    DestroyEditCaret();
    InvalidateView();
}

void CHexEditBase::focusInEvent(QFocusEvent* /*event*/)
{
    OnSetFocus();
}

void CHexEditBase::focusOutEvent(QFocusEvent* event)
{
    OnKillFocus();
    QAbstractScrollArea::focusOutEvent(event);
}

bool CHexEditBase::HasFocusNow() const
{
    return hasFocus();
}
