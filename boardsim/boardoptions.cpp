// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardoptions.h"

#include "simulatedboard.h"

#include "boardshell/boardio.h"

namespace boardsim {

namespace {

// Defines the simulated board's command line and carries its settings over to a board. The table
// feeds both the help text and the parser, so an option added here is accepted and shown at once,
// but has no effect until code below reads it. ParseBoardOptions checks the values and collects
// them in a BoardOptions; ApplyBoardOptions then makes the matching calls on a SimulatedBoard. The
// limits stated in the help are checked in other places, so text and checks have to be changed
// together.
constexpr boardshell::OptionRow kOptions[] = {
    {"type", "NAME", "Memory type in the socket (default 24C16): None, AT24C01!, 24C00 ... 24C4096, "
                     "24LC515 (two 32 KiB banks at 0x50 and 0x54, each rolling over inside itself), the SPI "
                     "parts 25LC010 ... 25LC1024 or the Microwire parts 93C46 ... 93C86 and '93C46 x16' ... "
                     "'93C86 x16' (answered through Q with tag I or O)."},
    boardshell::kFillOption,
    boardshell::kPatternOption,
    boardshell::kImageOption,
    {"version", "C", "Answer to V (default 1); more than one character sends them all."},
    {"tag", "LETTERS", "Name these extensions after the version answer, with a line feed (KEFLSP: Karvelin's "
                       "firmware with early answers, bus speed F, long read L, line speed S and page write P; "
                       "M adds 1000 kHz to F; I and O the family request Q for SPI and Microwire parts), and "
                       "carry out the requests it names. The line has no rate of its "
                       "own: it passes bytes at once, and takes the rate the program sets on its end (a byte at "
                       "another rate than the board's is lost)."},
    {"bus-rating", "KHZ", "The fastest bus the part keeps up with, in kHz (default: the part's own, 1000 for "
                          "24C256 ... 24C4096, 400 for the smaller ones and the 24LC515, 100 for the AT24C01!). "
                          "Driven faster, it answers reads with each bit a clock late."},
    {"detect", "BYTES", "Answer to T instead of the three digits of the type (e.g. 39); "
                        "hex:... for raw bytes, empty for none."},
    {"fault", "FAULT", "Inject a fault (repeatable): WHAT[,on=KIND][,nth=K][,delay=MS][,count=N]"
                       "[,value=B][,bytes=HEX]. WHAT: no-answer, wrong-byte, short, long, late, late-last "
                       "(the last byte delay=MS after the rest), garbage, "
                       "no-chip, unplug (the board ignores all further requests and its line closes "
                       "delay=MS after the answer, default 100), stall (the board stops reading after "
                       "the answer and its line fills up, so writes to it wait). KIND: version, detect, "
                       "probe, begin-read, read, write, unknown, bus-speed, long-read, line-speed, line-confirm "
                       "(the U after the switch to a faster line), page-write, family (Q), any. nth=K: only the Kth such request. "
                       "count=N at most 1000, delay=MS at most 60000."},
    {"replug", "MS", "After an unplug, plug the board in again MS milliseconds later: a new "
                     "pseudo-terminal, whose path is printed as a new line, with --link pointing at it. "
                     "SIGUSR1 plugs it in at once."},
    {"latency", "MS", "Delay of every answer (default 0)."},
    {"protect", "BP", "An SPI part's block protection, BP1 BP0 of its status register: 1 the upper quarter, "
                      "2 the upper half, 3 all of it (default 0); writes there answer W."},
    {"wp-low", nullptr, "An SPI part's WP pin held low: every write answers W."},
    {"write-cycle", "MS", "A family write's answer waits this long per SPI page or Microwire word, and an "
                          "erase once (default 0)."},
    {"no-page-wrap", nullptr, "Page writes do not wrap inside the part's page."},
    {"paced-line", nullptr, "Every answer comes no sooner than its request's bytes and its own take on the line "
                            "at the board's rate (10 bits a byte), as on a serial line."},
    boardshell::kLinkOption,
    {"log", "FILE", "Log each request as a line of hex bytes to FILE (- for standard error)."},
    boardshell::kSaveOption,
};

constexpr char kDescription[] =
    "Simulated Karvelin programmer board on a pseudo-terminal.\n"
    "Prints the device path as its first line, then serves requests until SIGINT or SIGTERM.";

// Gives the number only if it lies within low and high, both included. Base 0 lets 0x hex through
// as well as decimal; text that is no number gives nothing, like a value out of range.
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
    // Builds a parser just for its help text, from the same description and table as the real one;
    // no arguments are needed.
    return boardshell::OptionParser(QLatin1String(kDescription), kOptions).HelpText();
}

// The caller's options change only when the result is Ok. Help and Version come back without an
// error text, while Error has *error set.
ParseResult ParseBoardOptions(const QStringList& arguments, BoardOptions* options, QString* error)
{
    boardshell::OptionParser parser(QLatin1String(kDescription), kOptions);
    const ParseResult parsed = parser.Parse(arguments, error);
    if (parsed != ParseResult::Ok)
        return parsed;
    // Sets the message and yields the Error result, so each check below can report and leave in
    // one statement.
    auto fail = [error](const QString& why) {
        *error = why;
        return ParseResult::Error;
    };

    // Collected in a local first: a bad value late on the line must not leave the caller with half
    // of the new settings.
    BoardOptions result;
    if (!parser.TakeShared(&result, error))
        return ParseResult::Error;
    // This option has a value in the table, so "--version 2" sets the board's answer to V. A lone
    // --version at the end of the line has already returned as ParseResult::Version.
    if (parser.IsSet("version")) {
        result.versionAnswer = parser.Value("version").toLatin1();
        if (result.versionAnswer.isEmpty())
            return fail(QStringLiteral("--version needs a character"));
    }
    if (parser.IsSet("tag")) {
        result.tag = parser.Value("tag").toLatin1();
        // The tag goes out with a line feed of its own, so one inside it would end it early.
        if (result.tag.isEmpty() || result.tag.contains('\n'))
            return fail(QStringLiteral("--tag needs letters"));
    }
    // An empty value counts here: "--detect hex:" stores an empty answer, whereas leaving the
    // option out stores none and the board keeps its own.
    if (parser.IsSet("detect")) {
        const QString text = parser.Value("detect");
        // The four characters of the prefix are cut off and the rest is read as hex: "hex:3339"
        // gives the bytes 33 39, the same as the plain text "39".
        if (text.startsWith(QLatin1String("hex:")))
            result.detectAnswer = QByteArray::fromHex(text.mid(4).toLatin1());
        else
            result.detectAnswer = text.toLatin1();
    }
    // Faults keep the order of the command line. The first bad one ends the parsing, and its
    // message quotes the whole text, as in "--fault late,delay=70000: delay=70000 is out of range:
    // at most 60000 ms".
    for (const QString& faultText : parser.Values("fault")) {
        QString why;
        const std::optional<BoardFault> fault = ParseFault(faultText, &why);
        if (!fault)
            return fail(QStringLiteral("--fault %1: %2").arg(faultText, why));
        result.faults.push_back(*fault);
    }
    if (parser.IsSet("latency")) {
        const std::optional<int> ms = number(parser.Value("latency"), 0, 60000);
        if (!ms)
            return fail(QStringLiteral("--latency needs milliseconds 0..60000"));
        result.latencyMs = *ms;
    }
    if (parser.IsSet("replug")) {
        // Zero is allowed, and the upper limit is ten minutes.
        const std::optional<int> ms = number(parser.Value("replug"), 0, 600000);
        if (!ms)
            return fail(QStringLiteral("--replug needs milliseconds 0..600000"));
        result.replugMs = *ms;
    }
    if (parser.IsSet("bus-rating")) {
        // The lower limit is 1 because ApplyBoardOptions passes a rating on only when it is above
        // zero.
        const std::optional<int> kHz = number(parser.Value("bus-rating"), 1, 10000);
        if (!kHz)
            return fail(QStringLiteral("--bus-rating needs kHz 1..10000"));
        result.busRatingKHz = *kHz;
    }
    if (parser.IsSet("protect")) {
        // Two bits, BP1 and BP0, make the range 0..3: the value 2 is BP1 alone, the upper half of
        // the memory.
        const std::optional<int> bits = number(parser.Value("protect"), 0, 3);
        if (!bits)
            return fail(QStringLiteral("--protect needs BP bits 0..3"));
        result.blockProtect = *bits;
    }
    result.wpLow = parser.IsSet("wp-low");
    result.linePaced = parser.IsSet("paced-line");
    if (parser.IsSet("write-cycle")) {
        const std::optional<int> ms = number(parser.Value("write-cycle"), 0, 1000);
        if (!ms)
            return fail(QStringLiteral("--write-cycle needs milliseconds 0..1000"));
        result.writeCycleMs = *ms;
    }
    // The option switches wrapping off, so the flag is turned round: without it pageWrap is true.
    result.pageWrap = !parser.IsSet("no-page-wrap");
    *options = result;
    return ParseResult::Ok;
}

// Returns false only when the image cannot be read; the chip and the fill are set by then, the
// remaining settings are not. The replug delay, link, log and save file are not applied here and
// stay in options for the caller.
bool ApplyBoardOptions(const BoardOptions& options, SimulatedBoard& board, QString* error)
{
    // The chip comes first, since the steps below fill its memory and ask for its size.
    board.SetChip(options.chip);
    // The optional tells "--fill 0" from no --fill at all, which gives 0xFF.
    const std::uint8_t fill = options.fill.value_or(0xFF);
    board.Fill(fill);
    // Written over the fill, so the pattern wins when both are given.
    if (options.pattern)
        board.FillPattern();
    if (!options.imageFile.isEmpty()) {
        const std::optional<QByteArray> image = boardshell::ReadImage(options.imageFile, board.MemorySize(), error);
        if (!image)
            return false;
        // The image replaces the pattern: what it leaves is filled.
        board.SetImage(*image, fill);
    }
    board.SetVersionAnswer(options.versionAnswer);
    board.SetTag(options.tag);
    if (options.detectAnswer)
        board.SetDetectAnswer(*options.detectAnswer);
    // Clearing first keeps the faults of an earlier call from adding up with these.
    board.ClearFaults();
    for (const BoardFault& fault : options.faults)
        board.AddFault(fault);
    board.SetAnswerLatencyMs(options.latencyMs);
    board.SetPageWrap(options.pageWrap);
    board.SetBlockProtect(options.blockProtect);
    board.SetWriteProtectPin(options.wpLow);
    board.SetWriteCycleMs(options.writeCycleMs);
    board.SetLinePaced(options.linePaced);
    // Without a rating from the command line the call is left out, so that the part keeps its own.
    if (options.busRatingKHz > 0)
        board.SetRatedBusKHz(options.busRatingKHz);
    return true;
}

} // namespace boardsim
