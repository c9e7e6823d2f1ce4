// SPDX-License-Identifier: GPL-3.0-or-later
// Saving the buffer as Intel HEX and as a raw image: the exact text, the
// record layout for each memory size, round trips, and failed writes.

#include "fiforeader.h"
#include "filesizelimit.h"
#include "readonlyfolder.h"
#include "randomimage.h"
#include "testmain.h"

#include "ihex/hexwriter.h"
#include "ihex/imagefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The segment record of each 64 KiB block, as other tools read them.
const char* const kBlockRecords[8] = {
    ":020000020000FC", ":020000021000EC", ":020000022000DC", ":020000023000CC",
    ":020000024000BC", ":020000025000AC", ":0200000260009C", ":0200000270008C",
};

// The length is fixed and not taken from the vector, so the vector must hold at least kImageSize
// bytes and outlive the view.
ihex::ConstImage view(const std::vector<std::uint8_t>& image)
{
    return ihex::ConstImage(image.data(), ihex::kImageSize);
}

// The HEX text made in memory, without a file. Later tests use it as the expected content of saved
// files.
QByteArray saveToText(const std::vector<std::uint8_t>& image, int size)
{
    return QByteArray::fromStdString(ihex::SaveHexText(view(image), size));
}

// A file that cannot be opened gives a marker that no save writes, so it cannot be confused with
// an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What a save is pointed at, and who is at the other end.
enum class Target {
    FifoWithReader,
    FifoWithoutReader,
    FifoReaderQuits,
    NullDevice, // a node of its own for /dev/null's device
    DevFull,
    BlockDevice,
    Folder,
    LinkToFile,
    LinkToFifo,
    LongName,
    MissingFolder,
};

// The file type of a path without following links, as "FIFO", "link", ...
QString typeOf(const QString& path)
{
    // lstat looks at the link itself. With stat, a save that replaced a link by a regular file
    // would go unnoticed, since both would read as a file. Any failure, such as a missing path or
    // a name that is too long, gives "none".
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("none");
    switch (info.st_mode & S_IFMT) {
    case S_IFIFO: return QStringLiteral("FIFO");
    case S_IFCHR: return QStringLiteral("character device");
    case S_IFBLK: return QStringLiteral("block device");
    case S_IFDIR: return QStringLiteral("folder");
    case S_IFLNK: return QStringLiteral("link");
    case S_IFREG: return QStringLiteral("file");
    default: return QStringLiteral("other");
    }
}

// A save that hangs must fail the suite, not stall it.
template <typename Result>
Result within(std::chrono::seconds limit, std::function<Result()> work)
{
    // The async policy forces a thread of its own. A deferred task would start only at get(), and
    // the time limit would mean nothing.
    std::future<Result> result = std::async(std::launch::async, std::move(work));
    // The destructor of a future from std::async waits for its task, so returning or throwing here
    // would hang on the stuck save. qFatal ends the process instead.
    if (result.wait_for(limit) != std::future_status::ready)
        qFatal("the save did not return within %lld s", static_cast<long long>(limit.count()));
    return result.get();
}

} // namespace

Q_DECLARE_METATYPE(ihex::FileStatus)
Q_DECLARE_METATYPE(Target)

class TestIhexSave : public QObject
{
    Q_OBJECT

private slots:
    void sixteenBytes();
    void recordOf32Bytes();
    void recordLayout_data();
    void recordLayout();
    void roundTrip_data();
    void roundTrip();
    void saverFeedsTheWriterByteByByte_data();
    void saverFeedsTheWriterByteByByte();
    void twoSavesAreIdentical();
    void recordsBreakAtGaps();
    void segmentRecordTable();
    void rawImageIsExactlyTheSize_data();
    void rawImageIsExactlyTheSize();
    void failedWriteKeepsPreviousFile_data();
    void failedWriteKeepsPreviousFile();
    void readOnlyFolderKeepsPreviousFile();
    void folderThatDoesNotExist();
    void targetsThatAreNoRegularFile_data();
    void targetsThatAreNoRegularFile();

private:
    // Shared by the tests that leave plain files behind. Tests that count what is in a folder make
    // one of their own.
    QTemporaryDir m_dir;
};

