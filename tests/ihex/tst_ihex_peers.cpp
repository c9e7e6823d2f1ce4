// SPDX-License-Identifier: GPL-3.0-or-later
// Files written here read back by binutils' objcopy and by srec_cat to the
// same bytes, and their files load here to the same bytes; address records
// place data where srec_cat places them. Skipped where the tools are not
// installed (scripts/setup installs them).

#include "randomimage.h"
#include "testfiles.h"
#include "testmain.h"

#include "ihex/imagefiles.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

// The outside tool a file is exchanged with. Both convert in both directions, but the address
// record rows are held against srec_cat alone.
enum class Peer { Objcopy, SrecCat };

QString toolName(Peer peer)
{
    return peer == Peer::Objcopy ? QStringLiteral("objcopy") : QStringLiteral("srec_cat");
}

QString packageName(Peer peer)
{
    return peer == Peer::Objcopy ? QStringLiteral("binutils") : QStringLiteral("srecord");
}

// The order of the arguments is part of each tool's syntax: objcopy takes its formats first and
// the two file names last, while srec_cat wants the format right behind the file it describes.
QStringList hexToBinary(Peer peer, const QString& hex, const QString& bin)
{
    if (peer == Peer::Objcopy)
        return {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"), QStringLiteral("binary"), hex, bin};
    return {hex, QStringLiteral("-intel"), QStringLiteral("-o"), bin, QStringLiteral("-binary")};
}

QStringList binaryToHex(Peer peer, const QString& bin, const QString& hex)
{
    if (peer == Peer::Objcopy)
        return {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"), bin, hex};
    return {bin, QStringLiteral("-binary"), QStringLiteral("-o"), hex, QStringLiteral("-intel")};
}

// How srec_cat reads a file against the loader here.
enum class SrecCat {
    Same,         // the same bytes at the same offsets
    BothRefuse,   // srec_cat fails; the loader names a bad line
    BeyondBuffer, // srec_cat puts data beyond the buffer; the loader names a bad line
    // A record that runs past 0xFFFF under a segment base: srec_cat wraps it
    // inside the segment, the loader goes on into the next 64 KiB, as under
    // a linear base, so that the bytes of a record stay in order.
    Carries,
};

} // namespace

// Test columns travel through QVariant, which has to know the enums as metatypes. The macro must
// stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(SrecCat)

class TestIhexPeers : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the rows of a test by the suffix _data, so both directions need a slot of that
    // name although they share one table.
    void peerReadsSavedFile_data() { sizesAndPeers(); }
    void peerReadsSavedFile();
    void peerFileLoads_data() { sizesAndPeers(); }
    void peerFileLoads();
    void addressRecordsAsSrecCat_data();
    void addressRecordsAsSrecCat();

private:
    // Shared by all rows, which reuse the same file names. This is why a tool's output file is
    // removed before the tool runs.
    QTemporaryDir m_dir;

    static void sizesAndPeers();
    // The tool's path, or a skip naming the package to install.
    static QString findTool(Peer peer);
    static bool run(const QString& tool, const QStringList& arguments);
};

void TestIhexPeers::sizesAndPeers()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<int>("size");
    for (const Peer peer : {Peer::Objcopy, Peer::SrecCat}) {
        // Offsets up to 0x10000 bytes fit the 16-bit address field. 0x20000 is the first size here
        // that needs address records, and 0x80000 fills the whole buffer.
        for (const int size : {16, 1024, 0x10000, 0x20000, 0x80000}) {
            const QByteArray row = toolName(peer).toLatin1() + ", " + QByteArray::number(size);
            QTest::newRow(row.constData()) << peer << size;
        }
    }
}

// Gives an empty string when the tool is not in the PATH. The callers do the skipping themselves,
// because QSKIP works by leaving the function it stands in.
QString TestIhexPeers::findTool(Peer peer)
{
    return QStandardPaths::findExecutable(toolName(peer));
}

// True only for a tool that started, ended by itself within 60 seconds and returned 0. A crash, a
// time-out and a tool that cannot be started all give false.
bool TestIhexPeers::run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    // The tool's error messages go to the test's own error output, where they explain a failed
    // row.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, arguments);
    // The exit code means something only after a normal exit, so the status is asked first.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// The direction from here to the peer: save as Intel HEX, let the tool turn it into a binary, and
