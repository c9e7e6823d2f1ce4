// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardoptions.h"

#include "chiptypes.h"
#include "simulatedboard.h"

#include <QCommandLineParser>
#include <QFile>

namespace boardsim {

namespace {

struct OptionRow {
    const char* name;
    const char* valueName; // nullptr: a flag
    const char* description;
};

constexpr OptionRow kOptions[] = {
    {"type", "NAME", "Memory type in the socket (default 24C16): None, AT24C01!, 24C00 ... 24C4096, "
                     "or 24LC515 (two 32 KiB banks at 0x50 and 0x54, each rolling over inside itself)."},
    {"fill", "V", "Fill the memory with byte V (decimal or 0x hex); the default is 0xFF."},
    {"pattern", nullptr, "Fill the memory with a pattern: 00 01 02 ... in the first 256 bytes, each "
                         "later 256-byte block starting one higher."},
    {"image", "FILE", "Load the memory from a raw image (the rest is filled)."},
    {"version", "C", "Answer to V (default 1); more than one character sends them all."},
    {"tag", "LETTERS", "Name these extensions after the version answer, with a line feed (KEFLS: Karvelin's "
                       "firmware with early answers, bus speed F, long read L and line speed S), and carry out "
                       "the F, L and S requests it names. The line has no rate of its own: it passes bytes at "
                       "once, and takes the rate the program sets on its end (a byte at another rate than the "
                       "board's is lost)."},
    {"detect", "BYTES", "Answer to T instead of the three digits of the type (e.g. 39); "
                        "hex:... for raw bytes, empty for none."},
    {"fault", "FAULT", "Inject a fault (repeatable): WHAT[,on=KIND][,nth=K][,delay=MS][,count=N]"
                       "[,value=B][,bytes=HEX]. WHAT: no-answer, wrong-byte, short, long, late, late-last "
                       "(the last byte delay=MS after the rest), garbage, "
                       "no-chip, unplug (the board ignores all further requests and its line closes "
                       "delay=MS after the answer, default 100), stall (the board stops reading after "
                       "the answer and its line fills up, so writes to it wait). KIND: version, detect, "
                       "probe, begin-read, read, write, unknown, bus-speed, long-read, line-speed, line-confirm "
                       "(the U after the switch to a faster line), any. nth=K: only the Kth such request. "
                       "count=N at most 1000, delay=MS at most 60000."},
    {"replug", "MS", "After an unplug, plug the board in again MS milliseconds later: a new "
                     "pseudo-terminal, whose path is printed as a new line, with --link pointing at it. "
                     "SIGUSR1 plugs it in at once."},
    {"latency", "MS", "Delay of every answer (default 0)."},
    {"no-page-wrap", nullptr, "Page writes do not wrap inside the part's page."},
    {"link", "PATH", "Make PATH a symbolic link to the device while running."},
    {"log", "FILE", "Log each request as a line of hex bytes to FILE (- for standard error)."},
    {"save", "FILE", "Write the memory image to FILE on exit."},
};

void addOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Simulated Karvelin programmer board on a pseudo-terminal.\n"
        "Prints the device path as its first line, then serves requests until SIGINT or SIGTERM."));
    parser.addHelpOption();
    for (const OptionRow& row : kOptions) {
        QCommandLineOption option(QLatin1String(row.name), QLatin1String(row.description));
        if (row.valueName)
            option.setValueName(QLatin1String(row.valueName));
        parser.addOption(option);
    }
}

std::optional<int> number(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 0);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QString BoardOptionsHelp()
{
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

ParseResult ParseBoardOptions(const QStringList& arguments, BoardOptions* options, QString* error)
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

    BoardOptions result;
    if (parser.isSet(QStringLiteral("type"))) {
        const QString name = parser.value(QStringLiteral("type"));
        if (!FindChipType(name))
            return fail(QStringLiteral("unknown memory type '%1'; known: %2")
                            .arg(name, ChipTypeNames().join(QStringLiteral(", "))));
        result.chip = QLatin1String(FindChipType(name)->name);
    }
    if (parser.isSet(QStringLiteral("fill"))) {
        const std::optional<int> value = number(parser.value(QStringLiteral("fill")), 0, 255);
        if (!value)
            return fail(QStringLiteral("--fill needs a byte value 0..255"));
        result.fill = std::uint8_t(*value);
    }
    result.pattern = parser.isSet(QStringLiteral("pattern"));
    result.imageFile = parser.value(QStringLiteral("image"));
    if (parser.isSet(QStringLiteral("version"))) {
        result.versionAnswer = parser.value(QStringLiteral("version")).toLatin1();
        if (result.versionAnswer.isEmpty())
            return fail(QStringLiteral("--version needs a character"));
    }
    if (parser.isSet(QStringLiteral("tag"))) {
        result.tag = parser.value(QStringLiteral("tag")).toLatin1();
        if (result.tag.isEmpty() || result.tag.contains('\n'))
            return fail(QStringLiteral("--tag needs letters"));
    }
    if (parser.isSet(QStringLiteral("detect"))) {
        const QString text = parser.value(QStringLiteral("detect"));
        if (text.startsWith(QLatin1String("hex:")))
            result.detectAnswer = QByteArray::fromHex(text.mid(4).toLatin1());
        else
            result.detectAnswer = text.toLatin1();
    }
    for (const QString& faultText : parser.values(QStringLiteral("fault"))) {
        QString why;
        const std::optional<BoardFault> fault = ParseFault(faultText, &why);
        if (!fault)
            return fail(QStringLiteral("--fault %1: %2").arg(faultText, why));
        result.faults.push_back(*fault);
    }
    if (parser.isSet(QStringLiteral("latency"))) {
        const std::optional<int> ms = number(parser.value(QStringLiteral("latency")), 0, 60000);
        if (!ms)
            return fail(QStringLiteral("--latency needs milliseconds 0..60000"));
        result.latencyMs = *ms;
    }
    if (parser.isSet(QStringLiteral("replug"))) {
        const std::optional<int> ms = number(parser.value(QStringLiteral("replug")), 0, 600000);
        if (!ms)
            return fail(QStringLiteral("--replug needs milliseconds 0..600000"));
        result.replugMs = *ms;
    }
    result.pageWrap = !parser.isSet(QStringLiteral("no-page-wrap"));
    result.linkPath = parser.value(QStringLiteral("link"));
    result.logFile = parser.value(QStringLiteral("log"));
    result.saveFile = parser.value(QStringLiteral("save"));
    *options = result;
    return ParseResult::Ok;
}

bool ApplyBoardOptions(const BoardOptions& options, SimulatedBoard& board, QString* error)
{
    board.SetChip(options.chip);
    const std::uint8_t fill = options.fill.value_or(0xFF);
    board.Fill(fill);
    if (options.pattern)
        board.FillPattern();
    if (!options.imageFile.isEmpty()) {
        QFile file(options.imageFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(options.imageFile, file.errorString());
            return false;
        }
        board.SetImage(file.read(board.MemorySize()), fill);
    }
    board.SetVersionAnswer(options.versionAnswer);
    board.SetTag(options.tag);
    if (options.detectAnswer)
        board.SetDetectAnswer(*options.detectAnswer);
    board.ClearFaults();
    for (const BoardFault& fault : options.faults)
        board.AddFault(fault);
    board.SetAnswerLatencyMs(options.latencyMs);
    board.SetPageWrap(options.pageWrap);
    return true;
}

} // namespace boardsim
