// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexlayout.h"

#include <algorithm>
#include <limits>

// Converts between bytes, character cells and pixels in plain integer arithmetic, keeping no state
// of its own. ComputeHexLayout turns the settings into a layout and scroll limits; the functions
// that take a layout only read it, so it has to be computed first, and again when the settings,
// data length or client size change. They share one grid in which a byte takes three cells, two
// digits and a blank, with no blank after the last byte of a row. Scroll positions come in as
// arguments, and new ones go back to the caller to apply.
HexLayoutResult ComputeHexLayout(const HexLayoutInput& in)
{
    HexLayoutResult result;
    HexLayout& l = result.layout;
    l.nCharWidth = in.nCharWidth;
    l.nCharHeight = in.nCharHeight;

    HexRect rc = in.rcClient;
    if (in.bMultiLine) {
        rc.left += HEX_CONTENT_MARGIN;
        rc.top += HEX_CONTENT_MARGIN;
        rc.right -= HEX_CONTENT_MARGIN;
        rc.bottom -= HEX_CONTENT_MARGIN;
    }
    // A control smaller than the margins collapses the content, never inverts it.
    rc.right = std::max(rc.right, rc.left);
    rc.bottom = std::max(rc.bottom, rc.top);
    l.rcContent = rc;

    // The cast relies on the clamp above: a negative height would become a huge row count.
    const std::uint32_t h = std::uint32_t(rc.Height());
    // 100 pixels at 13 a row give 7 full rows and 9 pixels over, so 8 rows are visible and the
    // last is 9 high.
    l.nVisibleRows = h / l.nCharHeight;
    l.nLastRowHeight = h % l.nCharHeight;
    l.nFullRows = l.nVisibleRows;
    if (l.nLastRowHeight > 0)
        ++l.nVisibleRows; // a partial row shows at the bottom
    else
        l.nLastRowHeight = l.nCharHeight;

    if (in.bShowAddress) {
        l.nAddressPos = 0;
        l.nAddressWidth = l.nCharWidth * in.nAddressSize + HEX_ADDRESS_GAP;
    }

    std::uint32_t bpr;
    if (in.bAutoBytesPerRow && in.bMultiLine) {
        // The largest count whose columns fit: the last byte of a row needs
        // one cell less than the others.
        std::int32_t a = rc.Width() - std::int32_t(l.nAddressWidth);
        const std::int32_t cw = std::int32_t(l.nCharWidth);
        if (in.bShowAscii) {
            // With the text column a byte takes four cells, the last one three. If 505 pixels
            // remain at 8 a cell, 505 / 32 is 15 with 25 over, enough for the 24 of one more byte:
            // 16.
            a -= HEX_ASCII_GAP;
            if (a < 0)
                bpr = 1;
            else
                bpr = std::uint32_t(a / (4 * cw) + (a % (4 * cw) >= 3 * cw ? 1 : 0));
        } else {
            // Three cells a byte, two for the last: 400 pixels at 8 a cell give 16 with 16 over,
            // so 17.
            if (a < 0)
                bpr = 1;
            else
                bpr = std::uint32_t(a / (3 * cw) + (a % (3 * cw) >= 2 * cw ? 1 : 0));
        }
    } else {
        bpr = in.nBytesPerRow;
    }
    if (!in.bMultiLine)
        bpr = in.nLength;
    // Zero would wrap the hex width below and divide by zero in the row count.
    if (bpr == 0)
        bpr = 1;
    l.nBytesPerRow = bpr;

    l.nHexPos = l.nAddressPos + std::int32_t(l.nAddressWidth);
    l.nHexWidth = (3 * bpr - 1) * l.nCharWidth;
    // Taken before the gap is added, so without a text column the sideways limit ends at the last
    // digit.
    std::int64_t e = std::int64_t(l.nHexPos) + l.nHexWidth;
    l.nHexWidth += HEX_HEX_GAP;
    if (in.bShowAscii) {
        l.nAsciiPos = l.nHexPos + std::int32_t(l.nHexWidth);
        l.nAsciiWidth = bpr * l.nCharWidth;
        e = std::int64_t(l.nAsciiPos) + l.nAsciiWidth;
    }

    // Computed in 64 bits: a length near 4 GiB must not wrap the row count.
    const std::uint64_t rows = (std::uint64_t(in.nLength) + bpr - 1) / bpr;
    // Counted against the full rows, so the last row can be scrolled entirely into view. 100 bytes
    // at 16 a row make 7 rows; with 5 full ones the limit is 2.
    result.nMaxTopRow = rows > l.nFullRows ? std::uint32_t(rows - l.nFullRows) : 0;
    result.nMaxScrollX = e > rc.Width() ? std::uint32_t(e - rc.Width()) : 0;
    return result;
}

