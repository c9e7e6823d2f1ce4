// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A mark found from the caret: the byte, and whether the search went past an
// end of the data and came round from the other one.
struct HexMarkHit {
    std::uint32_t nOffset = 0;
    bool bWrapped = false;
    bool operator==(const HexMarkHit&) const = default;
};

// The bytes the owner marks in the view (the bytes a verify found
// different): a sorted set of offsets, possibly many thousands, painted in
// the highlight's colours and stepped through from the caret.
class HexMarks
{
public:
    // Takes the offsets in any order; those at or past nLength are dropped,
    // repeats kept once.
    void Assign(std::vector<std::uint32_t> offsets, std::uint32_t nLength);
    void Clear() { m_offsets.clear(); }

    bool IsEmpty() const { return m_offsets.empty(); }
    std::size_t Count() const { return m_offsets.size(); }
    bool Contains(std::uint32_t nOffset) const;
    const std::vector<std::uint32_t>& Offsets() const { return m_offsets; }
    // The marks among the bytes nFirst..nLast (inclusive), in order.
    std::span<const std::uint32_t> Within(std::uint32_t nFirst, std::uint32_t nLast) const;

    // The first mark after nFrom, else the first of all (wrapped); the last
    // mark before nFrom, else the last of all. None without marks. A caret on
    // the only mark comes round to it.
    std::optional<HexMarkHit> Next(std::uint32_t nFrom) const;
    std::optional<HexMarkHit> Previous(std::uint32_t nFrom) const;

private:
    std::vector<std::uint32_t> m_offsets;
};
