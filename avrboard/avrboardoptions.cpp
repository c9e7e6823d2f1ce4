// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardoptions.h"

#include "chipmodels.h"

#include "platform/appinfo.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace avrboard {

namespace {

struct OptionRow {
    const char* name;
    const char* valueName; // nullptr: a flag
    const char* description;
};

constexpr OptionRow kOptions[] = {
    {"type", "NAME", "Memory on the bus (default 24C16): None (an empty socket), AT24C01!, 24C00 ... 24C4096, "
                     "24LC515."},
    {"fill", "V", "Fill the memory with byte V (decimal or 0x hex); the default is 0xFF."},
    {"pattern", nullptr, "Fill the memory with a pattern: 00 01 02 ... in the first 256 bytes, each "
                         "later 256-byte block starting one higher."},
    {"image", "FILE", "Load the memory from a raw image (the rest is filled)."},
    {"firmware", "FILE", "The board's firmware, ELF or Intel HEX (default: the installed one, else the build tree's)."},
    {"reset-on-open", nullptr, "Reset the processor whenever a program opens the device, as an Arduino does."},
    {"boot-delay", "MS", "After a reset, hold the processor for MS milliseconds, as the bootloader waits "
                         "(default 0)."},
    {"write-time", "MS", "The memory's write cycle in milliseconds (default 5)."},
    {"unplug-after", "N", "After the Nth complete request the board takes no more bytes and its line closes "
                          "100 ms later, as an unplugged cable does."},
    {"replug", "MS", "After an unplug, plug the board in again MS milliseconds later: a new pseudo-terminal, "
                     "whose path is printed as a new line, with --link pointing at it."},
    {"stall-after", "N", "After the Nth complete request the board stops reading: its line fills up and "
                         "writes to it wait."},
    {"reset-after", "N", "Reset the processor the moment the Nth request is complete, so that request and "
                         "its answer are lost."},
    {"link", "PATH", "Make PATH a symbolic link to the device while running."},
    {"log", "FILE", "Log each request and answer with the simulated time its last byte ended, in seconds "
                    "(- for standard error)."},
    {"save", "FILE", "Write the memory image to FILE on exit."},
};

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "The Karvelin programmer board as an ATmega328P running its firmware, with the memory on its\n"
        "I2C bus, on a pseudo-terminal. Prints the device path as its first line, then runs in real\n"
        "time until SIGINT or SIGTERM."));
    parser.addHelpOption();
    for (const OptionRow& row : kOptions) {
        QCommandLineOption option(QLatin1String(row.name), QLatin1String(row.description));
        if (row.valueName)
            option.setValueName(QLatin1String(row.valueName));
        parser.addOption(option);
    }
}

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
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

QString DefaultFirmware()
{
    // An installation keeps the firmware in the program's data folder; the
    // build tree beside the build's own programs.
    const QString installed = platform::ProgramDataDir() + QStringLiteral("/karvelin-firmware.elf");
    if (QFileInfo(installed).isFile())
        return installed;
    return QStringLiteral(KARVELIN_FIRMWARE_PATH);
}

ParseResult ParseAvrBoardOptions(const QStringList& arguments, AvrBoardOptions* options, QString* error)
{
    QCommandLineParser parser;
    addOptions(parser);
    auto fail = [error](const QString& why) {
        *error = why;
        return ParseResult::Error;
    };
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        return ParseResult::Help;
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    AvrBoardOptions result;
    if (parser.isSet(QStringLiteral("type"))) {
        const QString name = parser.value(QStringLiteral("type"));
        if (name.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
            result.chip = QStringLiteral("None");
        else if (const ChipModel* model = FindChipModel(name))
            result.chip = QLatin1String(model->name);
        else
            return fail(QStringLiteral("unknown memory type '%1'; known: None, %2")
                            .arg(name, ChipModelNames().join(QStringLiteral(", "))));
    }
    if (parser.isSet(QStringLiteral("fill"))) {
        bool ok = false;
        const int value = parser.value(QStringLiteral("fill")).toInt(&ok, 0);
        if (!ok || value < 0 || value > 255)
            return fail(QStringLiteral("--fill needs a byte value 0..255"));
        result.fill = std::uint8_t(value);
    }
    result.pattern = parser.isSet(QStringLiteral("pattern"));
    result.imageFile = parser.value(QStringLiteral("image"));
    result.firmware = parser.isSet(QStringLiteral("firmware")) ? parser.value(QStringLiteral("firmware"))
                                                               : DefaultFirmware();
    result.resetOnOpen = parser.isSet(QStringLiteral("reset-on-open"));
    if (parser.isSet(QStringLiteral("boot-delay"))) {
        const std::optional<double> ms = number(parser.value(QStringLiteral("boot-delay")), 0, 10000);
        if (!ms)
            return fail(QStringLiteral("--boot-delay needs milliseconds 0..10000"));
        result.bootDelayMs = int(*ms);
    }
    if (parser.isSet(QStringLiteral("write-time"))) {
        const std::optional<double> ms = number(parser.value(QStringLiteral("write-time")), 0, 1000);
        if (!ms)
            return fail(QStringLiteral("--write-time needs milliseconds 0..1000"));
        result.writeCycleMs = *ms;
    }
    const struct {
        const char* name;
        int* value;
    } counts[] = {{"unplug-after", &result.unplugAfter}, {"stall-after", &result.stallAfter},
                  {"reset-after", &result.resetAfter}};
    for (const auto& count : counts) {
        if (!parser.isSet(QLatin1String(count.name)))
            continue;
        const std::optional<double> n = number(parser.value(QLatin1String(count.name)), 1, 1000000);
        if (!n || *n != double(int(*n)))
            return fail(QStringLiteral("--%1 needs a request count 1..1000000").arg(QLatin1String(count.name)));
        *count.value = int(*n);
    }
    if (parser.isSet(QStringLiteral("replug"))) {
        const std::optional<double> ms = number(parser.value(QStringLiteral("replug")), 0, 600000);
        if (!ms)
            return fail(QStringLiteral("--replug needs milliseconds 0..600000"));
        result.replugMs = int(*ms);
    }
    result.linkPath = parser.value(QStringLiteral("link"));
    result.logFile = parser.value(QStringLiteral("log"));
    result.saveFile = parser.value(QStringLiteral("save"));
    *options = result;
    return ParseResult::Ok;
}

} // namespace avrboard