HexPosition HexPointToOffset(const HexLayout& l, const HexViewState& view, QPoint point)
{
    std::int64_t x = std::int64_t(point.x()) + view.nScrollX;
    std::int64_t y = std::int64_t(point.y()) - l.rcContent.top;
    // Adding half a cell makes the later division round to the nearest digit boundary: at 8 pixels
    // a cell, 3 stays and 4 moves on.
    x += std::int64_t(l.nCharWidth / 2) - (view.bMultiLine ? HEX_CONTENT_MARGIN : 0);

    const std::int64_t maxY = std::int64_t(l.nVisibleRows) * l.nCharHeight;
    y = std::clamp<std::int64_t>(y, 0, maxY);
    // Without the gap the furthest cell is 3 * nBytesPerRow - 1, still in the last column, so a
    // point far to the right doesn't slip into the next row.
    const std::int64_t hexEnd = std::int64_t(l.nHexPos) + l.nHexWidth - HEX_HEX_GAP;
    x = std::max<std::int64_t>(x, l.nHexPos);
    x = std::min<std::int64_t>(x, hexEnd);
    x -= l.nHexPos;

    const std::uint32_t row = std::uint32_t(y) / l.nCharHeight;
    const std::uint32_t cell = std::uint32_t(x) / l.nCharWidth;
    const std::uint32_t column = cell / 3;
    HexPosition pos;
    // The blank counts with the low digit. Cell 7 is column 2 with remainder 1, the low digit of
    // the third byte.
    pos.bHighNibble = cell % 3 == 0;
    pos.nOffset = column + (row + view.nTopRow) * l.nBytesPerRow;
    if (pos.nOffset >= view.nLength) {
        pos.nOffset = view.nLength - 1;
        pos.bHighNibble = false;
    }
    return pos;
}

int BuildHexHighlightPolygon(const HexLayout& l, std::uint32_t nTopRow, const HexRect& R, std::uint32_t nBegin,
                             std::uint32_t nEnd, QPoint points[8])
{
    const std::int64_t cw = l.nCharWidth;
    const std::int64_t ch = l.nCharHeight;
    const std::int64_t bpr = l.nBytesPerRow;
    const std::int64_t first = std::int64_t(nTopRow) * bpr;

    // Both ends count from the first visible byte, b negative when the highlight starts above the
    // view; e is exclusive.
    const std::int64_t b = std::int64_t(nBegin) - first;
    const std::int64_t e = std::int64_t(nEnd) + 1 - first;
    std::int64_t bRow = b / bpr;
    std::int64_t bCol = b % bpr;
    std::int64_t eRow = e / bpr;
    std::int64_t eCol = e % bpr;

    if (e <= 0 || b >= std::int64_t(l.nVisibleRows) * bpr)
        return 0;
    // Bytes 0 to 15 at 16 a row give e = 16, that is row 1, column 0; turned into row 0, column
    // 16, they take the one-row outline.
    if (eRow == bRow + 1 && eCol == 0) {
        // Ends exactly at the end of the row it starts in.
        eRow = bRow;
        eCol = bpr;
    }

    int n = 0;
    const auto add = [&](std::int64_t x, std::int64_t y) { points[n++] = QPoint(int(x), int(y)); };
    if (bRow < -1) {
        add(R.left - 2, R.top - 1);
    } else {
        // Division truncates toward zero, so b = -3 gives row 0, column -3. At 16 a row it belongs
        // to row -1, column 13; left in row 0 it could pass for a one-row highlight.
        if (bCol < 0 && bRow == 0) {
            bCol += bpr;
            bRow = -1;
        }
        if (bCol < 0)
            bCol = 0;
        const std::int64_t x0 = R.left + 3 * bCol * cw - 2;
        const std::int64_t y0 = R.top + (bRow + 1) * ch;
        add(x0, y0);
        add(x0, y0 - ch);
    }
    // Kept for the closing left edge, which must return to the height of the first point.
    const int p0y = points[0].y();

    // Within one row four points make a box. eCol is exclusive, so the right edge leaves out the
    // blank behind the last digit.
    if (bRow == eRow) {
        const std::int64_t x = R.left + (3 * eCol - 1) * cw + 2;
        add(x, R.top + eRow * ch);
        add(x, R.top + eRow * ch + ch);
    } else {
        add(R.right + 1, points[n - 1].y());
        add(R.right + 1, R.top + eRow * ch);
        // With eCol 0 the highlight ends with the row above and needs no notch; with one, the
        // outline reaches the full 8 points.
        if (eCol > 0) {
            const std::int64_t x = R.left + (3 * eCol - 1) * cw + 2;
            add(x, R.top + eRow * ch);
            add(x, R.top + eRow * ch + ch);
        }
        add(R.left - 2, points[n - 1].y());
        add(R.left - 2, p0y);
    }
    return n;
}

