// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "parts.h"

#include <cstddef>
#include <span>
#include <string_view>

// The part table for C++: constexpr views and the lookup by name.
namespace hardware {

using Part = eeprom_part;

inline constexpr std::span<const Part> kParts{eeprom_parts};
inline constexpr int kStandardTypeCount = EEPROM_STANDARD_TYPES;
// The standard types in the program's order: list positions of Select
// Memory Type, name indexes of the window title.
inline constexpr std::span<const Part> kStandardParts = kParts.first(std::size_t(kStandardTypeCount));

// Names as a user types them: ASCII letters in either case, everything else
// exactly.
constexpr bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The row of the part of that name, -1 when there is none.
constexpr int PartIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        if (SameName(kParts[i].name, name))
            return int(i);
    }
    return -1;
}

// The part of that name, nullptr when there is none.
constexpr const Part* FindPart(std::string_view name)
{
    const int index = PartIndex(name);
    return index < 0 ? nullptr : &kParts[std::size_t(index)];
}

// A part on the I2C bus: the 24Cxx and the AT24C01.
constexpr bool IsI2cPart(const Part& part)
{
    return part.family >= TYPE_AT24C01 && part.family <= TYPE_WORD_ADDR;
}

// The row of a standard type of that name, -1 for any other name (the
// hand-made-only parts included).
constexpr int StandardTypeIndex(std::string_view name)
{
    const int index = PartIndex(name);
    return index < kStandardTypeCount ? index : -1;
}

namespace detail {

constexpr bool NamesAreDistinct()
{
    for (std::size_t i = 0; i < kParts.size(); ++i) {
        if (PartIndex(kParts[i].name) != int(i))
            return false;
    }
    return true;
}

} // namespace detail

// A name finds one part, in any case.
static_assert(detail::NamesAreDistinct());
static_assert(kParts.size() >= std::size_t(kStandardTypeCount));

} // namespace hardware
