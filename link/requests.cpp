// SPDX-License-Identifier: GPL-3.0-or-later
#include "requests.h"

#include "seriallink.h"

#include "hardware/protocoltable.h"
#include "platform/clock.h"
#include "platform/serialdevice.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <vector>

namespace board {

namespace {

// Fastest first.
constexpr std::uint8_t kFastLineSpeeds[] = {LINE_SPEED_1000000, LINE_SPEED_500000, LINE_SPEED_250000};

struct BusSpeedDigit {
    int kHz;
    std::uint8_t digit;
};
constexpr BusSpeedDigit kBusSpeeds[] = {
    {100, BUS_SPEED_100KHZ},
    {400, BUS_SPEED_400KHZ},
    {1000, BUS_SPEED_1MHZ},
};

// Karvelin's firmware names itself with K and its extensions' letters; a
// tag of anything else is some other firmware's text.
bool isKarvelinTag(const QByteArray& tag)
{
    return tag.startsWith(char(TAG_KARVELIN))
           && std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

using Bytes = std::span<const std::uint8_t>;

// Drops the bytes that are already waiting, without waiting for any: a read
// that comes back short has emptied the driver's queue.
void dropWaiting(CSerialLink& link)
{
    while (link.ReadMore(0, 0) == CSerialLink::kReadChunk) {
    }
}

// Every request goes out here. Bytes that came unasked before it (an answer
// that came after its own request's pause) are dropped first, so that they
// cannot pass for this request's answer, or for the start of it.
void writeAll(CSerialLink& link, std::initializer_list<Bytes> parts)
{
    std::vector<std::uint8_t> request;
    for (const Bytes part : parts)
        request.insert(request.end(), part.begin(), part.end());
    link.Write(request);
}

void send(CSerialLink& link, std::initializer_list<Bytes> parts)
{
    dropWaiting(link);
    writeAll(link, parts);
}

void send(CSerialLink& link, Bytes request)
{
    send(link, {request});
}

// A request with the page write's CRC over its head and data; the bytes
// waiting are dropped first unless an answer is still on its way.
void sendChecked(CSerialLink& link, Bytes head, Bytes data, bool dropFirst)
{
    std::uint16_t crc = PAGE_CRC_INIT;
    for (const Bytes part : {head, data}) {
        for (const std::uint8_t byte : part)
            crc = page_crc_update(crc, byte);
    }
    const std::uint8_t check[] = {std::uint8_t(crc >> 8), std::uint8_t(crc & 0xFF)};
    if (dropFirst)
        dropWaiting(link);
    writeAll(link, {head, data, Bytes(check)});
}

// Collects an answer of expected bytes as it comes, for at most timeoutMs.
// What is still missing then is judged as after a pause: one last read,
// which waits for a first byte only when nothing at all has come.
int takeEarly(CSerialLink& link, int timeoutMs, int expected, bool lastRead = true)
{
    platform::Clock& clock = platform::CurrentClock();
    const qint64 deadline = clock.NowMs() + timeoutMs;
    int have = 0;
    for (qint64 left = timeoutMs; left > 0; left = deadline - clock.NowMs()) {
        have += link.ReadMore(have, int(left));
        if (have >= expected || link.GetState() != LINK_READY)
            return have;
    }
    if (lastRead)
        have += link.ReadMore(have, have == 0 ? platform::kFirstByteWaitMs : 0);
    return have;
}

// The request's pause, then its answer: one read when the link is ready,
// or what had arrived when the device failed meanwhile. Nothing when
// nothing was read. With early answers the pause ends with the answer's
// expected last byte.
std::optional<int> awaitAnswer(CSerialLink& link, int pauseMs, int expected)
{
    if (ExtensionsOf(link).earlyAnswers)
        return takeEarly(link, pauseMs, expected);
    platform::Sleep(pauseMs);
    if (link.GetState() != LINK_READY && !link.Lost())
        return std::nullopt;
    return link.Read();
}

Answer judgeFirstByte(CSerialLink& link, int pauseMs, std::uint8_t expected)
{
    const std::optional<int> count = awaitAnswer(link, pauseMs, 1);
    if (link.Lost())
        return Answer::Failed;
    if (!count || *count < 1)
        return Answer::None;
    return link.GetByte(0) == expected ? Answer::Expected : Answer::Other;
}

// Hands a streamed answer of count bytes over as it comes (see
// RequestLongRead).
std::optional<int> streamAnswer(CSerialLink& link, int count, const std::function<bool(int received)>& onBytes);

// One byte of the line speed exchange, taken the moment it comes.
bool answeredWith(CSerialLink& link, std::uint8_t expected)
{
    return takeEarly(link, PAUSE_SPEED_MS, 1, false) >= 1 && link.GetByte(0) == expected;
}

// Whatever the board was told, it is back at 38400 after this silence;
// what came meanwhile answers nothing the program asks.
void outwaitTheBoard(CSerialLink& link)
{
    platform::Sleep(LINE_SILENCE_MS);
    dropWaiting(link);
}

} // namespace

char RequestVersion(CSerialLink& link)
{
    const std::uint8_t request[] = {CMD_VERSION};
    send(link, request);
    link.SetBoardTag(QByteArray());
    // Its length is known only from its line feed: the version keeps its
    // pause.
    platform::Sleep(PAUSE_VERSION_MS);
    if (link.GetState() != LINK_READY && !link.Lost())
        return 0;
    const int count = link.Read();
    if (link.Lost() || count < 1)
        return 0;
    const std::uint8_t first = link.GetByte(0);
    if (first < '0' || first > '9')
        return 0;
    QByteArray tag;
    for (int i = 1; i < count; ++i) {
        if (link.GetByte(i) == TAG_END) {
            link.SetBoardTag(tag);
            break;
        }
        tag.append(char(link.GetByte(i)));
    }
    return char(first);
}

char RequestVersionWithin(CSerialLink& link, int withinMs, const std::function<bool()>& stop)
{
    // Each try is a whole request, so a board that has just booted is not
    // caught in the middle of one.
    constexpr int kRetryPauseMs = 80;
    platform::Clock& clock = platform::CurrentClock();
    const qint64 deadline = clock.NowMs() + withinMs;
    for (;;) {
        const char version = RequestVersion(link);
        if (version != 0 || link.GetState() != LINK_READY || (stop && stop()) || clock.NowMs() >= deadline)
            return version;
        platform::Sleep(kRetryPauseMs);
    }
}

Extensions ExtensionsOf(const CSerialLink& link)
{
    Extensions offered;
    const QByteArray& tag = link.BoardTag();
    if (!link.ExtensionsAllowed() || link.GetState() != LINK_READY || !isKarvelinTag(tag))
        return offered;
    offered.earlyAnswers = tag.contains(char(TAG_EARLY_ANSWERS));
    offered.busSpeed = tag.contains(char(TAG_BUS_SPEED));
    offered.longRead = offered.earlyAnswers && tag.contains(char(TAG_LONG_READ));
    offered.lineSpeed = tag.contains(char(TAG_LINE_SPEED));
    offered.pageWrite = offered.earlyAnswers && tag.contains(char(TAG_PAGE_WRITE));
    offered.bus1MHz = offered.busSpeed && tag.contains(char(TAG_BUS_1MHZ));
    offered.spi = offered.earlyAnswers && tag.contains(char(TAG_SPI));
    offered.microwire = offered.earlyAnswers && tag.contains(char(TAG_MICROWIRE));
    return offered;
}

bool IsKarvelinFirmware(const CSerialLink& link)
{
    return isKarvelinTag(link.BoardTag());
}

DetectAnswer RequestDetect(CSerialLink& link)
{
    DetectAnswer answer;
    const std::uint8_t request[] = {CMD_DETECT};
    send(link, request);
    const std::optional<int> count = awaitAnswer(link, PAUSE_DETECT_MS, 3);
    if (link.Lost() || count != 3)
        return answer;
    auto digit = [&](int index, int low, int high) {
        const int value = int(link.GetByte(index)) - '0';
        return (value >= low && value <= high) ? value : 0;
    };
    answer.bDigits = true;
    for (int i = 0; i < 3; ++i)
        answer.bDigits = answer.bDigits && link.GetByte(i) >= '0' && link.GetByte(i) <= '9';
    answer.type = digit(0, 1, 3);
    answer.addrBits = digit(1, 1, 8);
    answer.mask = digit(2, 1, 7);
    return answer;
}

Answer RequestProbe(CSerialLink& link, int memType)
{
    const std::uint8_t request[] = {CMD_PROBE, memType == 1 ? PROBE_ADDR_AT24C01 : DEV_ADDR_BASE};
    send(link, request);
    return judgeFirstByte(link, PAUSE_PROBE_MS, REPLY_PRESENT);
}

Answer RequestBeginRead(CSerialLink& link, int memType)
{
    const std::uint8_t command = memType == 3 ? CMD_BEGIN_LONG : CMD_BEGIN_SHORT;
    const std::uint8_t request[] = {command};
    send(link, request);
    return judgeFirstByte(link, PAUSE_BEGIN_READ_MS, command);
}

std::optional<int> RequestRead(CSerialLink& link, std::uint8_t addressOrDevice, std::uint8_t count)
{
    const std::uint8_t request[] = {CMD_READ, addressOrDevice, count};
    send(link, request);
    return awaitAnswer(link, PAUSE_READ_MS, count);
}

Answer RequestWrite(CSerialLink& link, std::span<const std::uint8_t> address,
                    std::span<const std::uint8_t> data)
{
    const std::uint8_t head[] = {CMD_WRITE, std::uint8_t((address.size() + data.size()) & 0xFF)};
    send(link, {head, address, data});
    return judgeFirstByte(link, PAUSE_WRITE_MS, REPLY_WRITTEN);
}

Answer RequestBusSpeed(CSerialLink& link, int kHz)
{
    std::uint8_t digit = BUS_SPEED_100KHZ;
    for (const BusSpeedDigit& speed : kBusSpeeds) {
        if (speed.kHz == kHz)
            digit = speed.digit;
    }
    const std::uint8_t request[] = {CMD_BUS_SPEED, digit};
    send(link, request);
    return judgeFirstByte(link, PAUSE_SPEED_MS, CMD_BUS_SPEED);
}

int SendPageWrite(CSerialLink& link, std::span<const std::uint8_t> address, std::span<const std::uint8_t> data,
                  bool dropFirst)
{
    // The AT24C01's address byte stands in the device byte's place; the
    // others name their block, then one or two address bytes.
    const std::size_t addressBytes = address.empty() ? 0 : address.size() - 1;
    const std::uint8_t device = address.empty() ? 0 : address[0];
    const std::uint8_t high = addressBytes >= 2 ? address[1] : 0;
    const std::uint8_t low = addressBytes >= 1 ? address.back() : 0;
    const std::size_t count = data.size();
    const std::uint8_t head[] = {CMD_PAGE_WRITE,
                                 std::uint8_t(addressBytes & PAGE_FLAGS_ADDRESS_BYTES),
                                 device,
                                 high,
                                 low,
                                 std::uint8_t((count >> 8) & 0xFF),
                                 std::uint8_t(count & 0xFF)};
    sendChecked(link, head, data, dropFirst);
    const std::size_t requestBytes = sizeof head + count + PAGE_WRITE_CRC_BYTES;
    const int rate = std::max(link.LineRate(), 1);
    return int((qint64(requestBytes) * 10 * 1000 + rate - 1) / rate);
}

bool TakeWriteAnswers(CSerialLink& link, int timeoutMs, std::vector<std::uint8_t>& answers)
{
    const int have = takeEarly(link, timeoutMs, 1);
    for (int i = 0; i < have; ++i)
        answers.push_back(link.GetByte(i));
    return !link.Lost();
}

PageAnswer PageAnswerOf(std::uint8_t answer)
{
    switch (answer) {
    case REPLY_WRITTEN:
        return PageAnswer::Written;
    case REPLY_BAD_CHECK:
        return PageAnswer::BadCheck;
    default:
        return PageAnswer::Refused;
    }
}

PageAnswer RequestPageWrite(CSerialLink& link, std::span<const std::uint8_t> address,
                            std::span<const std::uint8_t> data)
{
    // The time-out runs from the request's last byte, which a slow line
    // delivers long after the program has handed it over.
    const int lineMs = SendPageWrite(link, address, data, true);
    const std::optional<int> received = awaitAnswer(link, PAUSE_PAGE_WRITE_MS + lineMs, 1);
    if (link.Lost())
        return PageAnswer::Failed;
    if (!received || *received < 1)
        return PageAnswer::None;
    return PageAnswerOf(link.GetByte(0));
}

std::optional<int> RequestLongRead(CSerialLink& link, std::uint8_t addressOrDevice, int count,
                                   const std::function<bool(int received)>& onBytes)
{
    count = std::clamp(count, 1, 0x10000);
    const std::uint8_t request[] = {CMD_LONG_READ, addressOrDevice, std::uint8_t((count >> 8) & 0xFF),
                                    std::uint8_t(count & 0xFF)};
    send(link, request);
    return streamAnswer(link, count, onBytes);
}

namespace {

std::optional<int> streamAnswer(CSerialLink& link, int count, const std::function<bool(int received)>& onBytes)
{
    // A device that failed while the request went out answers nothing: the
    // read has come up short, as after a pause.
    if (link.GetState() != LINK_READY && !link.Lost())
        return std::nullopt;

    platform::Clock& clock = platform::CurrentClock();
    int received = 0;
    bool taking = true;
    const auto take = [&](int got) {
        received += got;
        if (taking && got > 0)
            taking = onBytes(got);
    };
    // Each piece goes to the front of the receive buffer: it is handed over
    // before the next one is read.
    qint64 lastByteAt = clock.NowMs();
    while (received < count && link.GetState() == LINK_READY) {
        const qint64 left = lastByteAt + PAUSE_LONG_READ_GAP_MS - clock.NowMs();
        if (left <= 0) {
            take(link.ReadMore(0, received == 0 ? platform::kFirstByteWaitMs : 0));
            break;
        }
        const int got = link.ReadMore(0, int(left));
        if (got > 0)
            lastByteAt = clock.NowMs();
        take(got);
    }
    // A device that failed meanwhile kept what had come.
    if (link.Lost())
        take(link.ReadMore(0, 0));
    return received;
}

// Q with its ten arguments, the data and the CRC over all of it.
void sendFamily(CSerialLink& link, FamilyPart part, std::uint8_t op, int address, int length, Bytes data,
                bool dropFirst = true)
{
    const std::size_t count = data.size();
    const std::uint8_t head[] = {CMD_FAMILY,
                                 part.family,
                                 op,
                                 part.flags,
                                 std::uint8_t((address >> 16) & 0xFF),
                                 std::uint8_t((address >> 8) & 0xFF),
                                 std::uint8_t(address & 0xFF),
                                 std::uint8_t((length >> 8) & 0xFF),
                                 std::uint8_t(length & 0xFF),
                                 std::uint8_t((count >> 8) & 0xFF),
                                 std::uint8_t(count & 0xFF)};
    sendChecked(link, head, data, dropFirst);
}

// The time the request's bytes take on the line: a time-out runs from its
// last byte, which a slow line delivers long after it was handed over.
int lineMsOf(const CSerialLink& link, std::size_t requestBytes)
{
    const int rate = std::max(link.LineRate(), 1);
    return int((qint64(requestBytes) * 10 * 1000 + rate - 1) / rate);
}

FamilyAnswer judgeFamilyAnswer(CSerialLink& link, int pauseMs)
{
    const std::optional<int> received = awaitAnswer(link, pauseMs, 1);
    if (link.Lost())
        return FamilyAnswer::Failed;
    if (!received || *received < 1)
        return FamilyAnswer::None;
    return FamilyAnswerOf(link.GetByte(0));
}

constexpr std::size_t kFamilyRequestBytes = 1 + FAMILY_ARGS + PAGE_WRITE_CRC_BYTES;

} // namespace

FamilyAnswer FamilyAnswerOf(std::uint8_t answer)
{
    switch (answer) {
    case REPLY_WRITTEN:
        return FamilyAnswer::Written;
    case REPLY_BAD_CHECK:
        return FamilyAnswer::BadCheck;
    case REPLY_REFUSED:
        return FamilyAnswer::NoPart;
    case REPLY_BUSY:
        return FamilyAnswer::Busy;
    case REPLY_PROTECTED:
        return FamilyAnswer::Protected;
    default:
        return FamilyAnswer::Other;
    }
}

std::optional<int> RequestFamilyRead(CSerialLink& link, FamilyPart part, int address, int count,
                                     const std::function<bool(int received)>& onBytes)
{
    count = std::clamp(count, 1, FAMILY_READ_MAX);
    sendFamily(link, part, FAMILY_OP_READ, address, count, {});
    return streamAnswer(link, count, onBytes);
}

int SendFamilyWrite(CSerialLink& link, FamilyPart part, int address, std::span<const std::uint8_t> data, bool dropWaiting)
{
    sendFamily(link, part, FAMILY_OP_WRITE, address, 0, data, dropWaiting);
    return lineMsOf(link, kFamilyRequestBytes + data.size());
}

FamilyAnswer RequestFamilyWrite(CSerialLink& link, FamilyPart part, int address, std::span<const std::uint8_t> data)
{
    sendFamily(link, part, FAMILY_OP_WRITE, address, 0, data);
    int pauseMs = PAUSE_PAGE_WRITE_MS;
    if (part.family == FAMILY_MICROWIRE) {
        const int words = (part.flags & MICROWIRE_FLAG_X16) ? int(data.size() + 1) / 2 : int(data.size());
        pauseMs = PAUSE_MICROWIRE_WORD_MS * (words + 1);
    }
    return judgeFamilyAnswer(link, pauseMs + lineMsOf(link, kFamilyRequestBytes + data.size()));
}

FamilyAnswer RequestFamilyErase(CSerialLink& link, FamilyPart part)
{
    sendFamily(link, part, FAMILY_OP_ERASE, 0, 0, {});
    return judgeFamilyAnswer(link, PAUSE_MICROWIRE_ERASE_MS + lineMsOf(link, kFamilyRequestBytes));
}

FamilyDetectAnswer RequestFamilyDetect(CSerialLink& link, std::uint8_t family, bool x16)
{
    // Detect needs no address: the flags are the smallest the board takes,
    // and the organisation to look for.
    const FamilyPart part{family, std::uint8_t(family == FAMILY_SPI ? 2
                                                                    : MICROWIRE_ADDRESS_BITS_MIN | (x16 ? MICROWIRE_FLAG_X16 : 0))};
    sendFamily(link, part, FAMILY_OP_DETECT, 0, 0, {});
    FamilyDetectAnswer answer;
    const std::optional<int> count = awaitAnswer(link, PAUSE_FAMILY_DETECT_MS, 3);
    if (link.Lost() || count != 3)
        return answer;
    const std::uint8_t what = link.GetByte(0);
    if (what != REPLY_PRESENT && what != REPLY_BUSY && what != REPLY_REFUSED)
        return answer;
    answer.answered = true;
    answer.found = what == REPLY_PRESENT;
    answer.blank = what == REPLY_BUSY;
    answer.addrBits = what == REPLY_REFUSED ? 0 : link.GetByte(1);
    answer.extra = link.GetByte(2);
    return answer;
}

std::optional<std::uint8_t> RequestSpiStatus(CSerialLink& link, FamilyPart part)
{
    sendFamily(link, part, FAMILY_OP_STATUS, 0, 0, {});
    const std::optional<int> count = awaitAnswer(link, PAUSE_READ_MS, 1);
    if (link.Lost() || count != 1)
        return std::nullopt;
    return link.GetByte(0);
}

int StartFastLine(CSerialLink& link)
{
    const int base = platform::kBaseBaudRate;
    if (link.GetState() != LINK_READY)
        return link.LineRate();
    std::uint8_t chosen = 0;
    for (const std::uint8_t digit : kFastLineSpeeds) {
        if (link.SetLineRate(hardware::LineSpeedBaud(digit))) {
            chosen = digit;
            break;
        }
    }
    // The port takes none of them, or cannot go back: stay as it is.
    if (!chosen || !link.SetLineRate(base))
        return link.LineRate();
    const int baud = hardware::LineSpeedBaud(chosen);

    const std::uint8_t faster[] = {CMD_LINE_SPEED, chosen};
    send(link, faster);
    if (!answeredWith(link, CMD_LINE_SPEED)) {
        outwaitTheBoard(link);
        return base;
    }
    if (link.SetLineRate(baud)) {
        const std::uint8_t confirm[] = {LINE_CONFIRM};
        send(link, confirm);
        if (answeredWith(link, LINE_CONFIRM))
            return baud;
        link.SetLineRate(base);
    }
    outwaitTheBoard(link);
    return base;
}

void EndFastLine(CSerialLink& link)
{
    const int base = platform::kBaseBaudRate;
    if (link.LineRate() == base)
        return;
    // A device that went away has nothing to switch back.
    if (link.GetState() != LINK_READY)
        return;
    const std::uint8_t request[] = {CMD_LINE_SPEED, LINE_SPEED_38400};
    send(link, request);
    const bool answered = answeredWith(link, CMD_LINE_SPEED);
    link.SetLineRate(base);
    if (!answered)
        outwaitTheBoard(link);
}

} // namespace board
