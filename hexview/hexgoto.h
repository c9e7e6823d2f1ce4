// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// Go to address: what the user typed, read as an offset into the data.
//
// The rule: "0x1F0" and "1F0h" are hex; a plain number of decimal digits is
// decimal ("496"); a plain string that has a digit A-F is hex ("1F0",
// "ff"). Either case, blanks around it ignored; nothing else is taken (no
// sign, no blanks inside, no "0x" and "h" together). So "100" is decimal
// 100, and "100h" or "0x100" is 256.

enum class HexAddressError {
    None,
    Empty,      // nothing but blanks typed
    NotANumber, // a character that is no digit of the number (nAt tells which)
    Beyond,     // a number at or past the end of the data
};

struct HexAddressParse {
    HexAddressError error = HexAddressError::None;
    // The offset to go to, when there is no error.
    std::uint32_t nOffset = 0;
    // The number as read, also when Beyond (0x100000000 stands for anything
    // larger), so a message can name it.
    std::uint64_t nValue = 0;
    // It was read as hex.
    bool bHex = false;
    // NotANumber: the offending character, counted in the input as typed
    // (its length when the digits are missing at the end, as in "0x").
    int nAt = -1;

    bool IsValid() const { return error == HexAddressError::None; }
};

// Reads the address for data of nLength bytes: valid offsets are 0 to
// nLength - 1, so with no data every number is Beyond.
HexAddressParse ParseGoToAddress(const QString& input, std::uint32_t nLength);
