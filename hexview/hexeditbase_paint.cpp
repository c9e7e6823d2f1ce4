// Painting: the picture is composed off-screen and copied in one go.

#include "hexeditbase.h"

#include "hextext.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Inclusive range of bytes as start and stop character indexes in one row of
// the hex column; stop is just behind the second digit of the range's last
// byte in the row.
struct RowSpan {
    bool present = false;
    int start = 0;
    int stop = 0;
};

RowSpan SpanInRow(std::uint32_t begin, std::uint32_t end, std::uint32_t rowFirst, std::uint32_t rowCount)
{
    RowSpan span;
    if (begin == CHexEditBase::NONE || end == CHexEditBase::NONE)
        return span;
    if (begin > end)
        std::swap(begin, end); // only SetSelection / SetHighlight store them so
    const std::uint32_t rowLast = rowFirst + rowCount - 1;
    if (end < rowFirst || begin > rowLast)
        return span;
    span.present = true;
    span.start = begin <= rowFirst ? 0 : int(3 * (begin - rowFirst));
    span.stop = end <= rowLast ? int(3 * (end - rowFirst) + 2) : int(3 * rowCount - 1);
    return span;
}

QRect FromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

void CHexEditBase::paintEvent(QPaintEvent* /*event*/)
{
    // Qt paints into the window's backing store, an off-screen picture that
    // reaches the screen in one copy, so nothing is erased beforehand and the
    // view never flickers.
    QPainter dc(viewport());
    OnPaint(dc);
}

void CHexEditBase::OnPaint(QPainter& dc)
{
    if (m_bRecalcLayout)
        CalculateLayout();
    dc.fillRect(viewport()->rect(), m_crBackground);
    dc.save();
    // Columns scrolled past an edge and the row below the content are cut
    // away; an outline 2 pixels left of the first digit still shows.
    const HexRect& rc = m_layout.rcContent;
    dc.setClipRect(FromEdges(rc.left - 2, rc.top, rc.right + 2, rc.bottom), Qt::IntersectClip);
    if (m_bShowAddress)
        PaintAddresses(dc);
    PaintHexData(dc);
    if (m_bShowAscii)
        PaintAsciiData(dc);
    dc.restore();

    PaintCaret(dc);
}

