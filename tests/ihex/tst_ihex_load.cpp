// SPDX-License-Identifier: GPL-3.0-or-later
// Loading Intel HEX and raw images into the buffer: where records land, what
// is reported, and what stays untouched.

#include "testmain.h"

#include "ihex/hexparser.h"
#include "ihex/imagefiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include <sys/stat.h>

namespace {

// One run of bytes a row expects in the buffer. The rows build the bytes mostly from string
// literals, which QByteArray reads up to the first NUL, so expected data with a zero byte in it
// needs the constructor that takes a length.
struct Stored {
    int offset;
    QByteArray bytes;
};

// What refill() puts everywhere before a load. A stray write shows up as soon as it differs from
// this value, be it a zero or an FF.
constexpr std::uint8_t kFill = 0xA5;

// The whole buffer as it must be: the fill everywhere but the stored bytes.
std::vector<std::uint8_t> expectedImage(const QList<Stored>& stored)
{
    // Runs are copied in list order, so a later one wins where two overlap. Nothing checks the
    // bounds here: offset plus size must stay within kImageSize.
    std::vector<std::uint8_t> image(ihex::kImageSize, kFill);
    for (const Stored& s : stored)
        std::memcpy(image.data() + s.offset, s.bytes.constData(), std::size_t(s.bytes.size()));
    return image;
}

// Ranges as "begin-end" in hex, for readable failures.
QString describe(const std::vector<ihex::ImageRange>& ranges)
{
    // The end is one past the last byte: two bytes stored at 0x30100 read "30100-30102". No ranges
    // give an empty string.
    QStringList parts;
    for (const ihex::ImageRange& range : ranges)
        parts << QString::asprintf("%X-%X", unsigned(range.begin), unsigned(range.end));
    return parts.join(QLatin1Char(' '));
}

// What a load that stored these bytes covers: merged, in increasing order.
QString merged(const QList<Stored>& stored)
{
    // Marking byte by byte makes the order and overlap of the runs irrelevant. Two bytes at 0x20
    // and then three at 0 give "0-3 20-22"; eight at 0x1FFF8 and eight at 0x20000 give the single
    // range "1FFF8-20008".
    std::vector<bool> covered(ihex::kImageSize, false);
    for (const Stored& s : stored)
        std::fill_n(covered.begin() + s.offset, s.bytes.size(), true);
    std::vector<ihex::ImageRange> ranges;
    for (int i = 0; i < ihex::kImageSize; ++i) {
        // As the end is exclusive, a last range that ends at i touches this byte and is extended
        // below; any other end means a gap, and a new range opens.
        if (covered[std::size_t(i)] && (ranges.empty() || ranges.back().end != i))
            ranges.push_back({i, i + 1});
        else if (covered[std::size_t(i)])
            ranges.back().end = i + 1;
    }
    return describe(ranges);
}

// Bytes read by this process so far, as the kernel counts them; -1 where
// it does not say.
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // The rchar line counts what read calls of the whole process returned, cached or not, so a
    // load on another thread is included. The 7 characters cut off are the label with its blank.
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

// A stream that never ends: its start, then lines of 'x' for ever. It counts
// what was read.
class EndlessStream final : public QIODevice
{
public:
    explicit EndlessStream(QByteArray start)
        : m_start(std::move(start))
    {
    }
    // A sequential device has no size and cannot seek, so a reader cannot learn beforehand how
    // much is to come.
    bool isSequential() const override { return true; }
    // Counts what readData() handed out, including what QIODevice fetched ahead into its own
    // buffer. On this type the name hides the read() overloads of QIODevice.
    qint64 read() const { return m_read; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // Line ends fall on every 64th byte of the whole stream, not of the part after the start.
        // With a start of 28 bytes the first line of 'x' has 35 characters, from 28 to 62, and the
        // later ones have 63.
        for (qint64 i = 0; i < max; ++i, ++m_read)
            data[i] = m_read < m_start.size() ? m_start[m_read] : (m_read % 64 == 63 ? '\n' : 'x');
        // Each request is met in full, never with 0 or -1, so a reader that waits for the end of
        // the data would run for ever.
        return max;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_start;
    qint64 m_read = 0;
};

// First offset where two images differ, or -1.
int firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Both images must have the same length, since only the size of the first is looked at.
    // Comparing the result with -1 makes a failed check print the offset.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return int(i);
    return -1;
}

// A device whose reads fail after it opened.
class FailingDevice final : public QIODevice
{
protected:
    // The open() of QIODevice is left as it is and succeeds; -1 from here is how a device tells
    // its caller of a read error.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// A load that hangs must fail the suite, not stall it.
ihex::LoadResult loadWithin(std::chrono::seconds limit, std::function<ihex::LoadResult()> load)
{
    // The load needs a thread of its own, or there would be nobody to watch the clock. A future
    // from std::async waits for its task when destroyed, so returning early or throwing on a
    // timeout would hang just the same; qFatal ends the process instead.
    std::future<ihex::LoadResult> result = std::async(std::launch::async, std::move(load));
    if (result.wait_for(limit) != std::future_status::ready)
        qFatal("the load did not return within %lld s", static_cast<long long>(limit.count()));
    return result.get();
}

// What a file names: a FIFO, a link to a device, a folder, or a link to a
// regular file.
enum class Special { Fifo, LinkToZero, Folder, LinkToFile };

} // namespace

// Data columns carry their values in a QVariant, which needs these types known to the meta-type
// system. The macro has to stand at global scope, even for types from the unnamed namespace.
Q_DECLARE_METATYPE(Special)
Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(ihex::FileStatus)
Q_DECLARE_METATYPE(ihex::ImageFormat)

class TestIhexLoad : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these slots in the order declared and feeds each from the slot of the same
    // name with _data, where there is one. They share m_buffer, so a test that compares its
    // content calls refill() first.
    void loadsHexText_data();
    void loadsHexText();
    void hexFileNames_data();
    void hexFileNames();
    void formatByContentThenName_data();
    void formatByContentThenName();
    void nothingBeyondTheLimit_data();
    void nothingBeyondTheLimit();
    void stopsAtTheFirstBadLine();
    void hexFileThatCannotBeOpened();
    void pathWithoutFileName();
    void resetsTheBaseForEveryFile();
    void loadsRawImage_data();
    void loadsRawImage();
    void rawReadFailureLeavesBuffer();
    void rawReadFailureAfterOpen();
    void rawFileThatCannotBeOpened();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void loadedCountStopsAtTheLargestInt();

private:
    // Shared by the whole suite: a name written again replaces the earlier file. The folder goes
    // away with the test object.
    QTemporaryDir m_dir;
    // The length stays at kImageSize throughout, as refill() only overwrites the content; buffer()
    // relies on that.
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(ihex::kImageSize, kFill);

