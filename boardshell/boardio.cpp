// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardio.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace boardshell {

LogStream::~LogStream()
{
    // Standard error is borrowed, not opened here, so it must stay open for the rest of the
    // program.
    if (m_pStream && m_pStream != stderr)
        std::fclose(m_pStream);
}

// An empty name succeeds with the stream left null, which makes Line do nothing.
bool LogStream::Open(const QString& name, QString* error)
{
    if (name == QLatin1String("-")) {
        m_pStream = stderr;
    } else if (!name.isEmpty()) {
        m_pStream = std::fopen(QFile::encodeName(name).constData(), "w");
        if (!m_pStream) {
            *error = QStringLiteral("cannot write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

void LogStream::Line(const QString& text) const
{
    if (!m_pStream)
        return;
    std::fprintf(m_pStream, "%s\n", qPrintable(text));
    std::fflush(m_pStream);
}

std::uint8_t PatternByte(int address)
{
    // Address 0x100 gives 0x01 and 0x1FF wraps to 0x00. The last term shifts each 64 KiB block
    // too: 0x10000 gives 0x01, where the first two terms alone would give 0x00 again.
    return std::uint8_t(address + (address >> 8) + (address >> 16));
}

QByteArray PatternImage(int size)
{
    QByteArray bytes(size, 0);
    for (int a = 0; a < size; ++a)
        bytes[a] = char(PatternByte(a));
    return bytes;
}

std::optional<QByteArray> ReadImage(const QString& path, qint64 maxBytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // A longer file is cut at maxBytes and a shorter one gives fewer bytes, both without an error,
    // so the caller has to look at the size.
    return file.read(maxBytes);
}

bool SaveImage(const QString& path, const QByteArray& image, QString* error)
{
    QFile file(path);
    // Taking fewer bytes than the image has counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace boardshell
