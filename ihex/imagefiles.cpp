// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagefiles.h"

#include "hexparser.h"
#include "hexwriter.h"
#include "srecord.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ihex {

namespace {

constexpr std::size_t kLineBuffer = 1000; // 999 characters and the terminating NUL
constexpr int kTypeData = 0;
constexpr int kTypeEnd = 1;
constexpr int kTypeLastKnown = 5; // start linear address
// How far the search for a file's first non-blank line goes.
constexpr qsizetype kBlankScan = 0x10000;

// What a blank line may hold besides its line end.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The bytes of a file: what was read ahead to choose its format, then the
// rest of the file.
class ByteSource
{
public:
    explicit ByteSource(QIODevice& in)
        : m_in(&in)
    {
    }

    // Up to max bytes; 0 at the end, -1 when the read failed.
    qint64 Read(char* data, qint64 max)
    {
        if (m_pos < m_head.size()) {
            const qint64 n = std::min<qint64>(max, m_head.size() - m_pos);
            std::memcpy(data, m_head.constData() + m_pos, std::size_t(n));
            m_pos += n;
            return n;
        }
        return m_in->read(data, max);
    }

    // Reads ahead at least the first non-blank line, as PieceReader will cut
    // it; reading goes on from the start afterwards. False when the read
    // failed.
    bool ReadHead()
    {
        constexpr qsizetype kChunk = 4096;
        for (;;) {
            const qsizetype first = firstNonBlank(m_head);
            if (first < 0 ? m_head.size() >= kBlankScan
                          : (m_head.size() > first + qsizetype(kLineBuffer)
                             || m_head.indexOf('\n', first) >= 0))
                return true;
            const qsizetype had = m_head.size();
            m_head.resize(had + kChunk);
            const qint64 got = m_in->read(m_head.data() + had, kChunk);
            m_head.resize(had + std::max<qint64>(got, 0));
            if (got < 0)
                return false;
            if (got == 0)
                return true;
        }
    }

    const QByteArray& Head() const { return m_head; }

private:
    static qsizetype firstNonBlank(const QByteArray& bytes)
    {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\n' && !isBlank(bytes[i]))
                return i;
        }
        return -1;
    }

    QIODevice* m_in;
    QByteArray m_head;
    qsizetype m_pos = 0;
};

// Splits the file into the pieces a line reader with a buffer of
// kLineBuffer characters gives: up to and including a line feed, at most
// kLineBuffer - 1 characters. CR LF counts as one line end, as a text-mode
// read sees it, so a line of 998 characters fits also with CR LF. A read
// error ends the file and is remembered.
class PieceReader
{
public:
    explicit PieceReader(ByteSource& in)
        : m_in(in)
        , m_buffer(kChunk + kLineBuffer)
    {
    }

    // The next piece into line without its line end, NUL-terminated, and its
    // length; false at the end.
    bool Next(char (&line)[kLineBuffer], std::size_t& length)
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
            length = kPiece - 1;
            m_begin += kPiece + 1;
        } else {
            length = lineFeed ? std::size_t(static_cast<const char*>(lineFeed) - start) + 1 : available;
            m_begin += length;
        }
        std::memcpy(line, start, length);
        line[length] = '\0';
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (length > 0 && line[length - 1] == '\r')
            line[--length] = '\0';
        return true;
    }

    bool Failed() const { return m_failed; }

private:
    static constexpr std::size_t kChunk = 0x10000;

    void fill()
    {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        while (!m_done && m_end < kLineBuffer) {
            const qint64 got = m_in.Read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
            if (got <= 0) {
                m_done = true;
                m_failed = got < 0;
            } else {
                m_end += std::size_t(got);
            }
        }
    }

    ByteSource& m_in;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_done = false;
    bool m_failed = false;
};

