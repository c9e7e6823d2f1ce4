// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagefiles.h"

#include "hexparser.h"
#include "hexwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ihex {

namespace {

constexpr std::size_t kLineBuffer = 1000; // 999 characters and the terminating NUL
constexpr int kTypeData = 0;
constexpr int kTypeEnd = 1;
constexpr int kAddressMask = 0x7FFFF;

// Splits the file into the pieces a line reader with a buffer of
// kLineBuffer characters gives: up to and including a line feed, at most
// kLineBuffer - 1 characters. CR LF counts as one line end, as a text-mode
// read sees it, so a line of 998 characters fits also with CR LF. A read
// error ends the file.
class PieceReader
{
public:
    explicit PieceReader(QIODevice& in)
        : m_in(in)
        , m_buffer(kChunk + kLineBuffer)
    {
    }

    // The next piece into line, NUL-terminated; false at the end.
    bool Next(char (&line)[kLineBuffer])
    {
        constexpr std::size_t kPiece = kLineBuffer - 1;
        if (m_end - m_begin < kLineBuffer)
            fill();
        const std::size_t available = std::min(m_end - m_begin, kPiece);
        if (available == 0)
            return false;
        const char* start = m_buffer.data() + m_begin;
        const void* lineFeed = std::memchr(start, '\n', available);
        if (!lineFeed && m_end - m_begin > kPiece && start[kPiece - 1] == '\r' && start[kPiece] == '\n') {
            std::memcpy(line, start, kPiece - 1);
            line[kPiece - 1] = '\n';
            line[kPiece] = '\0';
            m_begin += kPiece + 1;
            return true;
        }
        const std::size_t length = lineFeed ? std::size_t(static_cast<const char*>(lineFeed) - start) + 1 : available;
        std::memcpy(line, start, length);
        line[length] = '\0';
        m_begin += length;
        return true;
    }

private:
    static constexpr std::size_t kChunk = 0x10000;

    void fill()
    {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        while (!m_done && m_end < kLineBuffer) {
            const qint64 got = m_in.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
            if (got <= 0)
                m_done = true;
            else
                m_end += std::size_t(got);
        }
    }

    QIODevice& m_in;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_done = false;
};

bool namesNoFile(const QString& path)
{
    return QFileInfo(path).fileName().isEmpty();
}

// Loads read regular files only: opening a FIFO waits for a writer that may
// never come, and a device such as /dev/zero never ends. The type is taken
// from the opened file itself, so nothing can be swapped in between.
bool openRegularFile(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

// Counts that a file of any length cannot overflow: they stop at INT_MAX.
void addSaturating(int& total, int count)
{
    total = count > std::numeric_limits<int>::max() - total ? std::numeric_limits<int>::max() : total + count;
}

// A save that cannot start. A writable file in a folder where no replacement
// can be made beside it could only be written in place, truncating it first,
// and a failure on the way would lose it; it is kept as it was and the save
// counts as failed writing. Otherwise the file cannot be created or written.
FileStatus openFailure(const QString& path)
{
    const QFileInfo target(path);
    return target.isFile() && target.isWritable() ? FileStatus::WriteFailed : FileStatus::OpenFailed;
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

LoadResult LoadHexRecords(const HexRecordSource& next, Image buffer)
{
    LoadResult result;
    g_nSegmentBase = 0;
    HexRecord record;
    int lineNumber = 1;
    while (next(record)) {
        if (record.bAccepted) {
            if (record.type == kTypeData) {
                const int address = record.address;
                const int count = record.count;
                if (address + count <= 0x10000 && (g_nSegmentBase & ~0x70000) == 0) {
                    // Inside one block: OR with the base is addition.
                    std::memcpy(&buffer[std::size_t(address | g_nSegmentBase)], record.data, std::size_t(count));
                } else {
                    // Bit 16 of the running address merges into the base.
                    for (int i = 0; i < count; ++i)
                        buffer[std::size_t((((address + i) & kAddressMask) | g_nSegmentBase) & kAddressMask)] =
                            record.data[i];
                }
                addSaturating(result.nLoaded, count);
            } else if (record.type == kTypeEnd) {
                result.status = FileStatus::Ok;
                return result;
            }
        } else if (result.nBadLine == 0) {
            result.nBadLine = lineNumber;
        }
        addSaturating(lineNumber, 1);
    }
    result.status = FileStatus::NoEndRecord;
    return result;
}

LoadResult LoadHexStream(QIODevice& in, Image buffer)
{
    PieceReader reader(in);
    char line[kLineBuffer];
    std::uint8_t data[256];
    return LoadHexRecords(
        [&](HexRecord& record) {
            if (!reader.Next(line))
                return false;
            std::size_t length = std::strlen(line);
            if (length > 0 && line[length - 1] == '\n')
                line[--length] = '\0';
            if (length > 0 && line[length - 1] == '\r')
                line[--length] = '\0';
            record.bAccepted = ParseHexLine(line, length, data, record.address, record.count, record.type) != 0;
            record.data = data;
            return true;
        },
        buffer);
}

LoadResult LoadHexImage(const QString& path, Image buffer)
{
    g_nSegmentBase = 0;
    if (namesNoFile(path))
        return {FileStatus::MissingName, 0, 0};
    QFile file;
    if (!openRegularFile(file, path))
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
    QFile file;
    if (!openRegularFile(file, path))
        return {FileStatus::OpenFailed, 0, 0};
    return LoadRawStream(file, buffer);
}

FileStatus SaveHexImage(const QString& path, ConstImage buffer, int nMemSize)
{
    if (namesNoFile(path))
        return FileStatus::MissingName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return openFailure(path);
    bool written = true;
    SaveHexText(buffer, nMemSize, [&](std::string_view piece) {
        written = written && file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
    });
    if (!written) {
        file.cancelWriting();
        return FileStatus::WriteFailed;
    }
    return commit(file);
}

FileStatus SaveRawImage(const QString& path, ConstImage buffer, int nMemSize)
{
    if (namesNoFile(path))
        return FileStatus::MissingName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return openFailure(path);
    const qint64 size = qBound(0, nMemSize, kImageSize);
    if (file.write(reinterpret_cast<const char*>(buffer.data()), size) != size) {
        file.cancelWriting();
        return FileStatus::WriteFailed;
    }
    return commit(file);
}

} // namespace ihex
