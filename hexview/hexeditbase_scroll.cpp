// Scrolling, the scroll bars, size and focus, and the caret.

#include "hexeditbase.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimerEvent>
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

std::uint32_t Saturated(std::int64_t value)
{
    return std::uint32_t(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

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
    PlaceCaret(m_nCaretPos, m_bHighNibble);
}

void CHexEditBase::SetScrollX(std::uint32_t nScrollX, bool bRepaint)
{
    nScrollX = std::min(nScrollX, m_nMaxScrollX);
    horizontalScrollBar()->setValue(int(std::min<std::uint32_t>(nScrollX, std::numeric_limits<int>::max())));
    if (nScrollX != m_nScrollX && bRepaint) {
        m_nScrollX = nScrollX;
        InvalidateView();
        PlaceCaret(m_nCaretPos, m_bHighNibble);
    }
    m_nScrollX = nScrollX;
}

void CHexEditBase::ScrollRows(int nRows, bool bRepaint)
{
    SetTopRow(Saturated(std::int64_t(m_nTopRow) + nRows), bRepaint);
}

void CHexEditBase::ScrollPixels(int nPixels, bool bRepaint)
{
    SetScrollX(Saturated(std::int64_t(m_nScrollX) + nPixels), bRepaint);
}

void CHexEditBase::MakeVisible(std::uint32_t a, std::uint32_t b, bool bRepaint)
{
    if (m_bRecalcLayout)
        CalculateLayout();
    const std::uint32_t bpr = m_layout.nBytesPerRow;
    const std::uint32_t f = m_nTopRow * bpr;
    const std::uint32_t s = m_layout.nFullRows * bpr;
    const std::uint32_t g = f + s;
    if (b - a > s) {
        // Taller than the view: scroll only when neither end is in reach.
        if (a > f)
            SetTopRow(a / bpr, false);
        else if (b < g)
            SetTopRow((b - s + bpr) / bpr, false);
    } else {
        if (a < f)
            SetTopRow(a / bpr, false);
        else if (b > g)
            SetTopRow((b - s + bpr) / bpr, false); // b's row becomes the last full row
    }

    const HexRect& rc = m_layout.rcContent;
    const std::int64_t cw = m_layout.nCharWidth;
    const std::int64_t base = std::int64_t(rc.left) + m_layout.nHexPos - std::int64_t(m_nScrollX);
    std::int64_t x1 = base + 3 * std::int64_t(a % bpr) * cw;
    std::int64_t x2 = base + (3 * std::int64_t(b % bpr) + 2) * cw;
    if (x1 > x2)
        std::swap(x1, x2);
    if (x1 < rc.left && x2 < rc.right)
        SetScrollX(Saturated(std::int64_t(m_nScrollX) + x1 - rc.left), false);
    else if (x1 > rc.left && x2 >= rc.right)
        SetScrollX(Saturated(std::int64_t(m_nScrollX) + x2 - rc.Width()), false);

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
    PlaceCaret(m_nCaretPos, m_bHighNibble);
    UpdateScrollBars();
}

void CHexEditBase::resizeEvent(QResizeEvent* /*event*/)
{
    OnSize();
}

void CHexEditBase::OnSetFocus()
{
    if (m_pData) {
        PlaceCaret(m_nCaretPos, m_bHighNibble);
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

// --- caret ------------------------------------------------------------------

void CHexEditBase::PlaceCaret(std::uint32_t nOffset, bool bHighNibble)
{
    m_nCaretPos = nOffset;
    m_bHighNibble = bHighNibble;
    if (!m_pData || m_nLength == 0) {
        // An emptied view keeps no caret from before.
        DestroyEditCaret();
        return;
    }
    if (m_bRecalcLayout)
        CalculateLayout();

    const HexLayout& l = m_layout;
    const std::uint64_t bpr = l.nBytesPerRow;
    const std::uint64_t first = std::uint64_t(m_nTopRow) * bpr;
    if (nOffset < first || nOffset >= (std::uint64_t(m_nTopRow) + l.nVisibleRows) * bpr) {
        DestroyEditCaret();
        return;
    }
    if (!HasFocusNow()) {
        DestroyEditCaret();
        return;
    }
    const std::uint64_t r = nOffset - first;
    const std::uint32_t row = std::uint32_t(r / bpr);
    const std::uint32_t column = std::uint32_t(r % bpr);
    int w = int(l.nCharWidth);
    const std::uint32_t h = row == l.nVisibleRows - 1 ? l.nLastRowHeight : l.nCharHeight;
    const HexRect& rc = l.rcContent;
    const std::int64_t cell = 3 * std::int64_t(column) + (bHighNibble ? 0 : 1);
    std::int64_t x = std::int64_t(rc.left) - m_nScrollX + l.nHexPos + cell * l.nCharWidth;
    const int y = rc.top + int(row * l.nCharHeight) + 1;
    if (x + l.nCharWidth <= rc.left - 2 || x > rc.right) {
        DestroyEditCaret(); // scrolled out sideways
        return;
    }
    if (x < rc.left - 2) {
        w -= int(rc.left - 2 - x);
        x = rc.left - 2;
    }
    if (x + w > rc.right + 2)
        w = int(rc.right + 2 - x);
    CreateEditCaret(h - 1, std::uint32_t(w));
    ShowCaretBlock(QRect(int(x), y, int(m_nCaretWidth), int(m_nCaretHeight)));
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

// --- timers -----------------------------------------------------------------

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
