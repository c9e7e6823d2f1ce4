// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commandline.h"

#include "ihex/imagefiles.h"

#include <QString>

#include <optional>

namespace cli {

class Console;

// The file of a command: a path, or "-" for standard input or output.
constexpr char kStandardStreamName[] = "-";

// Where a file loaded before the board is touched may store: up to the
// chosen memory's size when the command line names the memory, else the
// whole buffer (a detected memory's size comes from the board).
int FileLimit(const MemoryChoice& memory);

// A verify's or a write's file into image, HEX or raw by its content and
// name (standard input by its content), nothing beyond limit. Failures are
// shown on console; returns the exit code.
// format: the one --format gave, else by content and name.
int LoadImageFile(const QString& file, int limit, ihex::Image image, Console& console, ihex::LoadResult& loaded,
                  std::optional<FileFormat> format = std::nullopt);

// The file format --format names.
ihex::ImageFormat ImageFormatOf(FileFormat format);

// A raw file's length as loaded, -1 for HEX.
int RawFileLength(const ihex::LoadResult& loaded);

// The file a read saves into: checked, and a FIFO or device opened, before
// the board is touched, so that a read is never lost to a name that cannot
// be written.
class ImageSaver
{
public:
    // Returns the exit code. format: the one --format gave, else by the
    // name (standard output: raw).
    int Check(const QString& file, Console& console, std::optional<FileFormat> format = std::nullopt);
    // The first size bytes of image in the file's format; after Check.
    // Returns the exit code.
    int Save(ihex::ConstImage image, int size, Console& console);

private:
    int Failed(const ihex::SaveResult& result, Console& console) const;

    QString m_file;
    ihex::ImageFormat m_format = ihex::ImageFormat::Raw;
    ihex::ImageOutput m_output;
};

} // namespace cli
