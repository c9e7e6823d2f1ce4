// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardprocess.h"
#include "cliprocess.h"
#include "filesizelimit.h"
#include "hardware/parttable.h"
#include "messagerecorder.h"
#include "testfiles.h"
#include "testmain.h"

#include "app/programmerdlg.h"
#include "boardsim/simulatedboard.h"
#include "cli/requestlog.h"
#include "ihex/hexwriter.h"
#include "link/seriallink.h"
#include "platform/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <sys/stat.h>
#include <memory>
#include <vector>

using namespace clitest;

namespace {

// Returned by value, so a caller can append the rest of its command line with << or + without
// touching a shared list.
QStringList on(const Board& board)
{
    return {QStringLiteral("-P"), board.Device()};
}

// Puts the program's name before a text, as it stands at the head of the lines on standard error.
// The usage hint is the exception and is compared without it.
QString message(const QString& text)
{
    return QStringLiteral("karvelin-cli: ") + text;
}

// What the window's Save File writes for these bytes.
QByteArray windowHexFile(const QByteArray& bytes)
{
    // The bytes go to the start of a zeroed buffer of the full image size, and the length passed
    // on limits the records to them. The copy has no bounds check, so the input must not be longer
    // than ihex::kImageSize.
    std::vector<std::uint8_t> buffer(std::size_t(ihex::kImageSize), 0);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return QByteArray::fromStdString(ihex::SaveHexText(ihex::ConstImage(buffer.data(), ihex::kImageSize), int(bytes.size())));
}

// A test image whose byte depends on its address: 3 at address 0, 10 at address 1, 58 at address 8
// (59 ^ 1). The low eight bits repeat after 2048 bytes, so a larger memory that must not look
// wrapped needs another formula, as in theOtherFamilies.
QByteArray image(int size)
{
    QByteArray bytes(size, 0);
    for (int a = 0; a < size; ++a)
        bytes[a] = char((a * 7 + 3) ^ (a >> 3));
    return bytes;
}

} // namespace

