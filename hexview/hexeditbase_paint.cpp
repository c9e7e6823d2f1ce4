// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: the picture is composed off-screen and copied in one go.

#include "hexeditbase.h"

#include "hexrows.h"
#include "hextext.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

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

void CHexEditBase::PaintAddresses(QPainter& dc)
{
    if (m_nLength == 0 || !m_pData)
        return;
    const HexLayout& l = m_layout;
    const HexRect& rc = l.rcContent;
    const HexPaintedBytes rows = HexBytesToPaint(l, m_nTopRow, m_nLength);

    const int left = rc.left + l.nAddressPos - int(m_nScrollX);
    const int right = left + int(l.nAddressWidth) - HEX_ADDRESS_GAP;
    dc.fillRect(FromEdges(left, rc.top, right, rc.bottom), m_crAddressBk);
    dc.setPen(m_crAddressText);

    m_line.resize(std::max<std::size_t>(m_nAddressSize, 8));
    int y = rc.top;
    for (std::uint64_t a = rows.nFirst; a <= rows.nLast; a += l.nBytesPerRow) {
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
    const HexPaintedBytes rows = HexBytesToPaint(l, m_nTopRow, m_nLength);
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
        const HexRange range = m_highlight.Ordered();
        nOutline = BuildHexHighlightPolygon(l, m_nTopRow, R, range.nBegin, range.nEnd, outline);
        if (nOutline > 0) {
            dc.setBrush(m_crHighlightBk);
            dc.setPen(QPen(m_crHighlightFrame, 1));
            dc.drawPolygon(outline, nOutline);
            dc.setBrush(Qt::NoBrush);
        }
    }

    const bool focused = HasFocusNow();
    // A single-line view shows its selection only while it has the focus.
    const HexRange selection = focused || IsMultiLine() ? m_cursor.Selection() : HexRange{};
    const QColor selText = focused ? m_crFocusedSelText : m_crNotFocusedSelText;
    const QColor selBk = focused ? m_crFocusedSelBk : m_crNotFocusedSelBk;
    const QColor inkColour[] = {m_crHexText, m_crHighlightText, selText}; // by HexInk

    // Only the marks in view are looked at, whatever their number.
    const std::span<const std::uint32_t> marks = m_marks.Within(rows.nFirst, rows.nLast);
    auto mark = marks.begin();

    m_line.resize(std::size_t(3) * bpr);
    char* line = m_line.data();
    for (std::uint64_t p = rows.nFirst; p <= rows.nLast; p += bpr) {
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(p + bpr, std::uint64_t(rows.nLast) + 1) - p);
        FormatHexRow(m_pData + p, count, line);
        const HexRowInks inks = HexRowColours(std::uint32_t(p), count, m_highlight, selection);
        const auto rowMarks = mark;
        while (mark != marks.end() && *mark < p + count)
            ++mark;
        if (inks.nSelFrom < inks.nSelTo) {
            // One pixel lower and one wider than the digits.
            dc.fillRect(FromEdges(R.left + inks.nSelFrom * cw, R.top + 1, R.left + inks.nSelTo * cw + 1, R.bottom),
                        selBk);
        }
        if (rowMarks == mark) {
            for (int i = 0; i < inks.nRuns; ++i) {
                const HexRun& run = inks.runs[i];
                dc.setPen(inkColour[int(run.ink)]);
                m_glyphs.Draw(dc, R.left + run.nFrom * cw, R.top, line + run.nFrom, run.nTo - run.nFrom);
            }
        } else {
            PaintMarkedRow(dc, R, line, HexRowPaintOf(std::uint32_t(p), count, m_highlight, selection, {rowMarks, mark},
                                                      m_rowPaint),
                           int(3 * count - 1), inkColour);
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

void CHexEditBase::PaintMarkedRow(QPainter& dc, const HexRect& R, const char* line, const HexRowPaint& row,
                                  int nLength, const QColor* inkColour)
{
    const int cw = int(m_layout.nCharWidth);
    const int ch = int(m_layout.nCharHeight);
    for (const HexSpan& span : row.marks) {
        // A marked byte looks highlighted: the box a highlight within one
        // row has, its outline 2 pixels out from the digits on each side
        // and on the row's top and bottom lines.
        const int left = R.left + span.nFrom * cw - 2;
        const int right = R.left + span.nTo * cw + 2;
        dc.fillRect(FromEdges(left, R.top, right + 1, R.top + ch + 1), m_crHighlightFrame);
        dc.fillRect(FromEdges(left + 1, R.top + 1, right, R.top + ch), m_crHighlightBk);
    }
    // Marks cut a row into many runs: each ink is drawn once, its characters
    // alone in a copy of the row (blanks draw nothing).
    m_inkLine.resize(std::size_t(nLength));
    for (const HexInk ink : {HexInk::Text, HexInk::Highlight, HexInk::Selection}) {
        std::fill(m_inkLine.begin(), m_inkLine.end(), ' ');
        bool any = false;
        for (const HexRun& run : row.runs) {
            if (run.ink == ink) {
                std::copy(line + run.nFrom, line + run.nTo, m_inkLine.begin() + run.nFrom);
                any = true;
            }
        }
        if (any) {
            dc.setPen(inkColour[int(ink)]);
            m_glyphs.Draw(dc, R.left, R.top, m_inkLine.data(), nLength);
        }
    }
}

void CHexEditBase::PaintAsciiData(QPainter& dc)
{
    if (m_nLength == 0 || !m_pData)
        return;
    const HexLayout& l = m_layout;
    const HexRect& rc = l.rcContent;
    const HexPaintedBytes rows = HexBytesToPaint(l, m_nTopRow, m_nLength);
    const std::uint32_t bpr = l.nBytesPerRow;

    const int left = rc.left + l.nAsciiPos - int(m_nScrollX);
    dc.fillRect(FromEdges(left, rc.top, left + int(l.nAsciiWidth), rc.bottom), m_crAsciiBk);
    dc.setPen(m_crAsciiText);

    m_line.resize(bpr);
    int y = rc.top;
    for (std::uint64_t p = rows.nFirst; p <= rows.nLast; p += bpr) {
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(p + bpr, std::uint64_t(rows.nLast) + 1) - p);
        FormatAsciiRow(m_pData + p, count, m_line.data());
        m_glyphs.Draw(dc, left, y, m_line.data(), int(count));
        y += int(l.nCharHeight);
    }
}