void TestIhexSave::sixteenBytes()
{
    // The whole buffer is FF, but the size limits the output to one record of sixteen bytes.
    const std::vector<std::uint8_t> image(ihex::kImageSize, 0xFF);
    QCOMPARE(saveToText(image, 16), QByteArray(":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n:00000001FF\r\n"));
}

void TestIhexSave::recordOf32Bytes()
{
    std::vector<std::uint8_t> image(ihex::kImageSize, 0);
    // The pattern lies at 0x20 to 0x3F, so it fills the second record exactly and the record's
    // address is not zero.
    for (int i = 0; i < 32; ++i)
        image[0x20 + i] = std::uint8_t(i);
    // Splitting at the line feed leaves the carriage return on every line and an empty piece after
    // the last one.
    const QList<QByteArray> lines = saveToText(image, 64).split('\n');
    QCOMPARE(lines.size(), 4); // two records, the end record, nothing after the last line end
    // The sum is 0x20 for the count, 0x20 for the address and 0x1F0 for the bytes 0 to 31,
    // together 0x230, hence D0.
    QCOMPARE(lines[1], QByteArray(":20002000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FD0\r"));
}

void TestIhexSave::recordLayout_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    // 100 = 3 * 32 + 4, so the fourth record holds only four bytes.
    QTest::newRow("100, a short last record") << 100;
    QTest::newRow("1024") << 1024;
    QTest::newRow("0x10000") << 0x10000;
    QTest::newRow("0x20000") << 0x20000;
    QTest::newRow("0x80000") << 0x80000;
}

void TestIhexSave::recordLayout()
{
    // Each line as other tools expect it: a segment record before each block
    // of a memory above 64 KiB, then records of 32 bytes (or the rest), each
    // with the block offset of its first byte, its own bytes in upper-case
    // digits and a checksum that makes the line sum to zero; the end record.
    QFETCH(int, size);
    const std::vector<std::uint8_t> image = randomImage(quint32(size));
    const QByteArray text = saveToText(image, size);
    QVERIFY(text.endsWith("\r\n"));
    // The last line end is cut off first, so there is no empty piece at the end and the end record
    // is the one line without a carriage return.
    const QList<QByteArray> lines = text.chopped(2).split('\n');

    int line = 0;
    for (int offset = 0; offset < size; offset += 32, ++line) {
        // Offset 0 counts too: above 64 KiB the first block also starts with a segment record. At
        // exactly 0x10000 bytes there is none.
        if (size > 0x10000 && (offset & 0xFFFF) == 0) {
            QCOMPARE(lines.value(line), QByteArray(kBlockRecords[offset >> 16]) + '\r');
            // The loop's own step counts the data record, so the segment record needs a step of
            // its own.
            ++line;
        }
        const int count = qMin(32, size - offset);
        QByteArray expected = QString::asprintf(":%02X%04X00", count, offset & 0xFFFF).toLatin1();
        // Both address bytes enter the sum separately. At offset 0x1234 they add 0x12 + 0x34 =
        // 0x46. The type is 00 and adds nothing.
        int sum = count + ((offset >> 8) & 0xFF) + (offset & 0xFF);
        for (int i = 0; i < count; ++i) {
            expected += QString::asprintf("%02X", image[offset + i]).toLatin1();
            sum += image[offset + i];
        }
        expected += QString::asprintf("%02X\r", (0x100 - (sum & 0xFF)) & 0xFF).toLatin1();
        // value() gives an empty array past the end of the list, so missing lines show up as a
        // mismatch and not as an access out of range.
        if (lines.value(line) != expected)
            QFAIL(qPrintable(QStringLiteral("line %1 is %2, expected %3")
                                 .arg(line + 1)
                                 .arg(QString::fromLatin1(lines.value(line)), QString::fromLatin1(expected))));
    }
    QCOMPARE(lines.value(line), QByteArray(":00000001FF"));
    // The end record must be the last line, with nothing behind it.
    QCOMPARE(lines.size(), line + 1);
}

void TestIhexSave::roundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("1000") << 1000;
    QTest::newRow("0x10000") << 0x10000;
    QTest::newRow("0x20000") << 0x20000;
    QTest::newRow("0x80000") << 0x80000;
}

