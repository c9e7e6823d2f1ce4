// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexmarks.h"

#include <algorithm>

// Keeps a sorted vector of distinct offsets and answers lookups on it by binary search. Assign
// sets up the order that the searches in the other methods rely on. Next and Previous wrap round
// at the ends of the vector, while Within hands out a view into it that a later Assign
// invalidates.
void HexMarks::Assign(std::vector<std::uint32_t> offsets, std::uint32_t nLength)
{
    // A verify hands them over in order already; only others pay for a sort.
    if (!std::is_sorted(offsets.begin(), offsets.end()))
        std::sort(offsets.begin(), offsets.end());
    // unique drops only adjacent repeats, so the order must be in place first.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    offsets.erase(std::lower_bound(offsets.begin(), offsets.end(), nLength), offsets.end());
    offsets.shrink_to_fit();
    m_offsets = std::move(offsets);
}

bool HexMarks::Contains(std::uint32_t nOffset) const
{
    return std::binary_search(m_offsets.begin(), m_offsets.end(), nOffset);
}

std::span<const std::uint32_t> HexMarks::Within(std::uint32_t nFirst, std::uint32_t nLast) const
{
    if (nFirst > nLast)
        return {};
    const auto from = std::lower_bound(m_offsets.begin(), m_offsets.end(), nFirst);
    const auto to = std::upper_bound(from, m_offsets.end(), nLast);
    return {from, to};
}

std::optional<HexMarkHit> HexMarks::Next(std::uint32_t nFrom) const
{
    if (m_offsets.empty())
        return std::nullopt;
    // upper_bound skips nFrom itself: with marks 4 and 9, 4 leads to 9, and 9 wraps to 4.
    const auto after = std::upper_bound(m_offsets.begin(), m_offsets.end(), nFrom);
    if (after != m_offsets.end())
        return HexMarkHit{*after, false};
    return HexMarkHit{m_offsets.front(), true};
}

std::optional<HexMarkHit> HexMarks::Previous(std::uint32_t nFrom) const
{
    if (m_offsets.empty())
        return std::nullopt;
    const auto before = std::lower_bound(m_offsets.begin(), m_offsets.end(), nFrom);
    if (before != m_offsets.begin())
        return HexMarkHit{*std::prev(before), false};
    return HexMarkHit{m_offsets.back(), true};
}
