// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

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
};

// The sixteen parts in the program's order, "None" first, then parts the
// program reaches only through hand-made numbers.
inline constexpr ChipType kChipTypes[] = {
    {"None", 0, 1, 0, 0, 1},
    {"AT24C01!", 1, 8, 0, 128, 4},
    {"24C00", 2, 4, 0, 16, 1},
    {"24C01", 2, 7, 0, 128, 8},
    {"24C02", 2, 8, 0, 256, 8},
    {"24C04", 2, 8, 1, 512, 16},
    {"24C08", 2, 8, 3, 1024, 16},
    {"24C16", 2, 8, 7, 2048, 16},
    {"24C32", 3, 4, 0, 4096, 32},
    {"24C64", 3, 5, 0, 8192, 32},
    {"24C128", 3, 6, 0, 16384, 64},
    {"24C256", 3, 7, 0, 32768, 64},
    {"24C512", 3, 8, 0, 65536, 128},
    {"24C1024", 3, 8, 1, 131072, 256},
    {"24C2048", 3, 8, 3, 262144, 256},
    {"24C4096", 3, 8, 7, 524288, 256},
    // Two 32 KiB banks at device bytes 0x50 and 0x54.
    {"24LC515", 3, 7, 4, 65536, 64, 32768},
};

// The part of that name (exact, case-insensitive), or nullptr.
const ChipType* FindChipType(const QString& name);
QStringList ChipTypeNames();

} // namespace boardsim
