// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Base that the last segment (or linear address) record selected: 0x00000,
// 0x10000, ... 0x70000. The loader clears it at the start of every file; the
// parser changes it only for address records.
extern int g_nSegmentBase;

// One line of an Intel HEX file, line end already removed, NUL-terminated.
// Returns 1 for an accepted record and 0 otherwise; on 0 the out-parameters
// hold partial values. Segment records (second type digit "2") set
// g_nSegmentBase from the first segment digit alone and are always accepted,
// with type 2 and count 0; an accepted type 04 record with two data bytes
// sets it from its upper address.
int ParseHexLine(const char* line, std::uint8_t (&data)[256], int& address, int& count, int& type);
// The same for a caller that knows the line's length (strlen of line).
int ParseHexLine(const char* line, std::size_t length, std::uint8_t (&data)[256], int& address, int& count,
                 int& type);
