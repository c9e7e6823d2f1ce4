#include "hexlayout.h"

#include <algorithm>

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

    const std::uint32_t h = std::uint32_t(rc.Height());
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
            a -= HEX_ASCII_GAP;
            if (a < 0)
                bpr = 1;
            else
                bpr = std::uint32_t(a / (4 * cw) + (a % (4 * cw) >= 3 * cw ? 1 : 0));
        } else {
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
    if (bpr == 0)
        bpr = 1;
    l.nBytesPerRow = bpr;

    l.nHexPos = l.nAddressPos + std::int32_t(l.nAddressWidth);
    l.nHexWidth = (3 * bpr - 1) * l.nCharWidth;
    std::int64_t e = std::int64_t(l.nHexPos) + l.nHexWidth;
    l.nHexWidth += HEX_HEX_GAP;
    if (in.bShowAscii) {
        l.nAsciiPos = l.nHexPos + std::int32_t(l.nHexWidth);
        l.nAsciiWidth = bpr * l.nCharWidth;
        e = std::int64_t(l.nAsciiPos) + l.nAsciiWidth;
    }

    // Computed in 64 bits: a length near 4 GiB must not wrap the row count.
    const std::uint64_t rows = (std::uint64_t(in.nLength) + bpr - 1) / bpr;
    result.nMaxTopRow = rows > l.nFullRows ? std::uint32_t(rows - l.nFullRows) : 0;
    result.nMaxScrollX = e > rc.Width() ? std::uint32_t(e - rc.Width()) : 0;
    return result;
}

HexPosition HexPointToOffset(const HexLayout& l, const HexViewState& view, QPoint point)
{
    std::int64_t x = std::int64_t(point.x()) + view.nScrollX;
    std::int64_t y = std::int64_t(point.y()) - l.rcContent.top;
    x += std::int64_t(l.nCharWidth / 2) - (view.bMultiLine ? HEX_CONTENT_MARGIN : 0);

    const std::int64_t maxY = std::int64_t(l.nVisibleRows) * l.nCharHeight;
    y = std::clamp<std::int64_t>(y, 0, maxY);
    const std::int64_t hexEnd = std::int64_t(l.nHexPos) + l.nHexWidth - HEX_HEX_GAP;
    x = std::max<std::int64_t>(x, l.nHexPos);
    x = std::min<std::int64_t>(x, hexEnd);
    x -= l.nHexPos;

    const std::uint32_t row = std::uint32_t(y) / l.nCharHeight;
    const std::uint32_t cell = std::uint32_t(x) / l.nCharWidth;
    const std::uint32_t column = cell / 3;
    HexPosition pos;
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

    const std::int64_t b = std::int64_t(nBegin) - first;
    const std::int64_t e = std::int64_t(nEnd) + 1 - first;
    std::int64_t bRow = b / bpr;
    std::int64_t bCol = b % bpr;
    std::int64_t eRow = e / bpr;
    std::int64_t eCol = e % bpr;

    if (e <= 0 || b >= std::int64_t(l.nVisibleRows) * bpr)
        return 0;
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
    const int p0y = points[0].y();

    if (bRow == eRow) {
        const std::int64_t x = R.left + (3 * eCol - 1) * cw + 2;
        add(x, R.top + eRow * ch);
        add(x, R.top + eRow * ch + ch);
    } else {
        add(R.right + 1, points[n - 1].y());
        add(R.right + 1, R.top + eRow * ch);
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
