#include "requests.h"

#include "seriallink.h"

#include "platform/clock.h"

namespace board {

namespace {

Answer judgeFirstByte(CSerialLink& link, std::uint8_t expected)
{
    if (link.GetState() != LINK_READY)
        return Answer::None;
    if (link.Read() < 1)
        return Answer::None;
    return link.GetByte(0) == expected ? Answer::Expected : Answer::Other;
}

} // namespace

char RequestVersion(CSerialLink& link)
{
    link.Read();
    link.WriteByte(CMD_VERSION);
    platform::Sleep(PAUSE_VERSION_MS);
    if (link.GetState() != LINK_READY)
        return 0;
    if (link.Read() < 1)
        return 0;
    const std::uint8_t first = link.GetByte(0);
    return (first >= '0' && first <= '9') ? char(first) : 0;
}

DetectAnswer RequestDetect(CSerialLink& link)
{
    DetectAnswer answer;
    link.Read();
    link.WriteByte(CMD_DETECT);
    platform::Sleep(PAUSE_DETECT_MS);
    if (link.GetState() != LINK_READY || link.Read() != 3)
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
    platform::Sleep(PAUSE_PROBE_MS);
    return judgeFirstByte(link, REPLY_PRESENT);
}

Answer RequestBeginRead(CSerialLink& link, int memType)
{
    const std::uint8_t command = memType == 3 ? CMD_BEGIN_LONG : CMD_BEGIN_SHORT;
    link.WriteByte(command);
    platform::Sleep(PAUSE_BEGIN_READ_MS);
    return judgeFirstByte(link, command);
}

std::optional<int> RequestRead(CSerialLink& link, std::uint8_t addressOrDevice, std::uint8_t count)
{
    link.WriteByte(CMD_READ);
    link.WriteByte(addressOrDevice);
    link.WriteByte(count);
    platform::Sleep(PAUSE_READ_MS);
    if (link.GetState() != LINK_READY)
        return std::nullopt;
    return link.Read();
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
    platform::Sleep(PAUSE_WRITE_MS);
    return judgeFirstByte(link, REPLY_WRITTEN);
}

} // namespace board
