// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexlayout.h"
#include "hexrange.h"

#include <cstdint>
#include <span>
#include <vector>

// What a paint of the hex view draws, as plain arithmetic: which rows, and
// in which colours the characters of one row of hex digits go.

// The bytes first..last (inclusive) whose rows are drawn: the visible rows
// and the first byte below them, which the clip cuts away. A view scrolled
// past the data (no full row shown) gets first > last: nothing to draw.
// Needs at least one byte of data.
struct HexPaintedBytes {
    std::uint32_t nFirst = 0;
    std::uint32_t nLast = 0;
};
HexPaintedBytes HexBytesToPaint(const HexLayout& layout, std::uint32_t nTopRow, std::uint32_t nLength);

// Which colour a character of the hex column takes.
enum class HexInk { Text, Highlight, Selection };

// Characters nFrom..nTo - 1 of a row's text, in one colour.
struct HexRun {
    int nFrom = 0;
    int nTo = 0;
    HexInk ink = HexInk::Text;
    bool operator==(const HexRun&) const = default;
};

// A row of the hex column as the painter draws it: the selection's fill
// behind characters nSelFrom..nSelTo - 1 (none when nSelFrom == nSelTo),
// then the runs, left to right, each character once in the colour that wins
// at its place: the selection over the highlight over plain text.
struct HexRowInks {
    int nSelFrom = 0;
    int nSelTo = 0;
    int nRuns = 0;
    HexRun runs[5];
};

// The inks of the row holding nCount bytes from nRowFirst on. A range is
// taken in order whatever order its ends were stored in; an unset one plays
// no part (pass an unset selection where it is not to be drawn). A range
// ends just behind its last byte's second digit, or at the end of the row's
// text when it goes on below.
HexRowInks HexRowColours(std::uint32_t nRowFirst, std::uint32_t nCount, HexRange highlight, HexRange selection);

// Characters nFrom..nTo - 1 of a row's text.
struct HexSpan {
    int nFrom = 0;
    int nTo = 0;
    bool operator==(const HexSpan&) const = default;
};

// A row with the owner's marks on it as well: each run of neighbouring
// marked bytes gets a box in the highlight's colours behind its digits
// (marks), and its digits the highlight's ink (runs), except where the
// selection lies, which wins over marks as over the highlight. The vectors
// keep their room from row to row, so a paint allocates nothing once warm.
struct HexRowPaint {
    int nSelFrom = 0;
    int nSelTo = 0;
    std::vector<HexSpan> marks;
    std::vector<HexRun> runs;
};

// The row holding nCount bytes from nRowFirst on; marksInRow are the marked
// offsets that fall into it, in order. Fills out and returns it.
const HexRowPaint& HexRowPaintOf(std::uint32_t nRowFirst, std::uint32_t nCount, HexRange highlight,
                                 HexRange selection, std::span<const std::uint32_t> marksInRow, HexRowPaint& out);
