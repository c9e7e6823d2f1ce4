// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorytype.h"

#include "hardware/protocol.h"

#include <algorithm>
#include <cstdint>

namespace {

// Far beyond any type, yet small enough that the shift cannot overflow.
constexpr int kLargestShift = 24;

} // namespace

namespace memory {

int NameIndexForSize(int size)
{
    // Types 2 and 3 are named by their size alone; the AT24C01 has a name
    // of its own, so 128 bytes name the 24C01.
    for (int index = 0; index < kMemTypeCount; ++index) {
        const hardware::Part& part = hardware::kStandardParts[std::size_t(index)];
        if ((part.family == TYPE_BYTE_ADDR || part.family == TYPE_WORD_ADDR) && std::int64_t(part.size) == size)
            return index;
    }
    return 0;
}

int BlockSizeOf(int type, int addrBits)
{
    // The dialog allows at most 8 address bits; whatever the fields hold,
    // nothing here may overflow.
    const int shift = addrBits < 0 ? 0 : (addrBits > kLargestShift ? kLargestShift : addrBits);
    std::int64_t size = 0;
    if (type == TYPE_BYTE_ADDR)
        size = std::int64_t(1) << shift;
    else if (type == TYPE_WORD_ADDR)
        size = std::int64_t(256) << shift;
    // No block is larger than the memory buffer.
    return int(std::min<std::int64_t>(size, kMemoryBufferSize));
}

bool IsFamilyType(int type)
{
    return type == TYPE_SPI || type == TYPE_MICROWIRE;
}

int FamilySizeOf(int type, int addrBits, int mask)
{
    const int shift = std::clamp(addrBits, 0, kLargestShift);
    std::int64_t size = 0;
    if (type == TYPE_SPI) {
        size = std::int64_t(1) << shift;
    } else if (type == TYPE_MICROWIRE) {
        // 2^bits bytes or words; a part that ignores its top address bit
        // holds half of them.
        size = std::int64_t(1) << shift;
        if (mask & MICROWIRE_MASK_X16)
            size *= 2;
        if ((mask & MICROWIRE_MASK_HALF) && size > 1)
            size /= 2;
    }
    return int(std::clamp<std::int64_t>(size, 0, kMemoryBufferSize));
}

int FamilyPageOf(int type, int mask, int size)
{
    if (type == TYPE_MICROWIRE)
        return (mask & MICROWIRE_MASK_X16) ? 2 : 1;
    if (type != TYPE_SPI)
        return 0;
    // The part's own page: what every 25xx part of that size has.
    if (size > 65536)
        return 256;
    if (size > 32768)
        return 128;
    if (size > 8192)
        return 64;
    if (size > 2048)
        return 32;
    return 16;
}

DerivedType DeriveMemoryType(int type, int addrBits, int mask, int currentSize)
{
    if (IsFamilyType(type)) {
        DerivedType derived;
        derived.size = std::max(FamilySizeOf(type, addrBits, mask), 1);
        derived.page = FamilyPageOf(type, mask, derived.size);
        for (int index = 1; index < kMemTypeCount; ++index) {
            const StandardType& row = kStandardTypes[std::size_t(index)];
            if (row.type == type && row.addrBits == addrBits && row.mask == mask)
                derived.nameIndex = index;
        }
        return derived;
    }
    std::int64_t size = currentSize;
    if (type == TYPE_AT24C01)
        size = 128;
    else if (type == TYPE_BYTE_ADDR || type == TYPE_WORD_ADDR)
        size = BlockSizeOf(type, addrBits);
    for (int bit : {1, 2, 4}) {
        if (mask & bit)
            size *= 2;
    }
    // Type 0 keeps the previous size and the mask still doubles it; the
    // buffer, the hex view and the transfers cannot go past its end.
    if (size > kMemoryBufferSize)
        size = kMemoryBufferSize;
    if (size < 1)
        size = 1;

    DerivedType derived;
    derived.size = int(size);
    derived.page = 1;
    if (derived.size > 127)
        derived.page = 8;
    if (derived.size > 2047)
        derived.page = 16;
    if (derived.size > 4095)
        derived.page = 32;
    if (type == TYPE_WORD_ADDR || type == TYPE_BYTE_ADDR)
        derived.nameIndex = NameIndexForSize(derived.size);
    else
        derived.nameIndex = type == TYPE_AT24C01 ? TYPE_AT24C01 : TYPE_NONE;
    return derived;
}

QString TypeName(int type, int addrBits, int mask, int size)
{
    for (int i = 1; i < kMemTypeCount; ++i) {
        const StandardType& row = kStandardTypes[std::size_t(i)];
        if (row.type == type && row.addrBits == addrBits && row.mask == mask)
            return QLatin1String(MemTypeNames[std::size_t(i)]);
    }
    return QStringLiteral("type %1, address bits %2, mask %3 (%4 bytes)").arg(type).arg(addrBits).arg(mask).arg(size);
}

const hardware::Part* PartWithNumbers(int type, int addrBits, int mask)
{
    for (const hardware::Part& part : hardware::kParts) {
        if (part.family != TYPE_NONE && part.family == type && part.addr_bits == addrBits && part.mask == mask)
            return &part;
    }
    return nullptr;
}

TypeRanges RangesOfType(int type)
{
    if (type == TYPE_SPI)
        return {7, 24, 1, FAMILY_WRITE_MAX, 0, 0};
    if (type == TYPE_MICROWIRE)
        return {MICROWIRE_ADDRESS_BITS_MIN, MICROWIRE_ADDRESS_BITS_MAX, 1, 2, 0,
                MICROWIRE_MASK_X16 | MICROWIRE_MASK_HALF};
    return {1, 8, 1, 32, 0, 7};
}

bool NumbersFit(int type, int addrBits, int mask, int page)
{
    const TypeRanges r = RangesOfType(type);
    return type >= TYPE_NONE && type <= TYPE_MICROWIRE && addrBits >= r.bitsMin && addrBits <= r.bitsMax
           && page >= r.pageMin && page <= r.pageMax && mask >= r.maskMin && mask <= r.maskMax;
}

int ApplyMemoryType(WorkingState& state)
{
    const DerivedType derived =
        DeriveMemoryType(state.m_nMemType, state.m_nAddrBits, state.m_nMask, state.m_nMemSize);
    state.m_nMemSize = derived.size;
    state.m_nPage = derived.page;
    return derived.nameIndex;
}

} // namespace memory