    // Points into m_buffer, so what a load writes through it can be checked there afterwards.
    ihex::Image buffer() { return ihex::Image(m_buffer.data(), ihex::kImageSize); }
    void refill() { std::fill(m_buffer.begin(), m_buffer.end(), kFill); }
    QString writeFile(const QString& name, const QByteArray& content);
};

QString TestIhexLoad::writeFile(const QString& name, const QByteArray& content)
{
    // Opening with WriteOnly truncates, so nothing of a longer file from an earlier row remains.
    // The QFile is closed when it goes out of scope, which brings the content to the file before
    // the caller loads it. A failure ends the run, since QVERIFY cannot be used in a function that
    // returns a value.
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestIhexLoad::loadsHexText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ihex::FileStatus>("status");
    // Data bytes counted by the load; 0 whenever a line is bad.
    QTest::addColumn<int>("loaded");
    // Counted from 1; 0 where no line is at fault.
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QList<Stored>>("stored");

    using ihex::FileStatus;
    const QByteArray end = ":00000001FF\n";

    // A segment counts in units of 16 bytes: 0x3000 * 16 + 0x0100 = 0x30100. The checksum brings
    // the sum of all bytes to 0 modulo 256: 02 + 02 + 30 = 34, and 34 + CC = 100.
    QTest::newRow("segment 3000") << QByteArray(":020000023000CC\n:020100001122CA\n") + end << FileStatus::Ok << 2
                                  << 0 << QList<Stored>{{0x30100, "\x11\x22"}};
    // 0x0800 * 16 + 0x0100 = 0x8100: a segment base need not be a multiple of 64 KiB.
    QTest::newRow("segment 0800, inside a block") << QByteArray(":020000020800F4\n:020100001122CA\n") + end
                                                  << FileStatus::Ok << 2 << 0 << QList<Stored>{{0x8100, "\x11\x22"}};
    QTest::newRow("segment, lower-case digits") << QByteArray(":020000021a00e2\n:020100001122ca\n") + end
                                                << FileStatus::Ok << 2 << 0 << QList<Stored>{{0x1A100, "\x11\x22"}};
    // The sum is 101 instead of 100. The good first line shows the rule for bad lines: its byte is
    // not stored either, and the count is 0.
    QTest::newRow("segment record with a wrong checksum")
        << QByteArray(":0100000055AA\n:020000023000CD\n:020100001122CA\n") + end << FileStatus::BadLine << 0 << 2
        << QList<Stored>{};
    // The checksum is right, so the type alone makes this line bad.
    QTest::newRow("type 12 is no segment record") << QByteArray(":020000121000DC\n:020100001122CA\n") + end
                                                  << FileStatus::BadLine << 0 << 1 << QList<Stored>{};
    // 0xB000 * 16 = 0xB0000 lies past the buffer's end at 0x80000. The segment record itself
    // passes; the line reported is that of the first data it would misplace.
    QTest::newRow("segment B000 is beyond the buffer")
        << QByteArray(":0100000055AA\n:02000002B0004C\n:020100001122CA\n") + end << FileStatus::BadLine << 0 << 3
        << QList<Stored>{};
    // The record starts at 0x10000 + 0xFFF8 = 0x1FFF8. Eight bytes fill the block and the other
    // eight follow at 0x20000; wrapping the 16-bit address would put them at 0x10000.
    QTest::newRow("record running past FFFF goes on into the next block")
        << QByteArray(":020000021000EC\n:10FFF8000102030405060708090A0B0C0D0E0F1071\n") + end << FileStatus::Ok
        << 16 << 0
        << QList<Stored>{{0x1FFF8, "\x01\x02\x03\x04\x05\x06\x07\x08"},
                         {0x20000, "\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"}};
    // 0x0007 in a linear record is the upper half of the address: 0x70000 + 0xFFFE = 0x7FFFE, and
    // two bytes end exactly at 0x80000.
    QTest::newRow("the buffer's last two bytes") << QByteArray(":020000040007F3\n:02FFFE001122CE\n") + end
                                                 << FileStatus::Ok << 2 << 0
                                                 << QList<Stored>{{0x7FFFE, "\x11\x22"}};
    // Three bytes from 0x7FFFE would end at 0x80001. The record is refused whole, with no part of
    // it stored.
    QTest::newRow("a record running out of the buffer")
        << QByteArray(":020000040007F3\n:03FFFE001122339A\n") + end << FileStatus::BadLine << 0 << 2
        << QList<Stored>{};
    // 0x8000 * 16 = 0x80000 is the first address past the buffer. Taken modulo the buffer's size
    // it would become 0 and overwrite the start.
    QTest::newRow("segment 8000 is not folded onto 0000") << QByteArray(":0200000280007C\n:0100000055AA\n") + end
                                                          << FileStatus::BadLine << 0 << 2 << QList<Stored>{};
    // The base is 0xFFFF0000, which is negative in a signed 32-bit int: a check of the upper bound
    // alone would let it through.
    QTest::newRow("linear address FFFF") << QByteArray(":02000004FFFFFC\n:0100000055AA\n") + end
                                         << FileStatus::BadLine << 0 << 2 << QList<Stored>{};
    // Five bytes in two runs: 0 to 2 from three adjoining records, and 0x20 to 0x21 from the
    // record that came first.
    QTest::newRow("records out of order, with gaps")
        << QByteArray(":02002000AABB79\n:0100000055AA\n:010001006698\n:010002007786\n") + end
        << FileStatus::Ok << 5 << 0 << QList<Stored>{{0x20, "\xAA\xBB"}, {0, "\x55\x66\x77"}};
    QTest::newRow("linear address record selects the block")
        << QByteArray(":020000040001F9\n:020100001122CA\n:020000040000FA\n:0100000055AA\n") + end
        << FileStatus::Ok << 3 << 0 << QList<Stored>{{0x10100, "\x11\x22"}, {0, "\x55"}};
    QTest::newRow("second and fifth lines bad: nothing is stored")
        << QByteArray(":020000002021BD\n:0100020022DC\n:0100020022DB\n:010040009926\n"
                      "garbage\n:0100000055AA\n") + end
        << FileStatus::BadLine << 0 << 2 << QList<Stored>{};
    // The count is of bytes read from records, 1 + 2 = 3, while only two places in the buffer are
    // covered. The later record wins at address 0.
    QTest::newRow("bytes written twice count twice")
        << QByteArray(":0100000055AA\n:020000002021BD\n") + end << FileStatus::Ok << 3 << 0
        << QList<Stored>{{0, "\x20\x21"}};
    QTest::newRow("CR LF line ends") << QByteArray(":020000023000CC\r\n:020100001122CA\r\n:00000001FF\r\n")
                                     << FileStatus::Ok << 2 << 0 << QList<Stored>{{0x30100, "\x11\x22"}};
    // A missing end record is reported, but unlike a bad line it does not keep the data out of the
    // buffer.
    QTest::newRow("no end record, final line end")
        << QByteArray(":0100000055AA\n") << FileStatus::NoEndRecord << 1 << 0 << QList<Stored>{{0, "\x55"}};
    QTest::newRow("no end record, no final line end")
        << QByteArray(":0100000055AA") << FileStatus::NoEndRecord << 1 << 0 << QList<Stored>{{0, "\x55"}};
    QTest::newRow("end record without line end") << QByteArray(":0100000055AA\n:00000001FF") << FileStatus::Ok << 1
                                                 << 0 << QList<Stored>{{0, "\x55"}};
    // With no line to be bad, an empty file only lacks its end record.
    QTest::newRow("empty file") << QByteArray() << FileStatus::NoEndRecord << 0 << 0 << QList<Stored>{};
    QTest::newRow("empty line in the middle")
        << QByteArray(":0100000055AA\n:0100020022DB\n\n:010040009926\n") + end << FileStatus::BadLine << 0 << 3
        << QList<Stored>{};
    QTest::newRow("lines after the end record are not read")
        << QByteArray(":0100000055AA\n") + end + "garbage\n:010040009926\n" << FileStatus::Ok << 1 << 0
        << QList<Stored>{{0, "\x55"}};
    QTest::newRow("long line read in pieces of 999")
        << QByteArray(":0100000055AA") + QByteArray(1000, 'x') + "\n" + end << FileStatus::BadLine << 0 << 2
        << QList<Stored>{};
    QTest::newRow("999 characters: the line end is a piece of its own")
        << QByteArray(":0100000055AA") + QByteArray(999 - 13, 'x') + "\n" + end << FileStatus::BadLine << 0 << 2
        << QList<Stored>{};
    // The line end still fits: 998 + 1 = 999.
    QTest::newRow("998 characters and a line end are one line")
        << QByteArray(":0100000055AA") + QByteArray(998 - 13, 'x') + "\n" + end << FileStatus::Ok << 1 << 0
        << QList<Stored>{{0, "\x55"}};
    // Here CR LF takes up only one of the 999 places; counted as two characters it would be split.
    QTest::newRow("998 characters and CR LF are one line")
        << QByteArray(":0100000055AA") + QByteArray(998 - 13, 'x') + "\r\n" + end << FileStatus::Ok << 1 << 0
        << QList<Stored>{{0, "\x55"}};
    QTest::newRow("999 characters and CR LF: the line end is a piece of its own")
        << QByteArray(":0100000055AA") + QByteArray(999 - 13, 'x') + "\r\n" + end << FileStatus::BadLine << 0 << 2
        << QList<Stored>{};
}

