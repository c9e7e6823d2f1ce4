// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/requests.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CSerialLink;

namespace memory {

// How a run's writes reach the board: the request table's writes of up to
// 16 bytes inside the chosen page, or the page writes of a board that
// offers them.
class WriteRequests
{
public:
    virtual ~WriteRequests() = default;

    // The data bytes the next request carries, offset bytes into a block of
    // length bytes of which left are still to go.
    virtual int Count(int offset, int length, int left) const = 0;
    // One request: the address bytes (block byte and address as the type
    // needs), then the data. Returns its answer, or with the next request
    // kept on the way, the answer of the one before (nothing for the first).
    virtual std::optional<board::Answer> Write(std::span<const std::uint8_t> address,
                                               std::span<const std::uint8_t> data) = 0;
    // The answer still on its way, waited for: after the last request, and
    // before a run that stops early ends, so that no answer is left on the
    // line for the next request to meet.
    virtual std::optional<board::Answer> Finish() { return std::nullopt; }
    // Data bytes sent after the request whose answer Write returned last,
    // not known to be written.
    virtual int Unanswered() const { return 0; }
    // The last write was refused by the part's write protection.
    virtual bool Protected() const { return false; }
};

// The bytes of a request at offset into a block of length bytes, of which
// left are still to go, that never crosses a multiple of chunk (a part
// wraps inside its page).
inline int CountInsideChunk(int chunk, int offset, int length, int left)
{
    return std::min({chunk - offset % chunk, length - offset, left});
}

// Writes that each go out while the board still runs the one before: at
// most two unanswered, because the board's receive buffer holds one whole
// request while it runs the one before; their one-byte answers are taken in
// order. A C means the board wrote nothing (the request was damaged on the
// way, which line noise does now and then): that one goes once more, alone,
// once the one behind it is answered; a second C is no chance any more.
// Whatever ends the run, the answer still on its way is taken first, so
// none is left on the line for the next request.
class WritesAhead : public WriteRequests
{
public:
    explicit WritesAhead(CSerialLink& link) : m_link(link) {}

    std::optional<board::Answer> Write(std::span<const std::uint8_t> address,
                                       std::span<const std::uint8_t> data) final;
    std::optional<board::Answer> Finish() final;
    int Unanswered() const final { return m_nUnanswered; }

protected:
    struct Sent {
        std::vector<std::uint8_t> address;
        std::vector<std::uint8_t> data;
        int lineMs = 0;
    };
    // Answers that are no byte.
    static constexpr int kNoAnswer = -1;
    static constexpr int kLost = -2;

    // Sends the request, first dropping the bytes waiting when dropWaiting;
    // returns its time on the line in ms.
    virtual int Send(const Sent& request, bool dropWaiting) = 0;
    // How long after its last byte the board answers the request.
    virtual int PauseMs(const Sent& request) const = 0;
    // The last answer that ended a request (a byte, kNoAnswer or kLost).
    int LastAnswer() const { return m_nLast; }

    CSerialLink& m_link;

private:
    int Await(const Sent& request, int lineMs);
    int Again(const Sent& request);
    board::Answer Judged(int answer);

    std::optional<Sent> m_pending;
    std::vector<std::uint8_t> m_answers;
    int m_nUnanswered = 0;
    int m_nLast = kNoAnswer;
};

// The table's writes: chunks of min(page, 16) bytes (4 for the AT24C01),
// ending a block that the chunk does not divide with a shorter one.
std::unique_ptr<WriteRequests> TableWrites(CSerialLink& link, int memType, int page);
// Page writes: a whole page of the part (chipPage bytes, 1..256) in each
// request, never across one, checked by the board before it writes. Each
// goes out while the board still runs the one before, so the part never
// waits for the line. A checksum the board finds wrong is sent once more,
// alone, then it is an error.
std::unique_ptr<WriteRequests> PageWrites(CSerialLink& link, int chipPage);

} // namespace memory