void TestIhexSave::roundTrip()
{
    QFETCH(int, size);
    const std::vector<std::uint8_t> image = randomImage(0xC0FFEE + quint32(size));
    const QString path = m_dir.filePath(QStringLiteral("round.hex"));
    QCOMPARE(ihex::SaveHexImage(path, view(image), size), ihex::FileStatus::Ok);

    // The fill shows what the loader leaves alone: the bytes from size on must still be 0x5A
    // afterwards.
    std::vector<std::uint8_t> loaded(ihex::kImageSize, 0x5A);
    const ihex::LoadResult result = ihex::LoadHexImage(path, ihex::Image(loaded.data(), ihex::kImageSize));
    QCOMPARE(result.status, ihex::FileStatus::Ok);
    QCOMPARE(result.nLoaded, size);
    QCOMPARE(result.nBadLine, 0);
    QVERIFY(std::equal(image.begin(), image.begin() + size, loaded.begin()));
    QVERIFY(std::all_of(loaded.begin() + size, loaded.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

void TestIhexSave::saverFeedsTheWriterByteByByte_data()
{
    QTest::addColumn<int>("size");
    // The sizes sit on both sides of the borders: 31, 32 and 33 around a full record, 0x10000 and
    // 0x10001 around the first size with segment records. 0x20000 + 17 ends in a short record in a
    // third block.
    for (const int size : {1, 31, 32, 33, 0x10000, 0x10001, 0x20000 + 17, 0x80000})
        QTest::newRow(QByteArray::number(size, 16).constData()) << size;
}

void TestIhexSave::saverFeedsTheWriterByteByByte()
{
    // The saver takes runs of bytes at once; the file must be the one that
    // handing every byte to PutHexByte in turn gives.
    QFETCH(int, size);
    const std::vector<std::uint8_t> image = randomImage(quint32(size) + 99);
    std::string expected;
    for (int p = 0; p < size; ++p) {
        PutHexByte(expected, image[std::size_t(p)], p, false, false);
        // The segment record is asked for after the first byte of its block. That byte is still
        // pending in the writer then, so the record comes out ahead of it, as recordsBreakAtGaps
        // shows.
        if (size > 0x10000 && (p & 0xFFFF) == 0)
            PutHexByte(expected, 0, p, false, true);
    }
    // The closing call writes out the pending bytes before the end record. Its byte and address
    // arguments are not data.
    PutHexByte(expected, 0, 0, true, false);
    QCOMPARE(saveToText(image, size), QByteArray::fromStdString(expected));
}

void TestIhexSave::twoSavesAreIdentical()
{
    const std::vector<std::uint8_t> image = randomImage(7);
    const QString first = m_dir.filePath(QStringLiteral("first.hex"));
    const QString second = m_dir.filePath(QStringLiteral("second.hex"));
    // 0x20000 bytes take in two segment records, so these are part of the comparison.
    QCOMPARE(ihex::SaveHexImage(first, view(image), 0x20000), ihex::FileStatus::Ok);
    QCOMPARE(ihex::SaveHexImage(second, view(image), 0x20000), ihex::FileStatus::Ok);
    QCOMPARE(readAll(second), readAll(first));
}

void TestIhexSave::recordsBreakAtGaps()
{
    std::string out;
    // The two flags ask for the end record and for a segment record, in this order. The bytes at
    // 0x10 and 0x11 are neighbours and share a record, while the jump to 0x40 closes it.
    PutHexByte(out, 0x11, 0x10, false, false);
    PutHexByte(out, 0x22, 0x11, false, false);
    PutHexByte(out, 0x33, 0x40, false, false);
    // The segment record for 0x20000 therefore comes before the record with 0x33 in the text. A
    // caller has to keep this in mind when it mixes bytes and segment records.
    PutHexByte(out, 0, 0x20000, false, true); // the byte at 0x40 is still pending
    PutHexByte(out, 0, 0, true, false);
    QCOMPARE(QByteArray::fromStdString(out), QByteArray(":020010001122BB\r\n:020000022000DC\r\n:0100400033"
                              "8C\r\n:00000001FF\r\n"));
}

void TestIhexSave::segmentRecordTable()
{
    // Segment value = offset bits 16-19 times 0x1000, with the usual checksum.
    for (int block = 0; block < 16; ++block) {
        const int value = block * 0x1000;
        // The count 02, the type 02 and the high byte of the value. The low byte is zero for every
        // block. Block 2 gives 2 + 2 + 0x20 = 0x24, hence DC.
        const int sum = 2 + 2 + (value >> 8);
        QCOMPARE(QByteArray(kSegmentRecords[block]),
                 QString::asprintf(":02000002%04X%02X", value, (0x100 - (sum & 0xFF)) & 0xFF).toLatin1());
    }
}

void TestIhexSave::rawImageIsExactlyTheSize_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("0x80000") << 0x80000;
}

void TestIhexSave::rawImageIsExactlyTheSize()
{
    QFETCH(int, size);
    const std::vector<std::uint8_t> image = randomImage(11);
    const QString path = m_dir.filePath(QStringLiteral("image.bin"));
    QCOMPARE(ihex::SaveRawImage(path, view(image), size), ihex::FileStatus::Ok);
    // The file has to hold the first size bytes and nothing else, neither a header nor the rest of
    // the buffer.
    QCOMPARE(readAll(path), QByteArray(reinterpret_cast<const char*>(image.data()), size));
}

void TestIhexSave::failedWriteKeepsPreviousFile_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("size");
    // 2048 bytes of HEX text fail only when the last buffered piece is written.
    QTest::newRow("Intel HEX, 2048") << true << 2048;
    // The text is far longer than 4 KiB, so the write can fail well before the last piece. With
    // 2048 bytes it is 64 records of 77 characters and an end record of 13, 4941 in all, just over
    // the limit.
    QTest::newRow("Intel HEX, 0x10000") << true << 0x10000;
    QTest::newRow("raw image, 0x10000") << false << 0x10000;
}

void TestIhexSave::failedWriteKeepsPreviousFile()
{
    QFETCH(bool, hex);
    QFETCH(int, size);
    // A folder of its own, so that the listing below shows whatever the failed save left behind.
    QTemporaryDir dir;
    const QString path = dir.filePath(hex ? QStringLiteral("full.hex") : QStringLiteral("full.bin"));
    const QByteArray previous = "the previous file\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(previous);
    }
    const std::vector<std::uint8_t> image = randomImage(3);
    ihex::FileStatus status = ihex::FileStatus::Ok;
    {
        // As if the file system were full after 4 KiB.
        testsupport::FileSizeLimit limit(4096);
        // Without a working limit the save would succeed and the test would say nothing about
        // failed writes.
        QVERIFY(limit.active());
        status = hex ? ihex::SaveHexImage(path, view(image), size) : ihex::SaveRawImage(path, view(image), size);
    }
    QCOMPARE(status, ihex::FileStatus::WriteFailed);
    // The old content must survive whole. Writing straight into the target would have cut it off
    // before the error appeared.
    QCOMPARE(readAll(path), previous);
    // Hidden files are listed as well, so a half-written replacement would be seen under any name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});

    if (hex) {
        // The limit ended with the scope above. The same path must now take the save, so the
        // failure left nothing that stands in its way.
        QCOMPARE(ihex::SaveHexImage(path, view(image), size), ihex::FileStatus::Ok);
        QCOMPARE(readAll(path), saveToText(image, size));
    }
}