void TestIhexLoad::loadsHexText()
{
    QFETCH(QByteArray, text);
    QFETCH(ihex::FileStatus, status);
    QFETCH(int, loaded);
    QFETCH(int, badLine);
    QFETCH(QList<Stored>, stored);

    refill();
    const QString path = writeFile(QStringLiteral("load.hex"), text);
    const ihex::LoadResult result = ihex::LoadHexImage(path, buffer());
    QCOMPARE(result.status, status);
    QCOMPARE(result.nLoaded, loaded);
    QCOMPARE(result.nBadLine, badLine);
    // Holds for every row, the empty file and the bad ones included: LoadHexImage does not choose
    // a format by content.
    QCOMPARE(result.format, ihex::ImageFormat::Hex);
    // The whole buffer is compared, so bytes written to a wrong place fail the row as much as
    // missing ones.
    QCOMPARE(firstDifference(m_buffer, expectedImage(stored)), -1);
    QCOMPARE(describe(result.covered), merged(stored));
}

void TestIhexLoad::hexFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hex");

    // The name must end in ".hex", in any case of letters. The dot is required, but nothing need
    // stand before it.
    QTest::newRow("DATA.Hex") << QStringLiteral("DATA.Hex") << true;
    QTest::newRow("a.hex") << QStringLiteral("a.hex") << true;
    QTest::newRow(".HEX alone") << QStringLiteral(".HEX") << true;
    QTest::newRow("data.bin") << QStringLiteral("data.bin") << false;
    QTest::newRow("hex") << QStringLiteral("hex") << false;
    QTest::newRow("datahex") << QStringLiteral("datahex") << false;
    QTest::newRow("a.hexx") << QStringLiteral("a.hexx") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestIhexLoad::hexFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, hex);
    QCOMPARE(ihex::IsHexFileName(name), hex);
}