// compare that with the first size bytes of the image.
void TestIhexPeers::peerReadsSavedFile()
{
    QFETCH(Peer, peer);
    QFETCH(int, size);
    const QString tool = findTool(peer);
    if (tool.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 not found: install %2").arg(toolName(peer), packageName(peer))));

    const std::vector<std::uint8_t> image = randomImage(quint32(size) * 3 + 1);
    const QString hex = m_dir.filePath(QStringLiteral("saved.hex"));
    const QString bin = m_dir.filePath(QStringLiteral("saved.bin"));
    // If the tool wrote nothing, the binary of an earlier row would otherwise be read in its
    // place.
    QFile::remove(bin);
    QCOMPARE(ihex::SaveHexImage(hex, ihex::ConstImage(image.data(), ihex::kImageSize), size), ihex::FileStatus::Ok);
    QVERIFY(run(tool, hexToBinary(peer, hex, bin)));

    QFile file(bin);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray read = file.readAll();
    // A record placed too high would make the file longer and a lost last record would make it
    // shorter, so the length is compared before the bytes.
    QCOMPARE(read.size(), size);
    QVERIFY(read == QByteArray::fromRawData(reinterpret_cast<const char*>(image.data()), size));
}

// The opposite direction: the tool makes the HEX file out of raw bytes and the loader here reads
// it.
void TestIhexPeers::peerFileLoads()
{
    QFETCH(Peer, peer);
    QFETCH(int, size);
    const QString tool = findTool(peer);
    if (tool.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 not found: install %2").arg(toolName(peer), packageName(peer))));

    const std::vector<std::uint8_t> image = randomImage(quint32(size) * 5 + 2);
    const QString bin = m_dir.filePath(QStringLiteral("peer.bin"));
    const QString hex = m_dir.filePath(QStringLiteral("peer.hex"));
    {
        // The inner scope closes the file, so that all bytes are on disk before the tool opens it.
        QFile file(bin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reinterpret_cast<const char*>(image.data()), size), qint64(size));
    }
    QFile::remove(hex);
    QVERIFY(run(tool, binaryToHex(peer, bin, hex)));

    // A fill unlike the image shows blocks that land over each other.
    std::vector<std::uint8_t> loaded(ihex::kImageSize, 0);
    const ihex::LoadResult result = ihex::LoadHexImage(hex, ihex::Image(loaded.data(), ihex::kImageSize));
    QCOMPARE(result.status, ihex::FileStatus::Ok);
    QCOMPARE(result.nBadLine, 0);
    // The tool's file covers offsets 0 to size - 1 without gaps, so what was loaded equals the
    // size.
    QCOMPARE(result.nLoaded, size);
    QVERIFY(std::equal(image.begin(), image.begin() + size, loaded.begin()));
    // Bytes behind the image must still hold the fill. At 0x80000 the range is empty and the check
    // holds by itself.
    QVERIFY(std::all_of(loaded.begin() + size, loaded.end(), [](std::uint8_t b) { return b == 0; }));
}

void TestIhexPeers::addressRecordsAsSrecCat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<SrecCat>("srecCat");
    // The line number the loader is to report, counted from 1, with 0 for a file it accepts.
    QTest::addColumn<int>("badLine");

    const QByteArray end = ":00000001FF\n";
    // Two bytes, 11 and 22, at address 0x0100. Under segment 0800 they land at 0x8000 + 0x100 =
    // 0x8100.
    const QByteArray data = ":020100001122CA\n";
    QTest::newRow("segment 0800, a base inside a block") << ":020000020800F4\n" + data + end << SrecCat::Same << 0;
    QTest::newRow("segment, lower-case digits") << ":020000021a00e2\n" + data + end << SrecCat::Same << 0;
    // The data goes to 0x30100, 0x70100 and then back to 0x0100, so a later record replaces the
    // base of an earlier one instead of adding to it.
    QTest::newRow("segments the program writes")
        << ":020000023000CC\n" + data + ":0200000270008C\n" + data + ":020000020000FC\n" + data + end
        << SrecCat::Same << 0;
    // The record starts at 0x10000 + 0xFFF8 = 0x1FFF8 and ends at 0x20007, across a 64 KiB border.
    QTest::newRow("linear address, a record past FFFF")
        << QByteArray(":020000040001F9\n:10FFF8000102030405060708090A0B0C0D0E0F1071\n") + end << SrecCat::Same << 0;
    QTest::newRow("segment, a record past FFFF")
        << QByteArray(":020000021000EC\n:10FFF8000102030405060708090A0B0C0D0E0F1071\n") + end << SrecCat::Carries
        << 0;
    QTest::newRow("segment with a wrong checksum") << ":020000023000CD\n" + data + end << SrecCat::BothRefuse << 1;
    QTest::newRow("segment of one byte") << ":0100000210ED\n" + data + end << SrecCat::BothRefuse << 1;
    QTest::newRow("linear address of four bytes") << ":0400000400010000F7\n" + data + end << SrecCat::BothRefuse
                                                  << 1;
    // ParseHexLine accepts this line and returns type 0x12, so the refusal has to come from the
    // loader, which does not know that type.
    QTest::newRow("type 12") << ":020000121000DC\n" + data + end << SrecCat::BothRefuse << 1;
    QTest::newRow("segment B000") << ":02000002B0004C\n" + data + end << SrecCat::BeyondBuffer << 2;
    QTest::newRow("linear address 0008") << ":020000040008F2\n" + data + end << SrecCat::BeyondBuffer << 2;
}

