// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardoptions.h"

#include "platform/appinfo.h"

#include <QFileInfo>

#include <optional>

namespace avrboard {

namespace {

// Turns the board's command line into an AvrBoardOptions and supplies its help text. One table of
// rows feeds both: a parser built from it reads the arguments, the shared options are taken over
// first, and then the board's own are looked up by name, converted and checked against a range.
// The first value refused ends the parse with a message. A row's name must match the string looked
// up further down, and a row with nullptr in second place is a switch, tested only for presence.
constexpr boardshell::OptionRow kOptions[] = {
    {"type", "NAME", "Memory on the board (default 24C16): None (an empty socket), AT24C01!, 24C00 ... 24C4096, "
                     "24LC515 on the I2C pins; 25LC010 ... 25LC1024 on the SPI pins; 93C46 ... 93C86 and their "
                     "x16 rows on the Microwire pins (the same part: it follows ORG)."},
    boardshell::kFillOption,
    boardshell::kPatternOption,
    boardshell::kImageOption,
    {"firmware", "FILE", "The board's firmware, ELF or Intel HEX (default: the installed one, else the build tree's)."},
    {"reset-on-open", nullptr, "Reset the processor whenever a program opens the device, as an Arduino does."},
    {"boot-delay", "MS", "After a reset, hold the processor for MS milliseconds, as the bootloader waits "
                         "(default 0)."},
    {"write-time", "MS", "The memory's write cycle in milliseconds (default 5)."},
    {"bus-khz-max", "N", "Rate the memory for a bus of at most N kHz, below its type's (1000 for the 24C256 and "
                         "up, 400 for the others): driven faster it answers too late, each bit a clock late and "
                         "no acknowledge. An SPI or Microwire part (10000 to 20000, 2000 kHz) rated so reads "
                         "each bit a clock late."},
    {"write-protect", nullptr, "Protect the memory against writes: a 24Cxx's WP high, a 25xx's BP1 and BP0 set "
                               "(the whole part, until a WRSR clears them), a 93Cxx ignoring EWEN."},
    {"unplug-after", "N", "After the Nth complete request the board takes no more bytes and its line closes "
                          "100 ms later, as an unplugged cable does."},
    {"replug", "MS", "After an unplug, plug the board in again MS milliseconds later: a new pseudo-terminal, "
                     "whose path is printed as a new line, with --link pointing at it."},
    {"stall-after", "N", "After the Nth complete request the board stops reading: its line fills up and "
                         "writes to it wait."},
    {"reset-after", "N", "Reset the processor the moment the Nth request is complete, so that request and "
                         "its answer are lost."},
    boardshell::kLinkOption,
    {"log", "FILE", "Log each request and answer with the simulated time its last byte ended, in seconds "
                    "(- for standard error)."},
    boardshell::kSaveOption,
};

// Wrapped as QLatin1String by both users, so the text has to stay within Latin-1; the line breaks
// are set by hand.
constexpr char kDescription[] =
    "The Karvelin programmer board as an ATmega328P running its firmware, with the memory on its\n"
    "I2C, SPI or Microwire pins, on a pseudo-terminal. Prints the device path as its first line,\n"
    "then runs in real time until SIGINT or SIGTERM.";

std::optional<double> number(const QString& text, double low, double high)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QString AvrBoardOptionsHelp()
{
    return boardshell::OptionParser(QLatin1String(kDescription), kOptions).HelpText();
}

QString DefaultFirmware()
{
    // An installation keeps the firmware in the program's data folder; the
    // build tree beside the build's own programs.
    const QString installed = platform::ProgramDataDir() + QStringLiteral("/karvelin-firmware.elf");
    // A directory of that name does not count. The fallback path is compiled in and returned
    // without a look at whether it exists.
    if (QFileInfo(installed).isFile())
        return installed;
    return QStringLiteral(KARVELIN_FIRMWARE_PATH);
}

ParseResult ParseAvrBoardOptions(const QStringList& arguments, AvrBoardOptions* options, QString* error)
{
    boardshell::OptionParser parser(QLatin1String(kDescription), kOptions);
    const ParseResult parsed = parser.Parse(arguments, error);
    if (parsed != ParseResult::Ok)
        return parsed;
    auto fail = [error](const QString& why) {
        *error = why;
        return ParseResult::Error;
    };

    // Values gather in a local copy that reaches *options only at the very end, so a failed parse
    // leaves the caller's options as they were.
    AvrBoardOptions result;
    if (!parser.TakeShared(&result, error))
        return ParseResult::Error;
    result.firmware = parser.IsSet("firmware") ? parser.Value("firmware") : DefaultFirmware();
    result.resetOnOpen = parser.IsSet("reset-on-open");
    result.writeProtect = parser.IsSet("write-protect");
    if (parser.IsSet("boot-delay")) {
        const std::optional<double> ms = number(parser.Value("boot-delay"), 0, 10000);
        if (!ms)
            return fail(QStringLiteral("--boot-delay needs milliseconds 0..10000"));
        // The fraction is cut off: 2.7 becomes 2.
        result.bootDelayMs = int(*ms);
    }
    if (parser.IsSet("write-time")) {
        const std::optional<double> ms = number(parser.Value("write-time"), 0, 1000);
        if (!ms)
            return fail(QStringLiteral("--write-time needs milliseconds 0..1000"));
        // Stays a double because fractions matter here: 0.5 becomes a write cycle of 500000 ns in
        // makeChip.
        result.writeCycleMs = *ms;
    }
    if (parser.IsSet("bus-khz-max")) {
        const std::optional<double> khz = number(parser.Value("bus-khz-max"), 1, 20000);
        // The trip through int refuses fractions: 400.5 comes back as 400 and differs. The range
        // starts at 1 because 0 in the field means the type's own rating.
        if (!khz || *khz != double(int(*khz)))
            return fail(QStringLiteral("--bus-khz-max needs kHz 1..20000"));
        result.busKhzMax = int(*khz);
    }
    // The three fault counts share one check, each row pointing at the field of result it fills.
    // An option not given leaves its field at 0, which the server's request count, starting at 1,
    // never equals.
    const struct {
        const char* name;
        int* value;
    } counts[] = {{"unplug-after", &result.unplugAfter}, {"stall-after", &result.stallAfter},
                  {"reset-after", &result.resetAfter}};
    for (const auto& count : counts) {
        if (!parser.IsSet(count.name))
            continue;
        const std::optional<double> n = number(parser.Value(count.name), 1, 1000000);
        if (!n || *n != double(int(*n)))
            return fail(QStringLiteral("--%1 needs a request count 1..1000000").arg(QLatin1String(count.name)));
        *count.value = int(*n);
    }
    if (parser.IsSet("replug")) {
        // Zero is a real delay here, replugging in the same pass that closes the line, so "no
        // replug" is the field's default of -1. Given without --unplug-after it is accepted but
        // has no effect, as the server starts this delay only when an unplugged line closes.
        const std::optional<double> ms = number(parser.Value("replug"), 0, 600000);
        if (!ms)
            return fail(QStringLiteral("--replug needs milliseconds 0..600000"));
        result.replugMs = int(*ms);
    }
    *options = result;
    return ParseResult::Ok;
}

} // namespace avrboard