void TestIhexLoad::formatByContentThenName_data()
{
    QTest::addColumn<QString>("name"); // empty: a stream without a name
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ihex::ImageFormat>("format");
    QTest::addColumn<ihex::FileStatus>("status");
    QTest::addColumn<int>("badLine");

    using ihex::FileStatus;
    using ihex::ImageFormat;
    // Four data bytes, the letters "DATA", at address 0; formatByContentThenName() expects just
    // these in the buffer when the load succeeds.
    const QByteArray hex = ":0400000044415441E2\n:00000001FF\n";
    const QByteArray text = "no record here\n";
    // A valid record settles the format whatever the name says, even .bin, and on a stream with no
    // name at all.
    for (const char* name : {"image.eep", "image.ihx", "image.bin", "IMAGE.HEX", "image", ""})
        QTest::newRow(qPrintable(QStringLiteral("HEX named '%1'").arg(name)))
            << QString::fromLatin1(name) << hex << ImageFormat::Hex << FileStatus::Ok << 0;
    QTest::newRow("HEX after blank lines: the empty one is bad")
        << "image.eep" << " \t\n\r\n" + hex << ImageFormat::Hex << FileStatus::BadLine << 1;
    // The first line has settled the format; the bad second one does not turn the file into a raw
    // image.
    QTest::newRow("HEX with a bad line, named .eep")
        << "image.eep" << QByteArray(":0400000044415441E2\n:0400000044415441E3\n") << ImageFormat::Hex
        << FileStatus::BadLine << 2;
    // Without a record in the content the name decides. The text is then an error, not loaded as
    // raw bytes.
    QTest::newRow("text named .hex is refused") << "text.hex" << text << ImageFormat::Hex << FileStatus::BadLine
                                                << 1;
    QTest::newRow("text named .hex, its first non-blank line") << "text.hex" << "\n  \n" + text
                                                               << ImageFormat::Hex << FileStatus::BadLine << 3;
    QTest::newRow("text named .txt is raw") << "text.txt" << text << ImageFormat::Raw << FileStatus::Ok << 0;
    QTest::newRow("text on a stream is raw") << "" << text << ImageFormat::Raw << FileStatus::Ok << 0;
    // The length is given because the content ends in a NUL, which would otherwise be lost.
    QTest::newRow("raw with a leading ':' that does not parse")
        << "image.bin" << QByteArray(":\x01\x02\x03\n\xFF\x00", 7) << ImageFormat::Raw << FileStatus::Ok << 0;
    // The line of NUL bytes is thus the first one that counts, and it is no record. The valid
    // records after it do not matter.
    QTest::newRow("a line of NUL bytes is not blank: raw")
        << "image.bin" << QByteArray("\0\0\n", 3) + hex << ImageFormat::Raw << FileStatus::Ok << 0;
    // The four data bytes are there but the checksum is missing, so this does not count as a
    // record.
    QTest::newRow("a record that is cut: raw") << "image.bin" << QByteArray(":0400000044415441") << ImageFormat::Raw
                                               << FileStatus::Ok << 0;
    QTest::newRow("empty, raw") << "empty.bin" << QByteArray() << ImageFormat::Raw << FileStatus::Ok << 0;
    QTest::newRow("empty, named .hex") << "empty.hex" << QByteArray() << ImageFormat::Hex
                                       << FileStatus::NoEndRecord << 0;
    QTest::newRow("blank lines only, named .hex") << "blank.hex" << QByteArray("\n\n") << ImageFormat::Hex
                                                  << FileStatus::BadLine << 1;
}