void TestIhexSave::readOnlyFolderKeepsPreviousFile()
{
    // The previous file itself is writable, but no replacement can be made
    // beside it: a failed write that leaves it as it was. A new file there
    // cannot be created at all.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("locked.hex"));
    const QString absent = dir.filePath(QStringLiteral("new.hex"));
    const QByteArray previous = "the previous file\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(previous);
    }
    const std::vector<std::uint8_t> image = randomImage(5);
    ihex::FileStatus hexStatus = ihex::FileStatus::Ok;
    ihex::FileStatus rawStatus = ihex::FileStatus::Ok;
    ihex::FileStatus newHexStatus = ihex::FileStatus::Ok;
    ihex::FileStatus newRawStatus = ihex::FileStatus::Ok;
    {
        testsupport::ReadOnlyFolder locked(dir.path());
        // Root, for one, may write in spite of the folder's permissions, and the saves would then
        // succeed.
        if (!locked.active())
            QSKIP("files can still be created in a folder without write permission here");
        hexStatus = ihex::SaveHexImage(path, view(image), 1024);
        rawStatus = ihex::SaveRawImage(path, view(image), 1024);
        newHexStatus = ihex::SaveHexImage(absent, view(image), 1024);
        newRawStatus = ihex::SaveRawImage(absent, view(image), 1024);
    }
    // The status depends on whether the target exists: a file that is there but cannot be replaced
    // is a failed write, a file that cannot be made is a failed open.
    QCOMPARE(hexStatus, ihex::FileStatus::WriteFailed);
    QCOMPARE(rawStatus, ihex::FileStatus::WriteFailed);
    QCOMPARE(newHexStatus, ihex::FileStatus::OpenFailed);
    QCOMPARE(newRawStatus, ihex::FileStatus::OpenFailed);
    QCOMPARE(readAll(path), previous);
    // Only the old file may be in the folder, so neither new.hex nor a temporary file was left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
}