// Each test starts a board of its own where one is needed, runs the real program against it and
// compares what can be seen from outside: standard error line by line, exit code, standard output,
// the requests the board logged and the memory it saved. Qt Test pairs a function with the one of
// the same name ending in _data and runs it once for each row; the names in QFETCH must match the
// columns.
class TestCliBoard : public QObject
{
    Q_OBJECT

private slots:
    // One memory of each family: detect, read into a HEX file, write a raw
    // image with its verify, verify a file that differs, erase without one. Hand-made
    // types of the family stand in for the large memories, whose whole runs
    // take minutes at the fixed pauses (tst_cli_wholechip).
    void eachFamily_data()
    {
        // The chip column is what sits in the simulated socket, the type column what the command
        // line says it is. They differ where --params makes a smaller part.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages"); // of the part, or the page given by hand
        QTest::addColumn<QString>("detected");
        // The page count is size over page size: 128 bytes in 32 pages are 4 bytes a page.
        QTest::newRow("AT24C01!") << "AT24C01!" << QStringList{"-t", "AT24C01!"} << 128 << 32
                                  << "AT24C01!: type 1, address bits 8, mask 0, 128 bytes";
        // The type is given in lower case on purpose: the name has to be found whatever its case,
        // while detect reports it in the table's spelling.
        QTest::newRow("24C02") << "24C02" << QStringList{"-t", "24c02"} << 256 << 32
                               << "24C02: type 2, address bits 8, mask 0, 256 bytes";
        QTest::newRow("24C16") << "24C16" << QStringList{"-t", "24C16"} << 2048 << 128
                               << "24C16: type 2, address bits 8, mask 7, 2048 bytes";
        // The four parameters are type, address bits, mask and page size. For type 3 the address
        // bits count above the low byte, so 2 bits give 256 x 4 = 1024 bytes, and 32-byte pages
        // make 32 of them.
        QTest::newRow("24C256") << "24C256" << QStringList{"--params", "3,2,0,32"} << 1024 << 32
                                << "24C256: type 3, address bits 7, mask 0, 32768 bytes";
        // A hand-made type visits each block at its own size, so a smaller
        // stand-in cannot use the 24C1024's second block; the block byte is
        // on the wire in the whole-chip run and the in-process wire tests.
        QTest::newRow("24C1024") << "24C1024" << QStringList{"--params", "3,1,0,32"} << 512 << 16
                                 << "24C1024: type 3, address bits 8, mask 1, 131072 bytes";
    }
    void eachFamily()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, type);
        QFETCH(int, size);
        QFETCH(int, pages);
        QFETCH(QString, detected);
        // Shared by the write and the erase below. The board is started without --tag, and both
        // commands then write each page of the chosen size, so none is skipped.
        const QString pagesWritten = message(QStringLiteral("pages: %1 written, 0 skipped").arg(pages));
        Board board({QStringLiteral("--type"), chip, QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;

        // No type is passed here: detect has to name the part in the socket, also in the rows
        // whose later commands use a hand-made type.
        CliResult run = RunCli(on(board) << QStringLiteral("detect"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromLatin1(run.out), detected + QLatin1Char('\n'));

        // The extension in capitals checks that the HEX format is chosen whatever the case of the
        // file name.
        const QString dump = dir.filePath(QStringLiteral("dump.HEX"));
        run = RunCli(on(board) + type + QStringList{QStringLiteral("read"), dump});
        QCOMPARE(run.ErrorLines(), QStringList{message(QStringLiteral("%1 Bytes read").arg(size))});
        QCOMPARE(run.exitCode, 0);
        // Compared with the file the window's own writer makes from the same bytes, so record
        // length, line ends and end record must all agree, not only the data.
        QCOMPARE(testsupport::FileBytes(dump), windowHexFile(boardsim::SimulatedBoard::PatternImage(size)));

        const QByteArray written = image(size);
        const QString raw = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(raw, written));
        // The write verifies by itself; "Memory O.K." is the result of that second pass and comes
        // after the page count.
        run = RunCli(on(board) + type + QStringList{QStringLiteral("write"), raw});
        QCOMPARE(run.ErrorLines(), (QStringList{message(QStringLiteral("%1 Bytes written").arg(size)), pagesWritten,
                                                message(QStringLiteral("Memory O.K."))}));
        QCOMPARE(run.exitCode, 0);

        // Three bytes of the file differ from the memory: the first in the
        // window's words, then all three.
        QByteArray changed = written;
        // One address near the start, one in the middle and the last one: 1, 128 and 255 for 256
        // bytes. An XOR with a value other than zero is sure to change the byte, so exactly three
        // differ.
        const QList<int> at{1, size / 2, size - 1};
        for (int a : at)
            changed[a] = char(changed[a] ^ 0xA5);
        QVERIFY(testsupport::WriteFile(raw, changed));
        run = RunCli(on(board) + type + QStringList{QStringLiteral("verify"), raw});
        // The window's wording has no leading zeros, the list after it has. At address 1 the
        // memory holds 0A and the file AF (0A ^ A5), which gives "Error at 1 Byte: Buffer AF -
        // Memory A!" and later "0001: expected AF, found 0A".
        QStringList expected{message(QString::asprintf("Error at %X Byte: Buffer %X - Memory %X!", at[0],
                                                       unsigned(std::uint8_t(changed[at[0]])),
                                                       unsigned(std::uint8_t(written[at[0]])))),
                             message(QStringLiteral("3 bytes differ"))};
        for (int a : at)
            expected << message(QString::asprintf("%04X: expected %02X, found %02X", a, unsigned(std::uint8_t(changed[a])),
                                                  unsigned(std::uint8_t(written[a]))));
        QCOMPARE(run.ErrorLines(), expected);
        // A comparison that finds differences exits with 1, apart from the 3 of a board or part
        // that fails and the 4 of a file that does.
        QCOMPARE(run.exitCode, 1);

        // The board's image shows what the erase wrote.
        run = RunCli(on(board) + type
                     + QStringList{QStringLiteral("erase"), QStringLiteral("--value"), QStringLiteral("0x5A"),
                                   QStringLiteral("--no-verify")});
        QCOMPARE(run.ErrorLines(), (QStringList{message(QStringLiteral("%1 Bytes written").arg(size)), pagesWritten,
                                                message(QStringLiteral("Not verified (--no-verify)."))}));
        QCOMPARE(run.exitCode, 0);

        // The image is saved when the board stops, so SavedImage() has nothing to return before
        // this.
        QVERIFY(board.Stop());
        // The saved image is the size of the simulated chip, not of the type given. With the
        // 24C256 row 1024 bytes must hold 5A and the other 31744 still the pattern; a write at a
        // wrong address would show there.
        const QByteArray saved = board.SavedImage();
        QCOMPARE(saved.left(size), QByteArray(size, 0x5A));
        // Nothing beyond the chosen size was touched.
        QCOMPARE(saved.mid(size), boardsim::SimulatedBoard::PatternImage(int(saved.size())).mid(size));
    }

    // The SPI and Microwire parts on a board that offers them: detect names
    // the family, then read, write with its verify, erase (a 93Cxx part by
    // its own request) and a write the part refuses.
    void theOtherFamilies_data()
    {
        // The pages follow from the sizes: 32768 / 512 is 64 bytes for the SPI part, 512 / 256 is
        // 2 bytes for the Microwire part, which is one 16-bit word.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("detected");
        QTest::newRow("25LC256") << "25LC256" << 32768 << 512
                                 << "25LC256: SPI, type 4, address bits 15, mask 0, 32768 bytes";
        QTest::newRow("93C66 x16") << "93C66 x16" << 512 << 256
                                   << "93C66 x16: Microwire, type 5, address bits 8, mask 1, 512 bytes";
    }
    void theOtherFamilies()
    {
        QFETCH(QString, chip);
        QFETCH(int, size);
        QFETCH(int, pages);
        QFETCH(QString, detected);
        const QStringList type{QStringLiteral("-t"), chip};
        // The tag sets what the simulated board offers. The same read, write and erase steps then
        // run for both families, and only the number of erase requests tells them apart below.
        Board board({QStringLiteral("--type"), chip, QStringLiteral("--pattern"), QStringLiteral("--tag"),
                     QStringLiteral("KEFLSPMIO")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;

        CliResult run = RunCli(on(board) << QStringLiteral("detect"));
        QCOMPARE(QString::fromLatin1(run.out), detected + QLatin1Char('\n'));
        QCOMPARE(run.exitCode, 0);

        const QString dump = dir.filePath(QStringLiteral("dump.bin"));
        run = RunCli(on(board) + type + QStringList{QStringLiteral("read"), dump});
        QCOMPARE(run.ErrorLines(), QStringList{message(QStringLiteral("%1 Bytes read").arg(size))});
        // The dump is a .bin file this time, so the raw bytes are compared with the pattern
        // directly, with no HEX text in between.
        QCOMPARE(testsupport::FileBytes(dump), boardsim::SimulatedBoard::PatternImage(size));

        // Contents that never repeat: the detect before the erase finds the
        // whole part by wrap-around.
        QByteArray written(size, 0);
        // The first two terms alone repeat every 2048 bytes. The shifts by 11 and 14 give each of
        // the sixteen 2048-byte blocks of the 32768-byte part a different XOR value, for example 0
        // for the first block and 9 for the ninth.
        for (int a = 0; a < size; ++a)
            written[a] = char((a * 7 + 3) ^ (a >> 3) ^ (a >> 11) ^ (a >> 14));
        const QString raw = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(raw, written));
        run = RunCli(on(board) + type + QStringList{QStringLiteral("write"), raw});
        QCOMPARE(run.ErrorLines(), (QStringList{message(QStringLiteral("%1 Bytes written").arg(size)),
                                                message(QStringLiteral("pages: %1 written, 0 skipped").arg(pages)),
                                                message(QStringLiteral("Memory O.K."))}));
        QCOMPARE(run.exitCode, 0);

        // With no --value and no --no-verify, the erase fills with FF and checks the result, which
        // is why "Memory O.K." is its last line.
        run = RunCli(on(board) + type + QStringList{QStringLiteral("erase")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.ErrorLines().last(), message(QStringLiteral("Memory O.K.")));
        const bool microwire = chip.startsWith(QLatin1String("93"));
        // The Microwire part is erased by a single request of its own. The SPI part must not be
        // sent it even once; its erase is done by writing.
        QCOMPARE(CountStarting(board.Log(), QStringLiteral("51 4D 45")), microwire ? 1 : 0);
        QVERIFY(board.Stop());
        // Covers the whole part, so an erase that reached only some of the pages fails here even
        // if the program reported success.
        QCOMPARE(board.SavedImage(), QByteArray(size, char(0xFF)));

        // Another family's part, and a part that refuses the write.
        Board other({QStringLiteral("--type"), microwire ? QStringLiteral("25LC256") : QStringLiteral("93C66"),
                     QStringLiteral("--pattern"), QStringLiteral("--tag"), QStringLiteral("KELSPIO"),
                     QStringLiteral("--wp-low")});
        QVERIFY2(other.Started(), qPrintable(other.Why()));
        // Must pick the same part as the --type of the board just above, because the expected
        // message names it.
        const QString wired = microwire ? QStringLiteral("25LC256") : QStringLiteral("93C66");
        // A read is refused for the wrong type just as a write is, and the refusal is the only
        // line printed.
        run = RunCli(on(other) + type + QStringList{QStringLiteral("read"), dump});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.ErrorLines(), QStringList{message(QStringLiteral("the board detects a %1 in the socket, not the "
                                                                      "given %2; --force goes ahead all the same")
                                                           .arg(wired, chip))});
        // --force gets past the comparison of types, but the part in the socket does not answer to
        // the other family's requests, so the run still fails with 3, this time in the window's
        // words.
        run = RunCli(on(other) + type + QStringList{QStringLiteral("--force"), QStringLiteral("read"), dump});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.ErrorLines(), QStringList{message(QStringLiteral("No memory!"))});
        // Only the SPI row goes on: the block protection bits belong to the status register of the
        // 25LC part.
        if (!microwire) {
            Board protectedPart({QStringLiteral("--type"), chip, QStringLiteral("--tag"), QStringLiteral("KELSPIO"),
                                 QStringLiteral("--protect"), QStringLiteral("3")});
            QVERIFY2(protectedPart.Started(), qPrintable(protectedPart.Why()));
            // Blank, so not sized; its protection is told all the same.
            run = RunCli(on(protectedPart) << QStringLiteral("detect"));
            QCOMPARE(run.ErrorLines().first(),
                     message(QStringLiteral("the memory's block protection (status register BP1 BP0 = 3) refuses "
                                            "writes to all of it")));
            // The type is given here, so the missing size of the blank part does not matter and
            // the write gets as far as the refusal. contains() leaves room for other lines around
            // the message.
            run = RunCli(on(protectedPart) + type + QStringList{QStringLiteral("write"), raw});
            QCOMPARE(run.exitCode, 3);
            QVERIFY(run.ErrorLines().contains(message(QStringLiteral("Memory write protected (WP pin or block protection)!"))));
        }
    }

    void typesListTheFamilies()
    {
        // Needs no board. The lines are compared with their spaces, so a change of a column width
        // shows here. The numbers are type, address bits, mask, page size and size: 2^8 addresses
        // in the 8 blocks of mask 7 are the 2048 bytes of the 24C16.
        const CliResult run = RunCli({QStringLiteral("types")});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = QString::fromLatin1(run.out).split(QLatin1Char('\n'));
        QVERIFY(lines.first().startsWith(QLatin1String("Name      Family    Type")));
        QVERIFY(lines.contains(QStringLiteral("24C16     I2C          2    8    7   16    2048")));
        QVERIFY(lines.contains(QStringLiteral("25LC1024  SPI          4   17    0  256  131072")));
        QVERIFY(lines.contains(QStringLiteral("93C56 x16 Microwire    5    8    3    2     256")));
    }

    // For the same job the board hears the same requests from the window and
    // from the command line, at the same pace: a gap never shorter than the
    // request's pause, and within a few milliseconds of the window's.
    void requestsAndPauseAsTheWindow()
    {
        // Two boards set up alike, one for each program, so that each log holds the requests of
        // one side only and the two can be compared entry by entry.
        Board windowBoard({QStringLiteral("--type"), QStringLiteral("24C16"), QStringLiteral("--pattern")});
        Board cliBoard({QStringLiteral("--type"), QStringLiteral("24C16"), QStringLiteral("--pattern")});
        QVERIFY2(windowBoard.Started(), qPrintable(windowBoard.Why()));
        QVERIFY2(cliBoard.Started(), qPrintable(cliBoard.Why()));
        QTemporaryDir dir;
        const QString windowLog = dir.filePath(QStringLiteral("window.log"));
        const QString cliLog = dir.filePath(QStringLiteral("cli.log"));
        {
            // The window takes its port from the settings: Port 1 stands for COM1, and the Ports
            // section maps COM1 to the pseudo-terminal of its board.
            platform::SetRegistryKey(QStringLiteral("Oldrevant"));
            platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), windowBoard.Device());
            platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
            testsupport::MessageRecorder messages;
            // The dialog runs inside the test process and talks through the global theLink, which
            // is why the log can be attached to that link directly. The command line is a separate
            // process and writes its log with --log.
            auto dlg = std::make_unique<CProgrammerDlg>();
            dlg->Create();
            QCOMPARE(dlg->m_bLinkReady, 1);
            // Attached after Create(), when the port is open already. Everything from OnDetect()
            // on is recorded, the requests for opening are not.
            cli::RequestLog log;
            QVERIFY(log.Open(windowLog));
            log.Attach(theLink);
            dlg->OnDetect();
            dlg->OnReadMemory();
            QCOMPARE(messages.texts(), (QStringList{QStringLiteral("Memory size - 2048 Bytes"),
                                                    QStringLiteral("2048 Bytes read")}));
        }
        // By now the block has destroyed the log first and the dialog after it, so neither is left
        // when the global link is used again.
        theLink.Open(0);
        // "detect" as the type makes the read find the part by itself. That gives the command line
        // the same two steps as the window, a detect and then a read.
        const CliResult run = RunCli(on(cliBoard) << QStringLiteral("-t") << QStringLiteral("detect")
                                                   << QStringLiteral("read") << dir.filePath(QStringLiteral("x.bin"))
                                                   << QStringLiteral("--log") << cliLog);
        QCOMPARE(run.exitCode, 0);

        // Both asked for the firmware version when they opened the port; the
        // window's log begins after it.
        const QStringList heard = cliBoard.Log();
        QCOMPARE(windowBoard.Log(), heard);
        // 2048 bytes in reads of 32 bytes are 64 requests, and the four before them bring the log
        // to 68.
        QCOMPARE(heard.size(), 1 + 1 + 1 + 1 + 64); // version, detect, probe, begin-read, reads
        QCOMPARE(heard.first(), QStringLiteral("56"));

        const QList<LoggedRequest> window = ReadRequestLog(windowLog);
        const QList<LoggedRequest> cli = ReadRequestLog(cliLog);
        // One shorter than the board's log, because the version request is missing from the
        // window's. The entry window[i - 1] therefore belongs to heard[i], while cli[i] has the
        // same index.
        QCOMPARE(window.size(), heard.size() - 1);
        QCOMPARE(cli.size(), heard.size());
        // Starts at 1, since a gap needs an entry before it. The pause that counts is that of the
        // previous request: the program has to wait after sending it, before the next may go out.
        for (int i = 1; i < heard.size(); ++i) {
            QCOMPARE(window[i - 1].bytes, heard[i]);
            QCOMPARE(cli[i].bytes, heard[i]);
            const double cliGap = cli[i].ms - cli[i - 1].ms;
            QVERIFY2(cliGap >= PauseAfter(heard[i - 1]),
                     qPrintable(QStringLiteral("request %1: %2 ms").arg(i).arg(cliGap)));
            // The first entry of the window's log has no predecessor, so window[i - 2] would be
            // index -1 here.
            if (i == 1)
                continue;
            const double windowGap = window[i - 1].ms - window[i - 2].ms;
            // The lower bound above catches a program that runs ahead of the board; this one
            // catches it being slower, or faster, than the window by 15 ms or more in a single
            // gap.
            QVERIFY2(qAbs(cliGap - windowGap) < 15,
                     qPrintable(QStringLiteral("request %1: %2 ms, the window %3 ms").arg(i).arg(cliGap).arg(windowGap)));
        }
    }

    // With a board that offers faster transfers the command line uses them,
    // unless --fixed-pauses or the window's [Rovanter] FastTransfers = 0 say
    // otherwise: then the board hears what the request table sends, at its
    // pauses, after the version request the window sends too.
    void fastTransfersAndTheFixedPauses_data()
    {
        // The flags go on the command line and the setting into the settings file. Two rows turn
        // the faster transfers off, one by each way, and must lead to the same requests.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("setting"); // -1: not in the settings
        QTest::addColumn<bool>("fast");
        QTest::newRow("fast") << QStringList{} << -1 << true;
        QTest::newRow("--fixed-pauses") << QStringList{"--fixed-pauses"} << -1 << false;
        QTest::newRow("FastTransfers = 0") << QStringList{} << 0 << false;
        QTest::newRow("FastTransfers = 1") << QStringList{} << 1 << true;
    }
    void fastTransfersAndTheFixedPauses()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, setting);
        QFETCH(bool, fast);
        Board board({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern"),
                     QStringLiteral("--tag"), QStringLiteral("KEFLS")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        // Left out for -1, so that those rows run with whatever the settings hold by default or
        // from the reset below.
        if (setting >= 0)
            platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), setting);
        QTemporaryDir dir;
        const QString cliLog = dir.filePath(QStringLiteral("cli.log"));
        const CliResult run =
            RunCli(on(board) + flags
                   + QStringList{"-t", "24C02", "read", dir.filePath(QStringLiteral("x.bin")), "--log", cliLog});
        // Put back before the first check: a failing QCOMPARE leaves the function at once, and a 0
        // left behind would slow the later tests and change their requests.
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), 1);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(testsupport::FileBytes(dir.filePath(QStringLiteral("x.bin"))), boardsim::SimulatedBoard::PatternImage(256));

        QVERIFY(board.Stop());
        const QStringList heard = board.Log();
        // One 4C request takes the place of the eight 52 reads of the slower path, so comparing
        // the whole list also shows that no request of the old kind slipped in.
        if (fast) {
            // The type given is checked against the firmware's detect first.
            QCOMPARE(heard, (QStringList{"56", "54", "50 50", "53 33", "55", "7A", "4C 50 01 00", "53 30"}));
            return;
        }
        // Eight reads of 0x20 = 32 bytes make up the 256 bytes of the part.
        QStringList table{"56", "54", "50 50", "7A"};
        for (int i = 0; i < 8; ++i)
            table << QStringLiteral("52 50 20");
        QCOMPARE(heard, table);
        const QList<LoggedRequest> sent = ReadRequestLog(cliLog);
        QCOMPARE(sent.size(), table.size());
        // The times come from the program's own log and the pauses from the expected table. The
        // lists were found to be of the same length just before, so the index is good for both.
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2(sent[i].ms - sent[i - 1].ms >= PauseAfter(table[i - 1]), qPrintable(QString::number(i)));
    }

    // With a board of long reads the write reads the chip first and writes
    // only the pages that differ; the summary counts both kinds, the bytes
    // line every byte of the image, and the verify covers them all.
    void theSummaryCountsPagesWrittenAndLeft_data()
    {
        // The page is 64 bytes, so the 32768 bytes of the part are 512 pages, and written and
        // skipped always have to add up to that. %FILE% stands for a path that exists only once
        // the test has its folder.
        QTest::addColumn<QStringList>("chip");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("pageWrites");

        QTest::newRow("one page differs") << QStringList{"--pattern"} << QStringList{"write", "%FILE%"}
                                          << QStringList{"32768 Bytes written", "pages: 1 written, 511 skipped",
                                                         "Memory O.K."}
                                          << 1;
        // The chip already holds what the erase would write, so no page is sent, yet the bytes
        // line still tells the whole size.
        QTest::newRow("an erased chip erased") << QStringList{"--fill", "0xFF", "--detect", "000"}
                                               << QStringList{"erase", "--no-verify"}
                                               << QStringList{"32768 Bytes written", "pages: 0 written, 512 skipped",
                                                              "Not verified (--no-verify)."}
                                               << 0;
    }
    void theSummaryCountsPagesWrittenAndLeft()
    {
        QFETCH(QStringList, chip);
        QFETCH(QStringList, command);
        QFETCH(QStringList, lines);
        QFETCH(int, pageWrites);
        Board board(QStringList{"--type", "24C256", "--tag", "KEFLSP"} + chip);
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        QByteArray file = boardsim::SimulatedBoard::PatternImage(32768);
        // The file equals the memory but for this byte. 0x1234 / 64 is page 72, which spans 0x1200
        // to 0x123F, so that page alone has to be written.
        file[0x1234] = char(file[0x1234] ^ 0x5A);
        QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("image.bin")), file));
        // Works on the list in place. The erase row has no placeholder and stays as it is.
        command.replaceInStrings(QStringLiteral("%FILE%"), dir.filePath(QStringLiteral("image.bin")));
        const CliResult run = RunCli(on(board) + QStringList{"-t", "24C256"} + command);
        for (QString& line : lines)
            line = message(line);
        QCOMPARE(run.ErrorLines(), lines);
        QCOMPARE(run.exitCode, 0);
        // Counts the page writes in the board's log as well, so the summary is checked against
        // what was really sent. On this board they start with 58, not with the 57 of the plain
        // write request.
        QCOMPARE(CountStarting(board.Log(), QStringLiteral("58 ")), pageWrites);
    }

    // --bus-khz, else [Rovanter] BusSpeed: a faster bus than the part's
    // default where the board and the part allow it, checked by a read; a
    // part that cannot keep up is read at the default, and the command
    // says so.
    void theBusSpeedAskedFor_data()
    {
        // The speeds column is the exact sequence of speed requests, in order. An empty list means
        // that the bus must be left alone.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("setting"); // -1: not in the settings
        QTest::addColumn<QStringList>("rating");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("speeds"); // the bus speed requests the board heard

        const QString read = QStringLiteral("32768 Bytes read");
        QTest::newRow("the default") << QStringList{} << -1 << QStringList{} << QStringList{read}
                                     << QStringList{"46 34", "46 31"};
        // The fast speed is asked for after the default one, and the last request in the list is
        // the same as in the default row.
        QTest::newRow("1 MHz from the settings") << QStringList{} << 1000 << QStringList{} << QStringList{read}
                                                 << QStringList{"46 34", "46 4D", "46 31"};
        // The setting asks for 1000 kHz and the option for 100. No speed request at all shows that
        // the option won.
        QTest::newRow("--bus-khz over the settings") << QStringList{"--bus-khz", "100"} << 1000 << QStringList{}
                                                     << QStringList{read} << QStringList{};
        // The part fails at 1000 kHz, so 46 34 is sent a second time after 46 4D: that is the way
        // back to 400 kHz. The read still has to succeed, with the notice before its result.
        QTest::newRow("a part rated 400 kHz") << QStringList{"--bus-khz", "1000"} << -1
                                              << QStringList{"--bus-rating", "400"}
                                              << QStringList{"the bus at 1000 kHz read the memory short or wrong; the "
                                                             "rest runs at 400 kHz",
                                                             read}
                                              << QStringList{"46 34", "46 4D", "46 34", "46 31"};
    }
    void theBusSpeedAskedFor()
    {
        QFETCH(QStringList, options);
        QFETCH(int, setting);
        QFETCH(QStringList, rating);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, speeds);
        Board board(QStringList{"--type", "24C256", "--pattern", "--tag", "KEFLSPM"} + rating);
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        if (setting >= 0)
            platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("BusSpeed"), setting);
        QTemporaryDir dir;
        const QString dump = dir.filePath(QStringLiteral("dump.bin"));
        const CliResult run = RunCli(on(board) + options + QStringList{"-t", "24C256", "read", dump});
        // Reset before the checks, as a failed one returns at once and would leave the speed set
        // for the tests that follow.
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("BusSpeed"), 0);
        for (QString& line : lines)
            line = message(line);
        QCOMPARE(run.ErrorLines(), lines);
        QCOMPARE(run.exitCode, 0);
        // The content is compared for the slow part too: bytes read wrongly at the fast speed must
        // not end up in the file.
        QCOMPARE(testsupport::FileBytes(dump), boardsim::SimulatedBoard::PatternImage(32768));
        // Keeps just the speed requests. Their order is compared, but not where they fall among
        // the other requests.
        QCOMPARE(board.Log().filter(QRegularExpression(QStringLiteral("^46 "))), speeds);
    }

    // An Arduino resets when its port opens and answers only once its
    // bootloader has handed over: the command line asks for the version
    // until the board answers, then goes on as usual.
    void waitsForABoardThatIsStarting_data()
    {
        // The versions column is the number of failed answers plus one: two silences make three
        // requests, one burst of noise makes two.
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<int>("versions");
        QTest::newRow("answers at once") << QStringList{} << 1;
        QTest::newRow("silent twice") << QStringList{"--fault", "no-answer,on=version,nth=1", "--fault",
                                                     "no-answer,on=version,nth=2"}
                                      << 3;
        QTest::newRow("bootloader noise first")
            << QStringList{"--fault", "garbage,on=version,nth=1,bytes=1410"} << 2;
    }
    void waitsForABoardThatIsStarting()
    {
        QFETCH(QStringList, board);
        QFETCH(int, versions);
        Board sim(QStringList{QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")} + board);
        QVERIFY2(sim.Started(), qPrintable(sim.Why()));
        QTemporaryDir dir;
        const CliResult run = RunCli(on(sim) + QStringList{"-t", "24C02", "read", dir.filePath(QStringLiteral("x.bin"))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(testsupport::FileBytes(dir.filePath(QStringLiteral("x.bin"))), boardsim::SimulatedBoard::PatternImage(256));
        QVERIFY(sim.Stop());
        // The entry at index versions is the first one after the version requests. With two
        // silences, entries 0 to 2 are 56 and entry 3 has to be 50 50, so nothing else may be sent
        // while the board is still starting.
        QCOMPARE(sim.Log().count(QStringLiteral("56")), versions);
        QCOMPARE(sim.Log().at(versions), QStringLiteral("50 50"));
    }

    // A 93Cxx whose ORG pin the board drives is the organisation the user
    // chooses: the type check finds the part in it, and the write goes
    // through without --force, each word in its place.
    void aMicrowirePartInEitherOrganisationOnTheFirmware_data()
    {
        // The simulated part is a 93C66 in both rows. Only the type on the command line differs,
        // which is how the organisation gets chosen.
        QTest::addColumn<QString>("chip");
        QTest::newRow("x8") << "93C66";
        QTest::newRow("x16") << "93C66 x16";
    }
    void aMicrowirePartInEitherOrganisationOnTheFirmware()
    {
        QFETCH(QString, chip);
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("chip.bin"));
        testsupport::AvrBoardProcess avr({QStringLiteral("--type"), QStringLiteral("93C66"), QStringLiteral("--pattern"),
                                          QStringLiteral("--save"), saved});
        QVERIFY2(avr.IsRunning(), qPrintable(avr.ErrorText()));
        QByteArray image(512, 0);
        // The last term sets the two halves apart: address 0 holds 1 and address 256 holds 2. Two
        // bytes of a word that change places, or a half written over the other, would show in the
        // comparison.
        for (int a = 0; a < image.size(); ++a)
            image[a] = char(a * 5 + 1 + (a >> 8));
        const QString raw = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(raw, image));
        // No --force here, so a type check that missed the part in the chosen organisation would
        // end the run before the write.
        const CliResult run = RunCli(QStringList{"-P", avr.DevicePath(), "-t", chip, "write", raw});
        QCOMPARE(run.ErrorLines().last(), message(QStringLiteral("Memory O.K.")));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(avr.Stop());
        // The file comes from the simulated chip and not from a read through the program, so a
        // mistake made alike in writing and reading cannot hide.
        QCOMPARE(testsupport::FileBytes(saved), image);
    }

    // The firmware on a processor that resets when the port opens and sits
    // in its bootloader for a second: the first requests are lost, the
    // read is not.
    void readsABoardThatResetsWhenItsPortOpens()
    {
        // Opening the port starts the reset, and the processor then waits 1000 ms. The test
        // neither waits nor repeats the run, so the program itself has to get over the lost
        // requests.
        testsupport::AvrBoardProcess avr({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern"),
                                          QStringLiteral("--reset-on-open"), QStringLiteral("--boot-delay"),
                                          QStringLiteral("1000")});
        QVERIFY2(avr.IsRunning(), qPrintable(avr.ErrorText()));
        QTemporaryDir dir;
        const CliResult run = RunCli(QStringList{"-P", avr.DevicePath(), "-t", "24C02", "read",
                                                 dir.filePath(QStringLiteral("x.bin"))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(testsupport::FileBytes(dir.filePath(QStringLiteral("x.bin"))), boardsim::SimulatedBoard::PatternImage(256));
    }

    // A board that never names a version is still used, after its boot time,
    // as the window uses it; only the version command reports it.
    void aBoardWithoutVersionIsUsedAfterItsBootTime()
    {
        // The fault has no nth, so it holds for each version request, not just the first ones as
        // in waitsForABoardThatIsStarting.
        Board sim({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern"),
                   QStringLiteral("--fault"), QStringLiteral("no-answer,on=version")});
        QVERIFY2(sim.Started(), qPrintable(sim.Why()));
        QElapsedTimer clock;
        clock.start();
        CliResult run = RunCli(on(sim) << QStringLiteral("version"));
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(QString::fromLatin1(run.out), QStringLiteral("Void\n"));
        // At least 2.5 s shows that the program waited for a board that might still be starting;
        // under 5 s shows that it gave up in time. The clock also covers the start of the process.
        QVERIFY2(clock.elapsed() >= 2500 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QTemporaryDir dir;
        // The same silent board, but a command that does not need the version: the silence must
        // not fail the read.
        run = RunCli(on(sim) + QStringList{"-t", "24C02", "read", dir.filePath(QStringLiteral("x.bin"))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(testsupport::FileBytes(dir.filePath(QStringLiteral("x.bin"))), boardsim::SimulatedBoard::PatternImage(256));
    }

    // Whatever the board or the line does wrong ends the run with the
    // window's message and exit code 3; a read saves nothing then.
    void boardFaults_data()
    {
        // The errors column is the whole of standard error, so an extra line fails a row as well.
        // Exit code 3 is common to all rows and is checked in the test itself.
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("out");
        QTest::newRow("no chip") << QStringList{"--fault", "no-chip"} << "read" << QStringList{message("No memory!")}
                                 << "";
        // The message names the request by its character: 'z' is 7A, the begin-read request seen
        // in the other logs.
        QTest::newRow("begin-read not echoed") << QStringList{"--fault", "wrong-byte,on=begin-read,value=A"} << "read"
                                               << QStringList{message("No answer for 'z'!")} << "";
        // Reads carry 32 bytes, so the second covers addresses 32 to 63. The message has to name
        // the place inside that read, not its start.
        QTest::newRow("short answer") << QStringList{"--fault", "short,on=read,nth=2"} << "verify"
                                      << QStringList{message("Error at 63 Byte!")} << "";
        // Four reads of 32 bytes come to 128, the position the message names.
        QTest::newRow("line dies") << QStringList{"--fault", "unplug,on=read,nth=4"} << "read"
                                   << QStringList{message("Error at 128 Byte!")} << "";
        QTest::newRow("write refused") << QStringList{"--fault", "wrong-byte,on=write,nth=3"} << "write"
                                       << QStringList{message("Write error!")} << "";
        QTest::newRow("nothing detected, empty socket") << QStringList{"--detect", "000", "--fault", "no-chip"} << "detect"
                                                        << QStringList{message("No memory!")} << "";
        // Differs from the row above in that a memory does answer. The user is then told to give
        // the type instead of hearing that there is no memory.
        QTest::newRow("nothing detected, blank chip")
            << QStringList{"--detect", "000"} << "detect"
            << QStringList{message("A memory answers, but its contents (all bytes alike) do not tell its size: give "
                                   "its type with -t.")}
            << "";
        QTest::newRow("silent line") << QStringList{"--fault", "no-answer"} << "write" << QStringList{message("Write error!")}
                                     << "";
        // The one row without an error line: the version command gives its answer on standard
        // output and shows the failure by its exit code alone.
        QTest::newRow("no version") << QStringList{"--fault", "no-answer,on=version"} << "version" << QStringList{}
                                    << "Void\n";
    }
    void boardFaults()
    {
        QFETCH(QStringList, board);
        QFETCH(QString, command);
        QFETCH(QStringList, errors);
        QFETCH(QString, out);
        Board simulated(QStringList{QStringLiteral("--type"), QStringLiteral("24C02")} + board);
        QVERIFY2(simulated.Started(), qPrintable(simulated.Why()));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(file, image(256)));
        QStringList arguments = on(simulated);
        // detect and version take neither a type nor a file, so both are left out for them, here
        // and below.
        if (command != QLatin1String("detect") && command != QLatin1String("version"))
            arguments << QStringLiteral("-t") << QStringLiteral("24C02");
        arguments << command;
        // A read gets a name that does not exist yet, so that any file it leaves behind shows in
        // the folder listing below.
        if (command == QLatin1String("read"))
            arguments << dir.filePath(QStringLiteral("dump.bin"));
        else if (command != QLatin1String("detect") && command != QLatin1String("version"))
            arguments << file;

        const CliResult run = RunCli(arguments);
        QCOMPARE(run.ErrorLines(), errors);
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(QString::fromLatin1(run.out), out);
        // Hidden files are listed too, so a temporary file left by a failed read would be found.
        // The only file allowed is the image the test wrote.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("image.bin")});
        // The third write is the refused one, and no fourth may follow it. contains() looks for a
        // whole list entry, so this leaves out just the row where the board is silent to
        // everything.
        if (command == QLatin1String("write") && !board.contains(QStringLiteral("no-answer")))
            QCOMPARE(CountStarting(simulated.Log(), QStringLiteral("57 ")), 3);
    }

    // A type given by hand that is not the part in the socket, on a board
    // whose detect is definite, stops before anything is read or written,
    // unless --force; a log never takes the place of the image.
    void refusesWhatWouldDamageThePartOrTheFile_data()
    {
        // The chip column may carry further simulator options after the name, split at the spaces.
        // The writes column counts the 57 requests the board heard.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("writes");
        // The socket holds more than the type given; the next row has it the other way round with
        // a read. Both are refused alike, before anything is transferred.
        QTest::newRow("smaller type written") << "24C256" << "-t 24C02 write %DIR%/image.bin" << 3
                                              << QStringList{message("the board detects a 24C256 in the socket, not the "
                                                                     "given 24C02; --force goes ahead all the same")}
                                              << 0;
        QTest::newRow("larger type read") << "24C16" << "-t 24C256 read %DIR%/dump.bin" << 3
                                          << QStringList{message("the board detects a 24C16 in the socket, not the "
                                                                 "given 24C256; --force goes ahead all the same")}
                                          << 0;
        // The parameters given by hand describe the same part as the 24C02, so the message uses
        // that name.
        QTest::newRow("hand-made type erased") << "24C16" << "--params 2,8,0,8 erase" << 3
                                               << QStringList{message("the board detects a 24C16 in the socket, not the "
                                                                      "given 24C02; --force goes ahead all the same")}
                                               << 0;
        // 256 bytes in pages of 8 make 32 writes, the same number as in the writes column of the
        // two rows that use this list.
        const QStringList written{message("256 Bytes written"), message("pages: 32 written, 0 skipped"),
                                  message("Not verified (--no-verify).")};
        QTest::newRow("forced") << "24C256" << "-t 24C02 write %DIR%/image.bin --force --no-verify" << 0 << written << 32;
        // Detect finds no type, so nothing contradicts the one given and the write needs no
        // --force.
        QTest::newRow("blank chip goes ahead") << "24C256 --fill 0xFF --detect 000"
                                               << "-t 24C02 write %DIR%/image.bin --no-verify" << 0 << written << 32;
        // Opening the log would overwrite the image before it was read. This is an error of the
        // command line and so ends with 2, not with the 4 of a file that fails.
        QTest::newRow("log names the image") << "24C02" << "-t 24C02 write %DIR%/image.bin --log %DIR%/image.bin" << 2
                                             << QStringList{message("--log '%DIR%/image.bin' names the file to read; give "
                                                                    "the log a name of its own")}
                                             << 0;
        // The extra "./" makes the two paths differ as text although they name one file, so
        // comparing the strings is not enough to pass.
        QTest::newRow("log names the dump by another path") << "24C02" << "-t 24C02 read %DIR%/dump.bin --log %DIR%/./dump.bin"
                                                            << 2
                                                            << QStringList{message("--log '%DIR%/./dump.bin' names the file "
                                                                                   "to write; give the log a name of its own")}
                                                            << 0;
        // A FIFO exists and can be opened, but opening it to write can block until someone reads
        // it. It has to be refused by its kind.
        QTest::newRow("log into a FIFO") << "24C02" << "detect --log %DIR%/fifo" << 4
                                         << QStringList{message("cannot write log '%DIR%/fifo': not a regular file")} << 0;
    }

    // A log that could not be written is no log: the run says so and does
    // not end as done.
    void aLogThatFailsIsReported()
    {
        Board board({QStringLiteral("--type"), QStringLiteral("24C02")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        // Declared outside the block so that the result outlives the limit. The limit ends with
        // the block, before the checks and the tests that follow.
        CliResult run;
        {
            // The dump fits; the log of its 8 reads does not.
            testsupport::FileSizeLimit limit(400);
            // Without a limit in force the log would be written whole and the checks below would
            // fail for the wrong reason.
            QVERIFY(limit.active());
            run = RunCli(on(board) << QStringLiteral("-t") << QStringLiteral("24C02") << QStringLiteral("read")
                                   << dir.filePath(QStringLiteral("dump.bin")) << QStringLiteral("--log") << log);
        }
        QCOMPARE(run.exitCode, 4);
        // Compared only up to the colon, since the reason after it is the system's own text.
        QVERIFY2(run.ErrorLines().last().startsWith(message(QStringLiteral("cannot write log '%1': ").arg(log))),
                 qPrintable(run.ErrorLines().join(QLatin1Char('\n'))));
        // The data had been read and saved in full, so the dump stays; only the exit code and the
        // message tell of the lost log.
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("dump.bin"))).size(), 256);
    }
    void refusesWhatWouldDamageThePartOrTheFile()
    {
        QFETCH(QString, chip);
        QFETCH(QString, line);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);
        QFETCH(int, writes);
        // The first word of the chip column follows --type, and the words after it pass as options
        // of their own: "24C256 --fill 0xFF --detect 000" becomes five arguments.
        Board board(QStringList{QStringLiteral("--type")} + chip.split(QLatin1Char(' '))
                    + QStringList{QStringLiteral("--pattern"), QStringLiteral("--tag"), QStringLiteral("KEFLS")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        const QByteArray original = image(256);
        QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("image.bin")), original));
        // Made for each row, though only one uses it, so the check at the end can hold for all of
        // them.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600) == 0);
        QStringList arguments = on(board);
        // The word is a copy because replace() changes it in place; the row's own text is left
        // alone. The lines are split at spaces, so no argument in the table can contain one.
        for (QString word : line.split(QLatin1Char(' ')))
            arguments << word.replace(QLatin1String("%DIR%"), dir.path());
        for (QString& error : errors)
            error.replace(QLatin1String("%DIR%"), dir.path());

        const CliResult run = RunCli(arguments);
        QCOMPARE(run.ErrorLines(), errors);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(CountStarting(board.Log(), QStringLiteral("57 ")), writes);
        // Holds for all rows: no run may change the file it was to write from, above all where the
        // log was given the same name.
        QCOMPARE(testsupport::FileBytes(dir.filePath(QStringLiteral("image.bin"))), original);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("dump.bin"))));
        // The FIFO must still be one. A log saved by replacing its target would have left a
        // regular file in its place.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("fifo"))).isFile() == false);
    }

    // "-" is standard output for a read and standard input for a verify.
    void standardStreams()
    {
        Board board({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        const QStringList type{QStringLiteral("-t"), QStringLiteral("24C02")};
        CliRun run;
        run.arguments = on(board) + type + QStringList{QStringLiteral("read"), QStringLiteral("-")};
        CliResult result = RunCli(run);
        QCOMPARE(result.exitCode, 0);
        // Compared as exact bytes: a message that went to standard output would be mixed into the
        // image and fail here.
        QCOMPARE(result.out, boardsim::SimulatedBoard::PatternImage(256));

        run.arguments = on(board) + type + QStringList{QStringLiteral("verify"), QStringLiteral("-")};
        // The same bytes the board was filled with, so the verify must find them equal. The run
        // object is used again, with only its arguments and input changed.
        run.input = boardsim::SimulatedBoard::PatternImage(256);
        result = RunCli(run);
        QCOMPARE(result.ErrorLines(), QStringList{message(QStringLiteral("Memory O.K."))});
        QCOMPARE(result.exitCode, 0);

        // Nothing on standard input is no image to write.
        run.arguments = on(board) + type + QStringList{QStringLiteral("write"), QStringLiteral("-")};
        // Without this the 256 bytes of the verify would be sent again and the write would have
        // data.
        run.input.clear();
        result = RunCli(run);
        QCOMPARE(result.ErrorLines(), QStringList{message(QStringLiteral("standard input holds no data; nothing was sent"))});
        QCOMPARE(result.exitCode, 4);
        QVERIFY(board.Stop());
        // The log covers all three runs on this board, so it also shows that neither the read nor
        // the verify wrote anything.
        QCOMPARE(CountStarting(board.Log(), QStringLiteral("57 ")), 0);
    }

    // A write or a verify keeps to the bytes the file holds, and says so;
    // --pad writes the rest with one value. A file that holds nothing, or
    // more than the memory, is refused before anything is sent, unless
    // --truncate cuts it to the memory.
    void filesOfAnotherSize_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("contents"); // "HEX:" and the records, else raw bytes
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        // Stretches are half open: {0, 100} means addresses 0 to 99. An empty list leaves the
        // memory unchecked, while -1 demands that the board heard nothing.
        QTest::addColumn<QList<int>>("written"); // begin, end of each stretch now the file's; -1: no request at all
        const QByteArray shorter(100, '\x5A');
        const QByteArray longer(300, '\x5A');
        // The first record puts four bytes at 0x0010, the second two bytes at 0x0080, and the
        // third ends the file. Their checksums are right, so the gap between them is the only
        // thing special.
        const QByteArray twoRecords(":0400100001020304E2\n:02008000AABB19\n:00000001FF\n");
        // 100 bytes in pages of 8 are 12 full pages and one of 4 bytes, so 13 are written.
        QTest::newRow("raw, shorter: write") << "write" << shorter << QStringList{} << 0
                                             << QStringList{"%FILE% holds 100 of the memory's 256 bytes: writing and "
                                                            "verifying 0x0000-0x0063 only; the rest of the memory is "
                                                            "left as it is",
                                                            "100 Bytes written", "pages: 13 written, 0 skipped", "Memory O.K."}
                                             << QList<int>{0, 100};
        // 0x10-0x13 and 0x80-0x81 lie in one page each, so two pages are enough, and neither is
        // filled up: the range in the message is exactly that of the records.
        QTest::newRow("HEX, two records: write") << "write" << QByteArray("HEX:") + twoRecords << QStringList{} << 0
                                                 << QStringList{"Loaded 6 bytes.",
                                                                "%FILE% holds 6 of the memory's 256 bytes: writing and "
                                                                "verifying 0x0010-0x0013, 0x0080-0x0081 only; the rest "
                                                                "of the memory is left as it is",
                                                                "6 Bytes written", "pages: 2 written, 0 skipped", "Memory O.K."}
                                                 << QList<int>{0x10, 0x14, 0x80, 0x82};
        // The padding makes the image whole again: 256 bytes, 32 pages and no talk of a rest left
        // alone. The written column still marks only the file's own part.
        QTest::newRow("raw, shorter: write padded") << "write" << shorter << QStringList{"--pad", "0"} << 0
                                                    << QStringList{"%FILE% holds 100 of the memory's 256 bytes: the rest "
                                                                   "is written as 0x00",
                                                                   "256 Bytes written", "pages: 32 written, 0 skipped", "Memory O.K."}
                                                    << QList<int>{0, 100};
        // The rest of the chip holds the pattern, not FF: it is not compared.
        QTest::newRow("raw, shorter: verify") << "verify" << boardsim::SimulatedBoard::PatternImage(100)
                                              << QStringList{} << 0
                                              << QStringList{"%FILE% holds 100 of the memory's 256 bytes: verifying "
                                                             "0x0000-0x0063 only; the rest of the memory is left as it is",
                                                             "Memory O.K."}
                                              << QList<int>{};
        QTest::newRow("raw, longer") << "write" << longer << QStringList{} << 4
                                     << QStringList{"%FILE% holds 300 bytes, the memory 256; --truncate uses the first "
                                                    "256 only"}
                                     << QList<int>{-1};
        // Cut to 256 bytes the image fills the memory exactly, so the note about a part of the
        // memory does not appear.
        QTest::newRow("raw, longer, cut") << "write" << longer << QStringList{"--truncate", "--no-verify"} << 0
                                          << QStringList{"%FILE% holds 300 bytes, the memory 256: only the first 256 "
                                                         "are used",
                                                         "256 Bytes written", "pages: 32 written, 0 skipped",
                                                         "Not verified (--no-verify)."}
                                          << QList<int>{0, 256};
        // The first record starts at 0x0100 = 256, one past the last address, and is dropped
        // whole. All 8 bytes count as loaded, but 4 are left, and these are then treated like any
        // shorter file.
        QTest::newRow("HEX beyond the memory, cut") << "write" << QByteArray("HEX::0401000001020304F1\n:0400100001020304E2\n:00000001FF\n")
                                                    << QStringList{"--truncate", "--no-verify"} << 0
                                                    << QStringList{"Loaded 8 bytes.",
                                                                   "%FILE% has data beyond the memory's 256 bytes: only "
                                                                   "the first 256 are used",
                                                                   "%FILE% holds 4 of the memory's 256 bytes: writing and "
                                                                   "verifying 0x0010-0x0013 only; the rest of the memory "
                                                                   "is left as it is",
                                                                   "4 Bytes written", "pages: 1 written, 0 skipped",
                                                                   "Not verified (--no-verify)."}
                                                    << QList<int>{0x10, 0x14};
        QTest::newRow("empty file") << "write" << QByteArray() << QStringList{} << 4
                                    << QStringList{"%FILE% holds no data; nothing was sent"} << QList<int>{-1};
        // An end record alone is a complete HEX file, so loading it succeeds with 0 bytes; the
        // refusal comes after that, for want of data.
        QTest::newRow("HEX without data") << "write" << QByteArray("HEX::00000001FF\n") << QStringList{} << 4
                                          << QStringList{"Loaded 0 bytes.", "%FILE% holds no data; nothing was sent"}
                                          << QList<int>{-1};
    }
    void filesOfAnotherSize()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, written);
        // Only the verify starts from the pattern. The other rows start from a memory of FF, which
        // is what the comparison at the end expects outside the written stretches.
        Board board(command == QLatin1String("verify")
                        ? QStringList{QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")}
                        : QStringList{QStringLiteral("--type"), QStringLiteral("24C02")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        // The "HEX:" mark decides the extension, and with it the format the program takes the file
        // for. It is cut off again before the file is written.
        const bool hex = contents.startsWith("HEX:");
        const QString path = dir.filePath(hex ? QStringLiteral("image.hex") : QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(path, hex ? contents.mid(4) : contents));
        const CliResult run = RunCli(on(board) << QStringLiteral("-t") << QStringLiteral("24C02") << options << command
                                               << path);
        // The placeholder is replaced first and the program's name put in front afterwards, so the
        // path appears where the program prints it.
        for (QString& line : lines)
            line = message(line.replace(QLatin1String("%FILE%"), path));
        QCOMPARE(run.ErrorLines(), lines);
        QCOMPARE(run.exitCode, exitCode);
        // The log is empty altogether, without even the version request: the file is judged before
        // the port is used.
        if (written == QList<int>{-1}) {
            QCOMPARE(board.Log(), QStringList());
            return;
        }
        if (written.isEmpty())
            return;
        // The memory holds the file's bytes where it has them and what it
        // held before everywhere else.
        QVERIFY(board.Stop());
        // Starts as the memory was before the run. With --pad the whole of it becomes 0 first, and
        // the file's stretches are laid over that.
        QByteArray expected(256, '\xFF');
        if (options.contains(QStringLiteral("--pad")))
            expected.fill('\0');
        for (int i = 0; i < written.size(); i += 2) {
            // For HEX files the bytes follow from the address: 0x10 to 0x13 hold 1 to 4, 0x80
            // holds AA and 0x81 holds BB. A raw file holds 5A throughout.
            for (int a = written[i]; a < written[i + 1]; ++a)
                expected[a] = hex ? char((a & 0x7F) == 0 ? 0xAA : (a == 0x81 ? 0xBB : (a - 0x10 + 1))) : '\x5A';
        }
        // Compared as hex text so that a failure shows readable bytes.
        QCOMPARE(board.SavedImage().toHex(), expected.toHex());
    }

    // --json: one object on standard output that a JSON reader takes, with
    // what the command found; -v: one line per request the board heard;
    // --dry-run: the requests of a write, and nothing reaches the board.
    void machineReadableAndVerbose()
    {
        Board board({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        // The file differs from the memory in two bytes; this is the [2] expected from the verify
        // below.
        QByteArray differing = boardsim::SimulatedBoard::PatternImage(256);
        differing[0x10] = char(0xEE);
        differing[0x20] = char(0xEE);
        QVERIFY(testsupport::WriteFile(file, differing));
        // Lets an independent JSON reader take the output and print a few of its fields on one
        // line. A missing memory prints None, missing transfers an empty list and missing types 0.
        // Output that is not valid JSON leaves an empty string, which matches none of the expected
        // lines.
        const auto parsed = [](const QByteArray& out) {
            QProcess tool;
            tool.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                   QStringLiteral("import json,sys; o=json.load(sys.stdin); "
                                                                  "print(o['command'], o['exit'], o.get('memory', {}).get('name'), "
                                                                  "[t.get('differences') for t in o.get('transfers', [])], "
                                                                  "len(o.get('types', [])))")});
            tool.write(out);
            tool.closeWriteChannel();
            tool.waitForFinished(10000);
            return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        };
        QCOMPARE(parsed(RunCli(on(board) << QStringLiteral("detect") << QStringLiteral("--json")).out),
                 QStringLiteral("detect 0 24C02 [] 0"));
        // The exit field holds 1, the code a verify with differences ends with.
        QCOMPARE(parsed(RunCli(on(board) << QStringLiteral("-t") << QStringLiteral("24C02") << QStringLiteral("verify")
                                         << file << QStringLiteral("--json"))
                            .out),
                 QStringLiteral("verify 1 24C02 [2] 0"));
        // The length of the list is taken from the part table, so a type added there needs no
        // change here.
        QCOMPARE(parsed(RunCli({QStringLiteral("types"), QStringLiteral("--json")}).out),
                 QStringLiteral("types 0 None [] %1").arg(hardware::kStandardTypeCount));

        // Every request the board heard is a line of -v, in order.
        const int heardBefore = int(board.Log().size());
        const CliResult verbose = RunCli(on(board) << QStringLiteral("-v") << QStringLiteral("-t") << QStringLiteral("24C02")
                                                   << QStringLiteral("read") << dir.filePath(QStringLiteral("dump.bin")));
        QCOMPARE(verbose.exitCode, 0);
        const QStringList heard = board.Log().mid(heardBefore);
        // Trace lines start with two spaces and a hex byte, which sets them apart from the
        // messages that start with the program's name.
        const QStringList traced = verbose.ErrorLines().filter(QRegularExpression(QStringLiteral("^  [0-9A-F]{2}")));
        QCOMPARE(traced.size(), heard.size());
        // Compares the first eight characters, that is up to three bytes such as "52 50 20". A
        // shorter request such as "56" is compared whole.
        for (int i = 0; i < heard.size(); ++i)
            QVERIFY2(traced[i].startsWith(QStringLiteral("  ") + heard[i].left(8)), qPrintable(traced[i]));

        // The type is not the part in the socket, and that is not reported: a dry run does not ask
        // the board. A 24C16 has pages of 16 bytes, so 256 bytes need 16 requests.
        const int heardBeforeDryRun = int(board.Log().size());
        const CliResult dry = RunCli(on(board) << QStringLiteral("-t") << QStringLiteral("24C16") << QStringLiteral("write")
                                               << file << QStringLiteral("--dry-run"));
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dry.ErrorLines().last(),
                 message(QStringLiteral("Dry run: 16 write requests at the fixed pauses would carry 256 bytes; nothing "
                                        "was sent.")));
        // The size is unchanged, so the dry run did not even send a version request.
        QCOMPARE(board.Log().size(), heardBeforeDryRun);
    }

    // A command line the parser refuses: its reason, the hint and exit code
    // 2, nothing on standard output. The reasons themselves are the parser's
    // own tests; no board is needed for any of them.
    void aRefusedCommandLineEndsWithTheHint()
    {
        // Names of this form end at COM9. The hint in the second line is printed without the
        // program's name in front, so it does not go through message().
        const CliResult run = RunCli({QStringLiteral("-P"), QStringLiteral("COM12"), QStringLiteral("detect")});
        QCOMPARE(run.ErrorLines(), (QStringList{message(QStringLiteral("bad port 'COM12': COM1..COM9 or a device path")),
                                                QStringLiteral("Try 'karvelin-cli --help' for more information.")}));
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
    }

    // Files and ports that fail are found before anything reaches the board.
    void badInvocations_data()
    {
        // The exit code tells the two kinds apart: 3 for a port that cannot be used, 4 for a file
        // that cannot be read or written.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("port without a device") << "-P %DIR%/ttyNONE detect" << 3
                                               << QStringList{message("%DIR%/ttyNONE: no such device"),
                                                              message("Programmer not ready!")};
        QTest::newRow("missing raw file") << "-P %DEV% -t 24C02 verify %DIR%/missing.bin" << 4
                                          << QStringList{message("%DIR%/missing.bin: File read error!")};
        QTest::newRow("missing HEX file") << "-P %DEV% -t 24C02 write %DIR%/missing.hex" << 4
                                          << QStringList{message("%DIR%/missing.hex: Error open file!")};
        QTest::newRow("bad HEX line") << "-P %DEV% -t 24C02 write %DIR%/bad.hex" << 4
                                      << QStringList{message("Error in: '%DIR%/bad.hex', line: 2")};
        // Its single record is correct; only the end record is missing. A file cut off at a line
        // end looks just like this.
        QTest::newRow("HEX file cut short") << "-P %DEV% -t 24C02 verify %DIR%/cut.hex" << 4
                                            << QStringList{message("%DIR%/cut.hex: no end record; the file may be cut short")};
        // The target is tried before the read, so that a transfer of minutes is not lost at the
        // end for a folder that does not exist.
        QTest::newRow("read into a missing folder") << "-P %DEV% -t 24C02 read %DIR%/none/dump.hex" << 4
                                                    << QStringList{message("cannot write '%DIR%/none/dump.hex': No such file or directory")};
        QTest::newRow("log into a missing folder")
            << "-P %DEV% detect --log %DIR%/none/requests.log" << 4
            << QStringList{message("cannot write log '%DIR%/none/requests.log': No such file or directory")};
    }
    void badInvocations()
    {
        QFETCH(QString, line);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);
        Board board({QStringLiteral("--type"), QStringLiteral("24C02")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("bad.hex")), ":0400000001020304F2\n:0400000001020304F3\n:00000001FF\n"));
        QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("cut.hex")), ":0400000001020304F2\n"));
        // Takes its text by value, since replace() works in place. It serves both the arguments
        // and the expected lines, so that both name the same paths.
        auto fill = [&](QString text) {
            return text.replace(QLatin1String("%DEV%"), board.Device()).replace(QLatin1String("%DIR%"), dir.path());
        };
        QStringList arguments;
        for (const QString& word : line.split(QLatin1Char(' ')))
            arguments << fill(word);
        for (QString& error : errors)
            error = fill(error);

        const CliResult run = RunCli(arguments);
        QCOMPARE(run.ErrorLines(), errors);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, QByteArray());
        // Rows that name the real device must leave it untouched as well: not a single request,
        // not even for the version.
        QCOMPARE(board.Log(), QStringList());
    }

    // No display, no platform plugin asked for, and the port is the one the
    // window remembers, mapped in the window's own settings file.
    void startsWithoutDisplayOnTheWindowsPort()
    {
        Board board({QStringLiteral("--type"), QStringLiteral("24C02")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        QCOMPARE(QFileInfo(platform::SettingsFilePath()).fileName(), QStringLiteral("karvelin.conf"));
        // Both entries are needed: Port chooses the number, and the Ports section says which
        // device COM4 is. The command line below has no -P, so the board can be found only through
        // them.
        QVERIFY(platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 4));
        QVERIFY(platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM4"), board.Device()));

        CliRun run;
        run.arguments = QStringList{QStringLiteral("detect")};
        // Changes the copy of the environment held by this run; the test process keeps its own.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            run.environment.remove(QLatin1String(name));
        const CliResult result = RunCli(run);
        QCOMPARE(result.ErrorLines(), QStringList());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromLatin1(result.out), QStringLiteral("24C02: type 2, address bits 8, mask 0, 256 bytes\n"));

        QProcess ldd;
        // ldd also lists the libraries that other libraries pull in, so a GUI dependency through
        // one of them would be found too.
        ldd.start(QStringLiteral("ldd"), {CliExecutable()});
        QVERIFY(ldd.waitForFinished());
        const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        // Shows that ldd gave a real listing. Without it an empty output would let the two checks
        // below pass.
        QVERIFY2(libraries.contains(QLatin1String("libQt6Core")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QLatin1String("libQt6Gui")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QLatin1String("libQt6Widgets")), qPrintable(libraries));
    }

    void progressOnlyOnATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("terminal") << true << false;
        QTest::newRow("pipe") << false << false;
        QTest::newRow("quiet on a terminal") << true << true;
    }
    void progressOnlyOnATerminal()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, quiet);
        Board board({QStringLiteral("--type"), QStringLiteral("24C02")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        CliRun run;
        run.arguments = on(board) << QStringLiteral("-t") << QStringLiteral("24C02") << QStringLiteral("read")
                                  << dir.filePath(QStringLiteral("x.bin"));
        if (quiet)
            run.arguments << QStringLiteral("-q");
        run.onTerminal = terminal;
        const CliResult result = RunCli(run);
        QCOMPARE(result.exitCode, 0);
        // Without a line end, because it depends on the channel: a pipe passes on '\n' as written,
        // while the terminal turns it into "\r\n".
        const QByteArray done = "karvelin-cli: 256 Bytes read";
        if (quiet) {
            // Quiet takes away the closing message as well as the bar, so nothing at all may reach
            // the terminal.
            QCOMPARE(result.err, QByteArray());
        } else if (!terminal) {
            QCOMPARE(result.err, done + '\n');
        } else {
            // The bar is drawn over itself and taken away before the message.
            QVERIFY2(result.err.startsWith("\rread ["), result.err.constData());
            // "\r" at the start of the bar goes back to the first column, and "\r\033[K" at the
            // end goes back and clears the line, so the message does not stand among the remains
            // of the bar.
            QVERIFY2(result.err.contains("% "), result.err.constData());
            QVERIFY2(result.err.contains("/256 bytes"), result.err.constData());
            QVERIFY2(result.err.endsWith("\r\033[K" + done + "\r\n"), result.err.constData());
        }
    }

    // Ctrl+C stops after the request under way, says where, and leaves no
    // file behind, not even a temporary one.
    void interruptedReadSavesNothing()
    {
        Board board({QStringLiteral("--type"), QStringLiteral("24C256"), QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        QProcess process;
        // Started directly and not with RunCli(), which returns only after the program has ended:
        // the signal has to be sent while it runs.
        process.start(CliExecutable(), on(board) << QStringLiteral("-t") << QStringLiteral("24C256")
                                                  << QStringLiteral("read") << dir.filePath(QStringLiteral("dump.hex")));
        QVERIFY(process.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Ten reads are 320 of 32768 bytes, so the read is well under way and far from done. The
        // limit of 10 s keeps a program that sends nothing from holding the test for ever.
        while (CountStarting(board.Log(), QStringLiteral("52 ")) < 10 && waited.elapsed() < 10000)
            QTest::qWait(10);
        // Checked before the signal, as a program that had already failed would have no process to
        // send it to.
        QVERIFY(process.state() == QProcess::Running);
        ::kill(pid_t(process.processId()), SIGINT);
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(process.waitForFinished(5000));
        // Reading the whole part takes far longer than this, so an end within a second shows that
        // the read was broken off.
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        // A normal exit means the program caught the signal and ended by itself. 130 is the
        // shell's convention for it: 128 plus 2, the number of SIGINT.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);

        // Counted after the program has ended, so the read that was under way is included. Each
        // one carries 32 bytes: after 12 reads the message has to say byte 384.
        const int reads = CountStarting(board.Log(), QStringLiteral("52 "));
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
                 message(QStringLiteral("Interrupted at byte %1 of 32768; nothing saved.\n").arg(reads * 32)));
        // Hidden entries are included and only "." and ".." are left out, so a temporary file next
        // to the target would show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

// The include after this brings in the code moc generates. It belongs in this file because the
// Q_OBJECT class is defined here and not in a header.
KARVELIN_TEST_MAIN(TestCliBoard)
#include "tst_cli_board.moc"