// The offsets a load stored. Records mostly follow each other, so they grow
// one range; only ranges apart from each other go into a map of the buffer,
// a bit for each offset.
class Coverage
{
public:
    void Add(int begin, int end)
    {
        if (m_bOpen && begin <= m_end && end >= m_begin) {
            m_begin = std::min(m_begin, begin);
            m_end = std::max(m_end, end);
            return;
        }
        flush();
        m_begin = begin;
        m_end = end;
        m_bOpen = true;
    }

    std::vector<ImageRange> Ranges()
    {
        if (m_map.empty())
            return m_bOpen && m_begin < m_end ? std::vector<ImageRange>{{m_begin, m_end}} : std::vector<ImageRange>{};
        flush();
        std::vector<ImageRange> ranges;
        int i = m_low;
        while (i < m_high) {
            if (!marked(i)) {
                // Whole bytes of the map at once where nothing was stored.
                i = (i & 7) == 0 && m_map[std::size_t(i >> 3)] == 0 ? i + 8 : i + 1;
                continue;
            }
            const int begin = i;
            while (i < m_high && marked(i))
                ++i;
            ranges.push_back({begin, i});
        }
        return ranges;
    }

private:
    bool marked(int offset) const { return (m_map[std::size_t(offset >> 3)] >> (offset & 7)) & 1; }

    void flush()
    {
        if (!m_bOpen || m_begin == m_end)
            return;
        if (m_map.empty())
            m_map.assign(std::size_t(kImageSize / 8), 0);
        int i = m_begin;
        for (; i < m_end && (i & 7) != 0; ++i)
            m_map[std::size_t(i >> 3)] |= std::uint8_t(1u << (i & 7));
        const int whole = (m_end - i) >> 3;
        std::memset(m_map.data() + (i >> 3), 0xFF, std::size_t(whole));
        for (i += whole * 8; i < m_end; ++i)
            m_map[std::size_t(i >> 3)] |= std::uint8_t(1u << (i & 7));
        m_low = std::min(m_low, m_begin);
        m_high = std::max(m_high, m_end);
        m_bOpen = false;
    }

    bool m_bOpen = false;
    int m_begin = 0;
    int m_end = 0;
    std::vector<std::uint8_t> m_map;
    int m_low = kImageSize;
    int m_high = 0;
};

// A whole image's room for a load to store into before it is known to
// succeed; only what the load covers is ever written or read, so it is left
// as the system hands it over (untouched pages cost nothing).
using Scratch = std::unique_ptr<std::uint8_t[]>;

Scratch makeScratch(int size = kImageSize)
{
    return std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(size));
}

bool namesNoFile(const QString& path)
{
    return QFileInfo(path).fileName().isEmpty();
}

int clampLimit(int limit)
{
    return std::clamp(limit, 0, kImageSize);
}

ImageFormat formatByName(const QString& path)
{
    if (IsHexFileName(path))
        return ImageFormat::Hex;
    return IsSRecordFileName(path) ? ImageFormat::SRecord : ImageFormat::Raw;
}

