// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

// The CRC-32 that zip, PNG and the crc32 tool compute (reflected polynomial
// 0xEDB88320, all ones in and out), so a user can check a saved image with
// any of them.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
