// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What changes bytes of the buffer. The hex view makes the first four at the
// user's hand; the owner's own changes (a fill, a file load, a read) are Other.
enum class HexChangeKind { Typing, Paste, Cut, Delete, Other };

// A change about to be made (or undone): nCount bytes from nOffset on.
struct HexChange {
    std::uint32_t nOffset = 0;
    std::uint32_t nCount = 0;
    HexChangeKind kind = HexChangeKind::Other;
    bool operator==(const HexChange&) const = default;
};
