// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <optional>

// Geometry of the hex view as plain arithmetic: the layout of the three
// columns, the byte under a point, the outline of the highlight, the caret's
// block, where to scroll to show a range and where a caret step lands. The
// control feeds these with its settings and measured font; tests call them
// without a window.

// A rectangle with exclusive right and bottom edges, as the layout reasons
// about it (a QRect's right() is inclusive, which invites off-by-one slips).
struct HexRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Right and bottom edges are outside.
    bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static HexRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    bool operator==(const HexRect&) const = default;
};

struct HexLayout {
    std::uint32_t nFullRows = 0;
    std::uint32_t nLastRowHeight = 0;
    std::uint32_t nVisibleRows = 0;
    std::uint32_t nCharHeight = 0;
    std::uint32_t nCharWidth = 0;
    std::uint32_t nBytesPerRow = 0;
    std::int32_t nHexPos = 0;
    std::uint32_t nHexWidth = 0;
    std::int32_t nAsciiPos = 0;
    std::uint32_t nAsciiWidth = 0;
    std::int32_t nAddressPos = 0;
    std::uint32_t nAddressWidth = 0;
    HexRect rcContent;
};

// Fixed gaps of the view, in pixels.
constexpr int HEX_CONTENT_MARGIN = 5;
constexpr int HEX_ADDRESS_GAP = 5;
constexpr int HEX_HEX_GAP = 5;
constexpr int HEX_ASCII_GAP = 5;

// What the layout depends on.
struct HexLayoutInput {
    bool bMultiLine = true;
    bool bShowAddress = false;
    bool bShowAscii = false;
    bool bAutoBytesPerRow = false;
    std::uint32_t nBytesPerRow = 16;
    std::uint32_t nAddressSize = 8;
    std::uint32_t nLength = 0;
    std::uint32_t nCharWidth = 0;
    std::uint32_t nCharHeight = 0;
    HexRect rcClient;
};

struct HexLayoutResult {
    HexLayout layout;
    std::uint32_t nMaxTopRow = 0;
    std::uint32_t nMaxScrollX = 0;
};

// The geometry and the scroll limits for these settings. The character size
// must not be zero.
HexLayoutResult ComputeHexLayout(const HexLayoutInput& in);

// What the view scrolls and holds, for the mapping from points to bytes.
struct HexViewState {
    bool bMultiLine = true;
    std::uint32_t nTopRow = 0;
    std::uint32_t nScrollX = 0;
    std::uint32_t nLength = 0;
};

struct HexPosition {
    std::uint32_t nOffset = 0;
    bool bHighNibble = true;
    bool operator==(const HexPosition&) const = default;
};

// The byte and digit a client point designates: rounded to the nearest digit
// boundary and clamped into the hex column and the visible rows. With no
// data the offset is all bits set, low digit.
HexPosition HexPointToOffset(const HexLayout& layout, const HexViewState& view, QPoint point);

// Outline of the highlight begin..end (inclusive) in the hex column. rcRow is
// the first visible row of the hex digits (left = x of the first digit, top =
// top of that row, right = end of the digits). Writes up to 8 points and
// returns how many; 0 when the highlight is out of view.
int BuildHexHighlightPolygon(const HexLayout& layout, std::uint32_t nTopRow, const HexRect& rcRow,
                             std::uint32_t nBegin, std::uint32_t nEnd, QPoint points[8]);

// The block the caret covers on the digit (nOffset, bHighNibble): one cell
// wide, a row high less one pixel (the last row's own height when it is
// partial), narrowed where the digit is half scrolled past the content's
// sides (2 pixels of slack each). None when the byte is out of view.
std::optional<HexRect> HexCaretBlock(const HexLayout& layout, std::uint32_t nTopRow, std::uint32_t nScrollX,
                                     std::uint32_t nOffset, bool bHighNibble);

// A scroll position moved by a signed amount, stopped at 0 and at the top of
// the 32-bit range; the setters then hold it to its limit.
std::uint32_t HexMovedPosition(std::uint32_t nPosition, std::int64_t nDelta);

// Where the view scrolls to show bytes a..b: a new top row and a new
// horizontal offset, each only when it has to move. The positions are not
// yet held to their limits.
struct HexScrollTarget {
    std::optional<std::uint32_t> nTopRow;
    std::optional<std::uint32_t> nScrollX;
};
HexScrollTarget HexScrollToShow(const HexLayout& layout, std::uint32_t nTopRow, std::uint32_t nScrollX,
                                std::uint32_t a, std::uint32_t b);

// Where the caret lands nDelta bytes from nPos on the digit asked for. A step
// past the last byte stops on its low digit, one before the first byte on
// its high digit, so the huge steps of Home and End reach the ends. A caret
// left beyond the data steps from the last byte; with no data nothing moves.
HexPosition HexStepCaret(std::uint32_t nPos, std::uint32_t nLength, std::int64_t nDelta, bool bHighNibble);
