// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>

// The texts the hex view shows and copies, as plain functions.

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A hexadecimal digit's value, either case; -1 for anything else.
constexpr int HexDigitValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The address in upper-case hex, zero-padded to nDigits and never cut: out
// needs room for max(nDigits, 8) characters. Returns the length written.
int FormatHexAddress(std::uint32_t nAddress, std::uint32_t nDigits, char* out);
// count bytes as "41 42 0A": 3 * count - 1 characters, no terminator.
void FormatHexRow(const std::uint8_t* bytes, std::uint32_t count, char* out);
// count bytes as characters, "." for what is not printable (outside 0x20..0x7E).
void FormatAsciiRow(const std::uint8_t* bytes, std::uint32_t count, char* out);

// The hex dump of bytes s..e (inclusive) for the clipboard: LF line ends.
// More than B + 1 bytes follow the rows of the view (the first line indented
// to its column); fewer start every line at column 0.
QByteArray BuildHexCopyText(const std::uint8_t* pData, std::uint32_t s, std::uint32_t e, std::uint32_t nBytesPerRow);

// The "BinaryData" block of bytes s..e: a 4-byte little-endian count, then the bytes.
QByteArray BuildBinaryDataBlock(const std::uint8_t* pData, std::uint32_t s, std::uint32_t e);
// How many bytes a paste of the block at offset d into nLength bytes writes:
// its count, ending at the last byte of the data at the latest, and never
// more than the block holds behind the count (another program's block may
// be short). 0 for a block too short to hold a count or a d past the data.
std::uint32_t BinaryDataPasteCount(const QByteArray& block, std::uint32_t d, std::uint32_t nLength);
