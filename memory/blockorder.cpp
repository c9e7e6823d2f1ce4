// SPDX-License-Identifier: GPL-3.0-or-later
#include "blockorder.h"

// Steps through NextBlock until it wraps to 0, so mask 0 gives the single block 0.
std::vector<std::uint8_t> BlockOrder(int mask)
{
    std::vector<std::uint8_t> blocks;
    std::uint8_t block = 0;
    do {
        blocks.push_back(block);
        block = NextBlock(block, mask);
    } while (block != 0 && blocks.size() < 256);
    return blocks;
}
