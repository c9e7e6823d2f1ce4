// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

// The block after block: every number whose bits lie inside the mask, in
// increasing order; 0 again after the last one.
constexpr std::uint8_t NextBlock(std::uint8_t block, int mask)
{
    return std::uint8_t(((block | ~mask) + 1) & mask);
}

// All blocks a transfer visits, starting at 0: mask 5 gives 0, 1, 4, 5.
std::vector<std::uint8_t> BlockOrder(int mask);
