// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "cli/commandline.h"
#include "cli/console.h"

using namespace cli;

namespace {

// Runs the command line parser and the progress line formatter against tables of cases. Qt Test
// calls each slot ending in _data first, then runs the slot of the same name once per row. An
// accepted line goes through argv() to ParseCommandLine(), and describe() flattens the result into
// one string, so a single comparison also catches an option that was set without being asked for.
// A refused line is checked by its exact error text, which makes the wording part of the tested
// behaviour. The helpers keep no state, so rows can be added or reordered freely.
QString commandName(Command command)
{
    switch (command) {
    case Command::Version: return QStringLiteral("version");
    case Command::Detect: return QStringLiteral("detect");
    case Command::Read: return QStringLiteral("read");
    case Command::Verify: return QStringLiteral("verify");
    case Command::Write: return QStringLiteral("write");
    case Command::Erase: return QStringLiteral("erase");
    case Command::Types: return QStringLiteral("types");
    case Command::Convert: return QStringLiteral("convert");
    }
    // Reached only by a value outside the cases above. The empty name makes the row fail, since
    // every expected string begins with a command word.
    return QString();
}

// Everything a parse decided, in one line that a table row can spell out.
QString describe(const CommandLine& c)
{
    // The pieces are appended in a fixed order, whatever the order on the command line, and
    // expected strings must follow it. For example "-t DETECT write x.hex --no-verify" gives
    // "write x.hex type=detect no-verify".
    QString text = commandName(c.command);
    if (!c.file.isEmpty())
        text += QStringLiteral(" ") + c.file;
    if (!c.output.isEmpty())
        text += QStringLiteral(" ") + c.output;
    // A number of 0 stands for no COM port. The number and the device path are tested separately,
    // so a parse that filled in both would show two port= pieces and fail its row.
    if (c.portNumber)
        text += QStringLiteral(" port=COM%1").arg(c.portNumber);
    if (!c.portDevice.isEmpty())
        text += QStringLiteral(" port=") + c.portDevice;
    const StandardType& n = c.memory.numbers;
    switch (c.memory.how) {
    case TypeChoice::None:
        break;
    case TypeChoice::Detect:
        text += QStringLiteral(" type=detect");
        break;
    case TypeChoice::Named:
        // The name is taken from the table, not from the input, so "24c16" on the line comes out
        // as "24C16". The index is read only in this case.
        text += QStringLiteral(" type=%1").arg(QLatin1String(MemTypeNames[std::size_t(c.memory.nameIndex)]));
        // A named type goes on to print its four numbers, so one row checks both the name and what
        // it resolved to.
        [[fallthrough]];
    case TypeChoice::Params:
        text += QStringLiteral(" numbers=%1,%2,%3,%4").arg(n.type).arg(n.addrBits).arg(n.mask).arg(n.page);
        break;
    }
    // Only departures from the defaults are printed. A row without "no-verify" therefore asserts
    // that verifying stayed on.
    if (!c.verifyAfterWrite)
        text += QStringLiteral(" no-verify");
    // 0xFF is the default, so giving it explicitly looks the same as leaving the option out.
    // Values are printed in decimal: 0x5a becomes value=90.
    if (c.eraseValue != 0xFF)
        text += QStringLiteral(" value=%1").arg(c.eraseValue);
    if (c.quiet)
        text += QStringLiteral(" quiet");
    if (!c.logFile.isEmpty())
        text += QStringLiteral(" log=") + c.logFile;
    if (c.fixedPauses)
        text += QStringLiteral(" fixed-pauses");
    if (c.busKHz)
        text += QStringLiteral(" bus=%1").arg(c.busKHz);
    // This tests whether a value is present, not whether it is nonzero: "--pad 0" has to show as
    // pad=0, distinct from no padding at all.
    if (c.padValue)
        text += QStringLiteral(" pad=%1").arg(*c.padValue);
    if (c.truncate)
        text += QStringLiteral(" truncate");
    if (c.force)
        text += QStringLiteral(" force");
    // Presence is tested here too, because the enumerator for HEX has the value 0 and would
    // otherwise vanish. The number printed is the enumerator's, so reordering that enum changes
    // the expected strings.
    if (c.format)
        text += QStringLiteral(" format=%1").arg(int(*c.format));
    if (c.verbosity)
        text += QStringLiteral(" verbose=%1").arg(c.verbosity);
    if (c.json)
        text += QStringLiteral(" json");
    if (c.dryRun)
        text += QStringLiteral(" dry-run");
    return text;
}

// Puts a program name in front, because the parser takes the first element as that and not as an
// argument. splitCommand() splits at spaces and honours double quotes but expands nothing as a
// shell would. An empty line leaves just the program name, which is how the "no command given" row
// works.
QStringList argv(const QString& line)
{
    return QStringList{QStringLiteral("karvelin-cli")} + QProcess::splitCommand(line);
}

} // namespace

class TestCliCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void acceptsInvocations_data()
    {
        // The column names and types have to match the QFETCH calls in the test slot; a mismatch
        // shows up only at run time.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("detect on a port") << "-P COM3 detect" << "detect port=COM3";
        QTest::newRow("port in any case, glued") << "-Pcom9 version" << "version port=COM9";
        QTest::newRow("device path") << "--port=/dev/ttyUSB0 detect" << "detect port=/dev/ttyUSB0";
        QTest::newRow("name in any case") << "-t 24c16 verify image.bin" << "verify image.bin type=24C16 numbers=2,8,7,16";
        QTest::newRow("the special part") << "--type at24c01! read -" << "read - type=AT24C01! numbers=1,8,0,4";
        QTest::newRow("detect, option after the file") << "-t DETECT write x.hex --no-verify"
                                                      << "write x.hex type=detect no-verify";
        // The first three numbers equal those of 24C256, whose page is 32. The page of 16 must
        // survive, and no type= piece may appear, so the numbers are not matched back to a named
        // part.
        QTest::newRow("hand-made type, page wins") << "--params 3,7,0,16 read dump.bin"
                                                   << "read dump.bin numbers=3,7,0,16";
        QTest::newRow("an SPI part") << "-t 25lc256 read x" << "read x type=25LC256 numbers=4,15,0,64";
        // A page of 256 is fine for type 4, while type 2 stops at 32: the limits depend on the
        // first number.
        QTest::newRow("hand-made SPI, its page of 256") << "--params 4,17,0,256 read d.bin"
                                                         << "read d.bin numbers=4,17,0,256";
        QTest::newRow("hand-made Microwire x16") << "--params 5,8,1,2 read d.bin" << "read d.bin numbers=5,8,1,2";
        QTest::newRow("erase with everything") << "-q -P /dev/pts/7 -t 24C256 erase --value 0x5a --log l.txt --fixed-pauses"
                                               << "erase port=/dev/pts/7 type=24C256 numbers=3,7,0,32 value=90 quiet "
                                                  "log=l.txt fixed-pauses";
        QTest::newRow("erase in decimal") << "-t 24C02 erase --value 0" << "erase type=24C02 numbers=2,8,0,8 value=0";
        // A type given to a command that has no use for it is accepted, unlike options such as
        // --pad or --value, which are refused with the wrong command.
        QTest::newRow("a type a command does not use") << "-t 24C02 types" << "types type=24C02 numbers=2,8,0,8";
        // The "--" ends the options. Without it "-x.bin" would be read as options, not as a file
        // name.
        QTest::newRow("a file named like an option") << "-t 24C02 read -- -x.bin" << "read -x.bin type=24C02 numbers=2,8,0,8";
        QTest::newRow("write padded, cut, forced") << "-t 24C02 write x.bin --pad 0xff --truncate --force"
                                                   << "write x.bin type=24C02 numbers=2,8,0,8 pad=255 truncate force";
        QTest::newRow("pad 0") << "-t 24C02 write x.bin --pad 0" << "write x.bin type=24C02 numbers=2,8,0,8 pad=0";
        QTest::newRow("verify cut") << "-t 24C02 verify x.bin --truncate" << "verify x.bin type=24C02 numbers=2,8,0,8 truncate";
        QTest::newRow("read forced") << "-t 24C02 read x.bin --force" << "read x.bin type=24C02 numbers=2,8,0,8 force";
        QTest::newRow("convert, no board") << "convert a.bin b.s19" << "convert a.bin b.s19";
        QTest::newRow("-v") << "-v detect" << "detect verbose=1";
        QTest::newRow("-vv, glued") << "-vv detect --json" << "detect verbose=2 json";
        QTest::newRow("-v -v --verbose") << "-v -v --verbose detect" << "detect verbose=3";
        QTest::newRow("a dry run") << "-t 24C02 erase --dry-run" << "erase type=24C02 numbers=2,8,0,8 dry-run";
        // A lone "-" counts as a positional argument, so it can stand in the place of the output
        // file.
        QTest::newRow("convert to standard output as HEX") << "convert a.s19 - --format HEX" << "convert a.s19 - format=0";
        QTest::newRow("read S-records to standard output") << "-t 24C02 read - --format srec"
                                                           << "read - type=24C02 numbers=2,8,0,8 format=1";
        QTest::newRow("the bus at 1 MHz") << "-t 24C256 read x.bin --bus-khz 1000"
                                          << "read x.bin type=24C256 numbers=3,7,0,32 bus=1000";
    }
    // The error text is compared first so that a failing row prints the parser's own message.
    // QCOMPARE leaves the function on failure, so describe() sees only the result of a successful
    // parse.
    void acceptsInvocations()
    {
        QFETCH(QString, line);
        QFETCH(QString, parsed);
        const ParseOutcome outcome = ParseCommandLine(argv(line));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.status, ParseStatus::Run);
        QCOMPARE(describe(outcome.commandLine), parsed);
    }

    void refusesInvocations_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << "" << "no command given";
        QTest::newRow("unknown command") << "flash x" << "unknown command 'flash'";
        QTest::newRow("file missing") << "-t 24C02 read" << "'read' needs a FILE";
        QTest::newRow("one file too many") << "-t 24C02 verify a b" << "unexpected argument 'b'";
        QTest::newRow("argument to types") << "types all" << "unexpected argument 'all'";
        // This message and the next have the wording of QCommandLineParser, with a capital and a
        // full stop, unlike most of the others here.
        QTest::newRow("unknown option") << "-x types" << "Unknown option 'x'.";
        QTest::newRow("missing value") << "types -P" << "Missing value after '-P'.";
        QTest::newRow("unknown type") << "-t 24C03 read x" << "unknown memory type '24C03'; 'types' lists them";
        // The exclamation mark belongs to the name: "at24c01!" is accepted above, and the name
        // without it must not be quietly taken for that part.
        QTest::newRow("AT24C01 is not the special part") << "-t AT24C01 read x"
                                                        << "unknown memory type 'AT24C01'; 'types' lists them";
        // COM0 and COM10 lie just outside the accepted range of 1 to 9 on either side.
        QTest::newRow("COM0") << "-P COM0 detect" << "bad port 'COM0': COM1..COM9 or a device path";
        QTest::newRow("COM10") << "-P COM10 detect" << "bad port 'COM10': COM1..COM9 or a device path";
        QTest::newRow("bare device name") << "-P ttyUSB0 detect" << "bad port 'ttyUSB0': COM1..COM9 or a device path";
        // Three ways of ending up without a type give the same message: no option, the name
        // "none", and type 0 in --params. Type 0 passes the range check of 0..5 and is turned down
        // only as no selection.
        QTest::newRow("no type") << "read x" << "No memory selected! Give -t NAME, -t detect or --params.";
        QTest::newRow("type None") << "-t none write x" << "No memory selected! Give -t NAME, -t detect or --params.";
        QTest::newRow("hand-made type 0") << "--params 0,1,0,1 erase"
                                          << "No memory selected! Give -t NAME, -t detect or --params.";
        QTest::newRow("type and params") << "-t 24C02 --params 2,8,0,8 read x" << "--type and --params exclude each other";
        QTest::newRow("params: three numbers") << "--params 2,8,0 read x" << "--params needs four numbers: TYPE,BITS,MASK,PAGE";
        // The type is checked on its own range, since it decides the limits of the other three
        // numbers. Address bits, for instance, run 1..8 for type 2, 7..24 for type 4 and 6..11 for
        // type 5.
        QTest::newRow("params: type 6") << "--params 6,8,0,8 read x" << "--params: type must be 0..5, not '6'";
        QTest::newRow("params: SPI bits 6") << "--params 4,6,0,16 read x" << "--params: address bits must be 7..24, not '6'";
        QTest::newRow("params: SPI mask 1") << "--params 4,15,1,64 read x" << "--params: mask must be 0..0, not '1'";
        QTest::newRow("params: Microwire bits 12") << "--params 5,12,0,1 read x" << "--params: address bits must be 6..11, not '12'";
        QTest::newRow("params: Microwire page 4") << "--params 5,8,1,4 read x" << "--params: page must be 1..2, not '4'";
        QTest::newRow("params: bits 0") << "--params 2,0,0,8 read x" << "--params: address bits must be 1..8, not '0'";
        QTest::newRow("params: bits 9") << "--params 2,9,0,8 read x" << "--params: address bits must be 1..8, not '9'";
        QTest::newRow("params: mask 8") << "--params 2,8,8,8 read x" << "--params: mask must be 0..7, not '8'";
        QTest::newRow("params: page 0") << "--params 2,8,0,0 read x" << "--params: page must be 1..32, not '0'";
        QTest::newRow("params: page 33") << "--params 2,8,0,33 read x" << "--params: page must be 1..32, not '33'";
        // 0x10 is 16 and would be within 1..32, but --params takes decimal only, whereas --value
        // and --pad accept hex as well.
        QTest::newRow("params: hex") << "--params 2,8,0,0x10 read x" << "--params: page must be 1..32, not '0x10'";
        QTest::newRow("no-verify on a read") << "-t 24C02 read x --no-verify" << "--no-verify is for write and erase";
        QTest::newRow("value on a write") << "-t 24C02 write x --value 1" << "--value is for erase";
        // 256 is the first number that no longer fits a byte; the next row gives the same number
        // in hex, so both notations are held to the limit.
        QTest::newRow("value 256") << "-t 24C02 erase --value 256"
                                   << "--value needs a byte 0..255 (or 0x00..0xFF), not '256'";
        QTest::newRow("value 0x100") << "-t 24C02 erase --value 0x100"
                                     << "--value needs a byte 0..255 (or 0x00..0xFF), not '0x100'";
        // The "-1" must be taken as the value of --value and reported as a bad byte, not as an
        // unknown option.
        QTest::newRow("value negative") << "-t 24C02 erase --value -1"
                                        << "--value needs a byte 0..255 (or 0x00..0xFF), not '-1'";
        // 5 is in range, so it is the sign alone that gets this refused.
        QTest::newRow("value with a sign") << "-t 24C02 erase --value +5"
                                           << "--value needs a byte 0..255 (or 0x00..0xFF), not '+5'";
        QTest::newRow("value prefix only") << "-t 24C02 erase --value 0x"
                                           << "--value needs a byte 0..255 (or 0x00..0xFF), not '0x'";
        QTest::newRow("pad on a read") << "-t 24C02 read x --pad 1" << "--pad is for write";
        QTest::newRow("pad 256") << "-t 24C02 write x --pad 256" << "--pad needs a byte 0..255 (or 0x00..0xFF), not '256'";
        QTest::newRow("truncate on an erase") << "-t 24C02 erase --truncate" << "--truncate is for write and verify";
        QTest::newRow("force on a verify") << "-t 24C02 verify x --force" << "--force is for read, write and erase";
        QTest::newRow("convert one file") << "convert a.bin" << "'convert' needs a FILE and an OUT";
        QTest::newRow("quiet and verbose") << "-q -v detect" << "--quiet and --verbose exclude each other";
        // Both would go to standard output, where the JSON and the memory contents would mix.
        QTest::newRow("json and a dump on standard output") << "-t 24C02 read - --json"
                                                            << "--json and a read to standard output exclude each other";
        QTest::newRow("dry run of a read") << "-t 24C02 read x --dry-run" << "--dry-run is for write and erase";
        QTest::newRow("dry run of a family part") << "-t 93C66 erase --dry-run"
                                                  << "--dry-run shows the 24Cxx requests only, not those of the SPI "
                                                     "and Microwire parts";
        // Detecting the type means asking the board, which a dry run does not do, so the type has
        // to be given.
        QTest::newRow("dry run with a detected type") << "-t detect erase --dry-run"
                                                      << "--dry-run asks no board: give the type with -t NAME or --params";
        QTest::newRow("format unknown") << "convert a b --format ihex" << "--format is hex, srec or bin, not 'ihex'";
        QTest::newRow("bus speed of no kind") << "-t 24C256 read x.bin --bus-khz 250"
                                              << "--bus-khz is 100, 400 or 1000, not '250'";
        QTest::newRow("format on an erase") << "-t 24C02 erase --format bin" << "--format is for read, verify, write and convert";
    }
    // The status is compared first: a line that is wrongly accepted fails there, before its empty
    // error text is looked at.
    void refusesInvocations()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        const ParseOutcome outcome = ParseCommandLine(argv(line));
        QCOMPARE(outcome.status, ParseStatus::Error);
        QCOMPARE(outcome.error, error);
    }

    // Help wins over everything else on the line; the exit codes a script
    // tests are documented there.
    void helpAndVersion()
    {
        // "flash" and "24C03" are each errors in the table above, yet --help must still win over
        // both.
        QCOMPARE(ParseCommandLine(argv(QStringLiteral("flash -t 24C03 --help"))).status, ParseStatus::Help);
        QCOMPARE(ParseCommandLine(argv(QStringLiteral("-h"))).status, ParseStatus::Help);
        // The --version option ends in a status of its own, while the "version" command is an
        // ordinary Run with Command::Version.
        QCOMPARE(ParseCommandLine(argv(QStringLiteral("--version"))).status, ParseStatus::Version);
        QCOMPARE(VersionText(), QStringLiteral("karvelin-cli 1.0\nLicense GPL-3.0-or-later: GNU GPL version 3 or later.\n"));
        const QString help = HelpText();
        // The line break and two spaces tie each code to the start of a line in the list, so a
        // number within a sentence does not count, and "1" cannot match the entry for 130.
        for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  130 "})
            QVERIFY2(help.contains(QLatin1String(code)), code);
        // simplified() turns line breaks and runs of spaces into single spaces, so the sentence is
        // found however the help text is wrapped.
        QVERIFY(help.simplified().contains(QStringLiteral(
            "Use the request table's fixed pauses even with a board that offers faster transfers.")));
    }

    void progressLine_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("line");
        // No rate before it means anything.
        QTest::newRow("start") << 0 << 32768 << 0 << 72
                               << "read [.................]   0%     0/32768 bytes          --   -:-- left";
        // 16384 bytes in 16 s are 1024 B/s, shown as 1.0 KiB/s, and the other 16384 bytes need 16
        // s more. Half of the 17 bar cells is 8.5, of which 8 are filled: the bar rounds down.
        QTest::newRow("half") << 16384 << 32768 << 16000 << 72
                              << "read [########.........]  50% 16384/32768 bytes   1.0 KiB/s   0:16 left";
        // At 1000 B/s the last 48 bytes take 0.048 s, which shows as 0:01 so that 0:00 does not
        // appear before the end. The percentage rounds down, from 97.6 to 97. Shorter byte counts
        // leave the bar 19 cells instead of 17.
        QTest::newRow("a second left rounds up") << 2000 << 2048 << 2000 << 72
                                                 << "read [##################.]  97% 2000/2048 bytes    1000 B/s   0:01 left";
        // The 8 columns beyond 72 all go to the bar, which grows from 17 to 25 cells.
        QTest::newRow("wide terminal") << 32768 << 32768 << 31000 << 80
                                       << "read [#########################] 100% 32768/32768 bytes   1.0 KiB/s   0:00 left";
        // Narrower than the shortest line: the line may wrap, the bar stays a bar.
        QTest::newRow("narrow terminal") << 64 << 128 << 1000 << 20 << "read [#..]  50%  64/128 bytes";
    }
    void progressLine()
    {
        QFETCH(int, position);
        QFETCH(int, total);
        QFETCH(int, elapsedMs);
        QFETCH(int, columns);
        QFETCH(QString, line);
        // The elapsed time is passed in, so the rate and the time left do not depend on a clock
        // and the rows give the same text on every run.
        const QString formatted = FormatProgress(QStringLiteral("read"), position, total, elapsedMs, columns);
        QCOMPARE(formatted, line);
        // One column stays free, as a line that fills the last one can wrap on some terminals. The
        // narrow row is left out because its shortest form has 29 characters and cannot fit in 20
        // columns.
        if (columns >= 72)
            QCOMPARE(int(formatted.size()), columns - 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it; without that the meta-object code is missing at link time.
KARVELIN_TEST_MAIN(TestCliCommandLine)
#include "tst_cli_commandline.moc"
