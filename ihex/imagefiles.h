// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "image.h"

#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;

namespace ihex {

// Intel HEX when the last four characters, upper-cased, are ".HEX".
bool IsHexFileName(const QString& name);

enum class FileStatus {
    Ok,          // HEX load: end record met; raw load: read; saves: all written
    NoEndRecord, // HEX load ran to the end of the file without an end record
    MissingName, // the path names no file
    OpenFailed,  // also for anything but a regular file (after links): FIFOs, devices, folders
    ReadFailed,  // raw load: the read failed after the file was opened
    WriteFailed, // save: not everything reached the file; the target is as it was
};
constexpr int kFileStatusCount = int(FileStatus::WriteFailed) + 1;

struct LoadResult {
    FileStatus status = FileStatus::Ok;
    // HEX: data bytes stored, repeats counted, held at INT_MAX beyond it;
    // raw: bytes read.
    int nLoaded = 0;
    int nBadLine = 0; // HEX: number of the first line that was not a record, 0 if none
};

// Intel HEX, record by record; bytes the file does not cover keep their
// values. Lines are read in pieces of at most 999 characters, LF or CR LF.
LoadResult LoadHexImage(const QString& path, Image buffer);
LoadResult LoadHexStream(QIODevice& in, Image buffer);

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
// What LoadHexStream does with the records of its lines.
LoadResult LoadHexRecords(const HexRecordSource& next, Image buffer);

// The first min(length, kImageSize) bytes of the file into the start of the
// buffer; the buffer is left as it was when the read fails.
LoadResult LoadRawImage(const QString& path, Image buffer);
LoadResult LoadRawStream(QIODevice& in, Image buffer);

// The first nMemSize bytes as Intel HEX (SaveHexText). Saves go through a
// temporary file beside the target that replaces it only once everything was
// written; where none can be made, an existing target is left as it was
// (WriteFailed) and a new one is not created (OpenFailed).
FileStatus SaveHexImage(const QString& path, ConstImage buffer, int nMemSize);

// Exactly the first nMemSize bytes (1 .. kImageSize).
FileStatus SaveRawImage(const QString& path, ConstImage buffer, int nMemSize);

} // namespace ihex