LoadResult failure(FileStatus status, ImageFormat format, int badLine = 0)
{
    LoadResult result;
    result.status = status;
    result.format = format;
    result.nBadLine = badLine;
    return result;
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

// Records into scratch; result.covered tells what to copy from it.
LoadResult stageHexRecords(const HexRecordSource& next, std::uint8_t* scratch, int limit)
{
    LoadResult result;
    result.format = ImageFormat::Hex;
    g_nSegmentBase = 0;
    Coverage coverage;
    HexRecord record;
    int lineNumber = 1;
    while (next(record)) {
        if (!record.bAccepted || record.type > kTypeLastKnown)
            return failure(FileStatus::BadLine, ImageFormat::Hex, lineNumber);
        if (record.type == kTypeData) {
            const std::int64_t offset = g_nSegmentBase + record.address;
            if (offset + record.count > limit)
                return failure(FileStatus::BadLine, ImageFormat::Hex, lineNumber);
            std::memcpy(scratch + offset, record.data, std::size_t(record.count));
            coverage.Add(int(offset), int(offset) + record.count);
            addSaturating(result.nLoaded, record.count);
        } else if (record.type == kTypeEnd) {
            result.covered = coverage.Ranges();
            return result;
        }
        addSaturating(lineNumber, 1);
    }
    result.status = FileStatus::NoEndRecord;
    result.covered = coverage.Ranges();
    return result;
}

void commit(const std::uint8_t* scratch, const LoadResult& result, Image buffer)
{
    for (const ImageRange& range : result.covered)
        std::memcpy(buffer.data() + range.begin, scratch + range.begin, std::size_t(range.end - range.begin));
}

LoadResult loadHex(ByteSource& in, Image buffer, int limit)
{
    PieceReader reader(in);
    char line[kLineBuffer];
    std::uint8_t data[256];
    const Scratch scratch = makeScratch();
    LoadResult result = stageHexRecords(
        [&](HexRecord& record) {
            std::size_t length = 0;
            if (!reader.Next(line, length))
                return false;
            record.bAccepted = ParseHexLine(line, length, data, record.address, record.count, record.type) != 0;
            record.data = data;
            return true;
        },
        scratch.get(), clampLimit(limit));
    if (reader.Failed())
        return failure(FileStatus::ReadFailed, ImageFormat::Hex);
    if (result.status == FileStatus::Ok || result.status == FileStatus::NoEndRecord)
        commit(scratch.get(), result, buffer);
    return result;
}

// S-records line by line into scratch: data records land at their
// address; a count record must count the data records before it; an end
// record ends the file, as the end of the file does (srec_cat writes none).
LoadResult loadSRecords(ByteSource& in, Image buffer, int limit)
{
    PieceReader reader(in);
    char line[kLineBuffer];
    const Scratch scratch = makeScratch();
    LoadResult result;
    result.format = ImageFormat::SRecord;
    Coverage coverage;
    SRecord record;
    std::uint32_t dataRecords = 0;
    int lineNumber = 0;
    std::size_t length = 0;
    while (reader.Next(line, length)) {
        addSaturating(lineNumber, 1);
        while (length > 0 && isBlank(line[length - 1]))
            --length;
        if (!ParseSRecordLine(line, length, record))
            return failure(FileStatus::BadLine, ImageFormat::SRecord, lineNumber);
        if (record.type >= 1 && record.type <= 3) {
            if (std::int64_t(record.address) + record.count > limit)
                return failure(FileStatus::BadLine, ImageFormat::SRecord, lineNumber);
            std::memcpy(scratch.get() + record.address, record.data, std::size_t(record.count));
            coverage.Add(int(record.address), int(record.address) + record.count);
            addSaturating(result.nLoaded, record.count);
            ++dataRecords;
        } else if (record.type == 5 || record.type == 6) {
            if (record.address != (dataRecords & (record.type == 5 ? 0xFFFFu : 0xFFFFFFu)))
                return failure(FileStatus::BadLine, ImageFormat::SRecord, lineNumber);
        } else if (record.type >= 7) {
            break;
        }
    }
    if (reader.Failed())
        return failure(FileStatus::ReadFailed, ImageFormat::SRecord);
    result.covered = coverage.Ranges();
    commit(scratch.get(), result, buffer);
    return result;
}

// The loader of a format chosen by content.
LoadResult loadRecords(ImageFormat format, ByteSource& in, Image buffer, int limit)
{
    return format == ImageFormat::SRecord ? loadSRecords(in, buffer, limit) : loadHex(in, buffer, limit);
}

// Reads up to readUpTo bytes (at least limit) and stores the first limit.
LoadResult loadRaw(ByteSource& in, Image buffer, int limit, qint64 readUpTo)
{
    limit = clampLimit(limit);
    const Scratch staging = makeScratch(limit);
    qint64 total = 0;
    while (total < limit) {
        const qint64 got = in.Read(reinterpret_cast<char*>(staging.get()) + total, limit - total);
        if (got < 0)
            return failure(FileStatus::ReadFailed, ImageFormat::Raw);
        if (got == 0)
            break;
        total += got;
    }
    const qint64 stored = total;
    if (total == limit) {
        char rest[4096];
        while (total < readUpTo) {
            const qint64 got = in.Read(rest, std::min<qint64>(sizeof rest, readUpTo - total));
            if (got < 0)
                return failure(FileStatus::ReadFailed, ImageFormat::Raw);
            if (got == 0)
                break;
            total += got;
        }
    }
    std::memcpy(buffer.data(), staging.get(), std::size_t(stored));
    LoadResult result;
    result.nLoaded = int(stored);
    result.bBeyondLimit = total > stored;
    result.nFileBytes = std::min<qint64>(total, kImageSize);
    if (stored > 0)
        result.covered = {{0, int(stored)}};
    return result;
}

// A named file's raw bytes: one byte past the limit tells whether there are
// more; the length is the file's own.
LoadResult loadRawFile(ByteSource& in, const QFile& file, Image buffer, int limit)
{
    LoadResult result = loadRaw(in, buffer, limit, qint64(clampLimit(limit)) + 1);
    if (result.status == FileStatus::Ok)
        result.nFileBytes = std::max(result.nFileBytes, file.size());
    return result;
}

bool isBlank(const char* line, std::size_t length)
{
    return std::all_of(line, line + length, [](char c) { return isBlank(c); });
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

SaveResult failed(FileStatus status, int error)
{
    return {status, error};
}

// The system's reason for a failure just seen, where it left one.
int lastError(int fallback)
{
    return errno != 0 ? errno : fallback;
}

#ifdef Q_OS_UNIX
// A reader that goes away makes a write to a FIFO raise SIGPIPE, which would
// end the program; blocked, the write fails with EPIPE instead, and a signal
// raised meanwhile is taken back before it is unblocked.
class PipeSignalBlock
{
public:
    PipeSignalBlock()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~PipeSignalBlock()
    {
        if (!m_bWasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
    bool m_bWasPending = false;
};

// 0, or the errno of the write that failed.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

// What the path is, after links: a FIFO or character device is opened for
// writing into fd (without waiting for a FIFO's reader: none, and it fails
// with ENXIO); a regular file or a new name is left to QSaveFile; anything
// else is refused.
SaveResult openSpecialTarget(const QString& path, int& fd)
{
    fd = -1;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? SaveResult{} : failed(FileStatus::OpenFailed, errno);
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISDIR(info.st_mode))
        return failed(FileStatus::OpenFailed, EISDIR);
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode))
        return failed(FileStatus::OpenFailed, EOPNOTSUPP);
    const int opened = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return failed(FileStatus::OpenFailed, errno);
    // Taken from the opened file: what was looked at may have been replaced.
    if (::fstat(opened, &info) != 0 || (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode))
        || ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(opened);
        return failed(FileStatus::OpenFailed, EAGAIN);
    }
    fd = opened;
    return {};
}
#endif

