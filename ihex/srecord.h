// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ihex {

// One Motorola S-record: S0 header, S1/S2/S3 data with a 16-, 24- or 32-bit
// address, S5/S6 the count of the data records so far, S7/S8/S9 the end
// with a start address.
struct SRecord {
    int type = 0;               // 0 .. 9 (4 is no record)
    std::uint32_t address = 0;
    int count = 0;              // data bytes
    std::uint8_t data[255] = {};
};

// A line (line end removed) as one record: "S", the type digit, the byte
// count, the address of the type's width, the data and the checksum (the
// ones' complement of the sum of the count, address and data bytes), hex
// digits in either case; anything after the checksum makes the line bad.
bool ParseSRecordLine(const char* line, std::size_t length, SRecord& record);

// Whether a line is such a record: how a file's content tells the format.
bool IsSRecordLine(const char* line, std::size_t length);

// The first nMemSize bytes as S-records, as srec_cat lays them out: an S0
// header, data records of 32 bytes with the shortest address that holds the
// last offset (S1 up to 64 KiB, S2 above), the record count (S5, or S6 above
// 65535 records) and the end record (S9 or S8). Lines end with CR LF.
void SaveSRecordText(ConstImage buffer, int nMemSize, const std::function<void(std::string_view)>& write);
std::string SaveSRecordText(ConstImage buffer, int nMemSize);

} // namespace ihex