void TestIhexLoad::formatByContentThenName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(ihex::ImageFormat, format);
    QFETCH(ihex::FileStatus, status);
    QFETCH(int, badLine);

    refill();
    ihex::LoadResult result;
    if (name.isEmpty()) {
        // The buffer reads straight from the fetched content, which outlives it.
        QBuffer stream(&content);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        result = ihex::LoadImageStream(stream, buffer());
    } else {
        result = ihex::LoadImageFile(writeFile(name, content), buffer());
    }
    QCOMPARE(result.format, format);
    QCOMPARE(result.status, status);
    QCOMPARE(result.nBadLine, badLine);
    QList<Stored> stored;
    // HEX leaves the decoded bytes, raw the file's own. In these rows any status but Ok leaves the
    // buffer as it was.
    if (status == ihex::FileStatus::Ok)
        stored << (format == ihex::ImageFormat::Hex ? Stored{0, "DATA"} : Stored{0, content});
    QCOMPARE(firstDifference(m_buffer, expectedImage(stored)), -1);
    QCOMPARE(describe(result.covered), merged(stored));
}

void TestIhexLoad::nothingBeyondTheLimit_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("limit");
    QTest::addColumn<ihex::FileStatus>("status");
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QList<Stored>>("stored");
    QTest::addColumn<bool>("beyond"); // raw: more bytes than the limit
    // Compared for raw loads only, like the column before it; the zeros in the HEX rows are not
    // checked.
    QTest::addColumn<qint64>("fileBytes");

    using ihex::FileStatus;
    const QByteArray end = ":00000001FF\n";
    // 0xF8 + 8 = 0x100: the data may end exactly at the limit.
    QTest::newRow("HEX up to the limit") << QByteArray(":0100000055AA\n:0800F8000102030405060708DC\n") + end << 0x100
                                         << FileStatus::Ok << 0
                                         << QList<Stored>{{0, "\x55"}, {0xF8, "\x01\x02\x03\x04\x05\x06\x07\x08"}}
                                         << false << qint64(0);
    // 0xF8 + 9 = 0x101, one too many. The limit works like the buffer's end: the file is refused,
    // the good first line with it.
    QTest::newRow("HEX a byte past the limit")
        << QByteArray(":0100000055AA\n:0900F800010203040506070809D2\n") + end << 0x100 << FileStatus::BadLine << 2
        << QList<Stored>{} << false << qint64(0);
    QTest::newRow("raw shorter") << QByteArray(100, 'r') << 0x100 << FileStatus::Ok << 0
                                 << QList<Stored>{{0, QByteArray(100, 'r')}} << false << qint64(100);
    QTest::newRow("raw as long") << QByteArray(0x100, 'r') << 0x100 << FileStatus::Ok << 0
                                 << QList<Stored>{{0, QByteArray(0x100, 'r')}} << false << qint64(0x100);
    // Raw is treated differently from HEX: of 300 bytes the first 256 are stored and the status
    // stays Ok. Only the flag and the file's full length tell that something was left out.
    QTest::newRow("raw longer") << QByteArray(0x12C, 'r') << 0x100 << FileStatus::Ok << 0
                                << QList<Stored>{{0, QByteArray(0x100, 'r')}} << true << qint64(0x12C);
    // Data up to the last byte of the buffer is accepted, so the larger limit does no harm to a
    // valid file.
    QTest::newRow("a limit above the buffer is the buffer")
        << QByteArray(":020000040007F3\n:02FFFE001122CE\n") + end << 2 * ihex::kImageSize << FileStatus::Ok << 0
        << QList<Stored>{{0x7FFFE, "\x11\x22"}} << false << qint64(0);
}

