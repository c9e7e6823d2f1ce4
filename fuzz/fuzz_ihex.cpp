// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as one record line, as a whole HEX file
// and as a file whose format is chosen by its content. Nothing may read or
// write outside the line or the buffer, a load stores all of what it reports
// covered inside its limit or nothing, and what the saver writes must load
// back unchanged.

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
        FUZZ_CHECK(g_nSegmentBase % 16 == 0 && g_nSegmentBase >= 0 && g_nSegmentBase <= 0xFFFF0000LL);
    }

    // The whole input as a file, into a buffer as it was before, with a
    // limit from the input: the whole buffer as often as not.
    static std::vector<std::uint8_t> image(ihex::kImageSize);
    const int limit = size >= 4 && (bytes[3] & 1) ? 1 + ((bytes[3] << 8 | bytes[2]) % ihex::kImageSize) : ihex::kImageSize;
    QByteArray text(reinterpret_cast<const char*>(bytes), qsizetype(size));
    for (const bool byContent : {true, false}) {
        std::fill(image.begin(), image.end(), 0xFF);
        QBuffer in(&text);
        in.open(QIODevice::ReadOnly);
        const ihex::Image target(image.data(), ihex::kImageSize);
        const ihex::LoadResult result =
            byContent ? ihex::LoadImageStream(in, target, limit) : ihex::LoadHexStream(in, target, limit);
        FUZZ_CHECK(result.nLoaded >= 0 && result.nBadLine >= 0);
        FUZZ_CHECK((result.status == ihex::FileStatus::BadLine) == (result.nBadLine > 0));
        const bool stored = result.status == ihex::FileStatus::Ok || result.status == ihex::FileStatus::NoEndRecord;
        FUZZ_CHECK(stored || result.covered.empty());
        // Outside what was covered the buffer is as it was.
        static const std::vector<std::uint8_t> erased(ihex::kImageSize, 0xFF);
        const auto untouched = [&](int begin, int end) {
            return std::memcmp(image.data() + begin, erased.data(), std::size_t(end - begin)) == 0;
        };
        int last = -1;
        for (const ihex::ImageRange& range : result.covered) {
            FUZZ_CHECK(range.begin > last && range.begin < range.end && range.end <= limit);
            FUZZ_CHECK(untouched(last < 0 ? 0 : last, range.begin));
            last = range.end;
        }
        FUZZ_CHECK(untouched(last < 0 ? 0 : last, ihex::kImageSize));
        if (result.format == ihex::ImageFormat::Raw) {
            FUZZ_CHECK(result.status == ihex::FileStatus::Ok && result.nLoaded == std::min<int>(int(size), limit));
            FUZZ_CHECK(std::memcmp(image.data(), bytes, std::size_t(result.nLoaded)) == 0);
            FUZZ_CHECK(result.bBeyondLimit == (int(size) > limit));
        }
    }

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