void TestIhexSave::folderThatDoesNotExist()
{
    const std::vector<std::uint8_t> image(ihex::kImageSize, 0);
    const QString path = m_dir.filePath(QStringLiteral("absent/file.hex"));
    QCOMPARE(ihex::SaveHexImage(path, view(image), 16), ihex::FileStatus::OpenFailed);
    QCOMPARE(ihex::SaveRawImage(path, view(image), 16), ihex::FileStatus::OpenFailed);
    // An empty name has a status of its own and is told apart from a path that cannot be opened.
    QCOMPARE(ihex::SaveHexImage(QString(), view(image), 16), ihex::FileStatus::MissingName);
    // The save must not create the missing folder on its way.
    QVERIFY(!QFileInfo::exists(path));
}

void TestIhexSave::targetsThatAreNoRegularFile_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<ihex::FileStatus>("opened"); // what Open finds, before any data
    // The result after both steps. Where opening fails there is no second step, so these rows
    // repeat the first status.
    QTest::addColumn<ihex::FileStatus>("written");
    // The errno value that the failed step reports, or 0 after success.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("type"); // of the path afterwards

    using ihex::FileStatus;
    const QString fifo = QStringLiteral("FIFO");
    QTest::newRow("FIFO with a reader") << Target::FifoWithReader << FileStatus::Ok << FileStatus::Ok << 0 << fifo;
    // A blocking open for writing would wait here until a reader came. ENXIO is the answer to a
    // non-blocking open, so the save comes back at once.
    QTest::newRow("FIFO without a reader fails at once")
        << Target::FifoWithoutReader << FileStatus::OpenFailed << FileStatus::OpenFailed << ENXIO << fifo;
    // Writing to a FIFO whose reader is gone also raises SIGPIPE, which by default ends the
    // process. EPIPE can be reported only if that signal is kept from doing so.
    QTest::newRow("FIFO whose reader quits") << Target::FifoReaderQuits << FileStatus::Ok << FileStatus::WriteFailed
                                             << EPIPE << fifo;
    QTest::newRow("a node for /dev/null") << Target::NullDevice << FileStatus::Ok << FileStatus::Ok << 0
                                          << QStringLiteral("character device");
    // /dev/full opens like any device and refuses every write with ENOSPC, so the error can show
    // only in the second step.
    QTest::newRow("/dev/full") << Target::DevFull << FileStatus::Ok << FileStatus::WriteFailed << ENOSPC
                               << QStringLiteral("character device");
    // The kernel answers ENXIO for a node without a driver. EOPNOTSUPP thus shows that the saver
    // itself turns block devices down.
    QTest::newRow("block device") << Target::BlockDevice << FileStatus::OpenFailed << FileStatus::OpenFailed
                                  << EOPNOTSUPP << QStringLiteral("block device");
    QTest::newRow("folder") << Target::Folder << FileStatus::OpenFailed << FileStatus::OpenFailed << EISDIR
                            << QStringLiteral("folder");
    // The path must still be a link afterwards: the save goes through it to the file and does not
    // put a new file in its place.
    QTest::newRow("link to a file") << Target::LinkToFile << FileStatus::Ok << FileStatus::Ok << 0
                                    << QStringLiteral("link");
    QTest::newRow("link to a FIFO with a reader") << Target::LinkToFifo << FileStatus::Ok << FileStatus::Ok << 0
                                                  << QStringLiteral("link");
    // Linux file systems commonly end names at 255 bytes. The name is 296 letters and the four
    // characters of ".hex".
    QTest::newRow("a name of 300 characters") << Target::LongName << FileStatus::OpenFailed << FileStatus::OpenFailed
                                              << ENAMETOOLONG << QStringLiteral("none");
    QTest::newRow("a folder that does not exist") << Target::MissingFolder << FileStatus::OpenFailed
                                                  << FileStatus::OpenFailed << ENOENT << QStringLiteral("none");
}

