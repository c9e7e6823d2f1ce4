// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the simulated board fed any bytes at any times, on any
// part, with faults written as karvelin-boardsim takes them. The board keeps
// every byte of a live line, cuts requests at the lengths their command
// bytes give, hands out no answer byte before its time, and changes the
// memory only for a write. Without faults every answer has the length and
// the letters the program expects.

#include "fuzzsupport.h"

#include "boardsim/boardfault.h"
#include "boardsim/chiptypes.h"
#include "boardsim/simulatedboard.h"

#include <QByteArray>

#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <optional>

using namespace boardsim;

namespace {

// The bytes of the requests, more often than chance would give them.
constexpr std::uint8_t kWireBytes[] = {'V', 'T', 'P', 'z', 'Z', 'R', 'W', 0x50, 0x51, 0x53, 0x54, 0x57, 0x78,
                                       0x00, 0x01, 0x02, 0x03, 0x10, 0x20, 0xFF};

// One of count rows of a table.
std::size_t Pick(FuzzedDataProvider& in, std::size_t count)
{
    // count must be at least 1: with an unsigned 0, count - 1 would wrap to the largest size_t and
    // the index would leave the table.
    return in.ConsumeIntegralInRange<std::size_t>(0, count - 1);
}

// A part small enough that its image is compared after every request.
constexpr int kComparedSize = 0x2000;

// The length the request's own bytes call for, worked out apart from the board so the two can be
// compared. request must not be empty. For W the second byte counts the data: W, 3 and three bytes
// make 2 + 3 = 5. A lone W gives 2, so a board that logged it as complete would fail the
// comparison. The unsigned cast keeps a count of 0xFF at 255.
int RequestLength(const QByteArray& request)
{
    switch (std::uint8_t(request.at(0))) {
    case 'P':
        return 2;
    case 'R':
        return 3;
    case 'W':
        return request.size() < 2 ? 2 : 2 + std::uint8_t(request.at(1));
    default:
        return 1;
    }
}

RequestKind KindOf(std::uint8_t command)
{
    switch (command) {
    case 'V':
        return RequestKind::Version;
    case 'T':
        return RequestKind::Detect;
    case 'P':
        return RequestKind::Probe;
    case 'z':
    case 'Z':
        return RequestKind::BeginRead;
    case 'R':
        return RequestKind::Read;
    case 'W':
        return RequestKind::Write;
    default:
        return RequestKind::Unknown;
    }
}

// One answer byte the program may see: one of these, or any byte when empty.
using Expected = QByteArray;

// Queues what the program may see for one finished request, one entry for each answer byte. It
// reads the board's detect answer and socket as they stand at the call, so it has to run before a
// later action changes them. A Read needs its third byte, which the length check before the call
// has established.
void ExpectAnswer(std::deque<Expected>& expected, const SimulatedBoard& board, const QByteArray& versionAnswer,
                  const QByteArray& request)
{
    const auto each = [&](const QByteArray& answer) {
        for (char c : answer)
            expected.push_back(QByteArray(1, c));
    };
    switch (KindOf(std::uint8_t(request.at(0)))) {
    case RequestKind::Version:
        each(versionAnswer);
        break;
    case RequestKind::Detect:
        each(board.DetectAnswer());
        break;
    case RequestKind::Probe:
        expected.push_back(QByteArray("YN"));
        break;
    case RequestKind::BeginRead:
        // The answer repeats the command byte itself, so z and Z are told apart although both have
        // the same kind.
        expected.push_back(request.left(1));
        break;
    // An entry left empty accepts any byte, so with a part present only the number of bytes is
    // held to the request: a count of 4 queues four entries, a count of 0 none.
    case RequestKind::Read:
        // An empty socket reads as the idle bus.
        for (int i = 0; i < std::uint8_t(request.at(2)); ++i)
            expected.push_back(board.ChipPresent() ? QByteArray() : QByteArray("\xFF"));
        break;
    case RequestKind::Write:
        expected.push_back(QByteArray("AN"));
        break;
    // Nothing is queued for an unknown command, so an answer to it would meet an empty queue or
    // another request's entry.
    default:
        break;
    }
}

} // namespace

