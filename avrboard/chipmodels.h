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

// Every I2C part of the part table, the banked 24LC515 included.
const ChipModel* FindChipModel(const QString& name);

// How a 25xx part decodes its instructions.
struct SpiModel {
    const char* name;
    int size;          // bytes: 2^address bits
    int pageSize;      // a write wraps inside its page
    int addressBytes;  // after the instruction: 1 up to 9 address bits, 2 up to 16, 3 above
    bool ninthBit;     // the 25xx040: address bit 8 is bit 3 of READ and WRITE
    int ratedKhz;      // the fastest SCK at 5 V
};

// How a 93Cxx part decodes its instructions. One part serves both rows of
// the table (x8 and x16): it follows its ORG pin.
struct MicrowireModel {
    const char* name;
    int size;        // bytes
    int x8Bits;      // the address width with ORG low; one less with ORG high
    int ratedKhz;    // the fastest SK at 5 V
};

// The 25xx and 93Cxx parts of the part table by name; nullptr for a part
// of another family.
const SpiModel* FindSpiModel(const QString& name);
const MicrowireModel* FindMicrowireModel(const QString& name);

} // namespace avrboard