// The data to write, in pieces: the HEX text as SaveHexText makes it, or the
// raw bytes in one.
void forEachPiece(ConstImage buffer, int nMemSize, ImageFormat format,
                  const std::function<void(std::string_view)>& write)
{
    if (format == ImageFormat::Hex)
        SaveHexText(buffer, nMemSize, write);
    else if (format == ImageFormat::SRecord)
        SaveSRecordText(buffer, nMemSize, write);
    else
        write(std::string_view(reinterpret_cast<const char*>(buffer.data()), std::size_t(qBound(0, nMemSize, kImageSize))));
}

// Replaces the target only when every byte reached the temporary file; the
// flush is checked here because a failure on the last buffered write would
// otherwise go unnoticed.
SaveResult writeThroughTemporary(const QString& path, ConstImage buffer, int nMemSize, ImageFormat format)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(openFailure(path), lastError(EACCES));
    int error = 0;
    forEachPiece(buffer, nMemSize, format, [&](std::string_view piece) {
        errno = 0;
        if (error == 0 && file.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
            error = lastError(EIO);
    });
    errno = 0;
    if (error == 0 && (!file.flush() || file.error() != QFileDevice::NoError))
        error = lastError(EIO);
    if (error != 0) {
        file.cancelWriting();
        return failed(FileStatus::WriteFailed, error);
    }
    errno = 0;
    if (!file.commit())
        return failed(FileStatus::WriteFailed, lastError(EIO));
    return {};
}
} // namespace