void TestIhexPeers::addressRecordsAsSrecCat()
{
    QFETCH(QByteArray, text);
    QFETCH(SrecCat, srecCat);
    QFETCH(int, badLine);
    const QString tool = findTool(Peer::SrecCat);
    if (tool.isEmpty())
        QSKIP("srec_cat not found: install srecord");

    const QString hex = m_dir.filePath(QStringLiteral("records.hex"));
    const QString bin = m_dir.filePath(QStringLiteral("records.bin"));
    {
        QFile file(hex);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    QFile::remove(bin);
    // The same value as in the -fill argument below, so the untouched bytes agree on both sides.
    std::vector<std::uint8_t> loaded(ihex::kImageSize, 0xA5);
    const ihex::LoadResult result = ihex::LoadImageFile(hex, ihex::Image(loaded.data(), ihex::kImageSize));
    QCOMPARE(result.nBadLine, badLine);

    switch (srecCat) {
    case SrecCat::Same: {
        QCOMPARE(result.status, ihex::FileStatus::Ok);
        // Gaps filled as the buffer here was; nothing may lie beyond it.
        QVERIFY(run(tool, {hex, QStringLiteral("-intel"), QStringLiteral("-fill"), QStringLiteral("0xA5"),
                           QStringLiteral("0"), QStringLiteral("0x80000"), QStringLiteral("-o"), bin,
                           QStringLiteral("-binary")}));
        const QByteArray peer = testsupport::FileBytes(bin);
        QCOMPARE(peer.size(), qsizetype(ihex::kImageSize));
        QVERIFY(peer == QByteArray::fromRawData(reinterpret_cast<const char*>(loaded.data()), ihex::kImageSize));
        break;
    }
    case SrecCat::BothRefuse:
        QCOMPARE(result.status, ihex::FileStatus::BadLine);
        // The tool was found above, so false means here that srec_cat turned the file down.
        QVERIFY(!run(tool, hexToBinary(Peer::SrecCat, hex, bin)));
        break;
    case SrecCat::BeyondBuffer:
        QCOMPARE(result.status, ihex::FileStatus::BadLine);
        QVERIFY(run(tool, hexToBinary(Peer::SrecCat, hex, bin)));
        QVERIFY(QFileInfo(bin).size() > ihex::kImageSize);
        break;
    case SrecCat::Carries: {
        QCOMPARE(result.status, ihex::FileStatus::Ok);
        QVERIFY(run(tool, hexToBinary(Peer::SrecCat, hex, bin)));
        // The literal has no zero byte, so the constructor that stops at the first zero takes all
        // sixteen.
        const QByteArray bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10");
        QVERIFY(std::equal(bytes.begin(), bytes.end(), loaded.begin() + 0x1FFF8));
        // From 0x10000 on, srec_cat's file holds the last eight bytes, wrapped to the start of the
        // segment, then 0xFFF0 zeros for the gap and the first eight bytes at 0x1FFF8: 8 + 0xFFF0
        // + 8 = 0x10000. The empty 64 KiB below are cut off by mid().
        QCOMPARE(testsupport::FileBytes(bin).mid(0x10000), bytes.mid(8) + QByteArray(0xFFF0, '\0') + bytes.left(8));
        break;
    }
    }
}

KARVELIN_TEST_MAIN(TestIhexPeers)
#include "tst_ihex_peers.moc"
