#include "hexwriter.h"

#include <QIODevice>

#include <cstring>

const char* const kSegmentRecords[16] = {
    ":020000020000FC", ":020000021000EC", ":020000022000DC", ":020000023000CC",
    ":020000024000BC", ":020000025000AC", ":0200000260009C", ":0200000270008C",
    ":0200000280007C", ":0200000290006C", ":02000002A0005C", ":02000002B0004C",
    ":02000002C0003C", ":02000002D0002C", ":02000002E0001C", ":02000002F0000C",
};

namespace {

constexpr int kRecordBytes = 32;
constexpr char kDigits[] = "0123456789ABCDEF";
constexpr char kEndRecord[] = ":00000001FF\r\n";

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
    *p++ = kDigits[(value >> 4) & 0xF];
    *p++ = kDigits[value & 0xF];
    return p;
}

void writeDataRecord(QIODevice& file, int count, int address, const std::uint8_t* bytes)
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
    p = putByte(p, (0x100 - (sum & 0xFF)) & 0xFF);
    *p++ = '\r';
    *p++ = '\n';
    file.write(line, p - line);
}

} // namespace

void PutHexByte(QIODevice& file, std::uint8_t value, int offset, bool end, bool segment)
{
    WriterState& s = s_writer;
    if (segment) {
        const char* record = kSegmentRecords[(offset & 0xF0000) >> 16];
        file.write(record, qint64(std::strlen(record)));
        file.write("\r\n", 2);
        return;
    }

    if (!s.started) {
        s.started = true;
        s.startOffset = offset;
        s.lastOffset = offset - 1;
        s.pending = 0;
    }
    if (offset != s.lastOffset + 1 || s.pending == kRecordBytes || (end && s.pending > 0)) {
        writeDataRecord(file, s.pending, s.startOffset & 0xFFFF, s.bytes);
        s.startOffset = offset;
        s.pending = 0;
    }
    if (end) {
        file.write(kEndRecord, sizeof kEndRecord - 1);
        s.started = false;
    }
    s.lastOffset = offset;
    s.bytes[s.pending] = value;
    ++s.pending;
}
