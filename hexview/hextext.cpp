// SPDX-License-Identifier: GPL-3.0-or-later
#include "hextext.h"

#include <algorithm>

// Turns addresses and bytes into the view's text and packs and measures the clipboard's binary
// block. The formatters write no terminating NUL and leave the size of the buffer to the caller.
// BuildHexCopyText lets FormatHexRow write straight into the array it has just grown.
// BinaryDataPasteCount reads the count in the byte order that BuildBinaryDataBlock writes.
int FormatHexAddress(std::uint32_t nAddress, std::uint32_t nDigits, char* out)
{
    // Starts at 1 so that address 0 still gets a digit.
    int needed = 1;
    for (std::uint32_t rest = nAddress >> 4; rest; rest >>= 4)
        ++needed;
    const int length = std::max(needed, int(std::min<std::uint32_t>(nDigits, 0x7FFFFFFF)));
    std::uint32_t value = nAddress;
    for (int i = length - 1; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    return length;
}

void FormatHexRow(const std::uint8_t* bytes, std::uint32_t count, char* out)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        out[3 * i] = kHexDigits[bytes[i] >> 4];
        out[3 * i + 1] = kHexDigits[bytes[i] & 0xF];
        if (i + 1 < count)
            out[3 * i + 2] = ' ';
    }
}

void FormatAsciiRow(const std::uint8_t* bytes, std::uint32_t count, char* out)
{
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = bytes[i] >= 0x20 && bytes[i] <= 0x7E ? char(bytes[i]) : '.';
}

QByteArray BuildHexCopyText(const std::uint8_t* pData, std::uint32_t s, std::uint32_t e, std::uint32_t B)
{
    if (B == 0)
        B = 1;
    QByteArray text;
    const std::uint64_t n = std::uint64_t(e) - s + 1;
    text.reserve(qsizetype(std::min<std::uint64_t>(n * 3 + n / B + 3 * B + 2, 0x7FFFFFFF)));
    const auto appendLine = [&](std::uint32_t from, std::uint32_t count, std::uint32_t indent) {
        text.append(qsizetype(3 * indent), ' ');
        const qsizetype at = text.size();
        text.resize(at + qsizetype(3 * count - 1));
        FormatHexRow(pData + from, count, text.data() + at);
        text.append('\n');
    };
    std::uint32_t p = s;
    if (e - s > B) {
        // Lines follow the rows of the view.
        const std::uint32_t k = s % B;
        // With s = 5, e = 30 and B = 16, the first line has 15 spaces and bytes 5..15, the next
        // one bytes 16..30.
        appendLine(p, B - k, k);
        p += B - k;
    }
    while (p <= e) {
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(B, std::uint64_t(e) - p + 1));
        appendLine(p, count, 0);
        // Leaves before the addition, because p would wrap to 0 when e is 0xFFFFFFFF.
        if (std::uint64_t(p) + count > e)
            break;
        p += count;
    }
    return text;
}

QByteArray BuildBinaryDataBlock(const std::uint8_t* pData, std::uint32_t s, std::uint32_t e)
{
    const std::uint32_t n = e - s + 1;
    QByteArray block(qsizetype(n) + 4, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char((n >> (8 * i)) & 0xFF);
    std::copy(pData + s, pData + s + n, block.begin() + 4);
    return block;
}

std::uint32_t BinaryDataPasteCount(const QByteArray& block, std::uint32_t d, std::uint32_t nLength)
{
    if (block.size() < 4 || d >= nLength)
        return 0;
    std::uint32_t n = 0;
    // char may be signed; without the cast a byte such as 0x80 would set the higher bits of n too.
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(static_cast<unsigned char>(block[i])) << (8 * i);
    // With nLength 100 and d 90, a count of 20 is cut to 10.
    if (std::uint64_t(d) + n >= nLength || n >= nLength)
        n = nLength - d;
    return std::uint32_t(std::min<std::uint64_t>(n, std::uint64_t(block.size()) - 4));
}
