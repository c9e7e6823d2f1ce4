// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexparser.h"

#include <array>
#include <cstring>

// Decodes one line of an Intel HEX file into bytes, address, count and type. Digits are looked up
// in a table built at compile time. ParseHexLine fills the out-parameters while it is still
// checking, so they count only when it returns 1. This variable is the state kept from line to
// line: the parser sets it but does not add it to the addresses it returns.
std::int64_t g_nSegmentBase = 0;

namespace {

constexpr int kNotHex = -1;

constexpr std::array<signed char, 256> makeDigitTable()
{
    std::array<signed char, 256> table{};
    // Without this fill the zeroed table would take every other character for the digit 0.
    for (auto& entry : table)
        entry = kNotHex;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = static_cast<signed char>(c - 'a' + 10);
    return table;
}

constexpr auto kDigitValue = makeDigitTable();

// A field of `width` hexadecimal digits at p; every character must be a digit.
// The caller has checked that the line is long enough.
bool readField(const char* p, int width, int& value)
{
    int result = 0;
    for (int i = 0; i < width; ++i) {
        // char may be signed, and a byte above 0x7F would then index before the table.
        const int digit = kDigitValue[static_cast<unsigned char>(p[i])];
        if (digit == kNotHex)
            return false;
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}

// Two digits, the data bytes' own fast path.
inline bool readByte(const char* p, int& value)
{
    const int high = kDigitValue[static_cast<unsigned char>(p[0])];
    const int low = kDigitValue[static_cast<unsigned char>(p[1])];
    // -1 has the sign bit set, so the OR is negative when either digit is bad.
    if ((high | low) < 0)
        return false;
    value = (high << 4) | low;
    return true;
}

constexpr int kTypeSegmentAddress = 2;
constexpr int kTypeLinearAddress = 4;

} // namespace

int ParseHexLine(const char* line, std::uint8_t (&data)[256], int& address, int& count, int& type)
{
    return ParseHexLine(line, std::strlen(line), data, address, count, type);
}

int ParseHexLine(const char* line, std::size_t length, std::uint8_t (&data)[256], int& address, int& count, int& type)
{
    count = 0;
    if (length < 11 || line[0] != ':')
        return 0;

    int n = 0;
    if (!readField(line + 1, 2, n))
        return 0;
    // A record of 16 data bytes needs 43 characters; a longer line passes, and what follows the
    // checksum is not read.
    if (length < static_cast<std::size_t>(2 * n + 11))
        return 0;
    if (!readField(line + 3, 4, address))
        return 0;
    if (!readField(line + 7, 2, type))
        return 0;

    int sum = (n & 0xFF) + ((address >> 8) & 0xFF) + (address & 0xFF) + (type & 0xFF);
    while (count != n) {
        const int i = count;
        int value = 0;
        if (!readByte(line + 9 + 2 * i, value))
            return 0;
        data[i] = static_cast<std::uint8_t>(value);
        sum += data[i] & 0xFF;
        ++count;
        if (count == 256)
            return 0;
    }

    int checksum = 0;
    if (!readField(line + 9 + 2 * n, 2, checksum))
        return 0;
    // All bytes with the checksum must add up to 0 modulo 256: ":020000021000EC" gives 02 + 02 +
    // 10 + EC = 0x100.
    if ((((sum & 0xFF) + (checksum & 0xFF)) & 0xFF) != 0)
        return 0;

    // An address record of another length gives no base the data after it
    // could be placed by.
    if (type == kTypeSegmentAddress || type == kTypeLinearAddress) {
        if (count != 2)
            return 0;
        const std::int64_t value = (data[0] << 8) | data[1];
        // Reached only after the checksum matched, so a damaged record leaves the base alone.
        // Value 0x1000 in type 2 and value 1 in type 4 both give 0x10000.
        g_nSegmentBase = type == kTypeSegmentAddress ? value << 4 : value << 16;
    }
    return 1;
}
