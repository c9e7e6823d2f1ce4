#pragma once

#include <cstdint>

class QIODevice;

// The line that selects the 64 KiB block of an offset, by offset bits 16-19.
extern const char* const kSegmentRecords[16];

// Streaming Intel HEX record writer; one writer at a time, its state kept
// between calls. Three uses:
// - a data byte (end and segment clear): records break after 32 bytes and
//   wherever the offsets are not consecutive;
// - a segment record for the offset (segment set, value ignored); bytes
//   already pending stay pending, so it lands before their record;
// - the end (end set, value and offset 0): writes the pending record and the
//   end record and leaves the writer ready for the next save. The caller
//   closes or commits the device.
// Lines end with CR LF; digits are upper case.
void PutHexByte(QIODevice& file, std::uint8_t value, int offset, bool end, bool segment);
