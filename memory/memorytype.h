// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workingstate.h"

#include <array>

// Memory type codes: how the board addresses the chip.
constexpr int TYPE_NONE = 0;      // no memory selected
constexpr int TYPE_AT24C01 = 1;   // the "AT24C01!" part: the address in place of a device byte
constexpr int TYPE_BYTE_ADDR = 2; // device byte with the block, one address byte
constexpr int TYPE_WORD_ADDR = 3; // device byte with the block, two address bytes

constexpr int kMemTypeCount = 16;

// Names of the standard memories; a list position in the Select Memory Type
// dialog and the name in the window title are indexes of this table.
constexpr std::array<const char*, kMemTypeCount> MemTypeNames = {
    "None",   "AT24C01!", "24C00",  "24C01",  "24C02",   "24C04",   "24C08",   "24C16",
    "24C32",  "24C64",    "24C128", "24C256", "24C512",  "24C1024", "24C2048", "24C4096",
};

// The four numbers of a memory type, as the Select Memory Type dialog hands
// them back.
struct StandardType {
    int type;
    int addrBits;
    int mask;
    int page;
};

// The standard memories, by list position (rows of MemTypeNames).
// clang-format off
constexpr std::array<StandardType, kMemTypeCount> kStandardTypes = {{
    //  type             bits mask page
    {TYPE_NONE,          1,   0,   1},  // None
    {TYPE_AT24C01,       8,   0,   4},  // AT24C01!
    {TYPE_BYTE_ADDR,     4,   0,   1},  // 24C00
    {TYPE_BYTE_ADDR,     7,   0,   8},  // 24C01
    {TYPE_BYTE_ADDR,     8,   0,   8},  // 24C02
    {TYPE_BYTE_ADDR,     8,   1,   8},  // 24C04
    {TYPE_BYTE_ADDR,     8,   3,   8},  // 24C08
    {TYPE_BYTE_ADDR,     8,   7,   16}, // 24C16
    {TYPE_WORD_ADDR,     4,   0,   32}, // 24C32
    {TYPE_WORD_ADDR,     5,   0,   32}, // 24C64
    {TYPE_WORD_ADDR,     6,   0,   32}, // 24C128
    {TYPE_WORD_ADDR,     7,   0,   32}, // 24C256
    {TYPE_WORD_ADDR,     8,   0,   32}, // 24C512
    {TYPE_WORD_ADDR,     8,   1,   32}, // 24C1024
    {TYPE_WORD_ADDR,     8,   3,   32}, // 24C2048
    {TYPE_WORD_ADDR,     8,   7,   32}, // 24C4096
}};
// clang-format on

// The row for a list position; no selection (or any other index) gives row 0.
constexpr StandardType StandardTypeAt(int index)
{
    return (index >= 0 && index < kMemTypeCount) ? kStandardTypes[std::size_t(index)]
                                                 : kStandardTypes[0];
}

namespace memory {

// What follows from the four numbers of a type.
struct DerivedType {
    int size = 0;      // bytes, 1 .. kMemoryBufferSize
    int page = 0;      // page by size
    int nameIndex = 0; // row of MemTypeNames for the title
};

// Size by type, doubled per mask bit, held at the end of the memory buffer;
// the page and the title's name follow from the size. Type 0 keeps
// currentSize as the size before the mask.
DerivedType DeriveMemoryType(int type, int addrBits, int mask, int currentSize);

// Bytes one device byte addresses for types 2 and 3, the size before the
// mask doubles it: 2 to the power of the address bits for type 2, 256
// shifted left by them for type 3, never more than the memory buffer holds.
// The transfers move on to the next block when it is used up. 0 for the
// other types.
int BlockSizeOf(int type, int addrBits);

// Derives and stores m_nMemSize and m_nPage; returns the name index for the
// title.
int ApplyMemoryType(WorkingState& state);

// The standard memory of a size: its row of MemTypeNames, or 0 for a size no
// standard memory has.
int NameIndexForSize(int size);

} // namespace memory
