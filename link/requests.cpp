#include "requests.h"

#include "seriallink.h"

#include "platform/clock.h"

namespace board {

namespace {

// The request's pause, then its answer: one read when the link is ready,
// or what had arrived when the device failed meanwhile. Nothing when
// nothing was read.
std::optional<int> awaitAnswer(CSerialLink& link, int pauseMs)
{
    platform::Sleep(pauseMs);
    if (link.GetState() != LINK_READY && !link.Lost())
        return std::nullopt;
    return link.Read();
}

Answer judgeFirstByte(CSerialLink& link, int pauseMs, std::uint8_t expected)
{
    const std::optional<int> count = awaitAnswer(link, pauseMs);
    if (link.Lost())
        return Answer::Failed;
    if (!count || *count < 1)
        return Answer::None;
    return link.GetByte(0) == expected ? Answer::Expected : Answer::Other;
}

} // namespace

char RequestVersion(CSerialLink& link)
{
    link.Read();
    link.WriteByte(CMD_VERSION);
    const std::optional<int> count = awaitAnswer(link, PAUSE_VERSION_MS);
    if (link.Lost() || !count || *count < 1)
        return 0;
    const std::uint8_t first = link.GetByte(0);
    return (first >= '0' && first <= '9') ? char(first) : 0;
}

DetectAnswer RequestDetect(CSerialLink& link)
{
    DetectAnswer answer;
    link.Read();
    link.WriteByte(CMD_DETECT);
    const std::optional<int> count = awaitAnswer(link, PAUSE_DETECT_MS);
    if (link.Lost() || count != 3)
        return answer;
    auto digit = [&](int index, int low, int high) {
        const int value = int(link.GetByte(index)) - '0';
        return (value >= low && value <= high) ? value : 0;
    };
    answer.type = digit(0, 1, 3);
    answer.addrBits = digit(1, 1, 8);
    answer.mask = digit(2, 1, 7);
    return answer;
}

Answer RequestProbe(CSerialLink& link, int memType)
{
    link.WriteByte(CMD_PROBE);
    link.WriteByte(memType == 1 ? PROBE_ADDR_AT24C01 : DEV_ADDR_BASE);
    return judgeFirstByte(link, PAUSE_PROBE_MS, REPLY_PRESENT);
}

Answer RequestBeginRead(CSerialLink& link, int memType)
{
    const std::uint8_t command = memType == 3 ? CMD_BEGIN_LONG : CMD_BEGIN_SHORT;
    link.WriteByte(command);
    return judgeFirstByte(link, PAUSE_BEGIN_READ_MS, command);
}

std::optional<int> RequestRead(CSerialLink& link, std::uint8_t addressOrDevice, std::uint8_t count)
{
    link.WriteByte(CMD_READ);
    link.WriteByte(addressOrDevice);
    link.WriteByte(count);
    return awaitAnswer(link, PAUSE_READ_MS);
}

Answer RequestWrite(CSerialLink& link, std::span<const std::uint8_t> address,
                    std::span<const std::uint8_t> data)
{
    link.WriteByte(CMD_WRITE);
    link.WriteByte(unsigned(address.size() + data.size()) & 0xFF);
    for (std::uint8_t byte : address)
        link.WriteByte(byte);
    for (std::uint8_t byte : data)
        link.WriteByte(byte);
    return judgeFirstByte(link, PAUSE_WRITE_MS, REPLY_WRITTEN);
}

} // namespace board
