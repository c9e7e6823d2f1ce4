// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace memory {

enum class TransferKind { Read, Verify, Write };

// How a transfer ended. The front ends put it in words; lower layers never
// do.
enum class TransferStatus {
    Done,             // every byte read, compared or sent
    NoMemorySelected, // no memory type chosen: nothing was sent
    NotReady,         // the link is not ready: nothing was sent
    NoMemory,         // the probe was answered, and not with "present"
    NoBeginEcho,      // the begin-read request was answered with another byte
    Difference,       // verify: a byte of the memory is not the buffer's
    ShortRead,        // a read answer brought another count than asked for
    WriteFailed,      // a write refused, or no sign that it was made
    WriteProtected,   // an SPI part refused the write: its block protection or WP pin
    FamilyNotOffered, // the board has no requests for the type's family: nothing was sent
    Interrupted,      // the user asked the run to stop after a request
};
inline constexpr int kTransferStatusCount = int(TransferStatus::Interrupted) + 1;

// One byte a verify found different.
struct ByteDifference {
    int address = 0;
    std::uint8_t expected = 0; // the buffer's
    std::uint8_t found = 0;    // the memory's
    bool operator==(const ByteDifference&) const = default;
};

struct TransferResult {
    TransferKind kind = TransferKind::Read;
    TransferStatus status = TransferStatus::Done;
    int memType = 0;  // the type the run used, for the words that depend on it
    int position = 0; // bytes stored, compared or sent when the run ended
    // Difference: the first one. A verify that compares everything counts
    // them all and lists the first few.
    ByteDifference first;
    int differences = 0;
    std::vector<ByteDifference> listed;
    // A write: the part's pages that requests went to, and those left as
    // they were because the chip held their bytes already (a board with
    // long reads lets the write compare first). position counts the bytes
    // of both.
    int pagesWritten = 0;
    int pagesSkipped = 0;
    // The bus speed in kHz the run ended at, and the faster one the user
    // asked for that it left because a read there came up short or wrong
    // (0: none).
    int busKHz = 100;
    int busFellBackFromKHz = 0;

    bool Finished() const { return status == TransferStatus::Done; }
};

} // namespace memory