void TestIhexLoad::nothingBeyondTheLimit()
{
    QFETCH(QByteArray, content);
    QFETCH(int, limit);
    QFETCH(ihex::FileStatus, status);
    QFETCH(int, badLine);
    QFETCH(QList<Stored>, stored);
    QFETCH(bool, beyond);
    QFETCH(qint64, fileBytes);

    // The same on a named file and on a stream.
    for (const bool stream : {false, true}) {
        // Needed in both passes: otherwise the second would find the bytes of the first and pass
        // without storing anything.
        refill();
        QBuffer device(&content);
        QVERIFY(device.open(QIODevice::ReadOnly));
        const ihex::LoadResult result = stream ? ihex::LoadImageStream(device, buffer(), limit)
                                               : ihex::LoadImageFile(writeFile("limit.bin", content), buffer(), limit);
        QCOMPARE(result.status, status);
        QCOMPARE(result.nBadLine, badLine);
        QCOMPARE(firstDifference(m_buffer, expectedImage(stored)), -1);
        QCOMPARE(describe(result.covered), merged(stored));
        // The name limit.bin does not force this: the HEX rows are recognised by their content.
        if (result.format == ihex::ImageFormat::Raw) {
            QCOMPARE(result.bBeyondLimit, beyond);
            QCOMPARE(result.nFileBytes, fileBytes);
        }
    }
}

void TestIhexLoad::stopsAtTheFirstBadLine()
{
    // Line 2 is bad; what follows is never read: 4 GiB of a file that takes
    // no room on the disk, and a stream without end.
    const QByteArray start = ":0100000055AA\n:0100000055AB\n";
    const QString path = writeFile(QStringLiteral("huge.eep"), start);
    // The 64-bit constant matters, as 4 << 30 overflows an int. The added bytes read as zeros,
    // with no line end among them.
    QVERIFY(QFile::resize(path, Q_INT64_C(4) << 30));
    refill();
    const qint64 before = bytesReadSoFar();
    ihex::LoadResult result = loadWithin(std::chrono::seconds(10), [&] { return ihex::LoadImageFile(path, buffer()); });
    const qint64 read = bytesReadSoFar() - before;
    QCOMPARE(result.status, ihex::FileStatus::BadLine);
    QCOMPARE(result.nBadLine, 2);
    // The 1 MiB allowed leaves room for read-ahead and for the reads of /proc itself. Without a
    // count from the kernel, this check is skipped.
    if (before >= 0)
        QVERIFY2(read < 0x100000, qPrintable(QStringLiteral("%1 bytes read").arg(read)));

    EndlessStream stream(start);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    result = loadWithin(std::chrono::seconds(10), [&] { return ihex::LoadImageStream(stream, buffer()); });
    QCOMPARE(result.status, ihex::FileStatus::BadLine);
    QCOMPARE(result.nBadLine, 2);
    QVERIFY2(stream.read() < 0x100000, qPrintable(QStringLiteral("%1 bytes read").arg(stream.read())));
    // Covers both loads, as the buffer is not refilled between them.
    QCOMPARE(firstDifference(m_buffer, expectedImage({})), -1);
}

