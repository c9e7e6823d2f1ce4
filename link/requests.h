// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The board's requests, answers and pauses: CMD_*, REPLY_*, DEV_ADDR_BASE,
// PROBE_ADDR_AT24C01, PAUSE_*_MS.
#include "hardware/protocol.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CSerialLink;

// The program's own waits: the longest gap inside a long read's answer; the
// silence after a failed switch of the line, which the board outlasts at
// 38400 whatever it got; how long a board that has just been reset may take
// before it answers.
constexpr int PAUSE_LONG_READ_GAP_MS = PAUSE_READ_MS;
constexpr int LINE_SILENCE_MS = 1100;
constexpr int BOARD_BOOT_WAIT_MS = 2500;
static_assert(LINE_SILENCE_MS > LINKSPEED_IDLE_MS && LINE_SILENCE_MS > LINKSPEED_CONFIRM_MS);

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
    bool pageWrite = false;    // P, used with early answers only
    bool bus1MHz = false;      // M: F takes 1000 kHz as well
    bool spi = false;          // I: Q for 25xx parts, used with early answers only
    bool microwire = false;    // O: Q for 93Cxx parts, used with early answers only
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

// F with the digit of 100, 400 or 1000 kHz (another speed asks for 100),
// 20 ms; Expected = F came.
Answer RequestBusSpeed(CSerialLink& link, int kHz);

// How the board answered a page write.
enum class PageAnswer {
    Written,  // A: written, the part's write cycle over
    BadCheck, // C: the board found the checksum (or flags, count) wrong and wrote nothing
    Refused,  // N, B or any other byte: not written, or not known to be
    None,     // no byte came, or the link is not ready
    Failed,   // the serial device failed during the request
};
// X: a whole page (1..256 data bytes, never across one) with its checksum.
// The address bytes are those of a write (the block byte and one or two
// address bytes, or the AT24C01's address alone); their number gives the
// flags. The answer comes within PAUSE_PAGE_WRITE_MS of the request's last
// byte leaving the line.
PageAnswer RequestPageWrite(CSerialLink& link, std::span<const std::uint8_t> address,
                            std::span<const std::uint8_t> data);
// The same request without waiting for its answer, so that the next one can
// follow while the part writes: the board takes in one request while it
// runs the one before. Bytes already waiting are dropped first unless an
// answer is still on its way (dropWaiting false). Returns the request's
// time on the line in ms.
int SendPageWrite(CSerialLink& link, std::span<const std::uint8_t> address, std::span<const std::uint8_t> data,
                  bool dropWaiting);
// The one-byte answers of writes sent ahead (page writes, SPI writes), in
// order: every byte that has come is appended, after waiting at most
// timeoutMs for a first one. False when the serial device failed.
bool TakeWriteAnswers(CSerialLink& link, int timeoutMs, std::vector<std::uint8_t>& answers);
PageAnswer PageAnswerOf(std::uint8_t answer);

// L, address or device byte, count (1..65536) in two bytes: a read handed
// over as it arrives. onBytes(n) gets each piece in the link's receive
// buffer (GetByte(0) .. GetByte(n - 1)) and returns false to take no more;
// the rest of the answer is then read and dropped. The answer ends when
// count bytes are in, or 30 ms after the last byte. Returns the count
// received (a device lost meanwhile counts what came), or nothing when the
// link is not ready.
std::optional<int> RequestLongRead(CSerialLink& link, std::uint8_t addressOrDevice, int count,
                                   const std::function<bool(int received)>& onBytes);

// The family request Q for a 25xx or 93Cxx part: its family letter
// (FAMILY_SPI, FAMILY_MICROWIRE) and the flags byte that says how it is
// addressed. Addresses are byte addresses (a 93Cxx x16 part's twice its word
// address).
struct FamilyPart {
    std::uint8_t family = FAMILY_SPI;
    std::uint8_t flags = 0;
};

// How the board answered a family write or erase.
enum class FamilyAnswer {
    Written,   // A: done, the part ready again
    BadCheck,  // C: the checksum (or family, op, flags, count) wrong; nothing done
    NoPart,    // N: no part of the family answers
    Busy,      // B: the part still busy after the board's bounded wait
    Protected, // W: the part refused the write (block protection, WP low)
    Other,     // any other byte
    None,      // no byte came, or the link is not ready
    Failed,    // the serial device failed during the request
};

// Q R: count bytes (1..FAMILY_READ_MAX) from address, handed over as they
// arrive as with RequestLongRead (onBytes, the same end of the answer).
std::optional<int> RequestFamilyRead(CSerialLink& link, FamilyPart part, int address, int count,
                                     const std::function<bool(int received)>& onBytes);
// Q W: data (SPI inside one page of the part, 1..256 bytes; Microwire
// whole words, 1..MICROWIRE_WRITE_MAX bytes) to address. The answer comes
// within PAUSE_PAGE_WRITE_MS (SPI) or PAUSE_MICROWIRE_WORD_MS per word and
// once more (Microwire) of the request's last byte leaving the line.
FamilyAnswer RequestFamilyWrite(CSerialLink& link, FamilyPart part, int address, std::span<const std::uint8_t> data);
// The same write without waiting for its answer, as SendPageWrite sends a
// page write; returns its time on the line in ms.
int SendFamilyWrite(CSerialLink& link, FamilyPart part, int address, std::span<const std::uint8_t> data,
                    bool dropWaiting);
FamilyAnswer FamilyAnswerOf(std::uint8_t answer);
// Q E: the whole part erased (Microwire ERAL), within PAUSE_MICROWIRE_ERASE_MS.
FamilyAnswer RequestFamilyErase(CSerialLink& link, FamilyPart part);

struct FamilyDetectAnswer {
    bool answered = false; // three bytes came, the first Y, B or N
    bool found = false;    // Y: a part, its size found
    bool blank = false;    // B: a part answers, its contents cannot tell its size
    int addrBits = 0;      // the address bits found, 0 when none
    int extra = 0;         // SPI: the status register; Microwire: 1 for x16
};
// Q T, PAUSE_FAMILY_DETECT_MS: what the board finds of that family. A
// Microwire part whose ORG pin the board drives is looked at as x16 when
// asked so, x8 otherwise; one with ORG tied tells its own organisation.
FamilyDetectAnswer RequestFamilyDetect(CSerialLink& link, std::uint8_t family, bool x16 = false);

// Q S (SPI only), PAUSE_READ_MS: the status register, or nothing.
std::optional<std::uint8_t> RequestSpiStatus(CSerialLink& link, FamilyPart part);

// The faster line for a transfer: S with the fastest of 1000000, 500000 and
// 250000 that the port takes, then U at the new rate, echoed by the board.
// Returns the rate both ends run afterwards: 38400 when the port takes none
// (nothing is sent then) or after a fall-back (1.1 s of silence).
int StartFastLine(CSerialLink& link);
// S 0 and the port back to 38400 (1.1 s of silence without the answer);
// nothing when the line is at 38400.
void EndFastLine(CSerialLink& link);

} // namespace board
