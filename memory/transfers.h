// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transferresult.h"
#include "workingstate.h"

#include <cstdint>
#include <optional>
#include <span>

class CSerialLink;
class TransferUi;

namespace memory {

// Offsets of the buffer, end exclusive.
struct ByteRange {
    int begin = 0;
    int end = 0;
};

// Read Memory, or Verify while m_bVerify is 1: the first m_nMemSize bytes of
// the chip into buffer (kMemoryBufferSize bytes), or compared with it up to
// the first difference. m_bVerify is 0 afterwards, however the run ends.
// The result reaches ui.Ended where the user is told, and is returned.
TransferResult OnReadMemory(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui);
// m_bVerify = 1, then OnReadMemory.
TransferResult OnVerify(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui);
// Write Memory: the first m_nMemSize bytes of buffer into the chip, page by
// page. Changes nothing in the state. A write that no request got an answer
// to, and one whose write went unanswered on a board that answers every
// write, fails. On a board with long reads the chip is read first and the
// pages that hold their bytes already are not written (the result counts
// both kinds); a board with page writes takes each page in one request.
TransferResult OnWriteMemory(WorkingState& state, const std::uint8_t* buffer, CSerialLink& link, TransferUi& ui);

// Write Memory of these stretches only (increasing, not overlapping): the
// rest of the chip keeps what it holds. The result counts the bytes sent.
TransferResult WriteMemoryRanges(WorkingState& state, const std::uint8_t* buffer, std::span<const ByteRange> only,
                                 CSerialLink& link, TransferUi& ui);
// Read Memory of the chip's first end bytes into buffer (whole requests: a
// few bytes more may come, never past the memory).
TransferResult ReadMemoryUpTo(WorkingState& state, std::uint8_t* buffer, int end, CSerialLink& link, TransferUi& ui);
// Verify of the stretches given (the whole memory when there are none) that
// reads on past differences: it counts every one and lists the first
// `listed` of them. It reads the chip up to the last stretch's end.
TransferResult VerifyAll(WorkingState& state, const std::uint8_t* buffer, std::span<const ByteRange> only, int listed,
                         CSerialLink& link, TransferUi& ui);

// Erase of a whole 93Cxx part in one request (ERAL): every byte FF. Only
// for the Microwire type on a board that offers it; the others are erased by
// writing the fill value. The result is a write's, of the whole memory.
TransferResult EraseMemory(WorkingState& state, CSerialLink& link, TransferUi& ui);

// What Detect found: whether a board answered definitely (the I2C detect's
// three digits, nothing included, or a family's detect answer), and the
// family of the part found (TYPE_BYTE_ADDR standing for the I2C parts,
// TYPE_SPI, TYPE_MICROWIRE; 0: none), which may be blank: it answers, but
// contents all alike cannot tell its size (the type stays None).
struct DetectReport {
    bool told = false;
    int family = 0;
    bool blank = false;
    // An SPI part's block protection (its status register's BP1 BP0): 1
    // the upper quarter, 2 the upper half, 3 all of it refuses writes.
    int blockProtect = 0;
};
// The first steps of Detect: the I2C bus first (T), then where the board
// offers them the SPI (Q S T) and Microwire (Q M T) pins; the type, address
// bits and mask of the part found, or zeros (also when the link is not
// ready, which sends nothing). The caller applies the type afterwards.
DetectReport DetectMemory(WorkingState& state, CSerialLink& link);
// DetectMemory's told.
bool DetectMemoryType(WorkingState& state, CSerialLink& link);

// When the board's Detect answer named no type: whether a chip answers the
// probe all the same (it is there, but contents that are all alike cannot
// tell its size).
bool ChipAnswersProbe(const WorkingState& state, CSerialLink& link);

// A type that Detect finds in the socket.
struct DetectedType {
    int type = 0;
    int addrBits = 0;
    int mask = 0;
    int size = 0;
    int nameIndex = 0; // row of MemTypeNames, 0 for numbers no standard type has
};
// Before a transfer with a type chosen by hand: what the board detects,
// when it is Karvelin's firmware (whose answer is definite), it names a
// type, and that type is not the chosen one. A blank chip, which Detect
// cannot size, and any other board give nothing.
std::optional<DetectedType> OtherTypeInSocket(const WorkingState& chosen, CSerialLink& link);

} // namespace memory
