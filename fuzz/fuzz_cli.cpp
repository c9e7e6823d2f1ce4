// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: karvelin-cli's argument parser on any argument list (the
// input split at NUL bytes). What it runs is consistent with itself (a file
// for the commands that take one, a memory type for those that need one, each
// number inside its range, each option only for its commands), and written
// back as arguments it parses to the same command line.

#include "fuzzsupport.h"

#include "cli/commandline.h"
#include "memory/memorytype.h"

#include <QStringList>

#include <cstdint>

using namespace cli;

namespace {

// One row ties a command to its word on the command line and to what it must come with.
// CheckConsistent reads the two flags as rules, and Arguments uses the word and takesFile to write
// the command back.
struct CommandName {
    Command command;
    const char* name;
    bool takesFile;
    bool needsType;
};

constexpr CommandName kCommandNames[] = {
    {Command::Version, "version", false, false}, {Command::Detect, "detect", false, false},
    {Command::Read, "read", true, true},         {Command::Verify, "verify", true, true},
    {Command::Write, "write", true, true},       {Command::Erase, "erase", false, true},
    {Command::Types, "types", false, false},
};

// Each command the parser can return needs a row in the table; one without a row ends in Fail,
// which must not return, as there is no reference to give back.
const CommandName& NameOf(Command command)
{
    for (const CommandName& row : kCommandNames) {
        if (row.command == command)
            return row;
    }
    fuzzsupport::Fail("a command without a name", __FILE__, __LINE__, QString());
}

bool Same(const StandardType& a, const StandardType& b)
{
    return a.type == b.type && a.addrBits == b.addrBits && a.mask == b.mask && a.page == b.page;
}

// The round trip sees only the fields compared here, so a field added to CommandLine has to be
// added here too. QString's comparison takes null and empty as equal, so a log file that is null
// in one and empty in the other would still match.
bool Same(const CommandLine& a, const CommandLine& b)
{
    return a.command == b.command && a.file == b.file && a.portNumber == b.portNumber
           && a.portDevice == b.portDevice && a.memory.how == b.memory.how
           && a.memory.nameIndex == b.memory.nameIndex && Same(a.memory.numbers, b.memory.numbers)
           && a.verifyAfterWrite == b.verifyAfterWrite && a.eraseValue == b.eraseValue && a.quiet == b.quiet
           && a.logFile == b.logFile && a.fixedPauses == b.fixedPauses;
}

void CheckConsistent(const CommandLine& line, const QString& why)
{
    const CommandName& row = NameOf(line.command);
    const bool writes = line.command == Command::Write || line.command == Command::Erase;
    FUZZ_CHECK_WHY(row.takesFile || line.file.isEmpty(), why);
    FUZZ_CHECK_WHY(line.portNumber >= 0 && line.portNumber <= 9, why);
    // A port is given by number or by device, not both; number 0 with an empty device means that
    // no port was named. Arguments relies on this, as it writes only one of the two.
    FUZZ_CHECK_WHY(line.portNumber == 0 || line.portDevice.isEmpty(), why);
    const MemoryChoice& memory = line.memory;
    switch (memory.how) {
    case TypeChoice::Named:
        // The range comes first because the next check uses the index on the table.
        FUZZ_CHECK_WHY(memory.nameIndex >= 0 && memory.nameIndex < kMemTypeCount, why);
        FUZZ_CHECK_WHY(Same(memory.numbers, kStandardTypes[std::size_t(memory.nameIndex)]), why);
        break;
    case TypeChoice::Params:
        // Each family has its own ranges (an SPI part's address bits up to
        // 24, a Microwire part's page 1..2).
        FUZZ_CHECK_WHY(memory::NumbersFit(memory.numbers.type, memory.numbers.addrBits, memory.numbers.mask,
                                          memory.numbers.page),
                       why);
        break;
    case TypeChoice::None:
    case TypeChoice::Detect:
        break;
    }
    // Detect passes without numbers. A named type or one given by parameters must also have a type
    // other than TYPE_NONE, so reading with a named entry of no type fails here.
    if (row.needsType)
        FUZZ_CHECK_WHY(memory.how == TypeChoice::Detect
                           || (memory.how != TypeChoice::None && memory.numbers.type != TYPE_NONE),
                       why);
    // Outside their own commands these options must keep their defaults, verify on and 0xFF, so
    // that giving one to the wrong command can't pass unnoticed.
    FUZZ_CHECK_WHY(writes || line.verifyAfterWrite, why);
    FUZZ_CHECK_WHY(line.command == Command::Erase || line.eraseValue == 0xFF, why);
    // Null means that no log was asked for. An empty name that isn't null must not get through,
    // because Arguments would leave the option out.
    FUZZ_CHECK_WHY(line.logFile.isNull() || !line.logFile.isEmpty(), why);
}

// The command line as a script would write it, every option in its long
// form with its value attached, the command and its file behind "--".
QStringList Arguments(const CommandLine& line)
{
    QStringList arguments{QLatin1String(kProgramName)};
    if (line.portNumber != 0)
        arguments << QStringLiteral("--port=COM%1").arg(line.portNumber);
    else if (!line.portDevice.isEmpty())
        arguments << QStringLiteral("--port=") + line.portDevice;
    const StandardType& n = line.memory.numbers;
    switch (line.memory.how) {
    case TypeChoice::Named:
        arguments << QStringLiteral("--type=") + QLatin1String(MemTypeNames[std::size_t(line.memory.nameIndex)]);
        break;
    case TypeChoice::Detect:
        arguments << QStringLiteral("--type=detect");
        break;
    case TypeChoice::Params:
        // All four numbers are written in the order type, address bits, mask, page; a named type
        // needs only its name, from which the parser must find the same numbers again.
        arguments << QStringLiteral("--params=%1,%2,%3,%4").arg(n.type).arg(n.addrBits).arg(n.mask).arg(n.page);
        break;
    case TypeChoice::None:
        break;
    }
    if (!line.verifyAfterWrite)
        arguments << QStringLiteral("--no-verify");
    if (line.command == Command::Erase)
        arguments << QStringLiteral("--value=%1").arg(line.eraseValue);
    if (line.quiet)
        arguments << QStringLiteral("--quiet");
    if (!line.logFile.isEmpty())
        arguments << QStringLiteral("--log=") + line.logFile;
    if (line.fixedPauses)
        arguments << QStringLiteral("--fixed-pauses");
    const CommandName& row = NameOf(line.command);
    // Behind "--" nothing is read as an option, so a file whose name begins with a dash stays a
    // file.
    arguments << QStringLiteral("--") << QLatin1String(row.name);
    if (row.takesFile)
        arguments << line.file;
    return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList arguments{QLatin1String(kProgramName)};
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Splitting an empty array would still give one empty argument, so empty input is kept apart
    // to test the program name alone. Two NUL bytes in a row do give an empty argument.
    if (!input.isEmpty()) {
        for (const QByteArray& argument : input.split('\0'))
            arguments << QString::fromUtf8(argument);
    }
    const QString why = arguments.join(QLatin1Char(' '));

    const ParseOutcome outcome = ParseCommandLine(arguments);
    switch (outcome.status) {
    case ParseStatus::Error:
        FUZZ_CHECK_WHY(!outcome.error.isEmpty(), why);
        return 0;
    case ParseStatus::Help:
    case ParseStatus::Version:
        return 0;
    case ParseStatus::Run:
        break;
    }
    const CommandLine& line = outcome.commandLine;
    // Done before writing back, since Arguments uses the name index on a table without checking
    // it.
    CheckConsistent(line, why);

    const QStringList again = Arguments(line);
    const ParseOutcome reparsed = ParseCommandLine(again);
    const QString both = why + QStringLiteral("  ->  ") + again.join(QLatin1Char(' '));
    FUZZ_CHECK_WHY(reparsed.status == ParseStatus::Run, both + QStringLiteral(": ") + reparsed.error);
    // The parsed results are compared, not the argument texts, because the input may give options
    // in another order or form than Arguments does.
    FUZZ_CHECK_WHY(Same(reparsed.commandLine, line), both);
    return 0;
}
