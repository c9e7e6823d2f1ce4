// SPDX-License-Identifier: GPL-3.0-or-later
// karvelin-cli's files against karvelin-boardsim: what a read writes into
// (FIFOs, devices, links, standard output) and which outputs it refuses
// before it asks the board anything; which files a write takes as HEX.

#include "cliprocess.h"
#include "fiforeader.h"
#include "readonlyfolder.h"
#include "testfiles.h"
#include "testmain.h"

#include "boardsim/simulatedboard.h"
#include "ihex/hexwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace clitest;

namespace {

// Runs the command line program as a child process against a simulated 24C02 and compares its
// messages, its exit code, the board's request log and the bytes that reach a file or the chip.
// Each _data function supplies rows to the test of the same name, which starts a new board and a
// new temporary folder for every row, so no state passes between rows. Expected messages carry
// %FILE% until the row's path is known. runWith() stands in for RunCli() where the child needs a
// redirected standard output or fewer rights. An empty board log is the proof that nothing was
// asked.
constexpr int kSize = 256; // a 24C02

// The options that lead to the simulated board. Callers append the command, its file and any
// further options, so a convert, which needs no board, leaves this list out.
QStringList on(const Board& board)
{
    return {QStringLiteral("-P"), board.Device(), QStringLiteral("-t"), QStringLiteral("24C02")};
}

// Expected lines are built with the prefix the program puts before its messages on standard error.
QString message(const QString& text)
{
    return QStringLiteral("karvelin-cli: ") + text;
}

// The file type of a path without following links.
QString typeOf(const QString& path)
{
    struct stat info {};
    // With stat() a link would report the type of its target, and the link row could not tell a
    // kept link from one replaced by a file. A path that cannot be examined counts as "none",
    // which is also what a refused output must leave behind.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("none");
    switch (info.st_mode & S_IFMT) {
    case S_IFIFO: return QStringLiteral("FIFO");
    case S_IFCHR: return QStringLiteral("character device");
    case S_IFLNK: return QStringLiteral("link");
    case S_IFREG: return QStringLiteral("file");
    default: return QStringLiteral("other");
    }
}

// The program with its standard output into a file, such as /dev/full, or
// for root without the override of permission bits (it is dropped from what
// the program can ever gain, in its process alone).
CliResult runWith(const QStringList& arguments, const QString& standardOutput, bool bPermissionBits)
{
    QProcess process;
    // The redirection has to be set before start(). The output then goes straight to that file, so
    // the result returned here carries standard error only.
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(standardOutput);
    // The modifier runs in the child between fork and exec, so the test itself keeps its rights.
    // Root's capabilities are worked out anew at exec within the bounding set, which is why
    // dropping it there takes effect in the program. For an ordinary user the call fails and its
    // result is ignored: permission bits bind that user anyway.
    if (bPermissionBits)
        process.setChildProcessModifier([] { ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0); });
    process.start(CliExecutable(), arguments);
    CliResult result;
    // Standard input ends at once, so a program that reads it gets an end of file instead of
    // waiting for the timeout.
    process.closeWriteChannel();
    // If the program fails to start or runs longer than 60 s, finished and exitCode keep the
    // values CliResult starts with, and QProcess kills a child still running when it goes out of
    // scope.
    if (process.waitForFinished(60000)) {
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
    }
    // Read after a timeout as well, so that a failed comparison still shows what the program had
    // said by then.
    result.err = process.readAllStandardError();
    return result;
}

// What a read is pointed at.
enum class Output {
    FifoWithReader,
    FifoWithoutReader,
    NullDevice, // a node of its own for /dev/null's device
    DevFull,
    StandardOutputFull,
    LinkToFile,
    MissingFolder,
    LongName,
    ReadOnlyFolder,
};

} // namespace

// Lets QTest::addColumn and QFETCH carry the enum. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Output)

