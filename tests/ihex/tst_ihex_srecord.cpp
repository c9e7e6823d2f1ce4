// SPDX-License-Identifier: GPL-3.0-or-later
// Motorola S-records: the record grammar, loads by content with their
// checks, and files that srec_cat reads back byte for byte and writes for
// the loader here (skipped where srec_cat is not installed; scripts/setup
// installs it).

#include "randomimage.h"
#include "testfiles.h"
#include "testmain.h"

#include "ihex/imagefiles.h"
#include "ihex/srecord.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

using ihex::FileStatus;
using ihex::ImageFormat;

namespace {

// Checks S-record handling from a single line up to whole files. Table-driven cases feed the line
// parser, then the stream loader, then the choice of format by file name. The last test goes
// through a temporary directory: an image is saved here and converted to binary by srec_cat, then
// the same bytes are converted by srec_cat and loaded here. The helper below runs that tool and
// reports success only if it started, ended within 30 seconds, did not crash and returned zero, so
// any other outcome fails the calling check.
bool run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("srec_cat"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The
// values of a row must follow the order and types of the addColumn calls, and QFETCH finds them by
// column name.
class TestIhexSRecord : public QObject
{
    Q_OBJECT

private slots:
    void parsesRecords_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("address");
        QTest::addColumn<QByteArray>("data");
        // The count byte covers address, data and checksum: 2 + 3 + 1 = 06. The checksum is the
        // complement of the low byte of the sum: 06+00+10+01+02+03 = 1C, which gives E3.
        QTest::newRow("S1, 16-bit address") << QByteArray("S1060010010203E3") << true << 1 << 0x10u << QByteArray("\x01\x02\x03");
        QTest::newRow("S2, 24-bit address") << QByteArray("S207010000010203F1") << true << 2 << 0x10000u
                                            << QByteArray("\x01\x02\x03");
        QTest::newRow("S3, 32-bit address") << QByteArray("S30800010000010203F0") << true << 3 << 0x10000u
                                            << QByteArray("\x01\x02\x03");
        QTest::newRow("lower-case digits") << QByteArray("s1060010010203e3") << true << 1 << 0x10u << QByteArray("\x01\x02\x03");
        QTest::newRow("header") << QByteArray("S00600004844521B") << true << 0 << 0u << QByteArray("HDR");
        // A count record carries no data; its number comes back in the address field, here 1.
        QTest::newRow("count") << QByteArray("S5030001FB") << true << 5 << 1u << QByteArray();
        QTest::newRow("end") << QByteArray("S9030000FC") << true << 9 << 0u << QByteArray();
        // Rejected rows fill the last three columns only to complete the row; the test returns
        // before it compares them.
        QTest::newRow("wrong checksum") << QByteArray("S1060010010203E4") << false << 0 << 0u << QByteArray();
        // The checksum E2 is right for a count of 07, so the missing byte alone must get the line
        // refused.
        QTest::newRow("count longer than the line") << QByteArray("S1070010010203E2") << false << 0 << 0u << QByteArray();
        QTest::newRow("characters after the checksum") << QByteArray("S1060010010203E3FF") << false << 0 << 0u
                                                       << QByteArray();
        // The checksum is right here too (03 gives FC), which leaves the type digit as the only
        // ground for refusal.
        QTest::newRow("S4 is no record") << QByteArray("S4030000FC") << false << 0 << 0u << QByteArray();
        QTest::newRow("not a digit") << QByteArray("S106001001020XE3") << false << 0 << 0u << QByteArray();
        QTest::newRow("Intel HEX") << QByteArray(":0400000001020304F2") << false << 0 << 0u << QByteArray();
    }
    void parsesRecords()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        QFETCH(int, type);
        QFETCH(uint, address);
        QFETCH(QByteArray, data);
        ihex::SRecord record;
        QCOMPARE(ihex::ParseSRecordLine(line.constData(), std::size_t(line.size()), record), accepted);
        if (!accepted)
            return;
        QCOMPARE(record.type, type);
        QCOMPARE(record.address, address);
        // The record's count is the number of data bytes, not the count byte of the line: 3 for a
        // line that says 06.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(record.data), record.count), data);
    }

