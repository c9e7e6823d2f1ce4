// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>

namespace boardshell {

// The --log of a board: standard error for "-", else the file, written
// anew; no log for an empty name. Every line is flushed, so a board that
// is killed leaves what it logged.
class LogStream
{
public:
    LogStream() = default;
    ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    bool Open(const QString& name, QString* error);
    bool IsOpen() const { return m_pStream != nullptr; }
    // Nothing when no log was asked for.
    void Line(const QString& text) const;

private:
    FILE* m_pStream = nullptr;
};

// Byte a of the memory under --pattern: 00 01 02 ... in the first 256 bytes,
// each later block shifted by one, so misplaced bytes show.
std::uint8_t PatternByte(int address);
// The first size bytes of that pattern.
QByteArray PatternImage(int size);

// The first maxBytes of an --image file; nothing, with *error set, when it
// cannot be read.
std::optional<QByteArray> ReadImage(const QString& path, qint64 maxBytes, QString* error);
// The memory image for --save.
bool SaveImage(const QString& path, const QByteArray& image, QString* error);

} // namespace boardshell
