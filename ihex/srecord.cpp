// SPDX-License-Identifier: GPL-3.0-or-later
#include "srecord.h"

#include <algorithm>
#include <array>

namespace ihex {

namespace {

// Reads and writes Motorola S-record text. Parsing checks one line against its own count and
// checksum, and the format test is that same parse with the result thrown away. Saving builds
// records in a string and hands it to a callback in pieces of about 64 KiB; the string-returning
// overload joins those pieces. Both directions take the address width from one table indexed by
// record type.
constexpr int kRecordBytes = 32;
constexpr std::size_t kPieceBytes = 0x10000;
constexpr char kHeaderText[] = "karvelin";

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int byteAt(const char* p)
{
    const int high = digitValue(p[0]);
    const int low = digitValue(p[1]);
    // -1 has all bits set, so the OR is negative as soon as either digit is bad.
    return (high | low) < 0 ? -1 : (high << 4) | low;
}

// Address bytes by record type; 0 for a type that is no record.
constexpr std::array<int, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

void putByte(std::string& text, unsigned value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    text += digits[(value >> 4) & 0xF];
    text += digits[value & 0xF];
}

// One record into text: S, type, count, address, data, checksum, CR LF.
void putRecord(std::string& text, int type, std::uint32_t address, const std::uint8_t* data, int count)
{
    const int addressBytes = kAddressBytes[std::size_t(type)];
    const int length = addressBytes + count + 1;
    unsigned sum = unsigned(length);
    text += 'S';
    text += char('0' + type);
    putByte(text, unsigned(length));
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned byte = (address >> (8 * i)) & 0xFF;
        sum += byte;
        putByte(text, byte);
    }
    for (int i = 0; i < count; ++i) {
        sum += data[i];
        putByte(text, data[i]);
    }
    // An S9 record with address 0 sums to 03 and gets FC, which makes the line S9030000FC.
    putByte(text, ~sum & 0xFF);
    text += "\r\n";
}

} // namespace

bool ParseSRecordLine(const char* line, std::size_t length, SRecord& record)
{
    if (length < 4 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9')
        return false;
    // From here on, a false result can leave the record partly overwritten.
    record.type = line[1] - '0';
    const int addressBytes = kAddressBytes[std::size_t(record.type)];
    const int count = byteAt(line + 2);
    // A count with bad hex digits is -1 and fails before the cast. The exact length match keeps
    // the later reads inside the line, and a count of at most 255 leaves at most 252 data bytes,
    // so the data array cannot overflow.
    if (addressBytes == 0 || count < addressBytes + 1 || length != std::size_t(4 + 2 * count))
        return false;
    unsigned sum = unsigned(count);
    record.address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        const int byte = byteAt(line + 4 + 2 * i);
        if (byte < 0)
            return false;
        sum += unsigned(byte);
        record.address = (record.address << 8) | std::uint32_t(byte);
    }
    record.count = count - addressBytes - 1;
    for (int i = 0; i < record.count; ++i) {
        const int byte = byteAt(line + 4 + 2 * (addressBytes + i));
        if (byte < 0)
            return false;
        sum += unsigned(byte);
        record.data[i] = std::uint8_t(byte);
    }
    const int checksum = byteAt(line + 4 + 2 * (count - 1));
    return checksum >= 0 && ((sum + unsigned(checksum)) & 0xFF) == 0xFF;
}

bool IsSRecordLine(const char* line, std::size_t length)
{
    SRecord record;
    return ParseSRecordLine(line, length, record);
}

void SaveSRecordText(ConstImage buffer, int nMemSize, const std::function<void(std::string_view)>& write)
{
    const int size = std::clamp(nMemSize, 0, kImageSize);
    // The shortest address that holds the last offset.
    const bool wide = size > 0x10000;
    const int dataType = wide ? 2 : 1;
    const int endType = wide ? 8 : 9;
    std::string text;
    // The size is checked after each data record, so the text passes the piece size by less than
    // one record, which the spare 256 bytes cover.
    text.reserve(kPieceBytes + 256);
    putRecord(text, 0, 0, reinterpret_cast<const std::uint8_t*>(kHeaderText), int(sizeof kHeaderText - 1));
    int records = 0;
    for (int offset = 0; offset < size; offset += kRecordBytes) {
        putRecord(text, dataType, std::uint32_t(offset), buffer.data() + offset, std::min(kRecordBytes, size - offset));
        ++records;
        if (text.size() >= kPieceBytes) {
            // The callback's view is good only during the call, as the buffer is then reused.
            write(text);
            text.clear();
        }
    }
    // The count record holds the number of data records in its address.
    putRecord(text, records > 0xFFFF ? 6 : 5, std::uint32_t(records), nullptr, 0);
    putRecord(text, endType, 0, nullptr, 0);
    // Even an empty image reaches this call, with its header, a count of 0 and the end record.
    write(text);
}

std::string SaveSRecordText(ConstImage buffer, int nMemSize)
{
    std::string text;
    SaveSRecordText(buffer, nMemSize, [&](std::string_view piece) { text.append(piece); });
    return text;
}

} // namespace ihex
