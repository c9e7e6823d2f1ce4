// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Find in the buffer, as plain functions: what the user typed turned into a
// byte pattern, and the next or previous place the pattern occurs.

// How the user's input is read: hex bytes ("DE AD be ef", "DEADBEEF"), or
// text, one byte for each character.
enum class HexFindInput { Bytes, Text };

// What is wrong with the input; nAt is the character it was found at.
enum class HexPatternError {
    None,
    Empty,        // nothing but blanks (or nothing) typed
    NotHexDigit,  // bytes: a character other than a hex digit or a blank
    OddDigits,    // bytes: a group of digits without the second digit of its last byte
    NotAByte,     // text: a character no single byte stands for (beyond U+00FF)
};

struct HexPattern {
    std::vector<std::uint8_t> bytes;
    // Only text can be found regardless of case: A-Z matches a-z.
    bool bCaseSensitive = true;
};

struct HexPatternParse {
    HexPattern pattern;
    HexPatternError error = HexPatternError::None;
    int nAt = -1;

    bool IsValid() const { return error == HexPatternError::None; }
};

// Bytes: groups of hex digits in either case, two to a byte, separated by
// any blanks (spaces, tabs, line ends, so the view's own copied text reads
// back). Text: each character is the byte of its Latin-1 code, matched with
// bCaseSensitive; blanks count as characters.
HexPatternParse ParseHexPattern(const QString& input, HexFindInput kind, bool bCaseSensitive = true);

enum class HexFindDirection { Forward, Backward };

struct HexMatch {
    std::uint32_t nOffset = 0;
    // The search came round from the other end of the data.
    bool bWrapped = false;
    bool operator==(const HexMatch&) const = default;
};

// Forward: the first occurrence that starts at nFrom or after it, else the
// first one before it (wrapped). Backward: the last occurrence that starts
// before nFrom, else the last one at or after it (wrapped). So Find Next
// from a match at m searches forward from m + 1, Find Previous backward from
// m. An occurrence lies wholly inside the data; none for an empty pattern.
std::optional<HexMatch> HexFind(std::span<const std::uint8_t> data, const HexPattern& pattern, std::uint32_t nFrom,
                                HexFindDirection direction);
