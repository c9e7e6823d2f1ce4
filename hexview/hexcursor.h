// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexlayout.h"
#include "hexrange.h"

#include <cstdint>

// The keys that move the caret.
enum class HexKey { PageUp, PageDown, End, Home, Left, Up, Right, Down };

// A caret move: nDelta bytes on, onto the digit asked for.
struct HexStep {
    std::int64_t nDelta = 0;
    bool bHighNibble = true;
    bool operator==(const HexStep&) const = default;
};

// The hex view's caret and selection as plain state: the caret on one digit
// of a byte, the selection (inclusive ends, NONE marking an unset one), and
// the anchor where a Shift-key or mouse selection started with the moving
// end it now reaches. What a key, a typed digit, a press, a drag or a double
// click does to them is here; the view scrolls, shows the caret and
// repaints. The data length is passed in, never kept.
class HexCursor
{
public:
    static constexpr std::uint32_t NONE = HexRange::NONE;

    HexPosition Caret() const { return m_caret; }
    HexRange Selection() const { return m_selection; }
    std::uint32_t Anchor() const { return m_nAnchor; }
    std::uint32_t ActiveEnd() const { return m_nActiveEnd; }

    // As for new data: the first byte's high digit, no selection, no anchor.
    void Reset() { *this = HexCursor(); }
    // The caret as given, also off the data (an empty view keeps it so).
    void SetCaret(HexPosition caret) { m_caret = caret; }
    // The selection setter's rule (HexRange::Assign); the anchor stays.
    bool SetSelection(std::uint32_t nBegin, std::uint32_t nEnd, std::uint32_t nLength)
    {
        return m_selection.Assign(nBegin, nEnd, nLength);
    }

    // A key-down with Shift held: the first one fixes the anchor at the caret.
    void HoldShift();
    // The move a key makes with nBytesPerRow to a row and nVisibleRows in
    // view (a partial last row counted): a page is one row less than that.
    HexStep KeyStep(HexKey key, std::uint32_t nBytesPerRow, std::uint32_t nVisibleRows) const;
    // One digit on, as Right and a typed digit go; one back, as Left goes.
    HexStep NextDigit() const;
    HexStep PreviousDigit() const;
    // Moves the caret within nLength bytes (HexStepCaret). Without Shift the
    // selection and the anchor go; with Shift and an anchor the selection runs
    // from the anchor to the new caret. With no data nothing moves: false.
    bool Move(HexStep step, bool bShift, std::uint32_t nLength);

    // The left button goes down on a digit: the caret goes there, the
    // selection goes, and the anchor is that byte.
    void Press(HexPosition at);
    // The pointer drags the caret to a digit: the selection runs from the
    // anchor to it.
    void DragTo(HexPosition at);
    // A double click: the highlight when the byte lies in it, else the byte.
    // The anchor stays as the click's first press left it.
    void DoubleClick(HexPosition at, HexRange highlight);

    // A range found for the user: selected, with the caret on its first
    // byte's high digit as the moving end and the anchor on its last byte.
    void Select(HexRange range);

    // Where a paste lands: the selection's begin as stored, or the caret.
    std::uint32_t PasteOffset() const { return m_selection.IsSet() ? m_selection.nBegin : m_caret.nOffset; }

    bool operator==(const HexCursor&) const = default;

private:
    void Unselect();
    // The selection from the anchor to the moving end, in order.
    void SelectFromAnchor(std::uint32_t nActiveEnd);

    HexPosition m_caret;
    HexRange m_selection;
    std::uint32_t m_nAnchor = NONE;
    std::uint32_t m_nActiveEnd = NONE;
};
