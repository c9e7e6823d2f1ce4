// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexcursor.h"

#include <algorithm>

void HexCursor::HoldShift()
{
    if (m_nAnchor == NONE)
        m_nAnchor = m_caret.nOffset;
}

HexStep HexCursor::KeyStep(HexKey key, std::uint32_t nBytesPerRow, std::uint32_t nVisibleRows) const
{
    const std::int64_t row = nBytesPerRow;
    // Held to 32 bits: a longer step only reaches the end of the data, and the
    // product of two 32-bit counts would not fit.
    const std::int64_t page = std::int64_t(
        std::min<std::uint64_t>(std::uint64_t(std::max<std::uint32_t>(nVisibleRows, 1) - 1) * nBytesPerRow,
                                0xFFFFFFFFu));
    // Home and End take huge steps: the clamp of Move stops them at the ends
    // of the whole data, not of the row.
    switch (key) {
    case HexKey::PageUp:
        return {-page, m_caret.bHighNibble};
    case HexKey::PageDown:
        return {page, m_caret.bHighNibble};
    case HexKey::End:
        return {0x07FFFFFF, false};
    case HexKey::Home:
        return {-0x08000000, true};
    case HexKey::Left:
        return PreviousDigit();
    case HexKey::Up:
        return {-row, m_caret.bHighNibble};
    case HexKey::Right:
        return NextDigit();
    case HexKey::Down:
        return {row, m_caret.bHighNibble};
    }
    return {0, m_caret.bHighNibble};
}

HexStep HexCursor::NextDigit() const
{
    return m_caret.bHighNibble ? HexStep{0, false} : HexStep{1, true};
}

HexStep HexCursor::PreviousDigit() const
{
    return m_caret.bHighNibble ? HexStep{-1, false} : HexStep{0, true};
}

bool HexCursor::Move(HexStep step, bool bShift, std::uint32_t nLength)
{
    if (nLength == 0)
        return false;
    if (!bShift) {
        m_nAnchor = NONE;
        Unselect();
    }
    m_caret = HexStepCaret(m_caret.nOffset, nLength, step.nDelta, step.bHighNibble);
    // With Shift but no anchor the selection stays as it is.
    if (bShift && m_nAnchor != NONE)
        SelectFromAnchor(m_caret.nOffset);
    return true;
}

void HexCursor::Press(HexPosition at)
{
    m_caret = at;
    Unselect();
    m_nAnchor = at.nOffset;
}

void HexCursor::DragTo(HexPosition at)
{
    m_caret = at;
    SelectFromAnchor(at.nOffset);
}

void HexCursor::DoubleClick(HexPosition at, HexRange highlight)
{
    m_caret = at;
    m_selection = highlight.Contains(at.nOffset) ? highlight : HexRange{at.nOffset, at.nOffset};
}

void HexCursor::Select(HexRange range)
{
    m_caret = {range.nBegin, true};
    m_nAnchor = range.nEnd;
    SelectFromAnchor(range.nBegin);
}

void HexCursor::Unselect()
{
    m_selection = HexRange{};
    m_nActiveEnd = NONE;
}

void HexCursor::SelectFromAnchor(std::uint32_t nActiveEnd)
{
    m_nActiveEnd = nActiveEnd;
    m_selection = HexRange::Between(m_nAnchor, m_nActiveEnd);
}
