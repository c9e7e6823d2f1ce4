// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as one record line and as a whole HEX
// file. Nothing may read or write outside the line or the buffer, and what
// the saver writes must load back unchanged.

#include "fuzzsupport.h"

#include "ihex/hexparser.h"
#include "ihex/hexwriter.h"
#include "ihex/imagefiles.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // One line, exactly as long as the input: the sanitizer sees any read
    // past its end.
    std::vector<char> line(bytes, bytes + size);
    line.push_back('\0');
    std::uint8_t data[256];
    int address = 0;
    int count = 0;
    int type = 0;
    g_nSegmentBase = 0;
    if (ParseHexLine(line.data(), data, address, count, type)) {
        FUZZ_CHECK(count >= 0 && count <= 255);
        FUZZ_CHECK((g_nSegmentBase & ~0x70000) == 0);
    }

    // The whole input as a file, into a buffer as it was before.
    static std::vector<std::uint8_t> image(ihex::kImageSize);
    std::fill(image.begin(), image.end(), 0xFF);
    QByteArray text(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QBuffer in(&text);
    in.open(QIODevice::ReadOnly);
    const ihex::LoadResult result = ihex::LoadHexStream(in, ihex::Image(image.data(), ihex::kImageSize));
    FUZZ_CHECK(result.nLoaded >= 0 && result.nBadLine >= 0);

    // Whatever was loaded saves and loads back the same, for a size taken
    // from the input: up to just past the first 64 KiB block, small sizes as
    // often as large ones, keeps runs fast.
    int memSize = size >= 2 ? 1 + ((bytes[0] << 9 | bytes[1] << 1) % 0x10100) : 16;
    if (size >= 3)
        memSize = 1 + ((memSize - 1) >> (bytes[2] & 7));
    const std::string saved = ihex::SaveHexText(ihex::ConstImage(image.data(), ihex::kImageSize), memSize);
    static std::vector<std::uint8_t> back(ihex::kImageSize);
    QByteArray savedText = QByteArray::fromStdString(saved);
    QBuffer again(&savedText);
    again.open(QIODevice::ReadOnly);
    const ihex::LoadResult reloaded = ihex::LoadHexStream(again, ihex::Image(back.data(), ihex::kImageSize));
    FUZZ_CHECK(reloaded.status == ihex::FileStatus::Ok && reloaded.nLoaded == memSize && reloaded.nBadLine == 0);
    FUZZ_CHECK(std::memcmp(back.data(), image.data(), std::size_t(memSize)) == 0);
    return 0;
}