bool IsHexFileName(const QString& name)
{
    return name.right(4).toUpper() == QLatin1String(".HEX");
}

bool IsSRecordFileName(const QString& name)
{
    static const char* const kSuffixes[] = {".srec", ".s19", ".s28", ".s37", ".mot"};
    return std::any_of(std::begin(kSuffixes), std::end(kSuffixes),
                       [&](const char* suffix) { return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); });
}

void ImageText(ConstImage buffer, int nMemSize, ImageFormat format,
               const std::function<void(std::string_view)>& write)
{
    forEachPiece(buffer, nMemSize, format, write);
}

ImageFormat SaveFormatForName(const QString& name)
{
    return formatByName(name);
}

FormatChoice ChooseImageFormat(const QString& name, const QByteArray& head)
{
    QByteArray text = head;
    QBuffer device(&text);
    device.open(QIODevice::ReadOnly);
    ByteSource source(device);
    PieceReader reader(source);
    char line[kLineBuffer];
    std::uint8_t data[256];
    int lineNumber = 0;
    std::size_t length = 0;
    while (reader.Next(line, length)) {
        ++lineNumber;
        if (isBlank(line, length))
            continue;
        int address = 0;
        int count = 0;
        int type = 0;
        const std::int64_t base = g_nSegmentBase;
        const bool record = ParseHexLine(line, length, data, address, count, type) != 0;
        g_nSegmentBase = base;
        if (record)
            return {ImageFormat::Hex, 0};
        while (length > 0 && isBlank(line[length - 1]))
            --length;
        if (IsSRecordLine(line, length))
            return {ImageFormat::SRecord, 0};
        const ImageFormat named = formatByName(name);
        return named != ImageFormat::Raw ? FormatChoice{named, lineNumber} : FormatChoice{ImageFormat::Raw, 0};
    }
    return {formatByName(name), 0};
}

LoadResult LoadImageFile(const QString& path, Image buffer, int limit, std::optional<ImageFormat> format)
{
    if (namesNoFile(path))
        return failure(FileStatus::MissingName, formatByName(path));
    QFile file;
    if (!openRegularFile(file, path))
        return failure(FileStatus::OpenFailed, formatByName(path));
    ByteSource source(file);
    if (!source.ReadHead())
        return failure(FileStatus::ReadFailed, formatByName(path));
    const FormatChoice choice = format ? FormatChoice{*format, 0} : ChooseImageFormat(path, source.Head());
    if (choice.format == ImageFormat::Raw)
        return loadRawFile(source, file, buffer, limit);
    if (choice.nBadLine != 0)
        return failure(FileStatus::BadLine, choice.format, choice.nBadLine);
    return loadRecords(choice.format, source, buffer, limit);
}

LoadResult LoadImageStream(QIODevice& in, Image buffer, int limit, std::optional<ImageFormat> forced)
{
    ByteSource source(in);
    if (!source.ReadHead())
        return failure(FileStatus::ReadFailed, ImageFormat::Raw);
    if (const ImageFormat format = forced ? *forced : ChooseImageFormat(QString(), source.Head()).format;
        format != ImageFormat::Raw)
        return loadRecords(format, source, buffer, limit);
    return loadRaw(source, buffer, limit, std::max<qint64>(kImageSize, qint64(clampLimit(limit)) + 1));
}

