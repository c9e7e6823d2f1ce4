// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "boardsimprocess.h"

#include "boardsim/boardoptions.h"
#include "boardsim/simulatedboard.h"
#include "platform/clock.h"
#include "platform/serialdevice.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace boardsim;
using testsupport::BoardSimProcess;

namespace {

// One request over a real line: the bytes, a pause, one read.
QByteArray exchange(platform::SerialDevice& device, const QByteArray& request, int pauseMs = 30)
{
    // Bytes go out one WriteByte at a time and the results are not checked; a failed write shows
    // up as a wrong or empty answer in the caller's comparison.
    for (char byte : request)
        device.WriteByte(std::uint8_t(byte));
    // Real time, since this file sets up no virtual clock. The pause must be long enough for the
    // whole answer to arrive, because only one read follows.
    platform::Sleep(pauseMs);
    std::uint8_t buffer[950];
    const int n = device.Read(buffer, 950);
    return QByteArray(reinterpret_cast<const char*>(buffer), n);
}

// A file that cannot be opened gives the same empty array as an empty file. Callers compare with
// non-empty contents, so a missing file still fails the test.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Checks the board simulator at two levels. Option tests call ParseBoardOptions and
// ApplyBoardOptions in this process and, where needed, question a SimulatedBoard directly. The
// others start the real executable and look at its exit status, its output or its pseudo-terminal,
// which is opened through the Qt serial device as a real port would be. Their pauses therefore
// pass in real time.
class TestBoardsimProcess : public QObject
{
    Q_OBJECT

private slots:
    void optionsSetTheBoardUp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("detect");
        QTest::addColumn<int>("firstByte");

        // With no arguments the board is a 24C16 filled with 0xFF; later rows that leave an option
        // out expect these same defaults.
        QTest::newRow("defaults") << QStringList{} << "24C16" << QByteArray("1") << QByteArray("287") << 0xFF;
        // The type is matched without regard to case: "24c08" selects the chip whose own name is
        // "24C08". The fill accepts hexadecimal with 0x.
        QTest::newRow("type and fill") << QStringList{"--type", "24c08", "--fill", "0x5A"} << "24C08"
                                       << QByteArray("1") << QByteArray("283") << 0x5A;
        // The pattern starts at 0x00, so byte 0 tells it apart from the default fill of 0xFF.
        QTest::newRow("pattern") << QStringList{"--type", "AT24C01!", "--pattern"} << "AT24C01!"
                                 << QByteArray("1") << QByteArray("180") << 0x00;
        // Plain answers are sent as text: "39" is the two characters '3' and '9', not one byte.
        QTest::newRow("answers") << QStringList{"--version", "3", "--detect", "39"} << "24C16"
                                 << QByteArray("3") << QByteArray("39") << 0xFF;
        // The hex: prefix gives raw bytes, which lets an answer contain a zero byte; the
        // comparison covers its full length of two.
        QTest::newRow("raw detect") << QStringList{"--detect", "hex:00ff"} << "24C16" << QByteArray("1")
                                    << QByteArray::fromHex("00ff") << 0xFF;
        // The tag follows the version character in the answer to 'V' and ends with a newline: "2"
        // and "KEFLS" give "2KEFLS\n".
        QTest::newRow("tag") << QStringList{"--version", "2", "--tag", "KEFLS"} << "24C16" << QByteArray("2KEFLS\n")
                             << QByteArray("287") << 0xFF;
    }