class TestCliFiles : public QObject
{
    Q_OBJECT

private slots:
    // A read writes into what the name is (a FIFO, a device, a link's file)
    // and leaves it what it was; an output it cannot write is refused with
    // the system's reason before the board hears a request, or reported
    // after the read.
    void readIntoOutputs_data()
    {
        QTest::addColumn<Output>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("errors"); // %FILE%: the output's path
        QTest::addColumn<QString>("type");       // of the path afterwards

        // The line that tells a completed transfer. Rows that expect it together with an error
        // fail after the read; rows with a single error and a nonzero exit code are the ones whose
        // board log must be empty.
        const QString read = message(QStringLiteral("256 Bytes read"));
        QTest::newRow("FIFO with a reader") << Output::FifoWithReader << 0 << QStringList{read} << "FIFO";
        // This reason is the system's ENXIO, which a non-blocking open for writing gives on a FIFO
        // that nobody reads. A blocking open would wait for a reader instead.
        QTest::newRow("FIFO without a reader")
            << Output::FifoWithoutReader << 4
            << QStringList{message("cannot write '%FILE%': No such device or address")} << "FIFO";
        QTest::newRow("a node for /dev/null") << Output::NullDevice << 0 << QStringList{read} << "character device";
        // /dev/full can be opened like any other device and fails only when written to, so the
        // error follows the message of the finished read.
        QTest::newRow("/dev/full") << Output::DevFull << 4
                                   << QStringList{read, message("cannot write '/dev/full': No space left on device")}
                                   << "character device";
        QTest::newRow("standard output on /dev/full")
            << Output::StandardOutputFull << 4
            << QStringList{read, message("cannot write standard output: No space left on device")} << "none";
        QTest::newRow("link to a file") << Output::LinkToFile << 0 << QStringList{read} << "link";
        QTest::newRow("a folder that does not exist")
            << Output::MissingFolder << 4 << QStringList{message("cannot write '%FILE%': No such file or directory")}
            << "none";
        QTest::newRow("a name of 300 characters")
            << Output::LongName << 4 << QStringList{message("cannot write '%FILE%': File name too long")} << "none";
        QTest::newRow("a folder without write permission")
            << Output::ReadOnlyFolder << 4 << QStringList{message("cannot write '%FILE%': Permission denied")}
            << "none";
    }
    void readIntoOutputs()
    {
        QFETCH(Output, output);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);
        QFETCH(QString, type);

        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("dump.hex"));
        const QString target = dir.filePath(QStringLiteral("target.hex"));
        std::optional<testsupport::FifoReader> reader;
        // Both helpers are declared outside the switch because they must last through the run.
        // Being declared after dir, they are also destroyed before it, so the folder's restriction
        // ends before the temporary folder is removed.
        std::optional<testsupport::ReadOnlyFolder> locked;
        switch (output) {
        case Output::FifoWithReader:
        case Output::FifoWithoutReader:
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (output == Output::FifoWithReader) {
                // The reader has to be there before the program starts, or this row would turn
                // into the one without a reader.
                reader.emplace(path);
                QVERIFY(reader->active());
            }
            break;
        case Output::NullDevice:
            // Making a device node takes a privilege ordinary users lack. The skip ends this row
            // only; the others still run.
            if (geteuid() != 0)
                QSKIP("device nodes are made by root only");
            QCOMPARE(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
            break;
        case Output::DevFull:
            path = QStringLiteral("/dev/full");
            break;
        case Output::StandardOutputFull:
            path = QStringLiteral("-");
            break;
        case Output::LinkToFile:
            // The target starts with other content, so finding the HEX text there later proves
            // that the write went through the link.
            QVERIFY(testsupport::WriteFile(target, "the previous file\n"));
            QVERIFY(QFile::link(target, path));
            break;
        case Output::MissingFolder:
            path = dir.filePath(QStringLiteral("none/dump.hex"));
            break;
        case Output::LongName:
            // 296 letters and ".hex" make 300 characters, above the 255 bytes Linux file systems
            // commonly allow for one name.
            path = dir.filePath(QString(296, QLatin1Char('n')) + QStringLiteral(".hex"));
            break;
        case Output::ReadOnlyFolder:
            // The subfolder is made first and restricted afterwards. The dump itself never exists
            // in it, so its type must stay "none".
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
            path = dir.filePath(QStringLiteral("locked/dump.hex"));
            locked.emplace(QFileInfo(path).path());
            QVERIFY(locked->active());
            break;
        }

        Board board({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        const QStringList arguments = on(board) << QStringLiteral("read") << path;
        // Root would pass over the folder's permission bits, hence the run without that override.
        // The other rows need nothing special from the child.
        const CliResult run =
            output == Output::StandardOutputFull ? runWith(arguments, QStringLiteral("/dev/full"), false)
            : output == Output::ReadOnlyFolder   ? runWith(arguments, QString(), true)
                                                 : RunCli(arguments);
        // Done only now because the switch may have changed path. The messages for /dev/full and
        // standard output hold no placeholder and stay as they are.
        for (QString& error : errors)
            error.replace(QLatin1String("%FILE%"), path);
        QCOMPARE(run.ErrorLines(), errors);
        QCOMPARE(run.exitCode, exitCode);
        // Refused before the transfer: not even the version was asked.
        if (errors.size() == 1 && exitCode != 0)
            QCOMPARE(board.Log(), QStringList());
        // The two rows left out have no output path of their own in the temporary folder.
        if (output != Output::DevFull && output != Output::StandardOutputFull)
            QCOMPARE(typeOf(path), type);

        // The HEX writer is handed a view of a whole image of kImageSize bytes, so the buffer has
        // that size even though only the first 256 bytes hold the chip's pattern and only those
        // are saved.
        std::vector<std::uint8_t> chip(std::size_t(ihex::kImageSize), 0);
        const QByteArray pattern = boardsim::SimulatedBoard::PatternImage(kSize);
        std::copy(pattern.begin(), pattern.end(), chip.begin());
        const QByteArray hex =
            QByteArray::fromStdString(ihex::SaveHexText(ihex::ConstImage(chip.data(), ihex::kImageSize), kSize));
        // What came through the FIFO must equal the expected text byte for byte, so a cut or
        // repeated write shows here.
        if (reader)
            QCOMPARE(reader->Finish(), hex);
        if (output == Output::LinkToFile)
            QCOMPARE(testsupport::FileBytes(target), hex);
        // Nothing left beside it, not even a temporary file.
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                            | QDir::NoDotAndDotDot);
        // The link row needs two entries, the link and its target; a third would be a leftover.
        // FIFOs and device nodes are listed only because of QDir::System.
        QVERIFY2(left.size() <= 2, qPrintable(left.join(QLatin1Char(' '))));
    }

    // A write takes a file as HEX by what it holds, whatever its name, and
    // refuses before the board is touched a ".hex" file that is no HEX and
    // HEX data beyond the memory.
    void writeTakesHexByContent_data()
    {
        QTest::addColumn<QString>("name"); // "-": standard input
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QByteArray>("chip"); // the memory's start afterwards; null: untouched

        // One data record and the end record: 04 bytes at address 0000, type 00, 44 41 54 41 being
        // "DATA". The bytes add up to 11E, and E2 brings the low byte to zero.
        const QByteArray hex = ":0400000044415441E2\n:00000001FF\n";
        // Only the bytes the file holds are written; the rest keeps the chip's.
        const auto written = [](const QString& name) {
            // The messages in the order the program must print them. Four bytes from address 0 lie
            // within one 8-byte page, hence one page written.
            return QStringList{message("Loaded 4 bytes."),
                               message(QStringLiteral("%1 holds 4 of the memory's 256 bytes: writing and verifying "
                                                      "0x0000-0x0003 only; the rest of the memory is left as it is")
                                           .arg(name)),
                               message("4 Bytes written"), message("pages: 1 written, 0 skipped"),
                               message("Memory O.K.")};
        };
        // The expected chip is "DATA" in bytes 0 to 3, then the pattern from byte 4 on, 256 bytes
        // in all.
        const QByteArray data = QByteArray("DATA") + boardsim::SimulatedBoard::PatternImage(kSize).mid(4);
        QTest::newRow("HEX named .eep") << "image.eep" << hex << 0 << written("%FILE%") << data;
        QTest::newRow("HEX without a name's extension") << "image" << hex << 0 << written("%FILE%") << data;
        QTest::newRow("HEX on standard input") << "-" << hex << 0 << written("standard input") << data;
        // The text has 13 characters and the filler 243, so the file fills the memory exactly: 256
        // bytes in 32 pages of 8.
        QTest::newRow("a leading ':' that is no record: raw")
            << "image.bin" << QByteArray(":not a record") + QByteArray(kSize - 13, 'r') << 0
            << QStringList{message("256 Bytes written"), message("pages: 32 written, 0 skipped"), message("Memory O.K.")}
            << QByteArray(":not a record") + QByteArray(kSize - 13, 'r');
        QTest::newRow("text named .hex") << "text.hex" << QByteArray("\nno HEX record\n") << 4
                                         << QStringList{message("Error in: '%FILE%', line: 2")} << QByteArray();
        // The valid first record marks the content as HEX despite the name, so the bad second line
        // is an error and not a reason to write the file raw.
        QTest::newRow("HEX named .eep, a bad line") << "image.eep" << QByteArray(":0400000044415441E2\nbad\n") << 4
                                                    << QStringList{message("Error in: '%FILE%', line: 2")}
                                                    << QByteArray();
        // The second record starts at 0100, which is 256, the first address past a memory that
        // ends at 00FF. The first record fits, yet nothing of it may be written.
        QTest::newRow("HEX beyond the memory") << "beyond.hex"
                                               << QByteArray(":0400000044415441E2\n:0401000001020304F1\n:00000001FF\n")
                                               << 4 << QStringList{message("Error in: '%FILE%', line: 2")}
                                               << QByteArray();
    }
    void writeTakesHexByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);
        QFETCH(QByteArray, chip);

        Board board({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        CliRun run;
        QString path = name;
        if (name == QLatin1String("-")) {
            // The path stays "-", and the content goes to the child's standard input instead of a
            // file.
            run.input = content;
        } else {
            path = dir.filePath(name);
            QVERIFY(testsupport::WriteFile(path, content));
        }
        run.arguments = on(board) << QStringLiteral("write") << path;
        const CliResult result = RunCli(run);
        for (QString& error : errors)
            error.replace(QLatin1String("%FILE%"), path);
        QCOMPARE(result.ErrorLines(), errors);
        QCOMPARE(result.exitCode, exitCode);
        // Null, not merely empty, marks a row where the board must not be touched; such rows pass
        // a default QByteArray().
        if (chip.isNull())
            QCOMPARE(board.Log(), QStringList());
        // The board is stopped before its saved image is read, so the comparison sees the final
        // state of the memory.
        QVERIFY(board.Stop());
        const QByteArray pattern = boardsim::SimulatedBoard::PatternImage(kSize);
        QCOMPARE(board.SavedImage().left(kSize), chip.isNull() ? pattern : chip);
    }

    // Formats by content and name, or as --format says: every file written
    // reads back in srec_cat to the same bytes, with or without a board.
    void formatsReadBackInSrecCat_data()
    {
        QTest::addColumn<QString>("command"); // "read" on the board, else "convert"
        QTest::addColumn<QString>("output");  // "-": standard output
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("srecCatFormat");
        QTest::newRow("read into .s19") << "read" << "dump.s19" << QStringList{} << "-motorola";
        // Standard output has no file name to choose a format by, so the option has to name it.
        QTest::newRow("read S-records to standard output") << "read" << "-" << QStringList{"--format", "srec"}
                                                           << "-motorola";
        QTest::newRow("read HEX to standard output") << "read" << "-" << QStringList{"--format", "hex"} << "-intel";
        QTest::newRow("convert raw to .mot") << "convert" << "out.mot" << QStringList{} << "-motorola";
        QTest::newRow("convert to .hex") << "convert" << "out.hex" << QStringList{} << "-intel";
        // The option must win over the name: ".bin" alone does not ask for S-records.
        QTest::newRow("convert, forced S-records") << "convert" << "out.bin" << QStringList{"--format", "srec"}
                                                   << "-motorola";
    }
    void formatsReadBackInSrecCat()
    {
        QFETCH(QString, command);
        QFETCH(QString, output);
        QFETCH(QStringList, options);
        QFETCH(QString, srecCatFormat);
        Board board({QStringLiteral("--type"), QStringLiteral("24C02"), QStringLiteral("--pattern")});
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        const QByteArray image = boardsim::SimulatedBoard::PatternImage(kSize);
        const QString input = dir.filePath(QStringLiteral("image.bin"));
        QVERIFY(testsupport::WriteFile(input, image));
        // For "-" this is the file that standard output is redirected to, so srec_cat finds a file
        // to read in either case.
        const QString target = output == QLatin1String("-") ? dir.filePath(QStringLiteral("stdout.txt"))
                                                            : dir.filePath(output);
        // A read gets the literal "-" or the full path; a convert gets its input and output files
        // and no board options.
        const QStringList arguments = command == QLatin1String("read")
                                          ? on(board) + QStringList{command, output == QLatin1String("-") ? output : target}
                                          : QStringList{command, input, target};
        const CliResult run = runWith(arguments + options, output == QLatin1String("-") ? target : QString(), false);
        QCOMPARE(run.exitCode, 0);
        QProcess srecCat;
        // srec_cat parses the file in the format the row names and writes plain bytes to its
        // standard output. It is a separate implementation, so an error shared by this program's
        // own writer and reader cannot hide.
        srecCat.start(QStringLiteral("srec_cat"), {target, srecCatFormat, QStringLiteral("-o"), QStringLiteral("-"),
                                                   QStringLiteral("-binary")});
        // This also fails when srec_cat is not installed, since a process that never started
        // cannot finish.
        QVERIFY(srecCat.waitForFinished(30000));
        QCOMPARE(srecCat.exitCode(), 0);
        QCOMPARE(srecCat.readAllStandardOutput(), image);
        // A convert asks no board anything.
        if (command == QLatin1String("convert"))
            QCOMPARE(board.Log(), QStringList());
    }
};

KARVELIN_TEST_MAIN(TestCliFiles)
#include "tst_cli_files.moc"
