// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>

// An inclusive range of bytes as the view keeps its selection and highlight:
// two ends, NONE marking an unset one. The ends are kept as they were given;
// whoever needs them in order asks for Ordered().
struct HexRange {
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    std::uint32_t nBegin = NONE;
    std::uint32_t nEnd = NONE;

    // The ends as the setters store them: each set end pulled onto the last
    // byte of the data, their order kept.
    static HexRange Clamped(std::uint32_t nBegin, std::uint32_t nEnd, std::uint32_t nLength)
    {
        const auto clamp = [nLength](std::uint32_t n) { return n != NONE && n >= nLength ? nLength - 1 : n; };
        return {clamp(nBegin), clamp(nEnd)};
    }
    // From where a selection started to where it now ends, the smaller first.
    static HexRange Between(std::uint32_t nAnchor, std::uint32_t nActiveEnd)
    {
        return {std::min(nAnchor, nActiveEnd), std::max(nAnchor, nActiveEnd)};
    }

    // The setters' rule: ends equal to the stored ones change nothing (and
    // give false); any others are stored as Clamped() makes them.
    bool Assign(std::uint32_t nNewBegin, std::uint32_t nNewEnd, std::uint32_t nLength)
    {
        if (nNewBegin == nBegin && nNewEnd == nEnd)
            return false;
        *this = Clamped(nNewBegin, nNewEnd, nLength);
        return true;
    }

    // Present only with both ends set.
    bool IsSet() const { return nBegin != NONE && nEnd != NONE; }
    HexRange Ordered() const { return Between(nBegin, nEnd); }
    // Whether a present range holds the offset, its ends taken as stored.
    bool Contains(std::uint32_t nOffset) const { return IsSet() && nBegin <= nOffset && nOffset <= nEnd; }

    bool operator==(const HexRange&) const = default;
};
