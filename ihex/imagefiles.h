// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "image.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QIODevice;

namespace ihex {

// Intel HEX when the last four characters, upper-cased, are ".HEX".
bool IsHexFileName(const QString& name);
// Motorola S-records by name: ".srec", ".s19", ".s28", ".s37", ".mot", any
// case.
bool IsSRecordFileName(const QString& name);

enum class ImageFormat { Raw, Hex, SRecord };

enum class FileStatus {
    Ok,          // HEX load: end record met; raw load: read; saves: all written
    NoEndRecord, // HEX load ran to the end of the file without an end record
    MissingName, // the path names no file
    OpenFailed,  // loads: also for anything but a regular file (after links);
                 // saves: also for folders, block devices and sockets
    ReadFailed,  // the read failed after the file was opened
    WriteFailed, // save: not everything reached the file; a regular target is as it was
    BadLine,     // HEX and S-record loads: line nBadLine is no record, or its data fall outside the limit
};
constexpr int kFileStatusCount = int(FileStatus::BadLine) + 1;

struct LoadResult {
    FileStatus status = FileStatus::Ok;
    // HEX: data bytes stored, repeats counted, held at INT_MAX beyond it;
    // raw: bytes read.
    int nLoaded = 0;
    int nBadLine = 0; // BadLine: the line's number, counted from 1
    ImageFormat format = ImageFormat::Raw;
    // The offsets the load stored, merged, in increasing order: HEX the data
    // records' bytes, raw {0, nLoaded}. Empty when nothing was stored.
    std::vector<ImageRange> covered{};
    // Raw: the file held more bytes than the limit; they were not stored,
    // and those of a named file not read.
    bool bBeyondLimit = false;
    // Raw: the file's length, a stream's counted up to kImageSize.
    qint64 nFileBytes = 0;
};

// Every load is all or nothing: it stores into a scratch image and copies
// into the buffer only what a load that succeeded (or one that met the end
// of the file without an end record) stored; anything else leaves the buffer
// as it was. limit (1 .. kImageSize) is the end of the offsets the load may
// store at: HEX data beyond it make their line bad, raw bytes beyond it are
// left out.

// The format a load takes, by the file's content, then by its name: a file
// whose first non-blank line is an Intel HEX record is HEX, one whose first
// non-blank line is an S-record is S-records; otherwise a file named as
// either is refused, its first non-blank line the bad line (none: it is
// read in its name's format), and any other file is raw. head is the start of the file,
// at least its first non-blank line (LoadImageFile and LoadImageStream read
// that much, up to 64 KiB of blank lines).
struct FormatChoice {
    ImageFormat format = ImageFormat::Raw;
    int nBadLine = 0; // a ".hex" file that is no HEX: its first non-blank line
};
FormatChoice ChooseImageFormat(const QString& name, const QByteArray& head);

// Loads a path by its content and name (ChooseImageFormat), or in the
// format given. Failures to open it are reported in the format its name
// gives.
LoadResult LoadImageFile(const QString& path, Image buffer, int limit = kImageSize,
                         std::optional<ImageFormat> format = std::nullopt);
// The same for a stream without a name, such as standard input: records by
// its content, else raw. Records are parsed as they are read; raw is read up
// to kImageSize bytes.
LoadResult LoadImageStream(QIODevice& in, Image buffer, int limit = kImageSize,
                           std::optional<ImageFormat> format = std::nullopt);

// Intel HEX, record by record; bytes the file does not cover keep their
// values. Lines are read in pieces of at most 999 characters, LF or CR LF.
// Reading stops at the first bad line.
LoadResult LoadHexImage(const QString& path, Image buffer, int limit = kImageSize);
LoadResult LoadHexStream(QIODevice& in, Image buffer, int limit = kImageSize);

// One line of a HEX file as ParseHexLine took it.
struct HexRecord {
    bool bAccepted = false;
    int type = 0;
    int address = 0;                    // 0 .. 0xFFFF
    int count = 0;                      // 0 .. 255
    const std::uint8_t* data = nullptr; // count bytes
};
// Gives the next line's record; false at the end of the file.
using HexRecordSource = std::function<bool(HexRecord&)>;
// What LoadHexStream does with the records of its lines. Data land at the
// base of the last address record plus the record's address plus the byte's
// index: a record that runs past 0xFFFF goes on into the next 64 KiB.
LoadResult LoadHexRecords(const HexRecordSource& next, Image buffer, int limit = kImageSize);

// The first min(length, limit) bytes of the file into the start of the
// buffer.
LoadResult LoadRawImage(const QString& path, Image buffer, int limit = kImageSize);
LoadResult LoadRawStream(QIODevice& in, Image buffer, int limit = kImageSize);

// A save's result; nError is the system's reason (an errno value) when one
// is known, else 0.
struct SaveResult {
    FileStatus status = FileStatus::Ok;
    int nError = 0;
};

// The first nMemSize bytes as a file of the format holds them, handed to
// write in pieces, in order.
void ImageText(ConstImage buffer, int nMemSize, ImageFormat format,
               const std::function<void(std::string_view)>& write);

// The format a save takes from the name: ".hex" is Intel HEX, the
// S-record names S-records, anything else raw.
ImageFormat SaveFormatForName(const QString& name);

// Where a save goes, opened before its data exist so that a target that
// cannot be written is found first:
// - a FIFO or a character device (after links) is opened at once, without
//   waiting for a FIFO's reader (none: OpenFailed), and written in place;
// - a regular file, a new name or a link to either is written through a
//   temporary file beside the file itself that replaces it only once
//   everything was written (a link stays a link); Open checks that this can
//   be done. Where no temporary file can be made, an existing file is left
//   as it was (WriteFailed) and a new one is not created (OpenFailed);
// - folders, block devices and sockets are refused (OpenFailed).
class ImageOutput
{
public:
    ImageOutput() = default;
    ~ImageOutput();
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    SaveResult Open(const QString& path);
    // The first nMemSize bytes (1 .. kImageSize) as Intel HEX (SaveHexText),
    // S-records (SaveSRecordText) or raw; once, after an Open that
    // succeeded.
    SaveResult Write(ConstImage buffer, int nMemSize, ImageFormat format);

private:
    void Close();

    QString m_path;
    int m_fd = -1; // a FIFO or device, held open from Open to Write
};

// Open and Write in one.
SaveResult SaveImageFile(const QString& path, ConstImage buffer, int nMemSize, ImageFormat format);
FileStatus SaveHexImage(const QString& path, ConstImage buffer, int nMemSize);
FileStatus SaveRawImage(const QString& path, ConstImage buffer, int nMemSize);

} // namespace ihex
