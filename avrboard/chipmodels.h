// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace avrboard {

// How a 24Cxx part decodes the bus. The device address is 1010 b2 b1 b0;
// each of the three low bits is compared with a grounded address pin, or is
// an upper address bit (block), or selects a bank, or is ignored.
struct ChipModel {
    const char* name;
    int size;         // bytes
    int pageSize;     // bytes one write may load before the address wraps inside the page
    int addressBytes; // word address bytes after the device byte; 0: the address is the first byte
    int blockMask;    // device address bits that are the address counter's upper bits
    int bankMask;     // device address bits that select a bank; the counter rolls over inside it
    int ignoredMask;  // device address bits the part does not look at
    int ratedKhz;     // the fastest clock the part is rated for

    int Banks() const { return bankMask ? 2 : 1; }
    // The span the address counter covers: the whole part or one bank.
    int CounterSpan() const { return size / Banks(); }
};

// Every part of the part table except "None", the banked 24LC515 included.
const ChipModel* FindChipModel(const QString& name);

} // namespace avrboard
