// SPDX-License-Identifier: GPL-3.0-or-later
// Marks and the places Find, Go to and the marks take the caret to.

#include "hexeditbase.h"

#include <algorithm>

void CHexEditBase::SetMarks(std::vector<std::uint32_t> offsets, bool bRepaint)
{
    m_marks.Assign(std::move(offsets), m_nLength);
    Repaint(bRepaint);
}

void CHexEditBase::ClearMarks(bool bRepaint)
{
    if (m_marks.IsEmpty())
        return;
    m_marks.Clear();
    Repaint(bRepaint);
}

std::optional<HexMarkHit> CHexEditBase::GoToNextMark()
{
    return GoToMark(m_marks.Next(m_cursor.Caret().nOffset));
}

std::optional<HexMarkHit> CHexEditBase::GoToPreviousMark()
{
    return GoToMark(m_marks.Previous(m_cursor.Caret().nOffset));
}

std::optional<HexMarkHit> CHexEditBase::GoToMark(std::optional<HexMarkHit> hit)
{
    if (hit)
        GoToOffset(hit->nOffset);
    return hit;
}

void CHexEditBase::GoToOffset(std::uint32_t nOffset)
{
    if (!m_pData || m_nLength == 0)
        return;
    const std::int64_t delta = std::int64_t(nOffset) - std::int64_t(m_cursor.Caret().nOffset);
    m_cursor.Move(HexStep{delta, true}, false, m_nLength);
    const std::uint32_t to = m_cursor.Caret().nOffset;
    MakeVisible(to, to, true);
    RefreshCaret();
}

void CHexEditBase::SelectAndShow(std::uint32_t nBegin, std::uint32_t nEnd)
{
    if (!m_pData || m_nLength == 0)
        return;
    const HexRange range = HexRange::Clamped(std::min(nBegin, nEnd), std::max(nBegin, nEnd), m_nLength);
    m_cursor.Select(range);
    // A range taller than the view shows from its start, where the caret is.
    MakeVisible(range.nBegin, range.nEnd, false);
    MakeVisible(range.nBegin, range.nBegin, true);
    RefreshCaret();
}
