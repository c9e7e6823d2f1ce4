// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace ihex {

// The buffer every load and save works on: the largest memory handled. Data
// records cannot land outside it.
constexpr int kImageSize = 0x80000;
using Image = std::span<std::uint8_t, kImageSize>;
using ConstImage = std::span<const std::uint8_t, kImageSize>;

// Offsets of the buffer from begin up to, not including, end.
struct ImageRange {
    int begin;
    int end;
};

} // namespace ihex
