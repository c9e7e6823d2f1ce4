// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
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
// The extensions of a board that names them in its version answer.
constexpr std::uint8_t CMD_BUS_SPEED = 0x46;   // F
constexpr std::uint8_t CMD_LONG_READ = 0x4C;   // L
constexpr std::uint8_t CMD_LINE_SPEED = 0x53;  // S
constexpr std::uint8_t LINE_CONFIRM = 0x55;    // U, sent and echoed on the faster line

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
// The extensions' time-outs: the answer to F or S; the longest gap inside a
// long read's answer; the silence after a failed switch of the line, which
// the board outlasts at 38400 whatever it got.
constexpr int PAUSE_SPEED_MS = 20;
constexpr int PAUSE_LONG_READ_GAP_MS = PAUSE_READ_MS;
constexpr int LINE_SILENCE_MS = 1100;
// How long a board that has just been reset may take before it answers.
constexpr int BOARD_BOOT_WAIT_MS = 2500;

namespace board {

// Every request first drops the bytes already waiting (a late answer to an
// earlier one), without waiting for any, then sends its bytes.

// How the board answered a request whose answer is one byte.
enum class Answer {
    Expected,   // the first byte was the one asked for
    Other,      // at least one byte came, the first was another
    None,       // no byte came, or the link is not ready (nothing was read)
    Failed,     // the serial device failed during the request (CSerialLink::Lost)
};

// V, 20 ms: the version digit '0'..'9', or 0 without one (also when
// the device fails). The caller checks that the link is ready before asking.
// What follows the digit up to a line feed becomes the link's board tag.
char RequestVersion(CSerialLink& link);
// An Arduino resets when its port opens, and its bootloader holds the line
// for up to about two seconds: the version is asked for again until it
// comes, the link fails, stop() says so or withinMs have passed.
char RequestVersionWithin(CSerialLink& link, int withinMs, const std::function<bool()>& stop = {});

// What the board's tag offers and the program may use. With early answers
// every request's answer is taken as soon as it is complete, its pause
// being its time-out.
struct Extensions {
    bool earlyAnswers = false; // E
    bool busSpeed = false;     // F
    bool longRead = false;     // L, used with early answers only
    bool lineSpeed = false;    // S
};
Extensions ExtensionsOf(const CSerialLink& link);
// The board named itself Karvelin's firmware in its last version answer
// (whether or not its extensions may be used): it answers every write
// request, also at the fixed pauses, so a write without an answer was not
// made, and its detect answer is definite.
bool IsKarvelinFirmware(const CSerialLink& link);

struct DetectAnswer {
    int type = 0;
    int addrBits = 0;
    int mask = 0;
    // Three digits came: the board told what it found, zeros included (a
    // blank chip, an empty socket); false for no answer or another one.
    bool bDigits = false;
};
// T, 300 ms: three digits, each inside its range, or zeros (also when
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

// F 4 (400 kHz) or F 1 (100 kHz), 20 ms; Expected = F came.
Answer RequestBusSpeed(CSerialLink& link, bool fast);

// L, address or device byte, count (1..65536) in two bytes: a read handed
// over as it arrives. onBytes(n) gets each piece in the link's receive
// buffer (GetByte(0) .. GetByte(n - 1)) and returns false to take no more;
// the rest of the answer is then read and dropped. The answer ends when
// count bytes are in, or 30 ms after the last byte. Returns the count
// received (a device lost meanwhile counts what came), or nothing when the
// link is not ready.
std::optional<int> RequestLongRead(CSerialLink& link, std::uint8_t addressOrDevice, int count,
                                   const std::function<bool(int received)>& onBytes);

// The faster line for a transfer: S with the fastest of 1000000, 500000 and
// 250000 that the port takes, then U at the new rate, echoed by the board.
// Returns the rate both ends run afterwards: 38400 when the port takes none
// (nothing is sent then) or after a fall-back (1.1 s of silence).
int StartFastLine(CSerialLink& link);
// S 0 and the port back to 38400 (1.1 s of silence without the answer);
// nothing when the line is at 38400.
void EndFastLine(CSerialLink& link);

} // namespace board
