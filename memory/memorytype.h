// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workingstate.h"

#include "hardware/parttable.h"

#include <QString>

#include <array>
#include <cstddef>

// The type codes TYPE_NONE .. TYPE_WORD_ADDR come with the part table.
constexpr int kMemTypeCount = hardware::kStandardTypeCount;

// Names of the standard memories; a list position in the Select Memory Type
// dialog and the name in the window title are indexes of this table.
constexpr std::array<const char*, kMemTypeCount> MemTypeNames = [] {
    std::array<const char*, kMemTypeCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = hardware::kStandardParts[i].name;
    return names;
}();

// The four numbers of a memory type, as the Select Memory Type dialog hands
// them back.
struct StandardType {
    int type;
    int addrBits;
    int mask;
    int page;
};

// The standard memories, by list position (rows of MemTypeNames).
constexpr std::array<StandardType, kMemTypeCount> kStandardTypes = [] {
    std::array<StandardType, kMemTypeCount> types{};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const hardware::Part& part = hardware::kStandardParts[i];
        types[i] = {part.family, part.addr_bits, part.mask, part.page};
    }
    return types;
}();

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

// Size by type, doubled per mask bit (types 1..3; a family's mask is its
// own, see FamilySizeOf), held at the end of the memory buffer;
// the page and the title's name follow from the size. Type 0 keeps
// currentSize as the size before the mask.
DerivedType DeriveMemoryType(int type, int addrBits, int mask, int currentSize);

// Bytes one device byte addresses for types 2 and 3, the size before the
// mask doubles it: 2 to the power of the address bits for type 2, 256
// shifted left by them for type 3, never more than the memory buffer holds.
// The transfers move on to the next block when it is used up. 0 for the
// other types.
int BlockSizeOf(int type, int addrBits);

// An SPI (25xx) or Microwire (93Cxx) type: one stretch of bytes addressed
// by the family request, no blocks, no device byte.
bool IsFamilyType(int type);
// The bytes of a 25xx part (2^addrBits) or of a 93Cxx part (2^addrBits
// bytes x8 or words x16, halved by mask bit 1), never more than the memory
// buffer holds; 0 for the other types.
int FamilySizeOf(int type, int addrBits, int mask);
// The write chunk of a family: a 25xx part's page by its size (16 up to
// 2 KiB, 32, 64, 128, 256 for 128 KiB), a 93Cxx part's word (1 byte x8, 2
// x16); 0 for the other types.
int FamilyPageOf(int type, int mask, int size);

// What the numbers of a type typed by hand may be, by its type: the 24Cxx
// keep their fixed ranges (1..8 address bits, page 1..32, mask 0..7); a
// 25xx part has 7..24 address bits, page 1..256 and mask 0; a 93Cxx part
// 6..11 address bits, page 1..2 (its word) and mask 0..3 (bit 0 x16, bit 1
// a part that ignores its top address bit). The Select Memory Type dialog,
// the stored type and the CLI's --params keep to them.
struct TypeRanges {
    int bitsMin, bitsMax;
    int pageMin, pageMax;
    int maskMin, maskMax;
};
TypeRanges RangesOfType(int type);
// The four numbers inside their type's ranges, the type 0..TYPE_MICROWIRE.
bool NumbersFit(int type, int addrBits, int mask, int page);

// Derives and stores m_nMemSize and m_nPage; returns the name index for the
// title.
int ApplyMemoryType(WorkingState& state);

// A type as the user knows it: the name of the standard type with these
// numbers, else the numbers themselves with the size.
QString TypeName(int type, int addrBits, int mask, int size);

// The standard memory of a size: its row of MemTypeNames, or 0 for a size no
// standard memory has.
int NameIndexForSize(int size);

// The part of the part table that these numbers address: its type, address
// bits and mask; nullptr for numbers made by hand that no part has.
const hardware::Part* PartWithNumbers(int type, int addrBits, int mask);

} // namespace memory