LoadResult LoadHexRecords(const HexRecordSource& next, Image buffer, int limit)
{
    const Scratch scratch = makeScratch();
    const LoadResult result = stageHexRecords(next, scratch.get(), clampLimit(limit));
    if (result.status == FileStatus::Ok || result.status == FileStatus::NoEndRecord)
        commit(scratch.get(), result, buffer);
    return result;
}

LoadResult LoadHexStream(QIODevice& in, Image buffer, int limit)
{
    ByteSource source(in);
    return loadHex(source, buffer, limit);
}

LoadResult LoadHexImage(const QString& path, Image buffer, int limit)
{
    g_nSegmentBase = 0;
    if (namesNoFile(path))
        return failure(FileStatus::MissingName, ImageFormat::Hex);
    QFile file;
    if (!openRegularFile(file, path))
        return failure(FileStatus::OpenFailed, ImageFormat::Hex);
    ByteSource source(file);
    return loadHex(source, buffer, limit);
}

LoadResult LoadRawStream(QIODevice& in, Image buffer, int limit)
{
    ByteSource source(in);
    return loadRaw(source, buffer, limit, std::max<qint64>(kImageSize, qint64(clampLimit(limit)) + 1));
}

LoadResult LoadRawImage(const QString& path, Image buffer, int limit)
{
    if (namesNoFile(path))
        return failure(FileStatus::MissingName, ImageFormat::Raw);
    QFile file;
    if (!openRegularFile(file, path))
        return failure(FileStatus::OpenFailed, ImageFormat::Raw);
    ByteSource source(file);
    return loadRawFile(source, file, buffer, limit);
}

ImageOutput::~ImageOutput()
{
    Close();
}

void ImageOutput::Close()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}

SaveResult ImageOutput::Open(const QString& path)
{
    Close();
    m_path = path;
    if (namesNoFile(path))
        return failed(FileStatus::MissingName, 0);
#ifdef Q_OS_UNIX
    if (const SaveResult special = openSpecialTarget(path, m_fd); special.status != FileStatus::Ok || m_fd >= 0)
        return special;
#endif
    // A temporary file made and dropped shows that the replacement can be
    // made; a name too long for its folder is found above.
    QSaveFile probe(path);
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly))
        return failed(openFailure(path), lastError(EACCES));
    probe.cancelWriting();
    return {};
}

SaveResult ImageOutput::Write(ConstImage buffer, int nMemSize, ImageFormat format)
{
    if (namesNoFile(m_path))
        return failed(FileStatus::MissingName, 0);
#ifdef Q_OS_UNIX
    // The target may have become a FIFO or a device since Open.
    if (m_fd < 0) {
        if (const SaveResult special = openSpecialTarget(m_path, m_fd); special.status != FileStatus::Ok)
            return special;
    }
    if (m_fd >= 0) {
        int error = 0;
        {
            PipeSignalBlock block;
            forEachPiece(buffer, nMemSize, format, [&](std::string_view piece) {
                if (error == 0)
                    error = writeAll(m_fd, piece.data(), piece.size());
            });
        }
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (error == 0 && closed != 0)
            error = errno;
        return error != 0 ? failed(FileStatus::WriteFailed, error) : SaveResult{};
    }
#endif
    return writeThroughTemporary(m_path, buffer, nMemSize, format);
}

SaveResult SaveImageFile(const QString& path, ConstImage buffer, int nMemSize, ImageFormat format)
{
    ImageOutput output;
    const SaveResult opened = output.Open(path);
    return opened.status != FileStatus::Ok ? opened : output.Write(buffer, nMemSize, format);
}

FileStatus SaveHexImage(const QString& path, ConstImage buffer, int nMemSize)
{
    return SaveImageFile(path, buffer, nMemSize, ImageFormat::Hex).status;
}

FileStatus SaveRawImage(const QString& path, ConstImage buffer, int nMemSize)
{
    return SaveImageFile(path, buffer, nMemSize, ImageFormat::Raw).status;
}

} // namespace ihex