    // A load by content, whatever the name; all or nothing as any load.
    void loadsByContent_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<FileStatus>("status");
        QTest::addColumn<int>("badLine");
        QTest::addColumn<QByteArray>("at0x10"); // the buffer's bytes from 0x10 afterwards
        const QByteArray data = "S00600004844521B\nS1060010010203E3\n";
        // The fourth expected byte, 5A, is the buffer's fill: the load must not write past the
        // three bytes of the record.
        QTest::newRow("without an end, as srec_cat writes them") << data + "S5030001FB\n" << 0x100 << FileStatus::Ok << 0
                                                                 << QByteArray("\x01\x02\x03\x5A");
        QTest::newRow("with an end") << data + "S9030000FC\n" << 0x100 << FileStatus::Ok << 0
                                     << QByteArray("\x01\x02\x03\x5A");
        QTest::newRow("CR LF") << QByteArray("S1060010010203E3\r\nS9030000FC\r\n") << 0x100 << FileStatus::Ok << 0
                               << QByteArray("\x01\x02\x03\x5A");
        // The count record is well formed but says 2, while only one data record came before it;
        // the header is not counted.
        QTest::newRow("a count that is not the records'") << data + "S5030002FA\n" << 0x100 << FileStatus::BadLine << 3
                                                           << QByteArray("\x5A\x5A\x5A\x5A");
        QTest::newRow("a bad line loads nothing") << data + "S1060020010203D3\nnonsense\n" << 0x100 << FileStatus::BadLine
                                                  << 4 << QByteArray("\x5A\x5A\x5A\x5A");
        // The record fills 0x10 to 0x12 and so ends at 0x13. With a limit of 0x12 its last byte is
        // outside, and the two that would fit must not be written either.
        QTest::newRow("data beyond the limit") << data << 0x12 << FileStatus::BadLine << 2 << QByteArray("\x5A\x5A\x5A\x5A");
    }
    void loadsByContent()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        QFETCH(FileStatus, status);
        QFETCH(int, badLine);
        QFETCH(QByteArray, at0x10);
        // A fill that is neither zero nor any byte of the test data shows whether a refused load
        // touched the buffer.
        std::vector<std::uint8_t> buffer(ihex::kImageSize, 0x5A);
        QBuffer in(&text);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const ihex::LoadResult result = ihex::LoadImageStream(in, ihex::Image(buffer.data(), ihex::kImageSize), limit);
        // The format is expected to be recognised on the refused rows as well, so a bad line does
        // not turn the content into some other format.
        QCOMPARE(result.format, ImageFormat::SRecord);
        QCOMPARE(result.status, status);
        QCOMPARE(result.nBadLine, badLine);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer.data()) + 0x10, 4), at0x10);
    }

    void namesChooseTheFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ImageFormat>("format");
        for (const char* name : {"a.srec", "a.S19", "a.s28", "a.s37", "a.MOT"})
            QTest::newRow(name) << QString::fromLatin1(name) << ImageFormat::SRecord;
        QTest::newRow("a.hex") << "a.hex" << ImageFormat::Hex;
        // Only the last suffix counts, and the inner .s19 is ignored.
        QTest::newRow("a.s19.bin") << "a.s19.bin" << ImageFormat::Raw;
    }
    // Raw is left out of the content check because it has no lines to refuse. For the other names
    // the text begins with an empty line, which is passed over but still counted, so the bad line
    // is 2.
    void namesChooseTheFormat()
    {
        QFETCH(QString, name);
        QFETCH(ImageFormat, format);
        QCOMPARE(ihex::SaveFormatForName(name), format);
        // A file named so that holds no records is refused, naming its line.
        if (format != ImageFormat::Raw)
            QCOMPARE(ihex::ChooseImageFormat(name, "\nplain text\n").nBadLine, 2);
    }

    // Files written here read back by srec_cat, byte for byte, with the
    // record type srec_cat itself would choose for the size; and srec_cat's
    // own files load here.
    void srecCatReadsAndWritesTheSameBytes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<char>("dataType");
        // 0x10000 bytes end at address 0xFFFF, the last that S1 can hold; one byte more needs
        // address 0x10000 and therefore S2.
        for (int size : {16, 300, 0x10000, 0x10001, ihex::kImageSize})
            QTest::addRow("%d bytes", size) << size << (size > 0x10000 ? '2' : '1');
    }
    void srecCatReadsAndWritesTheSameBytes()
    {
        QFETCH(int, size);
        QFETCH(char, dataType);
        if (QStandardPaths::findExecutable(QStringLiteral("srec_cat")).isEmpty())
            QSKIP("srec_cat not found: install srecord");
        QTemporaryDir dir;
        // The image must hold at least kImageSize bytes, since the save below is given a view of
        // that length; only the first size bytes are written and compared.
        const std::vector<std::uint8_t> image = randomImage(quint32(size) + 7);
        const QByteArray bytes(reinterpret_cast<const char*>(image.data()), size);

        const QString saved = dir.filePath(QStringLiteral("saved.s19"));
        QCOMPARE(ihex::SaveImageFile(saved, ihex::ConstImage(image.data(), ihex::kImageSize), size, ImageFormat::SRecord)
                     .status,
                 FileStatus::Ok);
        const QByteArray text = testsupport::FileBytes(saved);
        // The leading line break means that the data record must follow another line, so it cannot
        // be the first in the file.
        QVERIFY(text.contains(QByteArray("\nS") + dataType));
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        QVERIFY(run({saved, QStringLiteral("-motorola"), QStringLiteral("-o"), back, QStringLiteral("-binary")}));
        // A binary file has no addresses, so equality also shows that the records start at 0 and
        // leave no gap.
        QVERIFY(testsupport::FileBytes(back) == bytes);

        const QString raw = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(raw, bytes));
        // The .txt name gives no hint of S-records, so the loader has to find the format from the
        // content.
        const QString theirs = dir.filePath(QStringLiteral("theirs.txt"));
        QVERIFY(run({raw, QStringLiteral("-binary"), QStringLiteral("-o"), theirs, QStringLiteral("-motorola")}));
        std::vector<std::uint8_t> buffer(ihex::kImageSize, 0);
        const ihex::LoadResult loaded = ihex::LoadImageFile(theirs, ihex::Image(buffer.data(), ihex::kImageSize));
        QCOMPARE(loaded.status, FileStatus::Ok);
        QCOMPARE(loaded.format, ImageFormat::SRecord);
        QVERIFY(QByteArray(reinterpret_cast<const char*>(buffer.data()), size) == bytes);
        // All records must merge into one covered range. Its end is exclusive: 16 bytes occupy 0
        // to 15 and end at 16.
        QCOMPARE(loaded.covered.size(), std::size_t(1));
        QCOMPARE(loaded.covered.front().end, size);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source
// file, not a header.
KARVELIN_TEST_MAIN(TestIhexSRecord)
#include "tst_ihex_srecord.moc"