// The input is used up in order: first the part and its settings, then up to two faults, then one
// action for each pass of the loop. Answers still pending are collected after the last action.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::size_t chip = Pick(in, std::size(kChipTypes));
    SimulatedBoard board(QLatin1String(kChipTypes[chip].name));
    board.FillPattern();
    board.SetPageWrap(in.ConsumeBool());
    if (in.ConsumeBool())
        board.SetPageSize(in.ConsumeIntegral<int>());
    board.SetChipPresent(in.ConsumeIntegralInRange(0, 7) != 0);
    const int latency = in.ConsumeIntegralInRange(0, 40);
    board.SetAnswerLatencyMs(latency);
    const QByteArray version = QByteArray::fromStdString(in.ConsumeRandomLengthString(3));
    if (!version.isEmpty())
        board.SetVersionAnswer(version);
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        board.SetDetectAnswer(QByteArray::fromStdString(in.ConsumeRandomLengthString(5)));

    // Faults as the command line gives them; a fault that parses is within
    // its bounds.
    bool faulty = false;
    const int faults = in.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < faults; ++i) {
        const std::string text = in.ConsumeRandomLengthString(48);
        QString error;
        const QString written = QString::fromLatin1(text.data(), qsizetype(text.size()));
        // Parsing gives either a fault or an error text, never both and never neither. Text that
        // doesn't parse is dropped and leaves the run as strict as before.
        const std::optional<BoardFault> fault = ParseFault(written, &error);
        FUZZ_CHECK_WHY(fault.has_value() == error.isEmpty(), written);
        if (!fault)
            continue;
        FUZZ_CHECK(fault->count >= 0 && fault->count <= kMaxFaultCount);
        FUZZ_CHECK(fault->delayMs >= 0 && fault->delayMs <= kMaxFaultDelayMs);
        FUZZ_CHECK(fault->nth >= 0);
        board.AddFault(*fault);
        faulty = true;
    }

    std::deque<Expected> expected;
    // An empty version was not handed to the board, so the answer expected then is the board's
    // own, "1".
    const QByteArray versionAnswer = version.isEmpty() ? QByteArray("1") : version;
    // The board's time is simulated: it moves only by the first action, 0 to 400 ms at once, and
    // never backwards.
    qint64 now = 0;
    QByteArray received;
    int memorySize = board.MemorySize();
    // A null image turns the memory comparison off, so parts above 0x2000 bytes are not copied
    // after each request.
    QByteArray image = memorySize <= kComparedSize ? board.Image() : QByteArray();

    // Each byte taken uses up the oldest entry, so answers must come in the order of their
    // requests. With a fault in place bytes may be lost or altered, so nothing is matched for the
    // rest of the run.
    const auto take = [&](const QByteArray& bytes) {
        for (char c : bytes) {
            if (faulty)
                continue;
            FUZZ_CHECK_WHY(!expected.empty(), QStringLiteral("an answer byte no request asked for"));
            const Expected allowed = expected.front();
            expected.pop_front();
            // A probe's entry "YN" lets either letter pass, while a one-byte entry asks for
            // exactly that byte.
            FUZZ_CHECK_WHY(allowed.isEmpty() || allowed.contains(c),
                           QStringLiteral("answer byte %1, expected one of '%2'")
                               .arg(std::uint8_t(c), 2, 16, QLatin1Char('0'))
                               .arg(QString::fromLatin1(allowed)));
        }
    };

    while (in.remaining_bytes() > 0) {
        // Choosing the action uses up input, so the loop comes to an end. Values 5 to 15 send a
        // byte, which makes that the most frequent action.
        switch (in.ConsumeIntegralInRange(0, 15)) {
        case 0:
            now += in.ConsumeIntegralInRange(0, 400);
            break;
        case 1: {
            std::uint8_t buffer[64];
            const int max = in.ConsumeIntegralInRange(0, 64);
            const int n = board.TakeAnswer(now, buffer, max);
            FUZZ_CHECK(n >= 0 && n <= max);
            take(QByteArray(reinterpret_cast<const char*>(buffer), n));
            // Fewer bytes than asked for means that nothing more was due: 3 out of 10 leaves only
            // answers later than now. A full buffer proves nothing, so it is not checked.
            if (n < max)
                FUZZ_CHECK(!board.NextAnswerAt() || *board.NextAnswerAt() > now);
            break;
        }
        case 2:
            take(board.TakeAnswer(now));
            FUZZ_CHECK(!board.NextAnswerAt() || *board.NextAnswerAt() > now);
            break;
        // Without faults this action does nothing: a dropped answer would leave its entries in
        // expected, and the answers after it would be matched against the wrong ones.
        case 3:
            // Purges and replugs drop answers nobody can count on.
            if (faulty) {
                switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0:
                    board.DiscardArrived(now);
                    FUZZ_CHECK(!board.NextAnswerAt() || *board.NextAnswerAt() > now);
                    break;
                case 1:
                    board.ResetLine();
                    FUZZ_CHECK(!board.NextAnswerAt());
                    break;
                default:
                    board.Replug();
                    FUZZ_CHECK(!board.IsUnplugged() && !board.IsStalled());
                    break;
                }
            }
            break;
        case 4:
            // The board's settings change between requests, as a test changes them.
            switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0: {
                // Taken before the part changes. Going from 256 to 512 bytes compares the first
                // 256; going from 512 to 256 compares the whole new image with the old one's first
                // 256.
                const QByteArray before = board.Image();
                board.SetChip(QLatin1String(kChipTypes[Pick(in, std::size(kChipTypes))].name));
                memorySize = board.MemorySize();
                FUZZ_CHECK(memorySize == board.Chip().size);
                // The contents that fit stay.
                FUZZ_CHECK(board.Image().left(before.size()) == before.left(memorySize));
                break;
            }
            case 1:
                board.SetPageWrap(!board.PageWrap());
                break;
            case 2:
                board.SetChipPresent(!board.ChipPresent());
                break;
            default:
                board.SetPageSize(in.ConsumeIntegral<int>());
                FUZZ_CHECK(board.PageSize() >= 1);
                break;
            }
            // The snapshot is renewed because the next request that isn't a write is compared with
            // it, and the part may now be another one. This also starts or stops the comparison
            // when the new size crosses kComparedSize.
            image = memorySize <= kComparedSize ? board.Image() : QByteArray();
            break;
        default: {
            const bool wire = in.ConsumeBool();
            const std::uint8_t byte =
                wire ? kWireBytes[Pick(in, std::size(kWireBytes))] : in.ConsumeIntegral<std::uint8_t>();
            // Read before Receive, since the byte itself may change the line's state; whether it
            // must be kept depends on the state it met.
            const bool live = !board.IsUnplugged() && !board.IsStalled();
            const int requests = board.RequestCount();
            board.Receive(byte, now);
            if (live)
                received.append(char(byte));
            FUZZ_CHECK(board.ReceivedBytes() == received);
            // The byte was dropped or lies inside an unfinished request, so there is nothing
            // further to check.
            if (board.RequestCount() == requests)
                break;
            FUZZ_CHECK(board.RequestCount() == requests + 1);
            const SimulatedBoard::Request& request = board.Requests().back();
            FUZZ_CHECK(!request.bytes.isEmpty() && request.bytes.endsWith(char(byte)));
            FUZZ_CHECK_WHY(request.bytes.size() == RequestLength(request.bytes),
                           SimulatedBoard::LogLine(request.bytes));
            FUZZ_CHECK(request.kind == KindOf(std::uint8_t(request.bytes.at(0))));
            FUZZ_CHECK(board.MemorySize() == memorySize);
            if (!faulty) {
                // Queued in the same pass that finished the request, before any action can take
                // its answer.
                ExpectAnswer(expected, board, versionAnswer, request.bytes);
            }
            if (!image.isNull()) {
                const QByteArray after = board.Image();
                if (request.kind != RequestKind::Write)
                    FUZZ_CHECK_WHY(after == image, SimulatedBoard::LogLine(request.bytes));
                // A write's changes become the base for the requests after it.
                image = after;
            }
            break;
        }
        }
    }
    // Everything still on its way arrives in the end.
    take(board.TakeAnswer(now + kMaxFaultDelayMs * 4));
    FUZZ_CHECK(!board.NextAnswerAt());
    if (!faulty)
        FUZZ_CHECK_WHY(expected.empty(), QStringLiteral("%1 answer bytes missing").arg(expected.size()));
    return 0;
}