namespace {

// The rows drawn: from the first visible one through the byte below them.
struct PaintRows {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

PaintRows RowsInView(const HexLayout& l, std::uint32_t nTopRow, std::uint32_t nLength)
{
    PaintRows rows;
    const std::uint64_t first = std::uint64_t(nTopRow) * l.nBytesPerRow;
    const std::uint64_t last = first + std::uint64_t(l.nVisibleRows) * l.nBytesPerRow;
    // Scrolled past the data (a view without a full row): no row to draw.
    rows.first = std::uint32_t(std::min<std::uint64_t>(first, nLength));
    rows.last = std::uint32_t(std::min<std::uint64_t>(last, nLength - 1));
    return rows;
}

} // namespace

void CHexEditBase::PaintAddresses(QPainter& dc)
{
    if (m_nLength == 0 || !m_pData)
        return;
    const HexLayout& l = m_layout;
    const HexRect& rc = l.rcContent;
    const PaintRows rows = RowsInView(l, m_nTopRow, m_nLength);

    const int left = rc.left + l.nAddressPos - int(m_nScrollX);
    const int right = left + int(l.nAddressWidth) - HEX_ADDRESS_GAP;
    dc.fillRect(FromEdges(left, rc.top, right, rc.bottom), m_crAddressBk);
    dc.setPen(m_crAddressText);

    m_line.resize(std::max<std::size_t>(m_nAddressSize, 8));
    int y = rc.top;
    for (std::uint64_t a = rows.first; a <= rows.last; a += l.nBytesPerRow) {
        const int n = FormatHexAddress(std::uint32_t(a), m_nAddressSize, m_line.data());
        m_glyphs.Draw(dc, left, y, m_line.data(), n);
        y += int(l.nCharHeight);
    }
}

void CHexEditBase::PaintHexData(QPainter& dc)
{
    if (m_nLength == 0 || !m_pData)
        return;
    const HexLayout& l = m_layout;
    const HexRect& rc = l.rcContent;
    const PaintRows rows = RowsInView(l, m_nTopRow, m_nLength);
    const int cw = int(l.nCharWidth);
    const int ch = int(l.nCharHeight);
    const std::uint32_t bpr = l.nBytesPerRow;

    HexRect R;
    R.left = rc.left + l.nHexPos - int(m_nScrollX);
    R.right = R.left + int(l.nHexWidth) - HEX_HEX_GAP;
    R.top = rc.top;
    R.bottom = rc.bottom;
    dc.fillRect(R.ToQRect(), m_crHexBk);
    R.bottom = R.top + ch;

    const bool highlight = IsHighlight();
    QPoint outline[8];
    int nOutline = 0;
    if (highlight) {
        nOutline = BuildHexHighlightPolygon(l, m_nTopRow, R, std::min(m_nHighlightBegin, m_nHighlightEnd),
                                            std::max(m_nHighlightBegin, m_nHighlightEnd), outline);
        if (nOutline > 0) {
            dc.setBrush(m_crHighlightBk);
            dc.setPen(QPen(m_crHighlightFrame, 1));
            dc.drawPolygon(outline, nOutline);
            dc.setBrush(Qt::NoBrush);
        }
    }

    const bool focused = HasFocusNow();
    const bool showSelection = focused || IsMultiLine();
    const QColor selText = focused ? m_crFocusedSelText : m_crNotFocusedSelText;
    const QColor selBk = focused ? m_crFocusedSelBk : m_crNotFocusedSelBk;

    m_line.resize(std::size_t(3) * bpr);
    char* line = m_line.data();
    for (std::uint64_t p = rows.first; p <= rows.last; p += bpr) {
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(p + bpr, std::uint64_t(rows.last) + 1) - p);
        const int length = int(3 * count - 1);
        FormatHexRow(m_pData + p, count, line);

        const RowSpan hl = SpanInRow(m_nHighlightBegin, m_nHighlightEnd, std::uint32_t(p), count);
        RowSpan sel = SpanInRow(m_nSelectionBegin, m_nSelectionEnd, std::uint32_t(p), count);
        sel.present = sel.present && showSelection;
        if (sel.present) {
            // One pixel lower and one wider than the digits.
            dc.fillRect(FromEdges(R.left + sel.start * cw, R.top + 1, R.left + sel.stop * cw + 1, R.bottom), selBk);
        }

        // Each character is drawn once, in the colour that wins at its place:
        // the selection over the highlight over plain text.
        int cuts[6] = {0, length, 0, 0, 0, 0};
        int nCuts = 2;
        if (hl.present) {
            cuts[nCuts++] = hl.start;
            cuts[nCuts++] = hl.stop;
        }
        if (sel.present) {
            cuts[nCuts++] = sel.start;
            cuts[nCuts++] = sel.stop;
        }
        std::sort(cuts, cuts + nCuts);
        for (int i = 0; i + 1 < nCuts; ++i) {
            const int from = std::clamp(cuts[i], 0, length);
            const int to = std::clamp(cuts[i + 1], 0, length);
            if (from >= to)
                continue;
            if (sel.present && from >= sel.start && to <= sel.stop)
                dc.setPen(selText);
            else if (hl.present && from >= hl.start && to <= hl.stop)
                dc.setPen(m_crHighlightText);
            else
                dc.setPen(m_crHexText);
            m_glyphs.Draw(dc, R.left + from * cw, R.top, line + from, to - from);
        }

        R.top += ch;
        R.bottom += ch;
    }

    if (highlight && nOutline > 0) {
        // The outline again, on top of the selection; the closing edge stays open.
        dc.setPen(QPen(m_crHighlightFrame, 1));
        dc.drawPolyline(outline, nOutline);
    }
}

void CHexEditBase::PaintAsciiData(QPainter& dc)
{
    if (m_nLength == 0 || !m_pData)
        return;
    const HexLayout& l = m_layout;
    const HexRect& rc = l.rcContent;
    const PaintRows rows = RowsInView(l, m_nTopRow, m_nLength);
    const std::uint32_t bpr = l.nBytesPerRow;

    const int left = rc.left + l.nAsciiPos - int(m_nScrollX);
    dc.fillRect(FromEdges(left, rc.top, left + int(l.nAsciiWidth), rc.bottom), m_crAsciiBk);
    dc.setPen(m_crAsciiText);

    m_line.resize(bpr);
    int y = rc.top;
    for (std::uint64_t p = rows.first; p <= rows.last; p += bpr) {
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(p + bpr, std::uint64_t(rows.last) + 1) - p);
        FormatAsciiRow(m_pData + p, count, m_line.data());
        m_glyphs.Draw(dc, left, y, m_line.data(), int(count));
        y += int(l.nCharHeight);
    }
}