void TestIhexLoad::hexFileThatCannotBeOpened()
{
    refill();
    const ihex::LoadResult result = ihex::LoadHexImage(m_dir.filePath(QStringLiteral("absent.hex")), buffer());
    QCOMPARE(result.status, ihex::FileStatus::OpenFailed);
    QCOMPARE(firstDifference(m_buffer, expectedImage({})), -1);
}

void TestIhexLoad::pathWithoutFileName()
{
    QCOMPARE(ihex::LoadHexImage(QString(), buffer()).status, ihex::FileStatus::MissingName);
    // The folder exists, but a path that ends in a slash names no file. That is told apart from a
    // file that cannot be opened.
    QCOMPARE(ihex::LoadHexImage(m_dir.path() + QLatin1Char('/'), buffer()).status, ihex::FileStatus::MissingName);
    QCOMPARE(ihex::LoadRawImage(QString(), buffer()).status, ihex::FileStatus::MissingName);
}

void TestIhexLoad::resetsTheBaseForEveryFile()
{
    // A file that ends inside a high block must not move the next file's data.
    const QString high = writeFile(QStringLiteral("high.hex"), ":020000023000CC\n:00000001FF\n");
    const QString low = writeFile(QStringLiteral("low.hex"), ":0100000055AA\n:00000001FF\n");
    refill();
    // Leaves the base at 0x3000 * 16 = 0x30000 and stores nothing. Were that base kept, the 55 of
    // the second file would land at 0x30000 instead of 0.
    QCOMPARE(ihex::LoadHexImage(high, buffer()).status, ihex::FileStatus::Ok);
    QCOMPARE(ihex::LoadHexImage(low, buffer()).status, ihex::FileStatus::Ok);
    QCOMPARE(firstDifference(m_buffer, expectedImage({{0, "\x55"}})), -1);
}

void TestIhexLoad::loadsRawImage_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("read");

    QTest::newRow("10 bytes") << 10 << 10;
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("exactly the buffer") << ihex::kImageSize << ihex::kImageSize;
    // The 4096 bytes too many are dropped, and the status is still Ok.
    QTest::newRow("longer than the buffer") << ihex::kImageSize + 4096 << ihex::kImageSize;
}

void TestIhexLoad::loadsRawImage()
{
    QFETCH(int, length);
    QFETCH(int, read);

    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is (1792 + 1) & 0xFF = 1. A block stored 256 bytes off is therefore noticed.
    QByteArray content(length, '\0');
    for (int i = 0; i < length; ++i)
        content[i] = char((i * 7 + i / 251) & 0xFF);
    const QString path = writeFile(QStringLiteral("image.bin"), content);
    refill();
    const ihex::LoadResult result = ihex::LoadRawImage(path, buffer());
    QCOMPARE(result.status, ihex::FileStatus::Ok);
    QCOMPARE(result.nLoaded, read);
    QCOMPARE(firstDifference(m_buffer, expectedImage({{0, content.left(read)}})), -1);
}

void TestIhexLoad::rawReadFailureLeavesBuffer()
{
    FailingDevice device;
    QVERIFY(device.open(QIODevice::ReadOnly));
    refill();
    QCOMPARE(ihex::LoadRawStream(device, buffer()).status, ihex::FileStatus::ReadFailed);
    QCOMPARE(firstDifference(m_buffer, expectedImage({})), -1);
}

void TestIhexLoad::rawReadFailureAfterOpen()
{
    // Offset 0 of the process's own memory is never mapped: the file opens,
    // and its first read fails.
    QFile probe(QStringLiteral("/proc/self/mem"));
    char byte = 0;
    // The test needs a file that opens and then fails to read. Where either does not hold it is
    // skipped, since the load would then prove nothing.
    if (!probe.open(QIODevice::ReadOnly) || probe.read(&byte, 1) >= 0)
        QSKIP("/proc/self/mem does not give a read error here");
    probe.close();
    refill();
    // ReadFailed rather than OpenFailed shows that the load got past opening the file.
    QCOMPARE(ihex::LoadRawImage(probe.fileName(), buffer()).status, ihex::FileStatus::ReadFailed);
    QCOMPARE(firstDifference(m_buffer, expectedImage({})), -1);
}

void TestIhexLoad::rawFileThatCannotBeOpened()
{
    refill();
    QCOMPARE(ihex::LoadRawImage(m_dir.filePath(QStringLiteral("absent.bin")), buffer()).status,
             ihex::FileStatus::OpenFailed);
    QCOMPARE(firstDifference(m_buffer, expectedImage({})), -1);
}

