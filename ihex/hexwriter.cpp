// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexwriter.h"

#include <algorithm>
#include <array>
#include <cstring>

// Writes memory as Intel HEX text, gathering data bytes into records of up to 32. putHexByte
// decides when a record goes out; putHexRun gives the same text faster by copying the bytes that
// merely join the pending record. PutHexByte and SaveHexText share one WriterState, so two saves
// must not be interleaved. A save has to finish with the end call, which flushes the last record
// and lets the next save start afresh.
const char* const kSegmentRecords[16] = {
    ":020000020000FC", ":020000021000EC", ":020000022000DC", ":020000023000CC",
    ":020000024000BC", ":020000025000AC", ":0200000260009C", ":0200000270008C",
    ":0200000280007C", ":0200000290006C", ":02000002A0005C", ":02000002B0004C",
    ":02000002C0003C", ":02000002D0002C", ":02000002E0001C", ":02000002F0000C",
};

namespace {

constexpr int kRecordBytes = 32;
constexpr char kEndRecord[] = ":00000001FF\r\n";

// Two upper-case digits for every byte value.
constexpr std::array<char, 512> makeDigitPairs()
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (int value = 0; value < 256; ++value) {
        pairs[std::size_t(2 * value)] = digits[value >> 4];
        pairs[std::size_t(2 * value + 1)] = digits[value & 0xF];
    }
    return pairs;
}

constexpr auto kDigitPairs = makeDigitPairs();

// startOffset belongs to the first pending byte and lastOffset to the byte taken last; pending
// counts the filled places in bytes and never exceeds kRecordBytes.
struct WriterState {
    bool started = false;
    int startOffset = 0;
    int lastOffset = 0;
    int pending = 0;
    std::uint8_t bytes[kRecordBytes] = {};
};

WriterState s_writer;

char* putByte(char* p, unsigned value)
{
    // The mask lets callers pass a whole address or sum; only the low byte is written.
    std::memcpy(p, &kDigitPairs[2 * (value & 0xFF)], 2);
    return p + 2;
}

void writeDataRecord(std::string& file, int count, int address, const std::uint8_t* bytes)
{
    // ":" count address "00" data checksum CR LF
    char line[1 + 2 + 4 + 2 + 2 * kRecordBytes + 2 + 2];
    char* p = line;
    *p++ = ':';
    p = putByte(p, unsigned(count));
    p = putByte(p, unsigned(address >> 8));
    p = putByte(p, unsigned(address));
    *p++ = '0';
    *p++ = '0';
    unsigned sum = unsigned(count) + unsigned((address >> 8) & 0xFF) + unsigned(address & 0xFF);
    for (int i = 0; i < count; ++i) {
        p = putByte(p, bytes[i]);
        sum += bytes[i];
    }
    // The checksum brings the record's sum to 0 modulo 256: a sum of 0x14 gives 0xEC. The outer
    // mask turns the 0x100 of a zero low byte into 0.
    p = putByte(p, (0x100 - (sum & 0xFF)) & 0xFF);
    *p++ = '\r';
    *p++ = '\n';
    file.append(line, std::size_t(p - line));
}

void putHexByte(WriterState& s, std::string& file, std::uint8_t value, int offset, bool end, bool segment)
{
    if (segment) {
        // Offset 0x2ABCD picks entry 2, whose value 0x2000 times 16 is 0x20000. The state is left
        // untouched, so the next data byte can still join the pending record.
        file += kSegmentRecords[(offset & 0xF0000) >> 16];
        file += "\r\n";
        return;
    }

    if (!s.started) {
        s.started = true;
        s.startOffset = offset;
        // Makes the first byte look consecutive, or the test below would write an empty record.
        s.lastOffset = offset - 1;
        s.pending = 0;
    }
    // Tested before the byte is stored, so a full record waits for the next call and bytes always
    // has a free place.
    if (offset != s.lastOffset + 1 || s.pending == kRecordBytes || (end && s.pending > 0)) {
        writeDataRecord(file, s.pending, s.startOffset & 0xFFFF, s.bytes);
        s.startOffset = offset;
        s.pending = 0;
    }
    if (end) {
        file += kEndRecord;
        s.started = false;
    }
    s.lastOffset = offset;
    // After an end this stores a byte too, but the next data byte finds started false and resets
    // pending.
    s.bytes[s.pending] = value;
    ++s.pending;
}

// The same as handing over count data bytes at consecutive offsets one by
// one; bytes that only join the pending record are taken in one step.
void putHexRun(WriterState& s, std::string& file, const std::uint8_t* bytes, int offset, int count)
{
    while (count > 0) {
        if (!s.started || offset != s.lastOffset + 1 || s.pending == kRecordBytes) {
            putHexByte(s, file, *bytes, offset, false, false);
            ++bytes;
            ++offset;
            --count;
            continue;
        }
        // At least one place is free here, so n is at least 1 and the loop moves on.
        const int n = std::min(count, kRecordBytes - s.pending);
        std::memcpy(s.bytes + s.pending, bytes, std::size_t(n));
        s.pending += n;
        s.lastOffset = offset + n - 1;
        bytes += n;
        offset += n;
        count -= n;
    }
}

} // namespace

void PutHexByte(std::string& file, std::uint8_t value, int offset, bool end, bool segment)
{
    putHexByte(s_writer, file, value, offset, end, segment);
}

namespace ihex {

// write gets a view of out, which is cleared for the next piece, so it must use or copy the text
// before returning.
void SaveHexText(ConstImage buffer, int nMemSize, const std::function<void(std::string_view)>& write)
{
    constexpr int kAddressMask = 0x7FFFF;
    constexpr int kBlockSize = 0x10000;
    constexpr int kPieceBytes = 0x4000; // about 38 KiB of text

    std::string out;
    out.reserve(std::size_t(kPieceBytes / kRecordBytes + 1) * (1 + 2 + 4 + 2 + 2 * kRecordBytes + 2 + 2) + 64);
    WriterState& s = s_writer;
    // Keeps size within 1..0x80000, the length of the buffer, so no index runs past it.
    const int size = ((nMemSize - 1) & kAddressMask) + 1;
    for (int block = 0; block < size; block += kBlockSize) {
        // The block's first byte is still pending when its segment record
        // is written, so that record comes first in the file.
        putHexRun(s, out, &buffer[std::size_t(block)], block, 1);
        if (nMemSize > kBlockSize)
            putHexByte(s, out, 0, block, false, true);
        const int blockEnd = std::min(size, block + kBlockSize);
        // A piece may end in the middle of a record; the bytes left over stay pending and come out
        // with a later piece.
        for (int p = block + 1; p < blockEnd; p += kPieceBytes) {
            putHexRun(s, out, &buffer[std::size_t(p)], p, std::min(kPieceBytes, blockEnd - p));
            write(out);
            out.clear();
        }
    }
    putHexByte(s, out, 0, 0, true, false);
    write(out);
}

std::string SaveHexText(ConstImage buffer, int nMemSize)
{
    std::string text;
    SaveHexText(buffer, nMemSize, [&text](std::string_view piece) { text += piece; });
    return text;
}

} // namespace ihex