std::optional<HexRect> HexCaretBlock(const HexLayout& l, std::uint32_t nTopRow, std::uint32_t nScrollX,
                                     std::uint32_t nOffset, bool bHighNibble)
{
    const std::uint64_t bpr = l.nBytesPerRow;
    const std::uint64_t first = std::uint64_t(nTopRow) * bpr;
    if (nOffset < first || nOffset >= (std::uint64_t(nTopRow) + l.nVisibleRows) * bpr)
        return std::nullopt;
    const std::uint64_t r = nOffset - first;
    const std::uint32_t row = std::uint32_t(r / bpr);
    const std::uint32_t column = std::uint32_t(r % bpr);
    std::int64_t w = l.nCharWidth;
    const std::uint32_t h = row == l.nVisibleRows - 1 ? l.nLastRowHeight : l.nCharHeight;
    const HexRect& rc = l.rcContent;
    // In column 5 the high digit is cell 15 and the low digit cell 16.
    const std::int64_t cell = 3 * std::int64_t(column) + (bHighNibble ? 0 : 1);
    std::int64_t x = std::int64_t(rc.left) - nScrollX + l.nHexPos + cell * l.nCharWidth;
    const std::int64_t y = rc.top + std::int64_t(row) * l.nCharHeight + 1;
    if (x + l.nCharWidth <= rc.left - 2 || x > rc.right)
        return std::nullopt; // scrolled out sideways
    // Cut on the left, the block keeps its right edge: with rc.left 5, x = 0 and w = 8 become x =
    // 3 and w = 5.
    if (x < rc.left - 2) {
        w -= rc.left - 2 - x;
        x = rc.left - 2;
    }
    if (x + w > rc.right + 2)
        w = rc.right + 2 - x;
    // y starts one pixel below the row's top, so taking one off the height ends the block with the
    // row.
    return HexRect{int(x), int(y), int(x + w), int(y + h - 1)};
}

std::uint32_t HexMovedPosition(std::uint32_t nPosition, std::int64_t nDelta)
{
    return std::uint32_t(
        std::clamp<std::int64_t>(std::int64_t(nPosition) + nDelta, 0, std::numeric_limits<std::uint32_t>::max()));
}

HexScrollTarget HexScrollToShow(const HexLayout& l, std::uint32_t nTopRow, std::uint32_t nScrollX, std::uint32_t a,
                                std::uint32_t b)
{
    HexScrollTarget target;
    // Rows in unsigned arithmetic: f is the first visible byte, g the first
    // byte below the fully visible rows.
    const std::uint32_t bpr = l.nBytesPerRow;
    const std::uint32_t f = nTopRow * bpr;
    const std::uint32_t s = l.nFullRows * bpr;
    const std::uint32_t g = f + s;
    // (b - s + bpr) / bpr is the top row that makes b's row the last full one.
    if (b - a > s) {
        // Taller than the view: scroll only when neither end is in reach.
        if (a > f)
            target.nTopRow = a / bpr;
        else if (b < g)
            target.nTopRow = (b - s + bpr) / bpr;
    } else {
        // With 16 bytes a row, 10 full rows and the view at the top, b = 200 lies in row 12: (200
        // - 160 + 16) / 16 is 3, and rows 3 to 12 show.
        if (a < f)
            target.nTopRow = a / bpr;
        else if (b > g)
            target.nTopRow = (b - s + bpr) / bpr;
    }

    // Sideways from the left edge of a's first digit to the right edge of b's second.
    const HexRect& rc = l.rcContent;
    const std::int64_t cw = l.nCharWidth;
    const std::int64_t base = std::int64_t(rc.left) + l.nHexPos - std::int64_t(nScrollX);
    std::int64_t x1 = base + 3 * std::int64_t(a % bpr) * cw;
    std::int64_t x2 = base + (3 * std::int64_t(b % bpr) + 2) * cw;
    // When b is in a later row its column can be left of a's, as with columns 14 and 2.
    if (x1 > x2)
        std::swap(x1, x2);
    // A span that sticks out on both sides meets neither condition, and the sideways position
    // stays.
    if (x1 < rc.left && x2 < rc.right)
        target.nScrollX = HexMovedPosition(nScrollX, x1 - rc.left);
    else if (x1 > rc.left && x2 >= rc.right)
        target.nScrollX = HexMovedPosition(nScrollX, x2 - rc.Width());
    return target;
}

HexPosition HexStepCaret(std::uint32_t nPos, std::uint32_t nLength, std::int64_t nDelta, bool bHighNibble)
{
    if (nLength == 0)
        return {nPos, bHighNibble};
    std::uint32_t p = std::min(nPos, nLength - 1);
    if (nDelta > 0) {
        if (std::uint64_t(p) + std::uint64_t(nDelta) >= nLength)
            return {nLength - 1, false};
        p += std::uint32_t(nDelta);
    } else if (nDelta < 0) {
        // Negated in unsigned arithmetic: the most negative step has no positive twin.
        const std::uint64_t back = std::uint64_t(0) - std::uint64_t(nDelta);
        // Only a step past the start forces the high digit: from byte 5, -5 lands on byte 0 with
        // the digit asked for, -6 on its high digit.
        if (back > p)
            return {0, true};
        p -= std::uint32_t(back);
    }
    return {p, bHighNibble};
}
