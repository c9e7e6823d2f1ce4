#pragma once

#include <cstdint>
#include <optional>
#include <span>

class CSerialLink;

// The board's requests: command bytes, answers and pauses.
constexpr std::uint8_t CMD_VERSION = 0x56;     // V
constexpr std::uint8_t CMD_DETECT = 0x54;      // T
constexpr std::uint8_t CMD_PROBE = 0x50;       // P
constexpr std::uint8_t CMD_BEGIN_SHORT = 0x7A; // z
constexpr std::uint8_t CMD_BEGIN_LONG = 0x5A;  // Z
constexpr std::uint8_t CMD_READ = 0x52;        // R
constexpr std::uint8_t CMD_WRITE = 0x57;       // W

constexpr std::uint8_t REPLY_PRESENT = 0x59;   // Y
constexpr std::uint8_t REPLY_WRITTEN = 0x41;   // A

constexpr std::uint8_t DEV_ADDR_BASE = 0x50;
constexpr std::uint8_t PROBE_ADDR_AT24C01 = 0x78;

constexpr int PAUSE_VERSION_MS = 20;
constexpr int PAUSE_DETECT_MS = 300;
constexpr int PAUSE_PROBE_MS = 50;
constexpr int PAUSE_BEGIN_READ_MS = 20;
constexpr int PAUSE_READ_MS = 30;
constexpr int PAUSE_WRITE_MS = 30;

namespace board {

// How the board answered a request whose answer is one byte.
enum class Answer {
    Expected,   // the first byte was the one asked for
    Other,      // at least one byte came, the first was another
    None,       // no byte came, or the link is not ready (nothing was read)
    Failed,     // the serial device failed during the request (CSerialLink::Lost)
};

// Drain, V, 20 ms: the version digit '0'..'9', or 0 without one (also when
// the device fails). The caller checks that the link is ready before asking.
char RequestVersion(CSerialLink& link);

struct DetectAnswer {
    int type = 0;
    int addrBits = 0;
    int mask = 0;
};
// Drain, T, 300 ms: three digits, each inside its range, or zeros (also when
// the device fails).
DetectAnswer RequestDetect(CSerialLink& link);

// P and the probe address of the memory type, 50 ms; Expected = present.
Answer RequestProbe(CSerialLink& link, int memType);

// z (type 2) or Z (type 3), 20 ms; Expected = the echo came.
Answer RequestBeginRead(CSerialLink& link, int memType);

// R, address or device byte, count; 30 ms; then one read. The bytes are in
// the link's receive buffer. Returns the count received (after a device
// failure: of what had arrived, so the answer counts as short), or nothing
// when the link is not ready and nothing was read.
std::optional<int> RequestRead(CSerialLink& link, std::uint8_t addressOrDevice, std::uint8_t count);

// W, the count of the bytes that follow, the address bytes (block byte and
// address as the memory type needs), the data; 30 ms. Expected = A came.
Answer RequestWrite(CSerialLink& link, std::span<const std::uint8_t> address,
                    std::span<const std::uint8_t> data);

} // namespace board