void TestIhexLoad::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<Special>("special");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<ihex::FileStatus>("status");

    using ihex::FileStatus;
    // Opening a FIFO to read normally blocks until somebody writes, and /dev/zero never ends;
    // either would hang a load that did not look at the kind of file first.
    QTest::newRow("FIFO, HEX") << Special::Fifo << true << FileStatus::OpenFailed;
    QTest::newRow("FIFO, raw") << Special::Fifo << false << FileStatus::OpenFailed;
    QTest::newRow("link to /dev/zero, HEX") << Special::LinkToZero << true << FileStatus::OpenFailed;
    QTest::newRow("link to /dev/zero, raw") << Special::LinkToZero << false << FileStatus::OpenFailed;
    QTest::newRow("folder, HEX") << Special::Folder << true << FileStatus::OpenFailed;
    // Links are followed: what counts is the target, not the link.
    QTest::newRow("link to a file, HEX") << Special::LinkToFile << true << FileStatus::Ok;
    QTest::newRow("link to a file, raw") << Special::LinkToFile << false << FileStatus::Ok;
}

void TestIhexLoad::onlyRegularFilesAreRead()
{
    QFETCH(Special, special);
    QFETCH(bool, hex);
    QFETCH(ihex::FileStatus, status);

    // A new folder for each row, because mkfifo, mkdir and link all fail when the name is already
    // taken.
    QTemporaryDir dir;
    const QString path = dir.filePath(hex ? QStringLiteral("x.hex") : QStringLiteral("x.bin"));
    const QByteArray content = ":0100000055AA\n:00000001FF\n";
    switch (special) {
    case Special::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Special::LinkToZero:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Special::Folder:
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
        break;
    case Special::LinkToFile: {
        QFile target(dir.filePath(QStringLiteral("target")));
        QVERIFY(target.open(QIODevice::WriteOnly) && target.write(content) == content.size());
        // Closing writes out the buffered content; without it the load could find the target still
        // empty.
        target.close();
        QVERIFY(QFile::link(target.fileName(), path));
        break;
    }
    }
    refill();
    const ihex::LoadResult result = loadWithin(std::chrono::seconds(10), [&] {
        return hex ? ihex::LoadHexImage(path, buffer()) : ihex::LoadRawImage(path, buffer());
    });
    QCOMPARE(result.status, status);
    // The same file gives one decoded byte as HEX and its own text as raw. A refused file gives
    // nothing, so the comparison below is with the bare fill.
    const QByteArray stored = status != ihex::FileStatus::Ok ? QByteArray() : hex ? QByteArray("\x55") : content;
    QCOMPARE(firstDifference(m_buffer, expectedImage({{0, stored}})), -1);
}

void TestIhexLoad::loadedCountStopsAtTheLargestInt()
{
    // The records of a 4.4 GB file, 255 data bytes each, without the file:
    // past 2^31 bytes the count stays at INT_MAX.
    constexpr int kRecords = INT_MAX / 255 + 2;
    // 255 is the most that a record's one-byte count can express. All records share this array, so
    // the test needs hardly any memory.
    std::uint8_t data[255];
    for (int i = 0; i < 255; ++i)
        data[i] = std::uint8_t(i);
    int given = 0;
    // Calls 0 to kRecords - 1 give data, and call kRecords gives the end record. The result
    // compares the number before the increment, so it is true up to and including the end record
    // and false afterwards.
    const ihex::HexRecordSource records = [&](ihex::HexRecord& record) {
        record.bAccepted = true;
        record.type = given < kRecords ? 0 : 1;
        record.address = 0;
        record.count = given < kRecords ? 255 : 0;
        record.data = data;
        return given++ <= kRecords;
    };
    refill();
    const ihex::LoadResult result = ihex::LoadHexRecords(records, buffer());
    QCOMPARE(result.status, ihex::FileStatus::Ok);
    // INT_MAX / 255 is 8421504, whose records hold 2147483520 bytes, 127 short of INT_MAX. The
    // next record crosses the limit, and the last one is added when the count is already there; a
    // plain int sum would overflow.
    QCOMPARE(result.nLoaded, INT_MAX);
    // The end record was the last one asked for; one more call would have made this kRecords + 2.
    QCOMPARE(given, kRecords + 1);
    // Every record has address 0, so the bytes of one record are all that the buffer shows in the
    // end.
    QCOMPARE(firstDifference(m_buffer, expectedImage({{0, QByteArray(reinterpret_cast<const char*>(data), 255)}})),
             -1);
}

KARVELIN_TEST_MAIN(TestIhexLoad)
#include "tst_ihex_load.moc"
