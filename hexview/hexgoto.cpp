// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexgoto.h"

#include "hextext.h"

#include <algorithm>

namespace {

// Reads typed text as a byte offset: blanks are trimmed, one hex mark is stripped, what remains is
// checked digit by digit, and only then is the base chosen and the number built. Each failure
// returns at once with its reason in the result. This constant, one past the largest 32-bit value,
// caps the number.
constexpr std::uint64_t kTooLarge = 0x100000000ull;

} // namespace

HexAddressParse ParseGoToAddress(const QString& input, std::uint32_t nLength)
{
    HexAddressParse parse;
    int first = 0;
    int last = int(input.size()); // exclusive
    while (first < last && input[first].isSpace())
        ++first;
    while (last > first && input[last - 1].isSpace())
        --last;
    if (first == last) {
        parse.error = HexAddressError::Empty;
        return parse;
    }

    // The marks of hex: a leading 0x or a trailing h. Without either a
    // string of decimal digits is decimal, one with a digit A-F hex.
    bool marked = false;
    if (last - first >= 2 && input[first] == QLatin1Char('0')
        && (input[first + 1] == QLatin1Char('x') || input[first + 1] == QLatin1Char('X'))) {
        // The prefix is tested first, so in "0x1h" the h stays and fails below as a digit.
        first += 2;
        marked = true;
    } else if (input[last - 1] == QLatin1Char('h') || input[last - 1] == QLatin1Char('H')) {
        --last;
        marked = true;
    }
    if (first == last) {
        parse.error = HexAddressError::NotANumber;
        // For "0x" this is 2, for a lone "h" it is 0.
        parse.nAt = first; // where the digits should have been
        return parse;
    }

    bool hexDigits = false;
    for (int i = first; i < last; ++i) {
        const int value = HexDigitValue(input[i].unicode());
        if (value < 0) {
            parse.error = HexAddressError::NotANumber;
            parse.nAt = i;
            return parse;
        }
        hexDigits = hexDigits || value > 9;
    }
    parse.bHex = marked || hexDigits;

    const std::uint64_t base = parse.bHex ? 16 : 10;
    std::uint64_t value = 0;
    // Stopping at the cap keeps the 64-bit value from overflowing, however many digits follow.
    // "1F0" runs through 1, 31 and 496.
    for (int i = first; i < last && value < kTooLarge; ++i)
        value = value * base + std::uint64_t(HexDigitValue(input[i].unicode()));
    parse.nValue = std::min(value, kTooLarge);
    if (parse.nValue >= nLength) {
        parse.error = HexAddressError::Beyond;
        return parse;
    }
    // Below nLength, so the number fits 32 bits.
    parse.nOffset = std::uint32_t(parse.nValue);
    return parse;
}
