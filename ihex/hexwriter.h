// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The line that selects the 64 KiB block of an offset, by offset bits 16-19.
extern const char* const kSegmentRecords[16];

// Streaming Intel HEX record writer; one writer at a time, its state kept
// between calls. Three uses:
// - a data byte (end and segment clear): records break after 32 bytes and
//   wherever the offsets are not consecutive;
// - a segment record for the offset (segment set, value ignored); bytes
//   already pending stay pending, so it lands before their record;
// - the end (end set, value and offset 0): writes the pending record and the
//   end record and leaves the writer ready for the next save.
// Lines end with CR LF; digits are upper case. The text is appended to file,
// which the caller writes out.
void PutHexByte(std::string& file, std::uint8_t value, int offset, bool end, bool segment);

namespace ihex {

// The first nMemSize bytes of the buffer as Intel HEX, fed byte by byte into
// PutHexByte: 32-byte records, a segment record before every 64 KiB block
// when nMemSize is above 0x10000, then the end record. The text is handed to
// write in pieces of about 64 KiB, in order.
void SaveHexText(ConstImage buffer, int nMemSize, const std::function<void(std::string_view)>& write);
std::string SaveHexText(ConstImage buffer, int nMemSize);

} // namespace ihex
