// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Base that the last extended segment address record (its value times 16)
// or extended linear address record (its value times 0x10000) selected. The
// loader clears it at the start of every file; the parser changes it only
// for those two records.
extern std::int64_t g_nSegmentBase;

// One line of an Intel HEX file, line end already removed, NUL-terminated.
// Returns 1 for an accepted record and 0 otherwise; on 0 the out-parameters
// hold partial values. Every record, the address records too, is checked
// for its length and checksum. An address record (type 02 or 04) must carry
// exactly two data bytes; an accepted one sets g_nSegmentBase.
int ParseHexLine(const char* line, std::uint8_t (&data)[256], int& address, int& count, int& type);
// The same for a caller that knows the line's length (strlen of line).
int ParseHexLine(const char* line, std::size_t length, std::uint8_t (&data)[256], int& address, int& count,
                 int& type);
