#include "imagefiles.h"

#include "hexparser.h"
#include "hexwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <vector>

namespace ihex {

namespace {

constexpr int kLineBuffer = 1000; // 999 characters and the terminating NUL
constexpr int kTypeData = 0;
constexpr int kTypeEnd = 1;
constexpr int kAddressMask = 0x7FFFF;
constexpr int kBlockSize = 0x10000;

bool namesNoFile(const QString& path)
{
    return QFileInfo(path).fileName().isEmpty();
}

// Replaces the target only when every byte reached the temporary file; the
// flush is checked here because a failure on the last buffered write would
// otherwise go unnoticed.
FileStatus commit(QSaveFile& file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return FileStatus::WriteFailed;
    }
    return file.commit() ? FileStatus::Ok : FileStatus::WriteFailed;
}

} // namespace

bool IsHexFileName(const QString& name)
{
    return name.right(4).toUpper() == QLatin1String(".HEX");
}

LoadResult LoadHexStream(QIODevice& in, Image buffer)
{
    LoadResult result;
    g_nSegmentBase = 0;
    char line[kLineBuffer];
    std::uint8_t data[256];
    int lineNumber = 1;
    for (;;) {
        // Stops at the end of the file (0) and at a read error (-1).
        if (in.readLine(line, kLineBuffer) <= 0)
            break;
        std::size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';

        int address = 0;
        int count = 0;
        int type = 0;
        if (ParseHexLine(line, data, address, count, type)) {
            if (type == kTypeData) {
                // Bit 16 of the running address merges into the base.
                for (int i = 0; i < count; ++i)
                    buffer[(((address + i) & kAddressMask) | g_nSegmentBase) & kAddressMask] = data[i];
                result.nLoaded += count;
            } else if (type == kTypeEnd) {
                result.status = FileStatus::Ok;
                return result;
            }
        } else if (result.nBadLine == 0) {
            result.nBadLine = lineNumber;
        }
        ++lineNumber;
    }
    result.status = FileStatus::NoEndRecord;
    return result;
}

LoadResult LoadHexImage(const QString& path, Image buffer)
{
    g_nSegmentBase = 0;
    if (namesNoFile(path))
        return {FileStatus::MissingName, 0, 0};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileStatus::OpenFailed, 0, 0};
    return LoadHexStream(file, buffer);
}

LoadResult LoadRawStream(QIODevice& in, Image buffer)
{
    // Read until the end rather than trusting the reported length, which is 0
    // for some special files; nothing reaches the buffer unless all went well.
    std::vector<std::uint8_t> staging(kImageSize);
    qint64 total = 0;
    while (total < kImageSize) {
        const qint64 got = in.read(reinterpret_cast<char*>(staging.data()) + total, kImageSize - total);
        if (got < 0)
            return {FileStatus::ReadFailed, 0, 0};
        if (got == 0)
            break;
        total += got;
    }
    std::memcpy(buffer.data(), staging.data(), std::size_t(total));
    return {FileStatus::Ok, int(total), 0};
}

LoadResult LoadRawImage(const QString& path, Image buffer)
{
    if (namesNoFile(path))
        return {FileStatus::MissingName, 0, 0};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileStatus::OpenFailed, 0, 0};
    return LoadRawStream(file, buffer);
}

void SaveHexStream(QIODevice& out, ConstImage buffer, int nMemSize)
{
    const int last = (nMemSize - 1) & kAddressMask;
    for (int p = 0; p <= last; ++p) {
        PutHexByte(out, buffer[p], p, false, false);
        if (nMemSize > kBlockSize && (p & 0xFFFF) == 0)
            PutHexByte(out, 0, p, false, true);
    }
    PutHexByte(out, 0, 0, true, false);
}

FileStatus SaveHexImage(const QString& path, ConstImage buffer, int nMemSize)
{
    if (namesNoFile(path))
        return FileStatus::MissingName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileStatus::OpenFailed;
    // Always run to the end record, so the writer is left ready for the next
    // save even when a write failed on the way.
    SaveHexStream(file, buffer, nMemSize);
    return commit(file);
}

FileStatus SaveRawImage(const QString& path, ConstImage buffer, int nMemSize)
{
    if (namesNoFile(path))
        return FileStatus::MissingName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileStatus::OpenFailed;
    const qint64 size = qBound(0, nMemSize, kImageSize);
    if (file.write(reinterpret_cast<const char*>(buffer.data()), size) != size) {
        file.cancelWriting();
        return FileStatus::WriteFailed;
    }
    return commit(file);
}

} // namespace ihex