    void optionsSetTheBoardUp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, chip);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, detect);
        QFETCH(int, firstByte);

        BoardOptions options;
        QString error;
        // The parser expects the program name as the first element, as in a real command line, so
        // the tests put one in front of the arguments.
        QCOMPARE(ParseBoardOptions(QStringList{"karvelin-boardsim"} + arguments, &options, &error),
                 ParseResult::Ok);
        SimulatedBoard board;
        // Parsing only fills the options structure; the board changes when they are applied, so
        // this step must come before the board is questioned.
        QVERIFY(ApplyBoardOptions(options, board, &error));
        QCOMPARE(QString::fromLatin1(board.Chip().name), chip);
        // Sends two requests at once, 'V' for the version and 'T' for the detect answer.
        // TakeAnswer returns both joined in that order, so the defaults give "1" + "287" = "1287".
        board.Receive(QByteArray("VT"), 0);
        QCOMPARE(board.TakeAnswer(0), version + detect);
        QCOMPARE(int(board.ByteAt(0)), firstByte);
    }

    // --version C stays the board's answer to V; only a --version last on
    // the line that nothing takes as a value asks for the program's version.
    void versionIsTheAnswerOrTheProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ParseResult>("result");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("alone") << QStringList{"--version"} << ParseResult::Version << QByteArray();
        QTest::newRow("last") << QStringList{"--type", "24C02", "--version"} << ParseResult::Version << QByteArray();
        QTest::newRow("an answer") << QStringList{"--version", "3"} << ParseResult::Ok << QByteArray("3");
        // An option that needs a value takes the next argument even if it looks like an option, so
        // "--tag" becomes the version answer.
        QTest::newRow("an answer like an option")
            << QStringList{"--version", "--tag"} << ParseResult::Ok << QByteArray("--tag");
        // Here --log takes "--version" as its file name. No program version is asked for, and the
        // answer to 'V' stays at its default "1".
        QTest::newRow("the log's name") << QStringList{"--log", "--version"} << ParseResult::Ok << QByteArray("1");
        // Both could end the run; help, which comes first, wins.
        QTest::newRow("help first") << QStringList{"--help", "--version"} << ParseResult::Help << QByteArray();
        // After "--" the word is no longer an option but a plain argument, and the program refuses
        // those.
        QTest::newRow("after --") << QStringList{"--", "--version"} << ParseResult::Error << QByteArray();
        QTest::newRow("an empty answer") << QStringList{"--version="} << ParseResult::Error << QByteArray();
    }

    void versionIsTheAnswerOrTheProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ParseResult, result);
        QFETCH(QByteArray, answer);
        BoardOptions options;
        QString error;
        QCOMPARE(ParseBoardOptions(QStringList{"karvelin-boardsim"} + arguments, &options, &error), result);
        // The other results carry no board answer, so their rows leave this column empty and it is
        // not compared.
        if (result == ParseResult::Ok)
            QCOMPARE(options.versionAnswer, answer);
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown type") << QStringList{"--type", "24C3"};
        // The first value past the byte range 0..255.
        QTest::newRow("fill too big") << QStringList{"--fill", "256"};
        QTest::newRow("bad fault") << QStringList{"--fault", "late,on=never"};
        QTest::newRow("unknown option") << QStringList{"--colour"};
        QTest::newRow("stray argument") << QStringList{"24C16"};
        QTest::newRow("replug without a time") << QStringList{"--replug", "soon"};
        QTest::newRow("negative replug") << QStringList{"--replug", "-5"};
        // An explicitly empty tag is an error, which differs from giving no --tag at all.
        QTest::newRow("empty tag") << QStringList{"--tag", ""};
        // This count and the next both fit in a 32-bit int, so number parsing alone would accept
        // them. The parser has to keep a lower limit and refuse them before a board acts on the
        // fault.
        QTest::newRow("a count that would spin") << QStringList{"--fault", "garbage,count=2147483647"};
        QTest::newRow("a count that would allocate") << QStringList{"--fault", "long,count=2000000000"};
    }

    void badOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        BoardOptions options;
        QString error;
        QCOMPARE(ParseBoardOptions(QStringList{"karvelin-boardsim"} + arguments, &options, &error),
                 ParseResult::Error);
        // A refusal must come with a text, since the program shows it to the user.
        QVERIFY(!error.isEmpty());
    }

    // The program's own exits: a bad command line ends with 2 and the hint,
    // a part it cannot set up with 2, a file or a link it cannot make with 1;
    // none prints a device.
    void endsWithItsStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Only the beginning is compared. Rows whose message ends in a reason from the system stop
        // at the colon before it, because that wording can vary.
        QTest::addColumn<QString>("message"); // the start of standard error
        // The message lists the known types in full and in order, so adding, renaming or moving a
        // type means changing this row as well.
        QTest::newRow("unknown type")
            << QStringList{"--type", "24C3"} << 2
            << "karvelin-boardsim: unknown memory type '24C3'; known: None, AT24C01!, 24C00, 24C01, 24C02, 24C04, "
               "24C08, 24C16, 24C32, 24C64, 24C128, 24C256, 24C512, 24C1024, 24C2048, 24C4096, 25LC010, 25LC020, "
               "25LC040, 25LC080, 25LC160, 25LC320, 25LC640, 25LC128, 25LC256, 25LC512, 25LC1024, 93C46, 93C46 x16, "
               "93C56, 93C56 x16, 93C66, 93C66 x16, 93C76, 93C76 x16, 93C86, 93C86 x16, 24LC515\n"
               "Try --help.\n";
        // 0x100 is 256, one above the largest byte value.
        QTest::newRow("bad fill") << QStringList{"--fill", "0x100"} << 2
                                  << "karvelin-boardsim: --fill needs a byte value 0..255\nTry --help.\n";
        QTest::newRow("no such image") << QStringList{"--image", "/nonexistent/image.bin"} << 2
                                       << "karvelin-boardsim: cannot read /nonexistent/image.bin: ";
        QTest::newRow("log in no folder") << QStringList{"--log", "/nonexistent/requests.log"} << 1
                                          << "karvelin-boardsim: cannot write /nonexistent/requests.log: ";
        QTest::newRow("link in no folder") << QStringList{"--link", "/nonexistent/board"} << 1
                                           << "karvelin-boardsim: symlink: ";
    }
    void endsWithItsStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QProcess process;
        // Started with a plain QProcess because these runs are expected to end by themselves
        // without offering a device.
        process.start(BoardSimProcess::Executable(), arguments);
        // False if the program fails to start or is still running after ten seconds, so a bad
        // command line that left the simulator serving would fail here.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), status);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(errors.startsWith(message), qPrintable(errors));
    }

    void helpNamesTheLineFaults()
    {
        const QString help = BoardOptionsHelp();
        // The word itself is the failure message, so a failing run shows which one is missing from
        // the help.
        for (const char* word : {"--replug", "SIGUSR1", "stall", "unplug", "24LC515"})
            QVERIFY2(help.contains(QLatin1String(word)), word);
        BoardOptions options;
        QString error;
        QCOMPARE(ParseBoardOptions({"karvelin-boardsim", "--replug", "250"}, &options, &error), ParseResult::Ok);
        QCOMPARE(options.replugMs, 250);
    }

    void servesTheBoardOnAPseudoTerminal()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        const QString link = dir.filePath(QStringLiteral("board"));
        {
            // The block ends the device and the process before the saved image and the log are
            // read back below.
            BoardSimProcess sim({"--type", "24C02", "--fill", "0", "--save", image, "--log", log, "--link", link});
            QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
            QVERIFY(sim.DevicePath().startsWith(QLatin1String("/dev/pts/")));
            // The link must lead to the very terminal the program reported; the device is then
            // opened through the link, which tests both.
            QCOMPARE(QFileInfo(link).symLinkTarget(), sim.DevicePath());

            // Asks for the Qt device by name, as the bytes must cross a real terminal line to
            // another process.
            std::unique_ptr<platform::SerialDevice> device = platform::CreateQtSerialDevice();
            QVERIFY2(device->Open(link), qPrintable(device->ErrorString()));
            QVERIFY(device->ApplyLineSettings());
            QVERIFY(device->ApplyReadTimeouts());
            QCOMPARE(exchange(*device, "V", 20), QByteArray("1"));
            // Writes AA BB CC at address 0x10, which is 16. The second byte, 05, matches the five
            // bytes after it: 50 10 AA BB CC.
            QCOMPARE(exchange(*device, QByteArray::fromHex("57055010AABBCC")), QByteArray("A"));
            // Sent before the read so that it begins at address 0; the expected data below has the
            // written bytes at offset 16 on that basis.
            QCOMPARE(exchange(*device, "z", 20), QByteArray("z"));
            QByteArray expected(32, '\0');
            expected.replace(16, 3, QByteArray::fromHex("AABBCC"));
            // The last byte, 0x20, asks for 32 bytes: 16 zeros from --fill 0, the three written
            // ones, then 13 zeros. Comparing as hex keeps a mismatch readable.
            QCOMPARE(exchange(*device, QByteArray::fromHex("525020")).toHex(), expected.toHex());
            device->Close();

            QVERIFY(sim.Stop());
            // The program removes its link when it ends, so no stale name is left pointing at a
            // closed terminal.
            QVERIFY(!QFileInfo::exists(link));
        }
        // A 24C02 holds 256 bytes, and the saved image covers the whole memory, not just the part
        // that was written.
        QByteArray saved(256, '\0');
        saved.replace(16, 3, QByteArray::fromHex("AABBCC"));
        QCOMPARE(fileContents(image).toHex(), saved.toHex());
        // The log has one line per request, in the order sent, as upper-case hex bytes separated
        // by spaces; answers are not in it. Skipping empty parts drops the piece after the last
        // newline.
        QCOMPARE(QString::fromLatin1(fileContents(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({"56", "57 05 50 10 AA BB CC", "7A", "52 50 20"}));
    }

    void lateAnswersComeInRealTime()
    {
        BoardSimProcess sim({"--fault", "late,on=version,delay=60"});
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        std::unique_ptr<platform::SerialDevice> device = platform::CreateQtSerialDevice();
        QVERIFY(device->Open(sim.DevicePath()));
        QVERIFY(device->ApplyLineSettings());
        // Reads after about 20 ms, well before the 60 ms delay is over, so nothing may have come
        // yet.
        QCOMPARE(exchange(*device, "V", 20), QByteArray());
        // Together with the first pause at least 80 ms have passed since the request, which puts
        // the answer's due time safely behind.
        platform::Sleep(60);
        std::uint8_t byte = 0;
        QCOMPARE(device->Read(&byte, 1), 1);
        QCOMPARE(byte, std::uint8_t('1'));
    }

    void anImageFileIsLoaded()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("in.bin"));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The explicit length makes the array exactly three bytes, independent of any terminator.
        file.write(QByteArray("\x01\x02\x03", 3));
        // Closing flushes the buffered bytes to disk; the image is read through its path later and
        // could otherwise look empty.
        file.close();
        BoardOptions options;
        QString error;
        QCOMPARE(ParseBoardOptions({"karvelin-boardsim", "--type", "24C00", "--image", image}, &options, &error),
                 ParseResult::Ok);
        SimulatedBoard board;
        QVERIFY(ApplyBoardOptions(options, board, &error));
        // A short image fills the start of the memory and the rest keeps the fill: 3 loaded bytes
        // and 13 of 0xFF make the 16 bytes of a 24C00.
        QCOMPARE(board.Image(), QByteArray("\x01\x02\x03", 3) + QByteArray(13, char(0xFF)));
        // The file is opened when options are applied, not when they are parsed, so a missing one
        // is reported by ApplyBoardOptions.
        options.imageFile = dir.filePath(QStringLiteral("missing.bin"));
        QVERIFY(!ApplyBoardOptions(options, board, &error));
    }

    void endsCleanlyOnSigint()
    {
        BoardSimProcess sim;
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        // QProcess only sends SIGTERM; SIGINT goes by hand.
        QProcess kill;
        kill.start(QStringLiteral("kill"), {"-INT", QString::number(sim.ProcessId())});
        // Waits for the kill command only. The simulator handles the signal in its own time, which
        // is why the next line polls until it has ended.
        QVERIFY(kill.waitForFinished());
        QTRY_VERIFY(!sim.IsRunning());
        // Called on a process that has already ended, Stop must still report success.
        QVERIFY(sim.Stop());
    }
};

KARVELIN_TEST_MAIN(TestBoardsimProcess)
#include "tst_boardsim_process.moc"
