// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexrows.h"

#include <algorithm>

// Works out which bytes a paint covers and splits a row's hex text into coloured runs. A byte
// takes two digits and a space, the row's last byte no space, so byte i of a row starts at
// character 3 * i. HexRowPaintOf takes the runs that HexRowColours makes of highlight and
// selection and lays the marks over them; both need a row of at least one byte.
HexPaintedBytes HexBytesToPaint(const HexLayout& l, std::uint32_t nTopRow, std::uint32_t nLength)
{
    const std::uint64_t first = std::uint64_t(nTopRow) * l.nBytesPerRow;
    // With top row 2, 16 bytes a row and 10 visible rows, first is 32 and last is 192, the byte
    // that opens the row below.
    const std::uint64_t last = first + std::uint64_t(l.nVisibleRows) * l.nBytesPerRow;
    HexPaintedBytes bytes;
    // A start past the data becomes nLength and the end nLength - 1, which is how first > last
    // comes about.
    bytes.nFirst = std::uint32_t(std::min<std::uint64_t>(first, nLength));
    bytes.nLast = std::uint32_t(std::min<std::uint64_t>(last, nLength - 1));
    return bytes;
}

namespace {

struct Span {
    bool present = false;
    int start = 0;
    int stop = 0;
};

// Where a range lies in a row's text of 3 * count - 1 characters.
Span SpanInRow(HexRange range, std::uint32_t rowFirst, std::uint32_t count)
{
    Span span;
    if (!range.IsSet())
        return span;
    range = range.Ordered();
    const std::uint32_t rowLast = rowFirst + count - 1;
    if (range.nEnd < rowFirst || range.nBegin > rowLast)
        return span;
    span.present = true;
    // For a row of 16 bytes from offset 16, the range 18..20 gives start 6 and stop 14: three
    // bytes with the two spaces between them.
    span.start = range.nBegin <= rowFirst ? 0 : int(3 * (range.nBegin - rowFirst));
    span.stop = range.nEnd <= rowLast ? int(3 * (range.nEnd - rowFirst) + 2) : int(3 * count - 1);
    return span;
}

} // namespace

HexRowInks HexRowColours(std::uint32_t nRowFirst, std::uint32_t nCount, HexRange highlight, HexRange selection)
{
    HexRowInks inks;
    const int length = int(3 * nCount - 1);
    const Span hl = SpanInRow(highlight, nRowFirst, nCount);
    const Span sel = SpanInRow(selection, nRowFirst, nCount);
    if (sel.present) {
        inks.nSelFrom = sel.start;
        inks.nSelTo = sel.stop;
    }

    // The runs change colour only where a range starts or stops; a range
    // that plays no part cuts at the end of the text, which adds no run.
    int cuts[6] = {0, length, length, length, length, length};
    if (hl.present) {
        cuts[2] = hl.start;
        cuts[3] = hl.stop;
    }
    if (sel.present) {
        cuts[4] = sel.start;
        cuts[5] = sel.stop;
    }
    std::sort(std::begin(cuts), std::end(cuts));
    // No range starts or stops between neighbouring cuts, so one test of a piece's two ends
    // settles its ink. Six cuts make at most five pieces, which is the room in runs.
    for (int i = 0; i + 1 < 6; ++i) {
        const int from = std::clamp(cuts[i], 0, length);
        const int to = std::clamp(cuts[i + 1], 0, length);
        if (from >= to)
            continue;
        HexInk ink = HexInk::Text;
        if (sel.present && from >= sel.start && to <= sel.stop)
            ink = HexInk::Selection;
        else if (hl.present && from >= hl.start && to <= hl.stop)
            ink = HexInk::Highlight;
        if (inks.nRuns > 0 && inks.runs[inks.nRuns - 1].ink == ink)
            inks.runs[inks.nRuns - 1].nTo = to; // a highlight inside the selection leaves no seam
        else
            inks.runs[inks.nRuns++] = {from, to, ink};
    }
    return inks;
}

const HexRowPaint& HexRowPaintOf(std::uint32_t nRowFirst, std::uint32_t nCount, HexRange highlight,
                                 HexRange selection, std::span<const std::uint32_t> marksInRow, HexRowPaint& out)
{
    const HexRowInks inks = HexRowColours(nRowFirst, nCount, highlight, selection);
    out.nSelFrom = inks.nSelFrom;
    out.nSelTo = inks.nSelTo;

    // Neighbouring marked bytes share one box; a selected byte cuts it.
    out.marks.clear();
    // HexRange::Contains takes the ends as stored, so a selection made backwards has to be put in
    // order first.
    const HexRange selected = selection.IsSet() ? selection.Ordered() : HexRange{};
    for (std::size_t i = 0; i < marksInRow.size();) {
        const std::uint32_t first = marksInRow[i];
        if (selected.Contains(first)) {
            ++i;
            continue;
        }
        std::uint32_t last = first;
        // The ++i runs even when the box ends at once, so the outer loop moves on past first.
        while (++i < marksInRow.size() && marksInRow[i] == last + 1 && !selected.Contains(marksInRow[i]))
            last = marksInRow[i];
        // In a row from offset 0, marked bytes 5 and 6 give one box 15..20, the space between them
        // included.
        out.marks.push_back({int(3 * (first - nRowFirst)), int(3 * (last - nRowFirst) + 2)});
    }

    out.runs.clear();
    const auto push = [&out](int from, int to, HexInk ink) {
        if (from >= to)
            return;
        if (!out.runs.empty() && out.runs.back().ink == ink && out.runs.back().nTo == from)
            out.runs.back().nTo = to;
        else
            out.runs.push_back({from, to, ink});
    };
    // The plain runs, with the marked spans in them taken in the highlight's ink.
    std::size_t m = 0;
    // Runs and boxes both go left to right, so m never has to go back.
    for (int r = 0; r < inks.nRuns; ++r) {
        const HexRun& run = inks.runs[r];
        int at = run.nFrom;
        while (at < run.nTo) {
            while (m < out.marks.size() && out.marks[m].nTo <= at)
                ++m;
            if (m < out.marks.size() && out.marks[m].nFrom <= at) {
                // A box can reach past the run's end; at then stops there, m stays, and the next
                // run takes up the rest.
                const int to = std::min(run.nTo, out.marks[m].nTo);
                push(at, to, HexInk::Highlight);
                at = to;
            } else {
                const int to = m < out.marks.size() ? std::min(run.nTo, out.marks[m].nFrom) : run.nTo;
                push(at, to, run.ink);
                at = to;
            }
        }
    }
    return out;
}
