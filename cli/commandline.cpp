// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"

#include "hardware/parttable.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace cli {

namespace {

// Turns the program's arguments into a checked CommandLine, or into one error line, and builds the
// help and version texts. Two tables drive both jobs: the option rows feed the Qt parser and the
// help, the command rows give the command, its number of files and whether it needs a memory type.
// ParseCommandLine goes from the command and its files to the port, the memory type and then the
// remaining options, and the first error ends it. Later checks rely on the earlier ones, since
// they look at the command and type already stored. Nothing here opens a port or a file.
struct OptionRow {
    const char* shortName; // nullptr: none
    const char* longName;
    const char* valueName; // nullptr: a flag
    const char* description;
};

// clang-format off
constexpr OptionRow kOptions[] = {
    {"P",     "port",         "PORT",    "COM1..COM9 (mapped to devices as the window maps them) or a device "
                                         "path such as /dev/ttyUSB0. Default: the port the window remembers."},
    {"t",     "type",         "NAME",    "The memory type: a name that 'types' lists, in any case, or 'detect' "
                                         "to ask the board."},
    {nullptr, "params",       "T,B,M,P", "A memory type by hand: type 0..3, address bits 1..8, mask 0..7, "
                                         "page 1..32; type 4 (SPI 25xx): address bits 7..24, mask 0, page "
                                         "1..256; type 5 (Microwire 93Cxx): address bits 6..11, mask 0..3 "
                                         "(1: x16, 2: ignores its top address bit), page 1..2."},
    {nullptr, "no-verify",    nullptr,   "write, erase: do not verify the memory afterwards."},
    {nullptr, "value",        "N",       "erase: the byte to fill with, decimal or 0x hex (default 0xFF)."},
    {nullptr, "pad",          "N",       "write: write the bytes FILE does not hold with N (decimal or 0x hex) "
                                         "instead of leaving them as the memory holds them."},
    {nullptr, "truncate",     nullptr,   "write, verify: use the first bytes of a FILE larger than the memory "
                                         "instead of refusing it."},
    {nullptr, "force",        nullptr,   "read, write, erase: go ahead although the board detects another "
                                         "memory type than the one given."},
    {nullptr, "format",       "FORMAT",  "hex, srec or bin: the format of the file written (read, convert) or "
                                         "read (verify, write), instead of the one its content or name gives; "
                                         "needed on standard input and output."},
    {"q",     "quiet",        nullptr,   "No progress bar and no messages but errors."},
    {"v",     "verbose",      nullptr,   "A line per request and its answer on standard error; twice (-vv): "
                                         "every byte, as --log writes them."},
    {nullptr, "json",         nullptr,   "The result as one JSON object on standard output (see the manual "
                                         "page for its fields)."},
    {nullptr, "dry-run",      nullptr,   "write, erase: show what would be sent at the fixed pauses, and send "
                                         "nothing (no port is opened); for the 24Cxx parts."},
    {nullptr, "log",          "FILE",    "Write every request and answer in hex with timestamps to FILE."},
    {nullptr, "fixed-pauses", nullptr,   "Use the request table's fixed pauses even with a board that offers "
                                         "faster transfers."},
    {nullptr, "bus-khz",      "N",       "The I2C bus at 100, 400 or 1000 kHz where the board and the part "
                                         "allow it, instead of [Rovanter] BusSpeed (default: 400 for 24C32 and "
                                         "up, 100 for the others). A read that comes up short or wrong at a "
                                         "speed above the default goes back to it."},
    {"h",     "help",         nullptr,   "Show this help."},
    {nullptr, "version",      nullptr,   "Show the program's version."},
};

// The files count is exact: ParseCommandLine refuses fewer and more alike. With needsType set, the
// command is refused unless a type is named, detected or given as numbers.
struct CommandRow {
    const char* name;
    Command command;
    int files; // FILE arguments it takes
    bool needsType;
    const char* description;
};

// The rows appear in the help in this order. The files count also decides whether the help term
// gets FILE and OUT, and whether --format is accepted.
constexpr CommandRow kCommands[] = {
    {"version", Command::Version, 0, false, "Print the board's firmware version."},
    {"detect",  Command::Detect,  0, false, "Ask the board for the memory type; print its name, type, "
                                            "address bits, mask and size."},
    {"read",    Command::Read,    1, true,  "Read the memory into FILE."},
    {"verify",  Command::Verify,  1, true,  "Compare the memory with FILE; list the first differences."},
    {"write",   Command::Write,   1, true,  "Write FILE into the memory, then verify it."},
    {"erase",   Command::Erase,   0, true,  "Fill the memory with one byte value, then verify it."},
    {"types",   Command::Types,   0, false, "List the memory types with their size and page."},
    {"convert", Command::Convert, 2, false, "Write the image of FILE as OUT, without a board: Intel HEX, "
                                            "S-records or raw, by content and name."},
};

// Pairs of status and meaning, used for the help only. The numbers repeat the ExitCode values of
// the header as text, so a change there has to be made here too.
constexpr const char* kExitCodes[][2] = {
    {"0",   "done"},
    {"1",   "verify found differences"},
    {"2",   "bad usage"},
    {"3",   "board or line: not ready, no memory, no answer, write error, device lost"},
    {"4",   "file: cannot open, bad HEX line (its number is given), cannot write"},
    {"130", "interrupted (Ctrl+C); a read saves nothing"},
};
// clang-format on

constexpr int kHelpIndent = 24;
// Narrower than the other help columns because the terms are short: two blanks and "130" make 5
// characters, which fit before column 8.
constexpr int kExitCodeIndent = 8;
constexpr int kHelpWidth = 79;

// Both spellings go into one option, so the parser's isSet and value find it by the long name even
// when the short one was typed.
QStringList optionNames(const OptionRow& row)
{
    QStringList names;
    if (row.shortName)
        names << QLatin1String(row.shortName);
    names << QLatin1String(row.longName);
    return names;
}

// Giving an option a value name is what makes the parser expect a value after it; a row with
// nullptr there stays a flag.
void addOptions(QCommandLineParser& parser)
{
    for (const OptionRow& row : kOptions) {
        QCommandLineOption option(optionNames(row), QLatin1String(row.description));
        if (row.valueName)
            option.setValueName(QLatin1String(row.valueName));
        parser.addOption(option);
    }
}

// One help entry: the term, then the description wrapped beside it.
void appendEntry(QString& help, const QString& term, const QString& description, int indent = kHelpIndent)
{
    QString line = QStringLiteral("  ") + term;
    // With an indent of 24, a term of up to 22 characters, its two leading blanks included, shares
    // the line with its description and keeps at least two blanks between them. From 23 on it gets
    // a line of its own, and the description starts below it.
    if (line.size() >= indent - 1) {
        help += line + QLatin1Char('\n');
        line.clear();
    }
    line = line.leftJustified(indent);
    int column = indent;
    for (const QString& word : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word. At column 70 a word of 8 letters ends at 79 and
        // stays, one of 9 would reach 80 and wraps. The first test lets a word longer than the
        // column stand alone on its line instead of putting out a blank line before it.
        if (column > indent && column + 1 + word.size() > kHelpWidth) {
            help += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
            column = indent;
        }
        if (column > indent) {
            line += QLatin1Char(' ');
            ++column;
        }
        line += word;
        column += int(word.size());
    }
    help += line + QLatin1Char('\n');
}

// The comparison is exact, so "Read" is not a command, unlike port and type names, which are taken
// in any case. The result points into the constant table and is nullptr for an unknown name.
const CommandRow* findCommand(const QString& name)
{
    for (const CommandRow& row : kCommands) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

// -P: COM1..COM9 in any case, or a device path.
bool parsePort(const QString& text, CommandLine& result, QString& error)
{
    static const QRegularExpression comPort(QStringLiteral("^COM(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(text);
    if (match.hasMatch()) {
        bool ok = false;
        // The pattern lets any number of digits through, so the range is checked here: COM10 is
        // refused, and a number too large for an int clears ok. Either falls to the error below
        // without being tried as a path.
        const int number = match.captured(1).toInt(&ok);
        if (ok && number >= 1 && number <= 9) {
            result.portNumber = number;
            return true;
        }
    } else if (text.contains(QLatin1Char('/'))) {
        // A slash anywhere makes the text a device path. Whether that device exists is not looked
        // at here.
        result.portDevice = text;
        return true;
    }
    error = QStringLiteral("bad port '%1': COM1..COM9 or a device path").arg(text);
    return false;
}

// --params TYPE,BITS,MASK,PAGE with the ranges of the Select Memory Type
// dialog, the type's own for the SPI and Microwire families.
bool parseParams(const QString& text, StandardType& numbers, QString& error)
{
    // Each row pairs the name for the error text with a pointer to the member, so that one loop
    // can check and store the four numbers.
    struct Field {
        const char* name;
        int StandardType::*member;
    };
    static constexpr std::array<Field, 4> kFields = {{
        {"type", &StandardType::type},
        {"address bits", &StandardType::addrBits},
        {"mask", &StandardType::mask},
        {"page", &StandardType::page},
    }};
    // Empty parts are kept, so "1,8,,16" counts as four and is then refused at its empty mask,
    // with an error that names the field.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != int(kFields.size())) {
        error = QStringLiteral("--params needs four numbers: TYPE,BITS,MASK,PAGE");
        return false;
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const Field& field = kFields[i];
        // The type comes first and decides the others' ranges.
        const memory::TypeRanges ranges = memory::RangesOfType(numbers.type);
        // Both arrays follow the order of kFields and must change with it. In the first round the
        // ranges still belong to the type held before the call, but only the entry for the type is
        // used then, and that one does not depend on them.
        const int lows[] = {TYPE_NONE, ranges.bitsMin, ranges.maskMin, ranges.pageMin};
        const int highs[] = {TYPE_MICROWIRE, ranges.bitsMax, ranges.maskMax, ranges.pageMax};
        bool ok = false;
        // Blanks around a number are allowed, as in "2, 8, 0, 16". The base is fixed at 10, so
        // 0x10 is refused rather than read as 16.
        const int value = parts[int(i)].trimmed().toInt(&ok, 10);
        if (!ok || value < lows[i] || value > highs[i]) {
            error = QStringLiteral("--params: %1 must be %2..%3, not '%4'")
                        .arg(QLatin1String(field.name))
                        .arg(lows[i])
                        .arg(highs[i])
                        .arg(parts[int(i)]);
            return false;
        }
        // Stored at once because the next round asks for the ranges of numbers.type. An error in a
        // later field therefore leaves the earlier ones changed; ParseCommandLine then returns a
        // new outcome without them.
        numbers.*field.member = value;
    }
    return true;
}

// Starts from a new outcome, so an error carries no half-filled command line with it.
ParseOutcome failed(const QString& error)
{
    ParseOutcome outcome;
    outcome.status = ParseStatus::Error;
    outcome.error = error;
    return outcome;
}

} // namespace

int FindMemoryTypeName(const QString& name)
{
    return hardware::StandardTypeIndex(name.toStdString());
}

std::optional<std::uint8_t> ParseByteValue(const QString& text)
{
    // The prefix alone chooses the base: "0x10" gives 16 and "10" gives 10, while "FF" without a
    // prefix fails as a decimal number.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    bool ok = false;
    const uint value = digits.toUInt(&ok, hex ? 16 : 10);
    // toUInt takes a sign and spaces; a byte value is digits only.
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Fa-f]+$"));
    // The range test refuses 256 instead of letting the cast wrap it to 0. "0x" leaves no digits
    // and fails too. Hex letters pass the pattern for either base, as a decimal conversion has
    // already failed on them.
    if (!ok || value > 0xFF || !plain.match(digits).hasMatch())
        return std::nullopt;
    return std::uint8_t(value);
}

ParseOutcome ParseCommandLine(const QStringList& arguments)
{
    // The parser wants the program's name first.
    if (arguments.isEmpty())
        return failed(QStringLiteral("no command given"));
    QCommandLineParser parser;
    addOptions(parser);
    // parse only reports what is wrong, where the parser's process would print the error and end
    // the program.
    if (!parser.parse(arguments))
        return failed(parser.errorText());
    ParseOutcome outcome;
    // Help and version are answered before the command is looked at, so they work with no command
    // or an unknown one. Help wins when both are given; an unknown option has already failed
    // above.
    if (parser.isSet(QStringLiteral("help"))) {
        outcome.status = ParseStatus::Help;
        return outcome;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        outcome.status = ParseStatus::Version;
        return outcome;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return failed(QStringLiteral("no command given"));
    const CommandRow* row = findCommand(positional.first());
    if (!row)
        return failed(QStringLiteral("unknown command '%1'").arg(positional.first()));
    // A reference into outcome, so what is stored through it from here on is what the caller gets.
    CommandLine& result = outcome.commandLine;
    result.command = row->command;
    const int fileArguments = row->files;
    // The command itself is the first positional argument and is not counted. "convert a.hex" has
    // one file where two are needed, and the error asks for a FILE and an OUT.
    if (positional.size() - 1 < fileArguments)
        return failed(fileArguments == 2 ? QStringLiteral("'%1' needs a FILE and an OUT").arg(QLatin1String(row->name))
                                         : QStringLiteral("'%1' needs a FILE").arg(QLatin1String(row->name)));
    // Names the first argument too many: for "read a b" that is index 2, the "b".
    if (positional.size() - 1 > fileArguments)
        return failed(QStringLiteral("unexpected argument '%1'").arg(positional.at(1 + fileArguments)));
    if (fileArguments >= 1)
        result.file = positional.at(1);
    if (fileArguments >= 2)
        result.output = positional.at(2);

    // -P, -t and --params are checked wherever they stand, so that a script
    // can keep them in one variable for every command.
    QString error;
    if (parser.isSet(QStringLiteral("port")) && !parsePort(parser.value(QStringLiteral("port")), result, error))
        return failed(error);
    const bool named = parser.isSet(QStringLiteral("type"));
    const bool params = parser.isSet(QStringLiteral("params"));
    // Refused even for a command that needs no type, since both would fill the same MemoryChoice.
    if (named && params)
        return failed(QStringLiteral("--type and --params exclude each other"));
    MemoryChoice& memory = result.memory;
    if (named) {
        const QString name = parser.value(QStringLiteral("type"));
        // Caught before the table lookup, so "detect" is taken as a request to ask the board and
        // not as the name of a part.
        if (name.compare(QLatin1String("detect"), Qt::CaseInsensitive) == 0) {
            memory.how = TypeChoice::Detect;
        } else {
            memory.nameIndex = FindMemoryTypeName(name);
            if (memory.nameIndex < 0)
                return failed(QStringLiteral("unknown memory type '%1'; 'types' lists them").arg(name));
            memory.how = TypeChoice::Named;
            // The row is copied so that the checks below can use numbers.type alike for a name and
            // for --params.
            memory.numbers = kStandardTypes[std::size_t(memory.nameIndex)];
        }
    } else if (params) {
        if (!parseParams(parser.value(QStringLiteral("params")), memory.numbers, error))
            return failed(error);
        memory.how = TypeChoice::Params;
    }
    // Type 0 is "None": nothing to transfer.
    const bool typeChosen = memory.how == TypeChoice::Detect
                            || (memory.how != TypeChoice::None && memory.numbers.type != TYPE_NONE);
    // "--params 0,..." can pass its range checks and still be refused here, because type 0 is no
    // choice. Detect counts as one although its numbers are not filled yet. Commands such as types
    // and convert go on without a type.
    if (row->needsType && !typeChosen)
        return failed(QStringLiteral("No memory selected! Give -t NAME, -t detect or --params."));

    // Means the commands that change the memory. Read and convert write files only and do not
    // count.
    const bool writes = result.command == Command::Write || result.command == Command::Erase;
    if (parser.isSet(QStringLiteral("no-verify"))) {
        // An option that does not fit the command is an error, not ignored, so a misplaced one
        // cannot pass unnoticed. The port and type options above are the exception.
        if (!writes)
            return failed(QStringLiteral("--no-verify is for write and erase"));
        result.verifyAfterWrite = false;
    }
    if (parser.isSet(QStringLiteral("value"))) {
        if (result.command != Command::Erase)
            return failed(QStringLiteral("--value is for erase"));
        const std::optional<std::uint8_t> value = ParseByteValue(parser.value(QStringLiteral("value")));
        if (!value)
            return failed(QStringLiteral("--value needs a byte 0..255 (or 0x00..0xFF), not '%1'")
                              .arg(parser.value(QStringLiteral("value"))));
        // Without --value the default 0xFF of CommandLine stands.
        result.eraseValue = *value;
    }
    if (parser.isSet(QStringLiteral("pad"))) {
        if (result.command != Command::Write)
            return failed(QStringLiteral("--pad is for write"));
        const std::optional<std::uint8_t> value = ParseByteValue(parser.value(QStringLiteral("pad")));
        if (!value)
            return failed(QStringLiteral("--pad needs a byte 0..255 (or 0x00..0xFF), not '%1'")
                              .arg(parser.value(QStringLiteral("pad"))));
        // Kept as an optional because 0 is a valid fill byte: "--pad 0" has to differ from no
        // --pad, which leaves the rest of the memory alone.
        result.padValue = *value;
    }
    if (parser.isSet(QStringLiteral("truncate"))) {
        if (result.command != Command::Write && result.command != Command::Verify)
            return failed(QStringLiteral("--truncate is for write and verify"));
        result.truncate = true;
    }
    if (parser.isSet(QStringLiteral("force"))) {
        // Verify is left out, so --force with it is an error.
        if (!writes && result.command != Command::Read)
            return failed(QStringLiteral("--force is for read, write and erase"));
        result.force = true;
    }
    if (parser.isSet(QStringLiteral("format"))) {
        static constexpr struct {
            const char* name;
            FileFormat format;
        } kFormats[] = {{"hex", FileFormat::Hex}, {"srec", FileFormat::SRecord}, {"bin", FileFormat::Raw}};
        const QString name = parser.value(QStringLiteral("format"));
        // A name that matches no row leaves result.format empty, and the test after the loop takes
        // that as the sign of a bad name. It works because nothing has set the format before.
        for (const auto& row : kFormats) {
            if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
                result.format = row.format;
        }
        if (!result.format)
            return failed(QStringLiteral("--format is hex, srec or bin, not '%1'").arg(name));
        // Here row is the command's row again, since the loop's own row ended with the loop.
        // Commands without a FILE, erase among them, have nothing a format could apply to.
        if (!row->files)
            return failed(QStringLiteral("--format is for read, verify, write and convert"));
    }
    result.quiet = parser.isSet(QStringLiteral("quiet"));
    // -v counts: -vv is twice.
    const QStringList given = parser.optionNames();
    // The parser lists an option once per use and under the spelling typed, so both names have to
    // be counted: -vv and "-v --verbose" each give 2. There is no upper limit, and -vvv gives 3.
    result.verbosity = int(given.count(QStringLiteral("v")) + given.count(QStringLiteral("verbose")));
    if (result.quiet && result.verbosity > 0)
        return failed(QStringLiteral("--quiet and --verbose exclude each other"));
    result.json = parser.isSet(QStringLiteral("json"));
    // The image and the JSON object would be mixed in one stream. A verify or write with "-" is
    // allowed, because there it means standard input.
    if (result.json && result.command == Command::Read && result.file == QLatin1String("-"))
        return failed(QStringLiteral("--json and a read to standard output exclude each other"));
    if (result.json && result.command == Command::Convert && result.output == QLatin1String("-"))
        return failed(QStringLiteral("--json and a convert to standard output exclude each other"));
    result.dryRun = parser.isSet(QStringLiteral("dry-run"));
    if (result.dryRun) {
        if (!writes)
            return failed(QStringLiteral("--dry-run is for write and erase"));
        // Has to come before the family check below: with detect, numbers.type would still hold
        // its default and say nothing about the part.
        if (result.memory.how == TypeChoice::Detect)
            return failed(QStringLiteral("--dry-run asks no board: give the type with -t NAME or --params"));
        // The stand-in answers the 24Cxx requests only; a family part's
        // run would end at its missing request as if the firmware lacked it.
        if (memory::IsFamilyType(result.memory.numbers.type))
            return failed(QStringLiteral("--dry-run shows the 24Cxx requests only, not those of the SPI and "
                                         "Microwire parts"));
    }
    if (parser.isSet(QStringLiteral("log"))) {
        result.logFile = parser.value(QStringLiteral("log"));
        // "--log=" sets the option with an empty value. Stored as it is, it would look the same as
        // no --log, since logFile is empty by default.
        if (result.logFile.isEmpty())
            return failed(QStringLiteral("--log needs a FILE"));
    }
    result.fixedPauses = parser.isSet(QStringLiteral("fixed-pauses"));
    if (parser.isSet(QStringLiteral("bus-khz"))) {
        const QString text = parser.value(QStringLiteral("bus-khz"));
        static const QStringList kSpeeds{QStringLiteral("100"), QStringLiteral("400"), QStringLiteral("1000")};
        // Compared as text, so "0400" or "400 kHz" is refused, and the conversion below cannot
        // fail. Without the option busKHz stays 0, which leaves the speed to the settings.
        if (!kSpeeds.contains(text))
            return failed(QStringLiteral("--bus-khz is 100, 400 or 1000, not '%1'").arg(text));
        result.busKHz = text.toInt();
    }
    // Set last, because a new outcome starts as Error: Run is reached only when the checks above
    // have passed.
    outcome.status = ParseStatus::Run;
    return outcome;
}

// The command and option lists come from the same tables the parser uses, so a new row shows up by
// itself. The paragraphs on files and the examples are fixed text, already broken into lines, and
// have to be kept in step by hand.
QString HelpText()
{
    QString help = QStringLiteral(
        "Usage: karvelin-cli [OPTION]... COMMAND [FILE]\n"
        "Reads, verifies and writes serial EEPROMs (I2C 24Cxx, SPI 25xx, Microwire\n"
        "93Cxx) through the Karvelin programmer board, with the same requests and\n"
        "pauses as the window.\n"
        "\nCommands:\n");
    for (const CommandRow& row : kCommands) {
        // The file count builds the term: "types" stays bare, read becomes "read FILE" and convert
        // "convert FILE OUT".
        const QString term = QLatin1String(row.name) + (row.files >= 1 ? QStringLiteral(" FILE") : QString())
                             + (row.files >= 2 ? QStringLiteral(" OUT") : QString());
        appendEntry(help, term, QLatin1String(row.description));
    }
    help += QStringLiteral("\nA read writes a FILE ending in .hex (any case) as Intel HEX, one ending in\n"
                           ".srec, .s19, .s28, .s37 or .mot as Motorola S-records, any other name as a raw\n"
                           "image. Verify and write read a FILE that holds Intel HEX records or S-records\n"
                           "as such whatever its name, any other as a raw image; - is standard output\n"
                           "(read, raw) or standard input (verify, write); --format chooses the format.\n"
                           "Write and verify keep to the bytes a file holds and leave the rest of the\n"
                           "memory as it is (--pad fills it); an empty file, or one larger than the\n"
                           "memory, is refused (--truncate cuts it). A read saves the file only when it is\n"
                           "complete.\n"
                           "\nOptions:\n");
    for (const OptionRow& row : kOptions) {
        // Four blanks stand in for "-P, ", so the long names line up whether or not there is a
        // short one.
        QString term = row.shortName ? QStringLiteral("-%1, ").arg(QLatin1String(row.shortName))
                                     : QStringLiteral("    ");
        term += QStringLiteral("--") + QLatin1String(row.longName);
        if (row.valueName)
            term += QLatin1Char(' ') + QLatin1String(row.valueName);
        appendEntry(help, term, QLatin1String(row.description));
    }
    help += QStringLiteral("\nExit status:\n");
    // The smaller indent is passed here, so these descriptions start at column 8 instead of 24.
    for (const auto& code : kExitCodes)
        appendEntry(help, QLatin1String(code[0]), QLatin1String(code[1]), kExitCodeIndent);
    help += QStringLiteral("\nExamples:\n"
                           "  karvelin-cli -P COM3 detect\n"
                           "  karvelin-cli -t 24C256 read dump.hex\n"
                           "  karvelin-cli -t 24C256 write image.hex\n"
                           "  karvelin-cli -t 24c16 verify image.bin\n"
                           "  karvelin-cli -t 'AT24C01!' erase --value 0xFF\n"
                           "  karvelin-cli -t 25LC256 read spi.bin\n"
                           "  karvelin-cli -t '93C66 x16' write words.bin\n"
                           "  karvelin-cli types\n"
                           "  karvelin-cli convert dump.bin dump.s19\n");
    return help;
}

// KARVELIN_VERSION has to be a plain character string, as QLatin1String takes it. Like the help,
// the text ends with a line break, so a caller can print it as it is.
QString VersionText()
{
    return QStringLiteral("karvelin-cli %1\nLicense GPL-3.0-or-later: GNU GPL version 3 or later.\n")
        .arg(QLatin1String(KARVELIN_VERSION));
}

} // namespace cli