void TestIhexSave::targetsThatAreNoRegularFile()
{
    QFETCH(Target, target);
    QFETCH(ihex::FileStatus, opened);
    QFETCH(ihex::FileStatus, written);
    QFETCH(int, error);
    QFETCH(QString, type);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("out.hex"));
    const QString file = dir.filePath(QStringLiteral("file.hex"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QByteArray name = QFile::encodeName(path);
    // Stays empty in the rows without a reader, and the checks below ask for it before they use
    // it.
    std::optional<testsupport::FifoReader> reader;
    switch (target) {
    case Target::FifoWithReader:
    case Target::FifoWithoutReader:
    case Target::FifoReaderQuits:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        if (target != Target::FifoWithoutReader)
            reader.emplace(path, target == Target::FifoReaderQuits ? 100 : -1);
        break;
    case Target::NullDevice:
    case Target::BlockDevice:
        if (geteuid() != 0)
            QSKIP("device nodes are made by root only");
        // Major 240 is for local use: no driver answers it.
        QCOMPARE(::mknod(name.constData(), target == Target::NullDevice ? S_IFCHR | 0600 : S_IFBLK | 0600,
                         target == Target::NullDevice ? makedev(1, 3) : makedev(240, 0)),
                 0);
        break;
    case Target::DevFull:
        path = QStringLiteral("/dev/full");
        break;
    case Target::Folder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.hex")));
        break;
    case Target::LinkToFile:
        // The temporary QFile creates an empty file and closes it again at the end of the
        // statement. The link then has a target.
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(file, path));
        break;
    case Target::LinkToFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
        // The reader opens the FIFO itself while the save gets the link, so the text arrives only
        // if the link is followed.
        reader.emplace(fifo);
        break;
    case Target::LongName:
        path = dir.filePath(QString(296, QLatin1Char('n')) + QStringLiteral(".hex"));
        break;
    case Target::MissingFolder:
        path = dir.filePath(QStringLiteral("absent/out.hex"));
        break;
    }
    if (reader)
        QVERIFY(reader->active());

    const std::vector<std::uint8_t> image = randomImage(17);
    // The HEX text is 16384 records of 77 characters, 8 segment records of 17 and the end record
    // of 13, 1261717 in all. A FIFO on Linux holds 64 KiB by default, so the save has to keep pace
    // with the reader.
    const int size = 0x80000; // more than a FIFO holds
    ihex::ImageOutput output;
    // Opening and writing are timed separately, since either can block on a FIFO. The lambda
    // refers to locals of this function, which stay alive because the function waits for the
    // result.
    const ihex::SaveResult open = within<ihex::SaveResult>(std::chrono::seconds(10), [&] { return output.Open(path); });
    QCOMPARE(open.status, opened);
    ihex::SaveResult result = open;
    // Write is called only on an output that opened. Otherwise the result of Open stands and is
    // compared with the second status as well.
    if (open.status == ihex::FileStatus::Ok)
        result = within<ihex::SaveResult>(std::chrono::seconds(30),
                                          [&] { return output.Write(view(image), size, ihex::ImageFormat::Hex); });
    QCOMPARE(result.status, written);
    QCOMPARE(result.nError, error);
    if (target != Target::DevFull)
        QCOMPARE(typeOf(path), type);

    const QByteArray text = saveToText(image, size);
    // The reader must have received the complete text, through the link as well as directly.
    if (reader && written == ihex::FileStatus::Ok)
        QVERIFY(reader->Finish() == text);
    if (target == Target::LinkToFile)
        QVERIFY(readAll(file) == text);
    // Nothing was left beside the target.
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // A row makes at most two entries itself, a link and what it points to. QDir::System is needed
    // to see FIFOs and device nodes, which entryList leaves out otherwise.
    QVERIFY2(left.size() <= 2, qPrintable(left.join(QLatin1Char(' '))));
}

KARVELIN_TEST_MAIN(TestIhexSave)
#include "tst_ihex_save.moc"
