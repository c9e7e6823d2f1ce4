// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hardware/parttable.h"

#include <QString>
#include <QStringList>

#include <array>

namespace boardsim {

// A memory part as the board sees it: how it is addressed, how large it is
// and how many bytes one page write may hold before the address wraps.
struct ChipType {
    const char* name;
    int type;      // 0 none, 1 the AT24C01 without device address, 2 byte address, 3 word address
    int addrBits;  // as the detect answer reports them
    int mask;      // block bits
    int size;      // bytes
    int pageSize;  // bytes of one page write on the real part
    // A banked part: each device byte inside the mask selects a bank of this
    // many bytes, whose addresses and sequential reads roll over inside it.
    // 0: the block bits are the high address bits and reads run on across
    // the blocks.
    int bankSize = 0;
    // The fastest bus it keeps up with, kHz.
    int busKHz = 100;
};

// Every part of the part table, in its order: the sixteen standard types
// ("None" first), then the parts the program reaches only through
// hand-made numbers.
inline constexpr auto kChipTypes = [] {
    std::array<ChipType, hardware::kParts.size()> chips{};
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const hardware::Part& part = hardware::kParts[i];
        chips[i] = {part.name,      part.family,    part.addr_bits,     part.mask,
                    int(part.size), part.chip_page, int(part.bank_size), part.bus_khz};
    }
    return chips;
}();

// The part of that name (exact, case-insensitive), or nullptr.
const ChipType* FindChipType(const QString& name);
QStringList ChipTypeNames();

} // namespace boardsim
