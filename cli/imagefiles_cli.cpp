// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagefiles_cli.h"

#include "console.h"

#include "memory/memorytype.h"
#include "memory/workingstate.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Moves memory images between a buffer and files or the standard streams, turning the ihex status
// values into console messages and exit codes. Loading picks the source, lets a forced format
// override detection and reports the outcome in one switch for both sources. Saving takes two
// steps that share the saver's state: Check settles the name and format and opens a named file,
// then Save writes through that same output, so Check has to run first.
const QString kStandardInput = QStringLiteral("standard input");

bool isStandardStream(const QString& file)
{
    return file == QLatin1String(kStandardStreamName);
}

// The system's words for an errno value, as strerror gives them.
QString reason(int error)
{
    // Zero means that no cause was recorded; EIO takes its place so that a failure is not
    // explained with the words for success.
    return QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
}

} // namespace

int FileLimit(const MemoryChoice& memory)
{
    if (memory.how != TypeChoice::Named && memory.how != TypeChoice::Params)
        return ihex::kImageSize;
    const StandardType& n = memory.numbers;
    // A freshly made WorkingState supplies the size that DeriveMemoryType takes as its last
    // argument, so the limit does not depend on the state of a running job; the result is capped
    // at the buffer.
    return std::min(ihex::kImageSize, memory::DeriveMemoryType(n.type, n.addrBits, n.mask, WorkingState{}.m_nMemSize).size);
}

int RawFileLength(const ihex::LoadResult& loaded)
{
    // The byte count is 64 bits wide and is capped before it is narrowed: 3221225472 bytes become
    // 2147483647, not a negative length.
    return loaded.format == ihex::ImageFormat::Raw ? int(std::min<qint64>(loaded.nFileBytes, INT_MAX)) : -1;
}

ihex::ImageFormat ImageFormatOf(FileFormat format)
{
    switch (format) {
    case FileFormat::Hex:
        return ihex::ImageFormat::Hex;
    case FileFormat::SRecord:
        return ihex::ImageFormat::SRecord;
    case FileFormat::Raw:
        break;
    }
    return ihex::ImageFormat::Raw;
}

int LoadImageFile(const QString& file, int limit, ihex::Image image, Console& console, ihex::LoadResult& loaded,
                  std::optional<FileFormat> format)
{
    const std::optional<ihex::ImageFormat> forced =
        format ? std::optional<ihex::ImageFormat>(ImageFormatOf(*format)) : std::nullopt;
    const bool standardInput = isStandardStream(file);
    if (standardInput) {
        QFile in;
        // Cleared first because the branch for a failed open sets the status alone, and the
        // caller's object could still hold an earlier result.
        loaded = ihex::LoadResult{};
        if (in.open(stdin, QIODevice::ReadOnly))
            loaded = ihex::LoadImageStream(in, image, limit, forced);
        else
            loaded.status = ihex::FileStatus::OpenFailed;
    } else {
        loaded = ihex::LoadImageFile(file, image, limit, forced);
    }
    const QString name = standardInput ? kStandardInput : file;
    // Records (Intel HEX or S-records) speak as the window's HEX loader does.
    const bool hex = loaded.format != ihex::ImageFormat::Raw;
    switch (loaded.status) {
    case ihex::FileStatus::Ok:
        if (hex)
            console.Note(QStringLiteral("Loaded %1 bytes.").arg(loaded.nLoaded));
        return kExitDone;
    case ihex::FileStatus::MissingName:
        console.Error(QStringLiteral("Mssing filename!"));
        break;
    case ihex::FileStatus::OpenFailed:
        console.Error(QStringLiteral("%1: %2").arg(name, hex ? QStringLiteral("Error open file!")
                                                              : QStringLiteral("File read error!")));
        break;
    case ihex::FileStatus::BadLine:
        // Both filled in one pass: a "%1" in the file name is not a placeholder.
        console.Error(QStringLiteral("Error in: '%1', line: %2").arg(name, QString::number(loaded.nBadLine)));
        break;
    case ihex::FileStatus::NoEndRecord:
        // A file cut short would write or compare whatever it lost as FF.
        console.Error(QStringLiteral("%1: no end record; the file may be cut short").arg(name));
        break;
    default:
        console.Error(QStringLiteral("%1: File read error!").arg(name));
        break;
    }
    return kExitFile;
}

int ImageSaver::Check(const QString& file, Console& console, std::optional<FileFormat> format)
{
    m_file = file;
    m_format = format ? ImageFormatOf(*format)
                      : (isStandardStream(file) ? ihex::ImageFormat::Raw : ihex::SaveFormatForName(file));
    if (isStandardStream(file))
        return kExitDone;
    const ihex::SaveResult result = m_output.Open(file);
    return result.status == ihex::FileStatus::Ok ? kExitDone : Failed(result, console);
}

int ImageSaver::Save(ihex::ConstImage image, int size, Console& console)
{
    if (isStandardStream(m_file)) {
        // Cleared so that an error left by an earlier call is not named as the cause when a write
        // fails without setting errno.
        errno = 0;
        // Turns false at the first short write and stays so: the && then skips fwrite for the
        // pieces that follow.
        bool written = true;
        ihex::ImageText(image, size, m_format, [&](std::string_view piece) {
            written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        });
        // stdout may be buffered, so a full disk can show up only at the flush; the save counts as
        // done after both succeed.
        if (!written || std::fflush(stdout) != 0) {
            console.Error(QStringLiteral("cannot write standard output: %1").arg(reason(errno)));
            return kExitFile;
        }
        return kExitDone;
    }
    const ihex::SaveResult result = m_output.Write(image, size, m_format);
    return result.status == ihex::FileStatus::Ok ? kExitDone : Failed(result, console);
}

int ImageSaver::Failed(const ihex::SaveResult& result, Console& console) const
{
    if (result.status == ihex::FileStatus::MissingName)
        console.Error(QStringLiteral("Mssing filename!"));
    else
        console.Error(QStringLiteral("cannot write '%1': %2").arg(m_file, reason(result.nError)));
    return kExitFile;
}

} // namespace cli
